/*
 * Collects the positions a dragged rectangle can line up with, finds those near it and builds the
 * lines that show them. addGuidesForImprints or addGuidesForBaselines must fill the candidate
 * lists first. calculateGuidesForRect then picks the candidates near a rectangle and keeps that
 * rectangle in m_bounds, from which closestVerticalGuide and closestHorizontalGuide measure. The
 * drawing methods stretch their lines to m_bounds too, so they depend on the last rectangle or
 * point asked about.
 */
#include "view/RZPDFGuides.h"

#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFImprint.h"
#include "render/RZPDFViewGeometry.h"

#include <QStringList>

#include <algorithm>
#include <cfloat>
#include <cmath>

QString RZPDFGuide::description() const
{
    return QStringLiteral("<RZPDFGuide: Type: %1 (%2 [%3:%4])>")
        .arg(type)
        .arg(coordinate, 0, 'g')
        .arg(imprintStart, 0, 'g')
        .arg(imprintEnd, 0, 'g');
}

int guidesComparator(const RZPDFGuide &a, const RZPDFGuide &b)
{
    if (a.coordinate < b.coordinate)
        return -1;
    if (a.coordinate > b.coordinate)
        return 1;
    return 0;
}

// Gives one TextLine per usable baseline, with the mapped start of the baseline as its single
// point. A page without an engine page gives an empty list.
RZPDFGuides::TextLines RZPDFGuides::baselinesOfPage(RZPDFPage &page)
{
    TextLines lines;
    const RZPDFPage::EnginePage engine = page.pdfPage();
    if (!engine)
        return lines;
    engine->prepareForSelection();
    // Engine bounds and baselines are not in page space, while the guides compare them with
    // imprint bounds, so both go through this transform.
    const QTransform toPage = RZPDFViewGeometry::engineToPageTransform(page);
    for (const KWPDFBaseline &line : engine->baselines()) {
        if (line.vertical || line.length <= 0)
            continue;
        const QRectF box = toPage.mapRect(line.bounds);
        const QPointF origin = toPage.map(line.baseline.p1());
        // A line turned with the page is no horizontal baseline any more.
        if (std::abs(toPage.map(line.baseline.p2()).y() - origin.y()) > 0.5)
            continue;
        lines.push_back({box.left(), box.right(), {origin}});
    }
    return lines;
}

// The sort is stable, so guides at one coordinate keep the order they were added in, and closestOf
// then settles on the earliest of them.
void RZPDFGuides::sortGuides(std::vector<RZPDFGuide> &guides)
{
    std::stable_sort(guides.begin(), guides.end(),
                     [](const RZPDFGuide &a, const RZPDFGuide &b) { return guidesComparator(a, b) < 0; });
}

// The comparison is strict: with a tolerance of 5, coordinates 100 and 104.9 match but 100 and 105
// do not.
bool RZPDFGuides::matches(const RZPDFGuide &a, const RZPDFGuide &b) const
{
    return std::abs(a.coordinate - b.coordinate) < m_tolerance;
}

// How far the baseline lies below the top of the first dragged imprint. Without one it is 0, so
// the baseline reference falls on the top edge, or on the point itself in
// closestBaselineGuideToPoint.
double RZPDFGuides::draggedBaselineDrop() const
{
    return m_draggedImprints.empty() || !m_draggedImprints.front()
               ? 0.0
               : double(m_draggedImprints.front()->distanceFromTopToBaselineGuide());
}

