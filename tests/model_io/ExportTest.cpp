/*
 * Checks what a document can give away as something other than its own saved file: temporary PDF
 * copies, mail attachments, plain and rich text, TIFF data, page bitmaps, a cropped copy and a
 * flattened one. The tests build small PDFs in memory or in the fixture's folder, call the
 * document's exports() object and read the result back with a separate reader such as QImageReader
 * or a fresh KWPDFDocument. The mail program is a static setting shared by all documents, so the
 * test that changes it has to put it back.
 */
#include "ModelIOTestSupport.h"

#include "model/ModelFixtures.h"
#include "model/ModelTestSupport.h"

#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentExport.h"
#include "model/imprints/RZPDFImprint.h"
#include "model/RZPDFPage.h"
#include "support/PdfFixtureBuilder.h"
#include "support/RawPdfBuilder.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

using ledrintest::PdfFixtureBuilder;
using modeliotest::ModelIOTest;
using platform::Error;

namespace {

using ExportTest = ModelIOTest;

// A page with a link to the second page and a link to a web address.
QByteArray linkedPdf()
{
    std::vector<int> pages;
    // withPages fills pages with the object numbers of the two pages, which the link's /Dest and
    // the appended /Annots entry refer to.
    ledrintest::RawPdfBuilder builder = ledrintest::RawPdfBuilder::withPages(2, &pages);
    const int toPage = builder.add("<< /Type /Annot /Subtype /Link /Rect [120 120 140 140] /Border [0 0 0] /Dest ["
                                   + QByteArray::number(pages[1]) + " 0 R /Fit] >>");
    const int toWeb = builder.add("<< /Type /Annot /Subtype /Link /Rect [160 160 180 180] /Border [0 0 0] "
                                  "/A << /S /URI /URI (https://example.org/) >> >>");
    // The annotations are added first because /Annots lists them by the object numbers that add
    // returns.
    builder.appendEntries(pages[0], "/Annots [" + QByteArray::number(toPage) + " 0 R " + QByteArray::number(toWeb)
                                        + " 0 R]");
    return builder.data();
}

} // namespace

