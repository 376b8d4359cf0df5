/*
 * Draws a note as a small window over the page and turns mouse presses on it into moves, resizes,
 * closing and deletion. The note's rectangle is kept in view coordinates, where y grows upwards,
 * and place() derives the widget's geometry, zoom and text layout from it. A press picks a drag
 * mode and remembers the starting frame; mouse moves compute a limited frame from that start, and
 * the release reports the outcome through the owner's callbacks. Saving, closing and deleting the
 * note are left to those callbacks.
 */
#include "editing/RZPDFNoteSizeDragView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>

#include <algorithm>
#include <cmath>

RZPDFNoteSizeDragView::RZPDFNoteSizeDragView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("RZPDFNoteSizeDragView"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setMouseTracking(true);
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("noteTextView"));
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The text widget takes the keys itself, so Escape and focus changes are caught through
    // eventFilter().
    m_text->installEventFilter(this);
    // Has to follow the creation of m_text, whose palette it writes.
    setWindowColor(m_color);
    hide();
}

void RZPDFNoteSizeDragView::setFrameRect(const QRectF &frame)
{
    m_frame = frame;
    place(m_toWidget);
}

void RZPDFNoteSizeDragView::place(const QTransform &toWidget)
{
    m_toWidget = toWidget;
    // The zoom comes from the horizontal scale and is kept at 0.01 or more, because
    // mouseMoveEvent() divides by it.
    m_zoom = std::max(0.01, std::abs(toWidget.m11()));
    // toAlignedRect() rounds outwards to whole pixels, so the widget covers the whole frame.
    setGeometry(toWidget.mapRect(m_frame).toAlignedRect());
    layoutText();
    update();
}

// The text fills what the title bar, the info row and the grip leave. A note of 200 by 150 points
// at zoom 2 is 400 by 300 pixels: its text starts at y 64, is 398 wide and 300 - 64 - 24 = 212
// high.
void RZPDFNoteSizeDragView::layoutText()
{
    const double z = zoom();
    const double top = (titleHeight + infoHeight) * z;
    m_text->setGeometry(QRectF(1, top, width() - 2, height() - top - gripSize * z).toRect());
    QFont font = m_text->font();
    font.setPointSizeF(std::max(1.0, 11 * z));
    // An unchanged font is not set again, since place() comes here on scrolls at the same zoom
    // too.
    if (font != m_text->font())
        m_text->setFont(font);
}

void RZPDFNoteSizeDragView::setTitle(const QString &title)
{
    m_title = title;
    update();
}

void RZPDFNoteSizeDragView::setInfo(const QString &author, const QString &date)
{
    m_author = author;
    m_date = date;
    update();
}

void RZPDFNoteSizeDragView::setWindowColor(const QColor &color)
{
    // An invalid colour falls back to yellow. The text's background below gets the same
    // lighter(160) shade that paintEvent() fills the body with.
    m_color = color.isValid() ? color : QColor(255, 255, 0);
    m_color.setAlpha(255);
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::Base, m_color.lighter(160));
    palette.setColor(QPalette::Text, Qt::black);
    m_text->setPalette(palette);
    if (isVisible())
        update();
}

bool RZPDFNoteSizeDragView::textHasFocus() const
{
    return m_text->hasFocus();
}

std::pair<QString, QString> RZPDFNoteSizeDragView::fittedInfo(const QFontMetricsF &metrics, const QString &author,
                                                              const QString &date, double width, double gap)
{
    // Neither is drawn over the other.
    const double authorWidth = std::min(metrics.horizontalAdvance(author), width / 2);
    // With width 200 and gap 6, an author 60 wide leaves 134 for the date; one 150 wide is cut to
    // 100 and leaves 94. An empty author costs no gap, so the date gets all 200.
    const double dateWidth = width - (authorWidth > 0 ? authorWidth + gap : 0);
    return {metrics.elidedText(author, Qt::ElideRight, authorWidth),
            metrics.elidedText(date, Qt::ElideRight, std::max(0.0, dateWidth))};
}

QRectF RZPDFNoteSizeDragView::titleBarRect() const
{
    return QRectF(0, 0, width(), titleHeight * zoom());
}

QRectF RZPDFNoteSizeDragView::closeBoxRect() const
{
    const double z = zoom();
    return QRectF(2 * z, 1 * z, boxSize * z, boxSize * z);
}

QRectF RZPDFNoteSizeDragView::deleteBoxRect() const
{
    const double z = zoom();
    // Mirrors the close box at the right edge: a note 200 pixels wide at zoom 1 has this box from
    // x 182 to 198.
    return QRectF(width() - (2 + boxSize) * z, 1 * z, boxSize * z, boxSize * z);
}

