/*
 * Opens, creates, duplicates and lists documents through a controller, using real files in a
 * temporary folder. Each test builds its own fixture, whose factory makes text documents and
 * records the type it was asked for, so a test can tell a newly made document from one that was
 * already open. Recent files go to a settings store of the tests' own, emptied at the start.
 * Opening runs without display and reports through a callback, which the fixture turns into a
 * plain return value.
 */
#include "TextDocument.h"

#include "platform/DocumentController.h"
#include "platformwindow/Sheet.h"
#include "platform/UserDefaults.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileDialog>

using platform::Document;
using platform::DocumentController;
using platform::Error;

namespace {

struct Fixture {
    Fixture()
    {
        dir = ledrintest::makeTempDir(QStringLiteral("controller"));
        // Must come before the clearing below, so that the test's store is the one emptied and
        // entries from an earlier run do not count.
        controller.setUserDefaults(&defaults);
        controller.clearRecentDocuments();
        controller.setDefaultType(QStringLiteral("text"));
        // The factory keeps the fixture's address, so a Fixture must not be copied or moved.
        controller.setDocumentFactory([this](const QString &type) -> Document * {
            types << type;
            return new TextDocument;
        });
    }
    QString file(const QString &name, const QByteArray &contents = "text")
    {
        const QString path = dir + QLatin1Char('/') + name;
        textdoc::write(path, contents);
        return path;
    }
    struct Opened { Document *doc = nullptr; bool already = false; Error error; };
    Opened open(const QString &path)
    {
        Opened o;
        // The callback writes to a local variable, so this works only because the controller calls
        // it before openDocument returns.
        controller.openDocument(QUrl::fromLocalFile(path), false, [&o](Document *d, bool already, const Error &e) {
            o = {d, already, e};
        });
        return o;
    }

    QString dir;
    QStringList types;
    // Declared before the controller, which is given its address, so it is destroyed later.
    platform::UserDefaults defaults{QStringLiteral("test.controller")};
    DocumentController controller;
};

} // namespace

TEST(DocumentController, OpensEachFileOnce)
{
    Fixture f;
    const QString path = f.file(QStringLiteral("a.txt"), "alpha");
    const auto first = f.open(path);
    ASSERT_NE(first.doc, nullptr);
    EXPECT_FALSE(first.already);
    EXPECT_EQ(static_cast<TextDocument *>(first.doc)->text, QStringLiteral("alpha"));
    EXPECT_EQ(f.controller.documents(), QList<Document *>{first.doc});
    EXPECT_FALSE(first.doc->isDocumentEdited());

    // Another spelling of the same file, and a link to it.
    const QString link = f.dir + QStringLiteral("/link.txt");
    ASSERT_TRUE(QFile::link(path, link));
    // No folder named sub is created, so the first spelling has to be tidied as text, while the
    // link has to be followed on disk. Both must lead to the document already open.
    for (const QString &other : {f.dir + QStringLiteral("/./sub/../a.txt"), link}) {
        const auto again = f.open(other);
        EXPECT_EQ(again.doc, first.doc) << other.toStdString();
        EXPECT_TRUE(again.already);
    }
    EXPECT_EQ(f.controller.documents().size(), 1);
    EXPECT_EQ(f.controller.documentForUrl(QUrl::fromLocalFile(link)), first.doc);
    // One entry means the factory ran once for three opens. The type comes from the file, not from
    // the default type "text".
    EXPECT_EQ(f.types, QStringList{QStringLiteral("text/plain")});
}

TEST(DocumentController, FailedOpenAddsNothing)
{
    Fixture f;
    const auto missing = f.open(f.dir + QStringLiteral("/missing.txt"));
    EXPECT_EQ(missing.doc, nullptr);
    EXPECT_EQ(missing.error.code(), Error::FileReadNoSuchFile);

    // A document class that cannot read the file.
    f.controller.setDocumentFactory([](const QString &) { return new Document; });
    // The file exists this time, so the failure comes from the plain Document, and the object the
    // factory made must not stay in the list.
    const auto unreadable = f.open(f.file(QStringLiteral("b.txt")));
    EXPECT_EQ(unreadable.doc, nullptr);
    EXPECT_FALSE(unreadable.error.isNull());
    EXPECT_TRUE(f.controller.documents().isEmpty());
    EXPECT_TRUE(f.controller.recentDocumentUrls().isEmpty());
}

