// Free-text comments, links, file attachments and sounds: their rules, what
// other programs' files bring, and what files written here hold.
#include "AnnotationFixtures.h"

#include "editing/RZPDFDocDisplayLinksAndFiles.h"
#include "editing/RZPDFFileAttachmentUtilities.h"
#include "editing/RZSetLinkViewController.h"
#include "editing/RZSoundPlayer.h"
#include "platform/FileKind.h"
#include "platform/UserDefaults.h"
#include "kwpdf/KWPDFAnnotationFreeText.h"
#include "kwpdf/KWPDFAnnotationLink.h"
#include "kwpdf/KWPDFDestination.h"
#include "kwpdf/KWPDFFile.h"
#include "kwpdf/KWPDFSound.h"
#include "model/edits/RZPDFNoteEdit.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFAnnotationFileAttachment.h"
#include "model/imprints/RZPDFAnnotationFreeText.h"
#include "model/imprints/RZPDFAnnotationLink.h"
#include "model/imprints/RZPDFAnnotationSound.h"
#include "support/NonFilePaths.h"
#include "support/OtherReaders.h"
#include "support/PdfFixtureBuilder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

using namespace annotationtest;

namespace {


// Exercises free-text comments, links, attached files and sounds in turn, mostly through documents
// built in memory. Where the result must outlast the session, the annotation is inserted, the
// document saved and reopened, and the values read from the reopened copy. Rules that need no
// document, such as border allowances, address checks, file names and meter levels, are run
// through tables or direct calls. Tests that touch the disk work in temporary folders, and the
// small helper here fills those with files and returns the path it wrote to.
QString writeFile(const QDir &folder, const QString &name, const QByteArray &data)
{
    QFile file(folder.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(data);
    return file.fileName();
}

} // namespace

// --- Free text ----------------------------------------------------------------------------------------------

TEST(FreeText, BorderAllowanceRoundsUpAndACloudAddsEight)
{
    // The width is rounded up to a whole number and a cloudy border adds 8: 2.01 gives 3, or 11
    // with a cloud. A width of zero means no border, so it gives 0 even when the cloud is on.
    const struct {
        double width;
        bool cloud;
        qreal allowance;
    } cases[] = {{0.3, false, 1}, {2.0, false, 2}, {2.01, false, 3}, {1.0, false, 1}, {0.3, true, 9},
                 {2.0, true, 10}, {2.01, true, 11}, {0, true, 0},    {0, false, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(RZPDFAnnotationFreeText::borderAllowance(c.width, c.cloud), c.allowance)
            << c.width << (c.cloud ? " cloudy" : "");
}

// Follows one box through geometry, colours, opacity and scripted text. The steps build on each
// other: the editor frame depends on the stroke width set before it, and each colour is checked
// again after another has changed.
TEST(FreeText, StyleLivesInTheAnnotationAndEachColourStaysApart)
{
    auto document = blankDocument();
    const RZPDFPagePtr page = document->pageAtIndex(0);
    const auto box = RZPDFAnnotationFreeText::imprintWithString(QStringLiteral("Hello"), page.get());
    ASSERT_TRUE(box);
    // The corners go from top left to bottom right in page coordinates, where y grows upwards, so
    // the second y is the smaller one. The rectangle is normalised before the page takes the box.
    box->setRectControlPointsOrigin(QPointF(100, 600), QPointF(260, 540), 0);
    box->normalizeRectangle();
    page->insertImprint(box);
    box->setStrokeWidthF(2);

    // The editor sits inside margin and border: 1 + 2 across, 2 + 2 down.
    const QRectF outer = box->boundsWithRotation(nullptr).normalized();
    // With a stroke of 2 the editor loses 3 on the left and 3 on the right, and 4 at the top and 4
    // at the bottom, which is the 8 taken from the height.
    const QRectF editor = box->computeTextViewFrameRotation(nullptr);
    EXPECT_NEAR(editor.left() - outer.left(), 3, 0.01);
    EXPECT_NEAR(outer.right() - editor.right(), 3, 0.01);
    EXPECT_NEAR(editor.height(), outer.height() - 8, 0.01);

    box->setColor(Qt::red);
    EXPECT_EQ(box->color(), QColor(Qt::red));
    EXPECT_EQ(box->textColor(), QColor(Qt::black));
    box->setTextColor(Qt::blue);
    EXPECT_EQ(box->color(), QColor(Qt::red));
    // Compared through rgb(), which leaves alpha and the colour's internal format out; comparing
    // the QColor objects directly would include both.
    EXPECT_EQ(box->textColor().rgb(), QColor(Qt::blue).rgb());

    // The background's alpha is held as the opacity of the whole annotation. Clearing the
    // background with an invalid colour must therefore also put the opacity back to 1, or the box
    // would stay half transparent.
    QColor half = Qt::yellow;
    half.setAlphaF(0.5);
    box->setTextBackgroundColor(half);
    EXPECT_NEAR(box->pdfAnnotation()->opacity(), 0.5, 0.01);
    box->setTextBackgroundColor(QColor());
    EXPECT_NEAR(box->pdfAnnotation()->opacity(), 1.0, 0.01);
    EXPECT_FALSE(box->textBackgroundColor().isValid());

    // A script's text, not typed in place, is the comment's contents and
    // the text it shows.
    EXPECT_EQ(box->contentsFromScript(), QStringLiteral("Hello"));
    // The script's text has to reach two places, the stored contents and the text being shown, so
    // both are read back.
    RZPDFNoteEdit::writeTextFromScript(*box, QStringLiteral("Changed"));
    EXPECT_EQ(box->pdfAnnotation()->contents(), QStringLiteral("Changed"));
    EXPECT_EQ(box->plainText(), QStringLiteral("Changed"));
}

TEST(FreeText, OtherProgramsCommentsShowTheirContentsInAFontThatExists)
{
    // The first default appearance names a font that is not installed and gives size 0, which PDF
    // uses for automatic sizing. The comment must still come up with another family and a size
    // above zero. The second gives 17 outright, and that size must be kept.
    const QByteArray pdf = pdfWithAnnots({
        {"/Subtype /FreeText /Contents (Typed elsewhere) /DA (/NoSuchFontAnywhere 0 Tf 1 0 0 rg)",
         QRectF(100, 600, 200, 50)},
        {"/Subtype /FreeText /Contents (Sized) /DA (/Helv 17 Tf 0 g)", QRectF(100, 500, 200, 50)},
    });
    auto document = openDocument(pdf);
    ASSERT_TRUE(document);
    std::vector<std::shared_ptr<RZPDFAnnotationFreeText>> comments;
    // The page's imprints are filtered by type in page order, so index 0 is the comment with the
    // unknown font and index 1 the one sized 17.
    for (const RZPDFImprintPtr &imprint : document->pageAtIndex(0)->imprints())
        if (auto comment = std::dynamic_pointer_cast<RZPDFAnnotationFreeText>(imprint))
            comments.push_back(comment);
    ASSERT_EQ(comments.size(), 2u);
    EXPECT_EQ(comments[0]->plainText(), QStringLiteral("Typed elsewhere"));
    const QFont unknown = comments[0]->annotationFont();
    EXPECT_NE(unknown.family(), QStringLiteral("NoSuchFontAnywhere"));
    EXPECT_GT(unknown.pointSizeF(), 0);
    EXPECT_DOUBLE_EQ(comments[1]->annotationFont().pointSizeF(), 17);
    // Until it draws itself, the file's own appearance is what shows.
    EXPECT_FALSE(comments[0]->updated());
}

// Reads the saved text in two ways: through this program's own model after reopening, and through
// mutool. The second catches text that only this program would be able to find.
TEST(FreeText, TextTypedHereIsTheContentsOtherReadersShow)
{
    auto document = blankDocument();
    const RZPDFPagePtr page = document->pageAtIndex(0);
    const auto box = RZPDFAnnotationFreeText::imprintWithString(QString(), page.get());
    ASSERT_TRUE(box);
    box->setRectControlPointsOrigin(QPointF(100, 600), QPointF(300, 550), 0);
    box->normalizeRectangle();
    page->insertImprint(box);
    // The box starts out empty and gets its text only after it is on the page, so what is saved
    // must come from the later edit and not from the string it was created with.
    box->setTextStorageFromScript(QStringLiteral("Quarterly figures"));
    QByteArray saved;
    auto again = saveAndReopen(*document, &saved);
    ASSERT_TRUE(again);
    EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(saved));
    const auto reopened = first<RZPDFAnnotationFreeText>(*again->pageAtIndex(0));
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->plainText(), QStringLiteral("Quarterly figures"));
    bool available = false;
    const QString text = ledrintest::textWithMutool(saved, 1, &available);
    // A missing tool fails the test instead of skipping it, so the check by another reader cannot
    // drop out unnoticed.
    if (!available)
        FAIL() << "mutool is missing";
    EXPECT_TRUE(text.contains(QStringLiteral("Quarterly figures"))) << text.toStdString();
}

// --- Links -------------------------------------------------------------------------------------------------------

TEST(Link, ANewPageLinkLeadsToItsOwnPageAndScriptsSetOrClearIt)
{
    // Five pages are made so that the link can sit on the last one: index 4 in the document, but
    // "page 5" in the text shown to the user.
    const QByteArray pdf = pdfWithPages({Page{}, Page{}, Page{}, Page{}, Page{}});
    auto document = openDocument(pdf);
    ASSERT_TRUE(document);
    const RZPDFPagePtr fifth = document->pageAtIndex(4);
    const auto link = RZPDFAnnotationLink::linkWithType(RZPDFAnnotationLink::PageLink, fifth.get());
    ASSERT_TRUE(link);
    fifth->insertImprint(link);
    EXPECT_EQ(link->destination(), fifth);
    EXPECT_EQ(link->displayStringRep(), QStringLiteral("Link to page 5"));

    // Setting an address replaces the page target, and the displayed text follows it.
    link->setDestinationFromScript(QStringLiteral("https://example.com/a"));
    EXPECT_EQ(link->destinationFromScript().toString(), QStringLiteral("https://example.com/a"));
    EXPECT_EQ(link->displayStringRep(), QStringLiteral("Link to https://example.com/a"));
    // An invalid value clears the target entirely, leaving neither an address nor a page.
    link->setDestinationFromScript(QVariant());
    EXPECT_TRUE(link->pdfDestination()->URL().isEmpty());
    EXPECT_FALSE(link->pdfDestination()->page());
    // A number is no usable target. It must not be turned into text and stored as an address.
    link->setDestinationFromScript(3.5); // neither string nor page
    EXPECT_TRUE(link->pdfDestination()->URL().isEmpty());
}

TEST(Link, IsDrawnOnScreenOnlyAndKeepsItsLockAcrossSaving)
{
    auto document = blankDocument();
    const RZPDFPagePtr page = document->pageAtIndex(0);
    const auto link = RZPDFAnnotationLink::linkWithType(RZPDFAnnotationLink::URLLink, page.get());
    ASSERT_TRUE(link);
    link->setRectControlPointsOrigin(QPointF(100, 600), QPointF(300, 500), 0);
    link->normalizeRectangle();
    page->insertImprint(link);
    // Colour and width give the link a visible border. Without one, the blank result of the second
    // rendering below would prove nothing.
    link->setColor(Qt::red);
    link->setStrokeWidthF(3);
    link->setLocked(true);
    // Drawn again after the last style change, so that the renderings compared next show the red
    // border of width 3.
    link->rerender();
    // The flag chooses between the screen and other output. The same link must leave more than 100
    // inked pixels in the first and none in the second.
    EXPECT_GT(inked(ourRendering(*page, true)), 100);
    EXPECT_EQ(inked(ourRendering(*page, false)), 0);

    auto again = saveAndReopen(*document);
    ASSERT_TRUE(again);
    const auto reopened = first<RZPDFAnnotationLink>(*again->pageAtIndex(0));
    ASSERT_TRUE(reopened);
    EXPECT_TRUE(reopened->locked());
}

TEST(LinkSheet, URLsNeedASchemeAndAHostOrAMailOrPhoneAddress)
{
    const struct {
        const char *url;
        bool valid;
    } cases[] = {
        {"https://www.example.com", true}, {"http://example.com/a?b=c", true}, {"mailto:someone@example.com", true},
        {"MAILTO:A@B", true},              {"tel:123", true},                 {"https://", false},
        {"mailto:nobody", false},          {"www.example.com", false},        {"news:comp.lang", false},
        {"", false},                       {"ftp://files.example.com", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RZSetLinkViewController::isURLValid(QString::fromUtf8(c.url)), c.valid) << c.url;
}

TEST(LinkSheet, OKNeedsAPageOfTheDocumentOrAChosenFileAndPage)
{
    RZSetLinkViewController sheet;
    sheet.prepare();
    // The document has one page, which makes 1 the only page number that enables OK; 0 and 2 fall
    // just outside on either side.
    sheet.setDocument(QStringLiteral("/tmp/a/doc.pdf"), 1);
    // Looks up the button and reads its state on each call, so every check sees the effect of the
    // setter just before it.
    const auto ok = [&sheet] { return sheet.findChild<QWidget *>(QStringLiteral("okButton"))->isEnabled(); };
    for (const auto &[page, enabled] : std::vector<std::pair<int, bool>>{{0, false}, {2, false}, {1, true}}) {
        sheet.setPageNumber(page);
        EXPECT_EQ(ok(), enabled) << page;
    }
    // A URL link opens with page 1 waiting on the page tab.
    sheet.setURLString(QStringLiteral("https://example.com"));
    EXPECT_EQ(sheet.pageNumber(), 1);
    // The relative path is resolved against the folder of the document set above: from /tmp/a,
    // "../b/other.pdf" becomes /tmp/b/other.pdf.
    sheet.setRelativeFileURLString(QStringLiteral("../b/other.pdf"));
    // The setter takes an index counted from 0 and the getter returns a number counted from 1, so
    // 4 reads back as 5. By the same count -1 stands before the first page, and OK is disabled.
    sheet.setFilePageNumber(4);
    EXPECT_EQ(sheet.filePageNumber(), 5);
    EXPECT_EQ(sheet.filePath(), QStringLiteral("/tmp/b/other.pdf"));
    EXPECT_TRUE(ok());
    sheet.setFilePageNumber(-1);
    EXPECT_FALSE(ok());

    // A usual web address is read whole in the sheet's field.
    const QString address = QStringLiteral("https://www.example.com/reports/2024/annual-summary.html");
    sheet.setURLString(address);
    sheet.adjustSize();
    auto *field = sheet.findChild<QLineEdit *>(QStringLiteral("urlTextField"));
    ASSERT_TRUE(field);
    sheet.show();
    // The field has its real width only once the sheet is shown and its pending layout events have
    // run, so measuring earlier could use a stale size.
    QApplication::processEvents();
    // The text's width is measured in the field's own font, and the field must be wider than that,
    // not merely equal.
    EXPECT_GT(field->width(), field->fontMetrics().horizontalAdvance(address));
}

// Sorts targets into three answers. Web and mail addresses open directly, files that could start a
// program are refused, and an ordinary file or an unfamiliar scheme is left for the user to
// confirm.
TEST(Link, WebAddressesOpenAtOnceProgramsNeverAndTheRestAfterAsking)
{
    QTemporaryDir folder;
    const QString script = writeFile(QDir(folder.path()), QStringLiteral("run.sh"), "#!/bin/sh\n");
    // The script is given its execute bit here. The desktop launcher gets none and must be refused
    // all the same, so the decision cannot rest on permissions alone.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner);
    const QString launcher = writeFile(QDir(folder.path()), QStringLiteral("app.desktop"), "[Desktop Entry]\n");
    const QString notes = writeFile(QDir(folder.path()), QStringLiteral("notes.txt"), "text");
    using F = RZPDFDocDisplayLinksAndFiles::Following;
    const struct {
        QUrl url;
        F following;
    } cases[] = {
        {QUrl(QStringLiteral("https://example.com")), F::Open}, {QUrl(QStringLiteral("MAILTO:a@b")), F::Open},
        {QUrl::fromLocalFile(script), F::Refuse},                {QUrl::fromLocalFile(launcher), F::Refuse},
        {QUrl::fromLocalFile(notes), F::Ask},                    {QUrl(QStringLiteral("custom-app:do")), F::Ask},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RZPDFDocDisplayLinksAndFiles::followingFor(c.url), c.following) << c.url.toString().toStdString();
}

// --- File attachments and sounds -----------------------------------------------------------------------------

TEST(FileAttachment, IconsStayInsideThePageAndCarryTheFileByteForByte)
{
    const QRectF page(0, 0, 612, 792);
    // The icon is moved just far enough to fit. At x = 600 its right edge would be at 624 on a
    // page 612 wide, so x becomes 612 - 24 = 588. In the next line -5 rises to 0 and 780 drops to
    // 792 - 24 = 768.
    EXPECT_EQ(RZPDFIconAnnotation::placedInside(page, QPointF(600, 400), QSizeF(24, 24)), QPointF(588, 400));
    EXPECT_EQ(RZPDFIconAnnotation::placedInside(page, QPointF(-5, 780), QSizeF(24, 24)), QPointF(0, 768));

    QTemporaryDir folder;
    // Multiplying by 7 and keeping the low byte runs through all 256 byte values, zero bytes and
    // line breaks among them, so any handling of the data as text would show up in the comparison.
    QByteArray bytes;
    for (int i = 0; i < 3000; ++i)
        bytes.append(char(i * 7));
    const QString path = writeFile(QDir(folder.path()), QStringLiteral("figures.bin"), bytes);
    auto document = blankDocument();
    const RZPDFPagePtr first = document->pageAtIndex(0);
    // The empty path creates the icon before a file has been chosen; the file is attached further
    // down.
    const auto attachment = RZPDFAnnotationFileAttachment::markupWithURL(QString(), Qt::blue, first.get());
    ASSERT_TRUE(attachment);
    first->insertImprint(attachment);
    // A new colour draws the icon again at the engine's size.
    attachment->setColor(Qt::red);
    EXPECT_EQ(attachment->color(), QColor(Qt::red));
    EXPECT_NEAR(attachment->width(), attachment->pdfAnnotation()->size().width(), 0.01);
    EXPECT_NEAR(attachment->height(), attachment->pdfAnnotation()->size().height(), 0.01);
    // Nothing readable: still no file.
    EXPECT_FALSE(attachment->attachFileAtURL(folder.filePath(QStringLiteral("missing"))));
    EXPECT_TRUE(attachment->attachFileAtURL(path));
    // OK without choosing keeps the file.
    EXPECT_TRUE(attachment->attachFileAtURL(QString()));
    QByteArray saved;
    auto again = saveAndReopen(*document, &saved);
    ASSERT_TRUE(again);
    EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(saved));
    // The leading :: is needed because the local page variable of the same name hides the helper
    // function.
    const auto reopened = ::first<RZPDFAnnotationFileAttachment>(*again->pageAtIndex(0));
    ASSERT_TRUE(reopened && reopened->file());
    EXPECT_EQ(reopened->file()->name(), QStringLiteral("figures.bin"));
    EXPECT_EQ(reopened->file()->fileData(), bytes);
    // The file's name also becomes the annotation's contents, which is the text a reader can show
    // for the icon.
    EXPECT_EQ(reopened->pdfAnnotation()->contents(), QStringLiteral("figures.bin"));
}

TEST(FileAttachment, ExtractionStaysInTheFolderAndReplacesOnlyWhenAllowed)
{
    // Only the last part of the name is kept, with both slash and backslash taken as separators,
    // and control characters are dropped. "." and ".." leave nothing usable and give an empty
    // name.
    const struct {
        const char *name;
        const char *safe;
    } names[] = {{"../../escape.txt", "escape.txt"}, {"/etc/passwd", "passwd"}, {"a\\b\\c.txt", "c.txt"},
                 {"..", ""},                         {".", ""},                 {"bell\a.txt", "bell.txt"},
                 {"plain.pdf", "plain.pdf"}};
    for (const auto &n : names)
        EXPECT_EQ(RZPDFFileAttachmentUtilities::safeFileName(QString::fromUtf8(n.name)), QString::fromUtf8(n.safe))
            << n.name;

    // The target is a folder inside the temporary one, so a name that climbs with "../" would land
    // in the outer folder, where the test can look for it.
    QTemporaryDir root;
    const QDir inner(root.filePath(QStringLiteral("inner")));
    QDir(root.path()).mkdir(QStringLiteral("inner"));
    // Names as a hostile file could carry them.
    std::vector<std::shared_ptr<KWPDFFile>> files{
        KWPDFFile::fileWithData(QStringLiteral("../escape.txt"), "one"),
        KWPDFFile::fileWithData(QStringLiteral("kept.txt"), "new"),
        KWPDFFile::fileWithData(QStringLiteral(".."), "nameless"),
        KWPDFFile::fileWithData(QStringLiteral("third.txt"), "three"),
    };
    // Puts an older file in the way of one attachment, so that exactly one name needs a decision.
    writeFile(inner, QStringLiteral("kept.txt"), "old");
    QStringList asked;
    // The answer is no, so kept.txt is missing from the returned names while the others appear in
    // the order they were passed. One refusal does not stop the files after it.
    const QStringList written = RZPDFFileAttachmentUtilities(files).saveFilesToFolder(
        inner.path(), [&asked](const QString &name) {
            asked << name;
            return false;
        });
    // The nameless one is written under the engine's stand-in name.
    EXPECT_EQ(written, (QStringList{QStringLiteral("escape.txt"), QStringLiteral("file"), QStringLiteral("third.txt")}));
    EXPECT_EQ(asked, QStringList{QStringLiteral("kept.txt")});
    // The file was written under its bare name in the inner folder, and nothing may have appeared
    // one level up.
    EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("escape.txt"))));
    QFile kept(inner.filePath(QStringLiteral("kept.txt")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("old"));
    // Closed before the second run so that the next open finds whatever file then has this name.
    // That run meets the earlier results as well, and every question is answered with yes.
    kept.close();
    // Allowed, it is replaced.
    RZPDFFileAttachmentUtilities(files).saveFilesToFolder(inner.path(), [](const QString &) { return true; });
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("new"));
}

