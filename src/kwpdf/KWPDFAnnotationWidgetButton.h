#pragma once

#include "kwpdf/KWPDFAnnotationWidget.h"

#include <QSizeF>

// Check boxes, radio buttons and push buttons. The engine draws the on and
// off appearances of check boxes and radio buttons with one of six marks.
class KWPDFAnnotationWidgetButton : public KWPDFAnnotationWidget
{
public:
    using Ptr = std::shared_ptr<KWPDFAnnotationWidgetButton>;

    enum ButtonType { PushButton = 1, CheckBox = 2, RadioButton = 3 };
    enum AppearanceStyle : quint8 { StyleCheck = 0, StyleCircle = 1, StyleCross = 2, StyleDiamond = 3, StyleSquare = 4, StyleStar = 5 };

    static Ptr initCheckbox(const QString &name, const QRectF &frame, const QString &exportValue,
                            const std::shared_ptr<KWPDFPage> &page, bool hasBorder, quint8 appearanceStyle = StyleCheck);
    static Ptr initRadio(const QString &name, const QRectF &frame, const QString &exportValue,
                         const std::shared_ptr<KWPDFPage> &page, quint8 appearanceStyle = StyleCircle);

    int buttonType() const;
    virtual bool isSubmitButton() const;
    bool radioButton() const { return buttonType() == RadioButton; }
    // The value this button gives its field when on.
    QString exportValue() const;
    void setExportValue(const QString &value);
    bool isOn() const;
    // Switches a check box, or turns a radio button on (a radio button that
    // is on stays on); answers whether the state changed.
    virtual bool toggleState();
    quint8 appearanceStyle() const;
    void setAppearanceStyle(quint8 style);
    void setHasBorderAndRedraw(bool border);
    // The caption (/MK /CA) of a push button.
    QString title() const override;
    void setTitle(const QString &title) override;
    // One-page PDF data of the current appearance.
    QByteArray pdfDataForButton() const;
    // The on appearance of a mark style in a box of `size`, as one-page PDF data.
    static QByteArray PDFDataOfAppearanceForIconOfSize(const QSizeF &size, quint8 buttonStyle);

    // Draws the on and off appearances again (after a style or colour change).
    void update() override;

protected:
    KWPDFAnnotationWidgetButton() = default;
    friend struct KWPDFAnnotationAccess;
};
