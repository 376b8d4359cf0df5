/*
 * Turns a path into straight segments indexed by running distance, then maps a distance to a
 * segment, a point and a direction. The constructor fills the segment table; angles are added to
 * it on first request. A lookup takes two steps: lineSegmentAtDistance picks an index, then
 * pointAtDistance interpolates on that segment and can shift the point along a normal smoothed
 * over the neighbouring segments. Parallel baselines and underlines are built from the same calls.
 * Instances also form a list in which a node owns its successor and points back unowned, and the y
 * searches walk it forward, expecting ascending y.
 */
#include "geometry/RZBezierPathFlattener.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Splits a cubic until its control points lie within the flatness of the
// chord; the depth bound keeps degenerate input (NaN, huge values) finite.
void flattenCubic(QPainterPath &out, const QPointF &p0, const QPointF &c1, const QPointF &c2,
                  const QPointF &p3, int depth)
{
    const auto distanceToChord = [&](const QPointF &p) {
        const QPointF d = p3 - p0;
        const double len = std::hypot(d.x(), d.y());
        // With coinciding end points there is no chord direction to divide by, so the distance to
        // the shared point is used. A loop that returns to its start is therefore still split.
        if (len < 1e-12)
            return std::hypot(p.x() - p0.x(), p.y() - p0.y());
        return std::abs((p.x() - p0.x()) * d.y() - (p.y() - p0.y()) * d.x()) / len;
    };
    const double flat = std::max(distanceToChord(c1), distanceToChord(c2));
    // The negated comparison also holds when flat is NaN, so such a curve ends as one line instead
    // of recursing.
    if (depth >= 16 || !(flat > RZBezierPathFlattener::kFlatness)) {
        out.lineTo(p3);
        return;
    }
    // De Casteljau's split at the midpoint: mid lies on the curve, and the two halves share it as
    // end and start, so the emitted lines join without a gap.
    const QPointF a = (p0 + c1) / 2, b = (c1 + c2) / 2, c = (c2 + p3) / 2;
    const QPointF ab = (a + b) / 2, bc = (b + c) / 2, mid = (ab + bc) / 2;
    flattenCubic(out, p0, a, ab, mid, depth + 1);
    flattenCubic(out, mid, bc, c, p3, depth + 1);
}

} // namespace

QPainterPath RZBezierPathFlattener::flatten(const QPainterPath &path)
{
    QPainterPath out;
    QPointF current;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            out.moveTo(e);
            current = e;
            break;
        case QPainterPath::LineToElement:
            out.lineTo(e);
            current = e;
            break;
        case QPainterPath::CurveToElement:
            // A cubic occupies three consecutive elements: the first control point here, then the
            // second control point and the end point as data elements. The index skips those two
            // after use.
            if (i + 2 < path.elementCount()) {
                const QPointF c1 = e, c2 = path.elementAt(i + 1), end = path.elementAt(i + 2);
                flattenCubic(out, current, c1, c2, end, 0);
                current = end;
                i += 2;
            }
            break;
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    return out;
}

std::unique_ptr<RZBezierPathFlattener> RZBezierPathFlattener::init(const QPainterPath &path, float offset)
{
    return std::make_unique<RZBezierPathFlattener>(flatten(path), offset);
}

RZBezierPathFlattener::RZBezierPathFlattener(const QPainterPath &flatPath, float offset)
    : m_yOffset(offset)
{
    bool hasCurves = false;
    for (int i = 0; i < flatPath.elementCount() && !hasCurves; ++i)
        hasCurves = flatPath.elementAt(i).type == QPainterPath::CurveToElement;
    // Paths coming from init are already flat; this covers callers that hand a curve straight to
    // the constructor, since the loop below would pass over curve elements.
    m_flattenedPath = hasCurves ? flatten(flatPath) : flatPath;

    m_segments.reserve(size_t(m_flattenedPath.elementCount()));
    float total = 0;
    for (int i = 1; i < m_flattenedPath.elementCount(); ++i) {
        const QPainterPath::Element e = m_flattenedPath.elementAt(i);
        // A move starts a new subpath and adds no length, so distances run on across the gap.
        if (e.type != QPainterPath::LineToElement)
            continue;
        const QPointF start = m_flattenedPath.elementAt(i - 1);
        const QPointF end = e;
        // Dropping empty steps keeps later interpolation from dividing by a zero length.
        if (start == end)
            continue;
        const float dx = float(end.x() - start.x());
        const float dy = float(end.y() - start.y());
        LineSegment s;
        s.start = start;
        s.end = end;
        s.length = std::sqrt(dx * dx + dy * dy);
        // Each segment starts where the previous one ended in distance. For (0,0), (3,4), (3,10)
        // the lengths are 5 and 6, the start distances 0 and 5, and the total 11.
        s.startDistance = total;
        m_segments.push_back(s);
        total += s.length;
    }
}

