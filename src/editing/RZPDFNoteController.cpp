/*
 * Runs the window in which an annotation's note is read and edited. assignViews() opens, refreshes
 * or closes it, creating the popup that stores its place and open state when there is none. Typing
 * marks the document changed at once, but the text reaches the annotation only through
 * commitTextChange(), which needs a visible window. Closing therefore writes text and place first,
 * then hides the window, flies a picture back and ends in finishClose(). Places are stored in the
 * engine's page space and shown in view space, with pageRect() linking the two.
 */
#include "editing/RZPDFNoteController.h"

#include "editing/RZPDFDocDisplayInsertion.h"
#include "editing/RZPDFNoteAnimation.h"
#include "editing/RZPDFNoteSizeDragView.h"
#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFAnnotation.h"
#include "kwpdf/KWPDFAnnotationPopup.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/edits/RZPDFNoteEdit.h"
#include "model/edits/RZPDFUnrecordedChanges.h"
#include "model/imprints/RZPDFAnnotationPopup.h"
#include "model/imprints/RZPDFAnnotationText.h"
#include "platform/Document.h"
#include "platform/NotificationCenter.h"
#include "render/RZPDFViewGeometry.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QDateTime>
#include <QPlainTextEdit>
#include <QTimeZone>

#include <algorithm>

namespace {

const QString textWasEditedNotification = QStringLiteral("textWasEditedNotification");

bool isStickyNote(const RZPDFAnnotation &annotation)
{
    return dynamic_cast<const RZPDFAnnotationText *>(&annotation) != nullptr;
}

// The date as the note window shows it: 2024-03-01 14:05:09 +0000.
QString shownDate(const QDateTime &date)
{
    if (!date.isValid())
        return QString();
    // The time is converted to UTC before the fixed offset is appended: 15:05 at +01:00 is shown
    // as 14:05 +0000.
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
}

} // namespace

RZPDFNoteController::RZPDFNoteController(RZPDFDocDisplay &view, const std::shared_ptr<RZPDFAnnotation> &annotation)
    : QObject(&view), m_view(&view), m_annotation(annotation)
{
    setObjectName(QStringLiteral("RZPDFNoteController"));
    m_noteText = RZLocalizedString(QStringLiteral("Note"));
    // The annotation points back to its controller. The destructor and tearDown() clear that
    // pointer only while it still names this object, so a later controller keeps its own
    // registration.
    if (annotation)
        annotation->setNoteController(this);
}

RZPDFNoteController::~RZPDFNoteController()
{
    if (const auto owner = annotation(); owner && owner->noteController() == this)
        owner->setNoteController(nullptr);
    // The frame is a child of the view, so it would outlive this controller, and its callbacks
    // capture `this`.
    delete m_frame.data();
}

bool RZPDFNoteController::mayModifyAnnotations() const
{
    RZPDFDocument *document = m_view ? m_view->document() : nullptr;
    return document && document->canModifyAnnotations();
}

QRectF RZPDFNoteController::pageRect() const
{
    const auto owner = annotation();
    const RZPDFPagePtr page = owner ? owner->page() : nullptr;
    RZPDFDocument *document = m_view ? m_view->document() : nullptr;
    if (!page || !document)
        return QRectF();
    return m_view->viewRectForPageNo(document->indexOfPage(page));
}

void RZPDFNoteController::buildFrame()
{
    m_frame = new RZPDFNoteSizeDragView(m_view);
    m_frame->setFrameRect(QRectF(QPointF(), defaultSize));
    m_frame->onClose = [this] { windowWillClose(); };
    m_frame->onDelete = [this] { deleteNote(); };
    m_frame->onFrameChanged = [this] { windowFrameChanged(); };
    connect(m_frame->textView(), &QPlainTextEdit::textChanged, this, [this] {
        const auto owner = annotation();
        const RZPDFPagePtr page = owner ? owner->page() : nullptr;
        RZPDFDocument *document = page ? page->document() : nullptr;
        // Text equal to m_noteText is what was last loaded or written, so it is no edit. A hidden
        // window is being filled or closed, not typed in.
        if (!document || !m_frame || m_frame->isHidden() || m_frame->textView()->toPlainText() == m_noteText)
            return;
        document->updateChangeCount(platform::Document::ChangeDone);
        platform::NotificationCenter::defaultCenter().post(textWasEditedNotification, document);
    });
}

