#include "ModelTestSupport.h"

#include "kwpdf/KWPDFAnnotationLink.h"
#include "kwpdf/KWPDFDestination.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFOutline.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFAnnotationLink.h"
#include "platform/FileBytes.h"
#include "support/CacheFolder.h"
#include "support/PageTreeBuilder.h"
#include "support/PdfFixtureBuilder.h"
#include "support/ProcessMemory.h"
#include "support/RawPdfBuilder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using ledrintest::PdfFixtureBuilder;
using modeltest::NotificationRecorder;

namespace {

QByteArray pagesPdf(const QStringList &texts)
{
    PdfFixtureBuilder builder;
    for (const QString &text : texts)
        builder.addTextPage(text);
    return builder.data();
}

QStringList pageTexts(const RZPDFDocument &document)
{
    QStringList out;
    for (const RZPDFPagePtr &page : document.pages())
        out << page->pdfPage()->pageString().trimmed();
    return out;
}

// A page over page `index` of a separate engine document of `texts`.
RZPDFPagePtr foreignPage(RZPDFDocument &keeper, const QStringList &texts, int index)
{
    auto engine = KWPDFDocument::initWithData(pagesPdf(texts));
    keeper.keepExtraDocument(engine);
    return RZPDFPage::pageWith(engine->pageAtIndex(index), &keeper);
}

} // namespace

TEST(RZPDFDocumentPages, InsertIntoDocumentWithoutEngineDocumentMakesOnePageOnBothSides)
{
    RZPDFDocument document;
    ASSERT_FALSE(document.pdfDocument());
    NotificationRecorder notes(&document);
    RZPDFPagePtr page = RZPDFPage::blankPageWithRect(QRectF(0, 0, 300, 400), &document);
    ASSERT_TRUE(document.insertPage(page, 0));
    ASSERT_TRUE(document.pdfDocument());
    EXPECT_EQ(document.pdfDocument()->pageCount(), 1);
    EXPECT_EQ(document.pageCount(), 1);
    EXPECT_TRUE(document.pageListIsConsistent());
    EXPECT_EQ(document.pageAtIndex(0)->bounds(), QRectF(0, 0, 300, 400));
    EXPECT_EQ(notes.names(), QStringList{RZPDFPagesChangedNotification});
}

TEST(RZPDFDocumentPages, InsertRemoveAndRefusalsKeepBothSidesEqual)
{
    auto document = modeltest::openDocument(pagesPdf({"one", "two"}));
    ASSERT_TRUE(document);
    NotificationRecorder notes(document.get());

    // At the end appends; in the middle inserts.
    ASSERT_TRUE(document->insertPage(foreignPage(*document, {"x", "three"}, 1), 2));
    ASSERT_TRUE(document->insertPage(foreignPage(*document, {"mid"}, 0), 1));
    EXPECT_EQ(pageTexts(*document), (QStringList{"one", "mid", "two", "three"}));
    EXPECT_TRUE(document->pageListIsConsistent());
    EXPECT_EQ(notes.count(RZPDFPagesChangedNotification), 2);

    // Refused: past the end, a page already listed, a page another document lists.
    notes.clear();
    EXPECT_FALSE(document->insertPage(foreignPage(*document, {"late"}, 0), 9));
    EXPECT_FALSE(document->insertPage(document->pageAtIndex(0), 0));
    auto other = modeltest::openDocument(pagesPdf({"other"}));
    EXPECT_FALSE(document->insertPage(other->pageAtIndex(0), 0));
    EXPECT_TRUE(other->pageListIsConsistent());
    EXPECT_FALSE(document->removePageAtIndex(4));
    EXPECT_FALSE(document->removePageAtIndex(-1));
    EXPECT_TRUE(notes.names().isEmpty());
    EXPECT_EQ(pageTexts(*document), (QStringList{"one", "mid", "two", "three"}));

    // Removing down to nothing: one announcement per removal, both sides empty.
    EXPECT_TRUE(document->removePage(document->pageAtIndex(1)));
    EXPECT_FALSE(document->removePage(RZPDFPage::blankPageWithRect(QRectF(0, 0, 10, 10), nullptr)));
    while (document->pageCount() > 0)
        ASSERT_TRUE(document->removePageAtIndex(document->pageCount() - 1));
    EXPECT_EQ(document->pdfDocument()->pageCount(), 0);
    EXPECT_TRUE(document->pageListIsConsistent());
    EXPECT_EQ(notes.count(RZPDFPagesChangedNotification), 4);
}

