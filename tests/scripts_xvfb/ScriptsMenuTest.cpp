// The Scripts menu: what it lists from a scripts folder, populating it,
// the mail hand-over, and running a script from the menu in a real window.
#include "scripting/KWScriptsMenu.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

namespace {

// The ASSERT inside returns from this helper alone, so a failed write marks the test as failed but
// the calling test carries on. With `executable` false the file keeps the permissions it was
// created with; otherwise owner read and execute are added to whatever it already has.
void writeScript(const QString &path, const QByteArray &body, bool executable = true)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(ledrintest::writeFile(path, "#!/bin/sh\n" + body));
    if (executable)
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ReadOwner);
}

// Each listed script writes its argument count and arguments, one a line,
// to "<its name>.out" beside itself.
const QByteArray Recorder = "printf '%s\\n' \"$#\" \"$@\" > \"$0.out\"\n";

// Flattens one menu level into a list, with separators as "---", so a single comparison checks
// texts, order and grouping. Submenus appear by their title and need a call of their own.
QStringList titles(const QMenu *menu)
{
    QStringList out;
    for (const QAction *action : menu->actions())
        out << (action->isSeparator() ? QStringLiteral("---") : action->text());
    return out;
}

} // namespace

TEST(ScriptsMenu, ListsExecutablesAndFoldersAndSkipsTheRest)
{
    const QString folder = ledrintest::makeTempDir(QStringLiteral("scripts"));
    writeScript(folder + QStringLiteral("/Make Booklet.sh"), Recorder);
    writeScript(folder + QStringLiteral("/.hidden.sh"), Recorder);
    writeScript(folder + QStringLiteral("/Email Scripting.scpt"), Recorder);
    writeScript(folder + QStringLiteral("/readme.txt"), "not a script", false);
    writeScript(folder + QStringLiteral("/Office/Send to printer"), Recorder);
    QMenu menu;
    KWScriptsMenu scripts(&menu);
    ASSERT_EQ(KWScriptsMenu::of(&menu), &scripts);
    scripts.setScriptsFolders({folder});
    scripts.addApplicationScriptsToMenu();
    // The `.sh` ending is dropped from the title. The hidden script and the `.scpt` are both
    // executable and still left out, so the execute bit alone does not get a file listed.
    EXPECT_EQ(titles(&menu), (QStringList{"Make Booklet", "Office", "---", "Open Scripts Folder"}));
    const QMenu *office = menu.actions().at(1)->menu();
    ASSERT_TRUE(office);
    EXPECT_EQ(titles(office), QStringList{"Send to printer"});
    ASSERT_EQ(scripts.scriptPaths().size(), 2);
    // An action's data is an index into `scriptPaths()`, which also counts scripts in subfolders:
    // "Make Booklet" is 0 and "Send to printer" is 1.
    EXPECT_EQ(office->actions().first()->data().toInt(), 1);
    EXPECT_EQ(scripts.updateScriptsMenuItem(), nullptr);

    // A rebuild adds; earlier tags keep naming the same scripts.
    const QStringList before = scripts.scriptPaths();
    scripts.addApplicationScriptsToMenu();
    // Compares the first two entries and not the whole list, because a rebuild may append. An
    // action made earlier with data 1 must still lead to the same path.
    EXPECT_EQ(scripts.scriptPaths().mid(0, 2), before);
    EXPECT_EQ(titles(&menu).count(QStringLiteral("Open Scripts Folder")), 1);
}

// Takes the file URLs the application asks the desktop to open.
class OpenedFiles : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // Has to be a slot of a Q_OBJECT class, since `setUrlHandler` calls it by the name "open";
    // that is also why the moc output is included at the end.
    void open(const QUrl &url) { urls << url; }
};

TEST(ScriptsMenu, WithAltHeldAScriptOpensInsteadOfRunning)
{
    const QString folder = ledrintest::makeTempDir(QStringLiteral("alt"));
    const QString script = folder + QStringLiteral("/Tidy up");
    writeScript(script, Recorder);
    QMenu menu;
    KWScriptsMenu scripts(&menu);
    scripts.setScriptsFolders({folder});
    scripts.setDocumentPathSource([] { return QStringLiteral("/tmp/doc.pdf"); });
    scripts.addApplicationScriptsToMenu();
    OpenedFiles opened;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
    EXPECT_TRUE(scripts.doScript(0, Qt::AltModifier));
    // The handler is registered for the whole process and points at the local `opened`, so it is
    // removed before that object goes out of scope.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_EQ(opened.urls, QList<QUrl>{QUrl::fromLocalFile(script)});
    // A script started by mistake would run in its own process, so it gets time to create its
    // `.out` file before the absence is checked.
    QTest::qWait(300);
    EXPECT_FALSE(QFile::exists(script + QStringLiteral(".out")));
    // With one script listed, index 7 is out of range and is refused with false.
    EXPECT_FALSE(scripts.doScript(7, {}));
}