void RZPDFNoteController::assignViews(bool byUser, qint64 pageNo, bool takeKeys)
{
    const auto owner = annotation();
    const auto engine = owner ? owner->pdfAnnotation() : nullptr;
    const RZPDFPagePtr page = owner ? owner->page() : nullptr;
    if (!m_view || !engine || !page)
        return;
    // The frame is built on first use and then kept, hidden, between openings.
    m_pageNo = pageNo;
    if (!m_frame)
        buildFrame();
    // A flight must land before the state is read: while a note flies open its frame is hidden
    // although the popup is open, and the tests below would take it for a note still to be shown.
    finishAnimation();

    // Read before the next line asks for a popup, so it tells whether the note already had one.
    const bool placed = engine->popup() != nullptr;
    const auto popup = engine->createDefaultPopupWithRect(QRectF());
    if (popup && isStickyNote(*owner)) {
        // The note's popup is listed on the page right after it, where other
        // readers look for it.
        if (const auto enginePage = page->pdfPage()) {
            // The popup is inserted only if it is not listed yet: with the note at index 4 it goes
            // in at 5.
            const auto list = enginePage->imprints();
            const auto self = std::find(list.begin(), list.end(), std::static_pointer_cast<KWPDFImprint>(engine));
            if (self != list.end()
                && std::find(list.begin(), list.end(), std::static_pointer_cast<KWPDFImprint>(popup)) == list.end())
                enginePage->insertImprint(popup, int(self - list.begin()) + 1);
        }
    } else if (popup && !owner->popup()) {
        // Any other kind shows its note through a popup object of its own.
        // Reading a note is no edit: the object goes in unrecorded, as the
        // sticky note's popup does, and a later deletion is what undo sees.
        const auto object =
            std::dynamic_pointer_cast<RZPDFAnnotationPopup>(RZPDFImprint::imprintForAnnotation(popup, page.get()));
        RZPDFDocument *document = page->document();
        if (object && document && document->undoManager()) {
            object->setParent(owner);
            object->updateNoteRect();
            // The selection is kept and put back after the insertion, so that opening a note
            // leaves what the user had selected.
            const RZPDFImprintList selected = m_view->selection().selection();
            {
                RZPDFUnrecordedChanges unrecorded(*document);
                RZPDFDocDisplayInsertion::of(*m_view).addItems({object});
            }
            m_view->selection().select(selected);
        }
    }

    // Opening or closing a note to read it is not a change of the document:
    // the open flag is written with the next real change.
    if (byUser && popup)
        RZPDFNoteEdit::setWindowOpen(*owner, !popup->isOpen());

    // Three cases follow: open but hidden, the window is filled and shown; open and visible, it at
    // most takes the keys; closed but still visible, it is hidden.
    if (popup && popup->isOpen() && m_frame->isHidden()) {
        // The first note that opens makes room beside the pages for notes.
        m_view->needsCommentSpace();
        const QRectF pageInView = pageRect();
        QRectF frame;
        if (!placed || popup->size().isEmpty()) {
            // First opening: centred under the annotation, touching it.
            const QRectF b = owner->drawnBounds().normalized();
            // Page space has y up, so top() is the lower edge. For an annotation spanning x 100 to
            // 120 and y 700 to 720, a window of 200 by 150 gets x 10 and spans y 550 to 700.
            const QSizeF size = m_frame->frameRect().size();
            frame = QRectF(b.center().x() - size.width() / 2, b.top() - size.height(), size.width(), size.height());
            RZPDFNoteEdit::placeWindow(*owner, RZPDFAnnotation::pageToEngine(page.get()).mapRect(frame));
        } else {
            // The stored place is in engine space; the inverse of the mapping used for storing
            // brings it back to the page.
            frame = RZPDFAnnotation::pageToEngine(page.get())
                        .inverted()
                        .mapRect(QRectF(popup->location(), popup->size()));
        }
        // Up to here the frame is relative to the page; savePopUpRectChanged() takes this offset
        // off again before storing.
        frame.translate(pageInView.topLeft());
        const QString contents = engine->contents();
        // Set before the editor is filled, so that the loaded text compares equal and does not
        // count as typing.
        m_noteText = contents;
        QPlainTextEdit *text = m_frame->textView();
        {
            const QSignalBlocker blocker(text);
            text->setPlainText(m_noteText);
        }
        m_frame->setInfo(engine->title(), shownDate(engine->modified()));
        const bool readOnly = engine->flag(KWPDFAnnotation::FlagReadOnly) || !mayModifyAnnotations();
        text->setReadOnly(readOnly);
        const QColor fill = engine->fillColor();
        m_frame->setWindowColor(fill.isValid() ? fill : QColor(255, 255, 0));
        m_frame->setTitle(RZLocalizedString(QStringLiteral("Note")));
        m_frame->setPageRect(pageInView);
        m_frame->setFrameRect(frame);
        place();
        if (byUser) {
            // Flies out of the annotation; ready for typing when it lands.
            m_frame->show();
            // The window is hidden again once it has been pictured. Until the picture lands
            // isHidden() answers true, and commitTextChange() does nothing.
            const QPixmap picture = m_frame->grab();
            m_frame->hide();
            m_animation = new RZPDFNoteAnimation(m_view, picture, annotationRectInWidget(), m_frame->geometry(),
                                                 QEasingCurve::InQuad,
                                                 [this] {
                                                     if (!m_frame)
                                                         return;
                                                     m_frame->show();
                                                     m_frame->raise();
                                                     selectAndSetFocus();
                                                 },
                                                 this);
            // The keyboard focus is given on landing, whatever `takeKeys` says.
            return;
        }
        m_frame->show();
        m_frame->raise();
        if (takeKeys)
            makeFirstResponder();
    } else if (popup && popup->isOpen()) {
        if (takeKeys)
            makeFirstResponder();
    } else if (!m_frame->isHidden()) {
        // A second double click closes at once; the text was already
        // written by the press before it.
        m_frame->textView()->document()->clearUndoRedoStacks();
        m_frame->hide();
    }
}

