/*
 * Paints the selection feedback of the document view in its widget. drawSelection is the entry:
 * the tool decides whether a page gets its text selection or highlight, or whether the editing
 * page gets object handles or the selection rectangle with its measurements. Geometry is kept in
 * page space, y up, and pageTransform takes it to the widget, so text, handles and frames line up
 * with the page. The focus ring takes two steps that share a stored rectangle: a drawSelection
 * pass with a negative page number finds or clears it, and drawFocusRing then paints it.
 */
#include "view/RZPDFDocDisplaySelectionFeedback.h"
#include "view/RZPDFDocDisplayEditor.h"

#include "foundation/KWPreferencesManager.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFImprint.h"
#include "render/RZPDFViewGeometry.h"
#include "textview/RZTextView.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayInputHandler.h"
#include "view/RZPDFDocDisplaySelection.h"
#include "view/RZPDFDocDisplayTextSelection.h"
#include "view/RZPDFDocDisplayMouse.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace {

// Handles take this colour while the view's window is active and the grey one below otherwise.
const QColor handleColorKey = QColor::fromRgbF(0.48f, 0.75f, 0.93f, 0.9f);
const QColor handleColorNotKey = QColor::fromRgbF(0.75f, 0.75f, 0.75f, 0.6f);
const QColor dimColor = QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.6f);
const QColor rectFillColor = QColor::fromRgbF(0.95f, 0.95f, 0.95f, 0.6f);
const QColor rectStrokeColor = QColor::fromRgbF(0.1f, 0.1f, 0.1f, 0.9f);
const QColor labelBackingColor = QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.9f);
constexpr int labelFontSize = 9;

QFont labelFont()
{
    QFont font = QApplication::font();
    // A size in pixels does not depend on the screen's resolution, so the measured text can be
    // used directly as page units: a label is 9 units high on the page and grows with the zoom.
    font.setPixelSize(labelFontSize);
    return font;
}

} // namespace

// Only a reference is kept, so the view has to outlive this object.
RZPDFDocDisplaySelectionFeedback::RZPDFDocDisplaySelectionFeedback(RZPDFDocDisplay &view) : m_view(view) {}

std::optional<QString> RZPDFDocDisplaySelectionFeedback::formatUnits(float points)
{
    return formatUnits(points, KWPreferencesManager::sharedManager()->measurementUnits());
}

// Converts from points, 72 to the inch: 36 points give "36.0 pts", "0.50 in" or "12.7 mm" for
// units 0, 1 and 2. Another unit gives no text, and dimensionLabels then leaves the label out.
std::optional<QString> RZPDFDocDisplaySelectionFeedback::formatUnits(float points, int unit)
{
    switch (unit) {
    case 0:
        return QString::asprintf("%.1f pts", double(points));
    case 1:
        return QString::asprintf("%.2f in", double(points / 72.0f));
    case 2:
        return QString::asprintf("%.1f mm", double(points / 72.0f * 25.4f));
    default:
        return std::nullopt;
    }
}