TEST_F(ExportTest, TemporaryCopiesLiveInFreshFoldersAndGoAfterUse)
{
    RZPDFDocument untitled;
    untitled.setDisplayName(QStringLiteral("Q3 report; draft"));
    // This plans a path without writing the file: the folder exists afterwards, the PDF does not.
    // The semicolon and the space of the display name must survive into the file name.
    const QString planned = untitled.exports().pathForTempFile();
    EXPECT_TRUE(planned.endsWith(QStringLiteral("/Q3 report; draft.pdf")));
    const QFileInfo folder(QFileInfo(planned).absolutePath());
    EXPECT_TRUE(folder.isDir());
    EXPECT_EQ(folder.fileName().size(), 8);
    EXPECT_EQ(folder.absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    // The folder may not be readable by group or others, since the system's temporary folder is
    // shared between users.
    EXPECT_EQ(QFile::permissions(folder.absoluteFilePath()) & (QFile::ReadOther | QFile::ReadGroup), 0);
    EXPECT_FALSE(QFile::exists(planned));
    // Removing the file has to take its folder along, even though nothing was ever written in it.
    untitled.exports().removeTempFile(planned);
    EXPECT_FALSE(QFileInfo::exists(folder.absoluteFilePath()));

    // A copy that cannot be written is reported and leaves nothing behind.
    Error error;
    EXPECT_TRUE(untitled.exports().tempFile(&error).isEmpty());
    EXPECT_FALSE(error.isNull());
    EXPECT_TRUE(untitled.exports().temporaryFolders().isEmpty());

    // Declared outside the block so that the path outlives the document, whose destruction at the
    // closing brace is what should delete the copy.
    QString copy;
    {
        std::unique_ptr<RZPDFDocument> saved(open(write(QStringLiteral("own name.pdf"), modeliotest::pagesPdf(2))));
        ASSERT_TRUE(saved);
        copy = saved->exports().tempFile(&error);
        ASSERT_FALSE(copy.isEmpty()) << error.localizedDescription().toStdString();
        EXPECT_TRUE(copy.endsWith(QStringLiteral("/own name.pdf")));
        EXPECT_EQ(KWPDFDocument::initWithURL(copy)->pageCount(), 2);
        // Writing a copy is not a save: the document keeps its own URL and does not become edited.
        EXPECT_FALSE(saved->isDocumentEdited());
        EXPECT_EQ(saved->fileUrl(), QUrl::fromLocalFile(path(QStringLiteral("own name.pdf"))));
    }
    // The document took its copies with it.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(copy).absolutePath()));
}

TEST_F(ExportTest, MailGetsTheCopyAsOneArgument)
{
    const QString record = path(QStringLiteral("arguments.txt"));
    // Written aside and renamed, so the record is whole once it is there.
    const QString program = write(QStringLiteral("fake-mail"),
                                  "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record.toUtf8()
                                      + ".part' && mv '" + record.toUtf8() + ".part' '" + record.toUtf8() + "'\n");
    // The script is started as a program, so it needs the execute bit for its owner.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    RZPDFDocumentExport::setMailProgram(program);

    auto document = modeltest::openDocument(modeliotest::pagesPdf(1));
    ASSERT_TRUE(document);
    // A name that a shell would split at its spaces and cut at the semicolon. Passed as a plain
    // argument it arrives whole, so the record holds two lines, the option and the path; a split
    // name would give more.
    document->setDisplayName(QStringLiteral("a b; rm -rf x"));
    ASSERT_TRUE(document->exports().mailDocument());
    // The mailer is another process, so its record appears some time after mailDocument returns. A
    // new QFileInfo is made on each try because one that is kept may cache the size; a missing
    // file counts as size 0.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return QFileInfo(record).size() > 0; }));
    const QStringList arguments = QString::fromUtf8(read(record)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(arguments.size(), 2);
    EXPECT_EQ(arguments[0], QStringLiteral("--attach"));
    EXPECT_TRUE(arguments[1].endsWith(QStringLiteral("/a b; rm -rf x.pdf")));
    EXPECT_TRUE(QFile::exists(arguments[1])); // the message still needs it

    // A mailer that cannot be started must give false, not pass for a sent message.
    RZPDFDocumentExport::setMailProgram(path(QStringLiteral("no-such-mailer")));
    EXPECT_FALSE(document->exports().mailFile(arguments[1]));
    // The setting is static and would otherwise reach tests that run later in the same process.
    RZPDFDocumentExport::setMailProgram(QString());
}

TEST_F(ExportTest, TextOfAllPages)
{
    auto document = modeltest::openDocument(modeliotest::pagesPdf(2));
    ASSERT_TRUE(document);
    const QString plain = QString::fromUtf8(document->exports().plainTextData());
    EXPECT_TRUE(plain.contains(QStringLiteral("Page 1")));
    // Both words are known to be there only if the first index is not -1, which the line above
    // makes sure of; this one then checks page order.
    EXPECT_LT(plain.indexOf(QStringLiteral("Page 1")), plain.indexOf(QStringLiteral("Page 2")));
    const QByteArray rtf = document->exports().richTextData();
    EXPECT_TRUE(rtf.startsWith("{\\rtf"));
    EXPECT_TRUE(rtf.contains("Page 2"));

    // A page without content adds no text, not even a separator, so the result is empty.
    auto empty = modeltest::openDocument(PdfFixtureBuilder().addPage({}).data());
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->exports().plainTextData().isEmpty());
}

TEST_F(ExportTest, TiffOfEveryPageReportsProgress)
{
    auto document = modeltest::openDocument(modeliotest::pagesPdf(3));
    ASSERT_TRUE(document);
    // The page is 792 points high, so a picture from y 692 to 792 touches its top left corner. At
    // 36 ppi a point is half a pixel, and the picture covers about the first 50 pixels each way,
    // with the sample at (10, 10) well inside.
    modeltest::placePicture(document->pageAtIndex(0).get(), Qt::blue, QRectF(0, 692, 100, 100));
    std::vector<double> progress;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        KWPDFDocumentSaveProgressNotification, document->pdfDocument().get(),
        [&](const platform::Notification &note) {
            progress.push_back(note.userInfo.value(KWPDFDocumentSavePercentage).toDouble());
        });
    const QByteArray tiff = document->exports().makeTIFFppi(36);

    // Progress is the share of pages done before each page starts, so three pages give 0, 1/3 and
    // 2/3, and 1 is not reported.
    ASSERT_EQ(progress.size(), 3u);
    EXPECT_DOUBLE_EQ(progress[0], 0.0);
    EXPECT_DOUBLE_EQ(progress[1], 1.0 / 3);
    EXPECT_DOUBLE_EQ(progress[2], 2.0 / 3);
    QBuffer buffer;
    buffer.setData(tiff);
    QImageReader reader(&buffer, "tiff");
    EXPECT_EQ(reader.imageCount(), 3);
    const QImage first = reader.read();
    // 612 x 792 points at 36 ppi: 612 * 36 / 72 = 306 and 792 * 36 / 72 = 396.
    EXPECT_EQ(first.size(), QSize(306, 396));
    // The page object is drawn into the page.
    const QColor drawn = first.pixelColor(10, 10);
    EXPECT_TRUE(drawn.blue() > 240 && drawn.red() < 16 && drawn.green() < 16) << drawn.name().toStdString();
    // Qt keeps resolution as whole dots per metre: 36 / 0.0254 is about 1417.3, stored as an
    // integer, hence the tolerance.
    EXPECT_NEAR(first.dotsPerMeterX() * 0.0254, 36, 0.5);
}

