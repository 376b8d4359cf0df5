#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFDocumentPrivate.h"
#include "kwpdf/KWPDFFileCopies.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPixelBufferPool.h"
#include "kwpdf/shim/kwshim.h"
#include "support/ImageCompare.h"
#include "support/PdfFixtureBuilder.h"
#include "support/RawPdfBuilder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

using ledrintest::imageMismatch;
using ledrintest::PdfFixtureBuilder;

namespace {
// Two filled rectangles in page space (y up).
const QByteArray art = "0 0 1 rg 100 100 200 100 re f 1 0 0 rg 400 600 50 150 re f\n";

// What the page must look like: the same rectangles drawn by QPainter.
QImage reference(const QTransform &pageToDisplay, QSize size, double scale)
{
    QImage image(size, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QTransform t = pageToDisplay * QTransform::fromScale(scale, scale);
    painter.fillRect(t.mapRect(QRectF(100, 100, 200, 100)), QColor(0, 0, 255));
    painter.fillRect(t.mapRect(QRectF(400, 600, 50, 150)), QColor(255, 0, 0));
    return image;
}

QByteArray pages(const std::vector<int> &rotations)
{
    PdfFixtureBuilder builder;
    for (int r : rotations) {
        PdfFixtureBuilder::Page p;
        p.rotate = r;
        p.content = art;
        builder.addPage(p);
    }
    return builder.data();
}
} // namespace

TEST(KWPDFRender, PagesMatchAReferenceAtEveryRotationAndScale)
{
    auto doc = KWPDFDocument::initWithData(pages({0, 90, 180, 270}));
    ASSERT_TRUE(doc);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i * 90);
        const KWPDFDisplayList list = doc->pageAtIndex(i)->displayList();
        ASSERT_FALSE(list.isNull());
        for (double scale : {0.5, 1.0, 2.0}) {
            const QImage image = list.render(scale);
            const QSize expected = (list.size() * scale).toSize();
            ASSERT_EQ(image.size(), expected);
            EXPECT_LT(imageMismatch(image, reference(list.pageToDisplay(), expected, scale)), 0.002) << scale;
        }
    }
}

// JPEG 2000 images are decoded by a library the engine loads the first time
// it meets one: an 8 x 8 image of one colour (200, 30, 60) covers its square.
TEST(KWPDFRender, AJPEG2000ImageDrawsItsColour)
{
    static const char codestream[] =
    "\xff\x4f\xff\x51\x00\x2f\x00\x00\x00\x00\x00\x08\x00\x00\x00\x08\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x08\x00\x00\x00\x08\x00\x00\x00\x00\x00\x00\x00\x00\x00\x03\x07\x01\x01\x07\x01\x01"
    "\x07\x01\x01\xff\x52\x00\x0c\x00\x00\x00\x01\x00\x00\x04\x04\x00\x01\xff\x5c\x00\x04\x40\x40\xff"
    "\x64\x00\x25\x00\x01\x43\x72\x65\x61\x74\x65\x64\x20\x62\x79\x20\x4f\x70\x65\x6e\x4a\x50\x45\x47"
    "\x20\x76\x65\x72\x73\x69\x6f\x6e\x20\x32\x2e\x35\x2e\x30\xff\x90\x00\x0a\x00\x00\x00\x00\x00\x4d"
    "\x00\x01\xff\x93\xcf\xb4\x48\x14\x00\x5c\xa3\x65\x5d\xb0\x00\x03\x09\x08\xd5\x0a\x18\x48\x4b\xff"
    "\x7f\xcf\xb4\x48\x11\x50\x54\xaf\xfd\xa1\x88\x00\x00\x00\x18\x48\x45\x98\x40\xc2\x42\x5f\xcf\xb4"
    "\x48\x11\x50\x54\xa3\x6a\xfd\x48\x00\x00\x00\x30\x90\x8b\x30\x81\x84\x84\xbf\xff\xd9";
    ledrintest::RawPdfBuilder b;
    const int catalog = b.reserve(), tree = b.reserve(), page = b.reserve();
    const int image = b.addStream(QByteArray(codestream, sizeof codestream - 1),
                                  "<< /Type /XObject /Subtype /Image /Width 8 /Height 8 /Filter /JPXDecode >>");
    const int content = b.addStream("q 200 0 0 200 100 100 cm /Im0 Do Q\n");
    b.set(catalog, "<< /Type /Catalog /Pages " + ledrintest::ref(tree) + " >>");
    b.set(tree, "<< /Type /Pages /Kids [" + ledrintest::ref(page) + "] /Count 1 >>");
    b.set(page, "<< /Type /Page /Parent " + ledrintest::ref(tree) + " /MediaBox [0 0 400 400] /Contents "
                    + ledrintest::ref(content) + " /Resources << /XObject << /Im0 " + ledrintest::ref(image) + " >> >> >>");
    b.setRoot(catalog);
    auto doc = KWPDFDocument::initWithData(b.data());
    ASSERT_TRUE(doc);
    const QImage drawn = doc->pageAtIndex(0)->displayList().render(1.0);
    ASSERT_EQ(drawn.size(), QSize(400, 400));
    EXPECT_EQ(QColor(drawn.pixel(200, 200)), QColor(200, 30, 60));
    EXPECT_EQ(QColor(drawn.pixel(50, 50)), QColor(Qt::white));
}

