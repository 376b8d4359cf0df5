/*
 * Supplies the icons for annotation types and for text objects. A type that matches a palette tool
 * borrows that tool's picture, while text markups and stamps are drawn here as vector icons.
 * iconForType builds a type's icon through makeIcon at the first request and answers later ones
 * from a table that lasts as long as the program.
 */
#include "sidebars/RZAnnotationTypeIcons.h"

#include "kwpdf/KWPDFAnnotation.h"
#include "widgets/RZToolIcons.h"
#include "widgets/RZVectorIcon.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace {

// Palette states of the tools whose picture a type shares.
constexpr int NoteTool = 21, LinkTool = 22, CommentTool = 24, LineTool = 102, RectangleTool = 100, OvalTool = 101,
              PolygonTool = 98, HighlighterTool = 5, ScribbleTool = 99, AttachmentTool = 26, SoundTool = 27,
              TextBoxTool = 20;

const QColor annotationInk(45, 45, 45);

// "ab" over the mark the markup draws.
QIcon markupIcon(int type)
{
    return RZVectorIcon(QSize(24, 24), [type](QPainter &p) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(12);
        p.setFont(font);
        p.setPen(annotationInk);
        p.drawText(QRectF(3, 3, 18, 13), Qt::AlignCenter, QStringLiteral("ab"));
        p.setPen(QPen(QColor(200, 40, 40), 1.5, Qt::SolidLine, Qt::RoundCap));
        // The strike at y 11 crosses the letters, whose box runs from y 3 to 16, and the underline
        // at 18.5 lies below it. Any type but these two gets the wave.
        if (type == KWPDFAnnotation::StrikeOut) {
            p.drawLine(QPointF(5, 11), QPointF(19, 11));
        } else if (type == KWPDFAnnotation::Underline) {
            p.drawLine(QPointF(5, 18.5), QPointF(19, 18.5));
        } else {
            QPainterPath wave;
            wave.moveTo(5, 19);
            // Each pass draws one crest and one trough, 4 units wide. With x = 5 the curve goes
            // from (5, 19) over a crest to (7, 19) and through a trough to (9, 19). The control
            // points at y 17 and 21 pull it only halfway, to 18 and 20.
            for (int x = 5; x < 19; x += 4) {
                wave.quadTo(x + 1, 17, x + 2, 19);
                wave.quadTo(x + 3, 21, x + 4, 19);
            }
            // Without this a brush set on the painter would fill the open path between its ends.
            p.setBrush(Qt::NoBrush);
            p.drawPath(wave);
        }
    });
}

// A rubber stamp.
QIcon stampIcon()
{
    // Drawn from top to bottom so that the parts touch: the grip ends at y 10.5 where the stem
    // begins, and the stem ends at 13.5 on the top of the plate. The line at 20.5 stands apart as
    // the stamped surface.
    return RZVectorIcon(QSize(24, 24), [](QPainter &p) {
        p.setPen(QPen(annotationInk, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(9.5, 3.5, 5, 7), 2, 2);
        p.drawLine(QPointF(12, 10.5), QPointF(12, 13.5));
        p.drawRect(QRectF(4.5, 13.5, 15, 4));
        p.drawLine(QPointF(5, 20.5), QPointF(19, 20.5));
    });
}

QIcon makeIcon(int type)
{
    switch (type) {
    case KWPDFAnnotation::Text:
        return RZToolIcon(NoteTool);
    case KWPDFAnnotation::Link:
        return RZToolIcon(LinkTool);
    case KWPDFAnnotation::FreeText:
        return RZToolIcon(CommentTool);
    case KWPDFAnnotation::Line:
        return RZToolIcon(LineTool);
    case KWPDFAnnotation::Square:
        return RZToolIcon(RectangleTool);
    case KWPDFAnnotation::Circle:
        return RZToolIcon(OvalTool);
    case KWPDFAnnotation::Polygon:
        return RZToolIcon(PolygonTool);
    case KWPDFAnnotation::Highlight:
        return RZToolIcon(HighlighterTool);
    case KWPDFAnnotation::Underline:
    case KWPDFAnnotation::StrikeOut:
    case KWPDFAnnotation::Squiggly:
        return markupIcon(type);
    // A caret shares the squiggly underline's picture.
    case KWPDFAnnotation::Caret:
        return markupIcon(KWPDFAnnotation::Squiggly);
    case KWPDFAnnotation::Stamp:
        return stampIcon();
    case KWPDFAnnotation::Ink:
        return RZToolIcon(ScribbleTool);
    case KWPDFAnnotation::FileAttachment:
        return RZToolIcon(AttachmentTool);
    case KWPDFAnnotation::Sound:
        return RZToolIcon(SoundTool);
    // Other types have no picture and get a null icon, which iconForType stores like the rest.
    default:
        return {};
    }
}

} // namespace

QIcon RZAnnotationTypeIcons::iconForType(int annotationType)
{
    // Made once each: the list asks for its rows' icons at every paint.
    static QHash<int, QIcon> made;
    const auto found = made.constFind(annotationType);
    if (found != made.constEnd())
        return *found;
    return *made.insert(annotationType, makeIcon(annotationType));
}

QIcon RZAnnotationTypeIcons::textObjectIcon()
{
    // Made at the first call and not at program start, when no QGuiApplication exists yet for
    // icons to rely on.
    static const QIcon icon = RZToolIcon(TextBoxTool);
    return icon;
}
