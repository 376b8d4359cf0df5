#pragma once

#include "widgets/RZViewController.h"

#include <QList>
#include <QPointer>
#include <QRect>

class QSplitter;

// A view controller whose view is a split of child controllers (the
// document window's sidebar and canvas, the find window's query and
// results). The document is handed to every pane, and collapsing or
// expanding a pane grows or shrinks the window so the other panes keep
// their size and place on screen.
class RZSplitViewController : public RZViewController {
    Q_OBJECT
public:
    // Horizontal: panes side by side; vertical: panes stacked.
    explicit RZSplitViewController(Qt::Orientation orientation = Qt::Horizontal, QWidget *parent = nullptr);
    ~RZSplitViewController() override;

    QSplitter *splitView() const { return m_splitter; }
    Qt::Orientation orientation() const;

    // Appends a pane; the split takes ownership of `view`.
    void addSplitViewItem(QWidget *view, bool canCollapse = true);
    QList<QWidget *> splitViewItems() const;
    // The pane at `index` when it is a T, null when out of range; a pane of
    // another class is a programming error (std::logic_error).
    template <class T>
    T *splitViewItemAtIndex(int index) const
    {
        return checkedChild<T>("splitViewItems", index, splitViewItem(index));
    }

    void setRepresentedObject(platform::Document *document) override;

    // Whether collapsing a pane resizes the window; on unless turned off.
    bool canResizeWindow() const { return m_canResizeWindow; }
    void setCanResizeWindow(bool on) { m_canResizeWindow = on; }

    bool canCollapse(int index) const;
    bool isItemCollapsed(int index) const;
    // Collapses or expands one pane, reading the keyboard: Alt keeps the
    // window's frame, Shift animates a collapse that leaves the frame.
    void makeSplitViewItem(int index, bool collapsed);
    void makeSplitViewItem(int index, bool collapsed, Qt::KeyboardModifiers modifiers);

    // The window frame after a pane of `delta` pixels (positive when
    // collapsing, negative when expanding) changes state: side by side the
    // width changes, and the left edge moves with the first pane so the
    // other panes stay put on screen; stacked the height changes under a
    // fixed top edge. The result is moved back onto `screen` and cut to its
    // size.
    static QRect windowFrameForCollapse(const QRect &window, const QRect &screen, int delta,
                                        Qt::Orientation orientation, bool firstItem);

protected:
    // The panes the subclass expects, in order; more than these are logged.
    virtual QList<QWidget *> expectedSplitViewItems() const { return {}; }
    void viewWillAppear() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Item {
        QPointer<QWidget> view;
        bool canCollapse = true;
        bool collapsed = false;
        int savedExtent = 0; // the pane's size before it collapsed
    };
    QWidget *splitViewItem(int index) const;
    // Each pane's extent along the split, 0 for a collapsed pane.
    QList<int> currentSizes() const;
    void applyCollapse(int index, bool collapsed, const QList<int> &sizes);
    void animateCollapse(int index, bool collapsed, const QList<int> &sizes);

    QSplitter *m_splitter = nullptr;
    QList<Item> m_items;
    QList<int> m_pendingSizes; // applied at the split's next resize
    bool m_canResizeWindow = true;
};
