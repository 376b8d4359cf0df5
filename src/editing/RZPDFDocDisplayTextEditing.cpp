/*
 * Edits text boxes in place on the page and applies font, color, alignment and wrap commands to
 * them. The event filter turns a left press into a page point and a box, and then opens the box,
 * moves its caret, or keeps the press until pressEnded can tell a click from a drag. startEditing
 * and editingEndedInBox enclose one edit, during which an RZPDFTextBoxEdit gathers the typing into
 * a single undo step. Formatting goes through changeBox to the open box, or else to the last one
 * edited. Both are held weakly, so code using them must expect null.
 */
#include "editing/RZPDFDocDisplayTextEditing.h"

#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/edits/RZPDFTextBoxEdit.h"
#include "model/imprints/RZPDFTextImprint.h"
#include "platform/ActionInfo.h"
#include "render/RZPDFViewGeometry.h"
#include "textview/RZTextView.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplaySelection.h"
#include "widgets/RZFitSizeBoxEvent.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QFontDialog>
#include <QMouseEvent>
#include <utility>
#include <QTextDocument>

namespace {

// Values of the action tag of addFontTrait:. They are compared for equality and not as bits, so a
// tag of 3 does not stand for both traits.
constexpr int kItalicTrait = 1;
constexpr int kBoldTrait = 2;

// The Edit menu's commands a text view answers itself.
const QStringList &textViewCommands()
{
    // The constructor registers these commands and respondsTo tests for them from the same list,
    // so a command added here is both forwarded and tied to the focus of the text view.
    static const QStringList commands{QStringLiteral("cut:"),       QStringLiteral("copy:"),
                                      QStringLiteral("paste:"),     QStringLiteral("selectAll:"),
                                      QStringLiteral("undo:"),      QStringLiteral("redo:"),
                                      QStringLiteral("increaseFontSize:"), QStringLiteral("decreaseFontSize:")};
    return commands;
}

} // namespace

RZPDFDocDisplayTextEditing::RZPDFDocDisplayTextEditing(RZPDFDocDisplay &view) : QObject(&view), m_view(view)
{
    // The filter sees a press before the view does, which lets mousePressed keep it from selecting
    // or moving objects.
    view.installEventFilter(this);
    // Typing fits the box once the edit is over: the document window runs
    // the fit ahead of its other events.
    RZPDFTextImprint::setDeferredFitPoster(&RZFitSizeBoxEvent::post);
    // Passes while a box is open, or while the last edited box is still on a page.
    const auto withBox = [this](platform::ActionState &s) { s.enabled = currentBox() != nullptr; };
    const auto alignment = [this, withBox](int value) {
        return Command{[this, value](QAction *) { align(value); },
                       [this, value, withBox](platform::ActionState &s) {
                           withBox(s);
                           const auto box = currentBox();
                           // Natural is shown as Left, so alignLeft: is ticked for both values.
                           // Without a box the final test leaves the item unticked.
                           RZTextAlignment a = box ? box->alignment() : RZTextAlignment::Natural;
                           if (a == RZTextAlignment::Natural)
                               a = RZTextAlignment::Left;
                           s.checked = box && int(a) == value ? Qt::Checked : Qt::Unchecked;
                       }};
    };
    addCommands({
        {QStringLiteral("alignLeft:"), alignment(int(RZTextAlignment::Left))},
        {QStringLiteral("alignRight:"), alignment(int(RZTextAlignment::Right))},
        {QStringLiteral("alignCenter:"), alignment(int(RZTextAlignment::Center))},
        {QStringLiteral("alignJustified:"), alignment(int(RZTextAlignment::Justified))},
        {QStringLiteral("underline:"),
         {[this](QAction *) { toggleUnderline(); },
          [this, withBox](platform::ActionState &s) {
              withBox(s);
              const auto box = currentBox();
              s.checked = box && box->underline() ? Qt::Checked : Qt::Unchecked;
          }}},
        {QStringLiteral("addFontTrait:"),
         {[this](QAction *sender) { toggleFontTrait(platform::actionTag(sender)); }, withBox}},
        {QStringLiteral("modifyFont:"),
         {[this](QAction *sender) { modifyFontSize(platform::actionTag(sender)); }, withBox}},
        {QStringLiteral("orderFrontFontPanel:"), {[this](QAction *) { showFonts(); }, withBox}},
        {QStringLiteral("orderFrontColorPanel:"), {[this](QAction *) { chooseTextColor(); }, withBox}},
        {QStringLiteral("setTextBackgroundColor:"), {[this](QAction *) { chooseBackgroundColor(); }, withBox}},
        {QStringLiteral("removeTextBackgroundColor:"),
         {[this](QAction *) { removeBackgroundColor(); },
          [this](platform::ActionState &s) {
              // An invalid color is how a box without background is expressed, and
              // removeBackgroundColor sets exactly that; the command is then disabled.
              const auto box = currentBox();
              s.enabled = box && box->textBackgroundColor().isValid();
          }}},
        {QStringLiteral("toggleTextWrap:"),
         {[this](QAction *) { toggleWrap(); },
          [this, withBox](platform::ActionState &s) {
              withBox(s);
              const auto box = currentBox();
              s.checked = box && box->wrap() == 1 ? Qt::Checked : Qt::Unchecked;
          }}},
    });
    for (const QString &selector : textViewCommands())
        addCommand(selector, {[this, selector](QAction *) { forwardToTextView(selector); },
                              [this, selector](platform::ActionState &s) {
                                  // Asks for the open box and not for currentBox: these commands
                                  // act on a text view, so a box that was merely the last one
                                  // edited is not enough.
                                  const auto box = editedBox();
                                  s.enabled = box && RZTextView::fromEditor(box->textEditor())
                                              && RZTextView::fromEditor(box->textEditor())->validateMenuItem(selector);
                              }});
}

