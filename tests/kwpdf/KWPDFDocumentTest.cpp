#include "kwpdf/KWPDFCookie.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFObject.h"
#include "kwpdf/KWPDFOutline.h"
#include "kwpdf/KWPDFPage.h"
#include "support/HiddenLayerPage.h"
#include "support/OtherReaders.h"
#include "support/PdfFixtureBuilder.h"
#include "support/RawPdfBuilder.h"
#include "support/NonFilePaths.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTimeZone>

#include <algorithm>
#include <functional>
#include <malloc.h>
#include <vector>

using ledrintest::PdfFixtureBuilder;

namespace {
QByteArray threePages()
{
    return PdfFixtureBuilder().addTextPage("one").addTextPage("two").addTextPage("three").data();
}

// `count` pages, each with its number as text.
QByteArray numberedPages(int count)
{
    PdfFixtureBuilder builder;
    for (int i = 0; i < count; ++i)
        builder.addTextPage(QStringLiteral("p%1").arg(i));
    return builder.data();
}

QStringList pageTexts(const KWPDFDocument::Ptr &doc)
{
    QStringList out;
    for (const auto &page : doc->pages())
        out << page->pageString();
    return out;
}
} // namespace

TEST(KWPDFDocument, OpensPlainDocumentAndRejectsGarbage)
{
    auto doc = KWPDFDocument::initWithData(threePages());
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->pageCount(), 3);
    EXPECT_FALSE(doc->isLocked());
    EXPECT_FALSE(doc->wasOpenedOnSecondTry());
    EXPECT_EQ(doc->encryptionType(), 0);
    EXPECT_EQ(doc->pageAtIndex(2)->pageIndex(), 2);
    EXPECT_EQ(doc->pageAtIndex(3), nullptr);
    EXPECT_EQ(doc->pageAtIndex(-1), nullptr);
    // Nothing changed: the bytes as they stand are the bytes read.
    EXPECT_EQ(doc->dataRepresentation(), threePages());

    for (const QByteArray &junk : {QByteArray(), QByteArray("hello"), QByteArray(4096, '\0')}) {
        KWPDFError error;
        EXPECT_EQ(KWPDFDocument::initWithData(junk, {}, &error), nullptr);
        EXPECT_TRUE(error.isError());
    }
    // Only a catalog: readable through repair, with no page.
    auto bare = KWPDFDocument::initWithData("%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\n");
    if (bare) {
        EXPECT_TRUE(bare->wasOpenedOnSecondTry());
        EXPECT_EQ(bare->pageCount(), 0);
    }
}

// A table that reads but gives every object the offset zero marks them all
// free: MuPDF then finds no pages, and rebuilds the table only for a table
// it cannot read. Other readers rebuild it; so does the engine now.
TEST(KWPDFDocument, AFileWhoseTablePointsNowhereOpensThroughRepair)
{
    const QByteArray data = ledrintest::RawPdfBuilder::withTableThatPointsNowhere({"first", "second"});
    EXPECT_TRUE(ledrintest::textWithPoppler(data, 2).contains(QStringLiteral("second")));
    KWPDFError error;
    auto doc = KWPDFDocument::initWithData(data, {}, &error);
    ASSERT_TRUE(doc) << error.message().toStdString();
    EXPECT_TRUE(doc->wasOpenedOnSecondTry());
    EXPECT_EQ(pageTexts(doc), (QStringList{"first", "second"}));
}

// A FIFO would hold the open until something wrote to it, a device be read
// without end: only a regular file is read.
TEST(KWPDFDocument, APathThatIsNoFileIsNotRead)
{
    ledrintest::forEachNonFilePath(QStringLiteral("doc"), QStringLiteral(".pdf"), [](const ledrintest::NonFilePath &special) {
        KWPDFError error;
        EXPECT_EQ(KWPDFDocument::initWithURL(special.path, {}, &error), nullptr);
        EXPECT_EQ(error.code(), KWPDFError::IO) << error.message().toStdString();
    });
}

TEST(KWPDFDocument, DamagedFileOpensThroughRepair)
{
    QByteArray data = threePages();
    // Break the cross-reference table: every offset is wrong now.
    const qsizetype xref = data.lastIndexOf("xref\n");
    ASSERT_GT(xref, 0);
    data.insert(xref - 200, QByteArray(37, ' '));
    auto doc = KWPDFDocument::initWithData(data);
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->wasOpenedOnSecondTry());
    EXPECT_EQ(doc->pageCount(), 3);
    EXPECT_EQ(doc->pageAtIndex(1)->pageString(), "two");

    // Truncated at every tenth of its length: never a crash.
    const QByteArray whole = threePages();
    for (int i = 1; i < 10; ++i) {
        auto partial = KWPDFDocument::initWithData(whole.left(whole.size() * i / 10));
        if (partial)
            for (const auto &page : partial->pages())
                (void)page->image(0.2);
    }
}

