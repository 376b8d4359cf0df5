#include "TextDocument.h"

#include "platform/Alert.h"
#include "platform/DocumentController.h"
#include "platform/FileKind.h"
#include "platformwindow/Sheet.h"

#include "support/FileSizeLimit.h"
#include "support/NonFilePaths.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSignalSpy>

#include <QTemporaryFile>

#include <csignal>
#include <optional>
#include <cstring>
#include <iostream>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

using platform::Alert;
using platform::Document;
using platform::Error;
using platform::Sheet;

namespace {

void deliverPostedEvents()
{
    QCoreApplication::sendPostedEvents();
}

// Lets the file watch deliver whatever it has; asserts nothing about time.
void settle(int ms = 400)
{
    ledrintest::waitUntil([] { return false; }, ms);
}

QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

struct AnswerSheets {
    explicit AnswerSheets(Sheet::Responder r) : previous(Sheet::responder()) { Sheet::setResponder(std::move(r)); }
    ~AnswerSheets() { Sheet::setResponder(previous); }
    Sheet::Responder previous;
};

struct AnswerAlerts {
    explicit AnswerAlerts(Alert::Responder r) { Alert::setResponder(std::move(r)); }
    ~AnswerAlerts() { Alert::setResponder([](const Alert &) { return 0; }); }
};

// A document read from a fresh file "doc.txt" holding `initial`.
struct OpenedDoc {
    explicit OpenedDoc(const QByteArray &initial = "old")
    {
        dir = ledrintest::makeTempDir(QStringLiteral("doc"));
        path = dir + QStringLiteral("/doc.txt");
        textdoc::write(path, initial);
        Error e;
        loaded = doc.loadFromUrl(QUrl::fromLocalFile(path), QStringLiteral("text"), &e);
    }
    QString dir, path;
    TextDocument doc;
    bool loaded = false;
};

} // namespace

TEST(Document, EditedStateFollowsTheUndoManager)
{
    OpenedDoc f;
    ASSERT_TRUE(f.loaded);
    TextDocument &doc = f.doc;
    QSignalSpy edited(&doc, &Document::documentEditedChanged);

    // Each step: an action, then whether the document counts as edited.
    const std::vector<std::pair<const char *, std::function<void()>>> steps = {
        {"edit", [&] { doc.setText(QStringLiteral("a")); deliverPostedEvents(); }},
        {"undo", [&] { doc.undoManager()->undo(); }},
        {"redo", [&] { doc.undoManager()->redo(); }},
        {"save", [&] { ASSERT_TRUE(doc.saveToUrl(doc.fileUrl(), doc.fileType(), Document::SaveOperation, nullptr)); }},
        {"undo past the save", [&] { doc.undoManager()->undo(); }},
        {"redo back to it", [&] { doc.undoManager()->redo(); }},
        {"undo again", [&] { doc.undoManager()->undo(); }},
        // A new change behind the saved state: the count is back at zero but
        // the saved contents are out of reach.
        {"fork", [&] { doc.setText(QStringLiteral("b")); deliverPostedEvents(); }},
        {"undo the fork", [&] { doc.undoManager()->undo(); }},
        {"save", [&] { ASSERT_TRUE(doc.saveToUrl(doc.fileUrl(), doc.fileType(), Document::SaveOperation, nullptr)); }},
    };
    const bool expected[] = {true, false, true, false, true, false, true, true, true, false};
    for (size_t i = 0; i < steps.size(); ++i) {
        steps[i].second();
        EXPECT_EQ(doc.isDocumentEdited(), expected[i]) << steps[i].first;
    }
    EXPECT_EQ(edited.count(), 8);
}

TEST(Document, ASaveInTheEventOfAnEditLeavesItSaved)
{
    // A key equivalent that edits and saves, or a script doing both, runs
    // in one turn of the event loop: the edit is in the file, and the
    // document is not marked edited once the turn ends.
    OpenedDoc f;
    ASSERT_TRUE(f.loaded);
    TextDocument &doc = f.doc;
    doc.setText(QStringLiteral("new"));
    ASSERT_TRUE(doc.saveToUrl(doc.fileUrl(), doc.fileType(), Document::SaveOperation, nullptr));
    deliverPostedEvents();
    EXPECT_EQ(textdoc::contents(f.path), QByteArray("new"));
    EXPECT_FALSE(doc.isDocumentEdited());
    // The edit is still one step of undo, which leaves the saved state.
    doc.undoManager()->undo();
    EXPECT_EQ(doc.text, QStringLiteral("old"));
    EXPECT_TRUE(doc.isDocumentEdited());
}

TEST(Document, ExplicitChangeCountsAlongsideUndo)
{
    // Editing code also marks each change itself: done while doing and
    // redoing, undone while undoing.
    TextDocument doc;
    QObject target;
    std::function<void()> op;
    op = [&] {
        doc.updateChangeCount(doc.undoManager()->isUndoing() ? Document::ChangeUndone : Document::ChangeDone);
        doc.undoManager()->registerUndo(&target, op);
    };
    op();
    deliverPostedEvents();
    doc.updateChangeCount(Document::ChangeCleared); // as a save does
    doc.undoManager()->undo();
    EXPECT_TRUE(doc.isDocumentEdited());
    doc.undoManager()->redo(); // a "done" mark while redoing is not a fork
    EXPECT_FALSE(doc.isDocumentEdited());
    doc.undoManager()->undo();
    doc.undoManager()->redo();
    EXPECT_FALSE(doc.isDocumentEdited());
}

