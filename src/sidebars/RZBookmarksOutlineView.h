#pragma once

#include "platform/Responder.h"

#include <QTreeView>

#include <vector>

class KWPDFOutline;
class RZBookmarksOutlineModel;

// The outline list: the engine outline's rows, with a narrow bar at the left
// of the rows whose sections are on screen (blue while the window is
// active, light grey otherwise), and the expand and collapse commands.
// Every change of the shown rows is reported with rowsChanged(), so the
// owner can keep the entries in destination order.
class RZBookmarksOutlineView : public QTreeView, public platform::Responder {
    Q_OBJECT
public:
    static constexpr int markWidth = 5;

    explicit RZBookmarksOutlineView(QWidget *parent = nullptr);

    RZBookmarksOutlineModel *outlineModel() const;
    // Compared by identity.
    const std::vector<const KWPDFOutline *> &outlinesToHighlight() const { return m_highlight; }
    void setOutlinesToHighlight(const std::vector<const KWPDFOutline *> &outlines);
    static QColor markColor(bool activeWindow);

    // The entries of every row (collapsed branches have no rows), top to bottom.
    std::vector<const KWPDFOutline *> rowEntries() const;
    QModelIndexList selectedItems() const;

    void expandSelectedItems(QAction *sender = nullptr);
    void collapseSelectedItems(QAction *sender = nullptr);
    void expandAllItems(QAction *sender = nullptr);
    void collapseAllItems(QAction *sender = nullptr);

signals:
    void rowsChanged();

protected:
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void changeEvent(QEvent *event) override;

private:
    std::vector<const KWPDFOutline *> m_highlight;
};