// Defined here because destroying the owned RZPDFTextBoxEdit needs its complete type, which this
// file includes.
RZPDFDocDisplayTextEditing::~RZPDFDocDisplayTextEditing() = default;

// Null when no box is open, and also when the open box has been destroyed elsewhere, as the weak
// pointer does not keep it alive.
std::shared_ptr<RZPDFTextImprint> RZPDFDocDisplayTextEditing::editedBox() const
{
    return m_edited.lock();
}

// The open box comes first. The last edited one counts while it has a page, so a box that was
// taken off its page but is still owned by someone gets no formatting.
std::shared_ptr<RZPDFTextImprint> RZPDFDocDisplayTextEditing::currentBox() const
{
    if (auto box = m_edited.lock())
        return box;
    auto last = m_last.lock();
    return last && last->page() ? last : nullptr;
}

std::shared_ptr<RZPDFTextImprint> RZPDFDocDisplayTextEditing::boxAt(const QPointF &pagePoint) const
{
    RZPDFDocument *document = m_view.document();
    if (!document || document->pageCount() <= 0)
        return nullptr;
    const RZPDFPagePtr page = document->pageAtIndex(int(m_view.startingPageInView()));
    if (!page)
        return nullptr;
    const RZPDFImprintList objects = page->imprints();
    // Runs from the end of the list, where the topmost objects are, so the upper of two
    // overlapping boxes wins. Other kinds of object and locked boxes are passed over and do not
    // shield what lies beneath them: a box under a picture is still found.
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
        if ((*it)->kind() != RZPDFImprint::Kind::Text || (*it)->locked())
            continue;
        if ((*it)->hitTest(pagePoint))
            return std::static_pointer_cast<RZPDFTextImprint>(*it);
    }
    return nullptr;
}

// Opens a box, with the caret at the page point if one is given. False for a null box, or when the
// box does not take the views; in both cases the caller may not assume an open box.
bool RZPDFDocDisplayTextEditing::startEditing(const std::shared_ptr<RZPDFTextImprint> &box, qint64 pageNo,
                                              const QPointF *pagePoint, int clickCount)
{
    if (!box)
        return false;
    // Another box has to be closed before m_edited and m_typing are overwritten, or its typing
    // would not reach undo.
    if (editedBox() != box)
        endEditing();
    std::optional<RZPDFTextImprint::MouseDown> click;
    if (pagePoint)
        click = RZPDFTextImprint::MouseDown{*pagePoint, clickCount};
    // Set ahead of assignViews so that code running during that call already finds this box
    // through editedBox(). A failure takes it back.
    m_edited = box;
    if (!box->assignViews(&m_view, click, pageNo)) {
        m_edited.reset();
        return false;
    }
    // Created before the user can type, since editingEndedInBox later asks it whether the box has
    // changed.
    if (RZPDFDocument *document = m_view.document())
        m_typing = std::make_unique<RZPDFTextBoxEdit>(*document, box, QStringLiteral("Typing"));
    // Without a click there is no mouse press to go by, so the focus is given explicitly.
    if (!click)
        box->setFocus(&m_view);
    // The text view gets the press that follows a double click, so it has to be filtered as well.
    // Qt keeps one entry per filter object, so installing it again does not call it twice.
    if (RZTextView *textView = RZTextView::fromEditor(box->textEditor()))
        textView->installEventFilter(this);
    // Lets currentBox find the box after the edit, so that formatting chosen from a menu still has
    // a target.
    m_last = box;
    return true;
}