TEST(RZPDFDocumentPages, SetPagesReordersAndRestoresSavedDestinations)
{
    // Page "a" holds a link to page "c".
    auto engine = KWPDFDocument::initWithData(pagesPdf({"a", "b", "c"}));
    ASSERT_TRUE(engine);
    ASSERT_TRUE(engine->pageAtIndex(0)->addImprint(KWPDFAnnotationLink::annotationWithRectDestinationPage(
        QRectF(72, 72, 50, 20), engine->pageAtIndex(2), engine->pageAtIndex(0))));
    auto document = modeltest::openDocument(engine->dataRepresentation());
    ASSERT_TRUE(document);
    const RZPDFPagePtr a = document->pageAtIndex(0), b = document->pageAtIndex(1), c = document->pageAtIndex(2);
    ASSERT_EQ(a->imprints().size(), 1u);
    auto link = std::dynamic_pointer_cast<RZPDFAnnotationLink>(a->imprints().front());
    ASSERT_TRUE(link);
    ASSERT_EQ(link->destination(), c);

    const QVariantList saved = document->savePagesAnnotLinksDestArray();
    ASSERT_EQ(saved.size(), 3);
    const QVariantMap ofA = saved.at(0).toMap();
    ASSERT_EQ(ofA.size(), 1);
    EXPECT_EQ(ofA.firstKey(), QString::asprintf("%p", static_cast<const void *>(link.get())));
    const QVariantList entry = ofA.first().toList();
    ASSERT_EQ(entry.size(), 2);
    EXPECT_EQ(entry.at(0).value<RZPDFImprintPtr>(), link);
    EXPECT_EQ(entry.at(1).value<RZPDFPagePtr>(), c);
    EXPECT_TRUE(saved.at(1).toMap().isEmpty());

    NotificationRecorder notes(document.get());
    const RZPDFPageList reversed{c, b, a};
    ASSERT_TRUE(document->setPages(reversed, QVariantList{saved.at(2), saved.at(1), saved.at(0)}));
    EXPECT_EQ(pageTexts(*document), (QStringList{"c", "b", "a"}));
    EXPECT_TRUE(document->pageListIsConsistent());
    EXPECT_EQ(link->destination(), c);
    EXPECT_EQ(notes.names(), QStringList{RZPDFDocumentReorderedNotification});

    // The same order again reorders nothing.
    ASSERT_TRUE(document->setPages(reversed, QVariantList{saved.at(2), saved.at(1), saved.at(0)}));
    EXPECT_EQ(notes.names(), QStringList{RZPDFDocumentReorderedNotification});

    // The target page leaves and comes back: the saved map gives the link
    // its page again.
    ASSERT_TRUE(document->setPages({b, a}, {}));
    EXPECT_EQ(link->destination(), nullptr);
    ASSERT_TRUE(document->setPages(reversed, QVariantList{saved.at(2), saved.at(1), saved.at(0)}));
    EXPECT_EQ(link->destination(), c);

    // Without a saved page, a link whose page left loses its destination.
    ASSERT_TRUE(document->setPages({b, a}, {}));
    EXPECT_EQ(pageTexts(*document), (QStringList{"b", "a"}));
    a->setAnnotLinksDest(QVariantMap());
    const auto target = std::dynamic_pointer_cast<KWPDFAnnotationLink>(link->pdfImprint())->destination();
    EXPECT_TRUE(!target || target->type() != KWPDFDestination::PageType);
    EXPECT_TRUE(a->annotLinksDest().isEmpty());

    // A list naming a page twice is refused and changes nothing.
    notes.clear();
    EXPECT_FALSE(document->setPages({document->pageAtIndex(0), document->pageAtIndex(0)}, {}));
    EXPECT_EQ(pageTexts(*document), (QStringList{"b", "a"}));
    EXPECT_EQ(notes.count(RZPDFPagesChangedNotification), 0);
}

