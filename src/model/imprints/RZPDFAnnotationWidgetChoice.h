#pragma once

#include "model/imprints/RZPDFAnnotationWidget.h"

// A combo box or list box.
class RZPDFAnnotationWidgetChoice : public RZPDFAnnotationWidget {
    RZ_ANNOTATION_WRAPPER(RZPDFAnnotationWidgetChoice, WidgetChoice)
public:
    // Several selected items come back as a list.
    QVariant valueOrNil() const override;

protected:
    void setValue(const QString &value) override;

protected:
    bool accessAttribute(Attribute attribute, const QVariant *write, QVariant *read) override;
};
