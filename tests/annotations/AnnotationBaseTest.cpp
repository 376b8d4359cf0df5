// What every annotation shares: blend modes, screen caching, the lock,
// copies, and the popup when the annotation leaves its page.
#include "AnnotationFixtures.h"

#include "foundation/KWPreferencesManager.h"
#include "kwpdf/KWPDFAnnotation.h"
#include "kwpdf/KWPDFAnnotationFreeText.h"
#include "kwpdf/KWPDFAnnotationPopup.h"
#include "kwpdf/KWPDFObject.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/edits/RZPDFNoteEdit.h"
#include "model/imprints/RZCollector.h"
#include "model/imprints/RZPDFAnnotation.h"
#include "model/imprints/RZPDFAnnotationFreeText.h"
#include "model/imprints/RZPDFAnnotationPopup.h"
#include "platform/UndoManager.h"

#include <gtest/gtest.h>

#include <QDateTime>

using namespace annotationtest;

namespace {

// Fills a blue square of 50 by 50, as large as the rectangle of the annotations that get it as
// their appearance.
const QByteArray box = "0 0 1 rg 0 0 50 50 re f";

} // namespace

TEST(AnnotationBase, BlendModeComesFromTheAppearanceFirst)
{
    const QByteArray multiply = "<< /ExtGState << /R0 << /BM /Multiply >> >> >>";
    const QByteArray screen = "<< /ExtGState << /R0 << /BM /Screen >> >> >>";
    struct Case {
        QByteArray entries;
        QByteArray resources;
        int expected;
    };
    // Cases a and b differ only in the appearance's resources: Multiply there beats the
    // annotation's own /BM /Darken, while empty resources let Darken through. In d and e a Screen
    // mode, from either place, comes out as SourceOver. In f a highlight whose appearance says
    // Multiply is expected to answer Darken.
    const Case cases[] = {
        {"/Subtype /Square /NM (a) /BM /Darken", multiply, RZPDFAnnotation::Multiply},
        {"/Subtype /Square /NM (b) /BM /Darken", "<< >>", RZPDFAnnotation::Darken},
        {"/Subtype /Square /NM (c) /BM /Multiply", QByteArray(), RZPDFAnnotation::Multiply},
        {"/Subtype /Square /NM (d)", screen, RZPDFAnnotation::SourceOver},
        {"/Subtype /Stamp /NM (e) /BM /Screen", QByteArray(), RZPDFAnnotation::SourceOver},
        {"/Subtype /Highlight /NM (f) /QuadPoints [100 150 150 150 100 100 150 100]", multiply,
         RZPDFAnnotation::Darken},
    };
    std::vector<Annot> annots;
    for (const Case &c : cases)
        annots.push_back({c.entries, QRectF(100, 100, 50, 50), box, c.resources});
    auto document = openDocument(pdfWithAnnots(annots));
    ASSERT_TRUE(document);
    const auto found = annotationsOf(*document->pageAtIndex(0));
    // Results and cases are paired by index, so the counts must match first: one annotation
    // missing from the page would shift all pairs after it.
    ASSERT_EQ(found.size(), std::size(cases));
    for (size_t i = 0; i < found.size(); ++i)
        EXPECT_EQ(found[i]->compositionOperation(), cases[i].expected) << cases[i].entries.constData();
}

TEST(AnnotationBase, WhichClassesTheScreenCacheMayKeep)
{
    const QByteArray quads = " /QuadPoints [100 150 150 150 100 100 150 100]";
    struct Case {
        QByteArray subtype;
        bool withAppearance;
        bool cached;
    };
    // The caret is tried both ways, and only the one with an appearance may be kept. Highlight,
    // Square, Circle, Line and Polygon are refused although they have an appearance, while Ink and
    // Stamp are kept without one.
    const Case cases[] = {
        {"Caret", false, false},     {"Caret", true, true},       {"Highlight", true, false},
        {"Square", true, false},     {"Circle", true, false},     {"Line", true, false},
        {"Polygon", true, false},    {"Ink", false, true},        {"Stamp", false, true},
    };
    std::vector<Annot> annots;
    for (const Case &c : cases) {
        QByteArray entries = "/Subtype /" + c.subtype;
        // The quad covers the same square, 100 to 150 both ways, as the rectangle given below.
        if (c.subtype == "Highlight")
            entries += quads;
        // An empty byte array makes the fixture leave out the /AP entry, which is how a case goes
        // without an appearance.
        annots.push_back({entries, QRectF(100, 100, 50, 50), c.withAppearance ? box : QByteArray()});
    }
    auto document = openDocument(pdfWithAnnots(annots));
    ASSERT_TRUE(document);
    const auto found = annotationsOf(*document->pageAtIndex(0));
    ASSERT_EQ(found.size(), std::size(cases));
    for (size_t i = 0; i < found.size(); ++i)
        EXPECT_EQ(found[i]->canBeCachedForScreen(), cases[i].cached)
            << cases[i].subtype.constData() << " " << cases[i].withAppearance;
}

