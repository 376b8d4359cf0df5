/*
 * Decides whether a toolbar button is enabled by looking up its item's identifier in a table of
 * rules and asking the rule found there about the view. validate() reads the identifier and the
 * segment from the action's properties, gets an Answer through validateToolbarItem(), and combines
 * the item's flag with the flag of the one segment the button stands for. No answer is stored, so
 * each validation works from the view's state at that moment.
 */
#include "view/RZPDFDocDisplayToolbarValidation.h"
#include "view/RZPDFDocDisplayEditor.h"

#include "model/RZPDFDocument.h"
#include "platform/ActionState.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayZooming.h"
#include "view/RZPDFDocDisplayNavigation.h"
#include "view/RZPDFDocDisplayInputHandler.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QAction>
#include <QHash>

namespace {

using Answer = RZPDFDocDisplayToolbarValidation::Answer;
using Rule = Answer (*)(RZPDFDocDisplay &view);

bool flowingTextSelection(RZPDFDocDisplay &view)
{
    const RZPDFDocDisplaySelection &s = view.selection();
    // A negative page in rectCharSelection() means there is no rectangular selection, so the text
    // selection must be the flowing one.
    return s.hasTextSelection() && s.rectCharSelection().page < 0;
}

Answer single(bool enabled)
{
    // The flag is given twice, for the item and for segment 0, so an action with any other segment
    // is disabled under such a rule.
    return {enabled, {enabled}};
}

// Page up and down by the scrolling when it is continuous, else by the
// pages shown: in the facing view the pair of the last pages ends it.
Answer pageUpDown(RZPDFDocDisplay &view)
{
    if (view.layout().continuous) {
        // View coordinates grow upwards: the document's start is at the top.
        const QRectF visible = view.visibleRect();
        const QRectF bounds = view.bounds();
        // QRectF::bottom() is the larger y, here the edge at the document's start. With bounds
        // from 0 to 1000 and 200 to 999.5 visible, the answer is {false, true}: the one unit of
        // slack counts the start as reached, while more remains below.
        return {true, {bounds.bottom() > visible.bottom() + 1, visible.top() > bounds.top()}};
    }
    const RZPDFDocument *document = view.document();
    const qint64 n = document ? document->pageCount() : 0;
    const qint64 s = view.startingPageInView();
    bool down = false;
    if (view.layout().viewState == 0) {
        down = s < n - 1;
    } else if (view.layout().viewState == 1) {
        // Page 0 stands alone and pairs begin at odd indices, so e is the first page of the pair
        // holding s. With n = 5 the last pair is 3 and 4: s = 4 gives e = 3, and 3 < 3 ends
        // paging. With n = 6, s = 3 still passes, since 3 < 5.
        const qint64 e = s % 2 ? s : s - 1;
        down = e < n - 1 - n % 2;
    }
    return {true, {s > 0, down}};
}

const QHash<QString, Rule> &rules()
{
    static const QHash<QString, Rule> table{
        {QStringLiteral("toolbarPageUpDown"), &pageUpDown},
        {QStringLiteral("toolbarZoom"),
         [](RZPDFDocDisplay &view) { return Answer{true, {view.zooming().isZoomOutOK(), view.zooming().isZoomInOK()}}; }},
        {QStringLiteral("toolbarNavigation"),
         [](RZPDFDocDisplay &view) {
             const RZPDFDocDisplayNavigation &n = view.navigation();
             return Answer{true, {n.canNavigateBack(), n.canNavigateForward()}};
         }},
        {QStringLiteral("toolbarCrop"),
         [](RZPDFDocDisplay &view) { return single(view.editingPage() && view.selection().hasSingleImageSelected()); }},
        {QStringLiteral("toolbarAdjust"),
         [](RZPDFDocDisplay &view) { return single(view.editingPage() && view.selection().hasSingleImageSelected()); }},
        {QStringLiteral("toolbarCorrectText"),
         [](RZPDFDocDisplay &view) { return single(view.editingPage() && flowingTextSelection(view)); }},
        // Redacting needs no editing page.
        {QStringLiteral("toolbarRedactBlock"),
         [](RZPDFDocDisplay &view) {
             const RZPDFDocDisplaySelection &s = view.selection();
             return single(flowingTextSelection(view)
                           || (s.hasSelectionRect() && view.tool().selects() == RZPDFDocDisplayInputHandler::Selects::Rectangle));
         }},
        {QStringLiteral("toolbarRedactErase"),
         [](RZPDFDocDisplay &view) {
             const RZPDFDocDisplaySelection &s = view.selection();
             return single(flowingTextSelection(view)
                           || (s.hasSelectionRect() && view.tool().selects() == RZPDFDocDisplayInputHandler::Selects::Rectangle));
         }},
        {QStringLiteral("toolbarInsertImage"), [](RZPDFDocDisplay &) { return single(true); }},
        {QStringLiteral("toolbarRotateLeft"),
         [](RZPDFDocDisplay &view) { return single(view.editor().okToRotate()); }},
        {QStringLiteral("toolbarRotateRight"),
         [](RZPDFDocDisplay &view) { return single(view.editor().okToRotate()); }},
        {QStringLiteral("toolbarPrint"), [](RZPDFDocDisplay &view) { return single(view.editingPage() != nullptr); }},
        // Sharing hands over the saved file.
        {QStringLiteral("toolbarShare"),
         [](RZPDFDocDisplay &view) {
             const RZPDFDocument *document = view.document();
             // With no segments set, validate() goes by the enabled flag alone, whatever segment
             // the action carries.
             return Answer{document && !document->fileUrl().isEmpty(), {}};
         }},
    };
    return table;
}

} // namespace

RZPDFDocDisplayToolbarValidation::Answer RZPDFDocDisplayToolbarValidation::validateToolbarItem(
    RZPDFDocDisplay &view, const QString &identifier)
{
    // value() gives a null pointer for an identifier not in the table, and the default Answer then
    // leaves the item enabled.
    const Rule rule = rules().value(identifier);
    return rule ? rule(view) : Answer{};
}

const char *RZPDFDocDisplayToolbarValidation::identifierProperty()
{
    return "rzToolbarItemIdentifier";
}

const char *RZPDFDocDisplayToolbarValidation::segmentProperty()
{
    return "rzToolbarSegment";
}

bool RZPDFDocDisplayToolbarValidation::validate(RZPDFDocDisplay &view, platform::ActionState &state)
{
    const QString identifier = state.action ? state.action->property(identifierProperty()).toString() : QString();
    if (identifier.isEmpty())
        return false;
    const Answer answer = validateToolbarItem(view, identifier);
    // An action without the segment property reads as 0, which is the entry that single() fills.
    const int segment = state.action->property(segmentProperty()).toInt();
    // The sign is tested before the cast, as a negative segment would turn into a huge index. A
    // segment beyond the rule's entries disables the button.
    state.enabled = answer.enabled
        && (answer.segments.empty() || (segment >= 0 && size_t(segment) < answer.segments.size()
                                        && answer.segments[size_t(segment)]));
    return true;
}