// Appends to the guide lists without clearing them, so it is meant to run once per set; a second
// call would keep the earlier guides beside the new ones.
void RZPDFGuides::addGuidesForImprints(const RZPDFImprintList &imprints, const TextLines &baselines,
                                       const RZPDFImprintList &draggedImprints)
{
    m_draggedImprints = draggedImprints;
    m_imprints.clear();
    // The dragged imprints are left out by pointer, since their own edges would otherwise match at
    // distance 0 and hold the drag in place.
    for (const RZPDFImprintPtr &imprint : imprints)
        if (imprint
            && std::find(draggedImprints.begin(), draggedImprints.end(), imprint) == draggedImprints.end())
            m_imprints.push_back(imprint);
    // Baselines count only when exactly one imprint is dragged, because draggedBaselineDrop reads
    // just the first one.
    const bool baselineMode = draggedImprints.size() == 1 && draggedImprints.front()
                              && draggedImprints.front()->isUsedWithBaselineGuides();
    for (const RZPDFImprintPtr &imprint : m_imprints) {
        if (!imprint->isUsedWithGuides())
            continue;
        const QRectF b = imprint->bounds();
        const double x = b.x(), y = b.y(), w = b.width(), h = b.height();
        // Left and right edges share one list, so a dragged left edge can also line up with
        // another object's right edge. The same goes for top and bottom edges in m_y.
        m_x.emplace_back(RZPDFGuide::LeftEdge, x, y, y + h, imprint);
        m_x.emplace_back(RZPDFGuide::RightEdge, x + w, y, y + h, imprint);
        m_cx.emplace_back(RZPDFGuide::HorizontalCentre, x + w / 2, y, y + h, imprint);
        m_y.emplace_back(RZPDFGuide::TopEdge, y + h, x, x + w, imprint);
        m_y.emplace_back(RZPDFGuide::BottomEdge, y, x, x + w, imprint);
        m_cy.emplace_back(RZPDFGuide::VerticalCentre, y + h / 2, x, x + w, imprint);
        // With y up the baseline is measured down from the top edge: for y 100, height 50 and a
        // distance of 12 it lies at 138.
        if (baselineMode && imprint->isUsedWithBaselineGuides())
            m_bl.emplace_back(RZPDFGuide::Baseline, y + h - imprint->distanceFromTopToBaselineGuide(), x, x + w,
                              imprint);
    }
    if (baselineMode)
        addBaselineGuides(baselines);
    // guidesFrom searches by bisection and needs sorted lists. m_bl is missing here because
    // addBaselineGuides has already sorted it, imprint baselines included.
    sortGuides(m_x);
    sortGuides(m_y);
    sortGuides(m_cx);
    sortGuides(m_cy);
}

void RZPDFGuides::addGuidesForBaselines(const TextLines &baselines)
{
    m_baselineOnlyMode = true;
    for (const RZPDFImprintPtr &imprint : m_imprints) {
        if (!imprint->isUsedWithGuides() || !imprint->isUsedWithBaselineGuides())
            continue;
        const QRectF b = imprint->bounds();
        m_bl.emplace_back(RZPDFGuide::Baseline, b.y() + b.height() - imprint->distanceFromTopToBaselineGuide(),
                          b.x(), b.x() + b.width(), imprint);
    }
    addBaselineGuides(baselines);
}

// Sorts the whole of m_bl at the end, even when no text lines come in, so callers add their
// imprint baselines before calling it.
void RZPDFGuides::addBaselineGuides(const TextLines &baselines)
{
    for (const TextLine &line : baselines)
        for (const QPointF &location : line.blobLocations)
            m_bl.emplace_back(RZPDFGuide::Baseline, location.y(), line.minX, line.maxX);
    sortGuides(m_bl);
}

// Bisects to the start of the tolerance band and walks on until a guide falls outside it. With
// tolerance 5, reference 100 and guides at 90, 96, 104 and 105, it skips 90, returns 96 and 104
// and stops at 105.
std::vector<RZPDFGuide> RZPDFGuides::guidesFrom(const std::vector<RZPDFGuide> &sorted,
                                                const RZPDFGuide &reference) const
{
    // The first guide not below the tolerance band around the reference.
    const auto first = std::partition_point(sorted.begin(), sorted.end(), [&](const RZPDFGuide &g) {
        return !matches(g, reference) && g.coordinate < reference.coordinate;
    });
    std::vector<RZPDFGuide> found;
    for (auto it = first; it != sorted.end() && matches(*it, reference); ++it)
        found.push_back(*it);
    return found;
}

