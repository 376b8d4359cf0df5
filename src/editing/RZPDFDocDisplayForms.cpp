/*
 * Lets the user fill in a document's form fields in place. As an event filter on the view it sees
 * presses and keys first; a press finds the field under it, focuses it and lays a text, combo or
 * list editor over it. Values go through commitValue() to RZPDFFormFieldEdit, and the hooks set by
 * setEvents() run along the way. m_focused names the field that m_editor edits, and closeEditor()
 * commits into it, so an editor must be closed before m_focused changes. m_closing keeps that
 * closing from starting again within itself.
 */
#include "editing/RZPDFDocDisplayForms.h"

#include "editing/RZFormTextFitting.h"
#include "editing/RZPDFDocDisplayTextEditing.h"
#include "kwpdf/KWPDFAction.h"
#include "kwpdf/KWPDFAnnotationWidgetButton.h"
#include "kwpdf/KWPDFAnnotationWidgetChoice.h"
#include "kwpdf/KWPDFAnnotationWidgetText.h"
#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFDocument.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentForms.h"
#include "model/RZPDFPage.h"
#include "model/edits/RZPDFEditNotifications.h"
#include "model/edits/RZPDFFormFieldEdit.h"
#include "model/edits/RZPDFUndoHistory.h"
#include "model/imprints/RZPDFAnnotationWidget.h"
#include "platform/ActionState.h"
#include "platform/Alert.h"
#include "platform/NotificationCenter.h"
#include "render/RZPDFViewGeometry.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplaySelection.h"
#include "widgets/RZPopoverPlacement.h"
#include "view/RZPDFDocDisplayMouse.h"
#include "view/RZPDFDocDisplayNavigation.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplayPermissions.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QtMath>

#include <cmath>

namespace {

// Null for an object that is not a form field, and for a null pointer.
RZPDFAnnotationWidget *asField(const RZPDFImprintPtr &imprint)
{
    return dynamic_cast<RZPDFAnnotationWidget *>(imprint.get());
}

template <class T>
std::shared_ptr<T> engineOf(const RZPDFImprint &field)
{
    // Null both for an object that is no field and for a field of another engine type, so one null
    // check at the caller covers both.
    const auto *widget = dynamic_cast<const RZPDFAnnotationWidget *>(&field);
    return widget ? std::dynamic_pointer_cast<T>(widget->pdfWidget()) : nullptr;
}

// Whether the user may fill the field in.
bool fillable(const RZPDFImprint &imprint)
{
    const auto *field = dynamic_cast<const RZPDFAnnotationWidget *>(&imprint);
    const auto engine = field ? field->pdfWidget() : nullptr;
    if (!engine || engine->isHidden() || engine->isNoView() || engine->readOnly())
        return false;
    // Push buttons hold no value to fill in and are left to clickable(). Signature fields are left
    // out as well, which keeps both out of the Tab order and out of the search for a first field.
    if (const auto button = std::dynamic_pointer_cast<KWPDFAnnotationWidgetButton>(engine))
        return button->buttonType() != KWPDFAnnotationWidgetButton::PushButton;
    return field->kind() != RZPDFImprint::Kind::WidgetSignature;
}

// A push button (a submit button, say) that a click activates.
bool clickable(const RZPDFImprint &imprint)
{
    const auto *field = dynamic_cast<const RZPDFAnnotationWidget *>(&imprint);
    const auto button = field ? std::dynamic_pointer_cast<KWPDFAnnotationWidgetButton>(field->pdfWidget()) : nullptr;
    return button && button->buttonType() == KWPDFAnnotationWidgetButton::PushButton && !button->isHidden()
        && !button->isNoView() && !button->readOnly();
}

// The editor of a text field. Every insertion (keys, paste, drop, input
// methods) passes one gate; Tab, Backtab and (single-line) Return end it.
class FieldTextEditor : public QPlainTextEdit {
public:
    // `from` and `length` give the range to be replaced and `text` what replaces it. The gate may
    // rewrite `text`; returning false refuses the change.
    std::function<bool(int from, int length, QString &text)> gate;
    std::function<void(int key)> leave;