TEST(KWPDFDocument, ZeroAndThousandPages)
{
    auto empty = KWPDFDocument::initWithData(PdfFixtureBuilder().data());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->pageCount(), 0);
    auto reread = KWPDFDocument::initWithData(empty->dataRepresentationForUpdatedDocument());
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->pageCount(), 0);

    PdfFixtureBuilder big;
    for (int i = 0; i < 1000; ++i)
        big.addTextPage(QStringLiteral("page %1").arg(i));
    auto doc = KWPDFDocument::initWithData(big.data());
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->pageCount(), 1000);
    EXPECT_EQ(doc->pageAtIndex(999)->pageString(), "page 999");
    EXPECT_EQ(doc->pageAtIndex(999)->pageIndex(), 999);
}

// Listing the pages parses every page object; a long document keeps only
// each page's boxes from that (MuPDF would keep the objects parsed for as
// long as it is open), and a page read or changed later is read again.
TEST(KWPDFDocument, ALongDocumentKeepsItsPageBoxesButNotItsParsedPages)
{
    const int count = 1000, odd = 900;
    PdfFixtureBuilder builder;
    for (int i = 0; i < count; ++i) {
        PdfFixtureBuilder::Page page;
        if (i == odd) {
            page.size = QSizeF(300, 400);
            page.rotate = 90;
            page.cropBox = QRectF(10, 20, 200, 300);
        }
        page.content = PdfFixtureBuilder::textOp(QStringLiteral("page %1").arg(i), 40, 100);
        builder.addPage(page);
    }
    const QByteArray data = builder.data();
    const size_t before = mallinfo2().uordblks;
    auto doc = KWPDFDocument::initWithData(data);
    const size_t after = mallinfo2().uordblks;
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->pageCount(), count);
    // About 2 KB a page when the parsed page objects stay, 1 KB without.
    EXPECT_LT(double(after - before) / count, 1500);

    const auto page = doc->pageAtIndex(odd);
    EXPECT_EQ(page->mediaBox(), QRectF(0, 0, 300, 400));
    EXPECT_EQ(page->cropBox(), QRectF(10, 20, 200, 300));
    EXPECT_EQ(page->rotationAngle(), 90);
    EXPECT_EQ(page->pageString(), "page 900");
    ASSERT_TRUE(doc->pageAtIndex(odd + 1)->setRotationAngle(180));
    auto reread = KWPDFDocument::initWithData(doc->dataRepresentationForUpdatedDocument());
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->pageAtIndex(odd + 1)->rotationAngle(), 180);
    EXPECT_EQ(reread->pageAtIndex(odd)->cropBox(), QRectF(10, 20, 200, 300));
    EXPECT_EQ(reread->pageAtIndex(count - 1)->pageString(), "page 999");
}

TEST(KWPDFDocument, PageListEditsOnBothSides)
{
    auto doc = KWPDFDocument::initWithData(threePages());
    ASSERT_TRUE(doc);
    auto one = doc->pageAtIndex(0), two = doc->pageAtIndex(1), three = doc->pageAtIndex(2);

    // Remove, keep the page, put it back elsewhere (undo of a move).
    ASSERT_TRUE(doc->removePageAtIndex(0));
    EXPECT_EQ(one->pageIndex(), -1);
    EXPECT_EQ(two->pageIndex(), 0);
    ASSERT_TRUE(doc->insertPage(one, 2));
    EXPECT_EQ(pageTexts(doc), QStringList({"two", "three", "one"}));

    // Moving a page the document already lists.
    ASSERT_TRUE(doc->insertPage(one, 0));
    EXPECT_EQ(pageTexts(doc), QStringList({"one", "two", "three"}));

    ASSERT_TRUE(doc->setPagesFromArray({three, one}));
    EXPECT_EQ(pageTexts(doc), QStringList({"three", "one"}));
    EXPECT_EQ(two->pageIndex(), -1);
    EXPECT_FALSE(doc->setPagesFromArray({one, one}));
    EXPECT_FALSE(doc->removePageAtIndex(5));
    EXPECT_FALSE(doc->insertPage(two, 9));

    // The saved file has the same order, and no trace of the removed page.
    const QByteArray saved = doc->dataRepresentationForUpdatedDocument();
    auto reread = KWPDFDocument::initWithData(saved);
    ASSERT_TRUE(reread);
    EXPECT_EQ(pageTexts(reread), QStringList({"three", "one"}));
    // Streams are written compressed: look at what each one decodes to.
    for (int num = 1; num < reread->objectCount(); ++num)
        EXPECT_FALSE(reread->streamData(num, true).contains("(two)")) << "object " << num;
    bool qpdf = false;
    EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(saved, {}, &qpdf) || !qpdf);
    // Saving left the removed page whole in the document: it comes back (undo).
    ASSERT_TRUE(doc->insertPage(two, 1));
    auto restored = KWPDFDocument::initWithData(doc->dataRepresentationForUpdatedDocument());
    ASSERT_TRUE(restored);
    EXPECT_EQ(pageTexts(restored), QStringList({"three", "two", "one"}));
    ASSERT_TRUE(doc->removePageAtIndex(1));

    // A page from another document moves here.
    auto other = KWPDFDocument::initWithData(PdfFixtureBuilder().addTextPage("guest").data());
    ASSERT_TRUE(other);
    auto guest = other->pageAtIndex(0);
    ASSERT_TRUE(doc->insertPage(guest, 1));
    EXPECT_EQ(guest->document(), doc);
    EXPECT_EQ(other->pageCount(), 0);
    EXPECT_EQ(pageTexts(doc), QStringList({"three", "guest", "one"}));

    // A copy is independent of its original.
    auto copy = one->copy();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->document(), doc);
    copy->setRotationAngle(90);
    EXPECT_EQ(one->rotationAngle(), 0);
    ASSERT_TRUE(doc->insertPage(copy, 0));
    EXPECT_EQ(pageTexts(doc), QStringList({"one", "three", "guest", "one"}));
    EXPECT_EQ(doc->pageAtIndex(0)->rotationAngle(), 90);
    auto again = KWPDFDocument::initWithData(doc->dataRepresentationForUpdatedDocument());
    ASSERT_TRUE(again);
    EXPECT_EQ(pageTexts(again), QStringList({"one", "three", "guest", "one"}));
}

