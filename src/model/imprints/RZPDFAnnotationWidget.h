#pragma once

#include "model/imprints/RZPDFAnnotation.h"

#include <QVariant>

class KWPDFAnnotationWidget;

// What every form-field wrapper answers: its name, whether it is required,
// its value, and putting the value back to the default.
class RZPDFAnnotationWidget : public RZPDFAnnotation {
public:
    std::shared_ptr<KWPDFAnnotationWidget> pdfWidget() const;

    bool answersFieldName() const override { return true; }
    // Signature fields keep their names out of the repeat rules.
    bool hasName() const override { return kind() != Kind::WidgetSignature; }
    QString fieldName() const override;
    void setFieldName(const QString &name) override;
    bool required() const;
    // The value as text (a list of texts for a choice with several
    // selected), null when empty.
    virtual QVariant valueOrNil() const;
    // Sets the value when `name` is this field's own name.
    void setFieldNameValue(const QString &name, const QString &value);
    virtual void resetForm();
    // On screen, while the document highlights its form fields, a field
    // without a background of its own gets a grey wash under it.
    void draw(RZCanvas &canvas) override;

protected:
    virtual void setValue(const QString &value);
    // The style a field keeps in its widget: the border colour, the
    // background (for buttons and choices the fill, for text fields the text
    // background), the text colour of the default appearance, the border
    // width and dash. Each field kind answers the ones it shows.
    bool accessFieldStyle(Attribute attribute, const QVariant *write, QVariant *read);
};