    explicit FieldTextEditor(QWidget *parent) : QPlainTextEdit(parent) {}

protected:
    // True tells the caller to insert the text itself. False means there is nothing left to do:
    // the change was refused, or the rewritten text has already been inserted here.
    bool propose(const QString &text)
    {
        QTextCursor c = textCursor();
        const int from = c.selectionStart(), length = c.selectionEnd() - c.selectionStart();
        QString change = text;
        if (gate && !gate(from, length, change))
            return false;
        if (change != text) {
            // A script rewrote the change: the editor makes it itself.
            c.insertText(change);
            return false;
        }
        return true;
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        const int key = event->key();
        // The keypad's Enter leaves a multi-line field too, while the main Return key breaks the
        // line there.
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Escape
            || ((key == Qt::Key_Return || key == Qt::Key_Enter)
                && (event->modifiers() & Qt::KeypadModifier || !isMultiline()))) {
            // Shift+Tab can arrive as Key_Tab with the Shift modifier or as Key_Backtab; the
            // callback gets Key_Backtab for both.
            if (leave)
                leave(key == Qt::Key_Tab && (event->modifiers() & Qt::ShiftModifier) ? int(Qt::Key_Backtab) : key);
            return;
        }
        QString text = event->text();
        // The key's own text is a carriage return, while the gate and the test below work with a
        // line feed.
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            text = QStringLiteral("\n");
        const bool deleting = key == Qt::Key_Backspace || key == Qt::Key_Delete;
        if (deleting && gate) {
            QTextCursor c = textCursor();
            int from = c.selectionStart(), length = c.selectionEnd() - from;
            // Without a selection the key takes one character: Backspace at caret 3 gives from 2
            // and length 1. Backspace at 0 and Delete at the end give length 0, and the gate is
            // not asked.
            if (length == 0) {
                from = key == Qt::Key_Backspace ? from - 1 : from;
                length = from >= 0 && from < toPlainText().size() ? 1 : 0;
            }
            QString none = QStringLiteral("");
            if (length > 0)
                gate(std::max(0, from), length, none);
        } else if ((!text.isEmpty() && text.at(0).isPrint()) || text == QLatin1String("\n")) {
            // Only printable text and line breaks are proposed here. Arrows and shortcuts go
            // straight to the base class, and a paste shortcut comes back through
            // insertFromMimeData().
            if (!propose(text))
                return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }
    // Paste and drop both arrive here. Just the plain text is used, so no formatting gets into the
    // field.
    void insertFromMimeData(const QMimeData *source) override
    {
        if (!source || !source->hasText())
            return;
        const QString text = source->text();
        if (propose(text))
            insertPlainText(text);
    }
    bool canInsertFromMimeData(const QMimeData *source) const override { return source && source->hasText(); }
    void inputMethodEvent(QInputMethodEvent *event) override
    {
        // An event without a commit string is still composing and passes unasked. When the commit
        // is refused, an empty event goes to the base class instead, which removes the composition
        // text from the editor.
        if (!event->commitString().isEmpty() && !propose(event->commitString())) {
            QInputMethodEvent none;
            QPlainTextEdit::inputMethodEvent(&none);
            return;
        }
        QPlainTextEdit::inputMethodEvent(event);
    }
    // Returning false stops Qt from moving the focus along its own widget chain, so Tab reaches
    // keyPressEvent() and follows the field order.
    bool focusNextPrevChild(bool) override { return false; }

public:
    bool multilineField = false;
    bool isMultiline() const { return multilineField; }
};

// How far a field's lines run turned clockwise on screen (0, 90, 180 or
// 270): its page's turn and its own.
int screenTurnOf(const RZPDFImprint &field)
{
    const auto engine = engineOf<KWPDFAnnotationWidget>(field);
    const RZPDFPagePtr page = field.page();
    if (!engine || !page || !page->pdfPage())
        return 0;
    const double own = qDegreesToRadians(double(engine->rotation()));
    const QTransform toPage = page->engineToPageTransform();
    // Subtracting the mapped origin removes the shift of the page transform and leaves the
    // direction of the line alone.
    const QPointF along = toPage.map(QPointF(std::cos(own), std::sin(own))) - toPage.map(QPointF());
    // Page space is y up, the screen y down.
    const long quarters = std::lround(qRadiansToDegrees(std::atan2(-along.y(), along.x())) / 90);
    // C++ keeps the sign in a remainder, hence the added 4. A field turned by 90 on an unturned
    // page runs upwards: atan2(-1, 0) is -90 degrees, quarters is -1, and the result is 3 * 90 =
    // 270.
    return int((quarters % 4 + 4) % 4) * 90;
}

// Editor pixels to the pixels of a face of `size` turned by `turn`.
QTransform turnedInto(int turn, const QSize &size)
{
    // The turn is about the origin, so the shift brings the result back onto the face. For turn 90
    // and a face 20 wide, editor point (x, y) lands at (20 - y, x): (10, 5) goes to (15, 10).
    QTransform t;
    if (turn == 90)
        t.translate(size.width(), 0).rotate(90);
    else if (turn == 180)
        t.translate(size.width(), size.height()).rotate(180);
    else if (turn == 270)
        t.translate(0, size.height()).rotate(270);
    return t;
}

// A text field's editor seen turned with its page. Widgets cannot turn, so
// the editor keeps the keys and lays the text out along the field's lines
// out of sight, and this face over the field draws it turned whenever it
// changes. Clicks go through to the view, which hands them on.
class TurnedEditorFace : public QWidget {
public:
    TurnedEditorFace(QPlainTextEdit *editor, QWidget *view) : QWidget(view), m_editor(editor)
    {
        setObjectName(QStringLiteral("RZFormTextEditorFace"));
        // Mouse and focus both pass the face by: clicks reach the view, which maps them in
        // pressed(), and keys stay with the hidden editor.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        const auto redraw = [this] { update(); };
        // These signals cover scrolling and the blinking caret as well as edits; without them the
        // face would go on showing an old picture of the editor.
        connect(editor, &QPlainTextEdit::updateRequest, this, redraw);
        connect(editor, &QPlainTextEdit::textChanged, this, redraw);
        connect(editor, &QPlainTextEdit::cursorPositionChanged, this, redraw);
        connect(editor, &QPlainTextEdit::selectionChanged, this, redraw);
        // The face goes when its editor does, even if closeEditor() did not take it down.
        connect(editor, &QObject::destroyed, this, &QObject::deleteLater);
    }
    int turn = 0;
    QTransform editorToFace() const { return turnedInto(turn, size()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The editor can be destroyed before the face, whose own deletion is deferred.
        if (!m_editor)
            return;
        QPainter painter(this);
        painter.setTransform(editorToFace());
        // The children have to be drawn too, because a text edit paints its text in a viewport,
        // which is a child widget.
        m_editor->render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }

private:
    QPointer<QPlainTextEdit> m_editor;
};

std::function<void(RZPDFDocDisplay &, const RZPDFImprintPtr &)> &digitalSigner()
{
    // One function for all views, empty until setDigitalSigner() is called; signDigitally() tests
    // for that.
    static std::function<void(RZPDFDocDisplay &, const RZPDFImprintPtr &)> signer;
    return signer;
}

std::function<QWidget *(RZPDFDocDisplay &, const RZPDFImprintPtr &)> &signatureSheet()
{
    static std::function<QWidget *(RZPDFDocDisplay &, const RZPDFImprintPtr &)> present;
    return present;
}

// Makes a new field on the engine page of `page`, wrapped for it.
RZPDFDocDisplayForms::Events &eventHooks()
{
    // One set for all views. Any hook may be empty, so callers test it before the call.
    static RZPDFDocDisplayForms::Events hooks;
    return hooks;
}

} // namespace

const QString RZPDFDocDisplayForms::fieldChangedNotification = RZPDFEditFieldChangedNotification;

void RZPDFDocDisplayForms::setEvents(Events events)
{
    eventHooks() = std::move(events);
}

void RZPDFDocDisplayForms::setDigitalSigner(std::function<void(RZPDFDocDisplay &, const RZPDFImprintPtr &)> signer)
{
    digitalSigner() = std::move(signer);
}

void RZPDFDocDisplayForms::setSignatureSheet(std::function<QWidget *(RZPDFDocDisplay &, const RZPDFImprintPtr &)> make)
{
    signatureSheet() = std::move(make);
}

void RZPDFDocDisplayForms::signDigitally(RZPDFDocDisplay &view, const RZPDFImprintPtr &field)
{
    if (field && digitalSigner())
        digitalSigner()(view, field);
}

const RZPDFDocDisplayForms::Events &RZPDFDocDisplayForms::events()
{
    return eventHooks();
}

RZPDFDocDisplayForms::RZPDFDocDisplayForms(RZPDFDocDisplay &view) : QObject(&view), m_view(view)
{
    setObjectName(QStringLiteral("RZPDFDocDisplayForms"));
    // The filter lets this object answer an event before the view's own handlers do; returning
    // true keeps the event from them.
    view.installEventFilter(this);
    addCommand(QStringLiteral("resetForm:"),
               {[this](QAction *) { confirmResetForm(); },
                [this](platform::ActionState &state) {
                    state.enabled = m_view.document() && m_view.document()->pdfDocument()
                        && m_view.document()->pdfDocument()->hasFields();
                }});
}

void RZPDFDocDisplayForms::resetForm()
{
    RZPDFDocument *document = m_view.document();
    if (!document)
        return;
    // An open editor is committed and closed first. Left open, it would write its old text back
    // over the reset value when it closed later.
    endEditing();
    RZPDFDocumentForms::resetForm(*document);
    for (const RZPDFImprintPtr &field : RZPDFDocumentForms::allWidgets(*document))
        redrawn(field);
    document->updateChangeCount(platform::Document::ChangeDone);
    m_view.update();
}

void RZPDFDocDisplayForms::confirmResetForm()
{
    endEditing();
    platform::Alert alert;
    alert.style = platform::Alert::Style::Warning;
    alert.messageText = RZLocalizedString(QStringLiteral("RESET_FORM_ALERT_TITLE"));
    alert.informativeText = RZLocalizedString(QStringLiteral("RESET_FORM_ALERT_MESSAGE"));
    alert.buttons = {RZLocalizedString(QStringLiteral("RESET_FORM_ALERT_DEFAULT_BUTTON")),
                     RZLocalizedString(QStringLiteral("Cancel"))};
    // The sheet answers later, and the view may be gone by then together with this child object.
    QPointer<RZPDFDocDisplayForms> self(this);
    alert.beginSheet(m_view.window(), [self](int answer) {
        if (!self || answer != 0)
            return;
        // Answer 0 is the first button in the list, the one that resets. The undo history is dealt
        // with here and not in resetForm(), so a direct call of resetForm() leaves the history
        // alone.
        self->resetForm();
        if (RZPDFDocument *document = self->m_view.document())
            RZPDFUndoHistory::forgetAfterFormReset(*document);
    });
}

// --- Hit testing and geometry ------------------------------------------------------------------------------

RZPDFImprintPtr RZPDFDocDisplayForms::fieldAt(const QPointF &widgetPoint, QPointF *pagePoint) const
{
    // The page under the point (the view has not made it the editing page yet).
    const QPointF inView = m_view.geometry().widgetToView(widgetPoint);
    const qint64 pageNo = m_view.selectedPageAtPoint(inView);
    const QRectF pageRect = m_view.viewRectForPageNo(pageNo);
    const RZPDFPagePtr page = m_view.document() ? m_view.document()->pageAtIndex(int(pageNo)) : nullptr;
    // The page number alone does not prove a hit, so the point is also tested against the page's
    // rectangle.
    if (!page || !pageRect.contains(inView))
        return nullptr;
    const QPointF point = RZPDFViewGeometry::viewToPage(inView, pageRect);
    // Set as soon as the point lies on a page, even if no field is found there.
    if (pagePoint)
        *pagePoint = point;
    const RZPDFImprintList imprints = page->imprints();
    // Walked from the end, so where fields overlap the last one in the page's list wins. Objects
    // that are not fields are passed over and do not cover a field.
    for (auto it = imprints.rbegin(); it != imprints.rend(); ++it)
        if (asField(*it) && (*it)->bounds().contains(point))
            return *it;
    return nullptr;
}

QRectF RZPDFDocDisplayForms::widgetRectOf(const RZPDFImprint &field) const
{
    const RZPDFPagePtr page = field.page();
    const int pageNo = page && m_view.document() ? m_view.document()->indexOfPage(page) : -1;
    // A field whose page is not in this document gives an empty rectangle.
    if (pageNo < 0)
        return {};
    const QRectF inView = RZPDFViewGeometry::pageToView(field.bounds(), m_view.viewRectForPageNo(pageNo));
    return m_view.geometry().viewToWidget(inView).normalized();
}

double RZPDFDocDisplayForms::zoomOf(const RZPDFImprint &field) const
{
    const double w = field.bounds().width();
    // Widget pixels per page unit: a field 100 wide shown 150 pixels wide gives 1.5. A field
    // without width counts as 1 to avoid dividing by zero.
    return w > 0 ? widgetRectOf(field).width() / w : 1.0;
}

RZPDFImprintList RZPDFDocDisplayForms::fieldOrder() const
{
    RZPDFImprintList order;
    if (RZPDFDocument *document = m_view.document())
        for (const RZPDFImprintPtr &field : RZPDFDocumentForms::allWidgets(*document))
            if (fillable(*field))
                order.push_back(field);
    return order;
}

// --- Mouse and keys ------------------------------------------------------------------------------------------

bool RZPDFDocDisplayForms::eventFilter(QObject *watched, QEvent *event)
{
    // This branch serves the combo box and the list, on which openChoiceEditor() installs this
    // filter. The text editor reports its Tab key through `leave` instead.
    if (watched == m_editor && event->type() == QEvent::KeyPress) {
        // A choice editor hands Tab and Backtab to the field order.
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            focusNext(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
        return false;
    }
    if (watched != &m_view)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        return pressed(event);
    case QEvent::MouseButtonRelease:
        return released(event);
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        const RZPDFImprintPtr focused = focusedField();
        // While an editor is open the keys are its business. Without one, the focused field is a
        // button, and the view holds the keyboard focus on its behalf.
        if (!focused || m_editor)
            return false;
        if (key->key() == Qt::Key_Space && focused->kind() == RZPDFImprint::Kind::WidgetButton) {
            toggleButton(focused);
            return true;
        }
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            focusNext(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
        return false;
    }
    case QEvent::Paint:
    case QEvent::Resize:
        // Scrolling and zooming repaint the view, so placing the editor at each paint keeps it
        // over its field. placeEditor() sets a geometry only when it differs, which keeps this
        // from setting off ever more paints.
        placeEditor();
        return false;
    default:
        return false;
    }
}

bool RZPDFDocDisplayForms::pressed(QEvent *event)
{
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    // With another tool chosen, an open editor is closed and the press goes on to that tool.
    if (!m_view.toolPalette().paletteItemFillsFormAndSelectsText()) {
        if (m_editor)
            endEditing();
        return false;
    }
    QPointF pagePoint;
    const RZPDFImprintPtr field = fieldAt(mouse->position(), &pagePoint);
    if (field && (mouse->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier)))
        logActions(*field);
    const bool signature = field && field->kind() == RZPDFImprint::Kind::WidgetSignature && !field->locked();
    // A press beside the fields that can be used ends the editing and is passed on, so the view
    // can still select text there.
    if (!field || (!fillable(*field) && !signature && !clickable(*field))) {
        if (m_editor || focusedField())
            endEditing();
        return false;
    }
    // Text editing of other page objects is finished first, so that two editors are not open at
    // once.
    RZPDFDocDisplayTextEditing::of(m_view).endEditing();
    RZPDFDocument *document = m_view.document();
    if (field->kind() == RZPDFImprint::Kind::WidgetSignature) {
        // Only a click opens the signature pad, never the keyboard focus.
        if (m_editor)
            endEditing();
        openSignaturePad(field);
        return true;
    }
    if (document && !document->canFillForm()) {
        // The owner password is asked for once; after that a beep.
        if (m_askedForFillPermission) {
            // The press is still swallowed, so the view does not treat it as the start of a text
            // selection.
            QApplication::beep();
        } else {
            m_askedForFillPermission = true;
            m_view.permissions().showPermissionsDisallowDialog(QString());
        }
        return true;
    }
    // The field's mouse-down and focus actions, in that order.
    if (events().action) {
        events().action(m_view, field, KWPDFAnnotation::TriggerMouseDown);
        events().action(m_view, field, KWPDFAnnotation::TriggerFocus);
    }
    if (field->kind() == RZPDFImprint::Kind::WidgetButton) {
        // Must come before m_focused is set: endEditing() commits into the old field and then
        // clears m_focused.
        if (m_editor)
            endEditing();
        m_focused = field;
        // The press just remembers the button; released() decides whether it counts.
        m_pressedButton = field;
        m_view.setFocus(Qt::MouseFocusReason);
        return true;
    }
    // A second press in the field being edited keeps its editor and the text typed so far, and
    // merely moves the caret.
    if (focusedField() != field || !m_editor)
        focusField(field);
    if (m_editor) {
        // The click goes on to the editor: the caret or the row under it.
        QWidget *target = m_editor;
        // Scroll areas handle the mouse in their viewport, so the event has to be sent there.
        if (auto *area = qobject_cast<QAbstractScrollArea *>(m_editor))
            target = area->viewport();
        QPointF local = target->mapFrom(&m_view, mouse->position().toPoint());
        // A turned editor lies out of sight, so the point is taken on its face and mapped back.
        // With turn 90 and a face 20 wide, face point (15, 10) becomes editor point (10, 5).
        if (auto *face = static_cast<TurnedEditorFace *>(m_face.data()); face && face->isVisible())
            local = target->mapFrom(m_editor.data(),
                                    face->editorToFace().inverted().map(mouse->position() - face->pos()).toPoint());
        QMouseEvent forwarded(QEvent::MouseButtonPress, local, target->mapToGlobal(local), mouse->button(),
                              mouse->buttons(), mouse->modifiers());
        // A combo box is not sent the press that opened it; it just receives the focus.
        if (!qobject_cast<QComboBox *>(m_editor))
            QApplication::sendEvent(target, &forwarded);
    }
    return true;
}

