/*
 * Draws the tool, highlighter and context button icons from painter calls instead of image files.
 * Each public function hands RZVectorIcon a size and a drawing function whose coordinates are laid
 * out for that size: 24 by 24 for the tools and the highlighter, 18 by 18 for the context buttons.
 * Tools are chosen by number, context buttons by selector string.
 */
#include "widgets/RZToolIcons.h"

#include "widgets/RZVectorIcon.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Fills the shape with the colour of the painter's current pen, so the pen has to be set before
// the call, as draw does.
void arrow(QPainter &p)
{
    QPainterPath path;
    path.moveTo(8, 4);
    path.lineTo(8, 19);
    path.lineTo(11.5, 15.5);
    path.lineTo(14, 21);
    path.lineTo(16, 20);
    path.lineTo(13.5, 14.5);
    path.lineTo(18, 14.5);
    path.closeSubpath();
    p.setBrush(p.pen().color());
    p.drawPath(path);
}

void draw(QPainter &p, int state)
{
    const QColor ink(45, 45, 45);
    // Pen, brush and font are common to all the cases below. A case that needs another pen or
    // brush sets it itself, after drawing whatever should keep the common one.
    p.setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    font.setBold(true);
    p.setFont(font);
    switch (state) {
    case 1:
        arrow(p);
        break;
    case 3: // select text: an I-beam
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(9, 5), QPointF(15, 5));
        p.drawLine(QPointF(9, 19), QPointF(15, 19));
        break;
    case 4:
        p.setPen(QPen(ink, 1.5, Qt::DashLine));
        p.drawRect(QRectF(4.5, 6.5, 15, 11));
        break;
    case 5: // highlighter
        // The yellow band goes first so that the pen strokes lie on top of it.
        p.fillRect(QRectF(4, 13, 16, 5), QColor(250, 220, 40));
        p.drawLine(QPointF(7, 11), QPointF(15, 3));
        p.drawLine(QPointF(10, 14), QPointF(18, 6));
        break;
    case 6: // ruler
        p.drawRect(QRectF(3.5, 9.5, 17, 6));
        // Five ticks, at x 6, 9, 12, 15 and 18, hang 3 units down from the top edge.
        for (int x = 6; x <= 18; x += 3)
            p.drawLine(QPointF(x, 9.5), QPointF(x, 12.5));
        break;
    case 7: // hand
        p.drawRoundedRect(QRectF(7.5, 10.5, 10, 9), 3, 3);
        // Three fingers, at x 8.5, 11.5 and 14.5; the next step, 17, is past the limit. They start
        // at y 11, just inside the palm, so no gap shows.
        for (int x = 8; x <= 16; x += 3)
            p.drawLine(QPointF(x + 0.5, 11), QPointF(x + 0.5, 5));
        break;
    case 20:
        p.drawRect(QRectF(3.5, 4.5, 17, 15));
        p.drawText(QRectF(3, 4, 18, 16), Qt::AlignCenter, QStringLiteral("T"));
        break;
    case 21: // note
        p.setBrush(QColor(255, 236, 120));
        p.drawPolygon(QPolygonF{QPointF(4.5, 4.5), QPointF(19.5, 4.5), QPointF(19.5, 15.5), QPointF(11, 15.5),
                                QPointF(7, 19.5), QPointF(7, 15.5), QPointF(4.5, 15.5)});
        break;
    case 22: // link: two rings
        p.drawRoundedRect(QRectF(3.5, 9.5, 10, 6), 3, 3);
        p.drawRoundedRect(QRectF(10.5, 8.5, 10, 6), 3, 3);
        break;
    case 24: // comment
        p.drawRect(QRectF(3.5, 5.5, 17, 13));
        p.drawLine(QPointF(6.5, 9.5), QPointF(17.5, 9.5));
        p.drawLine(QPointF(6.5, 13.5), QPointF(14.5, 13.5));
        break;
    case 25: { // cloud
        QPainterPath cloud;
        cloud.addEllipse(QRectF(3.5, 9.5, 8, 8));
        cloud.addEllipse(QRectF(8.5, 5.5, 9, 9));
        cloud.addEllipse(QRectF(12.5, 9.5, 8, 8));
        p.drawPath(cloud.simplified());
        break;
    }
    case 26: { // paper clip
        QPainterPath clip;
        clip.moveTo(15, 8);
        clip.lineTo(15, 17);
        // Qt counts angles counter-clockwise from three o'clock, so a sweep of -180 from 0 runs
        // round the bottom, from (15, 17) to (9, 17). The second arc goes over the top, from (9,
        // 5) to (13, 5), and arcTo joins it to the line that ended at (9, 6).
        clip.arcTo(QRectF(9, 14, 6, 6), 0, -180);
        clip.lineTo(9, 6);
        clip.arcTo(QRectF(9, 3, 4, 4), 180, -180);
        clip.lineTo(13, 15);
        p.drawPath(clip);
        break;
    }
    case 27: // speaker
        p.drawPolygon(QPolygonF{QPointF(4.5, 9.5), QPointF(8.5, 9.5), QPointF(13.5, 5.5), QPointF(13.5, 18.5),
                                QPointF(8.5, 14.5), QPointF(4.5, 14.5)});
        // drawArc takes sixteenths of a degree: the arc runs from -60 to 60 degrees, on the right
        // of the speaker.
        p.drawArc(QRectF(12, 7, 8, 10), -60 * 16, 120 * 16);
        break;
    case 98:
        p.drawPolygon(QPolygonF{QPointF(4.5, 18.5), QPointF(7.5, 5.5), QPointF(19.5, 8.5), QPointF(15.5, 19.5)});
        break;
    case 99: { // scribble
        QPainterPath s;
        s.moveTo(4, 16);
        s.cubicTo(8, 2, 10, 22, 14, 10);
        s.cubicTo(16, 5, 19, 9, 20, 14);
        p.drawPath(s);
        break;
    }
    case 100:
        p.drawRect(QRectF(4.5, 6.5, 15, 11));
        break;
    case 101:
        p.drawEllipse(QRectF(4.5, 6.5, 15, 11));
        break;
    case 102:
        p.drawLine(QPointF(5, 19), QPointF(19, 5));
        break;
    case 103:
        p.drawRoundedRect(QRectF(4.5, 6.5, 15, 11), 4, 4);
        break;
    case 10: // text field
        p.drawRect(QRectF(3.5, 7.5, 17, 9));
        p.drawLine(QPointF(6.5, 9.5), QPointF(6.5, 14.5));
        break;
    case 11: // check box
        p.drawRect(QRectF(5.5, 5.5, 13, 13));
        p.drawPolyline(QPolygonF{QPointF(8, 12), QPointF(11, 15), QPointF(16, 8)});
        break;
    case 12: // radio button
        p.drawEllipse(QRectF(5.5, 5.5, 13, 13));
        // Set only after the ring is drawn, which must stay hollow. Ring and dot share the centre
        // (12, 12).
        p.setBrush(ink);
        p.drawEllipse(QRectF(9.5, 9.5, 5, 5));
        break;
    case 13: // pop-up
        p.drawRect(QRectF(3.5, 7.5, 17, 9));
        p.setBrush(ink);
        p.drawPolygon(QPolygonF{QPointF(14, 10.5), QPointF(18, 10.5), QPointF(16, 13.5)});
        break;
    case 14: // list
        p.drawRect(QRectF(4.5, 4.5, 15, 15));
        // Three rows, at y 8.5, 12.5 and 16.5.
        for (int y = 8; y <= 16; y += 4)
            p.drawLine(QPointF(7, y + 0.5), QPointF(17, y + 0.5));
        break;
    case 15: { // signature
        QPainterPath s;
        s.moveTo(4, 15);
        s.cubicTo(7, 6, 9, 18, 12, 12);
        s.cubicTo(14, 8, 15, 16, 20, 13);
        p.drawPath(s);
        p.drawLine(QPointF(4, 18.5), QPointF(20, 18.5));
        break;
    }
    case 16: // submit button
        p.drawRoundedRect(QRectF(3.5, 7.5, 17, 9), 3, 3);
        p.drawLine(QPointF(8, 12), QPointF(16, 12));
        break;
    // An unknown number draws nothing, yet RZToolIcon still goes through RZVectorIcon, unlike
    // RZContextButtonIcon, which returns a null icon for an unknown selector.
    default:
        break;
    }
}

} // namespace