TEST(KWPDFRender, RectangleOfAPage)
{
    auto doc = KWPDFDocument::initWithData(pages({0, 90}));
    for (int i = 0; i < 2; ++i) {
        const KWPDFDisplayList list = doc->pageAtIndex(i)->displayList(false);
        // The blue rectangle alone, in page space: every pixel blue.
        const QImage blue = list.render(2.0, QRectF(110, 110, 180, 80));
        ASSERT_EQ(blue.size(), i ? QSize(160, 360) : QSize(360, 160));
        EXPECT_EQ(blue.pixelColor(blue.width() / 2, blue.height() / 2), QColor(0, 0, 255));
        EXPECT_EQ(blue.pixelColor(2, 2), QColor(0, 0, 255));
        // Outside the page or degenerate: nothing.
        EXPECT_TRUE(list.render(1.0, QRectF(5000, 5000, 10, 10)).isNull());
        EXPECT_TRUE(list.render(0).isNull());
        EXPECT_TRUE(list.render(-1).isNull());
        EXPECT_TRUE(list.render(1e6).isNull());   // refuses an absurd allocation
    }
    EXPECT_TRUE(KWPDFDisplayList().render(1).isNull());
}

TEST(KWPDFRender, OpaqueRenderHasTheSamePixelsInTheScreensFormat)
{
    // Antialiased text beside the art: edge pixels of every shade.
    PdfFixtureBuilder builder;
    PdfFixtureBuilder::Page p;
    p.rotate = 90;
    p.content = art + PdfFixtureBuilder::textOp(QStringLiteral("Opaque pixels"), 120, 400, 30);
    builder.addPage(p);
    auto doc = KWPDFDocument::initWithData(builder.data());
    ASSERT_TRUE(doc);
    const KWPDFDisplayList list = doc->pageAtIndex(0)->displayList();
    struct Case {
        double scale;
        QRectF rect;
    };
    for (const Case &c : {Case{1.0, QRectF()}, Case{2.0, QRectF(90, 90, 300, 200)}, Case{0.5, QRectF(0, 0, 612, 792)}}) {
        SCOPED_TRACE(c.scale);
        const QImage engine = c.rect.isNull() ? list.render(c.scale) : list.render(c.scale, c.rect);
        const QImage opaque = list.renderOpaque(c.scale, c.rect);
        ASSERT_FALSE(engine.isNull());
        EXPECT_EQ(opaque.format(), QImage::Format_RGB32);
        EXPECT_EQ(opaque, engine.convertToFormat(QImage::Format_RGB32));
        // Opaque for real: the alpha bytes the format leaves alone are 0xff.
        bool allOpaque = true;
        for (int y = 0; y < opaque.height() && allOpaque; ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(opaque.constScanLine(y));
            for (int x = 0; x < opaque.width(); ++x)
                allOpaque = allOpaque && qAlpha(line[x]) == 255;
        }
        EXPECT_TRUE(allOpaque);
    }
    EXPECT_TRUE(list.renderOpaque(1.0, QRectF(5000, 5000, 10, 10)).isNull());
    EXPECT_TRUE(KWPDFDisplayList().renderOpaque(1, QRectF()).isNull());
}