void RZPDFDocDisplayForms::logActions(const RZPDFImprint &field) const
{
    const auto *widget = dynamic_cast<const RZPDFAnnotationWidget *>(&field);
    const auto engine = widget ? widget->pdfWidget() : nullptr;
    if (!engine)
        return;
    // In the log line, -1 stands for a missing action.
    const auto action = engine->mouseUpAction();
    QStringList additional;
    for (const auto &[trigger, each] : engine->additionalActions())
        additional.append(QStringLiteral("%1: %2").arg(trigger).arg(each ? each->actionType() : -1));
    qInfo("Annotation action for object# %d, %s: %d:\n Additional actions: %s", engine->objectNumber(),
          qPrintable(field.fieldName()), action ? action->actionType() : -1, qPrintable(additional.join(QStringLiteral(", "))));
}

bool RZPDFDocDisplayForms::released(QEvent *event)
{
    auto *mouse = static_cast<QMouseEvent *>(event);
    const RZPDFImprintPtr pressedButton = m_pressedButton.lock();
    // Cleared before anything else, so one press is answered by one release at most.
    m_pressedButton.reset();
    if (!pressedButton)
        return false;
    // Only a release inside the button toggles it and performs its action.
    if (fieldAt(mouse->position(), nullptr) == pressedButton) {
        // The value changes before the action hook runs, so the hook finds the new state. The -1
        // takes the place of a trigger and marks the plain click. toggleButton() ignores a push
        // button, which leaves the action alone.
        toggleButton(pressedButton);
        if (events().action)
            events().action(m_view, pressedButton, -1);
    }
    // Also true when the release fell outside the button: the press was swallowed, so the view
    // should not see its release.
    return true;
}

