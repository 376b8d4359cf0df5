/*
 * Turns the text selection or the drawn rectangle into character ranges on one page, hands them to
 * RZPDFPageTextEdit and keeps the record it returns. Commands come in through the table filled in
 * the constructor, pass the permission check and end in correctText() or correctTextRectangle().
 * The view is brought up to date separately, by three notification handlers, so a change to the
 * document reaches the view the same way whether or not a command here began it. Both halves share
 * the view's selection and its palette item.
 */
#include "editing/RZPDFDocDisplayContentText.h"

#include "editing/RZPDFDocDisplayTextEditing.h"
#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/edits/RZPDFEditNotifications.h"
#include "model/imprints/RZPDFTextImprint.h"
#include "platform/ActionInfo.h"
#include "platform/Alert.h"
#include "platform/NotificationCenter.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplayPermissions.h"
#include "view/RZPDFDocDisplaySelection.h"
#include "view/RZPDFDocDisplayTextSelection.h"

#include <QAction>

using ledrin::RedactStyle;

using TextSelection = RZPDFDocDisplayTextSelection;
using Range = RZPDFPageTextEdit::Range;

// The view is also the QObject parent, so it deletes this object and the m_view reference needs no
// null check.
RZPDFDocDisplayContentText::RZPDFDocDisplayContentText(RZPDFDocDisplay &view) : QObject(&view), m_view(view)
{
    setObjectName(QStringLiteral("RZPDFDocDisplayContentText"));
    addCommands({
        {QStringLiteral("correctText:"),
         {[this](QAction *sender) { correctTextCommand(sender); },
          [this](platform::ActionState &s) { s.enabled = canCorrectText(); }}},
        {QStringLiteral("redactBlock:"),
         {[this](QAction *sender) { redactBlock(sender); }, [this](platform::ActionState &s) { s.enabled = canRedact(); }}},
        {QStringLiteral("redactErase:"),
         {[this](QAction *sender) { redactErase(sender); }, [this](platform::ActionState &s) { s.enabled = canRedact(); }}},
    });
    platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
    // A null sender subscribes to the notification from whichever object posts it, so each handler
    // has to filter with isOurs() before it touches the view.
    m_observers.push_back(center.addObserver(RZPDFEditRemovedNotification, nullptr,
                                             [this](const platform::Notification &note) { objectsRemoved(note); }));
    m_observers.push_back(center.addObserver(RZPDFEditPageTextChangedNotification, nullptr,
                                             [this](const platform::Notification &note) { pageTextChanged(note); }));
    m_observers.push_back(center.addObserver(RZPDFEditSelectNotification, nullptr,
                                             [this](const platform::Notification &note) { selectAfterEdit(note); }));
}

bool RZPDFDocDisplayContentText::canCorrectText() const
{
    // A character selection made by rectangle (page 0 or higher) rules the command out, even when
    // a text range is set as well.
    return m_view.selection().textRange().isSet() && m_view.selection().rectCharSelection().page < 0;
}

bool RZPDFDocDisplayContentText::canRedact() const
{
    if (canCorrectText())
        return true;
    // The rectangle counts only while the palette item that draws it is active; one left over from
    // earlier does not enable redaction.
    return m_view.selection().hasSelectionRect() && m_view.toolPalette().paletteItemSelectsRect();
}

void RZPDFDocDisplayContentText::correctTextCommand(QAction *)
{
    correctText(Kind::Correct);
}

void RZPDFDocDisplayContentText::redactBlock(QAction *)
{
    // The rectangle is tested first, so it wins when a text range is selected too. redactErase()
    // must keep the same order, and canRedact() the same condition.
    if (m_view.selection().hasSelectionRect() && m_view.toolPalette().paletteItemSelectsRect())
        correctTextRectangle(RedactStyle::BlackBox);
    else
        redactText(RedactStyle::BlackBox);
}

void RZPDFDocDisplayContentText::redactErase(QAction *)
{
    if (m_view.selection().hasSelectionRect() && m_view.toolPalette().paletteItemSelectsRect())
        correctTextRectangle(RedactStyle::WhiteBox);
    else
        redactText(RedactStyle::WhiteBox);
}

bool RZPDFDocDisplayContentText::allowed()
{
    const RZPDFDocument *document = m_view.document();
    if (document && RZPDFPageTextEdit::allowed(*document))
        return true;
    // Also reached without a document. Because this shows a dialog, canCorrectText() and
    // canRedact() do not ask for permission: the commands stay enabled and the refusal is
    // explained when one is used.
    m_view.permissions().showPermissionsDisallowDialog(QString());
    return false;
}

bool RZPDFDocDisplayContentText::correctText(Kind kind, const QString &replacement, RedactStyle style)
{
    // Tested before allowed(), so that a command without a complete selection ends quietly instead
    // of raising the permissions dialog.
    if (m_view.selection().textRange().startPage == -1 || m_view.selection().textRange().endPage == -1
        || m_view.selection().textRange().startChar == -1 || m_view.selection().textRange().endChar == -1)
        return false;
    if (!allowed())
        return false;
    const RZPDFPagePtr page = m_view.editingPage();
    if (!page || !page->pdfPage())
        return false;
    // The characters the view shows selected on the page (a selection whose
    // two ends are one caret place selects nothing).
    const TextSelection::CharRange selected = TextSelection::of(m_view).selectedCharRangeInPage(page->pageIndex());
    if (!selected.found())
        return false;
    // One contiguous range, given as start and length: a selection of 5 characters from index 12
    // becomes {12, 5}.
    const std::vector<Range> ranges{{selected.location, selected.length}};
    // Dereferencing is possible here because allowed() returns true only when there is a document.
    RZPDFPageTextEdit edit(*m_view.document());
    RZPDFPageTextEdit::RecordPtr record;
    switch (kind) {
    case Kind::Correct:
        record = edit.correct(page, ranges);
        break;
    case Kind::Replace:
        record = edit.replace(page, ranges, replacement);
        break;
    case Kind::Redact:
        record = edit.redact(page, ranges, style);
        break;
    }
    // Without a record m_last keeps the previous successful change.
    if (!record)
        return false;
    m_last = record;
    return true;
}