TEST(Document, SafeSaveReplacesTheFileWhole)
{
    OpenedDoc f;
    ASSERT_TRUE(f.loaded);
    ::chmod(QFile::encodeName(f.path).constData(), 0640);
    f.doc.setText(QStringLiteral("new contents"));
    Error e;
    ASSERT_TRUE(f.doc.saveToUrl(f.doc.fileUrl(), f.doc.fileType(), Document::SaveOperation, &e));
    EXPECT_TRUE(e.isNull());
    EXPECT_EQ(textdoc::contents(f.path), QByteArray("new contents"));
    EXPECT_EQ(entries(f.dir), QStringList{QStringLiteral("doc.txt")}); // no temporary left
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(f.path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_TRUE(f.doc.fileModificationDate().isValid());

    // A new file gets the usual permissions, not those of a private
    // temporary file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const QString fresh = f.dir + QStringLiteral("/fresh.txt");
    ASSERT_TRUE(f.doc.saveToUrl(QUrl::fromLocalFile(fresh), f.doc.fileType(), Document::SaveToOperation, &e));
    ASSERT_EQ(::stat(QFile::encodeName(fresh).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
}

// A save in place put a new file where the old one was: its group became
// the saver's and its extended attributes were gone. The new file keeps the
// mode, the group (where the saver may set it) and the user's attributes.
TEST(Document, ASaveInPlaceKeepsTheFilesModeGroupAndAttributes)
{
    OpenedDoc f;
    ASSERT_TRUE(f.loaded);
    const QByteArray path = QFile::encodeName(f.path);
    ASSERT_EQ(::chmod(path.constData(), 0640), 0);
    // A group other than the saver's own that the saver may give: any as
    // root, else one of its other groups (none: the group stays the test's).
    gid_t group = ::getegid();
    if (::geteuid() == 0) {
        group = ::getegid() + 4242;
    } else {
        gid_t groups[64];
        const int count = ::getgroups(64, groups);
        for (int i = 0; i < count; ++i)
            if (groups[i] != ::getegid())
                group = groups[i];
    }
    ASSERT_EQ(::chown(path.constData(), uid_t(-1), group), 0);
    const bool attributes = ::setxattr(path.constData(), "user.ledrin.tag", "kept", 4, 0) == 0;
    if (!attributes)
        std::cout << "[ NOTE     ] no user attributes on this file system: " << std::strerror(errno) << std::endl;
    f.doc.setText(QStringLiteral("new contents"));
    Error e;
    ASSERT_TRUE(f.doc.saveToUrl(f.doc.fileUrl(), f.doc.fileType(), Document::SaveOperation, &e))
        << e.localizedFailureReason().toStdString();
    EXPECT_EQ(textdoc::contents(f.path), QByteArray("new contents"));
    struct stat st;
    ASSERT_EQ(::stat(path.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_gid, group);
    if (attributes) {
        char value[16] = {};
        EXPECT_EQ(::getxattr(path.constData(), "user.ledrin.tag", value, sizeof value), 4);
        EXPECT_STREQ(value, "kept");
    }
}

// A save killed half-way left its hidden temporary beside the file for good.
// The next save or open removes such leftovers: only our naming, only files
// no running save holds.
TEST(Document, InterruptedSaveLeftoversGoAtTheNextSaveOrOpen)
{
    OpenedDoc f;
    ASSERT_TRUE(f.loaded);
    // What a killed save leaves, named by the same temporary-file class.
    QTemporaryFile killed(f.dir + QStringLiteral("/.doc.txt.XXXXXX"));
    ASSERT_TRUE(killed.open());
    killed.write("half a file");
    killed.setAutoRemove(false);
    const QString killedName = QFileInfo(killed.fileName()).fileName();
    killed.close();
    textdoc::write(f.dir + QStringLiteral("/.doc.txt.Ab12Cd"), "stale");
    // Not ours to remove: another save holding its temporary, other names,
    // another file's temporary, a link.
    const QString busyPath = f.dir + QStringLiteral("/.doc.txt.Busy99");
    textdoc::write(busyPath, "being written");
    const int busy = ::open(QFile::encodeName(busyPath).constData(), O_RDONLY);
    ASSERT_GE(busy, 0);
    ASSERT_EQ(::flock(busy, LOCK_EX | LOCK_NB), 0);
    textdoc::write(f.dir + QStringLiteral("/.doc.txt.toolong7"), "x");
    textdoc::write(f.dir + QStringLiteral("/.doc.txt.Ab-2Cd"), "x");
    textdoc::write(f.dir + QStringLiteral("/.other.txt.Ab12Cd"), "x");
    const QString outside = ledrintest::makeTempDir(QStringLiteral("outside")) + QStringLiteral("/keep.txt");
    textdoc::write(outside, "keep");
    ASSERT_TRUE(QFile::link(outside, f.dir + QStringLiteral("/.doc.txt.Link00")));

    f.doc.setText(QStringLiteral("saved"));
    Error e;
    ASSERT_TRUE(f.doc.saveToUrl(f.doc.fileUrl(), f.doc.fileType(), Document::SaveOperation, &e));
    QStringList left = entries(f.dir);
    left.sort();
    const QStringList kept{QStringLiteral(".doc.txt.Ab-2Cd"), QStringLiteral(".doc.txt.Busy99"),
                           QStringLiteral(".doc.txt.Link00"), QStringLiteral(".doc.txt.toolong7"),
                           QStringLiteral(".other.txt.Ab12Cd"), QStringLiteral("doc.txt")};
    EXPECT_EQ(left, kept);
    EXPECT_FALSE(left.contains(killedName));
    EXPECT_EQ(textdoc::contents(outside), QByteArray("keep"));

    // Once that save has ended, the next open takes its leftover too.
    ::close(busy);
    TextDocument again;
    ASSERT_TRUE(again.loadFromUrl(QUrl::fromLocalFile(f.path), QStringLiteral("text"), &e));
    EXPECT_FALSE(entries(f.dir).contains(QStringLiteral(".doc.txt.Busy99")));
    EXPECT_EQ(again.text, QStringLiteral("saved"));
}

TEST(Document, FailedSaveLeavesTheOldFileAndSaysSo)
{
    struct Case { const char *name; bool failData; bool breaksOff; QString target; };
    const Case cases[] = {
        {"no bytes", true, false, {}},
        {"write breaks off", false, true, {}},
        {"missing folder", false, false, QStringLiteral("/no/such/folder/doc.txt")},
    };
    for (const Case &c : cases) {
        OpenedDoc f;
        ASSERT_TRUE(f.loaded);
        f.doc.setText(QStringLiteral("new"));
        deliverPostedEvents();
        f.doc.failData = c.failData;
        const QUrl target = c.target.isEmpty() ? f.doc.fileUrl() : QUrl::fromLocalFile(c.target);
        Error e;
        {
            // The file stops growing after its first byte.
            std::optional<ledrintest::FileSizeLimit> limit;
            if (c.breaksOff) {
                ASSERT_TRUE(limit.emplace(1).set());
            }
            EXPECT_FALSE(f.doc.saveToUrl(target, f.doc.fileType(), Document::SaveOperation, &e)) << c.name;
        }
        EXPECT_FALSE(e.isNull()) << c.name;
        EXPECT_FALSE(e.localizedDescription().isEmpty()) << c.name;
        EXPECT_EQ(textdoc::contents(f.path), QByteArray("old")) << c.name;
        EXPECT_EQ(entries(f.dir), QStringList{QStringLiteral("doc.txt")}) << c.name;
        EXPECT_TRUE(f.doc.isDocumentEdited()) << c.name;
        EXPECT_EQ(f.doc.filePath(), f.path) << c.name;
    }
}

// A save renamed its new file over whatever the path named: a FIFO, a
// device (as root even /dev/null) became a regular file, and the save
// answered success. Only a regular file, or a link to one, is written over;
// anything else is refused with an error that says what the path is.
TEST(Document, SavesOverNonRegularFilesAreRefused)
{
    OpenedDoc f;
    ASSERT_TRUE(f.loaded);
    f.doc.setText(QStringLiteral("new"));
    deliverPostedEvents();
    const QString fifo = f.dir + QStringLiteral("/pipe.txt");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = f.dir + QStringLiteral("/folder.txt");
    ASSERT_TRUE(QDir().mkdir(folder));
    // A device of the test's own where one can be made (as root), so a
    // save that is not refused replaces that node, never the system's; else
    // a link to /dev/null, whose folder a user other than root cannot write.
    // Root that may not make one (a user namespace) goes without.
    const QString device = f.dir + QStringLiteral("/device.txt");
    const bool ownDevice = ::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    const bool withDevice = ownDevice || (::geteuid() != 0 && QFile::link(QStringLiteral("/dev/null"), device));
    const QString linkToFifo = f.dir + QStringLiteral("/link.txt");
    ASSERT_TRUE(QFile::link(fifo, linkToFifo));

    struct Case {
        QString path;
        platform::FileKind::Kind kind;
        const char *named;
    };
    std::vector<Case> cases = {
        {fifo, platform::FileKind::Fifo, "FIFO"},
        {linkToFifo, platform::FileKind::Fifo, "FIFO"},
        {folder, platform::FileKind::Folder, "folder"},
    };
    if (withDevice)
        cases.push_back({device, platform::FileKind::Device, "device"});
    for (const Case &c : cases) {
        for (const Document::SaveOperationType operation :
             {Document::SaveAsOperation, Document::SaveToOperation}) {
            SCOPED_TRACE(c.path.toStdString() + " " + std::to_string(operation));
            Error e;
            EXPECT_FALSE(f.doc.saveToUrl(QUrl::fromLocalFile(c.path), f.doc.fileType(), operation, &e));
            EXPECT_TRUE(e.localizedFailureReason().contains(QLatin1String(c.named)))
                << e.localizedFailureReason().toStdString();
            EXPECT_EQ(platform::FileKind::of(c.path), c.kind);
            EXPECT_EQ(f.doc.filePath().toStdString(), f.path.toStdString());
            EXPECT_TRUE(f.doc.isDocumentEdited());
        }
    }
    EXPECT_TRUE(QFileInfo(linkToFifo).isSymLink());
    // No temporary file is left behind.
    EXPECT_EQ(QDir(f.dir).entryList({QStringLiteral(".*")}, QDir::AllEntries | QDir::Hidden | QDir::System
                                                               | QDir::NoDotAndDotDot),
              QStringList());
    // A regular file through a link is still written, the link kept.
    const QString target = f.dir + QStringLiteral("/target.txt");
    textdoc::write(target, "before");
    const QString linkToFile = f.dir + QStringLiteral("/file-link.txt");
    ASSERT_TRUE(QFile::link(target, linkToFile));
    Error e;
    EXPECT_TRUE(f.doc.saveToUrl(QUrl::fromLocalFile(linkToFile), f.doc.fileType(), Document::SaveToOperation, &e))
        << e.localizedFailureReason().toStdString();
    EXPECT_TRUE(QFileInfo(linkToFile).isSymLink());
    EXPECT_EQ(textdoc::contents(target), QByteArray("new"));
}

// Opening a FIFO would wait for a writer, and reading a device may never
// end: only a regular file is read, and the error says what the path is.
TEST(Document, ReadsOfNonRegularFilesAreRefused)
{
    ledrintest::forEachNonFilePath(QStringLiteral("doc"), QStringLiteral(".txt"), [](const ledrintest::NonFilePath &special) {
        TextDocument doc;
        Error e;
        EXPECT_FALSE(doc.loadFromUrl(QUrl::fromLocalFile(special.path), QStringLiteral("text"), &e));
        EXPECT_TRUE(e.localizedFailureReason().contains(QLatin1String(special.named)))
            << e.localizedFailureReason().toStdString();
        EXPECT_NE(e.code(), Error::FileReadNoSuchFile);
    });
}

// A write the system refuses part-way (a full disk; here a file size
// limit) is an error, and the old file stays as it was.
TEST(Document, AWriteTheSystemRefusesFailsTheSave)
{
    OpenedDoc f;
    ASSERT_TRUE(f.loaded);
    f.doc.setText(QString(256 * 1024, QLatin1Char('x')));
    deliverPostedEvents();
    Error e;
    bool saved = false;
    {
        const ledrintest::FileSizeLimit limit(16 * 1024);
        ASSERT_TRUE(limit.set());
        saved = f.doc.saveToUrl(f.doc.fileUrl(), f.doc.fileType(), Document::SaveOperation, &e);
    }
    EXPECT_FALSE(saved);
    EXPECT_FALSE(e.isNull());
    // The system's reason, not "Unknown error": the first write took part
    // of the bytes, and the write of the rest says why it stopped.
    EXPECT_EQ(e.localizedFailureReason().toStdString(), std::string(std::strerror(EFBIG)));
    EXPECT_EQ(textdoc::contents(f.path), QByteArray("old"));
    EXPECT_EQ(entries(f.dir), QStringList{QStringLiteral("doc.txt")});
    EXPECT_TRUE(f.doc.isDocumentEdited());
}

TEST(Document, ReadOnlyTargetIsRefused)
{
    OpenedDoc f;
    f.doc.setText(QStringLiteral("new"));
    ledrintest::UnwritableFile locked(f.path);
    ASSERT_TRUE(locked.locked());
    Error e;
    EXPECT_FALSE(f.doc.saveToUrl(f.doc.fileUrl(), f.doc.fileType(), Document::SaveOperation, &e));
    locked.release();
    EXPECT_EQ(e.code(), Error::FileWriteNoPermission);
    EXPECT_EQ(textdoc::contents(f.path), QByteArray("old"));
}

TEST(Document, SaveThroughALinkUpdatesTheLinkedFile)
{
    OpenedDoc f;
    const QString link = f.dir + QStringLiteral("/link.txt");
    ASSERT_TRUE(QFile::link(f.path, link));
    TextDocument doc;
    ASSERT_TRUE(doc.loadFromUrl(QUrl::fromLocalFile(link), QStringLiteral("text"), nullptr));
    doc.setText(QStringLiteral("via link"));
    ASSERT_TRUE(doc.saveToUrl(doc.fileUrl(), doc.fileType(), Document::SaveOperation, nullptr));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(textdoc::contents(f.path), QByteArray("via link"));
}

TEST(Document, SaveToWritesACopyOnly)
{
    OpenedDoc f;
    f.doc.setText(QStringLiteral("edited"));
    deliverPostedEvents();
    const QString copy = f.dir + QStringLiteral("/copy.txt");
    ASSERT_TRUE(f.doc.saveToUrl(QUrl::fromLocalFile(copy), f.doc.fileType(), Document::SaveToOperation, nullptr));
    EXPECT_EQ(textdoc::contents(copy), QByteArray("edited"));
    EXPECT_EQ(f.doc.filePath(), f.path);
    EXPECT_TRUE(f.doc.isDocumentEdited());
}

TEST(Document, SaveAsThroughThePanel)
{
    const QString dir = ledrintest::makeTempDir(QStringLiteral("saveas"));
    TextDocument doc;
    doc.setFileType(QStringLiteral("text"));
    doc.setText(QStringLiteral("hello"));
    deliverPostedEvents();
    EXPECT_EQ(doc.displayName(), QStringLiteral("Untitled"));

    // Cancelled: nothing written, still untitled.
    bool saved = true;
    {
        AnswerSheets answer([](QDialog *) { return int(QDialog::Rejected); });
        doc.saveDocument([&saved](bool ok) { saved = ok; });
    }
    EXPECT_FALSE(saved);
    EXPECT_TRUE(doc.fileUrl().isEmpty());

    // Save on an untitled document asks for a place; a name typed without
    // an extension gets the type's.
    {
        AnswerSheets answer([&dir](QDialog *d) {
            auto *panel = qobject_cast<QFileDialog *>(d);
            EXPECT_NE(panel, nullptr);
            EXPECT_EQ(panel->acceptMode(), QFileDialog::AcceptSave);
            panel->selectFile(dir + QStringLiteral("/Letter"));
            return int(QDialog::Accepted);
        });
        doc.saveDocument([&saved](bool ok) { saved = ok; });
    }
    EXPECT_TRUE(saved);
    EXPECT_EQ(doc.filePath(), dir + QStringLiteral("/Letter.txt"));
    EXPECT_EQ(doc.displayName(), QStringLiteral("Letter.txt"));
    EXPECT_FALSE(doc.isDocumentEdited());
    EXPECT_EQ(textdoc::contents(doc.filePath()), QByteArray("hello"));
}

TEST(Document, FailedSaveCommandIsPresented)
{
    OpenedDoc f;
    f.doc.failData = true;
    QStringList shown;
    AnswerAlerts answer([&shown](const Alert &a) { shown << a.messageText; return 0; });
    bool saved = true;
    f.doc.saveDocument([&saved](bool ok) { saved = ok; });
    EXPECT_FALSE(saved);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first().contains(QLatin1String("doc.txt")));
}

TEST(Document, OnlyTheUsersOwnCancelGoesUnreported)
{
    // Code 3072 means a cancel in the document architecture's domain only;
    // another subsystem's failure with that number is shown like any other.
    TextDocument doc;
    platform::DocumentController controller;
    QStringList shown;
    AnswerAlerts answer([&shown](const Alert &a) { shown << a.messageText; return 0; });
    struct Case {
        Error error;
        bool reported;
    };
    const Case cases[] = {
        {Error(Error::CocoaDomain, Error::UserCancelled), false},
        {Error(QStringLiteral("LedrinConversionErrorDomain"), Error::UserCancelled, QStringLiteral("Not converted.")),
         true},
        {Error(Error::PosixDomain, Error::UserCancelled, QStringLiteral("Not written.")), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error.domain().toStdString());
        shown.clear();
        doc.presentError(c.error);
        controller.presentError(c.error);
        EXPECT_EQ(shown.size(), c.reported ? 2 : 0);
    }
}

TEST(Document, RevertReadsTheFileAgain)
{
    OpenedDoc f;
    f.doc.setText(QStringLiteral("unsaved"));
    deliverPostedEvents();
    textdoc::write(f.path, "changed on disk");
    Error e;
    ASSERT_TRUE(f.doc.revertToContentsOfUrl(f.doc.fileUrl(), f.doc.fileType(), &e));
    EXPECT_EQ(f.doc.text, QStringLiteral("changed on disk"));
    EXPECT_FALSE(f.doc.isDocumentEdited());
    EXPECT_FALSE(f.doc.undoManager()->canUndo());

    // The Revert command asks first; "Cancel" keeps the edits.
    f.doc.setText(QStringLiteral("again"));
    deliverPostedEvents();
    {
        AnswerAlerts answer([](const Alert &) { return 1; });
        f.doc.revertDocumentToSaved();
    }
    EXPECT_EQ(f.doc.text, QStringLiteral("again"));
    f.doc.revertDocumentToSaved(); // default answer: Revert
    EXPECT_EQ(f.doc.text, QStringLiteral("changed on disk"));

    QFile::remove(f.path);
    EXPECT_FALSE(f.doc.revertToContentsOfUrl(f.doc.fileUrl(), f.doc.fileType(), &e));
    EXPECT_EQ(e.code(), Error::FileReadNoSuchFile);
}

TEST(Document, ChangesByOthersAreSignalledOwnSavesAreNot)
{
    OpenedDoc f;
    ASSERT_TRUE(f.loaded);
    QSignalSpy changed(&f.doc, &Document::fileChangedOnDisk);
    f.doc.setText(QStringLiteral("mine"));
    ASSERT_TRUE(f.doc.saveToUrl(f.doc.fileUrl(), f.doc.fileType(), Document::SaveOperation, nullptr));
    settle();
    EXPECT_EQ(changed.count(), 0);

    // Another program saving by write-and-rename.
    const QString other = f.dir + QStringLiteral("/.other-tmp");
    textdoc::write(other, "theirs, renamed over");
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(f.path).constData()), 0);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return changed.count() == 1; }));

    // And again in place, after the watch moved to the new file.
    textdoc::write(f.path, "theirs, in place, longer");
    ASSERT_TRUE(ledrintest::waitUntil([&] { return changed.count() == 2; }));

    // As many bytes with the file's time put back is a change too; a new
    // mode or another name for the file is not.
    ASSERT_TRUE(ledrintest::writeInPlaceKeepingTimes(f.path, "THEIRS, IN PLACE, LONGER"));
    ASSERT_TRUE(ledrintest::waitUntil([&] { return changed.count() == 3; }));
    ASSERT_EQ(::chmod(QFile::encodeName(f.path).constData(), 0640), 0);
    const QString otherName = ledrintest::makeTempDir(QStringLiteral("names")) + QStringLiteral("/other.txt");
    ASSERT_EQ(::link(QFile::encodeName(f.path).constData(), QFile::encodeName(otherName).constData()), 0);
    settle();
    EXPECT_EQ(changed.count(), 3);
}

