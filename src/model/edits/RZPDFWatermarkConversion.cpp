/*
 * Copies an object's appearance into a new engine object, has that stamped on the chosen pages as
 * an artifact, then deletes the object. The copy is made before the undo group opens, so a source
 * without an appearance leaves no trace in the history. Deletion waits for the stamping to
 * succeed, and both fall in one undo group.
 */
#include "model/edits/RZPDFWatermarkConversion.h"

#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFImprint.h"
#include "kwpdf/KWPDFPageArtifacts.h"
#include "model/RZPDFDocument.h"
#include "model/edits/RZPDFImprintInsertion.h"
#include "model/edits/RZPDFPaginationArtifacts.h"
#include "model/imprints/RZPDFImprint.h"
#include "model/imprints/RZPDFProxyImageImprint.h"
#include "platform/Error.h"
#include "platform/UndoManager.h"

std::shared_ptr<KWPDFImprint> RZPDFWatermarkConversion::watermarkFor(RZPDFImprint &source, double rotationDegrees)
{
    RZPDFImprint *object = &source;
    // Owns the image object until the method returns, since the plain pointer above may come to
    // point at it.
    RZPDFImprintPtr image;
    // A picture of the page content draws through a real image object
    // standing where it stands.
    if (auto *proxy = dynamic_cast<RZPDFProxyImageImprint *>(&source)) {
        image = proxy->imageImprint();
        if (!image)
            return nullptr;
        image->setControlPoints(proxy->controlPoints());
        image->setPageWithoutRedraw(source.page().get());
        image->resized();
        object = image.get();
    }
    const auto engine = object->pdfImprint();
    const auto appearance = engine ? engine->document() : nullptr;
    // A missing engine object or appearance ends up as empty data, so the one test below covers
    // both, and engine is not null after it.
    const QByteArray data = appearance ? appearance->dataRepresentation() : QByteArray();
    if (data.isEmpty())
        return nullptr;
    auto mark = KWPDFImprint::imprintWithData(data, engine->location());
    if (!mark)
        return nullptr;
    mark->setSize(engine->size());
    QTransform matrix = engine->matrix();
    if (rotationDegrees != 0) {
        // The steps act on a point last to first: centre to origin, turn, back again. A centre of
        // (50, 20) goes to (0, 0) and returns to (50, 20), so the mark turns in place.
        const QPointF c = matrix.mapRect(engine->rect()).center();
        matrix *= QTransform().translate(c.x(), c.y()).rotate(rotationDegrees).translate(-c.x(), -c.y());
    }
    mark->setMatrix(matrix);
    return mark;
}

bool RZPDFWatermarkConversion::convertToWatermark(const RZPDFImprintPtr &source, const RZPageIndexes &pages,
                                                  double opacity, double rotationDegrees, platform::Error *error)
{
    const auto mark = source ? watermarkFor(*source, rotationDegrees) : nullptr;
    if (!mark) {
        platform::Error::assign(error, platform::Error(RZPDFPaginationArtifacts::errorDomain, 4,
                                                       QStringLiteral("The object cannot become a watermark.")));
        return false;
    }
    platform::UndoManager *undo = m_document.undoManager();
    if (undo)
        undo->beginUndoGrouping();
    RZPDFArtifactDrawing drawing;
    drawing.startOfStream = true;
    drawing.opacity = opacity;
    const bool done = RZPDFPaginationArtifacts(m_document).convert(
        pages, [stamp = KWPDFPageArtifacts::stampOf(*mark)](int) { return stamp; },
        KWPDFPageArtifacts::ArtifactWatermark, error, nullptr, drawing);
    // Every page took its watermark or none did: only then does the
    // object leave its page.
    if (done) {
        if (const RZPDFPagePtr page = source->page())
            RZPDFImprintInsertion::deleteItems(m_document, page, {source});
    }
    // Closed after a failure too, since the group was opened before the outcome was known.
    if (undo)
        undo->endUndoGrouping();
    return done;
}
