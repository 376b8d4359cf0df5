#pragma once

#include "model/RZPDFPage.h"
#include "platform/Responder.h"

#include <QObject>
#include <QVariant>

class RZPDFDocDisplay;
class RZPDFImprint;

// The style of the annotations selected in the document view: colour,
// interior colour, line width, dash pattern and line endings, each change
// one undoable step on the document's undo manager. The Show Colors
// command recolours the selected annotations.
class RZPDFDocDisplayAnnotationStyle : public QObject, public platform::Responder {
public:
    enum class Property { Color, FillColor, StrokeWidth, Pattern, LineEndings };

    explicit RZPDFDocDisplayAnnotationStyle(RZPDFDocDisplay &view);

    // The property of an annotation (an invalid value when it has none).
    static QVariant valueOf(RZPDFImprint &object, Property property);
    // Sets it; false for an object without the property.
    static bool apply(RZPDFImprint &object, Property property, const QVariant &value);
    // Sets the property of each object that has it, registering the inverse
    // (each object's value before) under `actionName`.
    static void setProperty(RZPDFDocument &document, const RZPDFImprintList &objects, Property property,
                            const QVariant &value, const QString &actionName);

    // The selected objects that are drawn annotations.
    RZPDFImprintList selectedAnnotations() const;
    // Asks for a colour and gives it to the selected annotations.
    void chooseColor();
    // The colour command only while annotations are selected.
    bool respondsTo(const QString &selector) const override;

private:
    static void setValues(RZPDFDocument &document, const RZPDFImprintList &objects, Property property,
                          const QList<QVariant> &values, const QString &actionName);
    RZPDFDocDisplay &m_view;
};