TEST(RZPDFDocumentPages, SetPagesOnEmptyDocumentStartsFromBlankDocument)
{
    RZPDFDocument document;
    RZPDFPagePtr page = RZPDFPage::blankPageWithRect(QRectF(0, 0, 200, 100), &document);
    ASSERT_TRUE(document.setPages({page}, {}));
    EXPECT_TRUE(document.pageListIsConsistent());
    EXPECT_EQ(document.pageCount(), 1);
    const QVariantMap info = document.pdfDocument()->documentAttributes();
    EXPECT_EQ(info.value(KWPDFDocumentTitleAttribute).toString(), QString());
    EXPECT_FALSE(info.value(KWPDFDocumentProducerAttribute).toString().isEmpty());
}

TEST(RZPDFDocumentPages, AddPagesCarriesOutlineEntriesUnderANewEntry)
{
    // The source document has an outline entry for each of its two pages.
    auto sourceEngine = KWPDFDocument::initWithData(pagesPdf({"s1", "s2"}));
    ASSERT_TRUE(sourceEngine);
    for (int i = 0; i < 2; ++i) {
        auto destination = std::make_shared<KWPDFDestination>();
        destination->setPage(sourceEngine->pageAtIndex(i));
        sourceEngine->outlineRoot()->addChild(
            KWPDFOutline::outlineWithTitle(QStringLiteral("entry %1").arg(i + 1), 0, QColor(), destination));
    }
    auto document = modeltest::openDocument(pagesPdf({"own"}));
    ASSERT_TRUE(document);
    NotificationRecorder notes(document.get());
    document->keepExtraDocument(sourceEngine);
    RZPDFPageList moved{RZPDFPage::pageWith(sourceEngine->pageAtIndex(0), nullptr),
                        RZPDFPage::pageWith(sourceEngine->pageAtIndex(1), nullptr)};
    ASSERT_TRUE(document->addPages(moved, QString()));
    EXPECT_EQ(pageTexts(*document), (QStringList{"own", "s1", "s2"}));
    EXPECT_TRUE(document->pageListIsConsistent());
    EXPECT_EQ(notes.names(), QStringList{RZPDFPagesChangedNotification});

    const auto root = document->pdfDocument()->outlineRoot();
    ASSERT_EQ(root->childCount(), 1);
    const auto entry = root->childAtIndex(0);
    EXPECT_EQ(entry->title(), QStringLiteral("---"));
    EXPECT_EQ(entry->destination()->page(), document->pageAtIndex(1)->pdfPage());
    // The items of later pages come first.
    ASSERT_EQ(entry->childCount(), 2);
    EXPECT_EQ(entry->childAtIndex(0)->title(), QStringLiteral("entry 2"));
    EXPECT_EQ(entry->childAtIndex(1)->title(), QStringLiteral("entry 1"));
    EXPECT_EQ(entry->childAtIndex(1)->destination()->page(), document->pageAtIndex(1)->pdfPage());

    // No pages: no entry, only the announcement.
    notes.clear();
    ASSERT_TRUE(document->addPages({}, QStringLiteral("Nothing")));
    EXPECT_EQ(root->childCount(), 1);
    EXPECT_EQ(notes.names(), QStringList{RZPDFPagesChangedNotification});
}