void RZPDFDocDisplayTextEditing::endEditing()
{
    if (auto box = m_edited.lock())
        box->resignViews(&m_view);
    // If the edit was already settled while the box gave up its views, this returns at once,
    // because m_edited is empty by then.
    editingEndedInBox();
}

// Settles a finished edit: removes an empty box or commits the typing. It does nothing while the
// box still reports that it is being edited.
void RZPDFDocDisplayTextEditing::editingEndedInBox()
{
    const auto box = m_edited.lock();
    if (!box || box->isEditing())
        return;
    // Both members are emptied before page or document are changed, so that code reached from
    // there sees no edit in progress.
    m_edited.reset();
    const std::unique_ptr<RZPDFTextBoxEdit> typing = std::move(m_typing);
    // A box left empty and without background shows nothing: it goes.
    const RZPDFPagePtr page = box->page();
    // A single space is enough to keep a box, and so is a background color. When the box is
    // removed, the typing record is dropped without a commit, and m_last is cleared so that no
    // later command picks the box.
    if (page && box->plainText().isEmpty() && !box->textBackgroundColor().isValid()) {
        page->removeImprint(box);
        m_last.reset();
        return;
    }
    // The whole edit undoes as one step.
    if (typing && typing->changed())
        typing->commit();
}

// The common road of the formatting commands. A closed box gets an undo step of its own named by
// actionKey. An open box is changed directly, since its typing record is already running:
// underlining in the middle of typing is undone together with the typing. A null box is ignored,
// so callers can pass currentBox() unchecked.
void RZPDFDocDisplayTextEditing::changeBox(const std::shared_ptr<RZPDFTextImprint> &box, const QString &actionKey,
                                           const std::function<void(RZPDFTextImprint &)> &change)
{
    if (!box)
        return;
    RZPDFDocument *document = m_view.document();
    if (document && box != editedBox())
        RZPDFTextBoxEdit::change(*document, box, actionKey, change);
    else
        change(*box);
}

bool RZPDFDocDisplayTextEditing::respondsTo(const QString &selector) const
{
    if (textViewCommands().contains(selector)) {
        const auto box = editedBox();
        const RZTextView *textView = box ? RZTextView::fromEditor(box->textEditor()) : nullptr;
        // Claims the Edit commands while the text view has the focus. Otherwise the answer is
        // false, and Copy or Paste can go to the responder that handles page objects.
        return textView && textView->hasFocus();
    }
    return Responder::respondsTo(selector);
}

// False when no box is open, or when the text view reports that it did not perform the command.
bool RZPDFDocDisplayTextEditing::forwardToTextView(const QString &selector)
{
    const auto box = editedBox();
    RZTextView *textView = box ? RZTextView::fromEditor(box->textEditor()) : nullptr;
    return textView && textView->performAction(selector);
}

// --- Mouse ------------------------------------------------------------------------------------------

bool RZPDFDocDisplayTextEditing::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true stops an event here. Everything but left presses and double clicks passes
    // through untouched.
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const auto box = editedBox();
    if (watched != &m_view) {
        // The third click of a double click that started editing: the text
        // view did not see the first two.
        if (box && watched == RZTextView::fromEditor(box->textEditor()) && type == QEvent::MouseButtonPress
            && m_lastDoubleClick.isValid() && m_lastDoubleClick.elapsed() < QApplication::doubleClickInterval()) {
            // Used up by this click, so a further press goes to the text view in the normal way.
            m_lastDoubleClick.invalidate();
            // Takes the point saved at the double click, because this press is in the text view's
            // coordinates while placeCaret is given page points. The 3 is the click count.
            box->placeCaret(m_lastDoubleClickPoint, 3);
            return true;
        }
        return false;
    }
    return mousePressed(event);
}

