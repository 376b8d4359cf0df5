#pragma once

#include <QString>

class QAction;
class QMenu;
class QMenuBar;

namespace ledrin {

// The application's main menu as its interface file would define it: every
// command carries its selector and tag (platform/ActionInfo.h) and is sent
// along the responder chain; titles are localised, and those that name the
// product use the family word, which start-up replaces by the product name.
// The named menus and items are the ones other code reaches directly.
struct MainMenu {
    // A new menu bar holding the whole main menu; the caller owns it.
    static MainMenu build();
    // A new menu bar holding the menus with their titles but no items yet:
    // fillMenu() adds them, a menu at a time. The bar looks the same either
    // way, so a window can show before its menus are filled.
    static MainMenu buildTitles();
    // Adds the items of the bar's menu at `index` (nothing if it has them)
    // and sets the outlets among them.
    void fillMenu(int index);
    // Fills every menu still empty.
    void fillMenus();
    int menuCount() const;
    bool isFilled() const;
    // Validates each menu's items right before it opens. Call it after the
    // main-menu delegate has attached, so validation sees its changes.
    void attachValidation() const;

    QMenuBar *menuBar = nullptr;

    QMenu *fileMenu = nullptr;
    QMenu *openRecentMenu = nullptr;
    QMenu *editMenu = nullptr;
    QMenu *viewMenu = nullptr;
    QMenu *formatMenu = nullptr;
    QMenu *goMenu = nullptr;
    QMenu *toolsMenu = nullptr;
    QMenu *windowMenu = nullptr;
    QMenu *helpMenu = nullptr;
    // The highlight colours and markups, shared with the view's context menu.
    QMenu *highlightMenu = nullptr;

    QAction *deleteMenuItem = nullptr;
    QAction *menuItemForCopy = nullptr;
    QAction *showRulerMenuItem = nullptr;
    QAction *pageNumbersMenuItem = nullptr;
    QAction *resetFormMenuItem = nullptr;
    QAction *headerFooterMenuItem = nullptr;
    QAction *bookmarksMenuItem = nullptr;

    // The first tag of the band of items that follow the kind of the current
    // document (tags 1000-1999 in the View, Go and Tools menus).
    static constexpr int BandFirstTag = 1000;
    static constexpr int BandLastTag = 1999;

    // Makes `alternate` the Alt-modified form of `primary`: the alternate
    // stays hidden and `primary`, triggered with Alt held, sends the
    // alternate's command with the alternate as sender. `primary` must not be
    // connected to the command dispatcher otherwise.
    static void setAlternate(QAction *primary, QAction *alternate);

    // The localised text of `key` as a menu title: an ampersand stays an
    // ampersand instead of marking a mnemonic.
    static QString title(const QString &key);
    static QAction *alternateOf(const QAction *primary);
};

} // namespace ledrin