// A failed write was only logged, and a name with a leading dot became a
// hidden file without a word: the report says which files failed and why,
// and which were written hidden.
TEST(FileAttachment, ExtractionReportsFailuresByNameAndHiddenFiles)
{
    QTemporaryDir root;
    // With its ending the name is 304 characters long, above the 255 that common file systems
    // allow, so creating this file fails while the other two can still be written.
    const QString tooLong = QString(300, QLatin1Char('x')) + QStringLiteral(".txt");
    std::vector<std::shared_ptr<KWPDFFile>> files{
        KWPDFFile::fileWithData(tooLong, "long"),
        KWPDFFile::fileWithData(QStringLiteral(".profile"), "dot"),
        KWPDFFile::fileWithData(QStringLiteral("plain.txt"), "plain"),
    };
    QStringList failures;
    // The folder is fresh and no two names are alike, so there is nothing to ask about and the
    // callback is left empty.
    const QStringList written = RZPDFFileAttachmentUtilities(files).saveFilesToFolder(root.path(), {}, &failures);
    EXPECT_EQ(written, (QStringList{QStringLiteral(".profile"), QStringLiteral("plain.txt")}));
    ASSERT_EQ(failures.size(), 1);
    // Only the first 20 characters of the name are compared, which leaves the message free to
    // shorten the rest.
    EXPECT_TRUE(failures[0].startsWith(QStringLiteral("“") + tooLong.left(20))) << failures[0].toStdString();
    EXPECT_TRUE(failures[0].contains(QStringLiteral("too long"), Qt::CaseInsensitive)) << failures[0].toStdString();
    // The report covers only what the user should know: the failure and the hidden file, but not
    // plain.txt. When there is nothing of that sort to tell, it is empty, as the last check shows.
    const QString report = RZPDFFileAttachmentUtilities::extractionReport(written, failures);
    EXPECT_TRUE(report.contains(failures[0]));
    EXPECT_TRUE(report.contains(QStringLiteral("“.profile” was saved as a hidden file"))) << report.toStdString();
    EXPECT_FALSE(report.contains(QStringLiteral("plain.txt")));
    EXPECT_TRUE(RZPDFFileAttachmentUtilities::extractionReport({QStringLiteral("plain.txt")}, {}).isEmpty());
}

