#include "editing/RZPDFDocDisplayCreating.h"

#include "editing/RZPDFDocDisplayObjectFactory.h"
#include "editing/RZPDFDocDisplayInsertion.h"
#include "view/RZPDFGuides.h"
#include "geometry/RZPathEditing.h"
#include "graphics/RZCanvas.h"
#include "model/RZPDFDocument.h"
#include "model/imprints/RZPDFAnnotationWidgetButton.h"
#include "model/imprints/RZPDFAnnotationWidgetChoice.h"
#include "model/imprints/RZPDFAnnotationWidgetText.h"
#include "model/imprints/RZPDFAnnotationLine.h"
#include "model/imprints/RZPDFLineImprint.h"
#include "model/imprints/RZPDFScribbleImprint.h"
#include "model/imprints/RZPDFStrokeImprint.h"
#include "kwpdf/KWPDFAnnotationWidgetChoice.h"
#include "render/RZPDFViewGeometry.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayGuides.h"
#include "view/RZPDFDocDisplayMouse.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QPainter>

#include <cmath>
#include <typeinfo>

RZPDFDocDisplayCreating::RZPDFDocDisplayCreating(RZPDFDocDisplay &view) : QObject(&view), m_view(view)
{
    setObjectName(QStringLiteral("RZPDFDocDisplayCreating"));
}

bool RZPDFDocDisplayCreating::isPolygon(const RZPDFImprint &imprint)
{
    return typeid(imprint) == typeid(RZPDFStrokeImprint);
}

QPointF RZPDFDocDisplayCreating::snapped(const QPointF &point) const
{
    return m_view.guides().snapToGrid() ? RZPDFDocDisplaySelection::gridSnap(point) : point;
}

void RZPDFDocDisplayCreating::redisplayItem() const
{
    m_view.update();
}

void RZPDFDocDisplayCreating::begin(const QPointF &point)
{
    m_downMouse = point;
    m_item = RZPDFDocDisplayObjectFactory::of(m_view).createFromPaletteItemInRect(QRectF(point, QSizeF()), point, point);
    if (m_item)
        m_view.selection().setStackedSelectionHighlight(false);
}

void RZPDFDocDisplayCreating::pressEnded(const QPointF &downMouse, int clickCount, bool createdNow)
{
    const auto stroke = std::dynamic_pointer_cast<RZPDFStrokeImprint>(m_item);
    if (!stroke || !isPolygon(*stroke))
        return;
    RZBezierPath path = stroke->bezierPath();
    // A shape made by this very press already has its path.
    if (createdNow && !path.isEmpty())
        return;
    const QPointF p = snapped(downMouse);
    if (path.isEmpty()) {
        path.moveTo(p);
        stroke->setBezierPath(path);
    } else if (clickCount == 2) {
        // The first click of the double click made its corner, the last
        // one; the second press only closes the polygon.
        path.closePath();
        stroke->setBezierPath(path);
        stroke->setBeingCreated(false);
        stroke->sizeToFit();
    } else {
        path.lineTo(p);
        stroke->setBezierPath(path);
        if (stroke->consolidateLastPoint()) {
            stroke->setBeingCreated(false);
            stroke->sizeToFit();
        }
    }
    redisplayItem();
}

