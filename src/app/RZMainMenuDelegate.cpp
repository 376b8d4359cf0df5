/*
 * Shows, hides and gives shortcuts to tagged menu items according to whether the current document
 * is a portfolio. Both triggers, a followed menu about to open and a change of the focus window,
 * end in updateBands, which asks the document controller once and applies the answer to three
 * menus through updateMenu. The menus and the controller are held by guarded pointers, so one that
 * was never set or has been destroyed is skipped.
 */
#include "app/RZMainMenuDelegate.h"

#include "app/MainMenu.h"
#include "model/RZPDFShellDocument.h"
#include "platform/ActionInfo.h"
#include "platform/Document.h"
#include "platform/DocumentController.h"

#include <QAction>
#include <QGuiApplication>
#include <QWindow>
#include <QMenu>

using ledrin::MainMenu;

RZMainMenuDelegate::RZMainMenuDelegate(QObject *parent) : QObject(parent)
{
    // Shortcuts work without a menu opening: follow the window in front.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &RZMainMenuDelegate::updateBands,
            Qt::QueuedConnection);
}

void RZMainMenuDelegate::setDocumentController(platform::DocumentController *controller)
{
    m_documentController = controller;
}

void RZMainMenuDelegate::setMenuItemForCopy(QAction *item)
{
    m_menuItemForCopy = item;
}

void RZMainMenuDelegate::follow(QMenu *menu)
{
    if (menu)
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { menuNeedsUpdate(menu); });
}

void RZMainMenuDelegate::setViewMenu(QMenu *menu)
{
    m_viewMenu = menu;
    follow(menu);
}

void RZMainMenuDelegate::setToolsMenu(QMenu *menu)
{
    m_toolsMenu = menu;
    follow(menu);
}

void RZMainMenuDelegate::setGoMenu(QMenu *menu)
{
    m_goMenu = menu;
    follow(menu);
}

void RZMainMenuDelegate::setEditMenu(QMenu *menu)
{
    m_editMenu = menu;
    follow(menu);
}

void RZMainMenuDelegate::menuNeedsUpdate(QMenu *menu)
{
    if (menu && menu == m_editMenu && m_menuItemForCopy) {
        m_menuItemForCopy->setVisible(true);
        m_menuItemForCopy->setText(MainMenu::title(QStringLiteral("Copy")));
    }
    updateBands();
}

bool RZMainMenuDelegate::currentDocumentIsPortfolio() const
{
    if (!m_documentController)
        return false;
    // The cast gives null both for no document and for another kind of document, so either counts
    // as not a portfolio.
    const auto *pdf = dynamic_cast<const RZPDFShellDocument *>(m_documentController->currentDocument());
    return pdf && pdf->isPortfolio();
}

void RZMainMenuDelegate::updateBands()
{
    const bool portfolio = currentDocumentIsPortfolio();
    updateMenu(m_viewMenu, portfolio, !portfolio);
    // The Tools items lose their shortcuts for a portfolio but are never hidden.
    updateMenu(m_toolsMenu, !portfolio, false);
    updateMenu(m_goMenu, portfolio, !portfolio);
}

void RZMainMenuDelegate::updateMenu(QMenu *menu, bool active, bool hidden)
{
    if (!menu)
        return;
    for (QAction *item : menu->actions()) {
        const int tag = platform::actionTag(item);
        if (item->isSeparator() || tag < MainMenu::BandFirstTag || tag > MainMenu::BandLastTag)
            continue;
        // Only the first three tags of the band have a number key: tag 1001 gives 1001 - 1000 + 1
        // = 2, so Ctrl+2. Later tags keep the shortcut they have and change only in visibility.
        if (tag <= MainMenu::BandFirstTag + 2) {
            const QString key = QString::number(tag - MainMenu::BandFirstTag + 1);
            item->setShortcut(active ? QKeySequence(QStringLiteral("Ctrl+") + key) : QKeySequence());
        }
        item->setVisible(!hidden);
    }
}
