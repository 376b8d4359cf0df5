/*
 * Checks the search for objects in a tree and the way back from an index path to an object or a
 * model index. An index path lists the child positions from the top level down, so {0, 1} is the
 * second child of the first root. The functions know nothing of the node type; they get the
 * children through the kids callback. The selection test joins both directions: objects become
 * index paths, and these become rows of a model with the same shape.
 */
#include "foundation/RZTree.h"

#include <gtest/gtest.h>

#include "AppTestPrinters.h"

#include <QItemSelectionModel>
#include <QStandardItemModel>

#include <memory>

using rztree::IndexPath;

namespace {

// Does not own its children, so one node may hang in several places.
struct Node {
    QString name;
    QList<Node *> children;
};

// Owns the nodes apart from the links between them. Each node is allocated on its own, so pointers
// to it stay valid while the vector grows.
struct Tree {
    Node *add(const char *name, Node *parent = nullptr)
    {
        nodes.push_back(std::make_unique<Node>(Node{QString::fromUtf8(name), {}}));
        Node *n = nodes.back().get();
        (parent ? parent->children : roots).append(n);
        return n;
    }
    std::vector<std::unique_ptr<Node>> nodes;
    QList<Node *> roots;
};

// With the return type left out, the lambda would return a copy of the list instead of a reference
// to it.
const auto kids = [](const Node *n) -> const QList<Node *> & { return n->children; };

} // namespace

TEST(RZTree, IndexPathsAndLastMatchWins)
{
    // A ─ A1
    //   └ A2 ─ X
    // B
    // C ─ X          (X shared: the last place found wins)
    // D ─ E          (E also at the top level after D)
    // E
    Tree t;
    Node *a = t.add("A");
    t.add("A1", a);
    Node *a2 = t.add("A2", a);
    Node *x = t.add("X");
    // add() put X among the roots; it is taken out again so that it hangs under A2 and C alone.
    t.roots.removeLast();
    a2->children.append(x);
    Node *b = t.add("B");
    Node *c = t.add("C");
    c->children.append(x);
    Node *d = t.add("D");
    Node *e = t.add("E");
    d->children.append(e);
    Node stranger{QStringLiteral("stranger"), {}};

    const struct {
        Node *object;
        std::optional<IndexPath> expected;
    } cases[] = {
        {b, IndexPath{1}},         // top level: one element
        {x, IndexPath{2, 0}},      // in A2 and in C: C's, found last
        {e, IndexPath{4}},         // D's child first, then the later top-level node
        {a2, IndexPath{0, 1}},
        {&stranger, std::nullopt},
    };
    for (const auto &cs : cases)
        EXPECT_EQ(rztree::indexPathToObject(t.roots, cs.object, kids), cs.expected) << qPrintable(cs.object->name);

    // Found at once on its own level, before a later subtree is searched.
    QList<Node *> roots2{e, d};
    // E is also at {1, 0} under D here, but the match at position 0 ends the search before D is
    // entered.
    EXPECT_EQ(rztree::indexPathToObject(roots2, e, kids), IndexPath{0});

    // Objects that are not in the tree are left out, and the paths keep the order of the objects
    // asked for: C, then B.
    EXPECT_EQ(rztree::indexPathsToObjects(t.roots, QList<Node *>{c, &stranger, b}, kids),
              (QList<IndexPath>{{2}, {1}}));
}

TEST(RZTree, ObjectAtIndexPath)
{
    Tree t;
    Node *a = t.add("A");
    Node *a1 = t.add("A1", a);
    Node *a1x = t.add("A1x", a1);
    // An empty path, a position past the end, a negative one and a step below a leaf all give
    // null.
    const struct {
        IndexPath path;
        Node *expected;
    } cases[] = {
        {{0}, a}, {{0, 0, 0}, a1x}, {{}, nullptr}, {{1}, nullptr}, {{0, 1}, nullptr}, {{-1}, nullptr},
        {{0, 0, 0, 0}, nullptr},
    };
    for (const auto &cs : cases)
        EXPECT_EQ(rztree::kw_objectAtIndexPath(t.roots, cs.path, kids), cs.expected) << cs.path.size();
}

TEST(RZTree, SelectsTheRowsOfFoundObjects)
{
    Tree t;
    Node *a = t.add("A");
    Node *a1 = t.add("A1", a);
    Node *b = t.add("B");
    QStandardItemModel model;
    // Copies the two levels of the tree into the model row by row, so an index path means the same
    // place in both.
    for (Node *root : t.roots) {
        auto *row = new QStandardItem(root->name);
        for (Node *child : root->children)
            row->appendRow(new QStandardItem(child->name));
        model.appendRow(row);
    }
    QItemSelectionModel selection(&model);
    // A is selected beforehand to show that the new selection replaces the old one instead of
    // adding to it.
    selection.select(model.index(0, 0), QItemSelectionModel::Select);

    Node stranger;
    rztree::setSelectedObjects(&selection, t.roots, QList<Node *>{a1, &stranger, b}, kids);
    QStringList selected;
    for (const QModelIndex &i : selection.selectedRows())
        selected << i.data().toString();
    // Sorted because the order of selectedRows() is not part of what is tested.
    selected.sort();
    EXPECT_EQ(selected, (QStringList{"A1", "B"}));
    EXPECT_EQ(rztree::modelIndexAtIndexPath(&model, {0, 0}).data().toString(), QStringLiteral("A1"));
    EXPECT_FALSE(rztree::modelIndexAtIndexPath(&model, {5}).isValid());
}
