/*
 * Collects a freehand path and turns it into a page object. make() starts a page-sized stroke at
 * the press, shapeNewObject() appends a point for each move, and finish() picks one of three ends:
 * a highlight stamp, an extension of the previous scribble, or a new scribble. The object factory
 * carries the state shared between strokes: the current look, whether a tablet drew, and the last
 * scribble. The being-created flag marks a stroke whose path is still live.
 */
#include "editing/tools/RZPDFScribbleToolHandler.h"

#include "editing/RZPDFDocDisplayCreating.h"
#include "editing/RZPDFDocDisplayObjectFactory.h"
#include "graphics/RZCanvas.h"
#include "kwpdf/KWPDFAnnotationStamp.h"
#include "kwpdf/KWPDFObject.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/imprints/RZPDFScribbleImprint.h"
#include "platform/Document.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QMouseEvent>
#include <QPainter>

bool RZPDFScribbleToolHandler::grabs(const RZPDFImprint &imprint) const
{
    return dynamic_cast<const RZPDFScribbleImprint *>(&imprint) != nullptr;
}

RZPDFImprintPtr RZPDFScribbleToolHandler::make(const RZPDFPagePtr &page, const QPointF &origin)
{
    const QRectF pageBounds = page->bounds();
    auto stroke = std::dynamic_pointer_cast<RZPDFScribbleImprint>(RZPDFScribbleImprint::imprintWith(nullptr, page.get()));
    if (!stroke)
        return nullptr;
    // Nothing is drawn into the file until it is placed on the page.
    stroke->stillBeingInitialized();
    RZBezierPath path;
    path.moveTo(origin);
    stroke->setBeingCreated(true);
    stroke->setBezierPath(path);
    RZPDFDocDisplayObjectFactory &factory = RZPDFDocDisplayObjectFactory::of(m_view);
    // The highlighter takes only its colour from the factory, with a fixed width and alpha; the
    // scribble pen takes all its current properties.
    if (m_pen == Pen::Highlighter) {
        stroke->setStrokeWidthF(highlighterWidth);
        QColor color = factory.highlightColor();
        color.setAlphaF(highlighterAlpha);
        stroke->setColor(color);
    } else {
        factory.setCurrentPropertiesInImprint(*stroke);
    }
    // The page-sized rectangle leaves room for the path wherever the pointer goes; finishing
    // shrinks it with sizeToFit().
    stroke->setRectControlPointsOrigin(pageBounds.topLeft(), pageBounds.bottomRight(), 0);
    stroke->normalizeRectangle();
    return stroke;
}

bool RZPDFScribbleToolHandler::shapeNewObject(QMouseEvent &event, const QPointF &location)
{
    const auto stroke =
        std::dynamic_pointer_cast<RZPDFScribbleImprint>(RZPDFDocDisplayCreating::of(m_view).newCreateItem());
    if (!stroke || !stroke->isBeingCreated())
        return RZPDFDocDisplayCreatingHandler::shapeNewObject(event, location);
    const QPointF point = startShaping(location);
    const double pressure = event.points().isEmpty() ? 1.0 : event.points().front().pressure();
    // A pressure strictly between 0 and 1 counts as a tablet: 0.4 does, while 1.0, also used when
    // the event has no points, does not. Each move sets this again, so the last one stands when
    // the stroke ends.
    RZPDFDocDisplayObjectFactory::of(m_view).setWasDrawnWithTablet(pressure > 0 && pressure < 1.0);
    RZBezierPath path = stroke->bezierPath();
    path.lineTo(point);
    stroke->setBezierPath(path);
    m_view.update();
    return true;
}

