/*
 * Runs of the application are played one after another in a single process: a Session opens and
 * edits text documents, ends, and a second Session on the same defaults suite restores what the
 * first one recorded. The suite name and the autosaved copies on disk are all that links the two.
 * How the first run ends decides what comes back: by simply stopping, by a reviewed quit, or by
 * closing with the changes kept. Alerts are answered by a responder that also counts them, so a
 * question too many or too few fails the test.
 */
#include "TextDocument.h"

#include "platform/Alert.h"
#include "platform/DocumentController.h"
#include "platform/UserDefaults.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>

#include <memory>

using platform::Alert;
using platform::Document;
using platform::DocumentController;
using platform::Error;

namespace {

// One run of the application: a controller of text documents over a store
// of defaults that the next run reads again.
struct Session {
    // The defaults are handed over as a plain pointer, so they must outlive the controller. The
    // factory makes nothing but TextDocument, and the casts in the helpers below rely on that.
    explicit Session(const QString &suite) : defaults(std::make_unique<platform::UserDefaults>(suite))
    {
        controller->setUserDefaults(defaults.get());
        controller->setDefaultType(QStringLiteral("text"));
        controller->setDocumentFactory([](const QString &) -> Document * { return new TextDocument; });
    }
    // Ends without quitting, as a crash does: nothing is closed or removed.
    ~Session() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // The callback has to run before openDocument returns, since its result is read straight away
    // and the closure refers to a local. The result is null if no document was opened.
    TextDocument *open(const QString &path)
    {
        Document *opened = nullptr;
        controller->openDocument(QUrl::fromLocalFile(path), false,
                                 [&opened](Document *d, bool, const Error &) { opened = d; });
        return static_cast<TextDocument *>(opened);
    }
    TextDocument *untitled()
    {
        return static_cast<TextDocument *>(controller->openUntitledDocumentAndDisplay(false, nullptr));
    }
    // inPlace is set before the text, so that whatever the change sets off already finds it. Work
    // queued by the change is then run, and the caller sees its outcome.
    static void edit(TextDocument *doc, const QString &text, bool inPlace = false)
    {
        doc->inPlace = inPlace;
        doc->setText(text);
        QCoreApplication::sendPostedEvents();
    }
    static void autosave(Document *doc)
    {
        doc->autosaveWithImplicitCancellability(true, [](const Error &e) { EXPECT_TRUE(e.isNull()); });
    }
    // The open document of that name, checked for its contents and
    // whether it has unsaved changes; null when there is none.
    TextDocument *find(const QString &name, const QString &text, bool edited) const
    {
        // The first document with the name is taken. A wrong text or edited state is reported as a
        // failure, yet the document is still returned, so callers need only check for null.
        for (Document *d : controller->documents()) {
            auto *doc = static_cast<TextDocument *>(d);
            if (d->displayName() != name)
                continue;
            EXPECT_EQ(doc->text, text) << qPrintable(name);
            EXPECT_EQ(doc->isDocumentEdited(), edited) << qPrintable(name);
            return doc;
        }
        ADD_FAILURE() << "no document " << qPrintable(name);
        return nullptr;
    }

    // Declared before the controller and so destroyed after it, because the controller keeps a
    // pointer to the defaults.
    std::unique_ptr<platform::UserDefaults> defaults;
    std::unique_ptr<DocumentController> controller = std::make_unique<DocumentController>();
};

// A new name at each call keeps one test's record of open documents out of another's. Both
// sessions of a test must share the one name.
QString freshSuite()
{
    static int n = 0;
    return QStringLiteral("test.session.%1").arg(++n);
}

struct CountAlerts {
    // The responder is one for the whole program, so the newest CountAlerts takes over and an
    // older one stops counting. The closure refers to this object, which is why the destructor has
    // to put another responder in place.
    CountAlerts(std::function<int(const Alert &)> answer = [](const Alert &) { return 0; })
    {
        Alert::setResponder([this, answer](const Alert &a) {
            ++count;
            return answer(a);
        });
    }
    ~CountAlerts() { Alert::setResponder([](const Alert &) { return 0; }); }
    int count = 0;
};

QString write(const QString &dir, const QString &name, const QByteArray &contents)
{
    const QString path = dir + QLatin1Char('/') + name;
    textdoc::write(path, contents);
    return path;
}

} // namespace