// vEdge chooses which vertical guides are sought, along x, and hEdge which horizontal ones, along
// y. Moving uses AllEdges; the centre is left out when a single edge is asked for, as it is not
// what is being lined up.
void RZPDFGuides::calculateGuidesForRect(const QRectF &rect, int vEdge, int hEdge)
{
    m_bounds = rect;
    const double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    const auto append = [](std::vector<RZPDFGuide> &to, const std::vector<RZPDFGuide> &from) {
        to.insert(to.end(), from.begin(), from.end());
    };

    std::vector<RZPDFGuide> vertical;
    if (vEdge != HighEdge)
        append(vertical, guidesFrom(m_x, RZPDFGuide(RZPDFGuide::LeftEdge, x, 0, 0)));
    if (vEdge != LowEdge)
        append(vertical, guidesFrom(m_x, RZPDFGuide(RZPDFGuide::RightEdge, x + w, 0, 0)));
    if (vEdge == AllEdges)
        append(vertical, guidesFrom(m_cx, RZPDFGuide(RZPDFGuide::HorizontalCentre, x + w / 2, 0, 0)));
    // A guide can be listed twice when both edges are near it: for x 97, width 6 and a guide at
    // 100, the left edge at 97 and the right at 103 both match.
    m_verticalGuides = std::move(vertical);

    std::vector<RZPDFGuide> horizontal;
    if (hEdge != HighEdge)
        append(horizontal, guidesFrom(m_y, RZPDFGuide(RZPDFGuide::BottomEdge, y, 0, 0)));
    if (hEdge != LowEdge)
        append(horizontal, guidesFrom(m_y, RZPDFGuide(RZPDFGuide::TopEdge, y + h, 0, 0)));
    if (hEdge == AllEdges)
        append(horizontal, guidesFrom(m_cy, RZPDFGuide(RZPDFGuide::VerticalCentre, y + h / 2, 0, 0)));
    // Baselines are tried whatever hEdge says; an empty m_bl is the only thing that leaves them
    // out.
    if (!m_bl.empty())
        append(horizontal, guidesFrom(m_bl, RZPDFGuide(RZPDFGuide::Baseline, y + h - draggedBaselineDrop(), 0, 0)));
    m_horizontalGuides = std::move(horizontal);
}

namespace {

// The guide with the strictly smallest magnitude (so the first of equally
// near ones), its signed distance through `distance`; `measure` answers a
// guide's signed distance and magnitude.
std::optional<RZPDFGuide> closestOf(const std::vector<RZPDFGuide> &guides, double *distance,
                                    const std::function<std::pair<double, double>(const RZPDFGuide &)> &measure)
{
    // With no guides the result stays empty and the distance stays DBL_MAX, so a caller can
    // compare distances without checking for a guide first.
    std::optional<RZPDFGuide> best;
    double bestMagnitude = DBL_MAX, bestSigned = DBL_MAX;
    for (const RZPDFGuide &guide : guides) {
        const auto [d, magnitude] = measure(guide);
        if (magnitude < bestMagnitude) {
            bestMagnitude = magnitude;
            bestSigned = d;
            best = guide;
        }
    }
    if (distance)
        *distance = bestSigned;
    return best;
}

// The distance to the nearer of two edges; on a tie the high edge's.
std::pair<double, double> nearerEdge(double coordinate, double low, double high)
{
    // For edges 100 and 150, a coordinate of 102 gives 2 and -48, so the answer is 2 with
    // magnitude 2. The sign tells which way to move: adding the signed value to the edge puts it
    // on the guide.
    const double dl = coordinate - low, dh = coordinate - high;
    return {std::abs(dl) < std::abs(dh) ? dl : dh, std::min(std::abs(dl), std::abs(dh))};
}

} // namespace

// Chooses among the guides left by the last calculateGuidesForRect. A centre guide is measured
// from the rectangle's centre and an edge guide from whichever edge is nearer, so the distance is
// the shift that lines them up.
std::optional<RZPDFGuide> RZPDFGuides::closestVerticalGuide(double *distance) const
{
    const double x = m_bounds.x(), w = m_bounds.width();
    return closestOf(m_verticalGuides, distance, [x, w](const RZPDFGuide &guide) {
        if (guide.type == RZPDFGuide::HorizontalCentre) {
            const double d = guide.coordinate - (x + w / 2);
            return std::pair(d, std::abs(d));
        }
        return nearerEdge(guide.coordinate, x, x + w);
    });
}

std::optional<RZPDFGuide> RZPDFGuides::closestHorizontalGuide(double *distance) const
{
    const double y = m_bounds.y(), h = m_bounds.height();
    // This has to be the same reference calculateGuidesForRect searched with, or the distance
    // would not bring the text onto the baseline.
    const double baseline = y + h - draggedBaselineDrop();
    return closestOf(m_horizontalGuides, distance, [y, h, baseline](const RZPDFGuide &guide) {
        if (guide.type == RZPDFGuide::VerticalCentre || guide.type == RZPDFGuide::Baseline) {
            const double d = guide.coordinate - (guide.type == RZPDFGuide::VerticalCentre ? y + h / 2 : baseline);
            return std::pair(d, std::abs(d));
        }
        return nearerEdge(guide.coordinate, y, y + h);
    });
}