TEST(DocumentController, UntitledDocumentsAreNumbered)
{
    Fixture f;
    Document *one = f.controller.openUntitledDocumentAndDisplay(false, nullptr);
    Document *two = f.controller.openUntitledDocumentAndDisplay(false, nullptr);
    ASSERT_TRUE(one && two);
    EXPECT_EQ(f.types, (QStringList{QStringLiteral("text"), QStringLiteral("text")}));
    EXPECT_EQ(one->fileType(), QStringLiteral("text"));
    EXPECT_EQ(one->displayName(), QStringLiteral("Untitled"));
    EXPECT_EQ(two->displayName(), QStringLiteral("Untitled 2"));
    one->close();
    // The second document still holds "Untitled 2", so the new one takes the name set free by
    // closing the first, not "Untitled 3".
    Document *three = f.controller.openUntitledDocumentAndDisplay(false, nullptr);
    EXPECT_EQ(three->displayName(), QStringLiteral("Untitled"));
}

TEST(DocumentController, RecentDocumentsAreCappedAndStored)
{
    Fixture f;
    f.controller.setMaximumRecentDocumentCount(3);
    for (const char *name : {"1.txt", "2.txt", "3.txt", "4.txt"})
        f.controller.noteNewRecentDocumentUrl(QUrl::fromLocalFile(f.file(QString::fromLatin1(name))));
    // After four files with a limit of 3 the list is 4, 3, 2. Noting 3 again under another
    // spelling moves it to the front without a second entry, which gives 3, 4, 2.
    f.controller.noteNewRecentDocumentUrl(QUrl::fromLocalFile(f.dir + QStringLiteral("/./3.txt")));
    QStringList names;
    for (const QUrl &u : f.controller.recentDocumentUrls())
        names << u.fileName();
    EXPECT_EQ(names, (QStringList{QStringLiteral("3.txt"), QStringLiteral("4.txt"), QStringLiteral("2.txt")}));
    // The stored list is held to the same limit as the one in memory.
    EXPECT_EQ(f.defaults.arrayForKey(DocumentController::RecentDocumentsKey).size(), 3);

    f.controller.clearRecentDocuments();
    EXPECT_TRUE(f.controller.recentDocumentUrls().isEmpty());
}

TEST(DocumentController, DuplicateIsAnUntitledCopy)
{
    Fixture f;
    const auto opened = f.open(f.file(QStringLiteral("Report.txt"), "figures"));
    ASSERT_NE(opened.doc, nullptr);
    Error e;
    Document *copy = opened.doc->duplicateDocument(&e);
    ASSERT_NE(copy, nullptr) << e.localizedDescription().toStdString();
    EXPECT_EQ(copy->displayName(), QStringLiteral("Report copy"));
    // Without a location of its own, saving the copy cannot write over the original.
    EXPECT_TRUE(copy->fileUrl().isEmpty());
    EXPECT_EQ(static_cast<TextDocument *>(copy)->text, QStringLiteral("figures"));
    EXPECT_EQ(f.controller.documents().size(), 2);

    // Saved under a name of its own, it is called by that name.
    ASSERT_TRUE(copy->saveToUrl(QUrl::fromLocalFile(f.dir + QStringLiteral("/Copy.txt")), copy->fileType(),
                                Document::SaveAsOperation, &e));
    EXPECT_EQ(copy->displayName(), QStringLiteral("Copy.txt"));
}

TEST(DocumentController, OpenCommandOpensTheChosenFile)
{
    Fixture f;
    const QString path = f.file(QStringLiteral("chosen.txt"), "picked");
    // The sheet responder is shared by the whole program, so the earlier one is kept to be put
    // back.
    const platform::Sheet::Responder previous = platform::Sheet::responder();
    platform::Sheet::setResponder([&path](QDialog *d) {
        auto *panel = qobject_cast<QFileDialog *>(d);
        EXPECT_EQ(panel->acceptMode(), QFileDialog::AcceptOpen);
        panel->selectFile(path);
        return int(QDialog::Accepted);
    });
    f.controller.perform(QStringLiteral("openDocument:"), nullptr);
    // Put back before the assertion that can leave the test early, since the temporary responder
    // refers to a local path.
    platform::Sheet::setResponder(previous);
    ASSERT_EQ(f.controller.documents().size(), 1);
    EXPECT_EQ(f.controller.documents().first()->filePath(), path);
    // value(0) gives an empty URL for an empty list, so a missing entry fails the comparison
    // without reading out of range.
    EXPECT_EQ(f.controller.recentDocumentUrls().value(0), QUrl::fromLocalFile(path));
}