TEST(SessionRestore, AfterACrashFilesAndUntitledDocumentsComeBackWithTheirChanges)
{
    const QString dir = ledrintest::makeTempDir(QStringLiteral("session"));
    const QString suite = freshSuite();
    const QString a = write(dir, QStringLiteral("a.txt"), "alpha");
    const QString b = write(dir, QStringLiteral("b.txt"), "b saved");
    const QString gone = write(dir, QStringLiteral("gone.txt"), "gone");
    QString untitledCopy, bCopy;
    {
        Session first(suite);
        ASSERT_TRUE(first.open(a));
        TextDocument *edited = first.open(b);
        Session::edit(edited, QStringLiteral("b edited"));
        Session::autosave(edited);
        // Noted while the document is still there, to show later that the second run goes on with
        // this very copy instead of making a new one.
        bCopy = edited->autosavedContentsFileUrl().toLocalFile();
        ASSERT_TRUE(first.open(gone));
        first.untitled(); // never changed: nothing to bring back
        // The untouched document above still holds the name "Untitled", so this one becomes
        // "Untitled 2".
        TextDocument *draft = first.untitled();
        Session::edit(draft, QStringLiteral("draft"));
        Session::autosave(draft);
        untitledCopy = draft->autosavedContentsFileUrl().toLocalFile();
        ASSERT_FALSE(untitledCopy.isEmpty());
        EXPECT_EQ(draft->displayName(), QStringLiteral("Untitled 2"));
    }
    // Removed between the runs: the record still names this file, but there is nothing left to
    // open.
    ASSERT_TRUE(QFile::remove(gone));
    EXPECT_EQ(textdoc::contents(b), QByteArray("b saved"));

    Session second(suite);
    CountAlerts alerts;
    second.controller->restoreDocumentsOfLastSession();
    EXPECT_EQ(alerts.count, 0); // the missing file is skipped without a word
    // Five documents were open. The missing file and the unchanged untitled one do not return,
    // which leaves a.txt, b.txt and the draft.
    ASSERT_EQ(second.controller->documents().size(), 3);

    EXPECT_TRUE(second.find(QStringLiteral("a.txt"), QStringLiteral("alpha"), false));
    TextDocument *restoredB = second.find(QStringLiteral("b.txt"), QStringLiteral("b edited"), true);
    ASSERT_TRUE(restoredB);
    EXPECT_EQ(restoredB->filePath(), b);
    EXPECT_EQ(restoredB->autosavedContentsFileUrl().toLocalFile(), bCopy);

    TextDocument *draft = second.find(QStringLiteral("Untitled 2"), QStringLiteral("draft"), true);
    ASSERT_TRUE(draft);
    EXPECT_TRUE(draft->fileUrl().isEmpty());
    // Edited but not unautosaved: the draft has never been saved to a file of its own, while its
    // copy already holds all of its text.
    EXPECT_FALSE(draft->hasUnautosavedChanges());
    EXPECT_EQ(draft->autosavedContentsFileUrl().toLocalFile(), untitledCopy);
    // Its number stays taken: the next new document is not a second "Untitled 2".
    EXPECT_EQ(second.untitled()->displayName(), QStringLiteral("Untitled"));

    // Closing asks; the answer Don't Save lets the copy go.
    CountAlerts dontSave([](const Alert &) { return 2; });
    bool mayClose = false;
    // canClose only settles the question; the document stays open until close is called, and by
    // then the copy may go.
    draft->canClose([&mayClose](bool ok) { mayClose = ok; });
    EXPECT_EQ(dontSave.count, 1);
    ASSERT_TRUE(mayClose);
    draft->close();
    EXPECT_FALSE(QFileInfo::exists(untitledCopy));
    // Closes b.txt without a review. Its copy is removed and the edit is not written to the file,
    // which still reads "b saved".
    second.controller->closeAllDocuments();
    EXPECT_FALSE(QFileInfo::exists(bCopy));
    EXPECT_EQ(textdoc::contents(b), QByteArray("b saved"));
}