QIcon RZToolIcon(int paletteState)
{
    // The number is captured by value, so the drawing function does not depend on this call's
    // argument staying alive.
    return RZVectorIcon(QSize(24, 24), [paletteState](QPainter &p) { draw(p, paletteState); });
}

QIcon RZHighlighterOverlayIcon()
{
    // The highlighter alone, white-bodied, to stand over a colour swatch.
    return RZVectorIcon(QSize(24, 24), [](QPainter &p) {
        const QColor ink(45, 45, 45);
        p.setPen(QPen(ink, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF{QPointF(9, 13), QPointF(18, 4), QPointF(21, 7), QPointF(12, 16)});
        p.setBrush(ink);
        // The tip shares the edge from (9, 13) to (12, 16) with the body above; move both polygons
        // together.
        p.drawPolygon(QPolygonF{QPointF(9, 13), QPointF(12, 16), QPointF(7, 18)});
    });
}

QIcon RZContextButtonIcon(const QString &selector)
{
    const QColor ink(45, 45, 45);
    // This local hides the draw function above, so the tool drawings cannot be called by that name
    // in here.
    std::function<void(QPainter &)> draw;
    if (selector == QLatin1String("adjustImage:")) {
        // Three sliders.
        draw = [ink](QPainter &p) {
            p.setPen(QPen(ink, 1.2, Qt::SolidLine, Qt::RoundCap));
            const qreal knobs[] = {6, 11, 8};
            for (int i = 0; i < 3; ++i) {
                const qreal y = 4.5 + i * 4.5;
                // The line comes before its knob, whose white fill then covers it. For i = 1 the
                // line is at y 9 and the knob at (11, 9).
                p.drawLine(QPointF(2, y), QPointF(16, y));
                p.setBrush(Qt::white);
                p.drawEllipse(QPointF(knobs[i], y), 1.8, 1.8);
            }
        };
    } else if (selector == QLatin1String("cropImage:")) {
        // Crop marks.
        draw = [ink](QPainter &p) {
            p.setPen(QPen(ink, 1.4, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            // The two angles cross at (5, 5) and (13, 13), which frames a square 8 units wide with
            // ends sticking out.
            p.drawPolyline(QPolygonF{QPointF(5, 1.5), QPointF(5, 13), QPointF(16.5, 13)});
            p.drawPolyline(QPolygonF{QPointF(1.5, 5), QPointF(13, 5), QPointF(13, 16.5)});
        };
    } else if (selector == QLatin1String("previewAttachments:")) {
        // An eye: a quick look.
        draw = [ink](QPainter &p) {
            p.setPen(QPen(ink, 1.2));
            QPainterPath eye;
            eye.moveTo(1.5, 9);
            // A quadratic curve reaches only halfway to its control point: with y 9 at the ends
            // and 1 at the control, the lid peaks at 5. The lower lid mirrors it at 13, so the
            // pupil at (9, 9) sits in the middle.
            eye.quadTo(9, 1, 16.5, 9);
            eye.quadTo(9, 17, 1.5, 9);
            p.drawPath(eye);
            p.setBrush(ink);
            p.drawEllipse(QPointF(9, 9), 2.6, 2.6);
        };
    } else if (selector.isEmpty()) {
        // The face of the pull-down of buttons that do not fit: a gear.
        draw = [ink](QPainter &p) {
            p.setPen(QPen(ink, 1.2));
            p.setBrush(Qt::NoBrush);
            // With the origin at the centre of the 18 unit canvas, each tooth is the same
            // rectangle after a further turn. Eight turns of 45 degrees make a full circle.
            p.translate(9, 9);
            for (int i = 0; i < 8; ++i) {
                // A tooth reaches from radius 7.5 in to 4.5, so it overlaps the ring of radius 5
                // and leaves no gap.
                p.fillRect(QRectF(-1.3, -7.5, 2.6, 3), ink);
                p.rotate(45);
            }
            p.drawEllipse(QPointF(0, 0), 5, 5);
            p.drawEllipse(QPointF(0, 0), 1.8, 1.8);
        };
    } else {
        // A null icon, so a caller can tell an unknown selector with isNull().
        return {};
    }
    return RZVectorIcon(QSize(18, 18), draw);
}