// Lays the labels out in page space without painting, with the text measuring passed in. With
// objects selected only the width and height of q are labelled; otherwise its distances to the
// four page edges come too.
std::vector<RZPDFDocDisplaySelectionFeedback::DimensionLabel>
RZPDFDocDisplaySelectionFeedback::dimensionLabels(const QRectF &q, const QSizeF &page, bool objectsSelected, int unit,
                                                  const Measure &measure)
{
    std::vector<DimensionLabel> labels;
    const float qx = float(q.x()), qy = float(q.y()), qw = float(q.width()), qh = float(q.height());
    // With y up the top edge of q is qy + qh. On a page of 612 by 792, q at (100, 200) sized 300
    // by 400 has 192 above, 200 below, 100 to the left and 212 to the right.
    const float top = float(page.height()) - (qy + qh);
    const float bottom = qy;
    const float left = qx;
    const float right = float(page.width()) - (qx + qw);
    const auto text = [unit](const QString &format, float length) -> std::optional<QString> {
        const std::optional<QString> formatted = formatUnits(length, unit);
        if (!formatted)
            return std::nullopt;
        return format.arg(*formatted);
    };

    if (!objectsSelected) {
        // A label beside an edge, outside when the distance to the page's
        // edge leaves room for it, else inside when q is deep enough.
        // `place` answers the label's box for its size, outside or not.
        const auto edgeLabel = [&](const QString &format, float distance, float depth, int rotation,
                                   const std::function<QRectF(const QSizeF &, bool)> &place) {
            const std::optional<QString> t = text(format, distance);
            if (!t)
                return;
            // The size is that of the upright text. Its height is what has to fit between q and
            // the page's edge, for turned labels as well, because their text runs along the edge.
            const QSizeF size = measure(*t);
            // A turned label's box: its height runs across the band.
            const QSizeF box = rotation == 0 ? size : size.transposed();
            // With text 11 high, a distance of 192 puts the label outside. A distance of 5 puts it
            // inside if q is at least 11 deep, and with a shallower q the label is dropped.
            if (distance >= size.height())
                labels.push_back({*t, place(box, true), rotation});
            else if (depth >= size.height())
                labels.push_back({*t, place(box, false), rotation});
        };
        const double cx = q.center().x(), cy = q.center().y();
        edgeLabel(QStringLiteral("↑ %1"), top, qh, 0, [&](const QSizeF &b, bool outside) {
            return QRectF(cx - b.width() / 2, outside ? qy + qh : qy + qh - b.height(), b.width(), b.height());
        });
        edgeLabel(QStringLiteral("↓ %1"), bottom, qh, 0, [&](const QSizeF &b, bool outside) {
            return QRectF(cx - b.width() / 2, outside ? qy - b.height() : qy, b.width(), b.height());
        });
        // The same up arrow serves the sides: turned by 90 degrees counterclockwise it points
        // left, and by -90 it points right.
        edgeLabel(QStringLiteral("↑ %1"), left, qw, 90, [&](const QSizeF &b, bool outside) {
            return QRectF(outside ? qx - b.width() : qx, cy - b.height() / 2, b.width(), b.height());
        });
        edgeLabel(QStringLiteral("↑ %1"), right, qw, -90, [&](const QSizeF &b, bool outside) {
            return QRectF(outside ? qx + qw : qx + qw - b.width(), cy - b.height() / 2, b.width(), b.height());
        });
    }
    // The width label sits inside the top left corner of q and is shown only when q is wider than
    // the text.
    if (const auto t = text(QStringLiteral("←%1→"), qw)) {
        const QSizeF size = measure(*t);
        if (qw > size.width())
            labels.push_back({*t, QRectF(qx, qy + qh - size.height(), size.width(), size.height()), 0});
    }
    // The height label is turned, so the text's width is compared with the height of q and the box
    // has its sides swapped. It starts at the bottom left corner, running up the left edge.
    if (const auto t = text(QStringLiteral("←%1→"), qh)) {
        const QSizeF size = measure(*t);
        if (qh > size.width())
            labels.push_back({*t, QRectF(qx, qy, size.height(), size.width()), 90});
    }
    return labels;
}

QRectF RZPDFDocDisplaySelectionFeedback::selectedRectIntersect() const
{
    const RZPDFDocDisplaySelection &selection = m_view.selection();
    QRectF rect = selection.selectionRect();
    // With the rectangle tool the rectangle is cut to the bounds of the object selected last.
    // hasSelection is tested first because back() needs a list that is not empty.
    if (m_view.tool().selects() == RZPDFDocDisplayInputHandler::Selects::Rectangle && selection.hasSelection())
        rect = rect.intersected(selection.selection().back()->bounds());
    return rect;
}

// The colour tells where typing goes: the palette's highlight when the view or a text view has the
// focus in an active window, yellow when the focus is elsewhere or another window of the
// application is active, and a faint grey-like disabled text colour when the application is in the
// background.
QColor RZPDFDocDisplaySelectionFeedback::textSelectionColor() const
{
    const QWidget *window = m_view.window();
    const bool key = window && window->isActiveWindow();
    if (key) {
        const QWidget *focus = QApplication::focusWidget();
        if (qobject_cast<const RZTextView *>(focus) || m_view.hasFocus()) {
            QColor color = m_view.palette().color(QPalette::Active, QPalette::Highlight);
            // A nearly white selection colour would not show on paper.
            if (qGray(color.rgb()) > 0.95 * 255)
                color = QColor::fromRgbF(0.7f, 0.7f, 0.7f);
            color.setAlphaF(0.45f);
            return color;
        }
        return QColor::fromRgbF(1.0f, 251.0f / 255.0f, 0.0f, 0.5f);
    }
    if (QGuiApplication::applicationState() == Qt::ApplicationActive) {
        QColor yellow(Qt::yellow);
        yellow.setAlphaF(0.5f);
        return yellow;
    }
    QColor disabled = m_view.palette().color(QPalette::Disabled, QPalette::WindowText);
    disabled.setAlphaF(0.336f);
    return disabled;
}