bool RZPDFDocDisplayTextEditing::mousePressed(QEvent *event)
{
    auto *mouse = static_cast<QMouseEvent *>(event);
    const qint64 pageNo = m_view.startingPageInView();
    const QRectF pageRect = m_view.viewRectForPageNo(pageNo);
    // The position goes from widget to view coordinates and from there to the page; the page
    // rectangle is in view coordinates, so the containment test uses the middle form.
    const QPointF inView = m_view.geometry().widgetToView(mouse->position());
    const QPointF pagePoint = RZPDFViewGeometry::viewToPage(inView, pageRect);
    const auto box = pageRect.contains(inView) ? boxAt(pagePoint) : nullptr;
    const bool doubleClick = event->type() == QEvent::MouseButtonDblClick;
    // With the tool that fills forms a click on a box edits it, as a click
    // in a field fills it; with the others a double click does, or a click
    // on the box selected alone. Any other click goes on to selecting and
    // moving objects.
    const RZPDFImprintList &selected = m_view.selection().selection();
    const bool selectedAlone = box && selected.size() == 1 && selected.front() == box;
    const bool clickEdits = m_view.toolPalette().paletteItemFillsFormAndSelectsText();
    // Each new press discards one that is still waiting, so pressEnded cannot open a box on
    // account of an earlier press.
    m_pendingClick.reset();
    // The box selected alone is still moved by a drag: whether the press
    // edits it is known once it ends.
    const bool waits = selectedAlone && !doubleClick && !clickEdits && editedBox() != box;
    // These presses do not edit: off any box, waiting for the release, or a plain click on a box
    // that is not selected alone while another tool is active. They return false so that the view
    // can select or drag.
    if (!box || waits || (!doubleClick && !selectedAlone && !clickEdits)) {
        // Pressing elsewhere closes the open box; a press on that same box leaves it open.
        if (editedBox() && editedBox() != box)
            endEditing();
        // The control points are recorded as they are before any drag, for pressEnded to compare.
        if (waits)
            m_pendingClick = PendingClick{box, pageNo, pagePoint, box->controlPoints()};
        return false;
    }
    const int clicks = doubleClick ? 2 : 1;
    if (doubleClick) {
        // Starts the interval in which eventFilter takes the next press in the text view for a
        // third click.
        m_lastDoubleClick.start();
        m_lastDoubleClickPoint = pagePoint;
    }
    // An open box just gets its caret moved. Going through startEditing would replace the running
    // typing record.
    if (editedBox() == box)
        box->placeCaret(pagePoint, clicks);
    else
        startEditing(box, pageNo, &pagePoint, clicks);
    return true;
}

void RZPDFDocDisplayTextEditing::pressEnded()
{
    // Taken out before it is examined, so one press is used at most once whatever the outcome.
    const std::optional<PendingClick> click = std::exchange(m_pendingClick, std::nullopt);
    const auto box = click ? click->box.lock() : nullptr;
    const RZPDFImprintList &selected = m_view.selection().selection();
    // The press was a click if the box still exists, is still selected alone and has kept its
    // control points. After a drag that moved or resized it the points differ, and the box stays
    // closed.
    if (!box || selected.size() != 1 || selected.front() != box || box->controlPoints() != click->controlPoints)
        return;
    // Uses the page and point of the press, not those of the release.
    startEditing(box, click->pageNo, &click->pagePoint, 1);
}

// --- Commands -----------------------------------------------------------------------------------------

void RZPDFDocDisplayTextEditing::align(int alignment)
{
    changeBox(currentBox(), QStringLiteral("Alignment"),
              [alignment](RZPDFTextImprint &box) { box.align(RZTextAlignment(alignment)); });
}

void RZPDFDocDisplayTextEditing::toggleUnderline()
{
    // The state is read inside the change, so it is the box's own current value that gets flipped.
    changeBox(currentBox(), QStringLiteral("Underline"),
              [](RZPDFTextImprint &box) { box.setUnderline(!box.underline()); });
}

void RZPDFDocDisplayTextEditing::toggleFontTrait(int trait)
{
    const auto box = currentBox();
    if (!box || (trait != kBoldTrait && trait != kItalicTrait))
        return;
    std::vector<QFont> fonts;
    box->fontAttributesInto(fonts);
    // A box that reports no fonts is judged by the default font of its text.
    if (fonts.empty() && box->textStorage())
        fonts.push_back(box->textStorage()->defaultFont());
    // The trait is removed when all fonts have it and otherwise given to all: bold next to regular
    // becomes bold throughout, and a second call makes it all regular. For an empty list all_of is
    // true, which means removal.
    const bool all = std::all_of(fonts.begin(), fonts.end(), [trait](const QFont &font) {
        return trait == kBoldTrait ? font.bold() : font.italic();
    });
    changeBox(box, QStringLiteral("LedrinMenuFontChange"), [trait, all](RZPDFTextImprint &text) {
        text.convertFont([trait, all](const QFont &font) {
            QFont converted = font;
            if (trait == kBoldTrait)
                converted.setBold(!all);
            else
                converted.setItalic(!all);
            return converted;
        });
    });
}