TEST(KWPDFRender, WorkersRenderWhileTheMainThreadEdits)
{
    // Pages 1..n are never edited: workers must always get their reference.
    std::vector<int> rotations(12, 0);
    for (size_t i = 0; i < rotations.size(); ++i)
        rotations[i] = int(i % 4) * 90;
    auto doc = KWPDFDocument::initWithData(pages(rotations));
    ASSERT_TRUE(doc);
    const int fixed = int(rotations.size());
    std::vector<QImage> expected;
    for (int i = 0; i < fixed; ++i)
        expected.push_back(doc->pageAtIndex(i)->image(0.4));
    const QImage upright = expected[0];
    const QImage turned = doc->pageAtIndex(1)->image(0.4);

    std::atomic<bool> done{false};
    std::atomic<int> rendered{0}, mismatches{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 6; ++w)
        workers.emplace_back([&, w] {
            for (int n = 0; !done.load() || n < 4; ++n) {
                const int i = (w + n) % fixed;
                auto page = doc->pageAtIndex(i);
                if (!page)
                    continue;
                const KWPDFDisplayList list = page->displayList();
                const QImage image = list.render(0.4);   // no lock held here
                ++rendered;
                if (i == 0) {
                    // The page the main thread turns: either of its two states.
                    if (image != upright && image != turned)
                        ++mismatches;
                } else if (image != expected[size_t(i)]) {
                    ++mismatches;
                }
            }
        });
    auto edited = doc->pageAtIndex(0);
    // Keep editing until the workers have done a fair share under the edits;
    // the pause lets them run where threads are serialised (valgrind).
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(ledrintest::hangBoundMs);
    for (int round = 0; round < 60 || (rendered.load() < 60 && std::chrono::steady_clock::now() < giveUp); ++round) {
        edited->setRotationAngle(round % 2 ? 90 : 0);
        doc->insertBlankPage(doc->pageCount(), QSizeF(300, 300));
        doc->setDocumentAttributes({{KWPDFDocumentTitleAttribute, QString::number(round)}});
        (void)edited->pageString();
        doc->removePageAtIndex(doc->pageCount() - 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    edited->setRotationAngle(0);
    done = true;
    for (auto &t : workers)
        t.join();
    EXPECT_GE(rendered.load(), 60);
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(doc->pageCount(), fixed);
}

namespace {
// Two pages filled blue and red.
QByteArray colouredPages()
{
    PdfFixtureBuilder builder;
    for (const char *colour : {"0 0 1", "1 0 0"}) {
        PdfFixtureBuilder::Page p;
        p.content = QByteArray(colour) + " rg 0 0 612 792 re f\n";
        builder.addPage(p);
    }
    return builder.data();
}

QColor centre(const std::shared_ptr<KWPDFPage> &page)
{
    const QImage image = page ? page->displayList().render(0.1) : QImage();
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}
} // namespace

TEST(KWPDFRender, EveryChangeShowsInTheNextRecording)
{
    // Unchanged pages may be recorded from the file's own bytes; once the
    // document changes, in whatever way, the file no longer stands for it.
    const QColor blue(0, 0, 255), red(255, 0, 0), white(255, 255, 255);
    struct Case {
        const char *name;
        std::function<void(const KWPDFDocument::Ptr &)> change;
        QColor first, second;
    };
    const Case cases[] = {
        {"content object written",
         [](const KWPDFDocument::Ptr &doc) {
             const KWPDFObject contents = doc->pageAtIndex(0)->pageDictionary().objectForKey("Contents");
             ASSERT_GT(contents.objectNumber(), 0);
             const KWPDFObject green = KWPDFMakeStream({}, "0 1 0 rg 0 0 612 792 re f\n");
             ASSERT_GT(doc->setObject(green, contents.objectNumber()), 0);
         },
         QColor(0, 255, 0), red},
        {"page inserted before",
         [](const KWPDFDocument::Ptr &doc) { ASSERT_TRUE(doc->insertBlankPage(0, QSizeF(612, 792))); }, white,
         blue},
        {"page removed", [](const KWPDFDocument::Ptr &doc) { ASSERT_TRUE(doc->removePageAtIndex(0)); }, red,
         QColor()},
        {"pages exchanged",
         [](const KWPDFDocument::Ptr &doc) {
             auto second = doc->pageAtIndex(1);
             ASSERT_TRUE(doc->removePageAtIndex(1));
             ASSERT_TRUE(doc->insertPage(second, 0));
         },
         red, blue},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = KWPDFDocument::initWithData(colouredPages());
        ASSERT_TRUE(doc);
        // Recorded on other threads too, so more than one copy is at work.
        std::vector<std::thread> threads;
        std::atomic<int> wrong{0};
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] {
                for (int n = 0; n < 8; ++n)
                    if (centre(doc->pageAtIndex(n % 2)) != (n % 2 ? red : blue))
                        ++wrong;
            });
        for (auto &t : threads)
            t.join();
        EXPECT_EQ(wrong.load(), 0);
        auto firstBefore = doc->pageAtIndex(0);
        c.change(doc);
        EXPECT_EQ(centre(doc->pageAtIndex(0)), c.first);
        EXPECT_EQ(centre(doc->pageAtIndex(1)), c.second);
        // A page taken out of the document draws nothing at all.
        if (doc->pageCount() == 1) {
            EXPECT_TRUE(firstBefore->displayList().isNull());
        }
    }
}

