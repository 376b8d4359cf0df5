// The forms the application makes of a document by itself: page pictures
// in a folder or one multi-page TIFF, text, rich text and a flattened PDF.
#include "convert/RZLocalExport.h"
#include "convert/RZPDFDocDisplayVestrelDCS.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentRenderer.h"
#include "model/scripting/RZPDFDocumentScripting.h"
#include "platform/Progress.h"
#include "render/RZPDFOffscreenDocumentRenderer.h"
#include "support/PdfFixtureBuilder.h"
#include "support/OtherReaders.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

#include <sys/stat.h>

namespace {

// Builds a PDF in memory and loads it as the application would; the result is null when the load
// fails, so callers assert on it before use. Each page is 144 by 144 points, that is 2 inches
// square, which at 72 dpi gives pictures of 144 by 144 pixels.
std::unique_ptr<RZPDFDocument> pagesDocument(int count, bool withText = true)
{
    ledrintest::PdfFixtureBuilder builder;
    for (int i = 0; i < count; ++i) {
        // Text pages read "Page 1", "Page 2" and so on, since i counts from zero. The other kind
        // holds a filled blue square and no text at all: the blue tells a colour picture from a
        // grey one, and the lack of text gives the empty text export.
        if (withText)
            builder.addTextPage(QStringLiteral("Page %1").arg(i + 1), 20, 100, QSizeF(144, 144));
        else
            builder.addPage({QSizeF(144, 144), "0 0 1 rg 10 10 50 50 re f", 0, {}});
    }
    auto document = std::make_unique<RZPDFDocument>();
    if (!document->readFromData(builder.data(), QStringLiteral("application/pdf"), nullptr))
        return nullptr;
    return document;
}

// The temporary folder of the exports, private to each test, so what an
// export leaves behind can be seen.
struct LocalExport : ::testing::Test {
    QTemporaryDir temp{ledrintest::testRoot() + QStringLiteral("/tmpXXXXXX")};
    // Read while the members are initialised, before the constructor body changes the variable. A
    // null array means that it was not set at all, which the destructor must tell from set but
    // empty.
    QByteArray oldTmp = qgetenv("TMPDIR");

