#pragma once

#include <QList>

#include <algorithm>
#include <iterator>
#include <optional>

class QAbstractItemModel;
class QItemSelectionModel;
class QModelIndex;

// Index paths in a tree of nodes: `roots` is the top-level list and
// `children(node)` answers a node's child list (any container with begin/end).
// Nodes are compared with ==.
namespace rztree {

using IndexPath = QList<int>;

// The node at `path`, or a value-initialised Node (nullptr for pointers) when
// the path leads nowhere.
template <typename Nodes, typename Children>
auto kw_objectAtIndexPath(const Nodes &roots, const IndexPath &path, Children children)
{
    using Node = std::decay_t<decltype(*std::begin(roots))>;
    if (path.isEmpty())
        return Node{};
    auto find = [](const auto &list, int index, Node &out) {
        if (index < 0 || index >= int(std::size(list)))
            return false;
        out = *std::next(std::begin(list), index);
        return true;
    };
    Node node{};
    if (!find(roots, path.first(), node))
        return Node{};
    for (qsizetype i = 1; i < path.size(); ++i) {
        decltype(auto) kids = children(node);
        Node next{};
        if (!find(kids, path.at(i), next))
            return Node{};
        node = next;
    }
    return node;
}

namespace detail {

template <typename Nodes, typename Node, typename Children>
std::optional<IndexPath> indexPathFrom(const Nodes &nodes, const IndexPath &parent, const Node &object,
                                       Children &children)
{
    std::optional<IndexPath> result;
    for (const auto &node : nodes) {
        const bool isObject = node == object;
        decltype(auto) kids = children(node);
        if (!isObject && std::begin(kids) == std::end(kids))
            continue;
        IndexPath path = parent;
        // A node listed twice is reached by its first place.
        path.append(int(std::distance(std::begin(nodes), std::find(std::begin(nodes), std::end(nodes), node))));
        if (isObject)
            return path;
        if (auto found = indexPathFrom(kids, path, object, children))
            result = std::move(found); // a later match replaces it
    }
    return result;
}

} // namespace detail

// The index path of `object`, or nothing when it is not in the tree. A node
// equal to the object answers at once on its own level, but when the object
// lies in several subtrees the last one found wins.
template <typename Nodes, typename Node, typename Children>
std::optional<IndexPath> indexPathToObject(const Nodes &roots, const Node &object, Children children)
{
    return detail::indexPathFrom(roots, IndexPath{}, object, children);
}

// Index paths of the objects found, in the order of `objects`.
template <typename Nodes, typename Objects, typename Children>
QList<IndexPath> indexPathsToObjects(const Nodes &roots, const Objects &objects, Children children)
{
    QList<IndexPath> paths;
    for (const auto &object : objects) {
        if (auto path = detail::indexPathFrom(roots, IndexPath{}, object, children))
            paths.append(*path);
    }
    return paths;
}

// For a Qt model that mirrors the tree row for row.
QModelIndex modelIndexAtIndexPath(const QAbstractItemModel *model, const IndexPath &path);
// Replaces the selection with the rows at `paths` (paths leading nowhere are skipped).
void setSelectedIndexPaths(QItemSelectionModel *selection, const QList<IndexPath> &paths);

// Selects the rows of the objects found in the tree, and only those.
template <typename Nodes, typename Objects, typename Children>
void setSelectedObjects(QItemSelectionModel *selection, const Nodes &roots, const Objects &objects,
                        Children children)
{
    setSelectedIndexPaths(selection, indexPathsToObjects(roots, objects, children));
}

} // namespace rztree