// --- Focus and editors ----------------------------------------------------------------------------------------

bool RZPDFDocDisplayForms::focusField(const RZPDFImprintPtr &field)
{
    if (!field || !fillable(*field))
        return false;
    // Has to happen while m_focused still names the old field, because closeEditor() commits into
    // that one.
    if (m_editor)
        closeEditor(true);
    m_focused = field;
    // A field out of sight is brought into it (on its page).
    if (RZPDFDocument *document = m_view.document()) {
        const int pageNo = document->indexOfPage(field->page());
        if (pageNo >= 0) {
            QRectF shown = RZPDFViewGeometry::pageToView(field->bounds(), m_view.viewRectForPageNo(pageNo));
            if (!m_view.visibleRect().contains(shown.normalized())) {
                if (pageNo != m_view.startingPageInView())
                    m_view.navigation().gotoPageNoNoFocus(pageNo);
                // Worked out again, since changing the page can move the page rectangles in the
                // view.
                shown = RZPDFViewGeometry::pageToView(field->bounds(), m_view.viewRectForPageNo(pageNo));
                m_view.scrollRectToVisible(shown.normalized());
            }
        }
    }
    switch (field->kind()) {
    case RZPDFImprint::Kind::WidgetText:
        openTextEditor(field);
        break;
    case RZPDFImprint::Kind::WidgetChoice:
        openChoiceEditor(field);
        break;
    default:
        // Buttons have no editor. The view takes the focus, and eventFilter() handles Space and
        // Tab for them.
        m_view.setFocus(Qt::TabFocusReason);
        break;
    }
    // Runs after the editor is open, so the hook meets the field in its final state.
    if (events().focus)
        events().focus(m_view, field);
    return true;
}

