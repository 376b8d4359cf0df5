/*
 * Creates stamps and shows the appearance their engine annotation holds, with no drawing of its
 * own to replace a missing one. A highlighter stamp starts as a plain one from markupWithRect and
 * then gets its subject, lock, painted appearance and blend mode. displayStringRep later
 * recognizes it by that subject.
 */
#include "model/imprints/RZPDFAnnotationStamp.h"

#include "kwpdf/KWPDFAnnotationStamp.h"
#include "kwpdf/KWPDFObject.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFAnnotationPlacement.h"

namespace {
// Written as the subject and compared again when naming a stamp, so changing it would leave stamps
// already saved unrecognized.
const QString highlightName = QStringLiteral("Highlight");
}

std::shared_ptr<RZPDFAnnotationStamp> RZPDFAnnotationStamp::markupWithRect(const QRectF &rect, RZPDFPage *page)
{
    auto engine = KWPDFAnnotationStamp::annotationWithContents(QString(), engineRect(page, rect),
                                                               KWPDFAnnotationStamp::StampTypeNone,
                                                               authorForNewAnnotation(),
                                                               page ? page->pdfPage() : nullptr);
    return wrapNew<RZPDFAnnotationStamp>(engine, page);
}

std::shared_ptr<RZPDFAnnotationStamp> RZPDFAnnotationStamp::highlighterStampWithRect(
    const QRectF &rect, RZPDFPage *page, const std::function<void(QPainter &painter, const QRectF &bounds)> &draw)
{
    auto stamp = markupWithRect(rect, page);
    const auto engine = stamp ? std::dynamic_pointer_cast<KWPDFAnnotationStamp>(stamp->pdfAnnotation()) : nullptr;
    // Covers both a stamp that was not created and an engine annotation of another kind.
    if (!engine)
        return nullptr;
    engine->setSubject(highlightName);
    engine->setFlag(KWPDFAnnotation::FlagLocked, true);
    engine->renderStampAppearance(draw);
    // BM is the PDF blend mode entry. Darken keeps the darker colour at each spot, so black text
    // stays black under the highlight.
    engine->setObjectForKey("BM", KWPDFMakeName(QStringLiteral("Darken")));
    return stamp;
}

void RZPDFAnnotationStamp::standUprightOn(const RZPDFPage &page)
{
    const auto engine = std::dynamic_pointer_cast<KWPDFAnnotationStamp>(pdfAnnotation());
    // Readers turn the appearance with the page by this much; turned back
    // by as much, it stands upright.
    const int turn = engine && page.pdfPage() ? RZPDFAnnotationPlacement::turn(*engine, page) : 0;
    // On a page turned by 90 an unrotated stamp gets 0 + 360 - 90 = 270; adding 360 avoids a
    // negative angle.
    if (turn != 0)
        engine->setRotationDegrees(engine->rotationDegrees() + 360 - turn);
}

void RZPDFAnnotationStamp::draw(RZCanvas &canvas)
{
    drawAppearanceOr(canvas, [](QPainter &) {});
}

RZBezierPath RZPDFAnnotationStamp::bezierPath() const
{
    return RZBezierPath::bezierPathWithOvalInRect(boundsWithRotation(nullptr));
}

QString RZPDFAnnotationStamp::displayStringRep() const
{
    const QString text = RZPDFAnnotation::displayStringRep();
    if (!text.isEmpty())
        return text;
    const auto engine = pdfAnnotation();
    // Reached only when the base has no text to show, so a note typed into the stamp wins over the
    // name.
    if (engine && (engine->subject() == highlightName || engine->title() == highlightName))
        return highlightName;
    return text;
}