void RZPDFDocDisplayCreating::createNewItemWithEvent(QPointF &location, const platform::InputModifiers &modifiers,
                                                     double pressure)
{
    if (!m_item)
        return;
    RZPDFDocDisplayGuides &guides = m_view.guides();
    if (!guides.hasGuides())
        guides.beginDrag({m_item});
    location = snapped(location);

    const auto freehand = std::dynamic_pointer_cast<RZPDFScribbleImprint>(m_item);
    if (freehand && freehand->isBeingCreated()) {
        RZPDFDocDisplayObjectFactory::of(m_view).setWasDrawnWithTablet(pressure < 1.0);
        RZBezierPath path = freehand->bezierPath();
        path.lineTo(location);
        freehand->setBezierPath(path);
        redisplayItem();
        return;
    }

    const QPointF o = snapped(m_downMouse);
    if (modifiers.shift) {
        const double dx = std::abs(location.x() - o.x()), dy = std::abs(location.y() - o.y());
        const bool line = m_view.toolPalette().paletteItemIsLine();
        if (dx > dy) {
            if (line && dy < lineSnap)
                location.setY(o.y());
            else
                location.setY(location.y() > o.y() ? o.y() + dx : o.y() - dx);
        } else {
            if (line && dx < lineSnap)
                location.setX(o.x());
            else
                location.setX(location.x() > o.x() ? o.x() + dy : o.x() - dy);
        }
    }

    if (RZPDFGuides *set = guides.guides()) {
        const auto redisplay = [this](const QRectF &) { m_view.update(); };
        set->setNeedsDisplayForGuidesIn(redisplay);
        set->calculateGuidesForRect(QRectF(location, QSizeF()), 0, 0);
        double dx = 0, dy = 0;
        const std::optional<RZPDFGuide> vertical = set->closestVerticalGuide(&dx);
        const std::optional<RZPDFGuide> horizontal = set->closestHorizontalGuide(&dy);
        // Ctrl (Command) inverts the snapping setting for this drag.
        if (modifiers.command != m_view.guides().snapToGuides()) {
            if (horizontal)
                location.setY(horizontal->coordinate);
            if (vertical)
                location.setX(vertical->coordinate);
        }
        std::vector<RZPDFGuide> shown;
        if (vertical)
            shown.push_back(*vertical);
        if (horizontal)
            shown.push_back(*horizontal);
        set->generateDrawingPathForGuides(shown, m_view.viewRectForPageNo(m_view.startingPageInView()).topLeft(),
                                          redisplay);
    }

    if (m_item->canResize()) {
        if (auto line = std::dynamic_pointer_cast<RZPDFLineImprint>(m_item)) {
            line->setLineControlPointsOrigin(o, location);
        } else if (auto annotationLine = std::dynamic_pointer_cast<RZPDFAnnotationLine>(m_item)) {
            annotationLine->setLineControlPointsOrigin(o, location);
        } else if (m_item->nControlPoints() == 4) {
            const auto polygon = std::dynamic_pointer_cast<RZPDFStrokeImprint>(m_item);
            if (polygon && isPolygon(*polygon) && polygon->isBeingCreated()) {
                RZBezierPath path = polygon->bezierPath();
                if (path.elementCount() == 1)
                    path.lineTo(o);
                else
                    path = rzpath::replacingLastPointWith(path, location);
                polygon->setBezierPath(path);
                if (polygon->canConsolidateLastPoint())
                    polygon->setBezierPath(rzpath::replacingLastPointWith(path, rzpath::firstPoint(path)));
            } else {
                m_item->setRectControlPointsOrigin(QPointF(std::min(o.x(), location.x()), std::min(o.y(), location.y())),
                                                   QPointF(std::max(o.x(), location.x()), std::max(o.y(), location.y())),
                                                   0);
            }
        }
    }
    redisplayItem();
}

void RZPDFDocDisplayCreating::finish(const platform::InputModifiers &modifiers)
{
    RZPDFImprintPtr item = m_item;
    if (!item)
        return;
    if (item->kind() == RZPDFImprint::Kind::WidgetText)
        item->setBeingCreated(false);
    bool defaultSize = false;
    // A line annotation's drawn bounds hold room for its endings: a click
    // is told by its end points alone.
    const auto annotationLine = std::dynamic_pointer_cast<RZPDFAnnotationLine>(item);
    const QRectF b = annotationLine && annotationLine->nControlPoints() == 2
        ? QRectF(annotationLine->controlPoints()[0], annotationLine->controlPoints()[1]).normalized()
        : item->drawnBounds();
    if (item->hasControlPoints() && std::abs(b.width()) <= 4 && std::abs(b.height()) <= 4) {
        double w = clickWidth, h = clickHeight;
        if (item->kind() == RZPDFImprint::Kind::WidgetButton) {
            w = h = buttonSide;
        } else if (const auto *choice = dynamic_cast<const RZPDFAnnotationWidgetChoice *>(item.get())) {
            const auto engine = std::dynamic_pointer_cast<KWPDFAnnotationWidgetChoice>(choice->pdfAnnotation());
            if (engine && !engine->combo())
                h = listHeight;
        }
        item->translateViaControlPoint(item->indexOriginForControlPoint(0),
                                       QPointF(w - b.width(), -(h + b.height())));
        defaultSize = true;
    }
    if (item->nControlPoints() == 4)
        item->normalizeRectangle();
    const auto stroke = std::dynamic_pointer_cast<RZPDFStrokeImprint>(item);
    if (stroke && isPolygon(*stroke) && stroke->isBeingCreated()) {
        if (!stroke->canConsolidateLastPoint()) {
            // Waits for its next corner.
            redisplayItem();
            return;
        }
        stroke->setBeingCreated(false);
        stroke->sizeToFit();
    }
    RZPDFDocDisplayObjectFactory &creation = RZPDFDocDisplayObjectFactory::of(m_view);
    if (!std::dynamic_pointer_cast<RZPDFScribbleImprint>(item))
        creation.forgetLastScribble();
    m_item = nullptr;
    // The tool is handed back first, so that an editor the object opens
    // stays open.
    RZPDFDocDisplayPalette &palette = m_view.toolPalette();
    if (!palette.editingBarLockedTool()
        && (!palette.paletteItemHighlightsText() || palette.highlightWithinText()))
        palette.setPaletteItemSelects();
    creation.configureNewlyCreatedImprint(item, m_view.editingPage(), modifiers.command, defaultSize);
    m_view.selection().selectionNeedsDisplay();
    m_view.update();
}