// The file's stamp was taken after it was read: a change another program
// made while the open or the revert read the file went unnoticed, and the
// next save wrote over it. The stamp is taken before.
TEST(Document, AChangeMadeWhileTheFileIsReadIsNoticed)
{
    for (const bool revert : {false, true}) {
        SCOPED_TRACE(revert ? "revert" : "open");
        OpenedDoc f;
        ASSERT_TRUE(f.loaded);
        TextDocument opened;
        TextDocument &doc = revert ? f.doc : opened;
        doc.whileReading = [&] { textdoc::write(f.path, "theirs"); };
        Error e;
        ASSERT_TRUE(revert ? doc.revertToContentsOfUrl(doc.fileUrl(), doc.fileType(), &e)
                           : doc.loadFromUrl(QUrl::fromLocalFile(f.path), QStringLiteral("text"), &e));
        doc.whileReading = nullptr;
        EXPECT_EQ(doc.text, QStringLiteral("old"));
        EXPECT_TRUE(doc.isFileNewerOnDisk());
        EXPECT_FALSE(doc.saveToUrl(doc.fileUrl(), doc.fileType(), Document::SaveOperation, &e));
        EXPECT_EQ(e.code(), Document::FileNewerOnDiskCode);
        EXPECT_EQ(textdoc::contents(f.path), QByteArray("theirs"));
    }
}

