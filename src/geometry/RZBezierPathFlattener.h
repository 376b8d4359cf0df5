#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QString>

#include <memory>
#include <vector>

class QPainter;

// One text line's baseline as a chain of straight segments with cumulative
// lengths. Answers which segment and which point lie at a distance along the
// path and which way the path runs there, smoothed across joints. The text
// view keeps one per laid-out line in a list ordered by the line's y.
class RZBezierPathFlattener {
public:
    struct LineSegment {
        QPointF start;
        QPointF end;
        float length = 0;
        float startDistance = 0;
        float angle = kAngleNotComputed;
    };
    static constexpr float kAngleNotComputed = -9999.0f;
    static constexpr double kFlatness = 0.15;

    // Flattens any path (curves become lines within kFlatness) and builds
    // the segments of the result.
    static std::unique_ptr<RZBezierPathFlattener> init(const QPainterPath &path, float offset);
    // Builds the segments of a path that holds only moves and lines.
    RZBezierPathFlattener(const QPainterPath &flatPath, float offset);
    ~RZBezierPathFlattener();

    RZBezierPathFlattener(const RZBezierPathFlattener &) = delete;
    RZBezierPathFlattener &operator=(const RZBezierPathFlattener &) = delete;

    // A flattener parallel to `from` at a sideways offset, linked after it.
    static RZBezierPathFlattener *createFrom(RZBezierPathFlattener *from, float y, float offset,
                                             std::unique_ptr<RZBezierPathFlattener> &head);
    static QPainterPath computePathFrom(const RZBezierPathFlattener &from, float offset);

    const QPainterPath &flattenedPath() const { return m_flattenedPath; }
    int count() const { return int(m_segments.size()); }
    float length() const;
    const LineSegment &lineSegment(int index) const { return m_segments[size_t(index)]; }
    float lengthOfLineSegment(int index) const { return m_segments[size_t(index)].length; }
    bool pathIsClosed() const;

    int lineSegmentAtDistance(float distance) const;
    QPointF pointAtDistance(float distance, int segment) const;
    QPointF pointAtDistanceIgnoreDrop(float distance, int segment) const;
    QPointF pointAtDistance(float distance, int segment, float offset, bool ignoreDrop = false) const;

    float angleDegreesOfLineSegment(int index) const;
    float angleDegreesOfLineSegment(int index, const QPointF &pointBasis) const;

    // Links `node` into the list behind `after`. When both share a y, `node`
    // replaces `after` (which is destroyed); `head` owns the first flattener.
    static RZBezierPathFlattener *linkAfter(std::unique_ptr<RZBezierPathFlattener> node,
                                            RZBezierPathFlattener *after,
                                            std::unique_ptr<RZBezierPathFlattener> &head);
    RZBezierPathFlattener *nextPath() const { return m_next.get(); }
    RZBezierPathFlattener *prevPath() const { return m_prev; }
    RZBezierPathFlattener *lastPath();
    float yLocation() const { return m_yLocation; }
    void setYLocation(float y) { m_yLocation = y; }
    float yOffset() const { return m_yOffset; }
    void setYOffset(float offset) { m_yOffset = offset; }

    RZBezierPathFlattener *pathForLineAt(float y, float height);
    RZBezierPathFlattener *pathForYLocation(float y);
    RZBezierPathFlattener *pathBeforeYLocation(float y);

    // Strokes, in the painter's pen colour, the stretch of the baseline from
    // distance `from` to `to`, moved sideways by `baselineOffset`.
    void underlineFrom(QPainter &painter, float from, float to, float baselineOffset, float width) const;
    QPainterPath underlinePath(float from, float to, float baselineOffset) const;
    void drawToDistance(QPainter &painter, float distance) const;
    QString description() const;

private:
    static QPainterPath flatten(const QPainterPath &path);

    QPainterPath m_flattenedPath;
    std::vector<LineSegment> m_segments;
    float m_yLocation = 0;
    float m_yOffset = 0;
    std::unique_ptr<RZBezierPathFlattener> m_next;
    RZBezierPathFlattener *m_prev = nullptr;
};
