/*
 * Extends a tree view over RZBookmarksOutlineModel with highlight marks and with expand and
 * collapse commands. Index pointers are read as KWPDFOutline entries, so a model storing anything
 * else there must not be set. rowsChanged tells listeners that rows were opened or closed, whether
 * in a single branch or by a command on all.
 */
#include "sidebars/RZBookmarksOutlineView.h"

#include "kwpdf/KWPDFOutline.h"
#include "platform/ActionState.h"
#include "sidebars/RZBookmarksOutlineModel.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <functional>

RZBookmarksOutlineView::RZBookmarksOutlineView(QWidget *parent) : QTreeView(parent)
{
    setHeaderHidden(true);
    setSortingEnabled(false);
    setUniformRowHeights(true);
    connect(this, &QTreeView::expanded, this, &RZBookmarksOutlineView::rowsChanged);
    connect(this, &QTreeView::collapsed, this, &RZBookmarksOutlineView::rowsChanged);

    // A row without children never counts. With a leaf and an open branch selected, expanding is
    // disabled and collapsing enabled.
    const auto anySelectedExpandable = [this](bool expandedWanted) {
        const QModelIndexList items = selectedItems();
        return std::any_of(items.begin(), items.end(), [&](const QModelIndex &i) {
            return model()->hasChildren(i) && isExpanded(i) == expandedWanted;
        });
    };
    addCommands({
        {QStringLiteral("expandSelectedItems:"),
         {[this](QAction *s) { expandSelectedItems(s); },
          [anySelectedExpandable](platform::ActionState &s) { s.enabled = anySelectedExpandable(false); }}},
        {QStringLiteral("collapseSelectedItems:"),
         {[this](QAction *s) { collapseSelectedItems(s); },
          [anySelectedExpandable](platform::ActionState &s) { s.enabled = anySelectedExpandable(true); }}},
        {QStringLiteral("expandAllItems:"), {[this](QAction *s) { expandAllItems(s); }, {}}},
        {QStringLiteral("collapseAllItems:"), {[this](QAction *s) { collapseAllItems(s); }, {}}},
    });
}

RZBookmarksOutlineModel *RZBookmarksOutlineView::outlineModel() const
{
    return qobject_cast<RZBookmarksOutlineModel *>(model());
}

// The pointers are kept to be compared in drawRow(), which does not follow them; the view does not
// own the entries.
void RZBookmarksOutlineView::setOutlinesToHighlight(const std::vector<const KWPDFOutline *> &outlines)
{
    m_highlight = outlines;
    viewport()->update();
}

QColor RZBookmarksOutlineView::markColor(bool activeWindow)
{
    return activeWindow ? QColor::fromRgbF(0.482f, 0.757f, 0.94f) : QColor::fromRgbF(0.85f, 0.85f, 0.85f);
}

// Walks the rows as displayed, so children of collapsed entries are left out. The pointers are
// borrowed, not owned.
std::vector<const KWPDFOutline *> RZBookmarksOutlineView::rowEntries() const
{
    std::vector<const KWPDFOutline *> out;
    RZBookmarksOutlineModel *m = outlineModel();
    if (!m)
        return out;
    for (QModelIndex i = m->index(0, 0); i.isValid(); i = indexBelow(i))
        out.push_back(static_cast<const KWPDFOutline *>(i.internalPointer()));
    return out;
}

// The selection model promises no order, so rows are sorted by their place on screen, top first.
QModelIndexList RZBookmarksOutlineView::selectedItems() const
{
    if (!selectionModel())
        return {};
    QModelIndexList rows = selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [this](const QModelIndex &a, const QModelIndex &b) {
        return visualRect(a).top() < visualRect(b).top();
    });
    return rows;
}

void RZBookmarksOutlineView::drawRow(QPainter *painter, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    // The base class paints first; otherwise the row could cover the mark.
    QTreeView::drawRow(painter, option, index);
    const auto *entry = static_cast<const KWPDFOutline *>(index.internalPointer());
    if (std::find(m_highlight.begin(), m_highlight.end(), entry) == m_highlight.end())
        return;
    painter->fillRect(QRect(option.rect.left(), option.rect.top(), markWidth, option.rect.height()),
                      markColor(window()->isActiveWindow()));
}

// markColor() depends on the window being active, so the marks need repainting when that changes.
void RZBookmarksOutlineView::changeEvent(QEvent *event)
{
    QTreeView::changeEvent(event);
    if (event->type() == QEvent::ActivationChange)
        viewport()->update();
}

void RZBookmarksOutlineView::expandSelectedItems(QAction *)
{
    for (const QModelIndex &i : selectedItems())
        expandRecursively(i);
}

void RZBookmarksOutlineView::collapseSelectedItems(QAction *)
{
    // Descendants close too, so reopening shows the branch closed below.
    std::function<void(const QModelIndex &, int)> close = [&](const QModelIndex &i, int depth) {
        // Ends the recursion in an outline nested more than 64 levels below a selected row.
        if (depth > 64)
            return;
        for (int r = 0; r < model()->rowCount(i); ++r)
            close(model()->index(r, 0, i), depth + 1);
        collapse(i);
    };
    for (const QModelIndex &i : selectedItems())
        close(i, 0);
}

// expandAll() does not emit expanded() for the rows it opens, so the connection made in the
// constructor stays silent and rowsChanged is sent by hand.
void RZBookmarksOutlineView::expandAllItems(QAction *)
{
    expandAll();
    emit rowsChanged();
}

void RZBookmarksOutlineView::collapseAllItems(QAction *)
{
    collapseAll();
    emit rowsChanged();
}