QRectF RZPDFNoteSizeDragView::gripRect() const
{
    const double z = zoom();
    return QRectF(width() - gripSize * z, height() - gripSize * z, gripSize * z, gripSize * z);
}

void RZPDFNoteSizeDragView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double z = zoom();
    // The half pixel inset centres the one pixel border, drawn last, on whole pixels inside the
    // widget.
    const QRectF body = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setOpacity(0.95);
    painter.fillRect(body, m_color.lighter(160));
    // The title bar shows whether the note has the keys.
    const bool focused = textHasFocus();
    QLinearGradient bar(0, 0, 0, titleHeight * z);
    bar.setColorAt(0, focused ? QColor(214, 214, 214) : QColor(236, 236, 236));
    bar.setColorAt(1, focused ? QColor(176, 176, 176) : QColor(220, 220, 220));
    painter.fillRect(titleBarRect(), bar);
    QRectF info(0, titleHeight * z, width(), infoHeight * z);
    painter.fillRect(info, m_color);

    QFont font = this->font();
    font.setPointSizeF(std::max(1.0, 9 * z));
    painter.setFont(font);
    painter.setPen(focused ? Qt::black : QColor(110, 110, 110));
    painter.drawText(titleBarRect(), Qt::AlignCenter, m_title);
    painter.setPen(Qt::black);
    const QRectF infoText = info.adjusted(4 * z, 0, -4 * z, 0);
    const auto [author, date] = fittedInfo(QFontMetricsF(font, this), m_author, m_date, infoText.width(), 6 * z);
    painter.drawText(infoText, Qt::AlignLeft | Qt::AlignVCenter, author);
    painter.drawText(infoText, Qt::AlignRight | Qt::AlignVCenter, date);

    // Close box: a circle with a cross; delete box: a bin.
    const auto pressedOn = [this](Drag box) { return m_drag == box && m_pressedInside; };
    painter.setPen(QPen(QColor(80, 80, 80), std::max(1.0, z)));
    const QRectF close = closeBoxRect().adjusted(2 * z, 2 * z, -2 * z, -2 * z);
    // A box is dark while the press that began on it is still over it; sliding off clears
    // m_pressedInside and lightens it again.
    painter.setBrush(pressedOn(Drag::Close) ? QColor(150, 150, 150) : QColor(245, 245, 245));
    painter.drawEllipse(close);
    const QRectF cross = close.adjusted(3 * z, 3 * z, -3 * z, -3 * z);
    painter.drawLine(cross.topLeft(), cross.bottomRight());
    painter.drawLine(cross.topRight(), cross.bottomLeft());
    const QRectF bin = deleteBoxRect().adjusted(4 * z, 3 * z, -4 * z, -2 * z);
    painter.setBrush(pressedOn(Drag::Delete) ? QColor(150, 150, 150) : QColor(245, 245, 245));
    painter.drawRect(bin.adjusted(0, 2 * z, 0, 0));
    painter.drawLine(QPointF(bin.left() - z, bin.top() + z), QPointF(bin.right() + z, bin.top() + z));
    painter.setBrush(Qt::NoBrush);

    // Resize grip: three diagonal strokes.
    const QRectF grip = gripRect();
    // The strokes cut the corner at 1/4, 2/4 and 3/4 of the grip: 3, 6 and 9 pixels at zoom 1.
    for (int i = 1; i <= 3; ++i) {
        const double d = grip.width() * i / 4.0;
        painter.drawLine(QPointF(grip.right() - d, grip.bottom() - 1), QPointF(grip.right() - 1, grip.bottom() - d));
    }
    painter.setOpacity(1);
    painter.setPen(QPen(QColor(128, 128, 128), 1));
    painter.drawRect(body);
}

void RZPDFNoteSizeDragView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const QPointF at = event->position();
    // Kept as a global position: the widget itself moves under the pointer during a drag, and
    // local positions would shift with it.
    m_pressAt = event->globalPosition();
    m_startFrame = m_frame;
    m_pressedInside = true;
    // The boxes lie inside the title bar, so they are tested before it. The strip that moves the
    // note also takes in the info row, 18 + 14 = 32 points in all.
    if (closeBoxRect().contains(at))
        m_drag = Drag::Close;
    else if (deleteBoxRect().contains(at))
        m_drag = Drag::Delete;
    else if (gripRect().contains(at))
        m_drag = Drag::Resize;
    else if (titleBarRect().adjusted(0, 0, 0, infoHeight * zoom()).contains(at))
        m_drag = Drag::Move;
    else
        m_drag = Drag::None;
    // Ctrl (Command) moves the note without giving it the keys.
    if (m_drag != Drag::Move || !(event->modifiers() & Qt::ControlModifier))
        m_text->setFocus(Qt::MouseFocusReason);
    update();
    event->accept();
}

