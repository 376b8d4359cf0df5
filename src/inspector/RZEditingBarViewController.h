#pragma once

#include "widgets/RZViewController.h"

// The editing bar shown in the row under the document window's toolbar,
// until the inspector subsystem supplies it. The window controller keeps it
// while it is taken off the window, so toggling keeps its state.
class RZEditingBarViewController : public RZViewController {
    Q_OBJECT
public:
    explicit RZEditingBarViewController(QWidget *parent = nullptr);

    // Collapsed: taken off the window.
    bool isCollapsed() const { return m_collapsed; }
    void setCollapsed(bool collapsed) { m_collapsed = collapsed; }

private:
    bool m_collapsed = false;
};
