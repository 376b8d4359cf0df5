/*
 * Picks the mouse cursor and the tooltip for a point of the document view, and works out the
 * handles of the selection rectangle. A mouse event enters through updateAt, which remembers the
 * point and buttons, asks cursorAt and sets the result on the view; updateCursor repeats this with
 * new modifier keys at the remembered point. cursorAt lets the current tool answer first and then
 * looks at the selected objects. Handles are known by their index in the array handleRects
 * returns, and the hit test, the cursor shapes and the resizing all depend on that order.
 */
#include "view/RZPDFDocDisplayCursors.h"

#include "model/RZPDFPage.h"
#include "kwpdf/KWPDFAnnotation.h"
#include "model/imprints/RZPDFAnnotation.h"
#include "model/imprints/RZPDFImprint.h"
#include "platform/InputMapping.h"
#include "render/RZPDFViewGeometry.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayGesture.h"
#include "view/RZPDFDocDisplayInputHandler.h"
#include "view/RZPDFDocDisplaySelection.h"
#include "view/RZPDFDocDisplayTextMouse.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <QPainterPath>
#include <QPixmap>

#include <functional>
#include <map>

namespace {

// Our own artwork, 16 by 16 points, drawn in black on a white outline.
QPixmap drawn(const std::function<void(QPainter &)> &draw)
{
    QPixmap pixmap(16, 16);
    // A new pixmap's contents are undefined, so it is cleared before anything is drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The same strokes are drawn twice, first 3 wide in white and then 1.4 wide in black, which
    // leaves a white rim of 0.8 on either side. The drawing function must therefore leave the pen
    // alone.
    for (const auto &[colour, width] : {std::pair{QColor(Qt::white), 3.0}, std::pair{QColor(Qt::black), 1.4}}) {
        QPen pen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        draw(painter);
    }
    return pixmap;
}

QPixmap lens(bool plus)
{
    return drawn([plus](QPainter &p) {
        p.drawEllipse(QPointF(6, 6), 4.5, 4.5);
        p.drawLine(QPointF(9.5, 9.5), QPointF(14.5, 14.5));
        p.drawLine(QPointF(4, 6), QPointF(8, 6));
        if (plus)
            p.drawLine(QPointF(6, 4), QPointF(6, 8));
    });
}

} // namespace

// Each cursor is drawn once, on first request, and kept for the life of the program. The map has
// no lock, so calls must stay on one thread. The two numbers after each pixmap are the hot spot,
// placed on or beside the part that points: the lens centre (6, 6), the arrow's tip (1, 1), the
// dropper's lower end near (0, 15).
QCursor RZPDFDocDisplayCursors::cursor(Image image)
{
    static std::map<Image, QCursor> made;
    const auto it = made.find(image);
    if (it != made.end())
        return it->second;
    QCursor c;
    switch (image) {
    case Image::ZoomIn: c = QCursor(lens(true), 6, 6); break;
    case Image::ZoomOut: c = QCursor(lens(false), 6, 6); break;
    case Image::Highlighter:
        c = QCursor(drawn([](QPainter &p) {
                        p.drawPolygon(QPolygonF({QPointF(1, 1), QPointF(4, 2), QPointF(14, 12), QPointF(12, 14),
                                                 QPointF(2, 4)}));
                    }),
                    0, 0);
        break;
    case Image::FineSelect:
        c = QCursor(drawn([](QPainter &p) {
                        p.drawPolygon(QPolygonF({QPointF(1, 1), QPointF(1, 12), QPointF(4, 9), QPointF(9, 9)}));
                        p.drawLine(QPointF(11, 13), QPointF(15, 13));
                    }),
                    1, 1);
        break;
    case Image::EyeDropper:
        c = QCursor(drawn([](QPainter &p) {
                        p.drawLine(QPointF(1, 14), QPointF(10, 5));
                        p.drawEllipse(QPointF(12, 3), 2.5, 2.5);
                    }),
                    0, 15);
        break;
    }
    made.emplace(image, c);
    return c;
}

// The order is fixed: 0 to 3 are the corners (min x, min y), (max x, max y), (max x, min y) and
// (min x, max y); 4 and 5 are the edges at min y and max y, 6 and 7 those at min x and max x. For
// x = 20 and w = 100 the corners cover 15 to 25 and 115 to 125, and the horizontal edges 25 to
// 115.
std::array<QRectF, RZPDFDocDisplayCursors::handleCount> RZPDFDocDisplayCursors::handleRects(const QRectF &q)
{
    const auto corner = [](double x, double y) { return QRectF(x - 5, y - 5, 10, 10); };
    // An edge keeps 5 points clear of the corners at each end.
    const auto horizontal = [](double x, double y, double w) { return QRectF(x + 5, y - 2, w - 10, 5); };
    const auto vertical = [](double x, double y, double h) { return QRectF(x - 2, y + 5, 5, h - 10); };
    const double x = q.x(), y = q.y(), w = q.width(), h = q.height();
    return {corner(x, y),           corner(x + w, y + h),    corner(x + w, y),     corner(x, y + h),
            horizontal(x, y, w),    horizontal(x, y + h, w), vertical(x, y, h),    vertical(x + w, y, h)};
}

