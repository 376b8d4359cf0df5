#pragma once

#include "imageoverlays/RZImageOverlayBar.h"

class QPushButton;

// The crop bar: crops the selected image object to the rectangle the user
// drags on it (the view stays in select-rectangle mode meanwhile), keeping
// the part where it lies or scaling it to fill the object's old box. A
// content image becomes a placed image object in the same undo step. A
// rectangle without area on the object changes nothing.
class RZCropImageOverlayViewController : public RZImageOverlayBar {
    Q_OBJECT
public:
    explicit RZCropImageOverlayViewController(QWidget *parent = nullptr);

    void crop() { doCrop(false); }
    void cropAndScaleToFit() { doCrop(true); }
    // Crops, then closes.
    void doCrop(bool scaleToFit);
};
