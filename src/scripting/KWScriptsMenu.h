#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QMenu;

// The Scripts menu: lists the executables in the user's scripts folder (a
// sub-folder becomes a submenu) and runs the chosen one with the front
// document's file as its argument, never through a shell; with Alt held
// the file opens in its editor instead. When the folder is empty the menu
// offers to populate it with the scripts that ship with the application.
// It also hands a file to the user's mail program. Lives as a child of its
// menu; main thread.
class KWScriptsMenu : public QObject {
    Q_OBJECT
public:
    explicit KWScriptsMenu(QMenu *menu);

    // The Scripts menu controller of `menu`, if it has one.
    static KWScriptsMenu *of(const QMenu *menu);
    // The user's scripts folder: "Scripts" in the application's data folder.
    static QString userScriptsFolder();
    // The folders listed, in order; the user's folder unless set.
    QStringList scriptsFolders() const { return m_folders; }
    void setScriptsFolders(const QStringList &folders) { m_folders = folders; }
    // Where the shipped scripts are copied from: the bundle's "Scripts" folder
    // unless set.
    void setShippedScriptsFolder(const QString &folder) { m_shippedFolder = folder; }
    // The file of the front document (empty when none, or never saved).
    using DocumentPathSource = std::function<QString()>;
    void setDocumentPathSource(DocumentPathSource source) { m_documentPath = std::move(source); }

    QMenu *scriptsMenu() const { return m_menu; }
    // Every script listed so far; an item's tag (its data) is its index here.
    // The list only grows, so earlier items stay valid after a rebuild.
    const QStringList &scriptPaths() const { return m_scriptPaths; }
    QAction *updateScriptsMenuItem() const { return m_updateScriptsMenuItem; }
    QAction *openScriptsFolderMenuItem() const { return m_openScriptsFolderMenuItem; }

    // Builds, or adds to, the menu's items from the folders.
    void addApplicationScriptsToMenu();
    // Lists one folder into `menu`, sub-folders as submenus.
    void addScriptsToMenu(QMenu *menu, const QString &folder);
    // Runs scriptPaths()[tag] with the document's path as its one argument,
    // or opens it in its editor when Alt is held. False when it could not start.
    bool doScript(int tag, Qt::KeyboardModifiers modifiers);
    // Opens the user's scripts folder in the file browser, making it first.
    void openScriptsFolder();
    // Copies the shipped scripts into the user's folder (never over a file
    // the user has), then rebuilds the menu.
    void copyScripts();

    // The arguments of xdg-email for mailing `file` to `recipient`; without
    // a subject, "Filled PDF from <product>".
    static QStringList emailArguments(const QString &file, const QString &recipient, const QString &subject);
    // Prepares the message in the user's mail program.
    static bool emailURL(const QString &file, const QString &recipient, const QString &subject);

private:
    void addScriptsToMenu(QMenu *menu, const QString &folder, int depth);

    QPointer<QMenu> m_menu;
    QStringList m_folders;
    QString m_shippedFolder;
    DocumentPathSource m_documentPath;
    QStringList m_scriptPaths;
    QPointer<QAction> m_updateScriptsMenuItem;
    QPointer<QAction> m_openScriptsFolderMenuItem;
};