RZBezierPathFlattener::~RZBezierPathFlattener()
{
    // Unlink iteratively so a long list cannot exhaust the stack.
    std::unique_ptr<RZBezierPathFlattener> next = std::move(m_next);
    // The assignment detaches the successor before it deletes the old node, so that node's own
    // destructor finds nothing left to unlink.
    while (next)
        next = std::move(next->m_next);
}

QPainterPath RZBezierPathFlattener::computePathFrom(const RZBezierPathFlattener &from, float offset)
{
    QPainterPath path;
    for (int i = 0; i < from.count(); ++i) {
        // One shifted point per segment start is enough, because the smoothed normal at a joint
        // stands for both segments meeting there.
        const QPointF p = from.pointAtDistance(from.lineSegment(i).startDistance, i, offset);
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    if (from.count() > 0) {
        if (from.pathIsClosed()) {
            path.closeSubpath();
        } else {
            const int last = from.count() - 1;
            // The end needs ignoreDrop: a distance equal to the full length would otherwise wrap
            // to 0 and be measured on the last segment.
            path.lineTo(from.pointAtDistance(from.length(), last, offset, true));
        }
    }
    return path;
}

RZBezierPathFlattener *RZBezierPathFlattener::createFrom(RZBezierPathFlattener *from, float y, float offset,
                                                         std::unique_ptr<RZBezierPathFlattener> &head)
{
    auto node = std::make_unique<RZBezierPathFlattener>(computePathFrom(*from, offset), offset);
    // The y must be set before linking, because linkAfter compares it. If it equals the y of a
    // linked `from`, that node is destroyed and the caller must go on with the returned pointer.
    node->m_yLocation = y;
    return linkAfter(std::move(node), from, head);
}

float RZBezierPathFlattener::length() const
{
    if (m_segments.empty())
        return 0;
    return m_segments.back().startDistance + m_segments.back().length;
}

bool RZBezierPathFlattener::pathIsClosed() const
{
    return !m_segments.empty() && m_segments.front().start == m_segments.back().end;
}

int RZBezierPathFlattener::lineSegmentAtDistance(float distance) const
{
    const int n = count();
    const float total = length();
    if (std::isnan(total) || total < 0.5f)
        return 0;
    float d = std::max(0.0f, distance);
    // Distances past the end wrap round, so with a length of 11 a distance of 25 becomes 3, and 11
    // itself becomes 0. Negative distances were clamped to 0 above.
    if (d >= total)
        d = d - std::trunc(d / total) * total;
    if (d == 0)
        return 0;
    int lo = 0, hi = n - 1, mid = (n - 1) / 2;
    // Binary search over half-open ranges, so a distance exactly on a joint belongs to the later
    // segment. The step bound ends the loop even if no range matches.
    for (int step = 0; step < n + 3; ++step) {
        const LineSegment &s = m_segments[size_t(mid)];
        if (s.startDistance <= d && d < s.startDistance + s.length)
            return mid;
        if (s.startDistance > d) {
            hi = mid;
            mid = lo + (mid - lo) / 2;
        } else {
            lo = mid;
            // Rounding up lets the search reach hi: from mid 0 with hi 1 it moves to 1, where
            // plain halving would stay at 0.
            mid = std::min(hi, mid + (hi + 1 - mid) / 2);
        }
    }
    return mid;
}

QPointF RZBezierPathFlattener::pointAtDistanceIgnoreDrop(float distance, int segment) const
{
    if (m_segments.empty())
        return {};
    const LineSegment &s = m_segments[size_t(std::clamp(segment, 0, count() - 1))];
    if (s.length == 0)
        return s.start;
    // The distance is measured from the path's start, not the segment's: 8 on a segment starting
    // at 5 with length 6 gives t = 0.5. Values outside the segment extrapolate along its line.
    const double t = (double(distance) - s.startDistance) / s.length;
    return s.start + t * (s.end - s.start);
}

QPointF RZBezierPathFlattener::pointAtDistance(float distance, int segment) const
{
    const float total = length();
    if (total > 0 && distance >= total)
        distance = distance - std::trunc(distance / total) * total;
    return pointAtDistanceIgnoreDrop(distance, segment);
}

QPointF RZBezierPathFlattener::pointAtDistance(float distance, int segment, float offset, bool ignoreDrop) const
{
    const QPointF p = ignoreDrop ? pointAtDistanceIgnoreDrop(distance, segment) : pointAtDistance(distance, segment);
    if (offset == 0 || m_segments.empty())
        return p;
    const double a = angleDegreesOfLineSegment(segment, p) * kPi / 180.0;
    // This is the direction turned by 90 degrees: on a segment running along +x, a positive offset
    // moves the point towards +y.
    return p + QPointF(-offset * std::sin(a), offset * std::cos(a));
}

float RZBezierPathFlattener::angleDegreesOfLineSegment(int index) const
{
    if (m_segments.empty())
        return 0;
    // The angle is cached inside a const method, hence the cast. It stays valid because segments
    // do not change after construction.
    LineSegment &s = const_cast<LineSegment &>(m_segments[size_t(std::clamp(index, 0, count() - 1))]);
    if (s.angle != kAngleNotComputed)
        return s.angle;
    // The length was rounded to float, so the ratio can slip just past 1, where acos would return
    // NaN.
    const double cosine = s.length > 0 ? std::clamp((s.end.x() - s.start.x()) / s.length, -1.0, 1.0) : 1.0;
    double a = std::acos(cosine) * 360.0 / (2 * kPi);
    if (s.end.y() > s.start.y() || (s.start.x() > s.end.x() && s.end.y() == s.start.y()))
        a = 360.0 - a;
    while (a < 0)
        a += 360.0;
    while (a > 360.0)
        a -= 360.0;
    // The result is the direction measured from +x towards +y: (3,4) gives about 53 and (3,-4)
    // about 307. A segment running exactly along +x gives 360, not 0.
    s.angle = float(360.0 - a);
    return s.angle;
}

float RZBezierPathFlattener::angleDegreesOfLineSegment(int index, const QPointF &p) const
{
    const int n = count();
    if (n == 0)
        return 0;
    index = std::clamp(index, 0, n - 1);
    // The first and last segments take each other as neighbours, whether or not the path is
    // closed.
    float a = angleDegreesOfLineSegment(index == 0 ? n - 1 : index - 1);
    float b = angleDegreesOfLineSegment(index);
    float c = angleDegreesOfLineSegment(index == n - 1 ? 0 : index + 1);
    // Plain averages across the 0/360 seam would point the opposite way. With 10, 350 and 20, b
    // becomes -10, so the start angle is 0 and the end angle 5.
    if (a < 90) {
        if (c > 270)
            c -= 360;
        if (b > 270)
            b -= 360;
    }
    if (a > 270 && (b < 90 || c < 90))
        a -= 360;
    if (b > 270 && c < 90)
        b -= 360;
    const float startAngle = (a + b) / 2;
    const float endAngle = (b + c) / 2;
    const LineSegment &s = m_segments[size_t(index)];
    const double dx = s.end.x() - s.start.x();
    const double dy = s.end.y() - s.start.y();
    // Measuring along the longer axis avoids dividing by a difference that is zero or close to it.
    const double t = std::abs(dx) > std::abs(dy) ? std::abs((p.x() - s.start.x()) / dx)
                                                 : std::abs((p.y() - s.start.y()) / dy);
    return float(startAngle + t * (endAngle - startAngle));
}

RZBezierPathFlattener *RZBezierPathFlattener::linkAfter(std::unique_ptr<RZBezierPathFlattener> node,
                                                        RZBezierPathFlattener *after,
                                                        std::unique_ptr<RZBezierPathFlattener> &head)
{
    RZBezierPathFlattener *n = node.get();
    if (!after) {
        // Whatever `node` already had as successor is discarded by this assignment, so pass a
        // single node, not a chain.
        n->m_next = std::move(head);
        head = std::move(node);
    } else {
        n->m_next = std::move(after->m_next);
        // Replacement needs `after` to be in the list, as head or with a predecessor; otherwise no
        // owner here could take the new node in its place.
        const bool replaces = after->m_yLocation == n->m_yLocation && (after->m_prev || head.get() == after);
        if (!replaces) {
            n->m_prev = after;
            after->m_next = std::move(node);
        } else {
            n->m_prev = after->m_prev;
            // Either assignment destroys `after`, whose next was taken above.
            if (n->m_prev)
                n->m_prev->m_next = std::move(node);
            else
                head = std::move(node);
        }
    }
    if (n->m_next)
        n->m_next->m_prev = n;
    return n;
}

RZBezierPathFlattener *RZBezierPathFlattener::lastPath()
{
    RZBezierPathFlattener *p = this;
    while (p->m_next)
        p = p->m_next.get();
    return p;
}

RZBezierPathFlattener *RZBezierPathFlattener::pathForLineAt(float y, float height)
{
    for (RZBezierPathFlattener *p = this; p; p = p->m_next.get()) {
        // Both values are compared exactly, so pass the same floats that were stored.
        if (p->m_yLocation == y && p->m_yOffset == height)
            return p;
    }
    return nullptr;
}

RZBezierPathFlattener *RZBezierPathFlattener::pathForYLocation(float y)
{
    for (RZBezierPathFlattener *p = this; p; p = p->m_next.get()) {
        if (y > p->m_yLocation - 0.5f && y < p->m_yLocation + 0.5f)
            return p;
        // The first node beyond y ends the search, and its predecessor is the answer. With nodes
        // at 10 and 30, y = 20 yields the one at 10, y = 2 also yields it for lack of a
        // predecessor, and y = 40 yields null.
        if (p->m_yLocation - 0.5f >= y)
            return p->m_prev ? p->m_prev : p;
    }
    return nullptr;
}

RZBezierPathFlattener *RZBezierPathFlattener::pathBeforeYLocation(float y)
{
    for (RZBezierPathFlattener *p = this; p; p = p->m_next.get()) {
        // Unlike pathForYLocation there is no half-unit tolerance, and null is returned when no
        // node lies strictly beyond y.
        if (p->m_yLocation > y)
            return p->m_prev ? p->m_prev : p;
    }
    return nullptr;
}

QPainterPath RZBezierPathFlattener::underlinePath(float from, float to, float baselineOffset) const
{
    QPainterPath path;
    if (m_segments.empty())
        return path;
    const int s = lineSegmentAtDistance(from);
    const int e = lineSegmentAtDistance(to);
    if (s > e)
        return path;
    bool first = true;
    for (int k = s; k <= e; ++k) {
        const LineSegment &seg = m_segments[size_t(k)];
        if (seg.startDistance > to)
            break;
        if (from > seg.startDistance + seg.length)
            continue;
        if (first) {
            path.moveTo(pointAtDistance(from, k, baselineOffset));
            // With segments 0 to 5 and 5 to 11, a stretch from 3 to 8 starts at 3, runs to 5, then
            // continues on the second segment to 8.
            first = false;
        } else {
            path.lineTo(pointAtDistance(seg.startDistance, k, baselineOffset));
        }
        // Without wrapping: an underline that reaches the very end of the
        // path must end there, not at its start.
        path.lineTo(pointAtDistance(std::min(to, seg.startDistance + seg.length), k, baselineOffset, true));
    }
    return path;
}

void RZBezierPathFlattener::underlineFrom(QPainter &painter, float from, float to, float baselineOffset,
                                          float width) const
{
    const QPainterPath path = underlinePath(from, to, baselineOffset);
    if (path.isEmpty())
        return;
    QPen pen = painter.pen();
    pen.setWidthF(width);
    // A flat cap keeps the stroke from reaching past `from` and `to`. The pen is a copy, so the
    // painter's own stays as it was.
    pen.setCapStyle(Qt::FlatCap);
    painter.strokePath(path, pen);
}

void RZBezierPathFlattener::drawToDistance(QPainter &painter, float distance) const
{
    painter.save();
    QPen pen(Qt::blue);
    pen.setWidthF(0.25);
    painter.setPen(pen);
    for (const LineSegment &s : m_segments) {
        // Segments are drawn whole, so the last one may run past `distance`.
        if (s.startDistance > distance)
            break;
        painter.drawLine(s.start, s.end);
    }
    painter.restore();
}

QString RZBezierPathFlattener::description() const
{
    QString text;
    for (const RZBezierPathFlattener *p = this; p; p = p->m_next.get()) {
        if (p != this)
            text += QStringLiteral("-> ");
        text += QString::asprintf("%.1f len(%.1f) ", double(p->m_yLocation), double(p->length()));
    }
    return text;
}
