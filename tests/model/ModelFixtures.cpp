/*
 * Supplies the model tests with a page holding many kinds of annotation, the wrapper kinds
 * expected from it, and ready-placed pictures. The annotation list goes through pdfWithAnnotations
 * to become a file, which the engine then opens to add two content objects and save again. The
 * expected kinds are written by hand, so a change to the annotation list needs a matching change
 * there. Pictures are instead inserted through the model page, as the application's own objects
 * are.
 */
#include "ModelFixtures.h"

#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFImprint.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDrawing.h"
#include "model/RZPDFPage.h"

#include <QPainter>

namespace modeltest {

std::vector<Annot> everyAnnotationKind()
{
    // Corners in the order upper left, upper right, lower left, lower right. They cover the
    // default rectangle of Annot, which the four markup entries use.
    const QByteArray quads = " /QuadPoints [100 150 150 150 100 100 150 100]";
    // The position of an entry is its "@N" number: entry 0 names its popup as @1 and entry 1 names
    // its parent as @0. An entry inserted before these pairs would shift the numbers and break the
    // links.
    return {
        {"/Subtype /Text /Contents (Note with text) /Popup @1", "[100 700 120 720]"},
        {"/Subtype /Popup /Parent @0", "[130 600 300 700]"},
        {"/Subtype /Text /Contents () /Popup @3", "[400 700 420 720]"},
        {"/Subtype /Popup /Parent @2", "[430 600 600 700]"},
        {"/Subtype /Square /C [1 0 0] /Popup @5", "[100 500 200 600]"},
        {"/Subtype /Popup /Parent @4", "[210 500 400 600]"},
        {"/Subtype /Link /Border [0 0 0] /A << /S /URI /URI (http://example.com/) >>"},
        {"/Subtype /FreeText /DA (/Helv 12 Tf 0 g) /Contents (Free text)"},
        {"/Subtype /Line /L [100 100 150 150] /C [0 0 1]"},
        {"/Subtype /Circle /C [0 1 0]"},
        {"/Subtype /Polygon /Vertices [100 100 150 100 125 150] /C [0 0 0]"},
        {"/Subtype /Highlight" + quads},
        {"/Subtype /Underline" + quads},
        {"/Subtype /Squiggly" + quads},
        {"/Subtype /StrikeOut" + quads},
        {"/Subtype /Stamp /Name /Approved"},
        {"/Subtype /Caret"},
        {"/Subtype /Ink /InkList [[100 100 150 150]]"},
        {"/Subtype /FileAttachment /FS << /Type /Filespec /F (a.txt) >>"},
        {"/Subtype /Sound"},
        // Not shown: PolyLine, Movie, Screen, PrinterMark, TrapNet, Watermark.
        {"/Subtype /PolyLine /Vertices [100 100 150 100 125 150]"},
        {"/Subtype /Movie /Movie << /F (m.mov) >>"},
        {"/Subtype /Screen"},
        {"/Subtype /PrinterMark"},
        {"/Subtype /TrapNet"},
        {"/Subtype /Watermark"},
        {"/Subtype /Widget /FT /Tx /T (Name3) /V (text)"},
        {"/Subtype /Widget /FT /Btn /T (Check) /AS /Off"},
        {"/Subtype /Widget /FT /Ch /T (Pick) /Opt [(a) (b)]"},
        {"/Subtype /Widget /FT /Sig /T (Sign)"},
    };
}

std::vector<RZPDFImprint::Kind> everyAnnotationKindWrappers()
{
    using K = RZPDFImprint::Kind;
    // Shorter than the annotation list: 30 entries give 23 kinds. The six kinds that are not shown
    // are left out, and so is the popup of the first note, which is why two AnnotationText stand
    // side by side at the start.
    return {K::AnnotationText, K::AnnotationText, K::AnnotationPopup, K::AnnotationShape, K::AnnotationPopup,
            K::AnnotationLink, K::AnnotationFreeText, K::AnnotationLine, K::AnnotationShape,
            K::AnnotationPolygon, K::AnnotationMarkup, K::AnnotationMarkup, K::AnnotationMarkup,
            K::AnnotationMarkup, K::AnnotationStamp, K::AnnotationCaret, K::AnnotationInk,
            K::AnnotationFileAttachment, K::AnnotationSound, K::WidgetText, K::WidgetButton, K::WidgetChoice,
            K::WidgetSignature};
}

// Returns empty data if the engine cannot open the fixture or refuses an insertion, so callers
// should check for that before using it.
QByteArray everyKindOfObjectPdf()
{
    auto engine = KWPDFDocument::initWithData(pdfWithAnnotations({everyAnnotationKind()}));
    if (!engine)
        return {};
    const auto page = engine->pageAtIndex(0);
    const QRectF frame(0, 0, 40, 30);
    const QByteArray picture = RZPDFDrawing::onePagePDF(frame, [&](QPainter &painter) {
        painter.fillRect(RZPDFDrawing::toPainter(frame, frame), Qt::darkGreen);
    });
    // An image object, then an object of the text kind, in the page content.
    auto image = KWPDFImprint::imprintWithData(picture, QPointF(50, 50));
    image->setSize(frame.size());
    // Control points choose no class, so this object is read as a picture. They match its place:
    // from (50, 50) to (50 + 40, 50 + 30) = (90, 80).
    image->setDictionary({{RZPDFImprint::ControlPointsKey,
                           RZPDFImprint::swizeledControlPoints64({{50, 50}, {50, 80}, {90, 80}, {90, 50}})}});
    auto text = KWPDFImprint::imprintWithData(picture, QPointF(300, 50));
    text->setSize(frame.size());
    // The textData key is what makes this one a text object. It stores no control points, so they
    // have to come from its position and size.
    text->setDictionary({{QStringLiteral("textData"), QByteArray("{\\rtf1 text}")}});
    // Index 0 puts the image below the text object at index 1.
    if (!page->insertImprint(image, 0) || !page->insertImprint(text, 1))
        return {};
    return engine->dataRepresentationForUpdatedDocument();
}

// Needs a page that is not null, and returns null if the picture cannot be made or inserted.
RZPDFImprintPtr placePicture(RZPDFPage *page, const QColor &color, const QRectF &rect)
{
    QImage image(rect.size().toSize(), QImage::Format_RGB32);
    image.fill(color);
    const RZPDFImprintPtr object = RZPDFImprint::imprintWithImageRep(image, page);
    // The current length of the list as index puts the object after all others, which is on top.
    if (!object || !page->insertImprint(object, int(page->imprints().size())))
        return nullptr;
    // Done after the insertion, so the object is already on its page when it gets its place. With
    // QRectF the bottom right corner is exactly position plus size: 60 x 40 at (100, 100) ends at
    // (160, 140).
    object->setRectControlPointsOrigin(rect.topLeft(), rect.bottomRight(), 0);
    return object;
}

} // namespace modeltest
