#pragma once

#include "model/RZPDFPage.h"

#include <QString>
#include <QVariant>

class RZPDFDocument;

// Authoring a form field: its name and the properties a form author sets
// (values by default, tool tip, flags, limit, mark style, caption, choice
// items). Each change is one undoable step of the document and redraws
// the field; nothing happens while the document forbids changing its
// annotations and fields. Main thread only.
class RZPDFFormFieldPropertyEdit {
public:
    enum class Property {
        DefaultValue,    // text: the default value; button: the export value
        ToolTip,
        Required,
        MaxLength,       // text; 0 for none
        MultiLine,       // text: multi-line; combo box: custom text; list box: several chosen
        Scroll,          // text; on clears SizeToFit
        SizeToFit,       // text: automatic font size; on clears Scroll
        CheckByDefault,  // check box, radio button
        AppearanceStyle, // check box, radio button: 0 to 5
        ButtonTitle,     // push button caption
        Options,         // choice: a QVariantList of {"name": shown text, "value": export value}
    };

    // The property's value; invalid when the field does not have it.
    static QVariant value(const RZPDFImprint &field, Property property);
    // Sets it with undo; false when the field does not have it, the value
    // does not fit it, the document refuses, or nothing would change.
    static bool change(RZPDFDocument &document, const RZPDFImprintPtr &field, Property property,
                       const QVariant &value);

    // Whether `name` may be given to `field`: no other field of the
    // document of a different kind (for buttons: of a different button
    // type) has it. Signature fields never count.
    static bool nameAllowed(RZPDFDocument &document, const RZPDFImprint &field, const QString &name);
    // Renames the field with undo (a name its kind shares with another
    // field joins that field; undoing takes it out again). False when the
    // name is refused or unchanged, or the document refuses. Announces
    // the pages changed with "Reason": "FieldNameRenamed".
    static bool rename(RZPDFDocument &document, const RZPDFImprintPtr &field, const QString &name);

    // A submit button's target and the program's submission flags
    // (KWPDFAnnotationWidgetButtonSubmit), with undo that puts the button's
    // whole action back. False when the field is no submit button, the
    // document refuses, or nothing would change.
    static bool setSubmitTarget(RZPDFDocument &document, const RZPDFImprintPtr &field, const QString &url,
                                int flags);

    // Whether the document lets its form fields be changed.
    static bool documentAllows(const RZPDFDocument &document);
};