// Another program wrote the file (in place, or a new file renamed over it)
// while the document held unsaved changes: autosave, Save and any other save
// in place wrote the document over that version without a word. Now
// nothing writes over it but a Save the user allows; autosave keeps the
// changes in its private copy meanwhile. A rewrite of as many bytes whose
// time was put back went unnoticed too.
TEST(Document, ANewerFileOnDiskIsWrittenOverOnlyWithTheUsersWord)
{
    enum Way { InPlace, RenamedOver, SameSizeTimeBack };
    for (const Way way : {InPlace, RenamedOver, SameSizeTimeBack}) {
        SCOPED_TRACE(way == InPlace ? "in place" : way == RenamedOver ? "renamed over" : "same size, time put back");
        OpenedDoc f;
        ASSERT_TRUE(f.loaded);
        f.doc.inPlace = true;
        f.doc.setText(QStringLiteral("mine"));
        deliverPostedEvents();
        EXPECT_FALSE(f.doc.isFileNewerOnDisk());
        const QByteArray theirs = way == SameSizeTimeBack ? "OLD" : "theirs";
        if (way == RenamedOver) {
            const QString other = f.dir + QStringLiteral("/.other-tmp");
            textdoc::write(other, theirs);
            ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(f.path).constData()), 0);
        } else if (way == SameSizeTimeBack) {
            const QDateTime before = QFileInfo(f.path).lastModified();
            ASSERT_TRUE(ledrintest::writeInPlaceKeepingTimes(f.path, theirs));
            ASSERT_EQ(QFileInfo(f.path).lastModified(), before);
        } else {
            textdoc::write(f.path, theirs);
        }
        EXPECT_TRUE(f.doc.isFileNewerOnDisk());

        // Autosave keeps the changes aside; the file stays theirs.
        Error autosaved;
        f.doc.autosaveWithImplicitCancellability(true, [&](const Error &e) { autosaved = e; });
        EXPECT_TRUE(autosaved.isNull()) << qPrintable(autosaved.localizedDescription());
        const QString copy = f.doc.autosavedContentsFileUrl().toLocalFile();
        EXPECT_EQ(textdoc::contents(copy), QByteArray("mine"));
        EXPECT_TRUE(f.doc.isDocumentEdited());

        // A save in place no one allowed is refused and says why.
        Error refused;
        EXPECT_FALSE(f.doc.saveToUrl(f.doc.fileUrl(), f.doc.fileType(), Document::SaveOperation, &refused));
        EXPECT_EQ(refused.code(), Document::FileNewerOnDiskCode);
        EXPECT_TRUE(refused.localizedFailureReason().contains(QStringLiteral("Another program changed the file")));
        EXPECT_EQ(textdoc::contents(f.path), theirs);

        // Save asks: the default keeps their version, "Save Anyway" writes.
        for (const int button : {0, 1}) {
            QStringList asked;
            AnswerAlerts answer([&](const Alert &a) {
                asked << a.messageText;
                return button;
            });
            bool saved = button == 0;
            f.doc.saveDocument([&](bool ok) { saved = ok; });
            ASSERT_EQ(asked.size(), 1);
            EXPECT_TRUE(asked.first().contains(QStringLiteral("was changed by another program")));
            EXPECT_EQ(saved, button == 1);
            EXPECT_EQ(textdoc::contents(f.path), button == 1 ? QByteArray("mine") : theirs);
        }
        EXPECT_FALSE(f.doc.isDocumentEdited());
        EXPECT_FALSE(f.doc.isFileNewerOnDisk());
        EXPECT_FALSE(QFileInfo::exists(copy));
    }
}

