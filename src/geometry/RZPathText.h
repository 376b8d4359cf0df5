#pragma once

#include "geometry/RZBezierPath.h"

#include <QString>
#include <QTransform>
#include <QVariantMap>

class RZSVGBezierPath;

// The path text: the line-based stored form of a set of bezier paths ("m",
// "l", "c" and "h" element lines, then "cap", "join" and "strokewidth", and
// "filled" and "stroked" for SVG paths), paths joined by "//\n". Stroke page
// objects keep their paths in it and the library keeps its drawn shapes in
// it.
class RZPathText {
public:
    // The text of one path.
    static QString pathStringFromBezier(const RZBezierPath &path);
    // The texts of the paths joined by "//\n"; a null string for none.
    static QString pathStringFromBezierPaths(const RZBezierPathList &paths);
    // One path per "//\n"-separated piece (an empty text gives one empty
    // path). A line is used only with the token count of its operator; a
    // control point that is not a number becomes the curve's end point, and
    // an element whose end point is not a number is left out. Every point is
    // mapped through `matrix`.
    static RZBezierPathList bezierPathsFromString(const QString &text, const QTransform &matrix = QTransform());
    // The union of the bounds of the paths that have elements, grown by
    // width/2 on every side; without such a path, (-w/2, -w/2, w, w).
    static QRectF boundsForPaths(const RZBezierPathList &paths, float strokeWidth);
    // boundsForPaths of the stored "path" at the stored "strokeWidth" (1.0
    // when absent).
    static QRectF boundsForDictionary(const QVariantMap &dictionary);
    // The path itself when it is an SVG path; else an SVG path with its
    // elements and line attributes, not filled and stroked.
    static RZSVGBezierPath convertToSVGBezier(const RZBezierPath &path);
};