// Search and selection read the page as the window shows it: a word a layer
// that is off hides is not found, also where it shares its text object with
// words that are shown, and those keep their order.
TEST(KWPDFDocument, ThePagesTextLeavesOutWhatALayerThatIsOffHides)
{
    using ledrintest::HiddenLayerPage;
    const auto doc = KWPDFDocument::initWithData(HiddenLayerPage::pdf());
    ASSERT_TRUE(doc);
    const QString text = doc->pageAtIndex(0)->pageString();
    for (const QString &word : HiddenLayerPage::hiddenWords())
        EXPECT_FALSE(text.contains(word)) << word.toStdString();
    for (const QString &word : {QStringLiteral("Shown"), QStringLiteral("Outside"), QStringLiteral("Afterward")})
        EXPECT_TRUE(text.contains(word)) << word.toStdString();
}

// The layer filter stood in for operators the text reader leaves out
// (pictures): search crashed on a layered page drawing one. Each operator
// shape, shown and hidden, is read and drawn; the shown word is found, the
// hidden one not, and nothing is drawn where hidden content stands.
TEST(KWPDFDocument, EveryOperatorShapeOnALayeredPageIsReadAndDrawn)
{
    using ledrintest::HiddenLayerPage;
    using ledrintest::RawPdfBuilder;
    using ledrintest::ref;
    struct Case {
        const char *name;
        QByteArray content; // between the shown word and the end
    };
    const Case cases[] = {
        {"picture", "q 100 0 0 100 300 300 cm /Im Do Q /OC /L BDC q 100 0 0 100 72 100 cm /Im Do Q EMC"},
        {"inline picture", "q 100 0 0 100 300 300 cm BI /W 1 /H 1 /CS /G /BPC 8 ID \x80 EI Q "
                           "/OC /L BDC q 100 0 0 100 72 100 cm BI /W 1 /H 1 /CS /G /BPC 8 ID \x01 EI Q EMC"},
        {"shading", "q 300 300 100 100 re W n /Sh sh Q /OC /L BDC q 72 100 100 100 re W n /Sh sh Q EMC"},
        {"form with a picture", "/OC /L BDC /Pic Do EMC"},
        {"quote operators", "BT /F1 24 Tf 30 TL 72 500 Td /OC /L BDC (Hidden) ' 1 1 (Hidden) \" EMC ET"},
        {"text", "/OC /L BDC BT /F1 24 Tf 72 500 Td (Hidden) Tj ET EMC"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RawPdfBuilder b;
        const int catalog = b.reserve();
        const int tree = b.reserve();
        const int layer = b.add("<< /Type /OCG /Name (Off) >>");
        const int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
        const int image = b.addStream(QByteArray("\x00", 1),
                                      "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                                      "/BitsPerComponent 8 >>");
        const int picture = b.addStream("q 100 0 0 100 72 100 cm /Im Do Q",
                                        "<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << "
                                        "/XObject << /Im " + ref(image) + " >> >> >>");
        const int shading = b.add("<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 612 0] "
                                  "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [0] /N 1 >> >>");
        const int content = b.addStream("BT /F1 24 Tf 72 700 Td (Shown) Tj ET\n" + c.content + "\n");
        const int page = b.add("<< /Type /Page /Parent " + ref(tree) + " /MediaBox [0 0 612 792] /Resources << "
                               "/Font << /F1 " + ref(font) + " >> /XObject << /Im " + ref(image) + " /Pic "
                               + ref(picture) + " >> /Shading << /Sh " + ref(shading) + " >> /Properties << /L "
                               + ref(layer) + " >> >> /Contents " + ref(content) + " >>");
        b.set(tree, "<< /Type /Pages /Count 1 /Kids [" + ref(page) + "] >>");
        b.set(catalog, "<< /Type /Catalog /Pages " + ref(tree) + " /OCProperties << /OCGs [" + ref(layer)
                           + "] /D << /OFF [" + ref(layer) + "] >> >> >>");
        b.setRoot(catalog);
        const auto doc = KWPDFDocument::initWithData(b.data());
        ASSERT_TRUE(doc);
        const QString text = doc->pageAtIndex(0)->pageString();
        EXPECT_TRUE(text.contains(QStringLiteral("Shown"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("Hidden"))) << text.toStdString();
        const QImage drawn = doc->pageAtIndex(0)->image(1.0, true).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(drawn.size(), QSize(612, 792));
        // Where hidden content stands (page space, y up): nothing drawn.
        EXPECT_EQ(HiddenLayerPage::darkPixels(drawn, QRectF(72, 100, 100, 100)), 0);
        EXPECT_EQ(HiddenLayerPage::darkPixels(drawn, QRectF(72, 496, 91, 24)), 0);
    }
}

// A page copied into a file (from another file, or duplicated) took copies
// of its layers that the file's layer configuration did not list, and so
// showed what they hide. The copies keep each layer's setting: hidden stays
// hidden, in this engine's drawing and in another reader's, and what is
// shown stays shown, also in a file whose own layers start off.
TEST(KWPDFDocument, CopiedPagesKeepWhatTheirLayersHide)
{
    using ledrintest::HiddenLayerPage;
    const auto plain = [] { return KWPDFDocument::initWithData(threePages()); };
    const auto layered = [] { return KWPDFDocument::initWithData(HiddenLayerPage::pdf()); };
    // A file with a layer of its own, on, all others off by default.
    const auto allOff = [] {
        std::vector<int> pages;
        int catalog = 0;
        ledrintest::RawPdfBuilder b = ledrintest::RawPdfBuilder::withPages(1, &pages, &catalog);
        const int own = b.add("<< /Type /OCG /Name (Own) >>");
        b.appendEntries(catalog, "/OCProperties << /OCGs [" + ledrintest::ref(own) + "] /D << /BaseState /OFF /ON ["
                                     + ledrintest::ref(own) + "] >> >>");
        return KWPDFDocument::initWithData(b.data());
    };
    struct Case {
        const char *name;
        std::function<KWPDFDocument::Ptr()> target;
        bool duplicate; // a copy of the target's own first page, else the page of another file
    };
    const Case cases[] = {
        {"from another file", plain, false},
        {"into a file whose layers start off", allOff, false},
        {"duplicated", layered, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const KWPDFDocument::Ptr target = c.target();
        const KWPDFDocument::Ptr source = layered();
        ASSERT_TRUE(target && source);
        const auto page = c.duplicate ? target->pageAtIndex(0)->copy() : source->pageAtIndex(0);
        ASSERT_TRUE(page);
        ASSERT_TRUE(target->insertPage(page, 1));
        const QByteArray saved = target->dataRepresentationForUpdatedDocument();
        const auto reread = KWPDFDocument::initWithData(saved);
        ASSERT_TRUE(reread);
        const QImage picture = reread->pageAtIndex(1)->image(1.0, true).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(picture.size(), QSize(612, 792));
        for (const QRectF &area : HiddenLayerPage::shownAreas())
            EXPECT_GT(HiddenLayerPage::darkPixels(picture, area), 0) << area.x() << "," << area.y();
        for (const QRectF &area : HiddenLayerPage::hiddenAreas())
            EXPECT_EQ(HiddenLayerPage::darkPixels(picture, area), 0) << area.x() << "," << area.y();
        // MuPDF reads hidden text that shares its text object with shown text.
        const QString text = ledrintest::textWithMutool(saved, 2);
        for (const QString &word : HiddenLayerPage::hiddenWords())
            EXPECT_TRUE(!text.contains(word) || word == QStringLiteral("Behind")) << word.toStdString();
        for (const QString &word : HiddenLayerPage::shownWords())
            EXPECT_TRUE(text.contains(word)) << word.toStdString();
    }
}

TEST(KWPDFDocument, EveryPageListEditMarksTheDocumentChanged)
{
    // Each edit must show in the change generation and in the bytes as they
    // stand, which are the original bytes only while nothing changed.
    struct Case {
        const char *name;
        std::function<bool(KWPDFDocument &)> edit;
        QStringList texts;
    };
    const Case cases[] = {
        {"remove", [](KWPDFDocument &d) { return d.removePageAtIndex(1); }, {"one", "three"}},
        {"remove the last", [](KWPDFDocument &d) { return d.removePageAtIndex(2); }, {"one", "two"}},
        {"move", [](KWPDFDocument &d) { return d.insertPage(d.pageAtIndex(2), 0); }, {"three", "one", "two"}},
        {"insert blank", [](KWPDFDocument &d) { return d.insertBlankPage(1, QSizeF(200, 200)) != nullptr; },
         {"one", "", "two", "three"}},
        {"set pages", [](KWPDFDocument &d) { return d.setPagesFromArray({d.pageAtIndex(1)}); }, {"two"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = KWPDFDocument::initWithData(threePages());
        ASSERT_TRUE(doc);
        const quint64 before = doc->generation();
        ASSERT_TRUE(c.edit(*doc));
        EXPECT_GT(doc->generation(), before);
        const QByteArray bytes = doc->dataRepresentation();
        EXPECT_NE(bytes, threePages());
        auto reread = KWPDFDocument::initWithData(bytes);
        ASSERT_TRUE(reread);
        EXPECT_EQ(pageTexts(reread), c.texts);
    }
}

TEST(KWPDFDocument, SavingAnUntouchedFileHandsBackItsOwnBytes)
{
    auto untouched = KWPDFDocument::initWithData(threePages());
    ASSERT_TRUE(untouched);
    EXPECT_EQ(untouched->dataRepresentationForUpdatedDocument(), threePages());

    // Anything that changed must be written out instead, including edits the
    // document flag does not see (outline entries are plain objects).
    QByteArray damaged = threePages();
    damaged.insert(damaged.lastIndexOf("xref\n") - 200, QByteArray(37, ' '));
    struct Case {
        const char *name;
        QByteArray input;
        std::function<void(KWPDFDocument &)> edit;
    };
    const Case cases[] = {
        {"repaired on opening", damaged, [](KWPDFDocument &) {}},
        {"page turned", threePages(), [](KWPDFDocument &d) { d.pageAtIndex(0)->setRotationAngle(90); }},
        {"outline entry added", threePages(),
         [](KWPDFDocument &d) { d.outlineRoot()->addChild(KWPDFOutline::outlineWithTitle("Added", 0, QColor(), nullptr)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = KWPDFDocument::initWithData(c.input);
        ASSERT_TRUE(doc);
        c.edit(*doc);
        const QByteArray saved = doc->dataRepresentationForUpdatedDocument();
        EXPECT_NE(saved, c.input);
        auto reread = KWPDFDocument::initWithData(saved);
        ASSERT_TRUE(reread);
        EXPECT_FALSE(reread->wasOpenedOnSecondTry());
        EXPECT_EQ(reread->pageAtIndex(0)->rotationAngle(), doc->pageAtIndex(0)->rotationAngle());
        EXPECT_EQ(reread->outlineRoot()->childCount(), doc->outlineRoot()->childCount());
    }
}

// An update appended to a file comes beside the file's own bytes, which
// are not copied to be saved, and the two read as one file: the read-back
// and other readers cross from one part into the other.
TEST(KWPDFDocument, AnAppendedUpdateComesBesideTheFilesOwnBytes)
{
    // An update is appended to a file whose information it records in.
    auto withInformation = KWPDFDocument::initWithData(numberedPages(60));
    ASSERT_TRUE(withInformation);
    withInformation->setDocumentAttributes({{KWPDFDocumentTitleAttribute, QStringLiteral("Parts")}});
    const QByteArray file = withInformation->dataRepresentationForUpdatedDocument();
    auto doc = KWPDFDocument::initWithData(file);
    ASSERT_TRUE(doc);
    ASSERT_TRUE(doc->pageAtIndex(1)->setRotationAngle(90));
    QVariantMap information = doc->documentAttributes();
    information.insert(KWPDFDocumentModificationDateAttribute, QDateTime::currentDateTimeUtc());
    doc->setDocumentAttributes(information);
    const QByteArrayList parts = doc->partsForSave(KWPDFImageFilter());
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].constData(), file.constData());
    EXPECT_FALSE(parts[1].isEmpty());
    const QByteArray saved = parts.join();
    EXPECT_EQ(doc->dataRepresentationForUpdatedDocument(), saved);
    auto reread = KWPDFDocument::initWithData(saved);
    ASSERT_TRUE(reread);
    EXPECT_FALSE(reread->wasOpenedOnSecondTry());
    EXPECT_EQ(reread->pageAtIndex(1)->rotationAngle(), 90);
    bool qpdf = false;
    EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(saved, {}, &qpdf) || !qpdf);
}

// Information another program wrote in a form of its own (texts in UTF-16,
// a date ending "Z'", as office suites write them) keeps that form when a
// save records its time: the texts are not replaced, so the save appends to
// the file instead of writing it anew.
TEST(KWPDFDocument, InformationInAnotherProgramsFormIsAppendedTo)
{
    using ledrintest::RawPdfBuilder;
    std::vector<int> pages;
    RawPdfBuilder b = RawPdfBuilder::withPages(40, &pages);
    const int info = b.add("<< /Creator <FEFF" + RawPdfBuilder::utf16Hex(QStringLiteral("Writer")) +
                           "> /Producer <FEFF" + RawPdfBuilder::utf16Hex(QStringLiteral("Suite 7.4")) +
                           "> /CreationDate (D:20261217193752Z') >>");
    b.addTrailerEntries("/Info " + QByteArray::number(info) + " 0 R");
    const QByteArray file = b.data();
    auto doc = KWPDFDocument::initWithData(file);
    ASSERT_TRUE(doc);
    ASSERT_TRUE(doc->pageAtIndex(0)->setRotationAngle(90));
    QVariantMap information = doc->documentAttributes();
    const QDateTime saved = QDateTime(QDate(2026, 12, 18), QTime(9, 30), Qt::UTC);
    information.insert(KWPDFDocumentModificationDateAttribute, saved);
    doc->setDocumentAttributes(information);
    const QByteArrayList parts = doc->partsForSave(KWPDFImageFilter());
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0], file);
    auto reread = KWPDFDocument::initWithData(parts.join());
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->pageAtIndex(0)->rotationAngle(), 90);
    const QVariantMap read = reread->documentAttributes();
    EXPECT_EQ(read.value(KWPDFDocumentCreatorAttribute).toString(), QStringLiteral("Writer"));
    EXPECT_EQ(read.value(KWPDFDocumentProducerAttribute).toString(), QStringLiteral("Suite 7.4"));
    EXPECT_EQ(read.value(KWPDFDocumentCreationDateAttribute).toDateTime(),
              QDateTime(QDate(2026, 12, 17), QTime(19, 37, 52), Qt::UTC));
    EXPECT_EQ(read.value(KWPDFDocumentModificationDateAttribute).toDateTime(), saved);

    // A text that does change is still replaced, and the file written anew.
    information.insert(KWPDFDocumentCreatorAttribute, QStringLiteral("Another"));
    doc->setDocumentAttributes(information);
    EXPECT_EQ(doc->partsForSave(KWPDFImageFilter()).size(), 1);
    EXPECT_EQ(doc->documentAttributeForKey(KWPDFDocumentCreatorAttribute), QStringLiteral("Another"));
}

// A save compresses what changed and keeps the streams the file stored
// plainly as they were, whatever the edit.
TEST(KWPDFDocument, SavingCompressesOnlyWhatChanged)
{
    using ledrintest::RawPdfBuilder;
    const auto ref = [](int n) { return QByteArray::number(n) + " 0 R "; };
    RawPdfBuilder b;
    const int catalog = b.reserve(), pages = b.reserve(), first = b.reserve(), second = b.reserve();
    const int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const auto page = [&](int number, const QByteArray &words) {
        const int content = b.addStream("BT /F1 12 Tf 20 100 Td (" + words + ") Tj ET");
        b.set(number, "<< /Type /Page /Parent " + ref(pages) + "/MediaBox [0 0 200 200] /Contents " + ref(content)
                          + "/Resources << /Font << /F1 " + ref(font) + ">> >> >>");
        return content;
    };
    page(first, "plain first words");
    const int secondContent = page(second, "plain second words");
    b.set(pages, "<< /Type /Pages /Kids [" + ref(first) + ref(second) + "] /Count 2 >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + ref(pages) + ">>");
    const QByteArray input = b.setRoot(catalog).data();

    struct Case {
        const char *name;
        std::function<void(KWPDFDocument &)> edit;
    };
    const Case cases[] = {
        {"page turned", [](KWPDFDocument &d) { d.pageAtIndex(0)->setRotationAngle(90); }},
        {"content replaced",
         [&](KWPDFDocument &d) {
             d.setObject(KWPDFMakeStream({}, "BT /F1 12 Tf 20 100 Td (fresh second words) Tj ET\n"
                                             + QByteArray("% long enough to be worth compressing\n").repeated(8)),
                         secondContent, 0);
         }},
        {"page copied in",
         [](KWPDFDocument &d) {
             auto other = KWPDFDocument::initWithData(PdfFixtureBuilder().addTextPage("guest").data());
             d.insertPage(other->pageAtIndex(0), 2);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = KWPDFDocument::initWithData(input);
        ASSERT_TRUE(doc);
        c.edit(*doc);
        const QByteArray saved = doc->dataRepresentationForUpdatedDocument();
        auto reread = KWPDFDocument::initWithData(saved);
        ASSERT_TRUE(reread);
        EXPECT_EQ(reread->pageCount(), doc->pageCount());
        EXPECT_TRUE(saved.contains("(plain first words)"));
        // What the edit wrote is compressed, and reads back.
        EXPECT_FALSE(saved.contains("fresh second words"));
        EXPECT_FALSE(saved.contains("long enough"));
        EXPECT_EQ(reread->pageAtIndex(1)->pageString().contains(QStringLiteral("fresh")),
                  QByteArray(c.name) == "content replaced");
    }
}

TEST(KWPDFDocument, APageTreeListingAPageTwiceIsRefused)
{
    // One page object standing for two pages would give one page two
    // places in the list.
    struct Case {
        const char *name;
        QByteArray kids; // %1, %2: the two page objects
        int count;
        bool opens;
    };
    const Case cases[] = {
        {"side by side", "[%1 %1]", 2, false},
        {"apart", "[%1 %2 %1]", 3, false},
        {"each once", "[%1 %2]", 2, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ledrintest::RawPdfBuilder b;
        const int catalog = b.reserve(), tree = b.reserve();
        const auto ref = [](int n) { return QByteArray::number(n) + " 0 R"; };
        const int one = b.add("<< /Type /Page /Parent " + ref(tree) + " /MediaBox [0 0 200 200] >>");
        const int two = b.add("<< /Type /Page /Parent " + ref(tree) + " /MediaBox [0 0 300 300] >>");
        QByteArray kids = c.kids;
        kids.replace("%1", ref(one)).replace("%2", ref(two));
        b.set(tree, "<< /Type /Pages /Count " + QByteArray::number(c.count) + " /Kids " + kids + " >>");
        b.set(catalog, "<< /Type /Catalog /Pages " + ref(tree) + " >>");
        b.setRoot(catalog);
        KWPDFError error;
        auto doc = KWPDFDocument::initWithData(b.data(), {}, &error);
        if (c.opens) {
            ASSERT_TRUE(doc) << error.message().toStdString();
            EXPECT_EQ(doc->pageCount(), c.count);
        } else {
            EXPECT_FALSE(doc);
            EXPECT_EQ(error.code(), KWPDFError::Format);
        }
    }
}

TEST(KWPDFDocument, BlankDocumentsAttributesAndIdentifiers)
{
    auto blank = KWPDFDocument::blankDocument();
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->pageCount(), 1);
    EXPECT_EQ(blank->pageAtIndex(0)->mediaBox(), QRectF(0, 0, 612, 792));
    auto portfolio = KWPDFDocument::blankPortfolio();
    ASSERT_TRUE(portfolio);
    EXPECT_TRUE(portfolio->dataRepresentationForUpdatedDocument().contains("/Collection"));

    auto doc = KWPDFDocument::initWithData(threePages());
    EXPECT_TRUE(doc->originalID().isEmpty());
    EXPECT_TRUE(doc->addIDIfNecessary());
    EXPECT_FALSE(doc->addIDIfNecessary());
    const QByteArray id = doc->permanentID();
    EXPECT_EQ(id.size(), 16);

    const QDateTime created(QDate(2021, 3, 4), QTime(5, 6, 7), QTimeZone(3600));
    QVariantMap attributes{{KWPDFDocumentTitleAttribute, QStringLiteral("Ünïcode title")},
                           {KWPDFDocumentAuthorAttribute, QStringLiteral("Author")},
                           {KWPDFDocumentKeywordsAttribute, QStringLiteral("a, b")},
                           {KWPDFDocumentCreationDateAttribute, created}};
    doc->setLedrinVersion(QStringLiteral("5.6"));
    doc->setDocumentAttributes({{KWPDFDocumentSubjectAttribute, QStringLiteral("dropped")},
                                {QStringLiteral("Trapped"), QStringLiteral("False")}});
    doc->setDocumentAttributes(attributes);
    auto reread = KWPDFDocument::initWithData(doc->dataRepresentationForUpdatedDocument());
    ASSERT_TRUE(reread);
    const QVariantMap back = reread->documentAttributes();
    EXPECT_EQ(back.value(KWPDFDocumentTitleAttribute).toString(), "Ünïcode title");
    EXPECT_EQ(back.value(KWPDFDocumentKeywordsAttribute).toString(), "a, b");
    EXPECT_EQ(back.value(KWPDFDocumentCreationDateAttribute).toDateTime(), created);
    EXPECT_FALSE(back.contains(KWPDFDocumentSubjectAttribute));
    // Entries outside the standard eight survive a replacement of the set.
    EXPECT_TRUE(reread->dataRepresentation().contains("/Trapped"));
    EXPECT_EQ(reread->ledrinVersion(), "5.6");
    EXPECT_EQ(reread->permanentID(), id);
    EXPECT_EQ(reread->EOL(), "\n");

    EXPECT_EQ(doc->pageMode(), 0);
    KWPDFObject catalog = doc->objectWithNumber(1);
    catalog.addEntriesFromDictionary({{"PageMode", KWPDFMakeName(QStringLiteral("UseAttachments"))}}, {});
    ASSERT_TRUE(catalog.setObjectValue(catalog));
    EXPECT_EQ(doc->pageMode(), 1);
}

namespace {

// A cookie that records what it is told and cancels once told more than
// `cancelAbove` of the writing (never, by default).
struct RecordingCookie : KWPDFCookie {
    std::vector<double> told;
    double cancelAbove = 2.0;
    void progressed(double fraction) override { told.push_back(fraction); }
    bool isCancelled() const override { return !told.empty() && told.back() > cancelAbove; }
};

} // namespace

TEST(KWPDFDocument, WritesSafelyAndReportsProgress)
{
    auto doc = KWPDFDocument::initWithData(numberedPages(50));
    ASSERT_TRUE(doc);
    RecordingCookie cookie;
    const QString path = ledrintest::makeTempDir() + QStringLiteral("/out.pdf");
    ASSERT_TRUE(doc->writeToURL(path, nullptr, &cookie));
    ASSERT_GE(cookie.told.size(), 2u);
    EXPECT_TRUE(std::is_sorted(cookie.told.begin(), cookie.told.end()));
    EXPECT_DOUBLE_EQ(cookie.told.back(), 1.0);
    auto reread = KWPDFDocument::initWithURL(path);
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->pageCount(), 50);
    EXPECT_EQ(reread->fileURL(), path);

    KWPDFError error;
    EXPECT_FALSE(doc->writeToURL(QStringLiteral("/nonexistent-folder/x.pdf"), &error));
    EXPECT_EQ(error.code(), KWPDFError::IO);
    EXPECT_EQ(KWPDFDocument::initWithURL(QStringLiteral("/nonexistent-folder/x.pdf")), nullptr);
}

// A writing cancelled through its cookie, at its start or half-way through
// writing a changed document anew, fails as cancelled and leaves the file
// already there as it was.
TEST(KWPDFDocument, ACancelledWritingLeavesTheFileAsItWas)
{
    const QString path = ledrintest::makeTempDir() + QStringLiteral("/out.pdf");
    const auto bytesOf = [&path] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    for (const double cancelAbove : {-1.0, 0.0}) {
        SCOPED_TRACE(cancelAbove);
        auto doc = KWPDFDocument::initWithData(numberedPages(50));
        ASSERT_TRUE(doc);
        ASSERT_TRUE(doc->writeToURL(path));
        const QByteArray before = bytesOf();
        ASSERT_TRUE(doc->removePageAtIndex(0));
        RecordingCookie cookie;
        cookie.cancelAbove = cancelAbove;
        if (cancelAbove < 0)
            cookie.told.push_back(0.0); // cancelled before the call
        KWPDFError error;
        EXPECT_FALSE(doc->writeToURL(path, &error, &cookie));
        EXPECT_EQ(error.code(), KWPDFError::Cancelled);
        EXPECT_EQ(bytesOf(), before);
        // Not cancelled, the same document is written.
        ASSERT_TRUE(doc->writeToURL(path));
        auto reread = KWPDFDocument::initWithURL(path);
        ASSERT_TRUE(reread);
        EXPECT_EQ(reread->pageCount(), 49);
    }
}

TEST(KWPDFDocument, MangledFilesNeverCrash)
{
    PdfFixtureBuilder::Page art;
    art.rotate = 90;
    art.cropBox = QRectF(10, 10, 500, 700);
    art.content = "0 0 1 rg 100 100 200 100 re f\n" + PdfFixtureBuilder::textOp("alpha beta", 72, 500)
                  + PdfFixtureBuilder::cjkTextOp(QStringLiteral("中文"), 72, 400);
    const QByteArray base = PdfFixtureBuilder().addTextPage("first").addPage(art).data();
    QRandomGenerator rng(20240611);
    int opened = 0;
    for (int round = 0; round < 80; ++round) {
        QByteArray data = base;
        for (int edit = 0, edits = 1 + int(rng.bounded(8)); edit < edits; ++edit) {
            const int pos = int(rng.bounded(quint32(data.size())));
            switch (rng.bounded(3)) {
            case 0: data[pos] = char(rng.bounded(256)); break;
            case 1: data.remove(pos, int(rng.bounded(1, 40))); break;
            default: data.insert(pos, QByteArray(int(rng.bounded(1, 20)), char(rng.bounded(256)))); break;
            }
        }
        auto doc = KWPDFDocument::initWithData(data);
        if (!doc)
            continue;
        ++opened;
        for (const auto &page : doc->pages()) {
            (void)page->pageString();
            (void)page->image(0.3);
            (void)page->croppedMediaBox();
            (void)page->pageDictionary();
        }
        (void)doc->documentAttributes();
        (void)doc->dataRepresentationForUpdatedDocument();
    }
    EXPECT_GT(opened, 0);
}
