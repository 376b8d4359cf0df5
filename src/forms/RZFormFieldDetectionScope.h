#pragma once

// Where the automatic form-field detection looks: the tag of the menu item
// that sends `doCreateFormFields:`.
enum RZFormFieldDetectionScope : int {
    RZFormFieldDetectionDocument = 1,
    RZFormFieldDetectionPage = 2,
};