QTransform RZPDFDocDisplaySelectionFeedback::pageTransform(QPainter &painter, const RZPDFViewGeometry &geometry,
                                                           qint64 pageNo) const
{
    const QTransform t = geometry.pageToWidgetTransform(m_view.viewRectForPageNo(pageNo));
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Only the offset is rounded, to whole device pixels; the scale stays exact. At a ratio of 2
    // an offset of 10.3 becomes 20.6 device pixels, is rounded to 21 and comes back as 10.5.
    return QTransform(t.m11(), t.m12(), t.m21(), t.m22(), std::round(t.dx() * ratio) / ratio,
                      std::round(t.dy() * ratio) / ratio);
}

// Answers whether a field or an editor in the view has the focus, in which case drawSelection
// leaves the text selection out. A true answer does not mean that there is a ring to draw.
bool RZPDFDocDisplaySelectionFeedback::setUpFocusRing(qint64 pageNo)
{
    QWidget *window = m_view.window();
    QWidget *responder = window ? window->focusWidget() : nullptr;
    // A button field keeps the focus in the view itself; an open editor
    // is a widget inside it.
    const RZPDFImprintPtr focused = responder == &m_view ? m_view.editor().focusedField() : nullptr;
    const RZPDFPagePtr focusedPage = focused ? focused->page() : nullptr;
    // The view having the focus itself counts only with a focused field that is on a page; a
    // widget outside the view does not count.
    if (!responder || (!focusedPage && (responder == &m_view || !m_view.isAncestorOf(responder))))
        return false;
    // A pass for a single page only needs the answer. The ring's rectangle is left to the pass
    // with -1, so page passes do not disturb it.
    if (pageNo != -1)
        return true;
    if (!window->isActiveWindow()) {
        m_hasFocusRingRect = false;
        return true;
    }
    // A note's own window shows where typing goes.
    for (QWidget *w = responder; w && w != &m_view; w = w->parentWidget())
        if (m_view.editor().isNoteWindow(w))
            return true;
    // Both branches store the rectangle in view space, which drawFocusRing turns back into widget
    // coordinates with the geometry it is given.
    if (focusedPage) {
        m_focusRingRect = RZPDFViewGeometry::pageToView(focused->drawnBounds(),
                                                        m_view.viewRectForPageNo(focusedPage->pageIndex()));
    } else {
        const QRect frame(responder->mapTo(&m_view, QPoint(0, 0)), responder->size());
        m_focusRingRect = m_view.geometry().widgetToView(QRectF(frame));
    }
    m_hasFocusRingRect = true;
    return true;
}

void RZPDFDocDisplaySelectionFeedback::drawFocusRing(QPainter &painter, const RZPDFViewGeometry &geometry) const
{
    if (!m_hasFocusRingRect)
        return;
    painter.save();
    // The rectangle is converted to widget coordinates below, so a transform left on the painter
    // would move it a second time.
    painter.resetTransform();
    QColor ring = m_view.palette().color(QPalette::Active, QPalette::Highlight);
    ring.setAlphaF(0.6f);
    painter.setPen(QPen(ring, 3));
    painter.setBrush(Qt::NoBrush);
    // The pen is 3 wide and centred 2 outside the field, so the ring covers the band from 0.5 to
    // 3.5 around it and leaves the field's content uncovered.
    painter.drawRect(geometry.viewToWidget(m_focusRingRect).adjusted(-2, -2, 2, 2));
    painter.restore();
}

// A page number of 0 or more draws the text selection of that page only. A negative one stands for
// the editing page and also brings the focus ring up to date, and the object handles or the
// selection rectangle are drawn in that pass alone.
void RZPDFDocDisplaySelectionFeedback::drawSelection(QPainter &painter, const RZPDFViewGeometry &geometry,
                                                     qint64 pageNo)
{
    RZPDFDocument *document = m_view.document();
    if (!document || document->pageCount() <= 0)
        return;
    const RZPDFDocDisplayInputHandler &tool = m_view.tool();
    using Selects = RZPDFDocDisplayInputHandler::Selects;
    const qint64 editing = m_view.startingPageInView();
    const qint64 page = pageNo < 0 ? editing : pageNo;
    const QTransform toWidget = pageTransform(painter, geometry, page);
    // The ring follows the field being edited; none is left behind once it
    // has gone.
    if (pageNo < 0)
        m_hasFocusRingRect = false;

    if (tool.selects() == Selects::Text) {
        if (setUpFocusRing(pageNo))
            return;
        // The highlighter shows its highlight while the button is down.
        if (!tool.highlights())
            drawTextSelection(painter, geometry, page);
        else if (m_view.mouse().mouseButtonIsDown())
            drawHighlightSelection(painter, geometry, page);
        return;
    }
    // Handles and the selection rectangle belong to the editing page, so drawing them in page
    // passes too would repeat them and make their translucent colours denser.
    if (pageNo >= 0)
        return;
    const RZPDFDocDisplaySelection &selection = m_view.selection();
    if (selection.hasSelectionRect()) {
        drawSelectionRect(painter, geometry, toWidget);
    } else if (tool.selects() != Selects::Rectangle && tool.showsSelectionHandles()) {
        drawHandles(painter, toWidget);
    }
}