void RZPDFDocDisplayTextEditing::modifyFontSize(int tag)
{
    const auto box = currentBox();
    // Tag 3 enlarges and tag 4 reduces the text by one point; other tags are ignored, because
    // sizeStep would take them for a reduction.
    if (!box || (tag != 3 && tag != 4))
        return;
    changeBox(box, QStringLiteral("LedrinMenuFontChange"),
              [tag](RZPDFTextImprint &text) { text.convertFont(sizeStep(tag)); });
}

std::function<QFont(const QFont &)> RZPDFDocDisplayTextEditing::sizeStep(int tag)
{
    // Applied to each font by itself, so sizes stay apart: 10 and 20 become 11 and 21 with tag 3.
    // A font sized in pixels reports no positive point size and is counted as 12. The result does
    // not fall below 1: 1.5 with tag 4 gives max(1, 0.5) = 1.
    return [tag](const QFont &font) {
        QFont converted = font;
        const qreal size = font.pointSizeF() > 0 ? font.pointSizeF() : 12;
        converted.setPointSizeF(std::max<qreal>(1, size + (tag == 3 ? 1 : -1)));
        return converted;
    };
}

std::function<QFont(const QFont &)> RZPDFDocDisplayTextEditing::toChosenFont(const QFont &chosen)
{
    // Carries over family, size, weight and italic; other attributes, such as strikeout, stay as
    // each font had them.
    return [chosen](const QFont &font) {
        QFont converted = font;
        converted.setFamilies(chosen.families().isEmpty() ? QStringList{chosen.family()} : chosen.families());
        // A chosen font without a point size leaves the existing size alone.
        if (chosen.pointSizeF() > 0)
            converted.setPointSizeF(chosen.pointSizeF());
        converted.setWeight(chosen.weight());
        converted.setItalic(chosen.italic());
        return converted;
    };
}

void RZPDFDocDisplayTextEditing::showFonts()
{
    const auto box = currentBox();
    if (!box)
        return;
    std::vector<QFont> fonts;
    box->fontAttributesInto(fonts);
    // The dialog opens with the first font in the text, then the default font of the text, and a
    // plain QFont if there is neither.
    const QFont initial = fonts.empty() && box->textStorage() ? box->textStorage()->defaultFont()
                                                               : (fonts.empty() ? QFont() : fonts.front());
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, initial, &m_view, QString());
    if (!ok || !currentBox())
        return;
    changeBox(box, QStringLiteral("LedrinMenuFontChange"),
              [chosen](RZPDFTextImprint &text) { text.convertFont(toChosenFont(chosen)); });
}

void RZPDFDocDisplayTextEditing::chooseTextColor()
{
    const auto box = currentBox();
    if (!box)
        return;
    const QColor color = QColorDialog::getColor(box->textColor(), &m_view, QString(),
                                                QColorDialog::ShowAlphaChannel);
    // A cancelled dialog returns an invalid color. The dialog also runs its own event loop, so the
    // current box may have changed meanwhile; the color is then dropped and not given to a
    // different box.
    if (color.isValid() && currentBox() == box) {
        changeBox(box, QStringLiteral("LedrinMenuSetTextColor"),
                  [color](RZPDFTextImprint &text) { text.setTextColor(color); });
    }
}

void RZPDFDocDisplayTextEditing::chooseBackgroundColor()
{
    const auto box = currentBox();
    if (!box)
        return;
    // White is just the starting color of the dialog for a box without background; cancelling
    // leaves the box without one.
    const QColor initial = box->textBackgroundColor().isValid() ? box->textBackgroundColor() : QColor(Qt::white);
    const QColor color = QColorDialog::getColor(initial, &m_view, QString(), QColorDialog::ShowAlphaChannel);
    if (color.isValid() && currentBox() == box) {
        changeBox(box, QStringLiteral("Background Color"),
                  [color](RZPDFTextImprint &text) { text.setTextBackgroundColor(color); });
    }
}

void RZPDFDocDisplayTextEditing::removeBackgroundColor()
{
    // If the box has no text either, ending an edit of it later removes it, as it then shows
    // nothing.
    changeBox(currentBox(), QStringLiteral("Background Color"),
              [](RZPDFTextImprint &box) { box.setTextBackgroundColor(QColor()); });
}

void RZPDFDocDisplayTextEditing::toggleWrap()
{
    const auto box = currentBox();
    if (!box)
        return;
    changeBox(box, QStringLiteral("Wrap Text"), [](RZPDFTextImprint &text) {
        // Any value other than 1 counts as off and turns into 1. The order matters: the fit must
        // use the new wrap setting, and resized() comes after the box has its new size.
        text.setWrap(text.wrap() == 1 ? 0 : 1);
        text.fitSizeBox();
        text.resized();
    });
}
