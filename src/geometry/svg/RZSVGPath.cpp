/*
 * Adds a shape to the group tree as a node that lists its own path before handing on to the
 * group's collecting code.
 */
#include "geometry/svg/RZSVGPath.h"

RZSVGPath *RZSVGPath::pathNamed(const QString &name, RZSVGGroup &parent, const RZSVGBezierPath &path)
{
    return static_cast<RZSVGPath *>(parent.addChild(std::make_unique<RZSVGPath>(name, path)));
}

RZSVGPath::RZSVGPath(const QString &name, const RZSVGBezierPath &path)
    : RZSVGGroup(name)
    , m_path(path)
{
}

void RZSVGPath::collectPathsIn(RZBezierPathList &paths) const
{
    paths.push_back(m_path);
    RZSVGGroup::collectPathsIn(paths);
}