void RZPDFDocDisplayForms::focusNext(bool forward)
{
    const RZPDFImprintList order = fieldOrder();
    if (order.empty())
        return;
    const RZPDFImprintPtr current = focusedField();
    const auto at = std::find(order.begin(), order.end(), current);
    const int n = int(order.size());
    // Without a focused field, Tab starts at the first field and Backtab at the last.
    int index = at == order.end() ? (forward ? 0 : n - 1) : int(at - order.begin()) + (forward ? 1 : -1);
    // Wraps at both ends: with 3 fields, -1 becomes (2 % 3) = 2 and 3 becomes (6 % 3) = 0.
    index = (index + n) % n;
    focusField(order[size_t(index)]);
}

void RZPDFDocDisplayForms::positionCursorToFirstFormField(bool pageShownOnly)
{
    RZPDFDocument *document = m_view.document();
    const auto engine = document ? document->pdfDocument() : nullptr;
    // A text selection, another tool, a view outside a window or a document that may not be filled
    // in leaves the focus where it is.
    if (!engine || !engine->hasFields() || !m_view.isInWindow() || m_view.selection().textRange().isSet()
        || !m_view.toolPalette().paletteItemFillsFormAndSelectsText() || !document->canFillForm())
        return;
    // The starting page can be negative, in which case the search begins at page 0.
    const int from = int(std::max<qint64>(m_view.startingPageInView(), 0));
    const int end = std::min(document->pageCount(), pageShownOnly ? from + 1 : firstFieldPageBound);
    for (int i = from; i < end; ++i)
        for (const RZPDFImprintPtr &imprint : document->pageAtIndex(i)->imprints())
            if (fillable(*imprint)) {
                focusField(imprint);
                return;
            }
}