TEST(KWPDFRender, ListsOutliveTheirDocumentAndItsFileCopies)
{
    // Recorded on several threads (so on file copies), then drawn on
    // other threads after the document and its copies are gone.
    auto doc = KWPDFDocument::initWithData(colouredPages());
    ASSERT_TRUE(doc);
    std::vector<KWPDFDisplayList> lists(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int n = t; n < 8; n += 4)
                lists[size_t(n)] = doc->pageAtIndex(n % 2)->displayList();
        });
    for (auto &t : threads)
        t.join();
    doc.reset();
    threads.clear();
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int n = t; n < 8; n += 4) {
                const QImage image = lists[size_t(n)].render(0.1);
                if (image.isNull() || image.pixelColor(5, 5) != (n % 2 ? QColor(255, 0, 0) : QColor(0, 0, 255)))
                    ++wrong;
            }
        });
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(KWPDFRender, FileCopiesRecordTheSamePagesLongAfterLettingGoOfWhatTheyParsed)
{
    // Pages sharing a font, each with a colour and words of its own,
    // recorded many more times than a copy keeps its parsed objects: every
    // recording draws exactly as the first, and a change made afterwards
    // still shows at once.
    PdfFixtureBuilder builder;
    const int pageCount = 6;
    const char *colours[pageCount] = {"0 0 1", "1 0 0", "0 0.6 0", "1 0.5 0", "0.5 0 0.5", "0 0.5 0.5"};
    for (int i = 0; i < pageCount; ++i) {
        PdfFixtureBuilder::Page p;
        p.content = QByteArray(colours[i]) + " rg 100 300 400 200 re f 0 g\n"
                    + PdfFixtureBuilder::textOp(QStringLiteral("Page %1 of the copies").arg(i + 1), 72, 700, 24);
        builder.addPage(p);
    }
    auto doc = KWPDFDocument::initWithData(builder.data());
    ASSERT_TRUE(doc);
    std::vector<QImage> first;
    for (int i = 0; i < pageCount; ++i) {
        first.push_back(doc->pageAtIndex(i)->displayList().render(0.5));
        ASSERT_FALSE(first.back().isNull());
    }
    const int rounds = 8 * KWPDFFileCopies::lendingsKeepingParsed;
    std::atomic<int> differing{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int n = 0; n < rounds; ++n) {
                const int i = (n * 5 + t) % pageCount;
                if (doc->pageAtIndex(i)->displayList().render(0.5) != first[size_t(i)])
                    ++differing;
            }
        });
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(differing.load(), 0);

    const KWPDFObject contents = doc->pageAtIndex(2)->pageDictionary().objectForKey("Contents");
    ASSERT_GT(contents.objectNumber(), 0);
    ASSERT_GT(doc->setObject(KWPDFMakeStream({}, "1 1 0 rg 0 0 612 792 re f\n"), contents.objectNumber()), 0);
    EXPECT_EQ(centre(doc->pageAtIndex(2)), QColor(255, 255, 0));
    for (int i : {1, 3})
        EXPECT_EQ(doc->pageAtIndex(i)->displayList().render(0.5), first[size_t(i)]) << i;
}

TEST(KWPDFRender, AFileCopyLettingGoOfWhatItParsedKeepsThePageTreeRoot)
{
    // Every page loaded reads the page count from the page tree's root,
    // which in a flat tree lists every page: a copy that let go of it would
    // parse it again for each page after, and reading every page of a long
    // document would cost as its length squared.
    ledrintest::RawPdfBuilder b;
    const int catalog = b.reserve(), tree = b.reserve();
    const int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    std::vector<int> pages;
    QByteArray kids;
    for (int i = 0; i < 3; ++i) {
        const int contents = b.addStream("BT /F1 18 Tf 20 100 Td (Page " + QByteArray::number(i + 1) + ") Tj ET\n");
        pages.push_back(b.add("<< /Type /Page /Parent " + ledrintest::ref(tree) + " /MediaBox [0 0 300 400] "
                              "/Resources << /Font << /F1 " + ledrintest::ref(font) + " >> >> /Contents "
                              + ledrintest::ref(contents) + " >>"));
        kids += ledrintest::ref(pages.back()) + " ";
    }
    b.set(tree, "<< /Type /Pages /Count 3 /Kids [" + kids + "] >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + ledrintest::ref(tree) + " >>");
    b.setRoot(catalog);
    const QByteArray data = b.data();
    long long asked = -1;
    kw_open_info info;
    kw_status st;
    kw_doc *doc = kw_doc_open_borrowed(reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()),
                                       nullptr, [](void *) {}, nullptr, &asked, &info, &st);
    ASSERT_TRUE(doc) << st.message;
    kw_text text;
    ASSERT_EQ(kw_page_text_codes(doc, 1, &text, &st), 0) << st.message;
    kw_text_free(&text);
    for (int number : {catalog, tree, pages[1]})
        EXPECT_TRUE(kw_doc_object_parsed(doc, number)) << number;

    kw_doc_forget_parsed(doc);
    EXPECT_TRUE(kw_doc_object_parsed(doc, catalog));
    EXPECT_TRUE(kw_doc_object_parsed(doc, tree));
    EXPECT_FALSE(kw_doc_object_parsed(doc, pages[1])) << "the pages are let go of";
    ASSERT_EQ(kw_page_text_codes(doc, 2, &text, &st), 0) << st.message;
    EXPECT_GT(text.nchars, 0);
    kw_text_free(&text);
    kw_doc_drop(doc);
}

