#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QFont;
class QPainter;

// Short texts drawn centred on a filled circle or rectangle: page numbers,
// form-field numbers, the count on a drag image. The painter's coordinates
// are a widget's (y growing downwards).
namespace rzview {

// A circle of `diameter` centred on the origin, the text in "Gill Sans" 16
// (the system font at 16 without it) centred on it.
void drawStringInFilledCircle(QPainter *painter, const QString &text, float diameter, const QColor &color,
                              const QColor &textColor);
// The rectangle filled (with rounded corners when `radius` > 0) and the text
// centred in it, in `font` or the application font.
void drawStringInFilledRect(QPainter *painter, const QString &text, const QRectF &rect, const QColor &color,
                            const QColor &textColor, const QFont *font, float radius);
// The same in "Gill Sans Bold" 10 (the bold system font at 10 without it),
// square corners.
void drawStringInFilledRect(QPainter *painter, const QString &text, const QRectF &rect, const QColor &color,
                            const QColor &textColor);

// The badge fonts, with their fallbacks.
QFont circleBadgeFont();
QFont rectBadgeFont();

} // namespace rzview
