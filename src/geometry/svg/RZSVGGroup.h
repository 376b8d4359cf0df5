#pragma once

#include "geometry/RZBezierPath.h"

#include <QString>

#include <memory>
#include <vector>

// A named node of an imported SVG drawing: a group owns its child groups and
// paths in document order.
class RZSVGGroup {
public:
    // A new group named by the decoded `name` (decodedName()), added to
    // `parent`, which owns it.
    static RZSVGGroup *groupNamed(const QString &name, RZSVGGroup &parent);

    explicit RZSVGGroup(const QString &name = QString());
    virtual ~RZSVGGroup();
    RZSVGGroup(const RZSVGGroup &) = delete;
    RZSVGGroup &operator=(const RZSVGGroup &) = delete;

    // Takes `child`; answers it.
    RZSVGGroup *addChild(std::unique_ptr<RZSVGGroup> child);
    const std::vector<std::unique_ptr<RZSVGGroup>> &items() const { return m_items; }
    const QString &name() const { return m_name; }
    // Appends the node's own path (for a path node) and then those of its
    // children in order: depth first, in document order.
    virtual void collectPathsIn(RZBezierPathList &paths) const;

    // An SVG editor's escaped id made readable: "_x" and hexadecimal digits
    // up to the next "_" (or the end) become the character of that code, and
    // every other "_" a blank. Escapes that decode to code 0 or to half of a
    // surrogate pair are dropped.
    static QString decodedName(const QString &name);

private:
    QString m_name;
    std::vector<std::unique_ptr<RZSVGGroup>> m_items;
};
