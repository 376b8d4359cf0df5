/*
 * Decides which menu commands are enabled, checked or hidden by looking up each command's selector
 * in a table of small rules. A validation call finds the rule, gathers the view's current state
 * into one Facts value, and lets the rule write straight into the caller's ActionState. Questions
 * the view cannot answer itself go to a shared set of callbacks, which have to be installed before
 * the rules that ask them can say yes. The rules keep nothing between calls, so each answer
 * reflects the view at that moment.
 */
#include "editing/RZPDFDocDisplayMenuValidation.h"

#include "editing/RZPDFDocDisplayArrangement.h"
#include "editing/RZPDFDocDisplayAttributes.h"
#include "editing/RZPDFDocDisplayContextMenu.h"
#include "editing/RZPDFDocDisplayAttachments.h"
#include "editing/RZPDFDocDisplayPages.h"
#include "editing/RZPDFDocDisplayTextEditing.h"
#include "editing/RZPDFDocDisplayTextMarkup.h"
#include "kwpdf/KWPDFDocument.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFAnnotation.h"
#include "platform/ActionState.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayDrawing.h"
#include "view/RZPDFDocDisplayGuides.h"
#include "view/RZPDFDocDisplayZooming.h"
#include "view/RZPDFDocDisplayNavigation.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "editing/RZPDFDocDisplayPasteboard.h"
#include "view/RZPDFDocDisplaySaving.h"
#include "view/RZPDFDocDisplaySelection.h"
#include "view/RZPDFExtVarsDocDisplay.h"

#include <QAction>
#include <QHash>
#include <QMenu>

#include <vector>

namespace {

// What a row reads, derived once per item.
struct Facts {
    // Both references are borrowed for the length of one validation. They must stay the first two
    // members, in this order, because validate() fills them by position.
    RZPDFDocDisplay &view;
    platform::ActionState &state;
    // Null when the view has no document; pageCount is then 0 and editingPage false, so rules that
    // test only those need no null check.
    RZPDFDocument *document = nullptr;
    int pageCount = 0;
    // Implies at least one page and a non-null editing page in the view.
    bool editingPage = false;
    // Objects may be copied, cut, deleted and arranged.
    bool objectsActive = false;