// Extraction told to replace what was in the way removed a FIFO or a device
// node (as root even /dev/null) and put the attached file in its place:
// anything but a regular file is left as it was and named in the failures,
// before the user is asked.
TEST(FileAttachment, ExtractionLeavesAFifoADeviceOrAFolderAlone)
{
    // The body runs once for each special path the helper supplies, with an attachment of the same
    // name aimed at that path's folder.
    ledrintest::forEachNonFilePath(QStringLiteral("attached"), QStringLiteral(".txt"),
                                   [](const ledrintest::NonFilePath &special) {
                                       const QFileInfo info(special.path);
                                       // Noted before extraction, since a link is replaced by the
                                       // written file and could not be recognised afterwards. The
                                       // kind is taken now for the same reason, to be compared at
                                       // the end.
                                       const bool link = info.isSymLink();
                                       const platform::FileKind::Kind kind = platform::FileKind::of(special.path);
                                       std::vector<std::shared_ptr<KWPDFFile>> files{
                                           KWPDFFile::fileWithData(info.fileName(), "attached")};
                                       QStringList failures;
                                       int asked = 0;
                                       const QStringList written =
                                           RZPDFFileAttachmentUtilities(files).saveFilesToFolder(
                                               info.absolutePath(),
                                               [&](const QString &) {
                                                   // Every question is answered with yes, so a path
                                                   // left alone is the extraction's own decision. The
                                                   // count shows that the question was not even put.
                                                   ++asked;
                                                   return true;
                                               },
                                               &failures);
                                       if (link) {
                                           // A link is replaced, never followed.
                                           EXPECT_EQ(written, QStringList{info.fileName()});
                                           // Leaves only this call of the lambda; the helper goes
                                           // on to the next path.
                                           return;
                                       }
                                       EXPECT_TRUE(written.isEmpty());
                                       EXPECT_EQ(asked, 0);
                                       ASSERT_EQ(failures.size(), 1);
                                       // The failure must use the words the helper gives for this
                                       // kind of path, so the user learns what was in the way.
                                       EXPECT_TRUE(failures[0].contains(QLatin1String(special.named)))
                                           << failures[0].toStdString();
                                       // Still the same kind as before, so the path was neither
                                       // removed nor replaced by a regular file.
                                       EXPECT_EQ(platform::FileKind::of(special.path), kind);
                                   });
}

