/*
 * Imports an SVG drawing as a tree of named groups and paths, and sorts that tree into marks.
 * importData parses the XML and walks it with processItem, which adds a group for a g element and
 * a path for a shape that shapeOf knows. Numbers are checked for each shape and then for the
 * extent of the whole drawing before the tree is stored in m_tree. marksToArrayOfDicts later reads
 * m_tree two levels deep, taking marks from the top level and their parts from the level below.
 */
#include "geometry/svg/RZSVGImporter.h"

#include "foundation/KWLogging.h"
#include "foundation/RZString.h"
#include "foundation/RZStringNumbers.h"
#include "geometry/svg/RZPathSVGData.h"
#include "geometry/svg/RZSVGGroup.h"
#include "geometry/svg/RZSVGPath.h"
#include "geometry/svg/RZXMLData.h"
#include "geometry/svg/RZXMLParser.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// A namespaced name arrives as "URI|local".
bool nameMatches(const QString &name, QStringView word)
{
    // The bar must stand right before the word, so "uri|path" matches "path" but "mypath" does
    // not. The size test keeps the index of that character from falling below zero.
    return name == word || (name.endsWith(word) && name.size() > word.size()
                            && name.at(name.size() - word.size() - 1) == u'|');
}

float number(const RZXMLData &element, const QString &key)
{
    return rzstring::floatValue(element.objectForKey(key));
}

// No value means that the element is not a known shape. A known shape without usable data gives an
// empty path instead, which processItem still adds to the tree.
std::optional<RZSVGBezierPath> shapeOf(const RZXMLData &element)
{
    const QString &name = element.nodeString();
    if (nameMatches(name, u"path"))
        return rzpath::bezierPathWithSVGPathDataString(element.objectForKey(QStringLiteral("d")));
    if (nameMatches(name, u"polyline"))
        return rzpath::bezierPathWithPolylineDataString(element.objectForKey(QStringLiteral("points")));
    if (nameMatches(name, u"line")) {
        RZSVGBezierPath path;
        path.moveTo(QPointF(number(element, QStringLiteral("x1")), number(element, QStringLiteral("y1"))));
        path.lineTo(QPointF(number(element, QStringLiteral("x2")), number(element, QStringLiteral("y2"))));
        return path;
    }
    if (nameMatches(name, u"circle")) {
        const float r = number(element, QStringLiteral("r"));
        // The oval is described by its bounding box: centre (10, 10) and radius 4 give a square
        // from (6, 6) with sides of 8.
        const QRectF rect(number(element, QStringLiteral("cx")) - r, number(element, QStringLiteral("cy")) - r,
                          2 * r, 2 * r);
        RZSVGBezierPath path;
        path.appendBezierPath(RZBezierPath::bezierPathWithOvalInRect(rect));
        return path;
    }
    return std::nullopt;
}

// Numbers too large for the drawing code (1e39, say) would reach it as
// infinities and not-a-numbers.
bool isFinite(const RZBezierPath &path)
{
    if (!std::isfinite(path.lineWidth()))
        return false;
    for (const RZBezierPath::Element &e : path.elements())
        for (const QPointF &p : e.points)
            if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
                return false;
    return true;
}

// Every point of a shape may be finite while the drawing's width is not
// (from -1e308 to 1e308): whoever sizes or places the drawing would meet
// infinities.
bool hasFiniteExtent(const RZSVGGroup &tree)
{
    RZBezierPathList paths;
    tree.collectPathsIn(paths);
    // The first path with elements sets the box instead of widening it; otherwise the origin would
    // count as part of the drawing. Without such a path the zeros stay and the extent is 0, so an
    // empty drawing passes.
    double left = 0, top = 0, right = 0, bottom = 0;
    bool first = true;
    for (const RZBezierPath &path : paths) {
        if (path.isEmpty())
            continue;
        const QRectF bounds = path.bounds();
        left = first ? bounds.left() : std::min(left, bounds.left());
        top = first ? bounds.top() : std::min(top, bounds.top());
        right = first ? bounds.right() : std::max(right, bounds.right());
        bottom = first ? bounds.bottom() : std::max(bottom, bounds.bottom());
        first = false;
    }
    return std::isfinite(right - left) && std::isfinite(bottom - top);
}