void RZPDFDocDisplayForms::endEditing()
{
    // closeEditor() needs m_focused for the commit, so the field is forgotten afterwards.
    // closeEditor() itself leaves m_focused set.
    if (m_editor)
        closeEditor(true);
    m_focused.reset();
}

void RZPDFDocDisplayForms::openTextEditor(const RZPDFImprintPtr &field)
{
    const auto engine = engineOf<KWPDFAnnotationWidgetText>(*field);
    if (!engine)
        return;
    auto *editor = new FieldTextEditor(&m_view);
    editor->setObjectName(QStringLiteral("RZFormTextEditor"));
    editor->setFrameShape(QFrame::NoFrame);
    editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // This margin on both sides is the 4 taken off the width and height in the fitting rules
    // below.
    editor->document()->setDocumentMargin(2);
    editor->multilineField = engine->multiline();
    editor->setLineWrapMode(engine->multiline() ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    editor->setToolTip(engine->tooltip());
    QString fontName;
    double size = 0;
    QColor color;
    engine->getFontName(&fontName, &size, &color);
    // The field's size along its lines and across them.
    const QSizeF bounds = screenTurnOf(*field) % 180 ? field->bounds().size().transposed() : field->bounds().size();
    // A size of 0 fits the text; the editor starts from the default size,
    // never taller than the field.
    const bool fits = size <= 0 || engine->autoSize();
    // Single-line text is kept within the field: with size 0 and a field 10 high, min(12, 10 - 2)
    // gives 8. The inner max keeps the size at 1 or more in a very flat field.
    double pointSize = size > 0 ? size : 12;
    if (!engine->multiline())
        pointSize = std::min(pointSize, std::max(1.0, bounds.height() - 2));
    // Shared with the gate, which outlives this method and changes the size as the text grows or
    // shrinks.
    auto pointFont = std::make_shared<QFont>(KWPDFAnnotationWidget::fontForName(fontName, pointSize));
    const double zoom = zoomOf(*field);
    auto applyFont = [editor, zoom](const QFont &font) {
        // As large as the page draws the committed text: a page point is
        // `zoom` pixels, a font's point is the screen's.
        QFont shown = font;
        // 12 points at zoom 1.5 on a 96 dpi screen give 12 * 1.5 * 72 / 96 = 13.5, which the
        // screen draws 18 pixels high, the same as 12 page units at that zoom.
        shown.setPointSizeF(std::max(1.0, font.pointSizeF() * zoom * 72 / editor->logicalDpiY()));
        editor->setFont(shown);
    };
    applyFont(*pointFont);
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Text, color.isValid() ? color : QColor(Qt::black));
    palette.setColor(QPalette::Base, Qt::white);
    editor->setPalette(palette);
    editor->setPlainText(engine->stringValue());
    // closeEditor() commits only a modified document, so filling the editor must not count as a
    // change by the user.
    editor->document()->setModified(false);
    // The first key typed then replaces the old value.
    editor->selectAll();

    RZFormTextFitting::Field rules;
    rules.maxLength = engine->maxLength();
    rules.multiline = engine->multiline();
    rules.scroll = engine->scroll();
    rules.sizeToFit = fits;
    // At least 1, so that a tiny field does not give the fitting a zero or negative size.
    rules.width = std::max(1.0, bounds.width() - 4);
    rules.height = std::max(1.0, bounds.height() - 4);
    // The editor's callbacks hold the field weakly, so an open editor does not keep a deleted
    // field alive.
    std::weak_ptr<RZPDFImprint> weak = field;
    editor->gate = [this, editor, rules, pointFont, applyFont, weak](int from, int length, QString &text) {
        // The length and fitting rules are asked before the script hook, so a change they refuse
        // does not reach the hook.
        const RZFormTextFitting::Verdict verdict =
            RZFormTextFitting::proposeChange(editor->toPlainText(), from, length, text, rules, *pointFont);
        if (!verdict.allowed) {
            if (verdict.beep)
                QApplication::beep();
            return false;
        }
        // A size of 0 or less means the font stays as it is.
        if (verdict.fontSize > 0) {
            pointFont->setPointSizeF(verdict.fontSize);
            applyFont(*pointFont);
        }
        const auto field = weak.lock();
        // Runs for insertions only, as a deletion has empty text. The hook may rewrite `text`,
        // which propose() then notices. The final false marks a change in progress; closeEditor()
        // passes true for the finished value.
        if (field && !text.isEmpty() && events().keystroke)
            return events().keystroke(m_view, field, text, editor->toPlainText(), from, from + length, false);
        return true;
    };
    editor->leave = [this](int key) {
        // Escape drops the typed text but keeps m_focused, so Tab goes on from this field. Return
        // commits through endEditing() and forgets the field.
        if (key == Qt::Key_Escape) {
            closeEditor(false);
            m_view.setFocus(Qt::OtherFocusReason);
        } else if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            focusNext(key == Qt::Key_Tab);
        } else {
            endEditing();
            m_view.setFocus(Qt::OtherFocusReason);
        }
    };
    m_editor = editor;
    showEditor();
}