// Takes one sound through the whole chain: raw samples, an AIFF file on disk, the annotation, the
// saved PDF and back to samples, which must be the same bytes as at the start.
TEST(Sound, AnAIFFFileBecomesTheAnnotationsSoundAndComesBackAlike)
{
    QByteArray samples;
    for (int i = 0; i < 800; ++i) {
        // A sawtooth that repeats every 40 samples and climbs in steps of 800 from -16000 to
        // 15200, so both signs occur and a mistake in sign handling would change the data.
        const qint16 v = qint16((i % 40) * 800 - 16000);
        // The high byte goes first, the order that AIFF and PDF sounds use for 16-bit samples.
        // Swapped bytes would fail the comparison at the end.
        samples.append(char((v >> 8) & 0xff)).append(char(v & 0xff));
    }
    // 8000 samples a second, one channel and 16 bits: the 800 samples make 1600 bytes, a tenth of
    // a second of sound.
    const auto made = KWPDFSound::soundWithSamples(samples, 8000, 1, 16);
    ASSERT_TRUE(made);
    QTemporaryDir folder;
    const QString aiff = writeFile(QDir(folder.path()), QStringLiteral("voice.aiff"), made->audioData());

    auto document = blankDocument();
    const RZPDFPagePtr page = document->pageAtIndex(0);
    const auto sound = RZPDFAnnotationSound::soundOnPage(page.get(), Qt::blue);
    ASSERT_TRUE(sound);
    page->insertImprint(sound);
    EXPECT_TRUE(sound->displayStringRep().isEmpty());
    // A file that cannot be read is turned down, and the annotation must still accept a good one
    // afterwards.
    EXPECT_FALSE(sound->setSoundFromFile(folder.filePath(QStringLiteral("nothing.aiff"))));
    ASSERT_TRUE(sound->setSoundFromFile(aiff));
    QByteArray saved;
    auto again = saveAndReopen(*document, &saved);
    ASSERT_TRUE(again);
    EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(saved));
    const auto reopened = first<RZPDFAnnotationSound>(*again->pageAtIndex(0));
    ASSERT_TRUE(reopened && reopened->sound());
    EXPECT_EQ(reopened->sound()->samples(), samples);
    EXPECT_DOUBLE_EQ(reopened->sound()->sampleRate(), 8000);
}