namespace {
// Nine pages in a nested tree, each a coloured band and its number, with
// their boxes, rotation and font inherited from the nodes above them. The
// page objects are numbered against page order, and one node has no /Type.
QByteArray nestedTree()
{
    ledrintest::RawPdfBuilder b;
    const int catalog = b.reserve(), root = b.reserve(), nodeB = b.reserve(), nodeD = b.reserve(),
              nodeC = b.reserve();
    std::vector<int> page(9);
    for (int i = 8; i >= 0; --i)
        page[size_t(i)] = b.reserve();
    const int helvetica = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const int courier = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
    const QByteArray colours[9] = {"1 0 0", "0 1 0", "0 0 1", "1 1 0", "1 0 1", "0 1 1", "0.5 0 0", "0 0.5 0", "0 0 0.5"};
    const int parents[9] = {root, nodeB, nodeD, nodeD, nodeB, root, nodeC, nodeC, root};
    for (int i = 0; i < 9; ++i) {
        const int contents = b.addStream(colours[i] + " rg 0 0 120 60 re f 0 g BT /F1 18 Tf 20 100 Td (Page "
                                          + QByteArray::number(i + 1) + ") Tj ET\n");
        QByteArray own = i == 7 ? " /MediaBox [0 0 250 150] /Rotate 180" : "";
        b.set(page[size_t(i)], "<< /Type /Page /Parent " + QByteArray::number(parents[i]) + " 0 R /Contents "
                                   + QByteArray::number(contents) + " 0 R" + own + " >>");
    }
    auto ref = [](int n) { return QByteArray::number(n) + " 0 R "; };
    b.set(catalog, "<< /Type /Catalog /Pages " + ref(root) + ">>");
    b.set(root, "<< /Type /Pages /Count 9 /MediaBox [0 0 300 400] /Resources << /Font << /F1 " + ref(helvetica)
                    + ">> >> /Kids [" + ref(page[0]) + ref(nodeB) + ref(page[5]) + ref(nodeC) + ref(page[8]) + "] >>");
    b.set(nodeB, "<< /Type /Pages /Parent " + ref(root) + "/Count 4 /Rotate 90 /MediaBox [0 0 200 300] /Kids ["
                     + ref(page[1]) + ref(nodeD) + ref(page[4]) + "] >>");
    b.set(nodeD, "<< /Type /Pages /Parent " + ref(nodeB) + "/Count 2 /Resources << /Font << /F1 " + ref(courier)
                     + ">> >> /Kids [" + ref(page[2]) + ref(page[3]) + "] >>");
    b.set(nodeC, "<< /Parent " + ref(root) + "/Count 2 /CropBox [20 20 260 360] /Kids [" + ref(page[6])
                     + ref(page[7]) + "] >>");
    b.setRoot(catalog);
    return b.data();
}

// Kids that are no pages (a free object, a number) between pages whose
// links name their targets by page index, directly and by name.
QByteArray kidsThatAreNoPages()
{
    ledrintest::RawPdfBuilder b;
    const int catalog = b.reserve(), root = b.reserve(), freed = b.reserve();
    const int number = b.add("42");
    const int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    auto ref = [](int n) { return QByteArray::number(n) + " 0 R "; };
    QByteArray kids;
    for (int i = 0; i < 3; ++i) {
        const int contents = b.addStream("BT /F1 18 Tf 20 100 Td (Page " + QByteArray::number(i + 1) + ") Tj ET\n");
        const QByteArray link = i == 0 ? "<< /Subtype /Link /Rect [0 0 50 50] /Dest [2 /Fit] >>"
                                       : "<< /Subtype /Link /Rect [0 0 50 50] /A << /S /GoTo /D (first) >> >>";
        const int page = b.add("<< /Type /Page /Parent " + ref(root) + "/Contents " + ref(contents) + "/Annots ["
                               + link + "] >>");
        kids += ref(page) + (i == 0 ? ref(freed) : i == 1 ? ref(number) : QByteArray());
    }
    b.set(catalog, "<< /Type /Catalog /Pages " + ref(root) + "/Dests << /first [0 /Fit] >> >>");
    b.set(root, "<< /Type /Pages /Count 5 /MediaBox [0 0 300 400] /Resources << /Font << /F1 " + ref(font)
                    + ">> >> /Kids [" + kids + "] >>");
    b.setRoot(catalog);
    return b.data();
}
} // namespace

