#pragma once

#include "model/RZPDFPage.h"

#include <QList>
#include <QString>
#include <QVariant>

class RZPDFDocument;
class RZPDFImprint;

// The style of drawn annotations: colour, interior colour, line width, dash
// pattern and line endings, each change one undoable step on the
// document's undo manager. Main thread only.
class RZPDFAnnotationStyleEdit {
public:
    enum class Property { Color, FillColor, StrokeWidth, Pattern, LineEndings };

    // The property of an annotation (an invalid value when it has none).
    static QVariant valueOf(RZPDFImprint &object, Property property);
    // Sets it; false for an object without the property.
    static bool apply(RZPDFImprint &object, Property property, const QVariant &value);
    // Sets the property of each object that has it, registering the inverse
    // (each object's value before) under `actionName`.
    static void setProperty(RZPDFDocument &document, const RZPDFImprintList &objects, Property property,
                            const QVariant &value, const QString &actionName);

private:
    static void setValues(RZPDFDocument &document, const RZPDFImprintList &objects, Property property,
                          const QList<QVariant> &values, const QString &actionName);
};