TEST(AnnotationBase, TheLockIsFlagBitEightAndNothingElse)
{
    // The flags start at 4, not 0, so that the checks below can show that locking leaves the other
    // bits alone.
    auto document = openDocument(pdfWithAnnots({{"/Subtype /Square /F 4 /NM (s)"}}));
    ASSERT_TRUE(document);
    auto square = annotationsOf(*document->pageAtIndex(0)).at(0);
    const auto engine = square->pdfAnnotation();
    // A stored "locked" of the private dictionary does not count.
    engine->setDictionary({{QStringLiteral("locked"), true}});
    EXPECT_FALSE(square->locked());
    square->setLocked(true);
    // Bit eight has the value 128, so locking turns 4 into 132 and unlocking must give back 4.
    EXPECT_EQ(engine->annotationFlags(), 4 | 128);
    EXPECT_TRUE(square->locked());
    square->setLocked(false);
    EXPECT_EQ(engine->annotationFlags(), 4);
}

TEST(AnnotationBase, ACopyHasTheUserAsAuthorTodayAndItsOwnPopup)
{
    // The manager is shared by the whole process, so each test that depends on the name or the
    // switch sets them itself before it edits or copies.
    KWPreferencesManager *preferences = KWPreferencesManager::sharedManager();
    preferences->setAddNameToAnnotations(true);
    preferences->setName(QStringLiteral("Copy Maker"));
    auto document = openDocument(pdfWithAnnots({
        {"/Subtype /Square /NM (s) /T (Someone) /M (D:20010101000000Z) /C [0 0.5 0]", QRectF(100, 100, 50, 50)},
    }));
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    auto square = annotationsOf(*page).at(0);
    // Give it a popup the way the page joins them.
    const auto enginePopup = square->pdfAnnotation()->createDefaultPopupWithRect(QRectF(200, 100, 100, 80));
    ASSERT_TRUE(enginePopup);
    auto popup = std::dynamic_pointer_cast<RZPDFAnnotationPopup>(RZPDFImprint::imprintForAnnotation(enginePopup, page.get()));
    ASSERT_TRUE(popup);
    popup->setParent(square);
    ASSERT_EQ(square->popup(), popup);

    // PDF dates hold whole seconds, so a fresh date may lie just before the exact time. At
    // 12:00:05.700 a date stored as 12:00:05 is earlier than now but later than 12:00:03.700, the
    // limit used here.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    auto copy = std::dynamic_pointer_cast<RZPDFAnnotation>(square->copy());
    ASSERT_TRUE(copy);
    // The copy is on no page yet and has an engine annotation of its own. Its author and date are
    // new, while colour and control points must equal the original's.
    EXPECT_FALSE(copy->page());
    EXPECT_NE(copy->pdfAnnotation(), square->pdfAnnotation());
    EXPECT_EQ(copy->pdfAnnotation()->title(), QStringLiteral("Copy Maker"));
    EXPECT_GE(copy->pdfAnnotation()->modified(), before);
    EXPECT_EQ(square->pdfAnnotation()->title(), QStringLiteral("Someone"));
    EXPECT_EQ(copy->color().rgb(), square->color().rgb());
    EXPECT_EQ(copy->controlPoints(), square->controlPoints());
    // The copy's popup must be joined on both levels: the model popup has the copy as its parent,
    // and the copy's engine annotation refers to that popup's engine object. The last check shows
    // that the original still has its own popup.
    ASSERT_TRUE(copy->popup());
    EXPECT_NE(copy->popup(), popup);
    EXPECT_EQ(copy->popup()->parent(), copy);
    EXPECT_EQ(copy->pdfAnnotation()->popup(), copy->popup()->pdfAnnotation());
    EXPECT_EQ(square->pdfAnnotation()->popup(), enginePopup);

    // With the switch off the copy has no author at all; "Someone" is not carried over from the
    // original.
    preferences->setAddNameToAnnotations(false);
    auto anonymous = std::dynamic_pointer_cast<RZPDFAnnotation>(square->copy());
    EXPECT_EQ(anonymous->pdfAnnotation()->title(), QString());
}

