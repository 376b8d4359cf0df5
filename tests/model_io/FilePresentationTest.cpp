/*
 * Checks how an open document reacts when another program replaces or renames its file. A change
 * on disk is noticed some time later, so the tests wait for its effect, a new page count, an alert
 * or a new URL, before checking the rest. The versions of the file differ in page count, which
 * tells which one the document holds. Alerts are recorded in m_alerts and answered with
 * m_alertAnswer, which has to be set before the change that raises them.
 */
#include "ModelIOTestSupport.h"

#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentSaving.h"
#include "support/TestSupport.h"

#include <QFile>

using modeliotest::ModelIOTest;

namespace {

using FilePresentationTest = ModelIOTest;

// Replaces a file the way most programs save: a new file renamed over it.
void replaceFile(const QString &file, const QByteArray &data)
{
    // The new file lies beside the old one, so the rename stays within one file system and swaps
    // the whole file in one step.
    const QString temp = file + QStringLiteral(".new");
    QFile out(temp);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(data);
    out.close();
    // POSIX rename replaces an existing target, where QFile::rename would refuse. A failed ASSERT
    // returns from this helper only; the calling test goes on.
    ASSERT_EQ(::rename(QFile::encodeName(temp).constData(), QFile::encodeName(file).constData()), 0);
}

} // namespace

TEST_F(FilePresentationTest, OutsideChangesRevertOrAsk)
{
    const QString file = write(QStringLiteral("shared.pdf"), modeliotest::pagesPdf(1));
    std::unique_ptr<RZPDFDocument> document(open(file));
    ASSERT_TRUE(document);

    // No unsaved changes: the new version is read silently.
    replaceFile(file, modeliotest::pagesPdf(3));
    ASSERT_TRUE(ledrintest::waitUntil([&] { return document->pageCount() == 3; }));
    EXPECT_TRUE(m_alerts.isEmpty());

    // Unsaved changes: the user is asked; Cancel keeps the document's version.
    document->updateChangeCount(platform::Document::ChangeDone);
    // Answer 1 is Cancel and 0, further down, is "Load New Version".
    m_alertAnswer = 1;
    replaceFile(file, modeliotest::pagesPdf(2));
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !m_alerts.isEmpty(); }));
    EXPECT_EQ(m_alerts, QStringList{QStringLiteral("Document was modified")});
    EXPECT_TRUE(m_alertDetails.first().contains(QStringLiteral("unsaved changes")));
    EXPECT_EQ(document->pageCount(), 3);
    // The flag must be down again once the question is answered.
    EXPECT_FALSE(document->saving().showingLoadModifiedDialog());

    // "Load New Version".
    m_alertAnswer = 0;
    // Cancel left the document edited, so this next change asks again, which makes two alerts in
    // all. Loading the new version drops the unsaved changes.
    replaceFile(file, modeliotest::pagesPdf(4));
    ASSERT_TRUE(ledrintest::waitUntil([&] { return document->pageCount() == 4; }));
    EXPECT_EQ(m_alerts.size(), 2);
    EXPECT_FALSE(document->isDocumentEdited());
}

TEST_F(FilePresentationTest, AnUnreadableNewVersionIsReportedAndTheDocumentKeepsItsPages)
{
    const QString file = write(QStringLiteral("shared.pdf"), modeliotest::pagesPdf(2));
    std::unique_ptr<RZPDFDocument> document(open(file));
    ASSERT_TRUE(document);

    replaceFile(file, "not a document any more\n");
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !m_alerts.isEmpty(); }));
    // With no unsaved changes there is nothing to ask, so the one alert is the report of the
    // failed read.
    EXPECT_EQ(m_alerts.size(), 1);
    EXPECT_EQ(document->pageCount(), 2);
}

TEST_F(FilePresentationTest, ARenamedFileIsFollowed)
{
    const QString file = write(QStringLiteral("before.pdf"), modeliotest::pagesPdf(1));
    std::unique_ptr<RZPDFDocument> document(open(file));
    ASSERT_TRUE(document);
    const QString renamed = path(QStringLiteral("after.pdf"));
    ASSERT_TRUE(QFile::rename(file, renamed));
    // Only the name changed, so the document must take over the new URL rather than treat its file
    // as gone.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return document->fileUrl() == QUrl::fromLocalFile(renamed); }));
    EXPECT_EQ(document->displayName(), QStringLiteral("after.pdf"));
    // Saving goes to the new place.
    platform::Error error;
    ASSERT_TRUE(document->saveToUrl(document->fileUrl(), document->fileType(), platform::Document::SaveOperation,
                                    &error));
    // Had the save still used the old path, the file would be back under its former name.
    EXPECT_FALSE(QFile::exists(file));
}
