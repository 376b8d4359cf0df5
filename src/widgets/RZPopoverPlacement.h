#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Where a pop-over opens: beside what it belongs to (`anchor`, global
// coordinates), on the side asked for when it fits there, else on the
// other; moved in from the screen's edges so that the whole of it, its
// buttons included, is on the screen.
enum class RZPopoverSide { Below, Above };

// The top-left corner of a pop-over of `size` in the free area `screen`,
// `gap` away from the anchor; its left side at the anchor's, or centred
// on it.
QPoint RZPopoverOrigin(const QSize &size, const QRect &anchor, const QRect &screen, RZPopoverSide side, int gap = 0,
                       bool centred = false);

// Sizes `popover` to its contents, places it by RZPopoverOrigin on the
// screen that shows the anchor, and shows it.
void RZShowPopover(QWidget *popover, const QRect &anchor, RZPopoverSide side, int gap = 0, bool centred = false);