void RZPDFDocDisplayCreating::releaseNewCreateItemIfNeeded()
{
    m_view.selection().hideOverlays();
    RZPDFImprintPtr item = m_item;
    if (!item)
        return;
    m_item = nullptr;
    const auto stroke = std::dynamic_pointer_cast<RZPDFStrokeImprint>(item);
    // A polygon of one corner has nothing to show: it is dropped.
    if (stroke && stroke->isBeingCreated() && stroke->bezierPath().elementCount() < 2) {
        m_view.update();
        return;
    }
    RZPDFDocDisplayInsertion::of(m_view).addItems({item});
    item->setBeingCreated(false);
    if (stroke) {
        stroke->consolidateLastPoint();
        stroke->sizeToFit();
    }
    m_view.update();
}

void RZPDFDocDisplayCreating::handleBaselineGuidesForTextImprint(const QPointF *viewPoint)
{
    RZPDFDocDisplayGuides &guides = m_view.guides();
    const auto redisplay = [this](const QRectF &) { m_view.update(); };
    if (RZPDFGuides *set = guides.guides())
        set->setNeedsDisplayForGuidesIn(redisplay);
    if (!viewPoint) {
        guides.setGuides(nullptr);
        guides.setClosestBaseline(std::nullopt);
        return;
    }
    RZPDFDocument *document = m_view.document();
    if (m_view.toolPalette().paletteState() != RZPDFDocDisplayPalette::TextBox || !document
        || !document->canModify() || !m_view.guides().snapToGuides() || document->pageCount() <= 0)
        return;
    const qint64 k = m_view.mouse().selectedPageAtPoint(*viewPoint);
    const RZPDFPagePtr page = document->pageAtIndex(int(k));
    if (!page)
        return;
    if (k != m_lastMouseMovedPage || !guides.hasGuides()) {
        m_lastMouseMovedPage = k;
        auto set = std::make_unique<RZPDFGuides>();
        set->addGuidesForBaselines(RZPDFGuides::baselinesOfPage(*page));
        guides.setGuides(std::move(set));
    }
    RZPDFGuides *set = guides.guides();
    const QRectF pageRect = m_view.viewRectForPageNo(k);
    const QPointF q = RZPDFViewGeometry::viewToPage(*viewPoint, pageRect);
    double d = 0;
    const std::optional<RZPDFGuide> g = set->closestBaselineGuideToPoint(q, &d);
    if (g && std::abs(d) < set->tolerance()) {
        guides.setClosestBaseline(g);
        guides.setClosestBaselineDistance(d);
        set->generateDrawingPathForGuides({*g}, pageRect.topLeft(), redisplay);
    } else {
        guides.setClosestBaseline(std::nullopt);
        set->clearDrawingPath();
    }
}

void RZPDFDocDisplayCreating::draw(QPainter &painter, const RZPDFViewGeometry &geometry) const
{
    if (!m_item)
        return;
    const QRectF pageRect = m_view.viewRectForPageNo(m_view.startingPageInView());
    painter.save();
    painter.setTransform(geometry.pageToWidgetTransform(pageRect));
    painter.setRenderHint(QPainter::Antialiasing);
    RZCanvas canvas(painter, RZCanvas::Target::Screen);
    const auto stroke = std::dynamic_pointer_cast<RZPDFStrokeImprint>(m_item);
    if (stroke && stroke->isBeingCreated()) {
        // Freehand strokes and polygons draw their live paths.
        stroke->draw(canvas);
        if (isPolygon(*stroke)) {
            RZPDFImprint::SelectionContext context;
            context.painter = &painter;
            context.zoom = m_view.selection().displayZoomFactor();
            context.visiblePageRect = QRectF(QPointF(0, 0), pageRect.size());
            stroke->drawSelectionOutlineWithColor(context, QColor::fromRgbF(0.48f, 0.75f, 0.93f, 0.9f));
        }
    } else if (stroke && stroke->kind() == RZPDFImprint::Kind::Line) {
        stroke->drawInternal(canvas, stroke->bezierPaths(), 1.0f);
    } else if (stroke) {
        stroke->drawInternal(canvas, RZBezierPathList{stroke->bezierPathScaled()}, 1.0f);
    } else if (const auto line = std::dynamic_pointer_cast<RZPDFAnnotationLine>(m_item)) {
        // Its own picture: the engine's appearance follows only once placed.
        line->drawFallback(painter);
    } else {
        QPen pen(Qt::darkGray);
        pen.setCosmetic(true);
        pen.setStyle(Qt::DashLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(m_item->boundsPath().toQPainterPath());
    }
    painter.restore();
}
