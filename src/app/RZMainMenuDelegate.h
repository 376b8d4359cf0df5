#pragma once

#include <QObject>
#include <QPointer>

class QAction;
class QMenu;

namespace platform {
class DocumentController;
}

// Keeps the band of menu items that follow the kind of the current document
// in step: the View and Go menus' items tagged 1000-1999 (the portfolio
// window's commands) show only for a portfolio, and the number shortcuts of
// tags 1000-1002 move between the Tools menu (PDF documents, or none) and
// the View and Go menus (portfolios). Each menu is updated right before it
// opens, and all three when another window becomes current, so the number
// shortcuts follow the window in front. It also restores the Copy item.
class RZMainMenuDelegate : public QObject {
    Q_OBJECT
public:
    explicit RZMainMenuDelegate(QObject *parent = nullptr);

    void setDocumentController(platform::DocumentController *controller);
    // Menus are followed from the moment they are set; set them before the
    // command validation attaches to them, so validation sees the update.
    void setViewMenu(QMenu *menu);
    void setToolsMenu(QMenu *menu);
    void setGoMenu(QMenu *menu);
    void setEditMenu(QMenu *menu);
    void setMenuItemForCopy(QAction *item);

    // Before `menu` opens: the Copy item for the Edit menu, then the bands of
    // all three menus by the kind of the current document.
    void menuNeedsUpdate(QMenu *menu);
    // For each item of `menu` itself (not its submenus) tagged 1000-1999:
    // tags 1000-1002 get the shortcuts Ctrl+1, Ctrl+2, Ctrl+3 when active and
    // none otherwise; every band item is hidden by `hidden`.
    static void updateMenu(QMenu *menu, bool active, bool hidden);

private:
    void follow(QMenu *menu);
    void updateBands();
    bool currentDocumentIsPortfolio() const;

    QPointer<platform::DocumentController> m_documentController;
    QPointer<QMenu> m_viewMenu;
    QPointer<QMenu> m_toolsMenu;
    QPointer<QMenu> m_goMenu;
    QPointer<QMenu> m_editMenu;
    QPointer<QAction> m_menuItemForCopy;
};