void RZPDFNoteController::place()
{
    if (!m_frame || !m_view)
        return;
    // Both the page's place and the transform are taken from the view as it is now, so this has to
    // run again after a change of layout or zoom.
    m_frame->setPageRect(pageRect());
    m_frame->place(m_view->geometry().viewToWidgetTransform());
}

void RZPDFNoteController::makeFirstResponder()
{
    if (!m_frame || m_frame->textHasFocus())
        return;
    m_frame->textView()->setFocus(Qt::OtherFocusReason);
    m_frame->update();
}

void RZPDFNoteController::selectAndSetFocus()
{
    makeFirstResponder();
    if (m_frame)
        m_frame->textView()->selectAll();
}

bool RZPDFNoteController::isHidden() const
{
    // Also true before the first opening and while a picture is flying.
    return !m_frame || m_frame->isHidden();
}

QString RZPDFNoteController::noteText() const
{
    // With a frame this is the text in the editor, including typing not yet written to the
    // annotation.
    return m_frame ? m_frame->textView()->toPlainText() : m_noteText;
}

void RZPDFNoteController::setNoteText(const QString &text)
{
    m_noteText = text;
    if (m_frame) {
        // Blocked signals keep a text set by the program from marking the document changed.
        const QSignalBlocker blocker(m_frame->textView());
        m_frame->textView()->setPlainText(text);
    }
}

bool RZPDFNoteController::commitTextChange()
{
    const auto owner = annotation();
    const auto engine = owner ? owner->pdfAnnotation() : nullptr;
    // A hidden window writes nothing, so callers must commit before they hide it.
    if (!engine || isHidden())
        return false;
    const QString text = m_frame->textView()->toPlainText();
    if (!RZPDFNoteEdit::writeText(*owner, text))
        return false;
    m_noteText = text;
    // The date is read again after the write, so the window shows the annotation's current one.
    m_frame->setInfo(engine->title(), shownDate(engine->modified()));
    return true;
}

bool RZPDFNoteController::savePopUpRectChanged()
{
    const auto owner = annotation();
    const RZPDFPagePtr page = owner ? owner->page() : nullptr;
    if (!m_frame || !page)
        return false;
    // With the page's corner at (50, 1000) in the view, a frame at (60, 1100) is stored from (10,
    // 100) in the page.
    const QRectF inPage = m_frame->frameRect().translated(-pageRect().topLeft());
    return RZPDFNoteEdit::placeWindow(*owner, RZPDFAnnotation::pageToEngine(page.get()).mapRect(inPage));
}

void RZPDFNoteController::setWindowColor(const QColor &color)
{
    if (m_frame)
        m_frame->setWindowColor(color);
}