    RZPDFDocDisplaySelection &selection() const { return view.selection(); }
    RZPDFDocDisplayPalette &palette() const { return view.toolPalette(); }
    bool hasPages() const { return pageCount > 0; }
    bool textSelection() const { return selection().hasTextSelection(); }
    // A flowing run of characters, not a rectangle of text.
    bool flowingTextSelection() const { return textSelection() && selection().rectCharSelection().page < 0; }
    // A selection rectangle counts only while a tool that selects rectangles is active; one left
    // over from an earlier tool does not enable anything.
    bool rectangleWithItsTool() const
    {
        return selection().hasSelectionRect() && palette().paletteItemSelectsRect();
    }
    // The font commands apply: a box is edited in place or selected text
    // objects have fonts.
    bool fontManagerEnabled() const
    {
        return RZPDFDocDisplayTextEditing::of(view).editedBox() || RZPDFDocDisplayAttributes::of(view).hasSelectedText();
    }
    // The string stored in the action's data lets a rule treat a context-menu item differently
    // from other items with the same selector. It is empty when the state carries no action.
    QString representedObject() const { return state.action ? state.action->data().toString() : QString(); }
    // Looks at the front of the selection only. The result is null both for an empty selection and
    // when the first object is not an annotation, even if later ones are.
    std::shared_ptr<RZPDFAnnotation> firstSelectedAnnotation() const
    {
        const RZPDFImprintList &selected = selection().selection();
        return selected.empty() ? nullptr : std::dynamic_pointer_cast<RZPDFAnnotation>(selected.front());
    }
    void check(bool on) const { state.checked = on ? Qt::Checked : Qt::Unchecked; }
};

using Rule = void (*)(Facts &f);

// Selectors in one row share one rule; a rule that has to tell them apart reads state.selector.
struct Row {
    std::vector<const char *> selectors;
    Rule rule;
};

// Calling an empty std::function throws, so a callback that was not installed is caught here and
// answers false.
bool neighbourSays(const std::function<bool(const RZPDFDocDisplay &)> &question, const RZPDFDocDisplay &view)
{
    return question && question(view);
}

// The callback receives the same state the rule is filling, so it can write to it as well. The
// rules that call this assign the returned value to enabled afterwards, which overrides whatever
// the callback put there.
bool sidebarValidates(Facts &f)
{
    const auto &ask = RZPDFDocDisplayMenuValidation::neighbours().sidebarValidates;
    return ask && ask(f.view, f.state.selector, f.state);
}

bool thumbnailPagesPicked(const Facts &f)
{
    return neighbourSays(RZPDFDocDisplayMenuValidation::neighbours().pagesPickedInThumbnails, f.view);
}

// Decorations on few pages are looked for; on many the removal is offered
// without looking, as looking would take long.
constexpr int pagesSearchedForArtifacts = 15;

// With 15 pages the callback is asked; with 16 the answer is true at once, even if no callback is
// installed. The limit goes by the document's page count also when only the selected pages are
// meant.
bool artifactsFound(Facts &f, const char *subtype, bool wholeDocument)
{
    if (f.pageCount > pagesSearchedForArtifacts)
        return true;
    const auto &ask = RZPDFDocDisplayMenuValidation::neighbours().hasArtifacts;
    return ask && ask(f.view, QString::fromLatin1(subtype), wholeDocument);
}

// The image items of the context menu hide rather than show disabled.
void hideImageItemWhenDisabled(Facts &f)
{
    // Reads state.enabled, so a rule must set that before calling this. Items whose data does not
    // start with "image" keep the hidden flag they came with.
    if (f.representedObject().startsWith(QLatin1String("image")))
        f.state.hidden = !f.state.enabled;
}

// Alignment values of the four commands.
int alignmentValue(const QString &selector)
{
    // The numbers must match what selectionAlignment() reports, since the alignment rule compares
    // the two directly. Left, and any selector not named here, gives 0.
    if (selector == QLatin1String("alignRight:"))
        return 1;
    if (selector == QLatin1String("alignCenter:"))
        return 2;
    if (selector == QLatin1String("alignJustified:"))
        return 3;
    return 0;
}

// clang-format off
const Row kRows[] = {
    {{"navigateBack:"}, [](Facts &f) { f.state.enabled = f.view.navigation().canNavigateBack(); }},
    {{"navigateForward:"}, [](Facts &f) { f.state.enabled = f.view.navigation().canNavigateForward(); }},
    {{"pageUp:", "moveToBeginningOfDocument:"}, [](Facts &f) { f.state.enabled = f.view.navigation().isPageUpOK(); }},
    {{"pageDown:", "moveToEndOfDocument:"}, [](Facts &f) { f.state.enabled = f.view.navigation().isPageDownOK(); }},
    // A signed document keeps its signatures valid only unchanged.
    {{"saveDocument:"}, [](Facts &f) {
        // The document's own validation runs only after the signature test has passed, so it can
        // refine an enabled item but cannot turn saving back on for a signed document.
        f.state.enabled = f.document && !f.document->hasValidDigitalSignatures();
        if (f.state.enabled && f.document->respondsTo(f.state.selector))
            f.document->validate(f.state.selector, f.state);
    }},
    {{"saveDocumentAs:"}, [](Facts &f) { f.state.enabled = f.hasPages(); }},
    {{"revertDocumentToSaved:"}, [](Facts &f) { f.state.enabled = f.document && !f.document->fileUrl().isEmpty(); }},
    {{"mailDocument:", "mailFlattenedDocument:", "exportDocument:", "saveToEvernote:", "printDocument:",
      "doCreateFormFields:", "goToPage:", "insertPageNumbers:", "insertLineNumbers:", "startSpeaking:"},
     [](Facts &f) { f.state.enabled = f.hasPages(); }},
    {{"stopSpeaking:"}, [](Facts &f) { f.state.enabled = f.hasPages() && f.view.saving().isSpeaking(); }},
    // Shared from the toolbar only.
    {{"share:"}, [](Facts &f) { f.state.enabled = false; }},
    {{"viewPageNumbers:"}, [](Facts &f) { f.state.enabled = true; f.check(f.view.drawing().showPageNumbers()); }},
    {{"highlightFormFields:"}, [](Facts &f) { f.state.enabled = f.hasPages(); f.check(f.view.drawing().highlightFormFields()); }},
    {{"highlightLinks:"}, [](Facts &f) { f.state.enabled = f.hasPages(); f.check(f.view.drawing().highlightLinks()); }},
    {{"addLinkFromSelection:"}, [](Facts &f) {
        // Selected text is enough by itself. Selected objects qualify only when no form widget is
        // among them.
        f.state.enabled = f.textSelection()
            || (f.selection().hasSelection() && !RZPDFDocDisplayContextMenu::selectionContainsWidget(f.view));
    }},
    {{"doOCR:", "doOCRDocument:"}, [](Facts &f) {
        f.state.enabled = f.hasPages() && neighbourSays(RZPDFDocDisplayMenuValidation::neighbours().pageNeedsOCR, f.view);
    }},
    {{"removeOCRLayerOnly:", "removeOCRLayerOnlyInWholeDocument:", "performAltFindPanelAction:"},
     [](Facts &f) { f.state.enabled = true; }},
    // Hidden in the context menu unless the selection is recognised text.
    {{"doCorrectOCRText:"}, [](Facts &f) {
        // The tests run from left to right, so the recognised-text callback is asked only when a
        // modifiable document has a flowing text selection.
        f.state.enabled = f.document && f.document->canModify() && f.flowingTextSelection()
            && neighbourSays(RZPDFDocDisplayMenuValidation::neighbours().selectionIsOCRText, f.view);
        // Only the item carrying exactly this data string is hidden; the same command elsewhere is
        // merely disabled.
        if (f.representedObject() == QLatin1String("ocrtext"))
            f.state.hidden = !f.state.enabled;
    }},
    {{"toggleOCRLayer:"}, [](Facts &f) {
        f.state.enabled = true;
        f.check(neighbourSays(RZPDFDocDisplayMenuValidation::neighbours().showsOCRLayer, f.view));
    }},
    {{"addBookmark:", "resetTabOrder:", "newFromSelection:"}, [](Facts &f) { f.state.enabled = f.editingPage; }},
    {{"removeBookmarkEntry:", "demoteBookmarkEntry:", "promoteBookmarkEntry:"}, [](Facts &f) {
        // The sidebar is not consulted unless the bookmarks are showing, so its judgement of some
        // other list cannot enable these commands.
        f.state.enabled = neighbourSays(RZPDFDocDisplayMenuValidation::neighbours().showsBookmarks, f.view)
            && sidebarValidates(f);
    }},
    {{"addBookmarkEntry:", "pasteThumbs:"}, [](Facts &f) { f.state.enabled = sidebarValidates(f); }},
    {{"toggleShowGrid:"}, [](Facts &f) { f.state.enabled = true; f.check(f.view.drawing().viewGrid()); }},
    {{"toggleSnapToGrid:"}, [](Facts &f) { f.state.enabled = true; f.check(f.view.guides().snapToGrid()); }},
    // Snapping to the grid wins over the guides.
    {{"toggleSnapToGuides:"}, [](Facts &f) {
        // With both settings on, the item is disabled and unchecked although the guides setting
        // itself stays on; once the grid is switched off the check mark comes back.
        f.state.enabled = !f.view.guides().snapToGrid();
        f.check(f.view.guides().snapToGuides() && !f.view.guides().snapToGrid());
    }},
    {{"toggleShowFormNumbers:"}, [](Facts &f) { f.state.enabled = true; f.check(f.view.drawing().viewFormNumbers()); }},
    {{"centerSelectionInVisibleArea:"}, [](Facts &f) { f.state.enabled = f.objectsActive || f.textSelection(); }},
    {{"delete:", "cut:", "moveForward:", "moveToFront:", "moveBackward:", "moveToBack:", "lockSelection:"},
     [](Facts &f) { f.state.enabled = f.objectsActive; }},
    {{"copy:"}, [](Facts &f) { f.state.enabled = f.objectsActive || f.textSelection() || f.rectangleWithItsTool(); }},
    {{"paste:"}, [](Facts &f) {
        // Depends on the clipboard alone, not on the page or the selection.
        f.state.enabled = RZPDFDocDisplayPasteboard::clipboardCanPaste();
    }},
    {{"unlockAll:"}, [](Facts &f) { f.state.enabled = f.editingPage; }},
    {{"deleteThumbs:", "cutThumbs:", "copyThumbs:", "rotateThumbsLeft:", "rotateThumbsRight:", "newFromThumbsSelection:"},
     [](Facts &f) { f.state.enabled = thumbnailPagesPicked(f); }},
    {{"cropPageToSelection:", "cropDocumentToSelection:"}, [](Facts &f) { f.state.enabled = f.rectangleWithItsTool(); }},
    {{"deleteNote:"}, [](Facts &f) {
        // Requires a popup that already exists, whereas editNote: accepts an annotation that
        // merely supports one.
        const auto annotation = f.firstSelectedAnnotation();
        f.state.enabled = annotation && annotation->popup();
    }},
    {{"editNote:"}, [](Facts &f) {
        const auto annotation = f.firstSelectedAnnotation();
        f.state.enabled = annotation && annotation->supportsPopups();
    }},
    {{"selectAll:"}, [](Facts &f) {
        // With a tool that fills forms and selects text, a page is all that is needed. With other
        // tools the page must hold at least one object to select.
        if (f.palette().paletteItemFillsFormAndSelectsText()) {
            f.state.enabled = f.editingPage;
        } else {
            const RZPDFPagePtr page = f.editingPage ? f.view.editingPage() : nullptr;
            f.state.enabled = page && page->hasImprints();
        }
    }},
    {{"toolEdit:", "toolEditFine:", "toolSelectText:", "toolHighlightText:", "toolSelectRect:", "toolMeasurement:",
      "toolHand:", "toolText:", "toolNote:", "toolComment:", "toolCloud:", "toolURLLink:", "toolFileAttachment:",
      "toolSound:", "toolScribble:", "toolPolygon:", "toolShapeItem:", "toolFormItem:"},
     [](Facts &f) {
        f.state.enabled = f.editingPage;
        // The tag is passed along with the selector so that items sharing a selector can stand for
        // different palette states. A result of 0 never earns a check mark, even if the palette's
        // own state is 0 too.
        const int state = RZPDFDocDisplayPalette::paletteStateForAction(f.state.selector, f.state.tag);
        f.check(f.editingPage && state != 0 && state == f.palette().paletteState());
    }},
    {{"setHighlightColor:"}, [](Facts &f) {
        // The menu is recognised as the action's QObject parent, so the pop-up's actions must be
        // created as children of that menu. An action owned by something else falls back to
        // needing a text selection.
        const QMenu *menu = f.state.action ? qobject_cast<QMenu *>(f.state.action->parent()) : nullptr;
        const bool inPopUp = menu && menu->property(RZPDFDocDisplayMenuValidation::highlightPopUpProperty()).toBool();
        f.state.enabled = inPopUp || f.textSelection();
    }},
    {{"removeHighlightColor:"}, [](Facts &f) {
        const QMenu *menu = f.state.action ? qobject_cast<QMenu *>(f.state.action->parent()) : nullptr;
        const bool inPopUp = menu && menu->property(RZPDFDocDisplayMenuValidation::highlightPopUpProperty()).toBool();
        // Outside the pop-up, selected text is not enough: there must also be a highlight colour
        // to remove.
        f.state.enabled = inPopUp || (f.textSelection() && RZPDFDocDisplayTextMarkup::of(f.view).hasHighlightColor());
    }},
    {{"mergeImprintIntoPage:"}, [](Facts &f) {
        // Form objects are left out of the count, so a selection made up only of them keeps the
        // command disabled.
        f.state.enabled = f.editingPage && !RZPDFDocDisplayArrangement::of(f.view).selectedNonFormImprints().empty();
    }},
    // The context menu's submenus hide when none of their items applies.
    {{"contextSubmenu:"}, [](Facts &f) {
        // A submenu is shown or hidden, never greyed out. Kinds with neither prefix keep the
        // hidden flag they arrived with.
        f.state.enabled = true;
        const QString kind = f.representedObject();
        if (kind.startsWith(QLatin1String("highlight")))
            f.state.hidden = !f.textSelection();
        else if (kind.startsWith(QLatin1String("image")))
            f.state.hidden = !(f.editingPage && f.selection().hasSingleImageSelectedOrContainsImages());
    }},
    {{"cropImage:"}, [](Facts &f) {
        // Judged from the page's operators alone; the command itself finds
        // the locked page picture it crops.
        f.state.enabled = f.editingPage && f.selection().hasSingleImageSelectedOrContainsImages();
        hideImageItemWhenDisabled(f);
    }},
    {{"adjustImage:", "makeTransparent:", "expandImage:"}, [](Facts &f) {
        // Stricter than the cropping and resampling rules: an object that only contains images
        // does not count here.
        f.state.enabled = f.editingPage && f.selection().hasSingleImageSelected();
        hideImageItemWhenDisabled(f);
    }},
    {{"resampleImage:", "deskewAndAdjustImage:"}, [](Facts &f) {
        // Accepts a single image as well as an object with images inside it.
        f.state.enabled = f.editingPage && f.selection().hasSingleImageSelectedOrContainsImages();
        hideImageItemWhenDisabled(f);
    }},
    {{"convertToWatermark:"}, [](Facts &f) {
        const RZPDFDocDisplaySelection &s = f.selection();
        // Exactly one image, one text item or one stamp qualifies; the three tests are
        // alternatives.
        f.state.enabled = f.editingPage
            && (s.hasSingleImageSelected() || s.hasSingleTextItemSelected() || s.hasSingleStampSelected());
    }},
    {{"removeWatermark:"}, [](Facts &f) { f.state.enabled = artifactsFound(f, "Watermark", false); }},
    {{"removePageHeader:"}, [](Facts &f) { f.state.enabled = artifactsFound(f, "Header", false); }},
    {{"removePageFooter:"}, [](Facts &f) { f.state.enabled = artifactsFound(f, "Footer", false); }},
    {{"removeDocumentHeader:"}, [](Facts &f) { f.state.enabled = artifactsFound(f, "Header", true); }},
    {{"removeDocumentFooter:"}, [](Facts &f) { f.state.enabled = artifactsFound(f, "Footer", true); }},
    // Correcting needs a run of characters; redacting also takes a rectangle.
    {{"correctText:"}, [](Facts &f) { f.state.enabled = f.flowingTextSelection(); }},
    {{"redactBlock:", "redactErase:"}, [](Facts &f) {
        // Both kinds of selection are taken, so a rectangle of text counts only through its tool,
        // not as selected characters.
        f.state.enabled = f.flowingTextSelection() || f.rectangleWithItsTool();
    }},
    {{"makeWrap:", "toggleTextWrap:"}, [](Facts &f) {
        const RZPDFDocDisplayAttributes &attributes = RZPDFDocDisplayAttributes::of(f.view);
        // The check mark is set independently of enabled, so a disabled item can still show the
        // wrap of the selection.
        f.check(attributes.selectedWrap());
        // An empty list means that nothing selected has a wrap attribute to change.
        f.state.enabled = f.editingPage && !attributes.valuesOfSelection(RZPDFDocDisplayAttributes::Attribute::Wrap).isEmpty();
    }},
    {{"alignLeft:", "alignCenter:", "alignRight:", "alignJustified:"}, [](Facts &f) {
        // Values 0 to 3 name one alignment shared by the selection. A value of 4 matches none of
        // the four commands and is shown as the mixed state.
        const int common = RZPDFDocDisplayAttributes::of(f.view).selectionAlignment();
        const bool fonts = f.fontManagerEnabled();
        const bool textObjects = f.selection().hasAtLeastOneTextItemSelected();
        // With a common value of 2, alignCenter: is checked here, while alignLeft:, whose value is
        // 0, falls through to one of the unchecked cases below.
        if (common == alignmentValue(f.state.selector)) {
            f.state.checked = Qt::Checked;
            f.state.enabled = fonts || textObjects;
        } else if (fonts) {
            // With a common value of 4 all four commands arrive here and each shows the partial
            // mark, as long as the font commands apply.
            f.state.checked = common == 4 ? Qt::PartiallyChecked : Qt::Unchecked;
            f.state.enabled = true;
        } else {
            // Without the font commands a mixed value is not shown; the item is plainly unchecked
            // and enabled only if a text object is selected.
            f.state.checked = Qt::Unchecked;
            f.state.enabled = textObjects;
        }
    }},
    {{"underline:"}, [](Facts &f) {
        f.state.enabled = f.fontManagerEnabled();
        // Uses the enabled value set just above, so the two lines must keep their order.
        f.check(f.state.enabled && RZPDFDocDisplayAttributes::of(f.view).isSelectionUnderlined());
    }},
    {{"decreaseFontSize:", "increaseFontSize:"}, [](Facts &f) { f.state.enabled = f.fontManagerEnabled(); }},
    {{"pagesRightToLeft:"}, [](Facts &f) { f.state.enabled = f.view.layout().viewState == 1; f.check(f.view.layout().pagesRightToLeft); }},
    {{"zoomToFit:", "zoomToWidth:", "zoomActualSize:", "insertImage:", "insertBlankPage:", "createLinksFromURLs:",
      "resetForm:", "attachFiles:", "doLibrary:", "showJavaScriptConsole:"},
     [](Facts &f) { f.state.enabled = true; }},
    {{"zoomIn:"}, [](Facts &f) { f.state.enabled = f.view.zooming().isZoomInOK(); }},
    {{"zoomOut:"}, [](Facts &f) { f.state.enabled = f.view.zooming().isZoomOutOK(); }},
    {{"setPageView:"}, [](Facts &f) { f.state.enabled = true; f.check(f.view.layout().viewState == 0); }},
    {{"setFacingPagesView:"}, [](Facts &f) { f.state.enabled = true; f.check(f.view.layout().viewState == 1); }},
    {{"continuousScrolling:"}, [](Facts &f) { f.state.enabled = true; f.check(f.view.layout().continuous); }},
    {{"rotateLeft:", "rotateRight:", "flipHorizontal:", "flipVertical:"},
     [](Facts &f) { f.state.enabled = RZPDFDocDisplayPages::of(f.view).okToRotate(); }},
    // Only a document opened without its owner password can be unlocked further.
    {{"enterOwnerPassword:"}, [](Facts &f) {
        // The engine is null without a document, which ends the chain of tests below at its first
        // step.
        const auto engine = f.document ? f.document->pdfDocument() : nullptr;
        f.state.enabled = engine && engine->encryptKey() && engine->hasOwner() && !engine->isOwner();
    }},
    {{"saveAttachmentAs:", "openAttachment:", "previewAttachments:"},
     [](Facts &f) { f.state.enabled = RZPDFDocDisplayAttachments::selectionIncludesFileAttachments(f.view); }},
};
// clang-format on

const QHash<QString, Rule> &rules()
{
    // Built on the first call and kept from then on. The rows are set up during static
    // initialisation, so nothing may call this from another file's static initialiser, or an empty
    // table could be kept for good.
    static const QHash<QString, Rule> table = [] {
        QHash<QString, Rule> t;
        // A selector listed in two rows would take the rule of the later one, because insert
        // replaces an existing entry.
        for (const Row &row : kRows)
            for (const char *selector : row.selectors)
                t.insert(QString::fromLatin1(selector), row.rule);
        return t;
    }();
    return table;
}

} // namespace