TEST(Sound, RecordingFollowsTheDefaultsAndTheMeterShowsAQuarterOfThePeak)
{
    // These settings are shared by the whole process, so all three keys are removed first. What is
    // then read are the built-in values: 44100 samples a second, mono, 16 bits.
    platform::UserDefaults &defaults = platform::UserDefaults::standardUserDefaults();
    defaults.removeObject(QStringLiteral("SoundRecorderStereo"));
    defaults.removeObject(QStringLiteral("SoundRecorderSamplingRate"));
    defaults.removeObject(QStringLiteral("SoundRecorderBitsPerChannel"));
    auto settings = RZSoundRecorderViewController::recordingSettings();
    EXPECT_EQ(settings.sampleRate, 44100);
    EXPECT_EQ(settings.channels, 1);
    EXPECT_EQ(settings.bps, 16);
    defaults.setBool(QStringLiteral("SoundRecorderStereo"), true);
    // The settings are fetched again because the copy taken earlier does not follow later changes
    // to the defaults.
    EXPECT_EQ(RZSoundRecorderViewController::recordingSettings().channels, 2);
    // Removed again so that the stereo choice does not carry over into tests that run later in the
    // same process.
    defaults.removeObject(QStringLiteral("SoundRecorderStereo"));
    // The level is divided by four: -20 gives -5, and a peak of 0 stays at 0.
    EXPECT_DOUBLE_EQ(RZSoundRecorderViewController::levelFor(-20), -5);
    EXPECT_DOUBLE_EQ(RZSoundRecorderViewController::levelFor(0), 0);
}