// Handle -1 moves the whole rectangle; other numbers outside the handle range return it unchanged.
QRectF RZPDFDocDisplayCursors::movedSelectionRect(const QRectF &rect, int handle, const QPointF &by)
{
    const float dx = float(by.x()), dy = float(by.y());
    double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    if (handle == -1)
        return QRectF(x + dx, y + dy, w, h);
    if (handle < -1 || handle >= handleCount)
        return rect;
    const bool minX = handle == 0 || handle == 3 || handle == 6;
    const bool maxX = handle == 1 || handle == 2 || handle == 7;
    const bool minY = handle == 0 || handle == 2 || handle == 4;
    const bool maxY = handle == 1 || handle == 3 || handle == 5;
    // A side moves only while the size stays above zero, and each axis is judged by itself. With
    // (10, 10, 100, 50) and handle 0, moving by (20, 5) gives (30, 15, 80, 45); moving by (100, 5)
    // would leave no width, so x and width stay and only y and height change.
    if (minX && w - dx > 0) {
        x += dx;
        w -= dx;
    }
    if (maxX && w + dx > 0)
        w += dx;
    if (minY && h - dy > 0) {
        y += dy;
        h -= dy;
    }
    if (maxY && h + dy > 0)
        h += dy;
    return QRectF(x, y, w, h);
}

RZPDFDocDisplayCursors::RZPDFDocDisplayCursors(RZPDFDocDisplay &view, const RZPDFDocDisplayGesture &gesture)
    : QObject(&view), m_view(view), m_gesture(gesture)
{
    setObjectName(QStringLiteral("RZPDFDocDisplayCursors"));
}

QRectF RZPDFDocDisplayCursors::selectionRectHandleArea() const
{
    const RZPDFDocDisplaySelection &selection = m_view.selection();
    QRectF q = selection.selectionRect();
    // With objects selected, the handles sit on the part of the rectangle inside the last selected
    // object's bounds.
    if (selection.hasSelection())
        q = q.intersected(selection.selection().back()->bounds());
    return RZPDFViewGeometry::pageToView(q, m_view.viewRectForPageNo(m_view.startingPageInView()));
}

int RZPDFDocDisplayCursors::selectionRectHandleAt(const QPointF &viewPoint) const
{
    if (!m_view.selection().hasSelectionRect())
        return -1;
    const auto rects = handleRects(selectionRectHandleArea());
    // Corners come before edges in the array, so where small rectangles make them overlap the
    // corner wins.
    for (int i = 0; i < handleCount; ++i)
        if (rects[size_t(i)].contains(viewPoint))
            return i;
    return -1;
}

QCursor RZPDFDocDisplayCursors::textCursorAt(const QPointF &viewPoint, Qt::KeyboardModifiers modifiers,
                                             bool highlighter) const
{
    const RZPDFPagePtr page = m_view.editingPage();
    const QRectF pageRect = m_view.viewRectForPageNo(m_view.startingPageInView());
    const QPointF onPage = RZPDFViewGeometry::viewToPage(viewPoint, pageRect);
    // A link annotation comes before everything else, even with the Option modifier held.
    if (page)
        for (const RZPDFImprintPtr &imprint : page->imprints())
            if (imprint->kind() == RZPDFImprint::Kind::AnnotationLink && imprint->bounds().contains(onPage))
                return Qt::PointingHandCursor;
    if (platform::InputModifiers::from(modifiers).option && !highlighter)
        return pageRect.contains(viewPoint) ? QCursor(Qt::CrossCursor) : QCursor(Qt::ArrowCursor);
    // An address in the text opens on a click, the rest of its line selects.
    if (RZPDFDocDisplayTextMouse::of(m_view).isOnAddress(int(m_view.startingPageInView()), onPage))
        return Qt::PointingHandCursor;
    // Rotated and cropped pages place their text by their own transform.
    if (RZPDFDocDisplayTextMouse::of(m_view).hasCharPositionInPage(int(m_view.startingPageInView()), onPage))
        return Qt::IBeamCursor;
    // Reached only away from addresses and text, so the highlighter shows the I-beam over
    // characters and its own cursor on the rest of the page.
    if (highlighter && pageRect.contains(viewPoint))
        return cursor(Image::Highlighter);
    return Qt::ArrowCursor;
}