TEST(RZPDFDocumentPages, AddPagesFailingHalfWayLeavesEverythingAsItWas)
{
    auto document = modeltest::openDocument(pagesPdf({"own"}));
    ASSERT_TRUE(document);
    NotificationRecorder notes(document.get());
    // Copies of two pages of another document, as callers pass them, then
    // a page whose engine document has gone: it cannot go in.
    auto source = KWPDFDocument::initWithData(pagesPdf({"s1", "s2"}));
    ASSERT_TRUE(source);
    const RZPDFPageList good{RZPDFPage::pageWith(source->pageAtIndex(0)->copy(), nullptr),
                             RZPDFPage::pageWith(source->pageAtIndex(1)->copy(), nullptr)};
    RZPDFPagePtr orphan;
    {
        auto gone = KWPDFDocument::initWithData(pagesPdf({"gone"}));
        orphan = RZPDFPage::pageWith(gone->pageAtIndex(0), nullptr);
    }
    ASSERT_FALSE(orphan->pdfPage()->document());

    EXPECT_FALSE(document->addPages({good[0], good[1], orphan}, QStringLiteral("Added")));
    EXPECT_EQ(pageTexts(*document), QStringList{"own"});
    EXPECT_EQ(document->pdfDocument()->pageCount(), 1);
    EXPECT_TRUE(document->pageListIsConsistent());
    EXPECT_EQ(document->pdfDocument()->outlineRoot()->childCount(), 0);
    EXPECT_TRUE(notes.names().isEmpty());
    for (const RZPDFPagePtr &page : good)
        EXPECT_EQ(page->document(), nullptr); // not this document's: it does not list them
    EXPECT_EQ(source->pageCount(), 2);
    auto written = KWPDFDocument::initWithData(document->pdfDocument()->dataRepresentationForUpdatedDocument());
    ASSERT_TRUE(written);
    EXPECT_EQ(written->pageCount(), 1);

    // The pages that could go in still can.
    ASSERT_TRUE(document->addPages(good, QStringLiteral("Added")));
    EXPECT_EQ(pageTexts(*document), (QStringList{"own", "s1", "s2"}));
    EXPECT_TRUE(document->pageListIsConsistent());
    EXPECT_EQ(good[1]->document(), document.get());
}

TEST(RZPDFDocumentPages, ConsistencyCheckFindsEveryMismatch)
{
    struct Case {
        const char *name;
        std::vector<int> pages; // engine page indexes; -1: a page of another document
        int strayPage;          // listed, but answering no document (-1: none)
        bool consistent;
    };
    const Case cases[] = {
        {"as the engine lists them", {0, 1, 2}, -1, true},
        {"two swapped", {1, 0, 2}, -1, false},
        {"last two swapped", {0, 2, 1}, -1, false},
        {"one missing", {0, 1}, -1, false},
        {"one twice", {0, 1, 2, 2}, -1, false},
        {"a page of another document", {0, -1, 2}, -1, false},
        {"a page answering no document", {0, 1, 2}, 2, false},
    };
    auto other = KWPDFDocument::initWithData(pagesPdf({"other"}));
    ASSERT_TRUE(other);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RZPDFDocument document;
        document.setPdfDocument(KWPDFDocument::initWithData(pagesPdf({"a", "b", "c"})));
        ASSERT_TRUE(document.pdfDocument());
        for (int index : c.pages)
            document.addPage(RZPDFPage::pageWith(
                index < 0 ? other->pageAtIndex(0) : document.pdfDocument()->pageAtIndex(index), &document));
        if (c.strayPage >= 0)
            document.pageAtIndex(c.strayPage)->setDocument(nullptr);
        EXPECT_EQ(document.pageListIsConsistent(), c.consistent);
    }
}

