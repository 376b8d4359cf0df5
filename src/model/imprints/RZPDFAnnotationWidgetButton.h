#pragma once

#include "model/imprints/RZPDFAnnotationWidget.h"

// A check box, radio button or push button.
class RZPDFAnnotationWidgetButton : public RZPDFAnnotationWidget {
    RZ_ANNOTATION_WRAPPER(RZPDFAnnotationWidgetButton, WidgetButton)
public:
    void resetForm() override;
    // The export value while on; none while off (/Off or no value).
    QVariant valueOrNil() const override;

protected:
    // On exactly when the value is the button's export value.
    void setValue(const QString &value) override;

protected:
    bool accessAttribute(Attribute attribute, const QVariant *write, QVariant *read) override;
};