// Scans all of m_bl, independent of calculateGuidesForRect, treating the point as the top of the
// box whose baseline is sought.
std::optional<RZPDFGuide> RZPDFGuides::closestBaselineGuideToPoint(const QPointF &point, double *distance)
{
    // Storing the point as an empty rectangle makes drawingPathForGuide run its line to the point.
    // It also replaces the rectangle the other queries measure from.
    m_bounds = QRectF(point, QSizeF(0, 0));
    const double reference = point.y() - draggedBaselineDrop();
    std::optional<RZPDFGuide> best;
    double bestSigned = DBL_MAX;
    for (const RZPDFGuide &guide : m_bl) {
        const double d = guide.coordinate - reference;
        if (std::abs(d) < std::abs(bestSigned)) {
            bestSigned = d;
            best = guide;
        }
    }
    if (distance)
        *distance = bestSigned;
    return best;
}

// The line covers both the source and m_bounds. With bounds from x 50 to 150, a source from 200 to
// 300 and an offset of 10 along x, a horizontal guide is drawn from 60 to 310.
QPainterPath RZPDFGuides::drawingPathForGuide(const RZPDFGuide &guide, const QPointF &offset) const
{
    QPainterPath path;
    if (guide.isVertical()) {
        const double x = guide.coordinate + offset.x();
        path.moveTo(x, std::min(m_bounds.y(), guide.imprintStart) + offset.y());
        path.lineTo(x, std::max(m_bounds.y() + m_bounds.height(), guide.imprintEnd) + offset.y());
    } else {
        const double y = guide.coordinate + offset.y();
        path.moveTo(std::min(m_bounds.x(), guide.imprintStart) + offset.x(), y);
        path.lineTo(std::max(m_bounds.x() + m_bounds.width(), guide.imprintEnd) + offset.x(), y);
    }
    return path;
}

void RZPDFGuides::generateDrawingPathForGuides(const std::vector<RZPDFGuide> &guides, const QPointF &offset,
                                               const std::function<void(const QRectF &)> &redisplay)
{
    QPainterPath path;
    // The rectangles of the former lines are forgotten here, so setNeedsDisplayForGuidesIn must
    // run before this call if those lines are to be erased.
    m_drawingRectangles.clear();
    for (const RZPDFGuide &guide : guides) {
        const QPainterPath line = drawingPathForGuide(guide, offset);
        path.addPath(line);
        // A straight line's bounding rectangle has no width or no height; growing it gives an area
        // that covers the stroke.
        const QRectF rect = line.boundingRect().adjusted(-1, -1, 1, 1);
        m_drawingRectangles.push_back(rect);
        if (redisplay)
            redisplay(rect);
    }
    // Set even when no guides are given, so drawingPath() then holds an empty path; only
    // clearDrawingPath takes it back to no value.
    m_drawingPath = path;
}

void RZPDFGuides::setNeedsDisplayForGuidesIn(const std::function<void(const QRectF &)> &redisplay) const
{
    if (!redisplay)
        return;
    for (const QRectF &rect : m_drawingRectangles)
        redisplay(rect);
}

// Drops the remembered rectangles as well, so any redisplay that erases the lines has to be asked
// for beforehand.
void RZPDFGuides::clearDrawingPath()
{
    m_drawingPath.reset();
    m_drawingRectangles.clear();
}

QString RZPDFGuides::description() const
{
    const auto list = [](const std::vector<RZPDFGuide> &guides) {
        QStringList parts;
        for (const RZPDFGuide &guide : guides)
            parts << guide.description();
        return QStringLiteral("(") + parts.join(QStringLiteral(", ")) + QStringLiteral(")");
    };
    return QStringLiteral("<RZPDFGuides: X  Guides: %1 CX Guides: %2 Y  Guides: %3 CY Guides: %4 BL Guides: %5>")
        .arg(list(m_x), list(m_cx), list(m_y), list(m_cy), list(m_bl));
}
