/*
 * Gives the geometry tests shared ways to compare points and rectangles within a tolerance, to
 * build and inspect paths, and to get a blank image to paint on. The comparisons return an
 * assertion result, so a failed EXPECT_TRUE prints both values.
 */
#pragma once

#include "geometry/RZBezierPath.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>

#include <vector>

namespace geometrytest {

// The tolerance holds for x and y separately, not for the distance between the points.
inline ::testing::AssertionResult near(const QPointF &actual, const QPointF &expected, qreal tolerance = 1e-3)
{
    if (std::abs(actual.x() - expected.x()) <= tolerance && std::abs(actual.y() - expected.y()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x() << ", " << actual.y() << ") is not ("
                                         << expected.x() << ", " << expected.y() << ")";
}

// Compares two opposite corners, so a width or height may differ by up to twice the tolerance.
inline ::testing::AssertionResult near(const QRectF &actual, const QRectF &expected, qreal tolerance = 1e-3)
{
    if (near(actual.topLeft(), expected.topLeft(), tolerance) && near(actual.bottomRight(), expected.bottomRight(), tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x() << ", " << actual.y() << ", " << actual.width()
                                         << ", " << actual.height() << ") is not (" << expected.x() << ", "
                                         << expected.y() << ", " << expected.width() << ", " << expected.height()
                                         << ")";
}

inline std::vector<RZBezierPath::ElementType> types(const RZBezierPath &path)
{
    std::vector<RZBezierPath::ElementType> list;
    for (const RZBezierPath::Element &e : path.elements())
        list.push_back(e.type);
    return list;
}

// The first point starts the subpath and the rest add lines. The path is left open.
inline RZBezierPath polyline(const std::vector<QPointF> &points)
{
    RZBezierPath path;
    for (const QPointF &p : points) {
        if (path.isEmpty())
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    return path;
}

// Signed area of the flattened path (positive when counter-clockwise, y up).
inline qreal signedArea(const RZBezierPath &path)
{
    const RZBezierPath flat = path.flattened();
    qreal area = 0;
    QPointF start, current;
    // Half the cross product of each edge; summed round a closed outline this gives its area.
    auto edge = [&](const QPointF &a, const QPointF &b) { area += (a.x() * b.y() - b.x() * a.y()) / 2; };
    for (const RZBezierPath::Element &e : flat.elements()) {
        if (e.type == RZBezierPath::ElementType::MoveTo) {
            // Closes the subpath before this one. At the first move both points are still (0, 0),
            // so nothing is added.
            edge(current, start);
            start = current = e.points[0];
            continue;
        }
        edge(current, e.endPoint());
        current = e.endPoint();
    }
    // The last subpath has no move after it to close it. If it already ended at its start, this
    // adds zero.
    edge(current, start);
    return area;
}

inline QImage whiteImage(int w, int h)
{
    // A new QImage has undefined pixels, so it must be filled before anything is drawn or sampled.
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}

} // namespace geometrytest
