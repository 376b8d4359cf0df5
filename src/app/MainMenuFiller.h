#pragma once

#include <QObject>

namespace ledrin {

struct MainMenu;

// Fills the main menu's items once the first window has been drawn, one
// menu per turn of the event loop, so that no frame before it waits for
// them. Whatever could reach an item sooner fills every menu on the spot
// first: a key press (so a shortcut finds its item), a mouse press (the menu
// bar, a context menu copying a main-menu submenu) or a menu opening.
class MainMenuFiller : public QObject {
    Q_OBJECT
public:
    // `menu` (a bar of titles, see MainMenu::buildTitles) must outlive this.
    MainMenuFiller(MainMenu &menu, QObject *parent = nullptr);
    ~MainMenuFiller() override;

    // Starts watching the application's events.
    void start();
    // Fills whatever menu is still empty, now.
    void fillNow();
    bool isDone() const { return m_done; }

signals:
    // Once, when every menu has its items; before a menu that asked opens.
    void filled();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void step();
    void finish();

    MainMenu &m_menu;
    int m_next = 0;
    bool m_started = false;
    bool m_stepping = false;
    bool m_done = false;
};

} // namespace ledrin
