#pragma once

#include "widgets/RZViewController.h"

class RZEditingBar;
class RZPDFDocDisplay;

// Holds the editing bar in the row under the document window's toolbar.
// The window controller keeps it while it is taken off the window, so
// toggling keeps its state.
class RZEditingBarViewController : public RZViewController {
    Q_OBJECT
public:
    explicit RZEditingBarViewController(QWidget *parent = nullptr);

    // Collapsed: taken off the window.
    bool isCollapsed() const { return m_collapsed; }
    void setCollapsed(bool collapsed) { m_collapsed = collapsed; }

    RZEditingBar *editingBar() const { return m_editingBar; }
    // The window's document view, once it is set up.
    void setDocDisplay(RZPDFDocDisplay *view);

private:
    RZEditingBar *m_editingBar = nullptr;
    bool m_collapsed = false;
};