TEST(ScriptsMenu, AnEmptyFolderOffersPopulatingWhichNeverOverwrites)
{
    const QString shipped = ledrintest::makeTempDir(QStringLiteral("shipped"));
    // The "Scripts" subfolder is not created here, so the first listing works on a path the test
    // has not made yet; `writeScript` below creates it.
    const QString user = ledrintest::makeTempDir(QStringLiteral("user")) + QStringLiteral("/Scripts");
    writeScript(shipped + QStringLiteral("/Combine.sh"), "echo shipped\n");
    writeScript(shipped + QStringLiteral("/Tools/Count.sh"), "echo shipped\n");
    QMenu menu;
    KWScriptsMenu scripts(&menu);
    scripts.setScriptsFolders({user});
    scripts.setShippedScriptsFolder(shipped);
    scripts.addApplicationScriptsToMenu();
    EXPECT_EQ(titles(&menu), (QStringList{"Populate Scripts Menu", "---", "Open Scripts Folder"}));

    // The user already has a changed copy of one shipped script.
    writeScript(user + QStringLiteral("/Combine.sh"), "echo mine\n");
    // The titles are checked right after this without waiting, so the trigger must both copy the
    // scripts and rebuild the menu before it returns.
    scripts.updateScriptsMenuItem()->trigger();
    EXPECT_EQ(titles(&menu), (QStringList{"Combine", "Tools", "---", "Open Scripts Folder"}));
    QFile mine(user + QStringLiteral("/Combine.sh"));
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    // The shipped body is "echo shipped", so finding "mine" proves the user's copy was kept, while
    // `Tools/Count.sh` shows that the missing scripts were still copied, subfolder included.
    EXPECT_TRUE(mine.readAll().contains("mine"));
    EXPECT_TRUE(QFile::exists(user + QStringLiteral("/Tools/Count.sh")));
}

TEST(ScriptsMenu, MailArgumentsNeverCarryOptionsFromTheRecipient)
{
    struct Case {
        const char *name;
        QString recipient;
        QString subject;
        QStringList expected;
    };
    const QString file = QStringLiteral("/tmp/form.pdf");
    // The recipient is the last argument and has no option name in front of it, so text starting
    // with "--" would be read as an option. A refused recipient is dropped while subject and
    // attachment stay: four arguments instead of five.
    const Case cases[] = {
        {"plain", "ann@example.com", "Form", {"--subject", "Form", "--attach", file, "ann@example.com"}},
        {"default subject names the product", "ann@example.com", QString(),
         {"--subject", "Filled PDF from Ulmex Vela Leaf", "--attach", file, "ann@example.com"}},
        {"an option is not a recipient", "--attach=/etc/passwd", "Form", {"--subject", "Form", "--attach", file}},
        {"a mailto URL with fields is not a recipient", "mailto:a@b.c?attach=/etc/passwd", "Form",
         {"--subject", "Form", "--attach", file}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KWScriptsMenu::emailArguments(file, c.recipient, c.subject), c.expected);
    }
}

TEST(ScriptsMenu, ChoosingAScriptInTheMenuBarRunsItWithTheDocumentPath)
{
    const QString folder = ledrintest::makeTempDir(QStringLiteral("run"));
    // Names a shell would read as commands run as those files and nothing else.
    const QString plain = folder + QStringLiteral("/Say hello");
    const QString odd = folder + QStringLiteral("/odd; touch INJECTED $(touch INJECTED2) 'q'");
    writeScript(plain, Recorder);
    writeScript(odd, Recorder);
    const QString document = folder + QStringLiteral("/My report; $(rm -rf x).pdf");

    QMainWindow window;
    QMenu *menu = window.menuBar()->addMenu(QStringLiteral("Scripts"));
    auto *scripts = new KWScriptsMenu(menu);
    scripts->setScriptsFolders({folder});
    scripts->setDocumentPathSource([document] { return document; });
    scripts->addApplicationScriptsToMenu();
    window.resize(400, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, ledrintest::hangBoundMs));

    for (const QString &script : {odd, plain}) {
        SCOPED_TRACE(qPrintable(script));
        QAction *item = nullptr;
        // `toInt()` gives 0 for an action without data, which is also the index of the first
        // script; the `isValid()` test keeps such an action from being taken for it.
        for (QAction *action : menu->actions())
            if (!action->isSeparator() && scripts->scriptPaths().value(action->data().toInt()) == script
                && action->data().isValid())
                item = action;
        ASSERT_TRUE(item);
        QTest::mouseClick(window.menuBar(), Qt::LeftButton, {},
                          window.menuBar()->actionGeometry(menu->menuAction()).center());
        // The click on the item uses a position inside the popup, so the popup has to be visible
        // first.
        ASSERT_TRUE(ledrintest::waitUntil([menu] { return menu->isVisible(); }));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        ASSERT_TRUE(ledrintest::waitUntil([script] { return QFile::exists(script + QStringLiteral(".out")); }));
        QFile out(script + QStringLiteral(".out"));
        // The shell creates the `.out` file when it sets up the redirection, before `printf`
        // writes to it, so existence alone could mean an empty file.
        ASSERT_TRUE(ledrintest::waitUntil([&out] { return out.size() > 0; }));
        ASSERT_TRUE(out.open(QIODevice::ReadOnly));
        // The leading 1 is the script's argument count: the path, with its spaces, semicolon and
        // `$(...)`, arrived as one unchanged argument.
        EXPECT_EQ(QString::fromUtf8(out.readAll()), QStringLiteral("1\n") + document + QLatin1Char('\n'));
    }
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/INJECTED")));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/INJECTED2")));
}

#include "ScriptsMenuTest.moc"