void RZPDFDocDisplaySelectionFeedback::drawHandles(QPainter &painter, const QTransform &toWidget)
{
    // The list is copied, so the loop below does not depend on the selection staying unchanged
    // while the objects draw.
    const RZPDFImprintList selected = m_view.selection().selection();
    if (selected.empty())
        return;
    const QWidget *window = m_view.window();
    const bool key = window && window->isActiveWindow();
    const float zoom = m_view.selection().displayZoomFactor();
    const qint64 editing = m_view.startingPageInView();
    const QRectF pageRect = m_view.viewRectForPageNo(editing);
    painter.save();
    painter.setTransform(toWidget);
    QPen pen(key ? handleColorKey : handleColorNotKey);
    // The width is in page units because the page transform is set: at a scale of 2 the line is
    // 0.4 wide in the widget.
    pen.setWidthF(0.2);
    painter.setPen(pen);
    RZPDFImprint::SelectionContext context;
    context.painter = &painter;
    context.zoom = zoom;
    context.visiblePageRect = QRectF(QPointF(0, 0), pageRect.size());
    context.pageToScrollView = [pageRect](const QRectF &r) { return RZPDFViewGeometry::pageToView(r, pageRect); };
    // No redisplay from inside the pass: it would ask for the next pass
    // forever. Moves redisplay the selection's area before and after.
    for (const RZPDFImprintPtr &imprint : selected)
        imprint->drawSelection(context);
    painter.restore();
}