TEST_F(ExportTest, PageBitmapsCountFromOneAndStopWhenAsked)
{
    auto document = modeltest::openDocument(modeliotest::pagesPdf(2));
    ASSERT_TRUE(document);
    std::vector<int> numbers;
    std::vector<QImage::Format> formats;
    // The second argument is the bit depth: 1 gives Format_Mono here, 8 gives Format_Grayscale8
    // below.
    EXPECT_TRUE(document->exports().iteratePageBitmapsWithDPI(72, 1, [&](const QImage &bitmap, int number) {
        numbers.push_back(number);
        formats.push_back(bitmap.format());
        return true;
    }));
    EXPECT_EQ(numbers, (std::vector<int>{1, 2}));
    EXPECT_EQ(formats, (std::vector<QImage::Format>{QImage::Format_Mono, QImage::Format_Mono}));
    int calls = 0;
    // Returning false ends the walk after the first of two pages, and the method passes that on as
    // its own result.
    EXPECT_FALSE(document->exports().iteratePageBitmapsWithDPI(72, 8, [&](const QImage &bitmap, int) {
        ++calls;
        EXPECT_EQ(bitmap.format(), QImage::Format_Grayscale8);
        return false;
    }));
    EXPECT_EQ(calls, 1);
}

TEST_F(ExportTest, CopyingARectangleMovesObjectsAndDropsLinksToPages)
{
    auto document = modeltest::openDocument(linkedPdf());
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    ASSERT_TRUE(modeltest::placePicture(page.get(), Qt::green, QRectF(150, 150, 50, 40)));
    // Both links lie inside this rectangle, so a missing one was dropped for its target and not
    // for its place.
    const QRectF rect(100, 100, 200, 200);
    std::unique_ptr<RZPDFDocument> copy = document->exports().documentCopyWithPages({page}, &rect);
    ASSERT_EQ(copy->pageCount(), 1);
    const RZPDFPagePtr copied = copy->pageAtIndex(0);
    EXPECT_EQ(copied->bounds(), QRectF(0, 0, 200, 200));
    int links = 0;
    QRectF picture;
    for (const RZPDFImprintPtr &object : copied->imprints()) {
        if (object->kind() == RZPDFImprint::Kind::AnnotationLink)
            ++links;
        else if (object->kind() == RZPDFImprint::Kind::Image)
            picture = object->drawnBounds();
    }
    EXPECT_EQ(links, 1); // the web link; the page link would lead nowhere
    // Objects move by the rectangle's origin: (150, 150) less (100, 100) is (50, 50), with the
    // size unchanged.
    EXPECT_EQ(picture, QRectF(50, 50, 50, 40));
    // Two links and the placed picture.
    EXPECT_EQ(page->imprints().size(), 3u); // the source is untouched
    EXPECT_TRUE(copy->pageListIsConsistent());
    EXPECT_FALSE(copy->extraDocuments().empty());
}

TEST_F(ExportTest, FlatteningWaitsForThePageRendererAndLeavesNoFile)
{
    auto document = modeltest::openDocument(modeliotest::pagesPdf(1));
    ASSERT_TRUE(document);
    const QString target = path(QStringLiteral("flat.pdf"));
    Error error;
    // Flattening needs an installed document renderer, which FlatteningTest sets up and removes
    // again. Without one the call must fail with an error before it creates the target.
    EXPECT_FALSE(document->exports().flattenToURL(target, {}, &error));
    EXPECT_FALSE(error.isNull());
    EXPECT_FALSE(QFile::exists(target));
}
