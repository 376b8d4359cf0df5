#pragma once

#include "kwpdf/KWPDFAnnotationWidget.h"

// A text field.
class KWPDFAnnotationWidgetText : public KWPDFAnnotationWidget
{
public:
    using Ptr = std::shared_ptr<KWPDFAnnotationWidgetText>;

    // A new text field for `page` at `location` (100 x 22 points unless the
    // caller sizes it), with the appearance of `pdfData` when given.
    static Ptr imprintWithData(const QByteArray &pdfData, const QPointF &location,
                               const std::shared_ptr<KWPDFPage> &page);

    int maxLength() const;               // 0 when unlimited
    void setMaxLength(int length);
    bool comb() const;
    void setComb(bool comb);
    bool multiline() const;
    void setMultiline(bool multiline);
    bool scroll() const;
    void setScroll(bool scroll);
    // The application's automatic font size (kept with the field).
    bool autoSize() const;
    void setAutoSize(bool autoSize);
    int quadding() const;                // 0 left, 1 centred, 2 right
    void setQuadding(int quadding);

    // Sets the default appearance and the value, and draws the field.
    void updateTextColor(const QColor &color, const QString &fontName, double pointSize, const QString &string);
    void setFontNameSizeString(const QString &fontName, double pointSize, const QString &string);

    // The text a format script made of the value, shown in place of the
    // value (which stays as typed); empty for none. A new value drops it.
    QString formattedValue() const;
    void setFormattedValue(const QString &text);
    void update() override;

protected:
    KWPDFAnnotationWidgetText() = default;
    friend struct KWPDFAnnotationAccess;
};
