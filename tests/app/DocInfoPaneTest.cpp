/*
 * Drives the document information pane with a fake model and looks at its fields. setModel fills
 * the fields from the model, and textFieldDidChange carries edits the other way through
 * setEntries. The fake counts writes and file size queries, so the tests can tell a skipped call
 * from a repeated one. The pane goes on using the model after setModel, so each test declares the
 * model first and it outlives the pane.
 */
#include "app/KWDocInfoPane.h"
#include "model/KWDocInfoPaneModel.h"

#include <gtest/gtest.h>

#include "AppTestPrinters.h"

#include <QLabel>
#include <QLineEdit>

namespace {

// A document's metadata as the information controller would give it.
struct FakeInfo : KWDocInfoPaneModel {
    Entries entries{QStringLiteral("Report"), QStringLiteral("Ann"), QStringLiteral("Sales"), QStringLiteral("q3"),
                    QStringLiteral("Writer"), QStringLiteral("Engine 2")};
    QDateTime createdAt = QDateTime(QDate(2023, 1, 2), QTime(3, 4, 5));
    // Left invalid, which the pane must show as an empty field.
    QDateTime modifiedAt;
    bool modifiable = true;
    qint64 pages = 3;
    QString size = QStringLiteral("210 x 297");
    int writes = 0;
    int fileSizeAsked = 0;

    QString title() const override { return entries.title; }
    QString author() const override { return entries.author; }
    QString subject() const override { return entries.subject; }
    QString keywords() const override { return entries.keywords; }
    QString application() const override { return entries.creator; }
    QString producer() const override { return entries.producer; }
    QDateTime createdDate() const override { return createdAt; }
    QDateTime modifiedDate() const override { return modifiedAt; }
    QString fileSize() const override
    {
        // The getter is const in the interface, so the count is raised through a const_cast; the
        // fakes made here are not const objects, which makes that legal.
        ++const_cast<FakeInfo *>(this)->fileSizeAsked;
        return QStringLiteral("12 KB");
    }
    qint64 pageCount() const override { return pages; }
    QString pageSize() const override { return size; }
    bool canModify() const override { return modifiable; }
    void setEntries(const Entries &e) override
    {
        // The whole set is replaced, so an edit of one field has to bring the other entries along
        // unchanged.
        entries = e;
        ++writes;
    }
};

} // namespace

TEST(DocInfoPaneTest, ShowsTheModelAndWritesEditsBack)
{
    FakeInfo info;
    KWDocInfoPane pane;
    pane.setModel(&info);
    EXPECT_EQ(pane.titleField()->text(), QStringLiteral("Report"));
    EXPECT_EQ(pane.applicationField()->text(), QStringLiteral("Writer"));
    EXPECT_EQ(pane.producerField()->text(), QStringLiteral("Engine 2"));
    EXPECT_FALSE(pane.createdField()->text().isEmpty());
    EXPECT_TRUE(pane.modifiedField()->text().isEmpty());
    EXPECT_EQ(pane.fileSizeField()->text(), QStringLiteral("12 KB"));
    EXPECT_EQ(pane.pageCountField()->text(), QStringLiteral("3"));
    EXPECT_EQ(pane.pageSizeField()->text(), QStringLiteral("210 x 297"));
    EXPECT_TRUE(pane.titleField()->isEnabled());
    EXPECT_TRUE(pane.producerField()->isReadOnly());

    // Leaving a field untouched is no edit; a changed title is.
    pane.textFieldDidChange();
    EXPECT_EQ(info.writes, 0);
    pane.titleField()->setText(QStringLiteral("Annual report"));
    pane.textFieldDidChange();
    EXPECT_EQ(info.writes, 1);
    EXPECT_EQ(info.entries.title, QStringLiteral("Annual report"));
    EXPECT_EQ(info.entries.producer, QStringLiteral("Engine 2"));

    // Page changes refresh only the page fields; the costly size is not asked again.
    const int asked = info.fileSizeAsked;
    info.pages = 2;
    info.size.clear();
    pane.refreshPageFields();
    EXPECT_EQ(pane.pageCountField()->text(), QStringLiteral("2"));
    EXPECT_TRUE(pane.pageSizeField()->text().isEmpty());
    // Compared with the count taken before the refresh, since setModel has already asked for the
    // size.
    EXPECT_EQ(info.fileSizeAsked, asked);
}

TEST(DocInfoPaneTest, ReadOnlyDocumentsAndNoDocument)
{
    FakeInfo info;
    info.modifiable = false;
    KWDocInfoPane pane;
    pane.setModel(&info);
    EXPECT_EQ(pane.titleField()->text(), QStringLiteral("Report"));
    for (QLineEdit *field : {pane.titleField(), pane.authorField(), pane.subjectField(), pane.keywordsField()})
        EXPECT_FALSE(field->isEnabled());
    // setText works on a disabled field too, so the pane itself must hold back the write for a
    // document that can't be modified.
    pane.titleField()->setText(QStringLiteral("changed"));
    pane.textFieldDidChange();
    EXPECT_EQ(info.writes, 0);

    // Taking the model away must also clear the text "changed" just put in the title, and leave
    // that field disabled.
    pane.setModel(nullptr);
    EXPECT_TRUE(pane.titleField()->text().isEmpty());
    EXPECT_TRUE(pane.pageCountField()->text().isEmpty());
    EXPECT_FALSE(pane.titleField()->isEnabled());
}