void RZPDFDocDisplayForms::showEditor()
{
    QWidget *editor = m_editor;
    // Placed before it is shown, so it does not appear at a wrong spot first. This relies on
    // m_editor and m_focused both being set.
    placeEditor();
    editor->show();
    editor->setFocus(Qt::OtherFocusReason);
    // Tied to the editor's lifetime by the context argument. When the whole application loses the
    // focus `now` is null, and the edit stays open.
    connect(qApp, &QApplication::focusChanged, editor, [this, editor](QWidget *, QWidget *now) {
        // The keys went elsewhere (not to a popup of the editor): the edit is committed.
        if (m_editor == editor && now && now != editor && !editor->isAncestorOf(now) && !m_closing
            && now->window()->windowType() != Qt::Popup)
            closeEditor(true);
    });
}

void RZPDFDocDisplayForms::openChoiceEditor(const RZPDFImprintPtr &field)
{
    const auto engine = engineOf<KWPDFAnnotationWidgetChoice>(*field);
    if (!engine)
        return;
    const QStringList titles = engine->itemTitles();
    std::weak_ptr<RZPDFImprint> weak = field;
    if (engine->combo()) {
        auto *combo = new QComboBox(&m_view);
        combo->setObjectName(QStringLiteral("RZFormComboBox"));
        combo->addItems(titles);
        combo->setEditable(engine->allowEdit());
        // The field stores export values while the box shows titles. A value that matches no item
        // gives a negative index, and an editable box then shows the value itself.
        const int index = engine->exportIndexForValue(engine->stringValue());
        combo->setCurrentIndex(index);
        if (index < 0 && combo->isEditable())
            combo->setEditText(engine->stringValue());
        // `activated` is sent for choices by the user and not for setCurrentIndex(), so setting up
        // the box commits nothing.
        connect(combo, &QComboBox::activated, this, [this, weak, engine](int row) {
            if (const auto field = weak.lock())
                commitValue(field, engine->exportValueForIndex(row));
        });
        if (combo->isEditable())
            connect(combo->lineEdit(), &QLineEdit::editingFinished, this, [this, weak, engine, combo] {
                const auto field = weak.lock();
                // Closing takes the focus away and can send editingFinished as well; closeEditor()
                // commits the text itself.
                if (!field || m_closing)
                    return;
                const QString text = combo->currentText();
                // A typed title is stored as its export value, any other text as typed.
                const QString exportValue = engine->exportValueForTitle(text);
                commitValue(field, exportValue.isEmpty() ? text : exportValue);
            });
        m_editor = combo;
    } else {
        auto *list = new QListWidget(&m_view);
        list->setObjectName(QStringLiteral("RZFormList"));
        list->addItems(titles);
        list->setSelectionMode(engine->multiSelect() ? QAbstractItemView::MultiSelection
                                                     : QAbstractItemView::SingleSelection);
        // A field with several chosen rows holds a string list, otherwise a single string. Both
        // become a list so that one loop can select the rows.
        const QVariant value = asField(field)->valueOrNil();
        const QStringList selected = value.typeId() == QMetaType::QStringList ? value.toStringList()
                                                                                : QStringList{value.toString()};
        for (const QString &exportValue : selected)
            if (const int row = engine->exportIndexForValue(exportValue); row >= 0)
                list->item(row)->setSelected(true);
        // Connected after the rows are selected above, so showing the current value does not
        // commit it. A list commits at each change, which is why closeEditor() has no case for it.
        connect(list, &QListWidget::itemSelectionChanged, this, [this, weak, engine, list] {
            const auto field = weak.lock();
            if (!field || m_closing)
                return;
            // Rows in ascending order, whatever order they were clicked in.
            QList<int> rows;
            for (const QListWidgetItem *item : list->selectedItems())
                rows.append(list->row(item));
            std::sort(rows.begin(), rows.end());
            QStringList values;
            for (int row : rows)
                values.append(engine->exportValueForIndex(row));
            // Several rows are stored as a list, a single one as a plain string, even in a field
            // that allows more. With no row selected the value is empty.
            if (engine->multiSelect() && values.size() > 1)
                commitValue(field, values);
            else
                commitValue(field, values.isEmpty() ? QString() : values.front());
        });
        m_editor = list;
    }
    // Lets eventFilter() see Tab and Backtab in the choice editor.
    m_editor->installEventFilter(this);
    showEditor();
}

void RZPDFDocDisplayForms::placeEditor()
{
    const RZPDFImprintPtr field = focusedField();
    if (!m_editor || !field)
        return;
    QRect rect = widgetRectOf(*field).toAlignedRect();
    if (auto *combo = qobject_cast<QComboBox *>(m_editor.data())) {
        // At its natural height, centred on the field.
        const int h = std::max(rect.height(), combo->sizeHint().height());
        rect = QRect(rect.left(), rect.center().y() - h / 2, rect.width(), h);
    }
    auto *text = qobject_cast<QPlainTextEdit *>(m_editor.data());
    // Only text editors are turned; combo boxes and lists stay upright on a turned page.
    const int turn = text ? screenTurnOf(*field) : 0;
    if (turn == 0) {
        if (m_face)
            m_face->hide();
        // Compared first because this runs at each paint of the view.
        if (m_editor->geometry() != rect)
            m_editor->setGeometry(rect);
        return;
    }
    // Laid out along the field's lines, above and left of the view where
    // it is never seen; its face shows it turned over the field.
    const QSize along = turn % 180 ? rect.size().transposed() : rect.size();
    // For a field shown 20 by 100 with turn 90, the editor is 100 by 20 and sits at (-164, -84),
    // wholly outside the view.
    const QRect away(QPoint(-along.width() - 64, -along.height() - 64), along);
    if (m_editor->geometry() != away)
        m_editor->setGeometry(away);
    auto *face = static_cast<TurnedEditorFace *>(m_face.data());
    // Made at the first need and then reused; closeEditor() takes it down.
    if (!face) {
        face = new TurnedEditorFace(text, &m_view);
        m_face = face;
    }
    if (face->turn != turn || face->geometry() != rect) {
        face->turn = turn;
        face->setGeometry(rect);
        face->update();
    }
    if (!face->isVisible()) {
        face->show();
        face->raise();
    }
}

