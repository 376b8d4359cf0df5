/*
 * Draws an image scaled to fit and turns a click into a colour that is made transparent in a
 * preview. Three images are held: the one given, a pixel form of it for reading colours, and the
 * preview, rebuilt from the given image after each pick or tolerance change. Painting also stores
 * the inverse transform and the drawn rectangle, and mouse handling relies on both, so picks and
 * cursor follow what was last painted.
 */
#include "editing/RZTransparencyEditView.h"

#include "graphics/RZImageRep.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

RZTransparencyEditView::RZTransparencyEditView(QWidget *parent)
    : QWidget(parent)
    , m_cursorRect(rect())
{
    setFocusPolicy(Qt::ClickFocus);
    // Without tracking, move events arrive only while a button is held, and the cursor would not
    // change on hovering.
    setMouseTracking(true);
}

void RZTransparencyEditView::setImageRep(const QImage &image)
{
    // The tolerance is kept for the next pick. The transform and cursor rectangle stay those of
    // the old image until the repaint.
    m_imageRep = image;
    m_pixelRep = rzimagerep::pixelRepresentation(image);
    m_transparentRep = QImage();
    m_clicked = false;
    update();
}

void RZTransparencyEditView::setTolerance(float tolerance)
{
    // Before a pick there is no colour to apply it to, so the value is only stored.
    m_tolerance = tolerance;
    if (m_clicked) {
        computeTransparentRep();
        update();
    }
}

// Starts from the original each time, not from the last preview, so lowering the tolerance brings
// pixels back. A tolerance of 0.5 is passed on as 150.
void RZTransparencyEditView::computeTransparentRep()
{
    m_transparentRep = rzimagerep::pixelRepresentation(m_imageRep);
    rzimagerep::makeColorTransparentWithRed(m_transparentRep, m_r, m_g, m_b, m_tolerance * kToleranceScale);
}

QImage RZTransparencyEditView::getImageRep() const
{
    if (!m_clicked || m_transparentRep.isNull())
        return m_imageRep;
    // A copy of its own, so the caller's bitmap does not share the preview's.
    return m_transparentRep.copy();
}

QImage RZTransparencyEditView::getAndReleaseImageRep()
{
    // Taken before the members are cleared; QImage shares its data by reference count, so the
    // result outlives them.
    QImage result = getImageRep();
    m_imageRep = QImage();
    m_pixelRep = QImage();
    m_transparentRep = QImage();
    return result;
}

QCursor RZTransparencyEditView::eyeDropperCursor()
{
    // Drawn once, at the first call; this needs a running GUI application, as QPixmap does.
    static const QCursor cursor = [] {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // A pipette lying from the tip at the lower left to the bulb at the upper right.
        QPainterPath tube;
        // The tip is the centre of pixel (0, 15), the same pixel that is given as the hot spot
        // below.
        tube.moveTo(0.5, 15.5);
        tube.lineTo(2, 11.5);
        tube.lineTo(9, 4.5);
        tube.lineTo(11.5, 7);
        tube.lineTo(4.5, 14);
        tube.closeSubpath();
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(Qt::white);
        painter.drawPath(tube);
        painter.setBrush(Qt::black);
        painter.drawEllipse(QRectF(9.5, 0.5, 6, 6));
        painter.drawLine(QPointF(8, 3.5), QPointF(12.5, 8));
        painter.end();
        return QCursor(pixmap, 0, 15);
    }();
    return cursor;
}

void RZTransparencyEditView::mousePressEvent(QMouseEvent *event)
{
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason); // ends editing in any other field first
    pickColorAt(event->position());
    event->accept();
}

void RZTransparencyEditView::pickColorAt(const QPointF &viewPoint)
{
    if (m_pixelRep.isNull())
        return;
    const QPointF p = m_iTransform.map(viewPoint);
    // pixelValueAtPoint rounds to the nearest pixel corner; half a pixel back
    // makes the pixel under the click the one read, even when magnified.
    const QSizeF points = rzimagerep::size(m_pixelRep);
    // With 200 pixels across 100 points, half a pixel is 0.25 points. A click at 10.4 lies in
    // pixel 20 (20.8); unshifted it would round to 21, but shifted to 10.15 it is 20.3 and rounds
    // to 20.
    const QPointF corner(p.x() - 0.5 * points.width() / m_pixelRep.width(),
                         p.y() - 0.5 * points.height() / m_pixelRep.height());
    rzimagerep::pixelValueAtPoint(m_pixelRep, corner, &m_r, &m_g, &m_b, &m_a);
    m_clicked = true;
    computeTransparentRep();
    update();
}

void RZTransparencyEditView::mouseMoveEvent(QMouseEvent *event)
{
    updateCursor(event->position());
    QWidget::mouseMoveEvent(event);
}

void RZTransparencyEditView::enterEvent(QEnterEvent *event)
{
    // The pointer can enter directly over the image, so the cursor is set here without waiting for
    // a move.
    updateCursor(event->position());
    QWidget::enterEvent(event);
}

void RZTransparencyEditView::updateCursor(const QPointF &viewPoint)
{
    if (m_cursorRect.contains(viewPoint))
        setCursor(eyeDropperCursor());
    else
        unsetCursor();
}

void RZTransparencyEditView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF frame(0, 0, width(), height());
    painter.fillRect(frame, QColor::fromRgbF(0.75f, 0.75f, 0.75f));
    painter.setPen(QPen(QColor(128, 128, 128), 1));
    // Half a pixel inwards puts the one-pixel pen on pixel centres, so the border is sharp and not
    // cut off at the edge.
    painter.drawRect(frame.adjusted(0.5, 0.5, -0.5, -0.5));

    const QImage &source = m_clicked && !m_transparentRep.isNull() ? m_transparentRep : m_pixelRep;
    if (source.isNull())
        return;
    const QSizeF imageSize = rzimagerep::size(m_imageRep);
    const QRectF inner = frame.adjusted(5, 5, -5, -5);
    // Fits by height first, then by width if that is too wide. In a 210 x 110 view the inner area
    // is 200 x 100; a 400 x 100 image gets scale 1, is too wide, and drops to 0.5. It is drawn 200
    // x 50 at (5, 30). Small images are enlarged the same way.
    float scale = float(inner.height() / imageSize.height());
    if (imageSize.width() * scale > inner.width())
        scale = float(inner.width() / imageSize.width());
    const QSizeF drawn(imageSize.width() * scale, imageSize.height() * scale);
    const QPointF origin(float(inner.x() + (inner.width() - drawn.width()) / 2),
                         float(inner.y() + (inner.height() - drawn.height()) / 2));

    // Points are scaled first and then moved, although translate is called first. In the example
    // above, image point (100, 20) lands at (55, 40), and the stored inverse takes a click there
    // back.
    QTransform transform;
    transform.translate(origin.x(), origin.y());
    transform.scale(scale, scale);
    m_iTransform = transform.inverted();

    painter.setTransform(transform);
    // Pixels at their own size need no interpolation.
    const bool oneToOne = imageSize == QSizeF(source.size());
    painter.setRenderHint(QPainter::Antialiasing, !oneToOne);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !oneToOne);
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.drawImage(QRectF(QPointF(), imageSize), source, QRectF(source.rect()));

    const QRectF drawnRect(origin, drawn);
    // A resize or a new image can move the picture under a resting pointer without any mouse
    // event, so the cursor is checked again here.
    if (drawnRect != m_cursorRect) {
        m_cursorRect = drawnRect;
        if (underMouse())
            updateCursor(mapFromGlobal(QCursor::pos()));
    }
}