// Pages made ahead of the document (at launch, beside the window) become its
// pages only when they are over its engine's pages in order and belong to no
// document; anything else is left alone and the pages are made anew.
TEST(RZPDFDocumentPages, PagesMadeAheadAreTakenOnlyWhenTheyAreTheEnginesOwn)
{
    struct Case {
        const char *name;
        std::vector<int> pages; // engine page indexes; -1: a page of another document, -2: none
        bool owned;             // made for a document already
        bool taken;
    };
    const Case cases[] = {
        {"as the engine lists them", {0, 1, 2}, false, true},
        {"one missing in its place", {0, -2, 2}, false, false},
        {"two swapped", {1, 0, 2}, false, false},
        {"one missing", {0, 1}, false, false},
        {"one more", {0, 1, 2, 2}, false, false},
        {"a page of another document", {0, -1, 2}, false, false},
        {"made for a document", {0, 1, 2}, true, false},
    };
    auto other = KWPDFDocument::initWithData(pagesPdf({"other"}));
    ASSERT_TRUE(other);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RZPDFDocument document, owner;
        document.setPdfDocument(KWPDFDocument::initWithData(pagesPdf({"a", "b", "c"})));
        ASSERT_TRUE(document.pdfDocument());
        RZPDFPageList ahead;
        for (int index : c.pages) {
            if (index == -2) {
                ahead.push_back(nullptr);
                continue;
            }
            const auto engine = index < 0 ? other->pageAtIndex(0) : document.pdfDocument()->pageAtIndex(index);
            ahead.push_back(std::make_shared<RZPDFPage>(engine, c.owned ? &owner : nullptr));
        }
        const RZPDFPageList given = ahead;
        RZPDFPagesAhead made;
        made.pages = std::move(ahead);
        document.buildPagesFromEngine(std::move(made));
        EXPECT_EQ(document.pages() == given, c.taken);
        EXPECT_TRUE(document.pageListIsConsistent());
        EXPECT_EQ(pageTexts(document), (QStringList{"a", "b", "c"}));
        for (const RZPDFPagePtr &page : given)
            if (page) {
                EXPECT_EQ(page->document(), c.taken ? &document : c.owned ? &owner : nullptr);
            }
    }
}

// The bounds read with the pages made ahead serve the document's layouts
// only while nothing has moved since they were read.
TEST(RZPDFDocumentPages, BoundsReadAheadServeOnlyWhileNothingMoved)
{
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "a page made since" : "nothing since");
        RZPDFDocument document;
        document.setPdfDocument(KWPDFDocument::initWithData(pagesPdf({"a", "b", "c"})));
        ASSERT_TRUE(document.pdfDocument());
        RZPDFPagesAhead ahead = RZPDFPagesAhead::over(*document.pdfDocument());
        ASSERT_TRUE(ahead.bounds.bounds);
        const auto read = ahead.bounds.bounds;
        if (moved) {
            ASSERT_TRUE(RZPDFPage::pageWith(document.pdfDocument()->pageAtIndex(0), nullptr));
        }
        document.buildPagesFromEngine(std::move(ahead));
        const auto bounds = document.boundsOfPages();
        EXPECT_EQ(bounds == read, !moved);
        ASSERT_EQ(bounds->size(), 3u);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ((*bounds)[size_t(i)], document.pageAtIndex(i)->bounds()) << i;
    }
}

TEST(RZPDFDocumentPages, PageChangedUserInfoHoldsOnlyWhatWasGiven)
{
    auto document = modeltest::openDocument(pagesPdf({"p"}));
    ASSERT_TRUE(document);
    NotificationRecorder notes(document.get());
    const RZPDFPagePtr page = document->pageAtIndex(0);

    document->pageChanged(page, nullptr, nullptr, nullptr, false);
    EXPECT_EQ(notes.lastUserInfo(RZPDFPagesChangedNotification).keys(), QStringList{RZPDFPageKey});

    const QRectF rect(1, 2, 3, 4), previous(5, 6, 7, 8);
    document->pageChanged(page, nullptr, &rect, &previous, true);
    const QVariantMap info = notes.lastUserInfo(RZPDFPagesChangedNotification);
    EXPECT_EQ(info.value(RZPDFPageKey).value<RZPDFPagePtr>(), page);
    EXPECT_EQ(info.value(RZPDFImprintRectKey).toRectF(), rect);
    EXPECT_EQ(info.value(RZPDFImprintPrevRectKey).toRectF(), previous);
    // The flag travels as the string "true", not as a boolean.
    EXPECT_EQ(info.value(RZPDFEndEditingKey).userType(), QMetaType::QString);
    EXPECT_EQ(info.value(RZPDFEndEditingKey).toString(), QStringLiteral("true"));

    document->somePagesChangedWithUserInfo({{"Reason", "FieldNameRenamed"}});
    EXPECT_EQ(notes.lastUserInfo(RZPDFPagesChangedNotification),
              (QVariantMap{{"Reason", "FieldNameRenamed"}}));
    document->setEditMode(3);
    document->pagesSavedOrReverted();
    EXPECT_EQ(document->editMode(), 3);
    EXPECT_EQ(notes.names().mid(3),
              (QStringList{RZPDFEditModeNotification, RZPDFPagesSavedOrRevertedNotification}));
}