void RZPDFDocDisplayForms::closeEditor(bool commit)
{
    QPointer<QWidget> editor = m_editor;
    // Hooks and hiding the editor can move the focus, and showEditor()'s focus handler would call
    // this again. m_closing stops that second round.
    if (!editor || m_closing)
        return;
    m_closing = true;
    const RZPDFImprintPtr field = focusedField();
    if (commit && field) {
        // An untouched editor keeps what a script set meanwhile.
        if (auto *text = dynamic_cast<FieldTextEditor *>(editor.data()); text && text->document()->isModified()) {
            QString value = text->toPlainText();
            const auto engine = engineOf<KWPDFAnnotationWidgetText>(*field);
            // An emptied field runs no validation.
            QString none;
            // The finished value goes to the keystroke hook with -1 for both ends of the range and
            // a final true, then to the validation hook. Either may refuse it, and the field then
            // keeps its old value. Both get `value` itself, so what they put in it is what gets
            // compared and committed.
            const bool valid = value.isEmpty()
                || ((!events().keystroke || events().keystroke(m_view, field, none, value, -1, -1, true))
                    && (!events().validate || events().validate(m_view, field, value)));
            // An unchanged value is not committed.
            if (valid && engine && value != engine->stringValue())
                commitValue(field, value);
        } else if (auto *combo = qobject_cast<QComboBox *>(editor.data()); combo && combo->isEditable()) {
            const auto engine = engineOf<KWPDFAnnotationWidgetChoice>(*field);
            const QString typed = combo->currentText();
            const QString exportValue = engine ? engine->exportValueForTitle(typed) : QString();
            const QString value = exportValue.isEmpty() ? typed : exportValue;
            if (engine && value != engine->stringValue())
                commitValue(field, value);
        }
    }
    // Cleared before the widget is hidden, so placeEditor() and the focus handler no longer take
    // it for the open editor.
    m_editor = nullptr;
    if (QWidget *face = m_face) {
        m_face = nullptr;
        face->hide();
        face->deleteLater();
    }
    // Tested again, because the hooks above may have led to the editor's deletion.
    if (editor) {
        editor->hide();
        // Deferred because this can run inside the editor's own key handler, reached through
        // `leave`; deleting it at once would destroy the object whose method is still running.
        editor->deleteLater();
    }
    m_closing = false;
    // Called after m_closing is cleared, so a hook that focuses another field can open and close
    // editors as usual.
    if (field && events().blur)
        events().blur(m_view, field);
    m_view.update();
}

void RZPDFDocDisplayForms::redrawn(const RZPDFImprintPtr &field)
{
    RZPDFFormFieldEdit::redrawn(field);
}

// --- Values --------------------------------------------------------------------------------------------------

void RZPDFDocDisplayForms::applyValue(const QString &name, const QVariant &value)
{
    if (RZPDFDocument *document = m_view.document())
        RZPDFFormFieldEdit::applyValue(*document, name, value);
    m_view.update();
}

void RZPDFDocDisplayForms::commitValue(const RZPDFImprintPtr &field, const QVariant &value)
{
    // Text, choice and button values all go through here, and the repaint follows even when there
    // is no document to change.
    if (RZPDFDocument *document = m_view.document())
        RZPDFFormFieldEdit::commitValue(*document, field, value);
    m_view.update();
}

void RZPDFDocDisplayForms::openSignaturePad(const RZPDFImprintPtr &field)
{
    // Without a registered sheet maker, or when it returns null, the click has no effect.
    QWidget *sheet = signatureSheet() ? signatureSheet()(m_view, field) : nullptr;
    if (!sheet)
        return;
    m_signaturePad = sheet;
    // Below the field, or above it low on the screen.
    const QRect box = widgetRectOf(*field).toAlignedRect();
    // The popover is placed on the screen, so the field's rectangle is moved to global
    // coordinates; its size is unchanged.
    RZShowPopover(sheet, QRect(m_view.mapToGlobal(box.topLeft()), box.size()), RZPopoverSide::Below, 4);
}

void RZPDFDocDisplayForms::toggleButton(const RZPDFImprintPtr &field)
{
    const auto button = engineOf<KWPDFAnnotationWidgetButton>(*field);
    // A push button has no on or off state; its click is answered by the action hook in
    // released().
    if (!button || button->buttonType() == KWPDFAnnotationWidgetButton::PushButton)
        return;
    // A radio button that is on stays on.
    if (button->isOn() && button->buttonType() == KWPDFAnnotationWidgetButton::RadioButton)
        return;
    // An empty value switches the button off and its export value switches it on. As radio buttons
    // that are on have returned above, only other kinds are switched off here.
    commitValue(field, button->isOn() ? QString() : button->exportValue());
}
