/*
 * Builds the window's content once, in the constructor: a heading, two command buttons and a list
 * of recent files. The buttons send selectors through the shared command dispatcher, while the
 * list opens its files directly through the document controller. The list is read from the
 * controller again on each show, so changes made while the window stays visible need a call to
 * reloadRecentFiles(). A close request is refused and handed to the callback given at
 * construction.
 */
#include "app/MenuBarWindow.h"

#include "app/RZPDFDocumentController.h"
#include "foundation/KWAppName.h"
#include "foundation/RZLocalizedString.h"
#include "platformwindow/CommandDispatcher.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace ledrin {

MenuBarWindow::MenuBarWindow(std::function<void()> onClose, RZPDFDocumentController *controller, QWidget *parent)
    : QMainWindow(parent), m_onClose(std::move(onClose)), m_controller(controller)
{
    setObjectName(QStringLiteral("menuBarWindow"));
    setWindowTitle(KWAppNameAppName);
    auto *content = new QWidget(this);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 12, 16, 12);
    auto *heading = new QLabel(RZLocalizedString(QStringLiteral("No document is open.")), content);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);

    // The buttons send the menu's own commands.
    auto *buttons = new QHBoxLayout;
    // Uses the selector as the object name too, so a button can be looked up by the command it
    // sends.
    const auto button = [&](const QString &title, const QString &selector) {
        auto *b = new QPushButton(RZLocalizedString(title), content);
        b->setObjectName(selector);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this,
                [this, selector] { platform::CommandDispatcher::instance().perform(selector, nullptr, this); });
        buttons->addWidget(b);
        return b;
    };
    button(QStringLiteral("Open…"), QStringLiteral("openDocument:"))->setDefault(true);
    button(QStringLiteral("New"), QStringLiteral("newDocument:"));
    buttons->addStretch();
    layout->addLayout(buttons);

    m_recentTitle = new QLabel(RZLocalizedString(QStringLiteral("Recent Files")), content);
    layout->addWidget(m_recentTitle);
    m_recent = new QListWidget(content);
    m_recent->setObjectName(QStringLiteral("recentFiles"));
    // The stretch factor of 1 gives the list the height left over by the rows above it.
    layout->addWidget(m_recent, 1);
    // A double click or Return opens the file.
    connect(m_recent, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        // The controller is held weakly: if none was given or it has been destroyed, activating an
        // item does nothing.
        if (m_controller && item)
            m_controller->openDocument(item->data(Qt::UserRole).toUrl(), true);
    });
    setCentralWidget(content);
    resize(520, 340);
}

void MenuBarWindow::reloadRecentFiles()
{
    m_recent->clear();
    // Without a controller the list counts as empty, which hides it and its title below.
    const QList<QUrl> urls = m_controller ? m_controller->recentDocumentUrls() : QList<QUrl>();
    for (const QUrl &url : urls) {
        const QString path = url.toLocalFile();
        // Passing the list as parent appends the item and makes the list its owner, so clear()
        // deletes it on the next reload.
        auto *item = new QListWidgetItem(url.fileName() + QStringLiteral(" — ")
                                             + QDir::toNativeSeparators(QFileInfo(path).absolutePath()),
                                         m_recent);
        item->setToolTip(QDir::toNativeSeparators(path));
        // The item keeps the whole URL, because its text is made for reading and is not parsed
        // back when the file is opened.
        item->setData(Qt::UserRole, url);
    }
    m_recentTitle->setVisible(!urls.isEmpty());
    m_recent->setVisible(!urls.isEmpty());
    if (!urls.isEmpty())
        m_recent->setCurrentRow(0);
}

void MenuBarWindow::showEvent(QShowEvent *event)
{
    reloadRecentFiles();
    QMainWindow::showEvent(event);
}

void MenuBarWindow::closeEvent(QCloseEvent *event)
{
    // Ignoring the event keeps the window open; what follows is up to the callback, and with none
    // set nothing happens.
    event->ignore();
    if (m_onClose)
        m_onClose();
}

} // namespace ledrin
