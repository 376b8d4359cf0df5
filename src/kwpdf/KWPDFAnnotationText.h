#pragma once

#include "kwpdf/KWPDFAnnotation.h"

// A sticky note: an icon on the page whose text is its contents. Its colour
// (color and fillColor alike) is the note colour.
class KWPDFAnnotationText : public KWPDFAnnotation
{
public:
    using Ptr = std::shared_ptr<KWPDFAnnotationText>;

    // A new note for `page` (not yet listed on it; a private document when
    // page is null). The icon rectangle places it when `rect` is empty.
    static Ptr annotationWithContents(const QString &contents, const QRectF &rect, const QString &title,
                                      const std::shared_ptr<KWPDFPage> &page, const QRectF &iconRect,
                                      const QColor &fillColor);

    QColor fillColor() const override { return color(); }
    void setFillColor(const QColor &color) override { setColor(color); }
    // The icon name (/Name): Note, Comment, Key, Help, Paragraph, Insert...
    QString iconName() const;
    void setIconName(const QString &name);
    // One-page PDF data of the icon drawn closed and open.
    QByteArray closedIcon() const;
    QByteArray openIcon() const;

protected:
    KWPDFAnnotationText() = default;
    friend struct KWPDFAnnotationAccess;
};