TEST(KWPDFRender, IdleFileCopiesCloseAndReopenInTheDomainsAlreadyMade)
{
    auto doc = KWPDFDocument::initWithData(colouredPages());
    ASSERT_TRUE(doc);
    const QImage first = doc->pageAtIndex(1)->displayList().render(0.2);
    ASSERT_FALSE(first.isNull());
    std::shared_ptr<KWPDFFileCopies> copies;
    {
        std::lock_guard<std::recursive_mutex> lock(doc->d_func()->mutex);
        copies = doc->d_func()->copiesWhileAsRead();
    }
    ASSERT_TRUE(copies);
    const KWPDFFileCopies::Copy lent = copies->lend();
    ASSERT_TRUE(lent.doc);
    copies->giveBack(lent);
    ASSERT_GT(copies->openCount(), 0);

    // The document busy on another thread is not idle: no closer, and the
    // asking thread does not wait for it.
    std::promise<void> held, release;
    std::thread busy([&] {
        std::lock_guard<std::recursive_mutex> lock(doc->d_func()->mutex);
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    EXPECT_FALSE(doc->idleCopiesCloser());
    release.set_value();
    busy.join();

    const std::function<int()> close = doc->idleCopiesCloser();
    ASSERT_TRUE(close);
    const int open = copies->openCount();
    EXPECT_EQ(close(), open);
    EXPECT_EQ(copies->openCount(), 0);
    EXPECT_EQ(close(), 0);
    // Opened again, in the same domain: the contexts made there serve it.
    const KWPDFFileCopies::Copy again = copies->lend();
    ASSERT_TRUE(again.doc);
    EXPECT_EQ(again.domain, lent.domain);
    copies->giveBack(again);
    EXPECT_EQ(doc->pageAtIndex(1)->displayList().render(0.2), first);
}

TEST(KWPDFRender, FileCopiesOpenedAheadServeTheFirstRecordings)
{
    auto doc = KWPDFDocument::initWithData(colouredPages());
    ASSERT_TRUE(doc);
    const auto copiesOf = [](const KWPDFDocument::Ptr &d) {
        std::lock_guard<std::recursive_mutex> lock(d->d_func()->mutex);
        return d->d_func()->copiesWhileAsRead();
    };
    doc->openFileCopiesAhead(2);
    const std::shared_ptr<KWPDFFileCopies> copies = copiesOf(doc);
    ASSERT_TRUE(copies);
    EXPECT_EQ(copies->openCount(), 2);
    doc->openFileCopiesAhead(2);
    EXPECT_EQ(copies->openCount(), 2);
    // Two pages recorded at once take those copies rather than opening
    // others, and draw as on a document that opened none ahead.
    const KWPDFFileCopies::Copy first = copies->lend();
    const KWPDFFileCopies::Copy second = copies->lend();
    EXPECT_TRUE(first.doc && second.doc && first.doc != second.doc);
    EXPECT_EQ(copies->openCount(), 2);
    copies->giveBack(first);
    copies->giveBack(second);
    const QImage drawn = doc->pageAtIndex(1)->displayList().render(0.2);
    EXPECT_EQ(copies->openCount(), 2);
    auto plain = KWPDFDocument::initWithData(colouredPages());
    ASSERT_TRUE(plain);
    ASSERT_FALSE(drawn.isNull());
    EXPECT_EQ(drawn, plain->pageAtIndex(1)->displayList().render(0.2));

    // Asked on two threads at once (the launch opens them side by side),
    // the copies are still two.
    auto both = KWPDFDocument::initWithData(colouredPages());
    ASSERT_TRUE(both);
    std::thread beside([&] { both->openFileCopiesAhead(2); });
    both->openFileCopiesAhead(2);
    beside.join();
    ASSERT_TRUE(copiesOf(both));
    EXPECT_EQ(copiesOf(both)->openCount(), 2);

    // A document no longer as its file reads has no copies to open.
    ASSERT_TRUE(plain->removePageAtIndex(0));
    plain->openFileCopiesAhead(2);
    EXPECT_FALSE(copiesOf(plain));
}

TEST(KWPDFRender, FileCopiesFindEveryPageTheDocumentFinds)
{
    // Each file twice: once as read, drawn and read on file copies that
    // are told where each page is, and once changed, so drawn and read on
    // the document itself. The last page first, as after a jump.
    struct Case {
        const char *name;
        QByteArray bytes;
        int pages;
        std::vector<std::pair<int, QSize>> sizes;   // at scale 1, after the page's rotation
    } cases[] = {
        {"nested tree", nestedTree(), 9, {{8, {300, 400}}, {2, {300, 200}}, {7, {230, 130}}, {6, {240, 340}}, {0, {300, 400}}}},
        {"kids that are no pages", kidsThatAreNoPages(), 5, {{4, {300, 400}}, {2, {300, 400}}, {0, {300, 400}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto copied = KWPDFDocument::initWithData(c.bytes);
        auto own = KWPDFDocument::initWithData(c.bytes);
        ASSERT_TRUE(copied && own);
        ASSERT_EQ(copied->pageCount(), c.pages);
        ASSERT_GT(own->setObject(KWPDFMakeInteger(1), 0), 0);
        for (const auto &[index, size] : c.sizes)
            EXPECT_EQ(own->pageAtIndex(index)->displayList().render(1.0).size(), size) << index;
        std::vector<std::shared_ptr<KWPDFPage>> pages;
        for (int i = c.pages - 1; i >= 0; --i) {
            SCOPED_TRACE(i);
            // Byte for byte: the same page drawn by the same engine (a kid
            // that is no page draws nothing on either).
            const QImage expected = own->pageAtIndex(i)->displayList().render(1.0);
            EXPECT_TRUE(copied->pageAtIndex(i)->displayList().render(1.0) == expected);
            pages.insert(pages.begin(), copied->pageAtIndex(i));
        }
        // The list over again, long enough to be read by several threads.
        std::vector<std::shared_ptr<KWPDFPage>> many;
        while (many.size() < 60)
            many.insert(many.end(), pages.begin(), pages.end());
        std::vector<QString> strings(many.size());
        KWPDFPage::readPageStrings(many, [&](size_t i, const QString &s) {
            strings[i] = s;
            return true;
        });
        for (size_t i = 0; i < many.size(); ++i)
            EXPECT_EQ(strings[i], own->pageAtIndex(int(i % size_t(c.pages)))->pageStringOnly()) << i;
        EXPECT_TRUE(strings.back().contains(QStringLiteral("Page"))) << strings.back().toStdString();
    }
}

TEST(KWPDFRender, APasswordFileRendersOnceUnlocked)
{
    // Nothing is drawn while the password is missing; once it is given,
    // pages draw on several threads.
    const QByteArray locked = PdfFixtureBuilder::encryptWithQpdf(colouredPages(), QStringLiteral("user"),
                                                                 QStringLiteral("owner"), 256);
    if (locked.isEmpty())
        FAIL() << "qpdf is not available";
    auto doc = KWPDFDocument::initWithData(locked);
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->pageAtIndex(0) == nullptr || doc->pageAtIndex(0)->displayList().isNull());
    ASSERT_TRUE(doc->unlockWithPassword(QStringLiteral("user")));
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&] {
            for (int n = 0; n < 6; ++n)
                if (centre(doc->pageAtIndex(n % 2)) != (n % 2 ? QColor(255, 0, 0) : QColor(0, 0, 255)))
                    ++wrong;
        });
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

namespace {
// Six pages of colour and words sharing a font.
QByteArray wordsAndColours()
{
    PdfFixtureBuilder builder;
    const char *colours[] = {"0 0 1", "1 0 0", "0 0.6 0", "1 0.5 0", "0.5 0 0.5", "0 0.5 0.5"};
    for (int i = 0; i < 6; ++i) {
        PdfFixtureBuilder::Page p;
        p.content = QByteArray(colours[i]) + " rg 100 300 400 200 re f 0 g\n"
                    + PdfFixtureBuilder::textOp(QStringLiteral("Words of page %1").arg(i + 1), 72, 700, 24);
        builder.addPage(p);
    }
    return builder.data();
}

// Every object after the first third moved by a comment line: the table and
// its start no longer point at them, and MuPDF rebuilds the table on opening.
QByteArray shiftedObjects(QByteArray pdf)
{
    const qsizetype at = pdf.indexOf("endobj", pdf.size() / 3);
    if (at > 0)
        pdf.insert(at + 6, "\n% moved\n");
    return pdf;
}

// The table entry of object `num` pointing one byte into its place, where
// it no longer reads as that object: MuPDF rebuilds the table only when the
// object is first read.
QByteArray misplacedObject(QByteArray pdf, int num)
{
    const qsizetype table = pdf.lastIndexOf("\nxref\n");
    const qsizetype entries = pdf.indexOf('\n', table + 6) + 1;
    const qsizetype entry = entries + 20 * num;
    const qlonglong offset = pdf.mid(entry, 10).toLongLong();
    pdf.replace(entry, 10, QByteArray::number(offset + 1).rightJustified(10, '0'));
    return pdf;
}
} // namespace

TEST(KWPDFRender, PasswordAndRepairedFilesDrawOnFileCopiesAsUnderTheLock)
{
    // Each file is drawn and read on four threads and must come out exactly
    // as the same file drawn and read under its document's lock alone.
    const QByteArray plain = wordsAndColours();
    const QByteArray aes = PdfFixtureBuilder::encryptWithQpdf(plain, QStringLiteral("user"), QStringLiteral("owner"), 256);
    const QByteArray rc4 = PdfFixtureBuilder::encryptWithQpdf(plain, QStringLiteral("user"), QStringLiteral("owner"), 128, false);
    const QByteArray ownerOnly = PdfFixtureBuilder::encryptWithQpdf(plain, QString(), QStringLiteral("owner"), 256);
    if (aes.isEmpty() || rc4.isEmpty() || ownerOnly.isEmpty())
        FAIL() << "qpdf is not available";
    // The pages' font: read only when a page is drawn or its text read.
    int font = 0;
    {
        auto probe = KWPDFDocument::initWithData(plain);
        ASSERT_TRUE(probe);
        font = probe->pageAtIndex(3)->pageDictionary().objectForKey("Resources").objectForKey("Font").objectForKey("F1")
                   .objectNumber();
        ASSERT_GT(font, 0);
    }
    struct Case {
        const char *name;
        QByteArray file;
        QString password;
        bool onCopies;   // still drawn on copies at the end
    };
    const Case cases[] = {
        {"AES-256, user password", aes, QStringLiteral("user"), true},
        {"AES-256, owner password", aes, QStringLiteral("owner"), true},
        {"RC4-128, user password", rc4, QStringLiteral("user"), true},
        {"RC4-128, owner password", rc4, QStringLiteral("owner"), true},
        {"owner password only", ownerOnly, QString(), true},
        {"table rebuilt on opening", shiftedObjects(plain), QString(), true},
        {"table rebuilt on opening, user password", shiftedObjects(aes), QStringLiteral("user"), true},
        // A copy that rebuilds its table while drawing or reading is not
        // trusted with what it read.
        {"table rebuilt when a page is drawn", misplacedObject(plain, font), QString(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto open = [&] {
            auto doc = KWPDFDocument::initWithData(c.file);
            if (doc && doc->isLocked() && !doc->unlockWithPassword(c.password))
                doc.reset();
            return doc;
        };
        auto locked = open();
        ASSERT_TRUE(locked);
        ASSERT_EQ(locked->pageCount(), 6);
        locked->d_func()->differsFromFile = true;   // no copies: all under the lock
        std::vector<QImage> expected;
        std::vector<QString> words;
        for (int i = 0; i < 6; ++i) {
            expected.push_back(locked->pageAtIndex(i)->displayList().render(0.5));
            words.push_back(locked->pageAtIndex(i)->pageString());
            ASSERT_FALSE(expected.back().isNull());
            ASSERT_TRUE(words.back().contains(QStringLiteral("Words of page %1").arg(i + 1)));
        }
        EXPECT_FALSE(locked->d_func()->fileCopies);

        // Drawing and reading text each on a document of their own, so that
        // each meets the damaged object on a copy first.
        for (const bool drawing : {true, false}) {
            SCOPED_TRACE(drawing ? "drawing" : "reading text");
            auto doc = open();
            ASSERT_TRUE(doc);
            std::atomic<int> differing{0};
            auto same = [&](int i) {
                const auto page = doc->pageAtIndex(i);
                return drawing ? page->displayList().render(0.5) == expected[size_t(i)]
                               : page->pageString() == words[size_t(i)];
            };
            std::vector<std::thread> threads;
            for (int t = 0; t < 4; ++t)
                threads.emplace_back([&, t] {
                    for (int n = 0; n < 12; ++n)
                        if (!same((n + t * 3) % 6))
                            ++differing;
                });
            for (auto &t : threads)
                t.join();
            // One thread keeps the copy it had: past the lendings after
            // which a copy lets go of what it parsed, it reads it all again
            // from the file, with the same keys and the same table.
            for (int n = 0; drawing && n < KWPDFFileCopies::lendingsKeepingParsed + 6; ++n)
                if (!same(n % 6))
                    ++differing;
            EXPECT_EQ(differing.load(), 0);
            std::shared_ptr<KWPDFFileCopies> copies;
            {
                std::lock_guard<std::recursive_mutex> lock(doc->d_func()->mutex);
                copies = doc->d_func()->copiesWhileAsRead();
            }
            ASSERT_EQ(copies != nullptr, c.onCopies);
            if (c.onCopies) {
                EXPECT_GT(copies->openCount(), 0);
                // A file rebuilt on opening was rebuilt by the document
                // alone: its copies read what that gave.
                const KWPDFFileCopies::Copy copy = copies->lend();
                ASSERT_TRUE(copy.doc);
                EXPECT_EQ(copy.repaired, 0);
                copies->giveBack(copy);
            }
        }
    }
}

TEST(KWPDFRender, PageBitmapsReuseDroppedMemoryAndKeepOnlyASmallReserve)
{
    KWPixelBufferPool &pool = KWPixelBufferPool::shared();
    const uchar *first = nullptr;
    {
        QImage a = pool.image(300, 200, QImage::Format_RGBA8888_Premultiplied);
        ASSERT_FALSE(a.isNull());
        first = a.constBits();
        a.fill(Qt::red);
        // A copy shares the buffer; writing to one gives it memory of its own.
        QImage b = a;
        b.setPixel(0, 0, qRgb(0, 0, 255));
        EXPECT_NE(b.constBits(), a.constBits());
        EXPECT_EQ(a.pixel(0, 0), qRgb(255, 0, 0));
    }
    // The same size gets the dropped buffer back; another size does not.
    const QImage again = pool.image(300, 200, QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(again.constBits(), first);
    EXPECT_TRUE(pool.image(0, 10, QImage::Format_RGBA8888_Premultiplied).isNull());
    EXPECT_TRUE(pool.image(10, 10, QImage::Format_Grayscale8).isNull());

    // Many dropped bitmaps: no more than the reserve stays mapped.
    {
        std::vector<QImage> many;
        for (int i = 0; i < 40; ++i)
            many.push_back(pool.image(1000 + i, 1000, QImage::Format_ARGB32_Premultiplied));
    }
    EXPECT_LE(pool.freeBytes(), KWPixelBufferPool::reserveBytes());
}

TEST(KWPDFRender, PageBitmapsOfSizesNoLongerDrawnAreGivenBack)
{
    // A zoom left behind its sections' size: while bitmaps of another size
    // come and go, the one buffer they share is reused and the rest unmapped.
    KWPixelBufferPool &pool = KWPixelBufferPool::shared();
    { QImage big = pool.image(1200, 900, QImage::Format_RGBA8888_Premultiplied); }
    const uchar *reused = nullptr;
    for (int i = 0; i < 3 * KWPixelBufferPool::unusedAfter; ++i) {
        QImage small = pool.image(200, 100, QImage::Format_RGBA8888_Premultiplied);
        ASSERT_FALSE(small.isNull());
        if (!reused)
            reused = small.constBits();
        EXPECT_EQ(small.constBits(), reused);
    }
    EXPECT_EQ(pool.freeBytes(), size_t(200 * 100 * 4 + 4095) / 4096 * 4096);
}