QCursor RZPDFDocDisplayCursors::selectionRectCursorAt(const QPointF &viewPoint, Qt::MouseButtons buttons) const
{
    const RZPDFDocDisplaySelection &selection = m_view.selection();
    // The pointer can leave the handle during a drag, so the cursor it began with is kept.
    if (m_gesture.draggingSelectionRect)
        return m_view.cursor();
    if (selection.hasSelectionRect() && buttons == Qt::NoButton) {
        // Indexed by handle number, so the order must match handleRects: opposite corners share a
        // diagonal.
        static const Qt::CursorShape shapes[handleCount] = {
            Qt::SizeBDiagCursor, Qt::SizeBDiagCursor, Qt::SizeFDiagCursor, Qt::SizeFDiagCursor,
            Qt::SizeVerCursor,   Qt::SizeVerCursor,   Qt::SizeHorCursor,   Qt::SizeHorCursor};
        const int handle = selectionRectHandleAt(viewPoint);
        if (handle >= 0)
            return shapes[handle];
        const QRectF area = selectionRectHandleArea();
        // Edge handles reach 3 points inside the rectangle, so the open hand starts where they
        // end.
        if (!selection.hasSelection() && area.adjusted(3, 3, -3, -3).contains(viewPoint))
            return Qt::OpenHandCursor;
    }
    return Qt::CrossCursor;
}

QCursor RZPDFDocDisplayCursors::cursorAt(const QPointF &viewPoint, Qt::KeyboardModifiers modifiers,
                                         Qt::MouseButtons buttons) const
{
    RZPDFDocDisplayInputHandler &tool = m_view.tool();
    if (const std::optional<QCursor> own = tool.cursorAt(viewPoint, modifiers, buttons))
        return *own;
    const RZPDFDocDisplaySelection &selection = m_view.selection();
    const QRectF pageRect = m_view.viewRectForPageNo(m_view.startingPageInView());
    // A handle being dragged keeps its arrows.
    if (selection.controlPointItem() && m_gesture.buttonDown)
        return m_view.cursor();
    if (selection.hasSelection()) {
        const float zoom = selection.displayZoomFactor();
        // The first selected object with a cursor rectangle under the point decides; those the
        // tool does not grab and locked ones are passed over.
        for (const RZPDFImprintPtr &imprint : selection.selection()) {
            if (!tool.grabs(*imprint))
                continue;
            if (imprint->locked())
                continue;
            for (const RZPDFImprint::CursorRect &r : imprint->resetCursorRects(zoom, pageRect))
                if (r.cursor && r.rect.normalized().contains(viewPoint))
                    return *r.cursor;
        }
    }
    return Qt::ArrowCursor;
}

void RZPDFDocDisplayCursors::updateAt(const QPointF &viewPoint, Qt::KeyboardModifiers modifiers,
                                      Qt::MouseButtons buttons)
{
    m_lastViewPoint = viewPoint;
    m_lastButtons = buttons;
    const QCursor c = cursorAt(viewPoint, modifiers, buttons);
    // Every pixmap cursor reports the same shape, so equal shapes cannot tell zoom in from zoom
    // out; such cursors are set each time.
    if (c.shape() != Qt::BitmapCursor && c.shape() == m_view.cursor().shape())
        return;
    m_view.setCursor(c);
}

void RZPDFDocDisplayCursors::updateCursor(Qt::KeyboardModifiers modifiers)
{
    updateAt(m_lastViewPoint, modifiers, m_lastButtons);
}

QString RZPDFDocDisplayCursors::toolTipAt(const QPointF &viewPoint) const
{
    for (const RZPDFPagePtr &page : m_view.visiblePages()) {
        if (!page)
            continue;
        const QRectF pageRect = m_view.viewRectForPageNo(page->pageIndex());
        if (!pageRect.contains(viewPoint))
            continue;
        const QPointF onPage = RZPDFViewGeometry::viewToPage(viewPoint, pageRect);
        const RZPDFImprintList objects = page->imprints();
        // Objects are asked from the end of the page's list, so the later of two overlapping
        // annotations wins. One with an empty tooltip does not hide the tip of another under the
        // same point.
        for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
            const auto *annotation = dynamic_cast<const RZPDFAnnotation *>(it->get());
            const std::shared_ptr<KWPDFAnnotation> engine = annotation ? annotation->pdfAnnotation() : nullptr;
            if (!engine || !(*it)->bounds().contains(onPage))
                continue;
            const QString tip = engine->tooltip();
            if (!tip.isEmpty())
                return tip;
        }
    }
    return QString();
}

bool RZPDFDocDisplayCursors::showToolTip(QHelpEvent &event)
{
    // The search needs view coordinates, while the tip itself is placed by the event's global
    // position.
    const QString tip = toolTipAt(m_view.geometry().widgetToView(event.pos()));
    if (tip.isEmpty()) {
        QToolTip::hideText();
        event.ignore();
        return false;
    }
    QToolTip::showText(event.globalPos(), tip, &m_view);
    return true;
}