QStringList RZPDFDocDisplayMenuValidation::commandsWithRules()
{
    // Walks the rows instead of the hash, whose iteration order is arbitrary, to keep table order.
    QStringList all;
    for (const Row &row : kRows)
        for (const char *selector : row.selectors)
            all.append(QString::fromLatin1(selector));
    return all;
}

bool RZPDFDocDisplayMenuValidation::hasRule(const QString &selector)
{
    // The match is exact and includes the colon: "copy:" has a rule, "copy" has none.
    return rules().contains(selector);
}

bool RZPDFDocDisplayMenuValidation::validate(RZPDFDocDisplay &view, platform::ActionState &state)
{
    // A missing key yields a null function pointer, and returning before anything is written
    // leaves the state untouched.
    const Rule rule = rules().value(state.selector);
    if (!rule)
        return false;
    // The facts build on one another: the document gives the page count, and the page count guards
    // the editing page. Keep this order when adding more.
    Facts f{view, state};
    f.document = view.document();
    f.pageCount = f.document ? f.document->pageCount() : 0;
    f.editingPage = f.pageCount > 0 && view.editingPage() != nullptr;
    const RZPDFDocDisplaySelection &selection = view.selection();
    // An object picked with the fine selection is held in the view's extra variables, which may be
    // absent, and not in the ordinary selection.
    const bool fineSelected = view.extVars() && view.extVars()->selectedInteractable.has_value();
    // The tool test applies to both kinds of selection, so objects that remain selected under a
    // form-filling tool do not enable cut or delete.
    f.objectsActive = (selection.hasCopyableSelection() || fineSelected)
        && !view.toolPalette().paletteItemFillsFormAndSelectsText();
    // Many rules set only enabled, so checked and hidden may still hold the caller's values
    // afterwards. A caller that reuses a state has to reset them itself.
    rule(f);
    return true;
}

RZPDFDocDisplayMenuValidation::Neighbours &RZPDFDocDisplayMenuValidation::neighbours()
{
    // One set serves all views, which is why each callback is handed the view it is asked about.
    static Neighbours n;
    return n;
}

const char *RZPDFDocDisplayMenuValidation::highlightPopUpProperty()
{
    // Whoever builds the pop-up must set this dynamic property to true on the QMenu itself, since
    // the highlight rules read it from there.
    return "rzHighlightPopUp";
}
