#pragma once

#include "geometry/RZSVGBezierPath.h"
#include "geometry/svg/RZSVGGroup.h"

// A drawn shape of an imported SVG drawing, named by its id as it is.
class RZSVGPath : public RZSVGGroup {
public:
    // A new node added to `parent`, which owns it.
    static RZSVGPath *pathNamed(const QString &name, RZSVGGroup &parent, const RZSVGBezierPath &path);

    RZSVGPath(const QString &name, const RZSVGBezierPath &path);

    const RZSVGBezierPath &bezierPath() const { return m_path; }
    void collectPathsIn(RZBezierPathList &paths) const override;

private:
    RZSVGBezierPath m_path;
};
