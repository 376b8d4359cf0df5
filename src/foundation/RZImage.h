#pragma once

#include <QColor>
#include <QImage>

class QPainter;
class QRectF;

namespace rzimage {

// The image made grey (a monochrome at 0.75 grey: black stays black, white
// stays white, mid-tones lighten) and multiplied by `color`; the image's own
// transparency is kept. An invalid colour gives an unchanged copy.
QImage imageTintedWithColor(const QImage &image, const QColor &color);

// Draws the image at half opacity into `rect`, then fills the image's shape
// (its alpha) within `rect` with `color`. The painter's state is kept.
void drawAsTemplateInRect(const QImage &image, QPainter *painter, const QRectF &rect, const QColor &color);
// The same in the colour of templateColor(activated, enabled, selected).
void drawAsTemplateInRect(const QImage &image, QPainter *painter, const QRectF &rect,
                          bool activated, bool enabled, bool selected);
// Blue when selected (brighter when activated), grey otherwise (darker when
// activated); faint when disabled.
QColor templateColor(bool activated, bool enabled, bool selected);

} // namespace rzimage