TEST(SessionRestore, QuitKeepsWhatAutosaveKeptAndAsksAboutTheRest)
{
    const QString dir = ledrintest::makeTempDir(QStringLiteral("quit"));
    const QString suite = freshSuite();
    const QString file = write(dir, QStringLiteral("file.txt"), "on disk");
    QString keptCopy, discardedCopy;
    {
        Session first(suite);
        TextDocument *kept = first.untitled();
        Session::edit(kept, QStringLiteral("kept"), true); // autosaves: quit takes no question
        TextDocument *discarded = first.untitled();
        Session::edit(discarded, QStringLiteral("discarded"));
        // Having a copy is not enough to be spared the question: this document was edited with
        // inPlace off, and the quit below still asks about it.
        Session::autosave(discarded);
        discardedCopy = discarded->autosavedContentsFileUrl().toLocalFile();
        TextDocument *opened = first.open(file);
        Session::edit(opened, QStringLiteral("not kept"));

        // Cancel on the first question keeps everything open.
        {
            // One alert and three open documents show that the review stops at the first Cancel,
            // before anything is closed. The block ends this responder's life before the next one
            // is installed.
            CountAlerts cancel([](const Alert &) { return 1; });
            bool mayQuit = true;
            first.controller->reviewUnsavedDocuments([&mayQuit](bool ok) { mayQuit = ok; });
            EXPECT_FALSE(mayQuit);
            EXPECT_EQ(cancel.count, 1);
            EXPECT_EQ(first.controller->documents().size(), 3);
        }
        // Two questions are expected, for "Untitled 2" and file.txt. The closing quotation mark in
        // the check matters: without it the text would also match "Untitled 2".
        CountAlerts dontSave([](const Alert &a) {
            EXPECT_FALSE(a.messageText.contains(QStringLiteral("“Untitled”")));
            return 2;
        });
        bool mayQuit = false;
        first.controller->reviewUnsavedDocuments([&mayQuit](bool ok) { mayQuit = ok; });
        ASSERT_TRUE(mayQuit);
        EXPECT_EQ(dontSave.count, 2);
        keptCopy = kept->autosavedContentsFileUrl().toLocalFile();
        ASSERT_FALSE(keptCopy.isEmpty());
        // After a completed review, closing leaves the kept document's copy on disk for the next
        // run. The same call at the end of the test, with no review before it, removes that copy.
        first.controller->closeAllDocuments();
        EXPECT_TRUE(first.controller->documents().isEmpty());
    }
    EXPECT_TRUE(QFileInfo::exists(keptCopy));
    EXPECT_FALSE(QFileInfo::exists(discardedCopy));
    EXPECT_EQ(textdoc::contents(file), QByteArray("on disk"));

    Session second(suite);
    second.controller->restoreDocumentsOfLastSession();
    // The discarded document is gone for good, and file.txt comes back as it is on disk, without
    // the edit that was refused.
    ASSERT_EQ(second.controller->documents().size(), 2);
    EXPECT_TRUE(second.find(QStringLiteral("Untitled"), QStringLiteral("kept"), true));
    EXPECT_TRUE(second.find(QStringLiteral("file.txt"), QStringLiteral("on disk"), false));
    second.controller->closeAllDocuments();
    EXPECT_FALSE(QFileInfo::exists(keptCopy));
}

