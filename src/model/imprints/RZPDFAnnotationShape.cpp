/*
 * Gives square and circle annotations their style, outline and drawing. A translucent stroke or
 * fill colour hands its opacity to the other one. Setters update the wrapper first, then write to
 * the engine and rerender unless initialization is running. Ordinary drawing uses the stored
 * appearance and falls back to the style, while prepareToSave makes draw use the style directly.
 */
#include "model/imprints/RZPDFAnnotationShape.h"

#include "graphics/RZCanvas.h"
#include "kwpdf/KWPDFAnnotationShape.h"
#include "model/RZPDFPage.h"

#include <QPainter>

namespace {

// True only for alpha strictly between 0 and 1: 0.5 counts, while invalid, opaque and fully clear
// colours do not.
bool translucent(const QColor &c)
{
    return c.isValid() && c.alphaF() != 1 && c.alphaF() != 0;
}

} // namespace

std::shared_ptr<RZPDFAnnotationShape> RZPDFAnnotationShape::markupWithRect(const QRectF &rect, RZPDFPage *page,
                                                                           const QString &subtype)
{
    auto engine = KWPDFAnnotationShape::annotationWithContents(QString(), engineRect(page, rect),
                                                               authorForNewAnnotation(),
                                                               page ? page->pdfPage() : nullptr, QColor(), subtype);
    return wrapNew<RZPDFAnnotationShape>(engine, page);
}

void RZPDFAnnotationShape::initWith(const EngineImprint &engine, RZPDFPage *page)
{
    RZPDFAnnotation::initWith(engine, page);
    // Under this flag the setters do not write the colours just read straight back to the engine.
    setBeingInitialized(true);
    setColor(engineColor());
    // Comes after the stroke, so a translucent fill decides the shared opacity: stroke 0.8 and
    // fill 0.4 both end at 0.4.
    setFillColor(engineFillColor());
    setBeingInitialized(false);
}

RZPDFImprintPtr RZPDFAnnotationShape::copy() const
{
    RZPDFImprintPtr object = RZPDFAnnotation::copy();
    auto shape = std::dynamic_pointer_cast<RZPDFAnnotationShape>(object);
    // The setter is used rather than the field so that the copy's engine annotation can receive
    // the fill too.
    if (shape && m_fillColor.isValid())
        shape->setFillColor(m_fillColor);
    return object;
}

void RZPDFAnnotationShape::setColor(const QColor &c)
{
    RZPDFAnnotation::setColor(c);
    if (translucent(c) && m_fillColor.isValid())
        m_fillColor.setAlphaF(c.alphaF());
    if (!beingInitialized()) {
        writeEngineColor(c);
        rerender();
    }
}

void RZPDFAnnotationShape::setFillColor(const QColor &c)
{
    m_fillColor = c;
    if (translucent(c) && color().isValid()) {
        QColor stroke = color();
        stroke.setAlphaF(c.alphaF());
        // This cannot loop: setColor adjusts m_fillColor directly and does not call setFillColor.
        // The new fill has to be stored before this call, as setColor works on it.
        setColor(stroke);
    }
    if (!beingInitialized()) {
        writeEngineFillColor(c);
        rerender();
    }
}

RZBezierPath RZPDFAnnotationShape::bezierPath() const
{
    // A stroke is centred on its path, so half the width is taken off each side to keep it within
    // the bounds. Width 4 in a 100 x 60 box gives a 96 x 56 path.
    const float inset = strokeWidthF() * 0.5f;
    const QRectF r = boundsWithRotation(nullptr).adjusted(inset, inset, -inset, -inset);
    const auto engine = pdfAnnotation();
    // Every other subtype, and a missing engine annotation, ends up as the oval.
    if (engine && engine->subtype() == QLatin1String("Square"))
        return RZBezierPath::bezierPathWithRect(r);
    return RZBezierPath::bezierPathWithOvalInRect(r);
}

void RZPDFAnnotationShape::draw(RZCanvas &canvas)
{
    // The appearance to save comes from the style: drawing the one it
    // replaces into it would wrap that once more at every save.
    if (m_drawingForSave) {
        QPainter &painter = canvas.painter();
        painter.save();
        drawFallback(painter);
        painter.restore();
        return;
    }
    drawAppearanceOr(canvas, [this](QPainter &painter) { drawFallback(painter); });
}

void RZPDFAnnotationShape::drawFallback(QPainter &painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    RZBezierPath path = bezierPath();
    // Filled before stroking, so the line covers the edge of the fill.
    if (m_fillColor.isValid())
        path.fill(&painter, m_fillColor);
    const float width = strokeWidthF();
    if (width > 0) {
        path.setLineWidth(width);
        path.setLineDash(engineDash(), 0);
        path.stroke(&painter, color().isValid() ? color() : QColor(Qt::transparent));
    }
}

void RZPDFAnnotationShape::prepareToSave()
{
    // Raised only around setupAppearance, so that later calls of draw take the ordinary path
    // again.
    m_drawingForSave = true;
    setupAppearance();
    m_drawingForSave = false;
}

bool RZPDFAnnotationShape::accessAttribute(Attribute attribute, const QVariant *write, QVariant *read)
{
    // The first handler that returns true ends the chain; the base sees only what fill and stroke
    // did not take.
    return accessFillOf(*this, attribute, write, read) || accessStrokeOf(*this, attribute, write, read)
        || RZPDFAnnotation::accessAttribute(attribute, write, read);
}
