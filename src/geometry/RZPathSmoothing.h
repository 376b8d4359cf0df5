#pragma once

#include "geometry/RZBezierPath.h"

namespace rzpath {

// A freehand polyline replaced by a short chain of cubic curves that stays
// within 2 points of every point of its move and line elements (curves and
// closes add no points; several subpaths become one chain). Fewer than two
// points give a 0.1 dot centred on the point; no point gives an empty path.
RZBezierPath smoothPath(const RZBezierPath &path);

} // namespace rzpath