TEST(AnnotationBase, EditingTheTextKeepsTheAuthorWhoWroteIt)
{
    KWPreferencesManager *preferences = KWPreferencesManager::sharedManager();
    preferences->setName(QStringLiteral("Local User"));
    struct Case {
        QByteArray author;   // the /T entry, if any
        bool addName;
        QString expected;
    };
    // An author found in the file stays, whatever the switch says. Only without one does the
    // switch decide between the local name and an empty title.
    const Case cases[] = {
        {"/T (Ann)", true, QStringLiteral("Ann")},
        {"/T (Ann)", false, QStringLiteral("Ann")},
        {"", true, QStringLiteral("Local User")},
        {"", false, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.author.constData() + std::string(c.addName ? " named" : " anonymous"));
        preferences->setAddNameToAnnotations(c.addName);
        auto document = openDocument(pdfWithAnnots({
            {"/Subtype /Text /NM (n) /Contents (theirs) " + c.author, QRectF(100, 600, 20, 20)},
            {"/Subtype /FreeText /NM (f) /Contents (theirs) /DA (/Helv 12 Tf 0 g) " + c.author,
             QRectF(100, 400, 200, 40)},
        }));
        ASSERT_TRUE(document);
        const RZPDFPagePtr page = document->pageAtIndex(0);
        std::shared_ptr<RZPDFAnnotation> note;
        std::shared_ptr<RZPDFAnnotationFreeText> box;
        // `note` keeps the first annotation of the page, so the /Text entry must stand before the
        // /FreeText one in the fixture. `box` hides the appearance stream of the same name at the
        // top.
        for (const RZPDFImprintPtr &imprint : page->imprints()) {
            if (auto a = std::dynamic_pointer_cast<RZPDFAnnotation>(imprint); a && !note)
                note = a;
            if (auto f = std::dynamic_pointer_cast<RZPDFAnnotationFreeText>(imprint))
                box = f;
        }
        ASSERT_TRUE(note && box);
        // The undo check stands between the two edits, so it speaks for the note alone.
        RZPDFNoteEdit::writeTextFromScript(*note, QStringLiteral("mine"));
        // A note's text is no step to take back; the document is changed.
        EXPECT_FALSE(document->undoManager()->canUndo());
        EXPECT_TRUE(document->isDocumentEdited());
        RZPDFNoteEdit::writeTextFromScript(*box, QStringLiteral("mine"));
        EXPECT_EQ(note->contents(), QStringLiteral("mine"));
        EXPECT_EQ(note->pdfAnnotation()->title(), c.expected);
        EXPECT_EQ(box->pdfAnnotation()->contents(), QStringLiteral("mine"));
        EXPECT_EQ(box->pdfAnnotation()->title(), c.expected);
        EXPECT_EQ(box->plainText(), QStringLiteral("mine"));
        // Both texts reach the saved file.
        const auto reopened = saveAndReopen(*document);
        ASSERT_TRUE(reopened);
        QStringList saved;
        // Without the test of the kind, an annotation that passes both casts would be listed twice
        // and the comparison with two entries would fail.
        for (const RZPDFImprintPtr &imprint : reopened->pageAtIndex(0)->imprints()) {
            if (auto a = std::dynamic_pointer_cast<RZPDFAnnotation>(imprint);
                a && imprint->kind() == RZPDFImprint::Kind::AnnotationText)
                saved << a->pdfAnnotation()->contents();
            if (auto f = std::dynamic_pointer_cast<RZPDFAnnotationFreeText>(imprint))
                saved << f->pdfAnnotation()->contents();
        }
        EXPECT_EQ(saved, QStringList({QStringLiteral("mine"), QStringLiteral("mine")}));
    }
    // Clears the shared preferences again, so that later tests do not start with this name.
    preferences->setAddNameToAnnotations(false);
    preferences->setName(QString());
}

TEST(AnnotationBase, LeavingThePageTakesThePopupAlongUnlessUndoing)
{
    for (const bool whileUndoing : {false, true}) {
        auto document = openDocument(pdfWithAnnots({{"/Subtype /Square /NM (s)"}}));
        ASSERT_TRUE(document);
        const RZPDFPagePtr page = document->pageAtIndex(0);
        auto square = annotationsOf(*page).at(0);
        const auto engine = square->pdfAnnotation();
        const auto enginePopup = engine->createDefaultPopupWithRect(QRectF(200, 100, 100, 80));
        enginePopup->setOpen(true);
        // An index equal to the list's size puts the popup at the end.
        ASSERT_TRUE(page->pdfPage()->insertImprint(enginePopup, int(page->pdfPage()->imprints().size())));
        // Fetches the list anew at each call, so the same check serves before and after the
        // removal.
        const auto listed = [&] {
            const auto list = page->pdfPage()->imprints();
            return std::find(list.begin(), list.end(), std::static_pointer_cast<KWPDFImprint>(enginePopup))
                != list.end();
        };
        ASSERT_TRUE(listed());
        platform::UndoManager *undo = document->undoManager();
        if (whileUndoing) {
            // Registering the removal and undoing at once makes it run inside undo(), which is the
            // whole difference between the two passes. The lambda holds its locals by reference,
            // which works because it runs before they go out of scope.
            undo->registerUndo(document.get(), [&] { page->removeImprint(square); });
            undo->undo();
        } else {
            page->removeImprint(square);
        }
        // The popup leaves the page's list in both passes. What differs is the annotation's link
        // to it, which is kept while undoing and cleared otherwise.
        EXPECT_FALSE(listed()) << whileUndoing;
        EXPECT_EQ(engine->popup() != nullptr, whileUndoing);
    }
}

TEST(AnnotationBase, AHitTestCollectsAnAnnotationOnce)
{
    auto document = openDocument(pdfWithAnnots({{"/Subtype /Square /NM (s)"}}));
    ASSERT_TRUE(document);
    auto square = annotationsOf(*document->pageAtIndex(0)).at(0);
    RZCollector collector(QPointF(110, 110), 1, 0);
    // Both calls go to the same collector, so an annotation added without a check for duplicates
    // would make the count 2.
    square->addIfSelected(collector);
    square->addIfSelected(collector);
    EXPECT_EQ(collector.objects().size(), 1u);
}
