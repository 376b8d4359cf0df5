#pragma once

#include "foundation/RZPaintBands.h"

#include <QImage>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>

#include <algorithm>
#include <cmath>
#include <utility>

// A style that draws the long pieces of the window (scroll bars, tool bars,
// tab frames) in bands of a few rows. Qt's raster engine hands a draw of 96
// spans or more to its thread pool and waits for it (see RZPaintBands): a
// tall piece has a span a row, a wide translucent line one a pixel. The
// style clips as it pleases, so each band is drawn into a buffer a band
// big and copied; the pixels are those of one draw. Only the tool bar is
// also cut into columns: the slanted, antialiased lines of the others come
// out a shade different where a column's edge cuts them.
class RZBandedStyle : public QProxyStyle {
public:
    // Device columns of a tool bar's tile: its lines have a span a pixel.
    static constexpr int columns = 90;
    // Logical pixels a piece may draw past its rectangle.
    static constexpr int margin = 2;

    // The platform's default style.
    RZBandedStyle() = default;
    // A style of the given kind of its own (a proxy owns the style it
    // wraps, so the application's cannot be wrapped twice).
    explicit RZBandedStyle(const QString &key) : QProxyStyle(key) {}

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override
    {
        if (control != CC_ScrollBar
            || !drawTiled(option, painter, wide,
                          [&](QPainter *p) { QProxyStyle::drawComplexControl(control, option, p, widget); },
                          plainGrooveRows(option, widget)))
            QProxyStyle::drawComplexControl(control, option, painter, widget);
    }

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override
    {
        if (element != CE_ToolBar
            || !drawTiled(option, painter, columns,
                          [&](QPainter *p) { QProxyStyle::drawControl(element, option, p, widget); }))
            QProxyStyle::drawControl(element, option, painter, widget);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override
    {
        if (element != PE_FrameTabWidget
            || !drawTiled(option, painter, wide,
                          [&](QPainter *p) { QProxyStyle::drawPrimitive(element, option, p, widget); }))
            QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

private:
    // No columns: bands as wide as the piece.
    static constexpr int wide = 1 << 20;

    // Rows (logical, within the option's rectangle) of a tall scroll bar
    // where only its groove shows, away from its ends, arrows and handle;
    // empty for anything else.
    std::pair<int, int> plainGrooveRows(const QStyleOptionComplex *option, const QWidget *widget) const
    {
        // The parts' rectangles count from the option's corner.
        const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
        if (!bar || bar->orientation != Qt::Vertical || bar->rect.topLeft() != QPoint(0, 0))
            return {};
        const auto rect = [&](SubControl part) { return QProxyStyle::subControlRect(CC_ScrollBar, bar, part, widget); };
        const QRect groove = rect(SC_ScrollBarGroove);
        // Antialiased edges and the groove's own frame keep clear of these.
        constexpr int clear = 2 * margin + 2;
        int top = groove.top() + clear, bottom = groove.bottom() - clear;
        for (const SubControl part : {SC_ScrollBarSubLine, SC_ScrollBarAddLine, SC_ScrollBarSlider}) {
            const QRect piece = rect(part);
            if (piece.isEmpty())
                continue;
            // The longer of the two plain stretches beside the piece.
            if (piece.bottom() + clear < bottom && piece.top() - clear > top) {
                if (piece.top() - clear - top >= bottom - piece.bottom() - clear)
                    bottom = piece.top() - clear;
                else
                    top = piece.bottom() + clear;
            } else if (piece.bottom() + clear >= top && piece.top() - clear <= top) {
                top = piece.bottom() + clear;
            } else if (piece.top() - clear <= bottom && piece.bottom() + clear >= bottom) {
                bottom = piece.top() - clear;
            }
        }
        if (bottom <= top)
            return {};
        return {top, bottom};
    }

    // Draws `draw` tile by tile (`tileColumns` device columns at most) over
    // the option's rectangle; false (nothing drawn) where one draw stays on
    // the painting thread anyway or the painter turns or shears. Within
    // `plainRows` (logical rows of the rectangle where every row looks
    // alike), a band is drawn once and copied to the next ones when two
    // bands drawn there came out the same.
    template <typename Draw>
    static bool drawTiled(const QStyleOption *option, QPainter *painter, int tileColumns, Draw &&draw,
                          std::pair<int, int> plainRows = {})
    {
        if (!option || !painter)
            return false;
        const QTransform toDevice = painter->deviceTransform();
        // Antialiased edges reach a little past the rectangle.
        const QRect device = toDevice.mapRect(QRectF(option->rect).adjusted(-margin, -margin, margin, margin))
                                 .toAlignedRect();
        // The device's own scale (high density screens): the style draws
        // its pieces at that density into the buffer too.
        const double scale = toDevice.m11();
        if (toDevice.type() > QTransform::TxScale || !(scale > 0) || !qFuzzyCompare(scale, toDevice.m22())
            || device.isEmpty() || (device.height() <= RZPaintBands::rows && device.width() <= tileColumns))
            return false;
        QImage tile(std::min(tileColumns, device.width()), RZPaintBands::rows, QImage::Format_ARGB32_Premultiplied);
        tile.setDevicePixelRatio(scale);
        // The plain rows in device pixels, whole ones within.
        const int plainTop = plainRows.second > plainRows.first
            ? int(std::ceil(toDevice.map(QPointF(0, plainRows.first)).y()))
            : 0;
        const int plainBottom = plainRows.second > plainRows.first
            ? int(std::floor(toDevice.map(QPointF(0, plainRows.second)).y()))
            : -1;
        const bool oneColumn = tile.width() >= device.width();
        QImage plainTile;
        int plainDrawn = 0;
        painter->save();
        // Device pixels from here on.
        painter->setWorldTransform(toDevice.inverted() * painter->worldTransform());
        for (int y = device.top(); y <= device.bottom(); y += RZPaintBands::rows) {
            const int rows = std::min(RZPaintBands::rows, device.bottom() + 1 - y);
            const bool plain = oneColumn && rows == RZPaintBands::rows && y >= plainTop
                && y + rows - 1 <= plainBottom;
            if (plain && plainDrawn == 2) {
                painter->drawImage(QRectF(device.left(), y, device.width(), rows), plainTile,
                                   QRectF(0, 0, device.width(), rows));
                continue;
            }
            for (int x = device.left(); x <= device.right(); x += tile.width()) {
                const int width = std::min(tile.width(), device.right() + 1 - x);
                tile.fill(Qt::transparent);
                QPainter tilePainter(&tile);
                tilePainter.setRenderHints(painter->renderHints());
                tilePainter.setFont(painter->font());
                tilePainter.setWorldTransform(toDevice * QTransform::fromTranslate(-x, -y)
                                              * QTransform::fromScale(1 / scale, 1 / scale));
                draw(&tilePainter);
                tilePainter.end();
                painter->drawImage(QRectF(x, y, width, rows), tile, QRectF(0, 0, width, rows));
            }
            if (plain && plainDrawn == 0) {
                plainTile = tile.copy();
                plainDrawn = 1;
            } else if (plain && plainDrawn == 1) {
                // The same twice: the rows look alike indeed.
                plainDrawn = tile == plainTile ? 2 : 3;
            }
        }
        painter->restore();
        return true;
    }
};
