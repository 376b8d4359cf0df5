#include "app/MainMenuFiller.h"

#include "app/MainMenu.h"
#include "platformwindow/CommandDispatcher.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QAction>
#include <QTimer>

namespace ledrin {

MainMenuFiller::MainMenuFiller(MainMenu &menu, QObject *parent) : QObject(parent), m_menu(menu) {}

MainMenuFiller::~MainMenuFiller()
{
    if (m_started && !m_done && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

void MainMenuFiller::start()
{
    if (m_started || m_done)
        return;
    m_started = true;
    QCoreApplication::instance()->installEventFilter(this);
    // Opened from code (or by a key the filter did not see), a menu is
    // filled before it lays out its items, and its items are checked as
    // validation would have if it had been attached already.
    const QList<QAction *> tops = m_menu.menuBar->actions();
    for (int i = 0; i < m_menu.menuCount() && i < tops.size(); ++i) {
        QMenu *menu = tops.at(i)->menu();
        if (!menu)
            continue;
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            if (m_done)
                return;
            fillNow();
            platform::CommandDispatcher::instance().validateActions(menu->actions());
        });
    }
}

void MainMenuFiller::fillNow()
{
    if (m_done)
        return;
    m_menu.fillMenus();
    finish();
}

void MainMenuFiller::step()
{
    m_stepping = false;
    if (m_done)
        return;
    if (m_next < m_menu.menuCount()) {
        m_menu.fillMenu(m_next++);
        m_stepping = true;
        QTimer::singleShot(0, this, &MainMenuFiller::step);
        return;
    }
    finish();
}

void MainMenuFiller::finish()
{
    if (m_done)
        return;
    m_done = true;
    if (m_started)
        QCoreApplication::instance()->removeEventFilter(this);
    emit filled();
}

bool MainMenuFiller::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Expose:
        // Queued: the window draws while its expose is handled.
        if (!m_stepping && m_next == 0 && watched->isWindowType()) {
            m_stepping = true;
            QTimer::singleShot(0, this, &MainMenuFiller::step);
        }
        break;
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::ContextMenu:
        fillNow();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace ledrin
