/*
 * Fills a menu with the executables of the script folders and starts the chosen one as a detached
 * process with the front document's path. Each listed script gets a number, its index in a growing
 * list of paths, and the menu item passes that number back when triggered. Two further items open
 * the scripts folder and, for an empty menu, copy the shipped scripts there and build the menu
 * again. The mail functions at the end are static and share nothing with the menu; they start
 * xdg-email with an argument list.
 */
#include "scripting/KWScriptsMenu.h"

#include "platform/DocumentController.h"
#include "foundation/KWLogging.h"
#include "foundation/RZLocalizedString.h"
#include "platform/Bundle.h"
#include "platform/Document.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {

// The mail script of the other platform; never listed.
bool isMailScript(const QString &name)
{
    return name == QLatin1String("Email Scripting.scpt") || name == QLatin1String("Email Scripting");
}

// Sub-folders deeper than this are not listed (a link may loop).
constexpr int MaxDepth = 8;

// Empty without a controller or a current document, and also for a document that has no local file
// yet; doScript() then passes no argument.
QString frontDocumentPath()
{
    platform::DocumentController *controller = platform::DocumentController::sharedDocumentController();
    platform::Document *document = controller ? controller->currentDocument() : nullptr;
    return document ? document->fileUrl().toLocalFile() : QString();
}

} // namespace

// Being a child of the menu ties the controller's life to it and is what lets of() find it again.
KWScriptsMenu::KWScriptsMenu(QMenu *menu)
    : QObject(menu), m_menu(menu), m_folders{userScriptsFolder()},
      m_shippedFolder(platform::Bundle::mainBundle().resourcePath() + QStringLiteral("/Scripts")),
      m_documentPath(&frontDocumentPath)
{
}

KWScriptsMenu *KWScriptsMenu::of(const QMenu *menu)
{
    // Direct children only, so a controller that belongs to a submenu is not taken for this menu's
    // own.
    return menu ? menu->findChild<KWScriptsMenu *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

QString KWScriptsMenu::userScriptsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/Scripts");
}

void KWScriptsMenu::addApplicationScriptsToMenu()
{
    if (!m_menu)
        return;
    // The fixed tail of an earlier build, separator and folder item, is taken off so that scripts
    // added now do not land below it. The separator goes first, while the position found for the
    // folder item still holds.
    if (m_openScriptsFolderMenuItem) {
        const QList<QAction *> items = m_menu->actions();
        const qsizetype at = items.indexOf(m_openScriptsFolderMenuItem.data());
        // Covers an item that is no longer in the menu (-1) and one at the very top (0), neither
        // of which has an entry before it.
        if (at > 0 && items.at(at - 1)->isSeparator())
            delete items.at(at - 1);
        delete m_openScriptsFolderMenuItem.data();
    }
    for (const QString &folder : m_folders)
        addScriptsToMenu(m_menu, folder);
    if (!m_menu->actions().isEmpty()) {
        delete m_updateScriptsMenuItem.data();
    } else {
        m_updateScriptsMenuItem = m_menu->addAction(RZLocalizedTitle(QStringLiteral("Populate Scripts Menu")));
        connect(m_updateScriptsMenuItem, &QAction::triggered, this, &KWScriptsMenu::copyScripts);
    }
    m_menu->addSeparator();
    m_openScriptsFolderMenuItem = m_menu->addAction(RZLocalizedTitle(QStringLiteral("Open Scripts Folder")));
    connect(m_openScriptsFolderMenuItem, &QAction::triggered, this, &KWScriptsMenu::openScriptsFolder);
}

void KWScriptsMenu::addScriptsToMenu(QMenu *menu, const QString &folder)
{
    addScriptsToMenu(menu, folder, 0);
}

void KWScriptsMenu::addScriptsToMenu(QMenu *menu, const QString &folder, int depth)
{
    // The listed folder itself is depth 0, so depth 8 is still read and depth 9 is not; a folder
    // at depth 9 shows as an empty submenu.
    if (!menu || depth > MaxDepth)
        return;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name | QDir::LocaleAware);
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        if (name.startsWith(QLatin1Char('.')) || isMailScript(name))
            continue;
        // Links are followed here: the kind, the executable check and the stored path are those of
        // the target, while the title comes from the entry's own name. A link whose target is gone
        // has no canonical path and is skipped.
        const QString resolved = entry.canonicalFilePath();
        if (resolved.isEmpty())
            continue;
        const QFileInfo target(resolved);
        if (target.isDir()) {
            QMenu *submenu = menu->addMenu(RZLocalizedTitle(name));
            addScriptsToMenu(submenu, resolved, depth + 1);
            continue;
        }
        if (!target.isFile() || !target.isExecutable())
            continue;
        // A shipped script may carry a translated title under its name.
        QAction *item = menu->addAction(RZLocalizedTitle(entry.completeBaseName().isEmpty() ? name
                                                                                             : entry.completeBaseName()));
        // The index the path gets by the append below: with three scripts listed, the next one is
        // tagged 3. Nothing may be appended to the list in between.
        const int tag = int(m_scriptPaths.size());
        item->setData(tag);
        m_scriptPaths.append(resolved);
        // The modifier keys are read when the item is triggered, not when the menu is built.
        connect(item, &QAction::triggered, this, [this, tag] { doScript(tag, QApplication::keyboardModifiers()); });
    }
}