// A save naming the document's own file otherwise than by its location (a
// script's full path taken as Save As, a link to it, another name of it, the
// save panel choosing it again) wrote the document over another program's
// newer version and marked it saved. Every name of the file is a save in
// place now, with the checks of one, and the document stays where it is.
TEST(Document, EveryNameOfTheOwnFileIsASaveInPlace)
{
    enum Naming { FullPath, OtherSpelling, SymbolicLink, HardLink, Panel };
    const struct {
        const char *name;
        Naming naming;
        Document::SaveOperationType operation;
    } cases[] = {
        {"the full path as Save As", FullPath, Document::SaveAsOperation},
        {"another spelling as Save To", OtherSpelling, Document::SaveToOperation},
        {"a symbolic link", SymbolicLink, Document::SaveAsOperation},
        {"a hard link", HardLink, Document::SaveAsOperation},
        {"the Save As panel", Panel, Document::SaveAsOperation},
    };
    for (const auto &c : cases) {
        for (const bool theirsOnDisk : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (theirsOnDisk ? ", theirs on disk" : ""));
            OpenedDoc f;
            ASSERT_TRUE(f.loaded);
            const QString elsewhere = ledrintest::makeTempDir(QStringLiteral("names"));
            QString target = f.path;
            if (c.naming == OtherSpelling)
                target = f.dir + QStringLiteral("/./../") + QFileInfo(f.dir).fileName() + QStringLiteral("/doc.txt");
            if (c.naming == SymbolicLink) {
                target = elsewhere + QStringLiteral("/link.txt");
                ASSERT_TRUE(QFile::link(f.path, target));
            }
            if (c.naming == HardLink) {
                target = elsewhere + QStringLiteral("/other name.txt");
                ASSERT_EQ(::link(QFile::encodeName(f.path).constData(), QFile::encodeName(target).constData()), 0);
            }
            f.doc.setText(QStringLiteral("mine"));
            deliverPostedEvents();
            if (theirsOnDisk)
                textdoc::write(f.path, "theirs"); // in place: every name of the file reads it

            QStringList asked;
            AnswerAlerts answer([&](const Alert &a) {
                asked << a.messageText;
                return 0; // the default: keep their version
            });
            bool saved = false;
            Error e;
            if (c.naming == Panel) {
                AnswerSheets panel([&](QDialog *d) {
                    auto *chooser = qobject_cast<QFileDialog *>(d);
                    EXPECT_NE(chooser, nullptr);
                    if (chooser)
                        chooser->selectFile(target);
                    return int(QDialog::Accepted);
                });
                f.doc.saveDocumentAs([&](bool ok) { saved = ok; });
            } else {
                saved = f.doc.saveToUrl(QUrl::fromLocalFile(target), f.doc.fileType(), c.operation, &e);
            }
            EXPECT_EQ(saved, !theirsOnDisk);
            EXPECT_EQ(textdoc::contents(f.path), theirsOnDisk ? QByteArray("theirs") : QByteArray("mine"));
            EXPECT_EQ(f.doc.isDocumentEdited(), theirsOnDisk);
            EXPECT_EQ(f.doc.filePath(), f.path);
            if (c.naming == Panel) {
                EXPECT_EQ(asked.size(), theirsOnDisk ? 1 : 0);
            } else if (theirsOnDisk) {
                EXPECT_EQ(e.code(), Document::FileNewerOnDiskCode);
            }
            if (c.naming == SymbolicLink) {
                EXPECT_TRUE(QFileInfo(target).isSymLink());
            }
            // The save wrote the document's own file, never a second one.
            EXPECT_EQ(entries(f.dir), QStringList{QStringLiteral("doc.txt")});
        }
    }
}

