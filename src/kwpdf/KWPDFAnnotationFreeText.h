#pragma once

#include "kwpdf/KWPDFAnnotation.h"
#include "kwpdf/KWPDFDefaultAppearance.h"

// A text box drawn on the page. The text is the contents; font, size and
// text colour are the default appearance (/DA); the fill is /C; the border
// colour, width, dash and cloudy style belong to the border.
class KWPDFAnnotationFreeText : public KWPDFAnnotation, public KWPDFDefaultAppearance
{
public:
    using Ptr = std::shared_ptr<KWPDFAnnotationFreeText>;

    static Ptr annotationWithContents(const QString &contents, const QRectF &rect, const QString &title,
                                      const std::shared_ptr<KWPDFPage> &page, const QColor &fillColor = QColor());

    // The default appearance; answers false (no name, size 0, no colour)
    // for the parts it lacks.
    bool getFontName(QString *name, double *size, QColor *color) const override;
    void setFontName(const QString &name);
    void setFontSize(double size);
    void setTextColor(const QColor &color);
    QColor fillColor() const override;
    void setFillColor(const QColor &color) override;
    QColor borderColor() const;
    void setBorderColor(const QColor &color);
    void setAlpha(double alpha) { setOpacity(alpha); }
    bool cloud() const;
    void setCloud(bool cloudy);
    // Stores the text and its font (an empty name or a size of 0 keeps the
    // current one).
    void updateText(const QString &text, const QString &fontName, double pointSize);

protected:
    KWPDFAnnotationFreeText() = default;
    friend struct KWPDFAnnotationAccess;
};