// Copies a link and a text box and checks that each copy carries what makes it useful: the link
// its target page, the box its words and its kind.
TEST(Copies, ACommentKeepsItsTextAndALinkItsPage)
{
    const QByteArray pdf = pdfWithPages({Page{}, Page{}, Page{}});
    auto document = openDocument(pdf);
    ASSERT_TRUE(document);
    const RZPDFPagePtr third = document->pageAtIndex(2);
    const auto link = RZPDFAnnotationLink::linkWithType(RZPDFAnnotationLink::PageLink, third.get());
    ASSERT_TRUE(link);
    third->insertImprint(link);
    const auto linkCopy = std::dynamic_pointer_cast<RZPDFAnnotationLink>(link->copy());
    ASSERT_TRUE(linkCopy && linkCopy->pdfDestination());
    // The page itself is compared, not its number: the copy must point to the very page object the
    // original was made for.
    EXPECT_EQ(linkCopy->pdfDestination()->page(), third->pdfPage());
    EXPECT_FALSE(linkCopy->mouseDown());

    const auto box = RZPDFAnnotationFreeText::imprintWithString(QStringLiteral("Copied words"), third.get());
    ASSERT_TRUE(box);
    box->setRectControlPointsOrigin(QPointF(100, 600), QPointF(300, 550), 0);
    box->normalizeRectangle();
    third->insertImprint(box);
    // copy() is cast back to the concrete type, so a copy that came out as a more general
    // annotation would already fail at the next check.
    const auto boxCopy = std::dynamic_pointer_cast<RZPDFAnnotationFreeText>(box->copy());
    ASSERT_TRUE(boxCopy);
    EXPECT_EQ(boxCopy->plainText(), QStringLiteral("Copied words"));
    EXPECT_EQ(boxCopy->kind(), RZPDFImprint::Kind::AnnotationFreeText);
}