    LocalExport()
    {
        // The variable belongs to the whole process, so it has to be set before a test starts an
        // export and put back afterwards.
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
        // The application's renderer, which flattens.
        RZPDFDocumentRenderer::setShared(std::make_unique<RZPDFOffscreenDocumentRenderer>());
    }
    ~LocalExport() override
    {
        // The shared renderer outlives the test unless it is taken out here. This body runs before
        // temp is destroyed, so TMPDIR has stopped naming the folder by the time the folder is
        // removed.
        RZPDFDocumentRenderer::setShared(nullptr);
        if (oldTmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", oldTmp);
    }
    QStringList leftInTemp() const
    {
        // Hidden entries count too, so a leftover dot file is noticed. Without NoDotAndDotDot the
        // list would hold "." and ".." even for an empty folder, and the comparisons with an empty
        // list would fail.
        return QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

// Runs one three-page document through four settings and reads the written files back, checking
// their names, size and colours as well as the progress reported on the way.
TEST_F(LocalExport, PicturesOfEveryPageGoIntoAFolderOneFileAPage)
{
    std::unique_ptr<RZPDFDocument> document = pagesDocument(3, false); // blue squares
    ASSERT_TRUE(document);
    struct Case {
        int tag;
        int colorMode;
        bool separate;
        const char *extension;
        int depth; // of the pictures read back
    };
    // PNG and JPEG always make a folder, whatever the wish; TIFF when asked.
    const Case cases[] = {
        {RZLocalExport::PNG, RZLocalExport::Color, false, "png", 32},
        {RZLocalExport::PNG, RZLocalExport::OneBit, false, "png", 1},
        {RZLocalExport::JPEG, RZLocalExport::OneBit, false, "jpg", 8},
        {RZLocalExport::TIFF, RZLocalExport::Grayscale, true, "tiff", 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.extension);
        // Collects a (count, total) pair for each change. List and progress are new in every
        // round, so the steps of one format do not run into those of the next.
        QList<std::pair<int, int>> steps;
        platform::Progress progress;
        QObject::connect(&progress, &platform::Progress::changed,
                         [&] { steps.append({int(progress.count()), int(progress.total())}); });
        // The options are, in order, the format tag, the resolution in dpi, the colour mode and
        // the wish for separate pictures.
        const std::optional<RZLocalExport::Result> result =
            RZLocalExport::run(*document, {c.tag, 72, c.colorMode, c.separate}, &progress);
        ASSERT_TRUE(result);
        EXPECT_TRUE(result->folder);
        EXPECT_TRUE(QFileInfo(result->path).fileName().contains(QStringLiteral(".export")));
        const QStringList files = QDir(result->path).entryList(QDir::Files, QDir::Name);
        const QString ext = QString::fromLatin1(c.extension);
        // The page number is padded to four digits, so sorting by name gives page order: "Page
        // 0002" comes before "Page 0010", while "Page 10" would sort before "Page 2".
        EXPECT_EQ(files, QStringList({QStringLiteral("Page 0001.") + ext, QStringLiteral("Page 0002.") + ext,
                                      QStringLiteral("Page 0003.") + ext}));
        // value(0) gives an empty string when no file was written; the picture is then null and
        // the size check below fails, where an index out of range would end the test program.
        const QImage first(QDir(result->path).filePath(files.value(0)));
        EXPECT_EQ(first.size(), QSize(144, 144)); // 2 inches at 72 dpi
        // Only the one-bit case looks at the stored depth. For 8 it is enough that the pixels are
        // grey, which JPEG shows here even for the one-bit wish, and for 32 the blue square must
        // have kept its colour.
        if (c.depth == 1)
            EXPECT_EQ(first.depth(), 1);
        else if (c.depth == 8)
            EXPECT_TRUE(first.isGrayscale());
        else
            EXPECT_FALSE(first.isGrayscale());
        // One change a page, sent after the page is counted: the first pair is already {1, 3} and
        // there is none for zero.
        EXPECT_EQ(steps, (QList<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
        QDir(result->path).removeRecursively();
    }
}

// Exports the same three pages in each colour mode and lets a TIFF tool describe the file, so the
// check does not rest on the code that wrote it.
TEST_F(LocalExport, OneTiffFileHoldsEveryPageAsAnLzwImageOfTheChosenDepth)
{
    std::unique_ptr<RZPDFDocument> document = pagesDocument(3);
    ASSERT_TRUE(document);
    const struct {
        int colorMode;
        const char *bits;
        const char *photometric;
    } cases[] = {
        {RZLocalExport::Color, "Bits/Sample: 8", "RGB color"},
        {RZLocalExport::Grayscale, "Bits/Sample: 8", "min-is-black"},
        {RZLocalExport::OneBit, "Bits/Sample: 1", "min-is-black"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bits);
        const std::optional<RZLocalExport::Result> result =
            RZLocalExport::run(*document, {RZLocalExport::TIFF, 72, c.colorMode, false}, {});
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->folder);
        EXPECT_EQ(result->extension, QStringLiteral("tiff"));
        const QString info = ledrintest::tiffInfo(result->path);
        // A TIFF file has one directory for each image, so three directories mean three pages. The
        // counts below must be 3 as well, which shows that no page was stored with another
        // compression, depth or colour layout.
        EXPECT_EQ(info.count(QStringLiteral("TIFF Directory at offset")), 3) << info.toStdString();
        EXPECT_EQ(info.count(QStringLiteral("Compression Scheme: LZW")), 3) << info.toStdString();
        EXPECT_EQ(info.count(QLatin1String(c.bits)), 3) << info.toStdString();
        EXPECT_EQ(info.count(QLatin1String(c.photometric)), 3) << info.toStdString();
        EXPECT_TRUE(info.contains(QStringLiteral("Image Width: 144 Image Length: 144"))) << info.toStdString();
        // One-bit pages show what was drawn: black text on white.
        if (c.colorMode == RZLocalExport::OneBit) {
            // QImage reads the first image of the file, which is page 1.
            const QImage page(result->path);
            ASSERT_FALSE(page.isNull());
            // The text starts 20 points from the left and its baseline lies 44 pixels below the
            // top (144 - 100), so the corner at (2, 2) is blank paper. A picture with black and
            // white swapped would be black there.
            EXPECT_EQ(QColor(page.pixel(2, 2)), QColor(Qt::white));
        }
        QFile::remove(result->path);
    }
}

// Covers a folder of pictures, a single growing file and the flattened PDF, each stopped by the
// same cancel after two of ten pages.
TEST_F(LocalExport, StoppingOrFailingLeavesNothingBehind)
{
    std::unique_ptr<RZPDFDocument> document = pagesDocument(10, false);
    ASSERT_TRUE(document);
    // The casts give the braced list a single element type, which the loop needs to deduce it.
    for (int tag : {int(RZLocalExport::PNG), int(RZLocalExport::TIFF), int(RZLocalExport::FlattenedPDF)}) {
        SCOPED_TRACE(tag);
        int last = 0;
        // Starts out holding an error, so finding it null afterwards shows that run cleared it: a
        // cancelled export gives no result and no error either.
        platform::Error error(QStringLiteral("untouched"), 1);
        // Cancelled once two pages are done.
        platform::Progress progress;
        // The cancel comes from inside the notification, while the export is still at work. With
        // ten pages there are eight left that it must not make.
        QObject::connect(&progress, &platform::Progress::changed, [&] {
            last = int(progress.count());
            if (last >= 2)
                progress.cancel();
        });
        const std::optional<RZLocalExport::Result> result =
            RZLocalExport::run(*document, {tag, 72, RZLocalExport::Color, false}, &progress, &error);
        EXPECT_FALSE(result);
        // last follows every change, so 2 also means that no third page was reported after the
        // cancel.
        EXPECT_EQ(last, 2);
        EXPECT_TRUE(error.isNull()) << error.domain().toStdString();
        EXPECT_EQ(leftInTemp(), QStringList());
        // The document has to be released on the cancelled path too, and the next round of the
        // loop exports the same document again.
        EXPECT_FALSE(document->performingExport());
    }
}

// Made a page a turn, the export holds the document: a script's change
// arriving between pages is refused, and an export dropped part way (its
// window closed) leaves nothing behind and lets the document go.
TEST_F(LocalExport, BetweenPagesScriptsAreRefusedAndADroppedExportLeavesNothing)
{
    std::unique_ptr<RZPDFDocument> document = pagesDocument(3, false);
    ASSERT_TRUE(document);
    auto exporting = std::make_unique<RZLocalExport>(*document, RZLocalExport::Options{RZLocalExport::PNG, 72});
    // step does one page and returns; More says that pages are left, here two of three.
    ASSERT_EQ(exporting->step(), RZLocalExport::Step::More);
    // Shows that something was on disk part way. Without this the empty folder at the end could
    // also mean that nothing had been written yet.
    EXPECT_FALSE(leftInTemp().isEmpty());
    platform::Error refusal;
    // Index 2 lies within a document of three pages whether counting starts at zero or one, so the
    // refusal comes from the running export and not from the range.
    EXPECT_FALSE(RZPDFDocumentScripting(*document).removeFromPagesAtIndex(2, &refusal));
    EXPECT_EQ(refusal.code(), RZPDFDocumentScripting::ScriptCommandFailedError);
    EXPECT_EQ(document->pageCount(), 3);
    // Destroys the exporter with two pages still to do. Its destructor alone has to remove the
    // partial folder and let the document go, since no further step is called.
    exporting.reset();
    EXPECT_EQ(leftInTemp(), QStringList());
    EXPECT_FALSE(document->isHeldByPageJob());
    EXPECT_FALSE(document->performingExport());
}

// Each of these forms gives one file, whatever the separate option says: the first call passes
// true and still gets no folder.
TEST_F(LocalExport, TextRichTextAndFlattenedPdfAreOneFile)
{
    std::unique_ptr<RZPDFDocument> textless = pagesDocument(1, false);
    std::unique_ptr<RZPDFDocument> texts = pagesDocument(2);
    ASSERT_TRUE(textless && texts);
    // A document without text gives an empty text file, not a failure.
    std::optional<RZLocalExport::Result> result =
        RZLocalExport::run(*textless, {RZLocalExport::PlainText, 72, 0, true}, {});
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->folder);
    // A size of 0 is also what QFileInfo gives for a file that does not exist, so the isFile check
    // after it is needed to tell an empty file from none.
    EXPECT_EQ(QFileInfo(result->path).size(), 0);
    EXPECT_TRUE(QFileInfo(result->path).isFile());

    result = RZLocalExport::run(*texts, {RZLocalExport::PlainText, 72, 0, false}, {});
    ASSERT_TRUE(result);
    QFile text(result->path);
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    const QByteArray words = text.readAll();
    EXPECT_TRUE(words.contains("Page 1") && words.contains("Page 2")) << words.constData();

    result = RZLocalExport::run(*texts, {RZLocalExport::RichText, 72, 0, false}, {});
    ASSERT_TRUE(result);
    QFile rtf(result->path);
    ASSERT_TRUE(rtf.open(QIODevice::ReadOnly));
    // An RTF file opens with this group, so it tells the format apart from plain text saved under
    // another extension.
    EXPECT_TRUE(rtf.readAll().startsWith("{\\rtf"));
    EXPECT_EQ(result->extension, QStringLiteral("rtf"));

    QList<int> steps;
    platform::Progress progress;
    QObject::connect(&progress, &platform::Progress::changed, [&] { steps.append(int(progress.count())); });
    result = RZLocalExport::run(*texts, {RZLocalExport::FlattenedPDF, 72, 0, false}, &progress);
    ASSERT_TRUE(result);
    // The last step must equal the page count. With an empty list value(-1) gives 0, so an export
    // that reports nothing fails here and does not crash.
    EXPECT_EQ(steps.value(steps.size() - 1), 2);
    EXPECT_EQ(result->extension, QStringLiteral("pdf"));
    QFile pdf(result->path);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.readAll().startsWith("%PDF"));
}

// Checks the modes after a result has been moved to its final place: new files and folders get
// what the umask allows, and a replaced file passes on its own.
TEST_F(LocalExport, SavedExportsFollowTheUmaskOrTheFileTheyReplace)
{
    std::unique_ptr<RZPDFDocument> document = pagesDocument(2);
    ASSERT_TRUE(document);
    QTemporaryDir out{ledrintest::testRoot() + QStringLiteral("/outXXXXXX")};
    // The umask belongs to the process. The destructor restores it even when an ASSERT leaves the
    // test early. With 022 a new file gets 0666 less 022, that is 0644, and a folder 0777 less
    // 022, that is 0755.
    struct Umask {
        mode_t previous = ::umask(022);
        ~Umask() { ::umask(previous); }
    } umask022;
    // Keeps the permission, set-id and sticky bits and drops the file type. A failed stat gives
    // -1, which equals no mode, so a target that is not there fails the comparison.
    const auto modeOf = [](const QString &path) {
        struct stat st;
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    const struct {
        int tag;
        bool separate;
    } cases[] = {
        {RZLocalExport::PlainText, false}, {RZLocalExport::RichText, false}, {RZLocalExport::FlattenedPDF, false},
        {RZLocalExport::TIFF, false},      {RZLocalExport::TIFF, true},      {RZLocalExport::PNG, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tag * 10 + c.separate);
        const std::optional<RZLocalExport::Result> result = RZLocalExport::run(*document, {c.tag, 72, 0, c.separate}, {});
        ASSERT_TRUE(result);
        // Tag and flag together make a name of its own for each case; TIFF occurs twice and would
        // otherwise replace its own earlier result and take over its mode.
        const QString target = out.filePath(QStringLiteral("export%1%2").arg(c.tag).arg(c.separate));
        ASSERT_TRUE(RZPDFDocDisplayVestrelDCS::replaceItem(result->path, target));
        EXPECT_EQ(modeOf(target), result->folder ? 0755 : 0644);
        if (result->folder) {
            for (const QString &page : QDir(target).entryList(QDir::Files))
                EXPECT_EQ(modeOf(QDir(target).filePath(page)), 0644) << page.toStdString();
        }
    }

    // A file written over keeps the modes its owner gave it.
    const QString kept = out.filePath(QStringLiteral("kept.txt"));
    ASSERT_TRUE(ledrintest::writeFile(kept, "old"));
    // 0640 differs from the 0644 that the umask would give, so finding it afterwards shows that
    // the mode came from the replaced file.
    ASSERT_EQ(::chmod(QFile::encodeName(kept).constData(), 0640), 0);
    const std::optional<RZLocalExport::Result> text = RZLocalExport::run(*document, {RZLocalExport::PlainText, 72, 0, false}, {});
    ASSERT_TRUE(text);
    ASSERT_TRUE(RZPDFDocDisplayVestrelDCS::replaceItem(text->path, kept));
    EXPECT_EQ(modeOf(kept), 0640);
}

} // namespace