bool KWScriptsMenu::doScript(int tag, Qt::KeyboardModifiers modifiers)
{
    // Tags reach this public method from outside as well, so one that was never handed out is
    // refused.
    if (tag < 0 || tag >= m_scriptPaths.size())
        return false;
    const QString path = m_scriptPaths.at(tag);
    if (modifiers & Qt::AltModifier)
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    // The script is started as that file, with the path as one argument:
    // no shell ever reads either.
    const QString document = m_documentPath ? m_documentPath() : QString();
    // Without a document the script gets no argument at all, rather than an empty one.
    const QStringList arguments = document.isEmpty() ? QStringList() : QStringList{document};
    // The script runs in its own folder, for a link that of the target. True means that it was
    // started; its exit code is not seen here.
    if (!QProcess::startDetached(path, arguments, QFileInfo(path).absolutePath())) {
        KWLog(QStringLiteral("Script could not be started: %1").arg(path));
        return false;
    }
    return true;
}

void KWScriptsMenu::openScriptsFolder()
{
    const QString folder = m_folders.isEmpty() ? userScriptsFolder() : m_folders.constFirst();
    // A failure is logged and the folder is still handed to the desktop, which may find it there.
    if (!QDir().mkpath(folder))
        KWLog(QStringLiteral("copyScripts error: cannot make %1").arg(folder));
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void KWScriptsMenu::copyScripts()
{
    // The first listed folder, the same one that openScriptsFolder() shows.
    const QString target = m_folders.isEmpty() ? userScriptsFolder() : m_folders.constFirst();
    if (!QDir().mkpath(target)) {
        KWLog(QStringLiteral("copyScripts error: cannot make %1").arg(target));
    } else if (QFileInfo(m_shippedFolder).isDir()) {
        const QDir shipped(m_shippedFolder);
        QDirIterator it(m_shippedFolder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo item(it.next());
            // The layout below the shipped folder is kept: "Tools/a.sh" there becomes "Tools/a.sh"
            // in the user's folder. For a folder that exists already just the folder entry is
            // skipped; its contents are visited too, so missing files are added.
            const QString destination = target + QLatin1Char('/') + shipped.relativeFilePath(item.filePath());
            // What the user already has is never replaced.
            if (QFileInfo::exists(destination))
                continue;
            // QFile::copy takes the permissions along, and with them the executable bit without
            // which the script would not be listed.
            const bool copied = item.isDir() ? QDir().mkpath(destination) : QFile::copy(item.filePath(), destination);
            if (!copied)
                KWLog(QStringLiteral("Copy script failed: %1").arg(item.filePath()));
        }
    }
    // Runs after a failed copy too, so the menu shows whatever did arrive.
    addApplicationScriptsToMenu();
}

QStringList KWScriptsMenu::emailArguments(const QString &file, const QString &recipient, const QString &subject)
{
    // Null means no subject was given; an empty string that is not null is kept as an empty
    // subject.
    const QString title = subject.isNull() ? perhapsProString(RZLocalizedString(QStringLiteral("Filled PDF from Ledrin")))
                                           : subject;
    QStringList arguments{QStringLiteral("--subject"), title, QStringLiteral("--attach"), file};
    // The recipient may come from a document: it is only ever an address,
    // never an option of xdg-email nor a mailto URL with its own fields.
    const bool plainAddress = !recipient.startsWith(QLatin1Char('-')) && !recipient.contains(QLatin1Char('?'))
        && !recipient.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive);
    // A recipient that does not pass is left out, not reported: "-x" or "mailto:x" gives a message
    // with subject and attachment for the user to address.
    if (!recipient.isEmpty() && plainAddress)
        arguments << recipient;
    return arguments;
}

bool KWScriptsMenu::emailURL(const QString &file, const QString &recipient, const QString &subject)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    // Success means that xdg-email was started, not that a message was made or sent.
    if (program.isEmpty() || !QProcess::startDetached(program, emailArguments(file, recipient, subject))) {
        KWLog(QStringLiteral("Email script encountered error: xdg-email could not be started"));
        return false;
    }
    return true;
}