TEST(Document, AutosaveInPlace)
{
    const int oldDelay = Document::defaultAutosavingDelay();
    Document::setDefaultAutosavingDelay(1);
    OpenedDoc f;
    f.doc.inPlace = true;
    f.doc.setText(QStringLiteral("autosaved"));
    deliverPostedEvents();
    EXPECT_TRUE(f.doc.isDocumentEdited());
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !f.doc.isDocumentEdited(); }));
    EXPECT_EQ(textdoc::contents(f.path), QByteArray("autosaved"));
    EXPECT_TRUE(f.doc.autosavedContentsFileUrl().isEmpty());
    EXPECT_EQ(entries(f.dir), QStringList{QStringLiteral("doc.txt")});
    Document::setDefaultAutosavingDelay(oldDelay);
}

TEST(Document, AutosaveElsewhereKeepsAPrivateCopyUntilTheChangesGo)
{
    const int oldDelay = Document::defaultAutosavingDelay();
    Document::setDefaultAutosavingDelay(1);
    // How the unsaved changes end, for an untitled document and for one
    // whose file is never autosaved in place.
    enum End { SavedAs, Closed, UndoneToSaved, Reverted };
    struct Case { End end; bool untitled; const char *name; };
    const Case cases[] = {{SavedAs, true, "saved"},   {Closed, true, "closed"},
                          {UndoneToSaved, false, "undone"}, {Reverted, false, "reverted"},
                          {Closed, false, "file closed"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OpenedDoc f;
        auto *doc = new TextDocument;
        std::unique_ptr<TextDocument> owned(doc);
        if (!c.untitled) {
            ASSERT_TRUE(doc->loadFromUrl(QUrl::fromLocalFile(f.path), QStringLiteral("text"), nullptr));
        }
        doc->setText(QStringLiteral("draft"));
        deliverPostedEvents();
        ASSERT_TRUE(ledrintest::waitUntil([&] { return !doc->autosavedContentsFileUrl().isEmpty(); }));
        const QString copy = doc->autosavedContentsFileUrl().toLocalFile();
        EXPECT_EQ(QFileInfo(copy).absolutePath(), Document::autosavedContentsFolder());
        EXPECT_EQ(QFileInfo(Document::autosavedContentsFolder()).permissions() & 0x0077, 0);
        EXPECT_EQ(textdoc::contents(copy), QByteArray("draft"));
        EXPECT_TRUE(doc->isDocumentEdited());
        EXPECT_FALSE(doc->hasUnautosavedChanges());
        EXPECT_FALSE(doc->isAutosaveScheduled());

        // Later changes go to the same copy; the user's file is never written.
        doc->setText(QStringLiteral("draft 2"));
        deliverPostedEvents();
        ASSERT_TRUE(ledrintest::waitUntil([&] { return textdoc::contents(copy) == "draft 2"; }));
        EXPECT_EQ(doc->autosavedContentsFileUrl().toLocalFile(), copy);
        EXPECT_EQ(textdoc::contents(f.path), QByteArray("old"));
        EXPECT_EQ(entries(f.dir), QStringList{QStringLiteral("doc.txt")});

        QPointer<Document> guard(doc);
        switch (c.end) {
        case SavedAs:
            ASSERT_TRUE(doc->saveToUrl(QUrl::fromLocalFile(f.dir + QStringLiteral("/new.txt")), doc->fileType(),
                                       Document::SaveAsOperation, nullptr));
            break;
        case Closed:
            owned.release(); // close() deletes it
            doc->close();
            break;
        case UndoneToSaved:
            doc->undoManager()->undo();
            doc->undoManager()->undo();
            EXPECT_FALSE(doc->isDocumentEdited());
            break;
        case Reverted:
            ASSERT_TRUE(doc->revertToContentsOfUrl(doc->fileUrl(), doc->fileType(), nullptr));
            break;
        }
        EXPECT_FALSE(QFileInfo::exists(copy));
        if (guard) {
            EXPECT_TRUE(guard->autosavedContentsFileUrl().isEmpty());
        }
        EXPECT_EQ(textdoc::contents(f.path), QByteArray("old"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    Document::setDefaultAutosavingDelay(oldDelay);
}

// The first private copy was made by creating its file, then writing it: a
// kill in between left an empty copy in the private folder, and the changes
// were nowhere. It is written aside and appears whole; what a killed write
// left aside goes at the next first copy.
TEST(Document, TheFirstPrivateCopyAppearsWhole)
{
    const QString folder = Document::autosavedContentsFolder();
    ASSERT_FALSE(folder.isEmpty());
    QTemporaryFile killed(folder + QStringLiteral("/.Untitled (Autosaved) Zx81Qm.txt.XXXXXX"));
    ASSERT_TRUE(killed.open());
    killed.write("half a copy");
    killed.setAutoRemove(false);
    const QString killedName = QFileInfo(killed.fileName()).fileName();
    killed.close();
    const QStringList before = entries(folder);

    TextDocument doc;
    doc.setText(QStringLiteral("draft"));
    deliverPostedEvents();
    // What a kill while the copy is written would leave in the folder.
    QStringList whileWritten;
    doc.whileWriting = [&] {
        for (const QString &name : entries(folder))
            if (!before.contains(name))
                whileWritten << name;
    };
    Error e;
    doc.autosaveWithImplicitCancellability(true, [&](const Error &error) { e = error; });
    ASSERT_TRUE(e.isNull()) << qPrintable(e.localizedDescription());
    const QString copy = doc.autosavedContentsFileUrl().toLocalFile();
    EXPECT_EQ(textdoc::contents(copy), QByteArray("draft"));
    ASSERT_EQ(whileWritten.size(), 1) << qPrintable(whileWritten.join(QLatin1Char(' ')));
    EXPECT_TRUE(whileWritten.first().startsWith(QLatin1Char('.'))) << qPrintable(whileWritten.first());
    EXPECT_NE(QFileInfo(copy).fileName(), whileWritten.first());
    EXPECT_FALSE(entries(folder).contains(killedName));
    doc.updateChangeCount(Document::ChangeCleared);
    EXPECT_FALSE(QFileInfo::exists(copy));
}

TEST(Document, CanCloseAsksAboutUnsavedChanges)
{
    struct Case { int button; bool mayClose; QByteArray onDisk; };
    const Case cases[] = {{0, true, "edited"}, {1, false, "old"}, {2, true, "old"}};
    for (const Case &c : cases) {
        OpenedDoc f;
        f.doc.setText(QStringLiteral("edited"));
        deliverPostedEvents();
        AnswerAlerts answer([&c](const Alert &a) {
            EXPECT_EQ(a.buttons.size(), 3);
            return c.button;
        });
        bool result = !c.mayClose;
        f.doc.canClose([&result](bool ok) { result = ok; });
        EXPECT_EQ(result, c.mayClose) << c.button;
        EXPECT_EQ(textdoc::contents(f.path), c.onDisk) << c.button;
    }
    OpenedDoc clean;
    int asked = 0;
    AnswerAlerts answer([&asked](const Alert &) { ++asked; return 1; });
    bool result = false;
    clean.doc.canClose([&result](bool ok) { result = ok; });
    EXPECT_TRUE(result);
    EXPECT_EQ(asked, 0);
}

TEST(Document, CloseEndsTheDocumentAndItsWindows)
{
    platform::DocumentController controller;
    auto *doc = new TextDocument;
    auto *window = new QWidget;
    doc->addWindow(window);
    controller.addDocument(doc);
    EXPECT_EQ(controller.documentForWindow(window), doc);
    QPointer<Document> docGuard(doc);
    QPointer<QWidget> windowGuard(window);
    doc->close();
    EXPECT_TRUE(controller.documents().isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(docGuard.isNull());
    EXPECT_TRUE(windowGuard.isNull());
}
