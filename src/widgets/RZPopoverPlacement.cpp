/*
 * Computes a pop-over's top-left corner with plain rectangle arithmetic, then sizes, moves and
 * shows the widget there. The arithmetic needs no widget, so it can be run on made-up rectangles.
 */
#include "widgets/RZPopoverPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

QPoint RZPopoverOrigin(const QSize &size, const QRect &anchor, const QRect &screen, RZPopoverSide side, int gap,
                       bool centred)
{
    // QRect::bottom() is the last row inside, hence the + 1: an anchor with top 100 and height 20
    // has bottom 119, so a gap of 4 puts the pop-over at 124.
    const int below = anchor.bottom() + 1 + gap;
    const int above = anchor.top() - gap - size.height();
    const bool fitsBelow = below + size.height() <= screen.bottom() + 1;
    const bool fitsAbove = above >= screen.top();
    int y = side == RZPopoverSide::Below ? below : above;
    if (side == RZPopoverSide::Below && !fitsBelow && fitsAbove)
        y = above;
    else if (side == RZPopoverSide::Above && !fitsAbove && fitsBelow)
        y = below;
    int x = centred ? anchor.center().x() - size.width() / 2 : anchor.left();
    if (!screen.isValid())
        return {x, y};
    // Fitting on neither side, it covers the anchor rather than leave the
    // screen; larger than the screen, its top-left corner shows.
    x = std::max(screen.left(), std::min(x, screen.right() + 1 - size.width()));
    y = std::max(screen.top(), std::min(y, screen.bottom() + 1 - size.height()));
    return {x, y};
}

void RZShowPopover(QWidget *popover, const QRect &anchor, RZPopoverSide side, int gap, bool centred)
{
    if (!popover)
        return;
    // Must come first, as the placement below reads the popover's size.
    popover->adjustSize();
    const QScreen *screen = QGuiApplication::screenAt(anchor.center());
    if (!screen && popover->parentWidget())
        screen = popover->parentWidget()->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // With no screen at all the empty rectangle is invalid, which skips the clamping to its edges.
    popover->move(RZPopoverOrigin(popover->size(), anchor, screen ? screen->availableGeometry() : QRect(), side, gap, centred));
    popover->show();
}