bool RZPDFDocDisplayContentText::correctTextRectangle(RedactStyle style)
{
    if (!allowed())
        return false;
    const RZPDFPagePtr page = m_view.editingPage();
    const RZPDFPage::EnginePage engine = page ? page->pdfPage() : nullptr;
    RZPDFDocDisplaySelection &selection = m_view.selection();
    if (!engine || !selection.hasSelectionRect())
        return false;
    engine->prepareForSelection();
    const int index = page->pageIndex();
    // The selection rectangle is drawn in the editing page's own space.
    const QRectF inPage = selection.selectionRect().normalized();
    // Set only for the moment, because sortedBaselinesInRectCharSelection() takes its rectangle
    // from the view's selection and not from an argument.
    selection.setRectCharSelection({index, inPage});
    std::vector<Range> ranges;
    // Lines without characters in the rectangle are skipped. The list may end up empty and is
    // still passed on, since the rectangle can cover a picture and no text.
    for (const TextSelection::LineEntry &entry : TextSelection::of(m_view).sortedBaselinesInRectCharSelection())
        if (entry.range.found())
            ranges.push_back({entry.range.location, entry.range.length});
    // Cleared before the edit runs and on success and failure alike; left set, it would keep
    // canCorrectText() false.
    selection.setRectCharSelection({});
    const RZPDFPageTextEdit::RecordPtr record =
        RZPDFPageTextEdit(*m_view.document()).redactRectangle(page, inPage, ranges, style);
    if (!record) {
        // A box over nothing removed would pass for a redaction.
        tellNothingToRedact();
        return false;
    }
    m_last = record;
    // Only a successful redaction leaves the rectangle tool; after a failure the palette item
    // stays as it was.
    m_view.toolPalette().setPaletteItemSelects();
    return true;
}

void RZPDFDocDisplayContentText::tellNothingToRedact() const
{
    platform::Alert alert;
    alert.style = platform::Alert::Style::Informational;
    alert.messageText = RZLocalizedString(QStringLiteral("Nothing was redacted."));
    alert.informativeText =
        RZLocalizedString(QStringLiteral("The rectangle covers no text or picture of the page that can be removed."));
    alert.beginSheet(m_view.window(), {});
}

bool RZPDFDocDisplayContentText::isOurs(const platform::Notification &note) const
{
    // The first test keeps a notification without a sender from matching a view without a
    // document, where both pointers would be null.
    return note.object() && note.object() == m_view.document();
}

void RZPDFDocDisplayContentText::objectsRemoved(const platform::Notification &note)
{
    if (!isOurs(note))
        return;
    m_view.resignViews();
    // An entry that holds no imprint converts to a null pointer and is passed over.
    for (const QVariant &value : note.userInfo.value(RZPDFEditImprintsKey).toList())
        if (const auto imprint = value.value<RZPDFImprintPtr>())
            imprint->noMoreDrawingIn(&m_view);
}

void RZPDFDocDisplayContentText::pageTextChanged(const platform::Notification &note)
{
    if (!isOurs(note))
        return;
    m_view.resignViews();
    // When the page's text was restored, the object selection is dropped as well and the palette
    // goes back to selecting text. After a forward edit only the text selection goes, as its
    // character positions belong to the text before the change.
    if (note.userInfo.value(RZPDFEditRestoredKey).toBool()) {
        m_view.selection().select({});
        m_view.toolPalette().setPaletteItemFillsFormAndSelectsTextLeavingSelection();
    } else {
        m_view.selection().selectNoneText();
    }
    // Its text shows only where the page is in sight: Redact All changes
    // every page of a long document, most of them far from the view.
    const auto page = note.userInfo.value(RZPDFEditPageKey).value<RZPDFPagePtr>();
    // A notification without a page repaints too, since nothing then shows that the change is out
    // of sight.
    if (!page || m_view.isPageInSight(page))
        m_view.update();
}

void RZPDFDocDisplayContentText::selectAfterEdit(const platform::Notification &note)
{
    const QVariantList range = note.userInfo.value(RZPDFEditTextRangeKey).toList();
    // Exactly two numbers mark a selection meant for a text object; other select notifications are
    // left alone here.
    if (!isOurs(note) || range.size() != 2)
        return;
    const auto page = note.userInfo.value(RZPDFEditPageKey).value<RZPDFPagePtr>();
    const QVariantList imprints = note.userInfo.value(RZPDFEditImprintsKey).toList();
    // Only the first imprint is looked at, and the cast gives null when it is not a text object,
    // which ends the handler before the palette or selection changes.
    const auto text = imprints.isEmpty() ? nullptr
                                         : std::dynamic_pointer_cast<RZPDFTextImprint>(
                                               imprints.front().value<RZPDFImprintPtr>());
    if (!page || !text)
        return;
    m_view.toolPalette().setPaletteItemSelects();
    m_view.selection().selectNoneText();
    // Editing has to start before a part can be selected. A negative first number opens the editor
    // without selecting: {-1, 0} only starts editing, while {3, 5} is also passed to
    // selectRange().
    if (RZPDFDocDisplayTextEditing::of(m_view).startEditing(text, page->pageIndex()) && range[0].toInt() >= 0)
        text->selectRange({range[0].toInt(), range[1].toInt()});
}