void RZPDFDocDisplaySelectionFeedback::drawSelectionRect(QPainter &painter, const RZPDFViewGeometry &geometry,
                                                         const QTransform &toWidget)
{
    const RZPDFDocDisplaySelection &selection = m_view.selection();
    const qint64 editing = m_view.startingPageInView();
    const QRectF pageRect = m_view.viewRectForPageNo(editing);
    // Frames are stroked on whole device pixels so they stay sharp.
    const auto crisp = [&toWidget](const QRectF &pageSpace) {
        const QRectF r = toWidget.mapRect(pageSpace);
        // A line one pixel wide covers whole pixels when its centre is at a half. Edges at 10.3
        // and 50.8 round to 10 and 51, giving a frame from 10.5 to 50.5. The width and height stop
        // at 0 for a rectangle too thin to hold both lines.
        return QRectF(std::round(r.left()) + 0.5, std::round(r.top()) + 0.5,
                      std::max(0.0, std::round(r.right()) - std::round(r.left()) - 1.0),
                      std::max(0.0, std::round(r.bottom()) - std::round(r.top()) - 1.0));
    };

    painter.save();
    if (m_view.tool().selects() == RZPDFDocDisplayInputHandler::Selects::Objects) {
        // Shows the outcome in advance: the objects that would be selected with the present
        // rectangle, including the effect of toggling, are drawn as selected while the selection
        // itself stays as it is.
        const RZPDFImprintList inside = selection.itemsSelectedBySelectionRect();
        painter.setTransform(toWidget);
        QPen pen(handleColorKey);
        pen.setWidthF(0.2);
        painter.setPen(pen);
        RZPDFImprint::SelectionContext context;
        context.painter = &painter;
        context.zoom = selection.displayZoomFactor();
        context.visiblePageRect = QRectF(QPointF(0, 0), pageRect.size());
        for (const RZPDFImprintPtr &imprint : inside)
            imprint->drawSelection(context);
        // The objects are drawn in page space, but the fill and the frame use coordinates already
        // mapped to the widget.
        painter.resetTransform();
        painter.fillRect(toWidget.mapRect(selection.selectionRect()), rectFillColor);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(rectStrokeColor, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(crisp(selection.selectionRect()));
        painter.restore();
        return;
    }

    const QRectF q = selectedRectIntersect();
    // The page around the rectangle is dimmed: the view's whole area less q.
    painter.resetTransform();
    QPainterPath dim;
    // With this rule the area inside both rectangles counts twice and stays unpainted, which
    // leaves q clear. When q is empty nothing is cut out and the entire view is dimmed.
    dim.setFillRule(Qt::OddEvenFill);
    dim.addRect(QRectF(m_view.rect()));
    dim.addRect(toWidget.mapRect(q));
    painter.fillPath(dim, dimColor);

    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    const QRectF pageBounds = m_view.document()->boundsOfPage(int(editing));
    const auto labels = dimensionLabels(
        q, pageBounds.size(), selection.hasSelection(), KWPreferencesManager::sharedManager()->measurementUnits(),
        [&metrics](const QString &text) { return QSizeF(metrics.horizontalAdvance(text), metrics.height()); });
    // The labels were measured in font pixels taken as page units, so drawing them at the page's
    // scale makes the text fill the boxes that were laid out.
    const double s = geometry.scale();
    painter.setFont(font);
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const DimensionLabel &label : labels) {
        const QPointF centre = toWidget.map(label.box.center());
        // The box of a turned label has its sides swapped; swapping them back gives the text's own
        // size, since the painter is turned instead.
        const QSizeF upright = label.rotation == 0 ? label.box.size() : label.box.size().transposed();
        // Qt turns clockwise for positive angles on the y-down screen.
        painter.setTransform(QTransform::fromTranslate(centre.x(), centre.y()).rotate(-label.rotation).scale(s, s));
        // The box is centred on the origin because the transform moves the origin to the label's
        // centre, so the turn happens around that centre.
        const QRectF box(-upright.width() / 2, -upright.height() / 2, upright.width(), upright.height());
        // A pale backing keeps the label readable over the page's text
        // and over the dimmed area.
        painter.setPen(Qt::NoPen);
        painter.setBrush(labelBackingColor);
        painter.drawRoundedRect(box.adjusted(-1.5, 0, 1.5, 0), 2, 2);
        painter.setPen(Qt::black);
        painter.drawText(box, Qt::AlignCenter, label.text);
    }
    // The last label's transform has to go before the frame is drawn in widget coordinates.
    painter.resetTransform();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(rectStrokeColor, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(crisp(q));
    painter.restore();
}

void RZPDFDocDisplaySelectionFeedback::drawTextSelection(QPainter &painter, const RZPDFViewGeometry &geometry,
                                                         qint64 pageNo)
{
    RZPDFDocument *document = m_view.document();
    const RZPDFPagePtr page = document ? document->pageAtIndex(int(pageNo)) : nullptr;
    if (!page)
        return;
    const QColor color = textSelectionColor();
    const QTransform toWidget = pageTransform(painter, geometry, pageNo);
    const RZPDFDocDisplaySelection::RectCharSelection &rectSelection = m_view.selection().rectCharSelection();

    const QPainterPath path = RZPDFDocDisplayTextSelection::of(m_view).pathForCharSelectionInPage(int(pageNo));
    if (!path.isEmpty()) {
        painter.save();
        painter.setTransform(toWidget);
        // Multiplying tints white paper and leaves black text black, so the selected words stay
        // readable.
        painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        painter.fillPath(path, color);
        painter.restore();
    }
    // The size counts as null only when width and height are both zero, so a rectangle dragged
    // along one direction still shows as a line.
    if (rectSelection.page == pageNo && !rectSelection.rect.size().isNull()) {
        QColor stroke = color;
        // The outline is more opaque than the fill, up to fully opaque: an alpha of 0.45 becomes
        // 0.7.
        stroke.setAlphaF(std::min(1.0f, float(color.alphaF()) + 0.25f));
        painter.save();
        painter.setTransform(toWidget);
        QPen pen(stroke);
        pen.setWidthF(1.0);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rectSelection.rect);
        painter.restore();
    }
}

void RZPDFDocDisplaySelectionFeedback::drawHighlightSelection(QPainter &painter, const RZPDFViewGeometry &geometry,
                                                              qint64 pageNo)
{
    const QPainterPath path = RZPDFDocDisplayTextSelection::of(m_view).pathForCharSelectionInPage(int(pageNo));
    if (path.isEmpty())
        return;
    QColor color = m_view.editor().highlightColor();
    // Full opacity is possible because the colour is multiplied with the page: the text shows
    // through it.
    color.setAlphaF(1.0f);
    painter.save();
    painter.setTransform(pageTransform(painter, geometry, pageNo));
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    painter.fillPath(path, color);
    painter.restore();
}
