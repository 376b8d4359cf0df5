// The drawing attributes and the text of page objects changed through the
// document's own operations, with no view: the saved file as MuPDF draws
// it, undo back to the very bytes saved before, redo, and the objects
// announced for selection when undone.
#include "EditsTestSupport.h"

#include "model/RZPDFDocument.h"
#include "model/edits/RZPDFImprintAttributes.h"
#include "model/imprints/RZPDFStrokeImprint.h"
#include "model/imprints/RZPDFTextImprint.h"
#include "geometry/RZBezierPath.h"
#include "platform/UndoManager.h"
#include "support/MutoolRender.h"
#include "support/PdfFixtureBuilder.h"

#include <QFont>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <functional>

using Attributes = RZPDFImprintAttributes;
using Attribute = RZPDFImprint::Attribute;

namespace {

// A black square outline, 4 points wide, around (100, 100)-(200, 200) and a text box.
struct AttributesFixture {
    // The body runs after the default initializers of document and page below, so both are already
    // set here. The stroke goes onto the page first and the text after it, each at the end of the
    // page's list.
    AttributesFixture()
    {
        stroke = RZPDFImprint::make<RZPDFStrokeImprint>(nullptr, page.get());
        // Colour, width and path are set while the stroke is marked as still being initialized;
        // the mark comes off before sizeToFit and before the page gets the stroke.
        stroke->stillBeingInitialized();
        stroke->setColor(Qt::black);
        stroke->setStrokeWidthF(4);
        RZBezierPath path;
        path.appendRect(QRectF(100, 100, 100, 100));
        stroke->setBezierPaths({path});
        stroke->setBeingInitialized(false);
        stroke->sizeToFit();
        page->insertImprint(stroke, int(page->imprints().size()));
        QTextDocument storage(QStringLiteral("Hello there"));
        storage.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 14));
        text = RZPDFTextImprint::imprintWithTextStorage(&storage, page.get());
        text->setRectControlPointsOrigin(QPointF(300, 500), QPointF(500, 530), 0);
        page->insertImprint(text, int(page->imprints().size()));
    }
    // Declared before page, because members are initialized in order of declaration and page is
    // taken from the document.
    std::unique_ptr<RZPDFDocument> document = editstest::open(editstest::numberedPages(1));
    RZPDFPagePtr page = document ? document->pageAtIndex(0) : nullptr;
    std::shared_ptr<RZPDFStrokeImprint> stroke;
    std::shared_ptr<RZPDFTextImprint> text;
};

} // namespace

TEST(ImprintAttributes, EachChangeUndoesToTheBytesSavedBeforeAndRedoes)
{
    // check runs twice, after the change and again after redo, each time with a fresh drawing of
    // page 1. An empty actionName leaves the name of the undo step uncompared.
    struct Case {
        const char *name;
        std::function<void(AttributesFixture &)> change;
        std::function<void(AttributesFixture &, const QImage &)> check;
        QString actionName;
    };
    const Case cases[] = {
        {"stroke colour",
         [](AttributesFixture &f) { Attributes::setValue(*f.document, Attribute::StrokeColor, {f.stroke, f.text}, QColor(Qt::red)); },
         [](AttributesFixture &, const QImage &drawn) { EXPECT_TRUE(editstest::nearColor(editstest::drawnAt(drawn, QPointF(100, 150)), QColor(Qt::red))); },
         QStringLiteral("Set Color")},
        {"stroke width",
         [](AttributesFixture &f) { Attributes::setValue(*f.document, Attribute::StrokeWidth, {f.stroke}, 9.0f); },
         [](AttributesFixture &, const QImage &drawn) { EXPECT_TRUE(editstest::nearColor(editstest::drawnAt(drawn, QPointF(104, 150)), QColor(Qt::black))); },
         {}},
        {"text centred",
         [](AttributesFixture &f) { Attributes::alignTexts(*f.document, {f.stroke, f.text}, 2); },
         [](AttributesFixture &f, const QImage &) { EXPECT_EQ(f.text->alignment(), RZTextAlignment::Center); }, {}},
        {"text underlined",
         [](AttributesFixture &f) {
             Attributes::changeTexts(*f.document, {f.text}, [](const RZPDFTextImprint &) { return true; },
                                     [](RZPDFTextImprint &text) { text.setUnderline(true); });
         },
         [](AttributesFixture &f, const QImage &) { EXPECT_TRUE(f.text->underline()); }, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AttributesFixture f;
        ASSERT_TRUE(f.stroke && f.text);
        platform::UndoManager &undo = *f.document->undoManager();
        // Clears whatever building the fixture left on the stack, so that canUndo below speaks for
        // the change under test alone.
        undo.removeAllActions();
        const QByteArray saved = editstest::saved(*f.document);
        const QByteArray before = editstest::cleaned(saved);
        const QImage drawnBefore = ledrintest::renderWithMutool(saved, 1);
        ASSERT_FALSE(drawnBefore.isNull()) << "mutool is needed";
        // The point lies on the square's left edge. Finding it black first shows that the red
        // found later comes from the change.
        ASSERT_TRUE(editstest::nearColor(editstest::drawnAt(drawnBefore, QPointF(100, 150)), QColor(Qt::black)));

        c.change(f);
        const QByteArray changed = editstest::saved(*f.document);
        EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(changed));
        c.check(f, ledrintest::renderWithMutool(changed, 1));
        const QByteArray after = editstest::cleaned(changed);
        // Without a difference here the comparison after undo would pass even if undo did nothing.
        EXPECT_FALSE(editstest::sameBytes(after, before));
        ASSERT_TRUE(undo.canUndo());
        if (!c.actionName.isEmpty()) {
            EXPECT_EQ(undo.undoActionName(), c.actionName);
        }

        // Listening starts only now, so the notes heard come from undo and not from the change.
        editstest::Announcements heard(*f.document);
        undo.undo();
        EXPECT_TRUE(editstest::sameBytes(editstest::cleaned(editstest::saved(*f.document)), before));
        ASSERT_FALSE(heard.notes.isEmpty());
        EXPECT_FALSE(heard.notes.back().imprints().empty());
        undo.redo();
        c.check(f, ledrintest::renderWithMutool(editstest::saved(*f.document), 1));
        EXPECT_TRUE(editstest::sameBytes(editstest::cleaned(editstest::saved(*f.document)), after));
    }
}
