// Menu validation of the document view, row by row over the document
// states (no pages, nothing selected, page text selected, one object,
// several objects, an owner password not given, read-only permissions),
// the context menu against the same rows, and the rows whose rule turns on
// a single fact (alignment, artifacts on 15 or 16 pages, rectangular text,
// signatures, snapping).
#include "../view/ViewTestSupport.h"

#include "editing/RZPDFDocDisplayContextMenu.h"
#include "editing/RZPDFDocDisplayMenuValidation.h"
#include "imageoverlays/ImageOverlayFixtures.h"
#include "kwpdf/KWPDFPageContent.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFTextImprint.h"
#include "platform/ActionInfo.h"
#include "platform/ActionState.h"
#include "support/PdfFixtureBuilder.h"
#include "support/RawPdfBuilder.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayGuides.h"
#include "view/RZPDFDocDisplayNavigation.h"
#include "view/RZPDFDocDisplayZooming.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QMenu>
#include <QMimeData>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <map>
#include <memory>

using viewtest::ViewWindow;
using Validation = RZPDFDocDisplayMenuValidation;

namespace {

// The order of these values is the order of the signs in each row of kRows and of the names in
// kStateNames. A new state goes before StateCount, which bounds the loops, and needs a name, a
// sign in each row and, if it selects something, a case in fixtureIn().
enum State { Empty, Nothing, Text, One, Several, Locked, ReadOnly, StateCount };
const char *const kStateNames[] = {"no pages", "nothing selected", "text selected", "one object",
                                   "several objects", "owner password not given", "read-only permissions"};

// '+' enabled, '-' disabled, '*' enabled and ticked, 'm' enabled and mixed,
// 'h' hidden (and disabled), 'H' hidden (though enabled).
struct Row {
    // A selector can have two rows, because the verdict may depend on the represented object.
    // Without pages, "cropImage:" is merely disabled ('-'), while "cropImage:|image" is hidden as
    // well ('h').
    const char *command; // selector, or "selector|represented object"
    // Indexed by State. "--+++-+" for addLinkFromSelection: reads as disabled without pages or
    // without a selection, enabled with text, one or several objects, disabled again for Locked,
    // which selects nothing, and enabled for ReadOnly, which selects one object.
    const char *states;  // one sign per State
};

// clang-format off
const Row kRows[] = {
    {"navigateBack:",                    "-------"},
    {"navigateForward:",                 "-++++++"},
    {"pageUp:",                          "-------"},
    {"moveToBeginningOfDocument:",       "-------"},
    {"pageDown:",                        "-++++++"},
    {"moveToEndOfDocument:",             "-++++++"},
    {"saveDocument:",                    "+++++++"},
    {"saveDocumentAs:",                  "-++++++"},
    {"revertDocumentToSaved:",           "-------"},
    {"mailDocument:",                    "-++++++"},
    {"mailFlattenedDocument:",           "-++++++"},
    {"exportDocument:",                  "-++++++"},
    {"saveToEvernote:",                  "-++++++"},
    {"printDocument:",                   "-++++++"},
    {"doCreateFormFields:",              "-++++++"},
    {"goToPage:",                        "-++++++"},
    {"insertPageNumbers:",               "-++++++"},
    {"insertLineNumbers:",               "-++++++"},
    {"startSpeaking:",                   "-++++++"},
    {"stopSpeaking:",                    "-------"},
    {"share:",                           "-------"},
    {"viewPageNumbers:",                 "*******"},
    {"highlightFormFields:",             "-++++++"},
    {"highlightLinks:",                  "-++++++"},
    {"addLinkFromSelection:",            "--+++-+"},
    {"doOCR:",                           "-------"},
    {"doOCRDocument:",                   "-------"},
    {"removeOCRLayerOnly:",              "+++++++"},
    {"removeOCRLayerOnlyInWholeDocument:", "+++++++"},
    {"doCorrectOCRText:",                "-------"},
    {"doCorrectOCRText:|ocrtext",        "hhhhhhh"},
    // Offered by the context menu over a word only.
    {"lookUpWord:|pointer",              "hhhhhhh"},
    {"toggleOCRLayer:",                  "+++++++"},
    {"performAltFindPanelAction:",       "+++++++"},
    {"addBookmark:",                     "-++++++"},
    {"removeBookmarkEntry:",             "-------"},
    {"demoteBookmarkEntry:",             "-------"},
    {"promoteBookmarkEntry:",            "-------"},
    {"addBookmarkEntry:",                "-------"},
    {"toggleShowGrid:",                  "+++++++"},
    {"toggleSnapToGrid:",                "+++++++"},
    {"toggleSnapToGuides:",              "*******"},
    {"toggleShowFormNumbers:",           "+++++++"},
    {"resetTabOrder:",                   "-++++++"},
    {"centerSelectionInVisibleArea:",    "--+++-+"},
    {"delete:",                          "---++-+"},
    {"cut:",                             "---++-+"},
    {"copy:",                            "--+++-+"},
    {"paste:",                           "-------"},
    {"moveForward:",                     "---++-+"},
    {"moveToFront:",                     "---++-+"},
    {"moveBackward:",                    "---++-+"},
    {"moveToBack:",                      "---++-+"},
    {"lockSelection:",                   "---++-+"},
    {"unlockAll:",                       "-++++++"},
    {"deleteThumbs:",                    "-------"},
    {"cutThumbs:",                       "-------"},
    {"copyThumbs:",                      "-------"},
    {"pasteThumbs:",                     "-------"},
    {"rotateThumbsLeft:",                "-------"},
    {"rotateThumbsRight:",               "-------"},
    {"newFromThumbsSelection:",          "-------"},
    {"newFromSelection:",                "-++++++"},
    {"cropPageToSelection:",             "-------"},
    {"cropDocumentToSelection:",         "-------"},
    {"deleteNote:",                      "-------"},
    {"editNote:",                        "-------"},
    {"selectAll:",                       "-++++++"},
    {"toolEdit:",                        "-*+****"},
    {"toolEditFine:",                    "-++++++"},
    {"toolSelectText:",                  "-+*++++"},
    {"toolHighlightText:",               "-++++++"},
    {"toolSelectRect:",                  "-++++++"},
    {"toolMeasurement:",                 "-++++++"},
    {"toolHand:",                        "-++++++"},
    {"toolText:",                        "-++++++"},
    {"toolNote:",                        "-++++++"},
    {"toolComment:",                     "-++++++"},
    {"toolCloud:",                       "-++++++"},
    {"toolURLLink:",                     "-++++++"},
    {"toolFileAttachment:",              "-++++++"},
    {"toolSound:",                       "-++++++"},
    {"toolScribble:",                    "-++++++"},
    {"toolPolygon:",                     "-++++++"},
    {"toolShapeItem:",                   "-++++++"},
    {"toolFormItem:",                    "-++++++"},
    {"setHighlightColor:",               "--+----"},
    {"removeHighlightColor:",            "-------"},
    {"mergeImprintIntoPage:",            "---++-+"},
    {"contextSubmenu:|arrange",          "+++++++"},
    {"contextSubmenu:|highlight",        "HH+HHHH"},
    {"contextSubmenu:|image",            "H+++H++"},
    {"cropImage:",                       "-+++-++"},
    {"adjustImage:",                     "---+--+"},
    {"makeTransparent:",                 "---+--+"},
    {"expandImage:",                     "---+--+"},
    {"cropImage:|image",                 "h+++h++"},
    {"adjustImage:|image",               "hhh+hh+"},
    {"makeTransparent:|image",           "hhh+hh+"},
    {"expandImage:|image",               "hhh+hh+"},
    {"resampleImage:",                   "-+++-++"},
    {"deskewAndAdjustImage:",            "-+++-++"},
    {"resampleImage:|images",            "h+++h++"},
    {"deskewAndAdjustImage:|images",     "h+++h++"},
    {"convertToWatermark:",              "---+--+"},
    {"removeWatermark:",                 "-------"},
    {"removePageHeader:",                "-------"},
    {"removePageFooter:",                "-------"},
    {"removeDocumentHeader:",            "-------"},
    {"removeDocumentFooter:",            "-------"},
    {"correctText:",                     "--+----"},
    {"redactBlock:",                     "--+----"},
    {"redactErase:",                     "--+----"},
    {"makeWrap:",                        "-------"},
    {"toggleTextWrap:",                  "-------"},
    {"alignLeft:",                       "-------"},
    {"alignCenter:",                     "-------"},
    {"alignRight:",                      "-------"},
    {"alignJustified:",                  "-------"},
    {"underline:",                       "-------"},
    {"decreaseFontSize:",                "-------"},
    {"increaseFontSize:",                "-------"},
    {"pagesRightToLeft:",                "-------"},
    {"zoomToFit:",                       "+++++++"},
    {"zoomToWidth:",                     "+++++++"},
    {"zoomActualSize:",                  "+++++++"},
    {"zoomIn:",                          "+++++++"},
    {"zoomOut:",                         "+++++++"},
    {"setPageView:",                     "*******"},
    {"setFacingPagesView:",              "+++++++"},
    {"continuousScrolling:",             "+++++++"},
    {"insertImage:",                     "+++++++"},
    {"insertBlankPage:",                 "+++++++"},
    {"createLinksFromURLs:",             "+++++++"},
    {"rotateLeft:",                      "-++++++"},
    {"rotateRight:",                     "-++++++"},
    {"flipHorizontal:",                  "-++++++"},
    {"flipVertical:",                    "-++++++"},
    {"resetForm:",                       "+++++++"},
    {"enterOwnerPassword:",              "-----++"},
    {"saveAttachmentAs:",                "-------"},
    {"openAttachment:",                  "-------"},
    {"previewAttachments:",              "-------"},
    {"attachFiles:",                     "+++++++"},
    {"doLibrary:",                       "+++++++"},
    {"showJavaScriptConsole:",           "+++++++"},
};
// clang-format on

// The item as menus carry it: a selector, a tag and a represented object.
struct Item {
    // Builds the action in place, since a QAction cannot be copied. It has no parent, so it lives
    // exactly as long as the Item.
    explicit Item(const QString &command, int tag = 0)
    {
        // indexOf() gives -1 when there is no bar, and then the whole string is the selector. For
        // "cropImage:|image" the bar is at 10, so left(10) gives "cropImage:" and mid(11) gives
        // "image".
        const qsizetype bar = command.indexOf(QLatin1Char('|'));
        platform::setActionSelector(&action, bar < 0 ? command : command.left(bar));
        platform::setActionTag(&action, tag);
        // Without a bar the data stays an invalid QVariant, whose string is empty. That is all
        // that tells the two rows of one selector apart.
        if (bar >= 0)
            action.setData(command.mid(bar + 1));
    }
    QAction action;
};

// What the view's validation says of an item, as a sign of the table.
char signOf(RZPDFDocDisplay *view, QAction *action)
{
    // The state starts from what the action itself says, and validate() then changes it in place.
    // The sign is read from the state and not from the action, so a property that validate()
    // leaves alone shows the action's own value.
    platform::ActionState s;
    s.action = action;
    s.selector = platform::actionSelector(action);
    s.tag = platform::actionTag(action);
    s.checked = platform::actionCheckState(action);
    s.hidden = !action->isVisible();
    view->validate(s.selector, s);
    // Hidden is judged first, so a hidden item reports only whether it is enabled, and its tick is
    // dropped.
    if (s.hidden)
        return s.enabled ? 'H' : 'h';
    // No row expects 'x'. An item that is disabled but keeps its tick therefore fails against '-',
    // which makes '-' stand for disabled and not ticked.
    if (!s.enabled)
        return s.checked == Qt::Checked ? 'x' : '-';
    if (s.checked == Qt::PartiallyChecked)
        return 'm';
    return s.checked == Qt::Checked ? '*' : '+';
}

// Makes a new action for each question, so a tick or visibility left by one row cannot reach the
// next. The Item has to stay alive during the call, because the state handed to validate() points
// at its action.
char signOf(RZPDFDocDisplay *view, const QString &command, int tag = 0)
{
    Item item(command, tag);
    return signOf(view, &item.action);
}

// Three Letter pages with two pictures on the first, in the given state.
struct Fixture {
    // Takes over the document that fixtureIn() opened. The pointer from view() is borrowed from
    // the window, so the Fixture must be kept while the view is in use.
    std::unique_ptr<ViewWindow> window;
    // The two pictures, kept so that the selecting states can name them. In the Empty state the
    // page they were placed on has been removed from the document, and nothing selects them.
    RZPDFImprintPtr first, second;
    RZPDFDocDisplay *view() const { return window->view(); }
};

// Builds the document first, then the window, then the tool and the selection. It returns null
// when encrypting yields no bytes or the document does not open, and leaves it to the caller to
// decide whether that is a failure.
std::unique_ptr<Fixture> fixtureIn(State state)
{
    // Done before the window is made, so that view settings changed by an earlier state or test do
    // not decide the signs of this one.
    viewtest::resetViewPreferences();
    QByteArray pdf = viewtest::numberedPages(3);
    // Both states are encrypted with an owner password and an empty user password, so the file
    // opens without the owner password being given. ReadOnly adds the restrictions. In the table,
    // Locked has the signs of Nothing and ReadOnly those of One, except that enterOwnerPassword:
    // is enabled in both.
    if (state == Locked || state == ReadOnly) {
        const QStringList restrictions = state == ReadOnly
            ? QStringList{QStringLiteral("--modify=none"), QStringLiteral("--extract=n")}
            : QStringList{};
        pdf = ledrintest::PdfFixtureBuilder::encryptWithQpdf(pdf, QString(), QStringLiteral("owner"), 256, true,
                                                             restrictions);
        // An empty result means that encrypting did not work. Returning here keeps the empty bytes
        // from being opened as a document.
        if (pdf.isEmpty())
            return nullptr;
    }
    auto document = viewtest::openDocument(pdf);
    if (!document)
        return nullptr;
    auto f = std::make_unique<Fixture>();
    RZPDFPage *page = document->pageAtIndex(0).get();
    // The pictures are 100 points square and lie side by side, from x 100 to 200 and from 300 to
    // 400, so they do not overlap.
    f->first = viewtest::placePicture(page, Qt::red, QRectF(100, 100, 100, 100));
    f->second = viewtest::placePicture(page, Qt::blue, QRectF(300, 100, 100, 100));
    // The pages go only after the pictures are placed, because placing needs a page. Removing
    // index 0 moves the remaining pages down, so the loop asks for the count again each time and
    // ends at zero.
    if (state == Empty)
        while (document->pageCount() > 0)
            document->removePageAtIndex(0);
    // The document moves into the window here and the local pointer is empty from now on. Later
    // steps have to go through the view.
    f->window = std::make_unique<ViewWindow>(std::move(document), 0, QSize(800, 600), false);
    RZPDFDocDisplay *view = f->view();
    // Fixed settings for the snapping rows: guides on gives '*' for toggleSnapToGuides:, grid off
    // gives '+' for toggleSnapToGrid:. The grid has to be off, since snapping to it disables the
    // guides item.
    view->guides().setSnapToGuides(true);
    view->guides().setSnapToGrid(false);
    RZPDFDocDisplayPalette &palette = view->toolPalette();
    // The selecting tool is the starting point for all states. It is why toolEdit: is ticked
    // wherever there are pages, except in the Text column.
    palette.setPaletteItemSelects();
    switch (state) {
    case Text:
        // The text tool replaces the selecting tool before the range is set. That moves the tick
        // from toolEdit: to toolSelectText: in this column.
        palette.setPaletteItemFillsFormAndSelectsText();
        view->selection().setTextRange({0, 0, 0, 3});
        break;
    // ReadOnly selects an object as One does, so the two columns differ only by what the
    // encryption changes.
    case One:
    case ReadOnly:
        view->selection().select({f->first});
        break;
    case Several:
        view->selection().select({f->first, f->second});
        break;
    // Empty, Nothing and Locked go on without a selection.
    default:
        break;
    }
    return f;
}

class MenuValidationTest : public ::testing::Test {
protected:
    // paste: is expected to be disabled in each document state, but text on the clipboard enables
    // it. The clipboard belongs to the whole application, so what another test or program left
    // there has to go first.
    void SetUp() override { QApplication::clipboard()->clear(); }
};

// Works in two parts: first that each command with a rule has a row, then that each row gives its
// sign in each state. A mismatch does not stop the run, so one run lists all differing rows.
TEST_F(MenuValidationTest, EveryRowInEveryDocumentState)
{
    // Every command of the rules has a row here.
    std::map<QString, bool> covered;
    // Commands with rules start as not covered, and the rows then mark them. A row whose command
    // has no rule simply enters the map as covered, so this finds missing rows but not superfluous
    // ones.
    for (const QString &command : Validation::commandsWithRules())
        covered[command] = false;
    // Only the part before the bar counts, so "doCorrectOCRText:|ocrtext" covers
    // "doCorrectOCRText:".
    for (const Row &row : kRows)
        covered[QString::fromLatin1(row.command).section(QLatin1Char('|'), 0, 0)] = true;
    for (const auto &[command, isCovered] : covered)
        EXPECT_TRUE(isCovered) << qPrintable(command) << " has no row in this test";

    for (int state = 0; state < StateCount; ++state) {
        SCOPED_TRACE(kStateNames[state]);
        const auto f = fixtureIn(State(state));
        if (!f) {
            // A missing fixture is accepted only for the two encrypted states. For the others the
            // assertion ends the test, since there the document itself could not be made.
            ASSERT_TRUE(state == Locked || state == ReadOnly) << "fixture";
            continue; // qpdf missing
        }
        for (const Row &row : kRows) {
            // The shape and form items carry their tool as tag.
            const QString command = QString::fromLatin1(row.command);
            const int tag = command == QLatin1String("toolShapeItem:") ? 100
                : command == QLatin1String("toolFormItem:")            ? 10
                                                                       : 0;
            // The state number picks the sign out of the row, so a row with fewer than StateCount
            // signs would compare against the string's end or read past it.
            EXPECT_EQ(signOf(f->view(), command, tag), row.states[state]) << row.command;
        }
    }
}

// Three pages: one drawing an image object, one with text only, one with
// an inline image.
QByteArray imagePages()
{
    // Receives the object numbers of the pages, which are needed below to replace the first page's
    // dictionary.
    std::vector<int> pages;
    // The image data sits in the content stream itself, between ID and EI, so this page draws an
    // image without naming one in its resources. Two by two pixels of three bytes make the 12
    // bytes given here as 24 hex digits.
    const QByteArray inlineImage = "q 50 0 0 50 100 100 cm BI /W 2 /H 2 /BPC 8 /CS /RGB ID\n"
                                   + QByteArray::fromHex("00ff00ffff00000000ffff00") + "\nEI Q\n";
    // The three strings are the pages' contents in order. The first is empty because that page is
    // rewritten once the image object exists.
    ledrintest::RawPdfBuilder b = ledrintest::RawPdfBuilder::withPages(
        3, &pages, nullptr, {{}, "BT /F1 24 Tf 72 700 Td (Text) Tj ET", inlineImage});
    const int image = b.addStream(QByteArray::fromHex("00ff00ffff00000000ffff00"),
                                  "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
                                  "/ColorSpace /DeviceRGB >>");
    // The matrix scales the image's unit square to 100 by 50 points and puts its lower left corner
    // at (100, 600).
    const int content = b.addStream("q 100 0 0 50 100 600 cm /Im1 Do Q");
    // Replaces the whole dictionary of the first page, so that /Im1 resolves to the image object
    // and /Contents to the stream drawing it. /Parent is written out as object 2, so it depends on
    // the builder giving the page tree that number.
    b.set(pages[0], "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im1 "
                        + ledrintest::ref(image) + " >> >> /Contents " + ledrintest::ref(content) + " >>");
    return b.data();
}

// The menus are judged again after every command, page turns included: an
// item must not read the page's content (its objects and images) to be
// judged, the image items included: they ask whether the page draws images.
TEST_F(MenuValidationTest, JudgingTheItemsReadsNoPageContent)
{
    viewtest::resetViewPreferences();
    ViewWindow w(imagePages());
    // Taken after the window is open, so that only the page turns and the judging below are
    // measured. The count is kept for the class and not for one page, so a build on another page
    // would show as well.
    const quint64 builds = KWPDFPageContent::buildCount();
    // The first page comes up again at the end, which covers turning back to a page already shown.
    for (qint64 pageNo : {0, 1, 2, 0}) {
        w.view()->navigation().gotoPageNo(pageNo);
        const RZPDFPagePtr page = w.document()->pageAtIndex(int(pageNo));
        for (const Row &row : kRows) {
            // The sign is of no interest here, only what working it out touches.
            signOf(w.view(), QString::fromLatin1(row.command));
            // Asserted after each row so that the failure names the command that built the list.
            // Going on would blame the rows after it too.
            ASSERT_FALSE(page->isImprintListBuilt()) << row.command;
        }
    }
    EXPECT_EQ(KWPDFPageContent::buildCount(), builds);
}

// The image items follow what the page draws, also after an edit takes away
// or adds its only image.
TEST_F(MenuValidationTest, TheImageItemsFollowThePagesImages)
{
    viewtest::resetViewPreferences();
    ViewWindow w(imagePages());
    RZPDFDocDisplay *view = w.view();
    // One character for each of two image commands and one for the image submenu. The submenu is
    // asked with its represented object, since contextSubmenu: serves the arrange and highlight
    // submenus as well.
    const auto signs = [view] {
        return std::string{signOf(view, QStringLiteral("resampleImage:")),
                           signOf(view, QStringLiteral("deskewAndAdjustImage:")),
                           signOf(view, QStringLiteral("contextSubmenu:|image"))};
    };
    // Without an image the two commands are disabled, while the submenu is hidden but still
    // enabled, hence 'H' and not 'h'.
    const std::string drawn = "+++", none = "--H";
    for (const auto &[pageNo, expected] : std::vector<std::pair<qint64, std::string>>{{0, drawn}, {1, none}, {2, drawn}}) {
        view->navigation().gotoPageNo(pageNo);
        // The expected signs belong to one page, so the page turn must have made it the editing
        // page before they mean anything.
        ASSERT_EQ(view->editingPage(), w.document()->pageAtIndex(int(pageNo)));
        EXPECT_EQ(signs(), expected) << "page " << pageNo + 1;
    }

    // The only image taken away, then a picture placed.
    view->navigation().gotoPageNo(0);
    const RZPDFPagePtr page = view->editingPage();
    // Gets the imprint that stands for the image drawn by the page's own content, as opposed to a
    // picture placed on top.
    const RZPDFImprintPtr proxy = overlaytest::firstContentImage(*page);
    ASSERT_TRUE(proxy);
    ASSERT_TRUE(page->removeImprint(proxy));
    // There is no page turn between removing the image and asking again, so an answer remembered
    // from before the edit would show here.
    EXPECT_EQ(signs(), none);
    view->navigation().gotoPageNo(1);
    // The second page draws only text. The placed picture alone has to turn its signs from "--H"
    // to "+++".
    ASSERT_TRUE(viewtest::placePicture(view->editingPage().get(), Qt::red, QRectF(100, 100, 50, 50)));
    EXPECT_EQ(signs(), drawn);
}

// Judges the actions of the real context menu by the signs in kRows, then compares the menu's
// structure. The structure is the same in all states, because unsuitable items are hidden or
// disabled and not left out.
TEST_F(MenuValidationTest, TheContextMenuFollowsTheSameRows)
{
    // The Highlight submenu copies the shared highlight menu.
    QMenu shared;
    QAction *highlight = shared.addAction(QStringLiteral("Highlight"));
    platform::setActionSelector(highlight, QStringLiteral("setHighlightColor:"));
    shared.addSeparator();
    QAction *underline = shared.addAction(QStringLiteral("Underline"));
    platform::setActionSelector(underline, QStringLiteral("setHighlightColor:"));
    // A tag and data that the first item does not have, so that the checks at the end can tell
    // whether they were carried over to the copy.
    platform::setActionTag(underline, 5000);
    underline->setData(QStringLiteral("squiggles"));
    // Installed before setupContextMenu() runs, because the highlight submenu takes its items from
    // this menu.
    RZPDFDocDisplayContextMenu::setSharedHighlightMenu([&shared] { return &shared; });

    // Keyed by the full command, bar included, so that the rows for "contextSubmenu:|arrange" and
    // "contextSubmenu:|image" stay apart.
    std::map<QString, const char *> rows;
    for (const Row &row : kRows)
        rows[QString::fromLatin1(row.command)] = row.states;
    for (int state = 0; state < StateCount; ++state) {
        SCOPED_TRACE(kStateNames[state]);
        const auto f = fixtureIn(State(state));
        // Skipped without a message, since EveryRowInEveryDocumentState already fails for a state
        // that should have had a fixture.
        if (!f)
            continue;
        RZPDFDocDisplayContextMenu &context = RZPDFDocDisplayContextMenu::of(*f->view());
        QMenu *menu = context.setupContextMenu();
        ASSERT_TRUE(menu);
        EXPECT_EQ(context.setupContextMenu(), menu) << "built once";

        // Structure: the table's items, separators and submenus in order.
        QStringList seen;
        // A std::function, because the lambda calls itself for submenus. It returns nothing, as
        // ASSERT_TRUE requires. A failing assertion leaves only the current level, and the list in
        // seen then comes out short and fails the comparison as well.
        std::function<void(QMenu *)> walk = [&](QMenu *m) {
            for (QAction *a : m->actions()) {
                if (a->isSeparator()) {
                    seen << QStringLiteral("-");
                    continue;
                }
                const QString selector = platform::actionSelector(a);
                const QString represented = a->data().toString();
                seen << selector;
                // Items of the highlight submenu are the shared menu's rows.
                const bool inHighlight = m == context.contextHighlightSubmenu()->menu();
                // The data of a highlight item, such as "squiggles", is not part of a command in
                // kRows, so those items are looked up by selector alone. For other items the data
                // completes the key, as in "cropImage:|image".
                const QString key = represented.isEmpty() || inHighlight ? selector : selector + '|' + represented;
                // Has to come before the lookup below: rows[key] would insert a null pointer for
                // an unknown key and then be indexed.
                ASSERT_TRUE(rows.count(key)) << qPrintable(key);
                EXPECT_EQ(signOf(f->view(), a), rows[key][state]) << qPrintable(key);
                // A submenu shows up as its own selector, then its items, then ">". The highlight
                // submenu gives "contextSubmenu:", "setHighlightColor:", "-",
                // "setHighlightColor:", ">".
                if (a->menu()) {
                    walk(a->menu());
                    seen << QStringLiteral(">");
                }
            }
        };
        walk(menu);
        const QStringList expected = {
            "cut:", "copy:", "paste:", "delete:", "-", "editNote:", "deleteNote:", "-", "newFromSelection:",
            "addBookmarkEntry:", "addLinkFromSelection:", "doCorrectOCRText:", "lookUpWord:", "-", "insertImage:",
            "insertBlankPage:", "-",
            "contextSubmenu:", "moveForward:", "moveToFront:", "moveBackward:", "moveToBack:", "-", "lockSelection:",
            "unlockAll:", ">", "contextSubmenu:", "setHighlightColor:", "-", "setHighlightColor:", ">",
            "contextSubmenu:", "makeTransparent:", "cropImage:", "adjustImage:", "resampleImage:",
            "deskewAndAdjustImage:", "expandImage:", ">", "-", "rotateLeft:", "rotateRight:", "-", "goToPage:"};
        EXPECT_EQ(seen, expected);
        // Copies keep the command, tag and represented object of the shared item.
        const QList<QAction *> copies = context.contextHighlightSubmenu()->menu()->actions();
        // Highlight, the separator and Underline, which puts Underline at index 2 for the checks
        // below.
        ASSERT_EQ(copies.size(), 3);
        EXPECT_EQ(platform::actionTag(copies.at(2)), 5000);
        EXPECT_EQ(copies.at(2)->data().toString(), QStringLiteral("squiggles"));
        EXPECT_TRUE(copies.at(2)->shortcut().isEmpty());
    }
    RZPDFDocDisplayContextMenu::setSharedHighlightMenu({});
}

TEST_F(MenuValidationTest, AlignmentShowsTheSelectionsCommonValue)
{
    viewtest::resetViewPreferences();
    auto document = viewtest::openDocument(viewtest::numberedPages(1));
    ASSERT_TRUE(document);
    RZPDFPage *page = document->pageAtIndex(0).get();
    QTextDocument text;
    text.setPlainText(QStringLiteral("Words"));
    // Both imprints come from the same text. The signs below hold only if aligning one of them
    // leaves the other as it was.
    auto left = RZPDFTextImprint::imprintWithTextStorage(&text, page);
    auto centred = RZPDFTextImprint::imprintWithTextStorage(&text, page);
    ASSERT_TRUE(left && centred);
    // The current number of imprints as index appends the new one at the end.
    page->insertImprint(left, int(page->imprints().size()));
    page->insertImprint(centred, int(page->imprints().size()));
    centred->align(RZTextAlignment::Center);
    ViewWindow window(std::move(document), 0, QSize(800, 600), false);
    RZPDFDocDisplay *view = window.view();
    view->toolPalette().setPaletteItemSelects();
    const QStringList items{"alignLeft:", "alignCenter:", "alignRight:", "alignJustified:"};
    // Gives the signs in the order left, centre, right, justified.
    const auto signs = [&] {
        QString s;
        for (const QString &item : items)
            s += QLatin1Char(signOf(view, item));
        return s;
    };
    // A natural alignment counts as left.
    view->selection().select({left});
    EXPECT_EQ(signs(), QStringLiteral("*+++"));
    view->selection().select({centred});
    EXPECT_EQ(signs(), QStringLiteral("+*++"));
    view->selection().select({left, centred});
    // With differing alignments all four items are mixed, including right and justified, which
    // neither imprint has.
    EXPECT_EQ(signs(), QStringLiteral("mmmm"));
    view->selection().selectNone();
    // Without a selection there is no common value, so the items are disabled and lose their
    // ticks.
    EXPECT_EQ(signs(), QStringLiteral("----"));
    EXPECT_EQ(signOf(view, QStringLiteral("underline:")), '-');
}

TEST_F(MenuValidationTest, RowsThatTurnOnOneFact)
{
    // Each case opens a new window, lets set bring about the one fact, and then compares the
    // listed commands only.
    struct Case {
        const char *name;
        int pages;
        std::function<void(RZPDFDocDisplay *, RZPDFDocument *)> set;
        std::vector<std::pair<const char *, char>> expected;
    };
    const auto artifactsOnlyOf = [](const char *subtype) {
        return [subtype](RZPDFDocDisplay &, const QString &asked, bool) { return asked == QLatin1String(subtype); };
    };
    const std::vector<Case> cases = {
        {"15 pages are looked at", 15, [&](RZPDFDocDisplay *, RZPDFDocument *) {
             // Only headers are reported, so the two header commands are enabled while watermark
             // and footer stay disabled. This shows that the rule asks for each subtype
             // separately. With 16 pages, all five are enabled without a replaced search.
             Validation::neighbours().hasArtifacts = artifactsOnlyOf("Header");
         },
         {{"removeWatermark:", '-'}, {"removePageHeader:", '+'}, {"removeDocumentHeader:", '+'},
          {"removePageFooter:", '-'}, {"removeDocumentFooter:", '-'}}},
        {"16 pages are not", 16, [](RZPDFDocDisplay *, RZPDFDocument *) {},
         {{"removeWatermark:", '+'}, {"removePageHeader:", '+'}, {"removePageFooter:", '+'},
          {"removeDocumentHeader:", '+'}, {"removeDocumentFooter:", '+'}}},
        {"rectangular text: no correcting; redacting by the rectangle tool", 1,
         [](RZPDFDocDisplay *view, RZPDFDocument *) {
             view->toolPalette().setPaletteItemFillsFormAndSelectsText();
             view->selection().setTextRange({0, 0, 0, 3});
             // Set on top of the text range. The same range without a rectangle enables correcting
             // and redacting in the table's Text column, so the difference comes from this line.
             // Copying stays possible.
             view->selection().setRectCharSelection({0, QRectF(50, 50, 200, 100)});
         },
         {{"correctText:", '-'}, {"redactBlock:", '-'}, {"redactErase:", '-'}, {"copy:", '+'}}},
        {"a selection rectangle with its tool", 1,
         [](RZPDFDocDisplay *view, RZPDFDocument *) {
             view->toolPalette().setPaletteItemSelectsRect();
             view->selection().setSelectionRect(QRectF(50, 50, 200, 100));
             // The rectangle and the fact that there is one are set by separate calls, and this
             // case sets both.
             view->selection().setHasSelectionRect(true);
         },
         {{"redactBlock:", '+'}, {"cropPageToSelection:", '+'}, {"cropDocumentToSelection:", '+'}, {"copy:", '+'},
          {"correctText:", '-'}}},
        {"signed and edited: no saving", 1,
         [](RZPDFDocDisplay *, RZPDFDocument *document) {
             // Valid signatures together with an unsaved change. Saving in place is disabled, but
             // saving under another name is still offered.
             document->setHasValidDigitalSignatures(true);
             document->updateChangeCount(platform::Document::ChangeDone);
         },
         {{"saveDocument:", '-'}, {"saveDocumentAs:", '+'}, {"share:", '-'}}},
        {"snapping to the grid rules out the guides", 1,
         [](RZPDFDocDisplay *view, RZPDFDocument *) {
             view->guides().setSnapToGrid(true);
             // Guides are switched on as well, yet the expected '-' wants their item disabled and
             // without a tick: the grid takes precedence.
             view->guides().setSnapToGuides(true);
         },
         {{"toggleSnapToGrid:", '*'}, {"toggleSnapToGuides:", '-'}}},
        {"facing pages, right to left", 2,
         [](RZPDFDocDisplay *view, RZPDFDocument *) {
             view->zooming().setFacingPagesView();
             // In the single page layout of the main table pagesRightToLeft: is disabled. Here,
             // with facing pages, it is enabled and shows its tick.
             view->setPagesRightToLeft(true);
         },
         {{"pagesRightToLeft:", '*'}, {"setFacingPagesView:", '*'}, {"setPageView:", '+'}}},
        {"copied objects can be pasted", 1,
         [](RZPDFDocDisplay *, RZPDFDocument *) {
             auto *mime = new QMimeData;
             mime->setText(QStringLiteral("words"));
             // The clipboard takes ownership of the mime data, so it is not deleted here. Plain
             // text is enough to enable paste:.
             QApplication::clipboard()->setMimeData(mime);
         },
         {{"paste:", '+'}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        viewtest::resetViewPreferences();
        ViewWindow window(viewtest::numberedPages(c.pages), 0, QSize(800, 600), false);
        c.set(window.view(), window.document());
        for (const auto &[command, sign] : c.expected)
            EXPECT_EQ(signOf(window.view(), QString::fromLatin1(command)), sign) << command;
        // The replaced search and the clipboard outlive the window, so both are put back before
        // the next case. The checks above do not leave the loop when they fail, so this is reached
        // after them.
        Validation::neighbours() = {};
        QApplication::clipboard()->clear();
    }
}

} // namespace
