#pragma once

#include "model/RZPDFPage.h"
#include "model/edits/RZPDFAnnotationStyleEdit.h"
#include "platform/Responder.h"

#include <QObject>
#include <QVariant>

class RZPDFDocDisplay;
class RZPDFImprint;

// The style of the annotations selected in the document view: colour,
// interior colour, line width, dash pattern and line endings, each change
// one undoable step of the document (RZPDFAnnotationStyleEdit). The Show
// Colors command recolours the selected annotations.
class RZPDFDocDisplayAnnotationStyle : public QObject, public platform::Responder {
public:
    using Property = RZPDFAnnotationStyleEdit::Property;

    explicit RZPDFDocDisplayAnnotationStyle(RZPDFDocDisplay &view);

    static QVariant valueOf(RZPDFImprint &object, Property property)
    {
        return RZPDFAnnotationStyleEdit::valueOf(object, property);
    }
    static bool apply(RZPDFImprint &object, Property property, const QVariant &value)
    {
        return RZPDFAnnotationStyleEdit::apply(object, property, value);
    }
    static void setProperty(RZPDFDocument &document, const RZPDFImprintList &objects, Property property,
                            const QVariant &value, const QString &actionName)
    {
        RZPDFAnnotationStyleEdit::setProperty(document, objects, property, value, actionName);
    }

    // The selected objects that are drawn annotations.
    RZPDFImprintList selectedAnnotations() const;
    // Asks for a colour and gives it to the selected annotations.
    void chooseColor();
    // The colour command only while annotations are selected.
    bool respondsTo(const QString &selector) const override;

private:
    RZPDFDocDisplay &m_view;
};
