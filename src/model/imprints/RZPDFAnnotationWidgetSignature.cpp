/*
 * Draws a signature field through its own appearance, or else as a placeholder of corner marks and
 * a banner. The placeholder's geometry comes from two static functions that depend only on the
 * rectangle or size they are given; draw combines them, clipped to the field's bounds.
 */
#include "model/imprints/RZPDFAnnotationWidgetSignature.h"

#include "foundation/RZLocalizedString.h"

#include <QPainter>

QPainterPath RZPDFAnnotationWidgetSignature::placeholderMarks(const QRectF &bounds)
{
    QPainterPath marks;
    const double x = bounds.x(), y = bounds.y(), w = bounds.width(), h = bounds.height();
    if (w < 20 || h < 20) {
        marks.addRect(bounds);
        return marks;
    }
    // Both arms follow the width.
    const double a = w > 32 ? 16 : 8;
    // Up to a width of 32 both arms are 8 long; above 32 they are 16 and 8, and above 48 they are
    // 16 and 12.
    const double b = w > 48 ? 12 : 8;
    const auto bracket = [&marks](QPointF from, QPointF corner, QPointF to) {
        marks.moveTo(from);
        marks.lineTo(corner);
        marks.lineTo(to);
    };
    bracket({x, y + b}, {x, y}, {x + a, y});
    bracket({x, y + h - b}, {x, y + h}, {x + a, y + h});
    bracket({x + w, y + b}, {x + w, y}, {x + w - a, y});
    bracket({x + w, y + h - b}, {x + w, y + h}, {x + w - a, y + h});
    return marks;
}

double RZPDFAnnotationWidgetSignature::bannerScale(const QSizeF &size)
{
    // A field 56 wide and 10 high first gives 0.5, but 22 * 0.5 = 11 is more than 10, so the scale
    // drops to 10 / 22, about 0.45.
    double s = size.width() < 112 ? size.width() / 112 : 1.0;
    if (22 * s > size.height())
        s = std::min(s, size.height() / 22);
    return s;
}

void RZPDFAnnotationWidgetSignature::draw(RZCanvas &canvas)
{
    drawAppearanceOr(canvas, [this](QPainter &painter) {
        const QRectF b = bounds();
        if (b.isEmpty())
            return;
        const QColor blue(104, 148, 215);
        painter.save();
        painter.setClipRect(b);
        painter.setPen(QPen(blue, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(placeholderMarks(b));
        // The banner at the upper right, 2 points inside (y runs up here).
        const double s = bannerScale(b.size());
        const QRectF banner(b.right() - bannerSize.width() * s - 2, b.bottom() - bannerSize.height() * s - 2,
                            bannerSize.width() * s, bannerSize.height() * s);
        // The origin moves to the banner's upper left corner and y is flipped, so the text stands
        // upright although y runs up on the page.
        painter.translate(banner.left(), banner.bottom());
        painter.scale(s, -s);
        painter.setPen(QPen(blue, 1));
        painter.drawRoundedRect(QRectF(QPointF(0.5, 0.5), bannerSize - QSizeF(1, 1)), 4, 4);
        QFont font(QStringLiteral("Helvetica"));
        font.setPointSizeF(11);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(QRectF(QPointF(), bannerSize), Qt::AlignCenter, RZLocalizedString(QStringLiteral("Sign Here")));
        painter.restore();
    });
}