QRectF RZPDFNoteSizeDragView::limitedFrame(const QRectF &frame, Drag drag) const
{
    // Without a page rectangle the frame passes unchanged, and the minimum size is not applied
    // either.
    if (m_pageRect.isEmpty())
        return frame;
    const double left = m_pageRect.left() - sideRoom, right = m_pageRect.right() + sideRoom;
    QRectF r = frame;
    if (drag == Drag::Move) {
        // On a page from x 0 to 612, a note 200 wide may have its left edge from -150 to 562. The
        // inner max keeps the upper bound from falling below the lower one, which std::clamp
        // requires; a note too large for the room stays at the lower bound.
        r.moveLeft(std::clamp(r.left(), left, std::max(left, right - r.width())));
        r.moveTop(std::clamp(r.top(), m_pageRect.top(), std::max(m_pageRect.top(), m_pageRect.bottom() - r.height())));
        return r;
    }
    // Resizing keeps the top edge (the larger y) where it was.
    const double top = m_startFrame.bottom();
    // The minimum wins over the page's limits, as each limit below is itself raised to the
    // minimum. For a note from y 500 to 650, a height of 30 becomes 60 and the frame runs from 590
    // to 650.
    double w = std::max(minimumWidth, r.width());
    double h = std::max(minimumHeight, r.height());
    w = std::min(w, std::max(minimumWidth, right - r.left()));
    h = std::min(h, std::max(minimumHeight, top - m_pageRect.top()));
    return QRectF(r.left(), top - h, w, h);
}

void RZPDFNoteSizeDragView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) || m_drag == Drag::None)
        return QWidget::mouseMoveEvent(event);
    // Measured from the press and applied to m_startFrame rather than added step by step, so
    // nothing drifts when the pointer goes past a limit and comes back. Dividing by the zoom turns
    // pixels into points: 40 pixels at zoom 2 are 20 points.
    const QPointF delta = (event->globalPosition() - m_pressAt) / zoom();
    switch (m_drag) {
    case Drag::Move:
        setFrameRect(limitedFrame(m_startFrame.translated(delta.x(), -delta.y()), Drag::Move));
        break;
    case Drag::Resize: {
        // Widget y grows downwards and view y upwards: pulling the grip 20 points down lowers the
        // frame's smaller y by 20 and adds 20 to the height, which leaves the upper edge alone.
        const QRectF grown(m_startFrame.left(), m_startFrame.top() - delta.y(), m_startFrame.width() + delta.x(),
                           m_startFrame.height() + delta.y());
        setFrameRect(limitedFrame(grown, Drag::Resize));
        break;
    }
    case Drag::Close:
    case Drag::Delete: {
        const QRectF box = m_drag == Drag::Close ? closeBoxRect() : deleteBoxRect();
        const bool inside = box.contains(event->position());
        if (inside != m_pressedInside) {
            m_pressedInside = inside;
            update();
        }
        break;
    }
    case Drag::None:
        break;
    }
    event->accept();
}

void RZPDFNoteSizeDragView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    // The drag state is cleared before a callback runs, as the callback may change or close the
    // note.
    const Drag drag = m_drag;
    m_drag = Drag::None;
    update();
    event->accept();
    switch (drag) {
    case Drag::Move:
    case Drag::Resize:
        // A click that left the frame as it was is not reported.
        if (m_frame != m_startFrame && onFrameChanged)
            onFrameChanged();
        break;
    case Drag::Close:
        // The release has to be over the box where the press began, so sliding off it cancels the
        // click.
        if (closeBoxRect().contains(event->position()) && onClose)
            onClose();
        break;
    case Drag::Delete:
        if (deleteBoxRect().contains(event->position()) && onDelete)
            onDelete();
        break;
    case Drag::None:
        break;
    }
}

bool RZPDFNoteSizeDragView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_text) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            // Escape closes the note while its text has the keys.
            if (onClose)
                onClose();
            // Swallowed even when no callback is set, so the text widget does not see Escape.
            return true;
        }
        // paintEvent() colours the title bar by the text's focus, so a change needs a repaint; the
        // event itself still goes on to the text.
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            update();
    }
    return QWidget::eventFilter(watched, event);
}