// Quitting on the system's word (SIGTERM) wrote the document over a file
// another program had changed meanwhile. The changes wait in their copy
// instead, and come back at the next launch on a document that knows its
// file is not the one they were made to: it says so, and still writes
// nothing over that file on its own. So too when the other program wrote as
// many bytes and put the file's time back.
TEST(SessionRestore, AFileChangedByAnotherProgramIsKeptAtQuitAndAtTheNextLaunch)
{
    for (const bool sameSizeTimeBack : {false, true}) {
        SCOPED_TRACE(sameSizeTimeBack ? "same size, time put back" : "longer");
        const QString dir = ledrintest::makeTempDir(QStringLiteral("newer"));
        const QString suite = freshSuite();
        const QString file = write(dir, QStringLiteral("file.txt"), "as read");
        // "AS READ" has the same 7 bytes as "as read", so with the time put back neither size nor
        // time gives the change away. "theirs, newer" is 13 bytes and differs in size.
        const QByteArray theirs = sameSizeTimeBack ? "AS READ" : "theirs, newer";
        {
            Session first(suite);
            TextDocument *opened = first.open(file);
            ASSERT_TRUE(opened);
            Session::edit(opened, QStringLiteral("mine"), true);
            if (sameSizeTimeBack)
                ASSERT_TRUE(ledrintest::writeInPlaceKeepingTimes(file, theirs));
            else
                textdoc::write(file, theirs);
            // Closes without putting a question: the text "mine" must go to a copy, even though
            // inPlace is on, because the file has changed since it was read.
            first.controller->closeAllKeepingChanges();
        }
        EXPECT_EQ(textdoc::contents(file), theirs);

        Session second(suite);
        int told = 0;
        // Connected before the restore, since the document may report the change while it is being
        // restored. Hooking documentAdded reaches it early enough, and the report must come
        // exactly once.
        QObject::connect(second.controller.get(), &DocumentController::documentAdded, [&told](Document *d) {
            QObject::connect(d, &Document::fileChangedOnDisk, [&told] { ++told; });
        });
        second.controller->restoreDocumentsOfLastSession();
        TextDocument *restored = second.find(QStringLiteral("file.txt"), QStringLiteral("mine"), true);
        ASSERT_TRUE(restored);
        EXPECT_EQ(told, 1);
        EXPECT_TRUE(restored->isFileNewerOnDisk());
        // Autosaving in place is switched on again to show that it still does not write to the
        // changed file: "mine" goes to the copy and their contents stay.
        restored->inPlace = true;
        Session::autosave(restored);
        EXPECT_EQ(textdoc::contents(file), theirs);
        EXPECT_EQ(textdoc::contents(restored->autosavedContentsFileUrl().toLocalFile()), QByteArray("mine"));
    }
}

TEST(SessionRestore, ARecordNamingOtherFilesNeverTouchesThem)
{
    // The record lives in a settings file anyone with the account can edit:
    // a "copy" outside the private folder, or a link in it, is not taken.
    const QString dir = ledrintest::makeTempDir(QStringLiteral("record"));
    const QString mine = write(dir, QStringLiteral("mine.txt"), "the user's");
    const QString other = write(dir, QStringLiteral("other.txt"), "other");
    const QString link = Document::autosavedContentsFolder() + QStringLiteral("/planted link.txt");
    // The folder is not a temporary one of this test, so a link left by an earlier run that broke
    // off would make the next step fail.
    QFile::remove(link);
    ASSERT_TRUE(QFile::link(mine, link));
    const QString suite = freshSuite();
    {
        platform::UserDefaults defaults(suite);
        // Three entries: a copy outside the folder, a link inside it that leads outside, and a
        // real file paired with a foreign copy. The first two have nothing else to open and are
        // dropped, while the third opens other.txt without its copy, so one document is expected.
        defaults.setObject(DocumentController::RestorableDocumentsKey,
                           QVariantList{QVariantMap{{QStringLiteral("autosave"), mine}},
                                        QVariantMap{{QStringLiteral("autosave"), link}},
                                        QVariantMap{{QStringLiteral("url"), other},
                                                    {QStringLiteral("autosave"), mine}}});
    }
    Session session(suite);
    session.controller->restoreDocumentsOfLastSession();
    ASSERT_EQ(session.controller->documents().size(), 1);
    // The text "other" and the unedited state show that the contents came from the file itself and
    // not from mine.txt.
    TextDocument *doc = session.find(QStringLiteral("other.txt"), QStringLiteral("other"), false);
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->autosavedContentsFileUrl().isEmpty());

    Session::edit(doc, QStringLiteral("edited"));
    Session::autosave(doc);
    // The next autosave must choose a copy of its own. Had the document taken over the recorded
    // path, this write would land in the user's file, and the close below could delete it.
    EXPECT_NE(doc->autosavedContentsFileUrl().toLocalFile(), mine);
    doc->close();
    EXPECT_EQ(textdoc::contents(mine), QByteArray("the user's"));
    EXPECT_EQ(textdoc::contents(other), QByteArray("other"));
    // Refusing the link must not remove it either; the test clears it away itself.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    QFile::remove(link);
}