// Width, cap and join keep the values of the new path when their attribute is absent. A cap or
// join that is present but not recognised becomes butt or miter.
void applyLineAttributes(const RZXMLData &element, RZSVGBezierPath &path)
{
    if (element.hasKey(QStringLiteral("stroke-width")))
        path.setLineWidth(number(element, QStringLiteral("stroke-width")));
    if (element.hasKey(QStringLiteral("stroke-linecap"))) {
        const QString cap = element.objectForKey(QStringLiteral("stroke-linecap"));
        path.setLineCapStyle(rzstring::isEqualToStringIgnoreCase(cap, QStringLiteral("round"))
                                 ? RZBezierPath::LineCap::Round
                             : rzstring::isEqualToStringIgnoreCase(cap, QStringLiteral("square"))
                                 ? RZBezierPath::LineCap::Square
                                 : RZBezierPath::LineCap::Butt);
    }
    if (element.hasKey(QStringLiteral("stroke-linejoin"))) {
        const QString join = element.objectForKey(QStringLiteral("stroke-linejoin"));
        path.setLineJoinStyle(rzstring::isEqualToStringIgnoreCase(join, QStringLiteral("round"))
                                  ? RZBezierPath::LineJoin::Round
                              : rzstring::isEqualToStringIgnoreCase(join, QStringLiteral("bevel"))
                                  ? RZBezierPath::LineJoin::Bevel
                                  : RZBezierPath::LineJoin::Miter);
    }
    // Only the exact lower-case word "none" turns a flag off; any other value, such as a colour,
    // turns it on. Both flags are set on every call, so the constructor's defaults do not survive.
    path.setStroke(element.objectForKey(QStringLiteral("stroke")) != QLatin1String("none"));
    path.setFilled(element.objectForKey(QStringLiteral("fill")) != QLatin1String("none"));
}

} // namespace

RZSVGImporter::RZSVGImporter() = default;
RZSVGImporter::~RZSVGImporter() = default;

// On false, m_tree keeps the drawing of an earlier import, because the new tree is moved in only
// after the last check. Parsed XML whose root is neither svg nor g answers true but leaves m_tree
// null, so there are no marks.
bool RZSVGImporter::importData(const QByteArray &data)
{
    const std::unique_ptr<RZXMLParser> parser = RZXMLParser::parse(data);
    if (!parser) {
        KWLog(QStringLiteral("error reading SVG xml data"));
        return false;
    }
    const RZXMLData *root = parser->root();
    // A drawing is a root svg element or group; a lone shape has no group to
    // go into.
    std::unique_ptr<RZSVGGroup> tree;
    if (root && (nameMatches(root->nodeString(), u"svg") || nameMatches(root->nodeString(), u"g"))) {
        tree = std::make_unique<RZSVGGroup>(QStringLiteral(""));
        for (int i = 0; i < root->childCount(); ++i)
            processItem(*root->childAtIndex(i), *tree);
        if (!hasFiniteExtent(*tree)) {
            KWLog(QStringLiteral("SVG drawing wider or taller than numbers reach"));
            return false;
        }
    }
    m_tree = std::move(tree);
    return true;
}

// Recurses through g elements and adds each group before its children, even if none of them turns
// out usable. Any other element that is not a known shape is dropped together with its children.
void RZSVGImporter::processItem(const RZXMLData &element, RZSVGGroup &parent)
{
    if (nameMatches(element.nodeString(), u"g")) {
        RZSVGGroup *group = RZSVGGroup::groupNamed(element.objectForKey(QStringLiteral("id")), parent);
        for (int i = 0; i < element.childCount(); ++i)
            processItem(*element.childAtIndex(i), *group);
        return;
    }
    std::optional<RZSVGBezierPath> path = shapeOf(element);
    if (!path)
        return;
    // Must come before isFinite(), which also tests the line width set here.
    applyLineAttributes(element, *path);
    if (!isFinite(*path)) {
        KWLog(QStringLiteral("SVG shape \"%1\" out of range (ignored)").arg(element.objectForKey(QStringLiteral("id"))));
        return;
    }
    RZSVGPath::pathNamed(element.objectForKey(QStringLiteral("id")), parent, *path);
}

// Each top-level node gives a mark, even when its lists stay empty. Without a tree the answer is
// an empty list.
QList<RZSVGMark> RZSVGImporter::marksToArrayOfDicts() const
{
    QList<RZSVGMark> marks;
    if (!m_tree)
        return marks;
    for (const auto &node : m_tree->items()) {
        RZSVGMark mark;
        mark.name = node->name();
        for (const auto &child : node->items()) {
            const QString &name = child->name();
            // A child without a name is left out silently, while one with an unknown first letter
            // is logged.
            if (name.isEmpty())
                continue;
            // Only the first letter decides, and its case counts: "e2" goes to editing, "E2" to
            // none of the lists.
            QList<RZBezierPathList> *list = name.startsWith(u'e') ? &mark.editing
                                            : name.startsWith(u'p') ? &mark.proofreading
                                            : name.startsWith(u'm') ? &mark.margin
                                                                    : nullptr;
            if (!list) {
                KWLog(QStringLiteral("don't know how to categorize: %1").arg(name));
                continue;
            }
            // A child adds one entry holding all the paths below it: a group of three paths makes
            // one entry of three, and a group without paths makes an empty entry.
            RZBezierPathList paths;
            child->collectPathsIn(paths);
            list->append(paths);
        }
        marks.append(mark);
    }
    return marks;
}