void RZPDFNoteController::windowWillClose()
{
    // Two separate calls, not one joined by ||, which would skip saving the place whenever the
    // text had changed.
    const bool committed = commitTextChange();
    const bool moved = savePopUpRectChanged();
    const bool changed = committed || moved;
    if (m_resigning || isHidden() || !m_view) {
        finishClose(changed, false);
        return;
    }
    // The file says closed from the click on: a save during the flight
    // would otherwise store the window as open.
    if (const auto owner = annotation())
        RZPDFNoteEdit::setWindowOpen(*owner, false);
    // Flies back into the annotation; the close ends when it lands.
    const QPixmap picture = m_frame->grab();
    // The rectangle is read and the focus handed to the view while the window is still showing;
    // `changed` travels with the flight, and finishClose() uses it on landing.
    const QRect from = m_frame->geometry();
    if (m_frame->textHasFocus())
        m_view->setFocus(Qt::OtherFocusReason);
    m_frame->hide();
    m_animation = new RZPDFNoteAnimation(m_view, picture, from, annotationRectInWidget(), QEasingCurve::InOutQuad,
                                         [this, changed] { finishClose(changed, false); }, this);
}

QRect RZPDFNoteController::annotationRectInWidget() const
{
    const auto owner = annotation();
    if (!owner || !m_view)
        return {};
    // From page to view by the page's corner, then from view to widget; the result is rounded
    // outwards to whole pixels.
    const QRectF inView = owner->bounds().normalized().translated(pageRect().topLeft());
    return m_view->geometry().viewToWidget(inView).toAlignedRect();
}

void RZPDFNoteController::deleteNote()
{
    // Text and place are written before finishClose() hides the window, since a commit after that
    // would do nothing.
    const bool committed = commitTextChange();
    const bool moved = savePopUpRectChanged();
    finishClose(committed || moved, true);
}

void RZPDFNoteController::windowFrameChanged()
{
    // The order matters: the new place is written in either case, and permission only decides
    // whether the document is marked changed.
    if (savePopUpRectChanged() && mayModifyAnnotations())
        if (const auto owner = annotation())
            owner->markDocumentChanged();
}

void RZPDFNoteController::finishClose(bool changed, bool remove)
{
    const auto owner = annotation();
    if (m_frame) {
        if (m_frame->textHasFocus() && m_view)
            m_view->setFocus(Qt::OtherFocusReason);
        // The typing history goes with the closed window, so undo in the editor cannot reach back
        // into an earlier opening.
        m_frame->hide();
        m_frame->textView()->document()->clearUndoRedoStacks();
    }
    // If the annotation is already gone, hiding the window is all there is to do.
    if (!owner)
        return;
    // While the controller is being torn down the open flag is left as it is.
    if (!m_resigning)
        RZPDFNoteEdit::setWindowOpen(*owner, false);
    if (const RZPDFPagePtr page = owner->page()) {
        // The annotation has not moved, so the same rectangle serves as old and new area to
        // repaint.
        const QRectF b = owner->paintedBounds();
        page->pageChangedRectPrevRect(owner, b, b);
        if (m_view)
            m_view->selection().selectionNeedsDisplay();
        if (changed && mayModifyAnnotations())
            owner->markDocumentChanged();
    }
    if (remove && m_view) {
        RZPDFDocDisplayInsertion &insertion = RZPDFDocDisplayInsertion::of(*m_view);
        // A sticky note is deleted as a whole. Any other annotation loses only its popup object
        // and stays on the page.
        if (isStickyNote(*owner))
            insertion.deleteItems({owner});
        else if (const auto object = owner->popup())
            insertion.deleteItems({object});
        if (m_frame) {
            // Emptying the editor must not count as typing, hence the blocked signals.
            const QSignalBlocker blocker(m_frame->textView());
            m_frame->textView()->clear();
        }
    }
}

// Landing runs the flight's callback, so the window is shown or the close completed by the time
// this returns.
void RZPDFNoteController::finishAnimation()
{
    // The window lands at once, as if the flight had ended.
    if (m_animation)
        m_animation->finishNow();
}

void RZPDFNoteController::tearDown()
{
    if (m_tornDown)
        return;
    // Deleting the flight skips its callback, which would otherwise show the window or finish a
    // close during the teardown.
    delete m_animation.data();
    m_resigning = true;
    // The last typing is written while the frame still exists; after the next block isHidden() is
    // true and the text is out of reach.
    if (!isHidden() && commitTextChange())
        if (const auto owner = annotation())
            owner->markDocumentChanged();
    if (m_frame) {
        m_frame->hide();
        // Deferred deletion lets a call still running inside the frame return first, while the
        // cleared pointer makes later calls see no window.
        m_frame->deleteLater();
        m_frame = nullptr;
    }
    m_tornDown = true;
    if (const auto owner = annotation(); owner && owner->noteController() == this)
        owner->setNoteController(nullptr);
    m_resigning = false;
    // Emitted last, when nothing here is touched any more, so a receiver may dispose of the
    // controller. The m_tornDown test above keeps it to one emission.
    emit finished(this);
}