TEST(RZPDFDocumentPages, LookupsAndOcrCandidates)
{
    auto document = modeltest::openDocument(pagesPdf({"a", "b", "c"}));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->indexOfPage(document->pageAtIndex(2)), 2);
    EXPECT_EQ(document->pageAtIndex(3), nullptr);
    EXPECT_EQ(document->pagesInRange(1, 0).size(), 0u);
    EXPECT_EQ(document->pagesInRange(1, 5).size(), 2u);
    EXPECT_EQ(document->pageAtIndex(1)->pageIndex(), 1);

    // The first two pages decide; pages with text are no scans.
    EXPECT_FALSE(document->needsOCR());
    document->pageAtIndex(0)->setOcrCandidateStatus(1);
    EXPECT_FALSE(document->needsOCR());
    document->pageAtIndex(1)->setOcrCandidateStatus(1);
    EXPECT_TRUE(document->needsOCR());

    ASSERT_TRUE(document->removePageAtIndex(2));
    ASSERT_TRUE(document->removePageAtIndex(1));
    EXPECT_TRUE(document->needsOCR());
    EXPECT_FALSE(RZPDFDocument().needsOCR());

    // Without a recorded answer a page is a scan when it has no text and
    // images cover most of it; marks and drawings alone make no scan.
    auto drawn = modeltest::openDocument(modeltest::pdfWithAnnotations({{}}));
    EXPECT_FALSE(drawn->pageAtIndex(0)->isOCRCandidateComputed());
    EXPECT_FALSE(drawn->needsOCR());
    RZPDFDocument blank;
    blank.setBlankPage(QRectF(0, 0, 100, 100), 0);
    EXPECT_FALSE(blank.needsOCR());
    EXPECT_FALSE(modeltest::openDocument(pagesPdf({"text"}))->needsOCR());
    EXPECT_TRUE(document->description().contains(QStringLiteral("RZPDFDocument")));
}

// A page of `size` whose content draws a 2 x 2 grey picture of `grey`
// into (0, 0, w, h).
static QByteArray imagePage(QSizeF size, double w, double h, char grey, const QString &text = {})
{
    PdfFixtureBuilder::Page page;
    page.size = size;
    page.content = "q " + QByteArray::number(w) + " 0 0 " + QByteArray::number(h) + " 0 0 cm\nBI /W 2 /H 2 /BPC 8 /CS /G ID "
        + QByteArray(4, grey) + "\nEI\nQ\n";
    if (!text.isEmpty())
        page.content += PdfFixtureBuilder::textOp(text, 72, 300);
    return PdfFixtureBuilder().addPage(page).data();
}

TEST(RZPDFDocumentPages, OcrCandidatesAreTextlessPagesMostlyCoveredByLightImages)
{
    struct Case {
        const char *what;
        QByteArray pdf;
        bool candidate;
        int status; // what is kept for the next question
    };
    const QSizeF letter(612, 792);
    const Case cases[] = {
        {"a white scan over the page", imagePage(letter, 612, 792, char(0xff)), true, 1},
        {"a grey scan over the page", imagePage(letter, 612, 792, char(0x80)), true, 1},
        {"a black picture over the page", imagePage(letter, 612, 792, 0), false, 0},
        {"a scan over 55 per cent", imagePage(letter, 612, 792 * 0.55, char(0xff)), false, 0},
        {"a scan with a text layer", imagePage(letter, 612, 792, char(0xff), QStringLiteral("Read")), false, 0},
        {"a page 200 points wide", imagePage(QSizeF(200, 792), 200, 792, char(0xff)), false, -1},
        {"a page 60 points high", imagePage(QSizeF(612, 60), 612, 60, char(0xff)), false, -1},
    };
    for (const Case &c : cases) {
        auto document = modeltest::openDocument(c.pdf);
        ASSERT_TRUE(document) << c.what;
        const RZPDFPagePtr page = document->pageAtIndex(0);
        EXPECT_EQ(page->isOCRCandidateComputed(), c.candidate) << c.what;
        EXPECT_EQ(page->ocrCandidateStatus(), c.status) << c.what;
    }
}

