/*
 * Draws typed stamps as small PDFs. The type picks the outline and the words, the colour number
 * picks the ink, and the text is fitted into the space left inside the outline. naturalSize uses
 * the same words and font helper, so a stamp without a size of its own gets room for its label.
 * The code keeps no state; everything comes from the arguments.
 */
#include "kwpdf/KWPDFAnnotationStampRenderer.h"

#include "kwpdf/KWPDFAnnotationStamp.h"
#include "kwpdf/KWPDFKit.h"
#include "kwpdf/KWPDFPainting.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {
const QRgb palette[] = {qRgb(200, 30, 30), qRgb(30, 140, 50), qRgb(30, 70, 190),
                        qRgb(230, 120, 0), qRgb(120, 40, 160), qRgb(100, 100, 100)};

QColor stampColor(int color)
{
    // Numbers outside 0 to 5, NoStampColor among them, fall back to blue.
    return QColor(palette[color >= 0 && color < 6 ? color : 2]);
}

// The words a typed stamp shows: its label, or its type's name spaced out.
QString stampText(int type, const QString &label)
{
    // The custom shapes show only their label, even when it is empty; otherwise a RoundedBox would
    // carry its type name as text.
    if (!label.isEmpty() || type >= KWPDFAnnotationStamp::StampTypeBox)
        return label;
    const QString name = KWPDFAnnotationStamp::nameForStampType(type);
    QString out;
    for (int i = 0; i < name.size(); ++i) {
        // A space goes in where a capital follows a character that is not one: NotForPublicRelease
        // becomes NOT FOR PUBLIC RELEASE.
        if (i > 0 && name[i].isUpper() && !name[i - 1].isUpper())
            out += QLatin1Char(' ');
        out += name[i];
    }
    return out.toUpper();
}

QFont stampFont(double pixelSize)
{
    QFont font(KWPDFDefaultFont());
    font.setBold(true);
    // Fractions are cut off, and at least 1 is kept because Qt rejects a pixel size of zero or
    // less.
    font.setPixelSize(std::max(1, int(pixelSize)));
    return font;
}
} // namespace

QSizeF KWPDFAnnotationStampRenderer::naturalSize(int type, const QString &label)
{
    if (type == KWPDFAnnotationStamp::StampTypeBanner)
        return QSizeF(110, 20);
    const QString text = stampText(type, label);
    const QFontMetricsF metrics(stampFont(18));
    // Text 100 wide gives 124, or 138 for an arrow, whose tip needs 14 more. Empty text is
    // measured as one M, and 60 is the least width before the tip is added.
    const double width = std::max(60.0, metrics.horizontalAdvance(text.isEmpty() ? QStringLiteral("M") : text) + 24);
    return QSizeF(type == KWPDFAnnotationStamp::StampTypeArrow ? width + 14 : width, 32);
}

QByteArray KWPDFAnnotationStampRenderer::pdfDataForStamp(const KWPDFAnnotationStamp &stamp) const
{
    QSizeF size = stamp.rect().size();
    if (size.isEmpty())
        size = naturalSize(stamp.stampType(), stamp.contents());
    return pdfDataForStamp(stamp.stampType(), stamp.stampColor(), stamp.contents(), size);
}

QByteArray KWPDFAnnotationStampRenderer::pdfDataForStamp(int type, int color, const QString &label, const QSizeF &size)
{
    if (size.isEmpty())
        return {};
    return kwpdf::paintedPDF(size, [&](QPainter &p, const QRectF &) {
        const QColor ink = stampColor(color);
        // The pen is 2 wide and reaches 1 beyond the path, so an inset of 1.5 keeps the stroke
        // inside the page.
        const QRectF box = QRectF(QPointF(0, 0), size).adjusted(1.5, 1.5, -1.5, -1.5);
        QPainterPath outline;
        if (type == KWPDFAnnotationStamp::StampTypeArrow) {
            // The tip is at most a third of the width, so a narrow arrow keeps a straight part: a
            // box 30 wide gets a tip of 10.
            const double tip = std::min(14.0, box.width() / 3);
            outline.moveTo(box.topLeft());
            outline.lineTo(box.right() - tip, box.top());
            outline.lineTo(box.right(), box.center().y());
            outline.lineTo(box.right() - tip, box.bottom());
            outline.lineTo(box.bottomLeft());
            outline.closeSubpath();
        } else if (type == KWPDFAnnotationStamp::StampTypeBox) {
            outline.addRect(box);
        } else {
            const double r = std::min(box.height(), box.width()) / 4;
            outline.addRoundedRect(box, r, r);
        }
        QColor fill = ink;
        // A banner is a solid block with white text and no outline; the others get a faint tint
        // under an outline and text in the ink colour.
        fill.setAlphaF(type == KWPDFAnnotationStamp::StampTypeBanner ? 1.0 : 0.08);
        p.fillPath(outline, fill);
        p.setPen(QPen(ink, 2));
        if (type != KWPDFAnnotationStamp::StampTypeBanner)
            p.drawPath(outline);
        const QString text = type == KWPDFAnnotationStamp::StampTypeBanner && label.isEmpty()
                                 ? QStringLiteral("SIGN HERE")
                                 : stampText(type, label);
        if (!text.isEmpty()) {
            QFont font = stampFont(box.height() * 0.55);
            const QFontMetricsF metrics(font);
            const double room = box.width() - 8 - (type == KWPDFAnnotationStamp::StampTypeArrow ? 14 : 0);
            const double w = metrics.horizontalAdvance(text);
            // The font shrinks in proportion to the overflow: 15 pixels with text 200 wide and
            // room for 100 becomes 7.
            if (w > room && w > 0)
                font.setPixelSize(std::max(1, int(font.pixelSize() * room / w)));
            p.setFont(font);
            p.setPen(type == KWPDFAnnotationStamp::StampTypeBanner ? QColor(Qt::white) : ink);
            QRectF textBox = box;
            // Centres the words in the part before the tip, matching the 14 taken off the room
            // above.
            if (type == KWPDFAnnotationStamp::StampTypeArrow)
                textBox.setRight(box.right() - 14);
            p.drawText(textBox, Qt::AlignCenter, text);
        }
    });
}