void RZPDFScribbleToolHandler::finish(const RZPDFImprintPtr &object, bool command, bool)
{
    const auto stroke = std::dynamic_pointer_cast<RZPDFScribbleImprint>(object);
    const RZPDFPagePtr page = m_view.editingPage();
    if (!stroke || !page)
        return;
    const RZPDFDocDisplayPalette &palette = m_view.toolPalette();
    // This case comes first, so a highlighter stroke that becomes a stamp neither continues an
    // earlier scribble nor is remembered as the last one.
    if (palette.paletteItemHighlightsText() && !palette.highlightWithinText()) {
        insertHighlightStamp(stroke, page, command);
        return;
    }
    RZPDFDocDisplayObjectFactory &factory = RZPDFDocDisplayObjectFactory::of(m_view);
    if (const auto last = factory.continuedScribble(page)) {
        // The stroke continues the previous one, which changes in place.
        if (factory.smooths(command))
            stroke->smoothPath();
        // Only the path is handed over, so smoothing has to come before it. The new stroke itself
        // is never inserted; the earlier one is selected in its place.
        factory.extendLastScribble(stroke->bezierPath());
        m_view.selection().select({last});
        // Nothing goes through insert() on this way out, so the document is told of the change
        // here.
        if (RZPDFDocument *document = m_view.document())
            document->updateChangeCount(platform::Document::ChangeDone);
        return;
    }
    insert(stroke);
    stroke->setBeingCreated(false);
    factory.setLastScribble(stroke);
    if (factory.smooths(command))
        stroke->smoothPath();
    // Fitting comes last because smoothing can change the extent of the path.
    stroke->sizeToFit();
}

void RZPDFScribbleToolHandler::insertHighlightStamp(const std::shared_ptr<RZPDFScribbleImprint> &stroke,
                                                    const RZPDFPagePtr &page, bool command)
{
    // Smoothing and fitting come before the bounds are read, since those bounds set both the
    // stamp's rectangle and the drawing transform below.
    if (RZPDFDocDisplayObjectFactory::of(m_view).smooths(command))
        stroke->smoothPath();
    stroke->setBeingCreated(false);
    stroke->sizeToFit();
    const QRectF bounds = stroke->bounds().normalized();
    // The stamp's rectangle is shifted by the corner of the cropped media box: with that corner at
    // (20, 30), bounds starting at (100, 200) start at (120, 230) on the engine page.
    const QPointF origin = page->croppedMediaBox().topLeft();
    const auto engine = KWPDFAnnotationStamp::annotationWithContents(QString(), bounds.translated(origin), 0,
                                                                     QString(), page->pdfPage());
    if (!engine)
        return;
    engine->setSubject(QStringLiteral("Highlight"));
    engine->setFlag(KWPDFAnnotation::FlagLocked, true);
    engine->setFlag(KWPDFAnnotation::FlagPrint, true);
    const RZBezierPath path = stroke->bezierPath();
    QColor color = stroke->color();
    color.setAlphaF(highlighterAlpha);
    const float width = stroke->strokeWidthF();
    engine->renderStampAppearance([&](QPainter &painter, const QRectF &) {
        // Painter space is y down from the stamp's top left.
        painter.setCompositionMode(QPainter::CompositionMode_Darken);
        // Moves the bounds to the origin and flips y. With left 100, top 200 and bottom 250, the
        // point (110, 240) lands at (10, 10) and (100, 200) at (0, 50). The path is in the same
        // space as the unshifted bounds, so the crop offset stays out of this.
        painter.setTransform(QTransform(1, 0, 0, -1, -bounds.left(), bounds.bottom()), true);
        RZBezierPath drawn = path;
        drawn.setLineWidth(width);
        drawn.stroke(&painter, color);
    });
    engine->setObjectForKey("BM", KWPDFMakeName(QStringLiteral("Darken")));
    // The stamp was made on the engine page; it joins the page's list (and
    // its undo) as the wrapper, like any new object.
    page->pdfPage()->removeImprint(engine);
    if (const RZPDFImprintPtr wrapper = RZPDFImprint::imprintForAnnotation(engine, page.get()))
        insert(wrapper);
}

void RZPDFScribbleToolHandler::drawNew(QPainter &painter, RZCanvas &canvas, RZPDFImprint &object) const
{
    // Its live path.
    if (object.isBeingCreated())
        object.draw(canvas);
    else
        RZPDFDocDisplayCreatingHandler::drawNew(painter, canvas, object);
}