// A long file's engine places its pages by the page tree's counts: its full
// listing, made on a worker after the opening and announced once done,
// brings the real sizes into the layouts and, where the counts lied, the
// real list; a page edit made before it works on the real list.
TEST(RZPDFDocumentPages, ALongFileFollowsItsFullListing)
{
    using ledrintest::PageTreeBuilder;
    for (const bool lies : {false, true}) {
        for (const bool editFirst : {false, true}) {
            SCOPED_TRACE(std::string(lies ? "counts lie" : "counts true") + (editFirst ? ", edited first" : ""));
            PageTreeBuilder tree;
            const QByteArray data = lies ? PageTreeBuilder::nodeCountedAsAPage(300, 200)
                                         : tree.data(tree.node(0, [&](int root) { return tree.pages(root, 300); }));
            auto document = modeltest::openDocument(data);
            ASSERT_TRUE(document);
            NotificationRecorder notes(document.get());
            int first = 0;
            if (editFirst) {
                ASSERT_TRUE(document->removePageAtIndex(0));
                first = 1;
            }
            ASSERT_TRUE(ledrintest::waitUntil([&] {
                return document->pdfDocument()->pageListComplete()
                    && notes.count(RZPDFPagesListedNotification) > 0;
            }));
            EXPECT_TRUE(document->pageListIsConsistent());
            QList<double> widths, expected;
            for (const QRectF &bounds : *document->boundsOfPages())
                widths << bounds.width();
            for (int i = first; i < (lies ? 301 : 300); ++i)
                expected << PageTreeBuilder::widthOf(i);
            EXPECT_EQ(widths, expected);
        }
    }
}

// The walk that completes a long file's page list reads the file's copy
// across its length after the opening let the pages it read go: once the
// list is complete, the pages the walk read are let go too, so the
// process does not keep the whole file in its memory.
TEST(RZPDFDocumentPages, ALongFileLetsGoOfWhatItsFullListingRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray cacheFolder = QFile::encodeName(dir.filePath(QStringLiteral("cache")));
    const ledrintest::CacheFolder cache(cacheFolder);
    // Bytes ahead of the pages make the file long enough to be held on disk.
    ledrintest::RawPdfBuilder builder;
    builder.addStream(QByteArray(3 << 20, ' '));
    const int root = builder.reserve();
    QByteArray kids;
    for (int i = 0; i < 400; ++i)
        kids += QByteArray::number(builder.add("<< /Type /Page /Parent " + QByteArray::number(root)
                                               + " 0 R /MediaBox [0 0 300 400] /Pad ("
                                               + QByteArray(2000, 'p') + ") >>"))
                + " 0 R ";
    builder.set(root, "<< /Type /Pages /Count 400 /Kids [" + kids + "] >>");
    builder.setRoot(builder.add("<< /Type /Catalog /Pages " + QByteArray::number(root) + " 0 R >>"));
    const QByteArray written = builder.data();
    QFile file(dir.filePath(QStringLiteral("long.pdf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(written), written.size());
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = platform::readAllOfFile(file);
    file.close();
    if (!ledrintest::mappingNameOf(bytes.constData() + bytes.size() / 2).startsWith(cacheFolder + "/"))
        GTEST_SKIP() << "the cache folder cannot hold the file's copy here";

    auto document = modeltest::openDocument(bytes);
    ASSERT_TRUE(document);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return document->pdfDocument()->pageListComplete(); }));
    EXPECT_EQ(document->pageCount(), 400);
    EXPECT_TRUE(ledrintest::waitUntil([&] { return ledrintest::pagesPresent(bytes) == 0; }))
        << ledrintest::pagesPresent(bytes);
    // Read again, the bytes are the file's, as before.
    EXPECT_TRUE(bytes == written);
}
