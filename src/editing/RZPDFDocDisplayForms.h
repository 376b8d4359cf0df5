#pragma once

#include "model/RZPDFPage.h"
#include "platform/CompanionTable.h"
#include "platform/Responder.h"

#include <QObject>
#include <QPointer>
#include <QVariant>

#include <functional>

class QWidget;
class RZPDFAnnotationWidget;
class RZPDFDocDisplay;

// Filling in the form fields of the document view: with the Select Text and
// Fill Forms tool a click in a text field opens an editor over it, a click
// in a check box or radio button toggles it (on release inside), a click in
// a choice field opens a live combo box or list over it. Tab and Backtab
// move through the fields in page order, then object order; Space toggles
// the button that has the focus. Every change is one undo step, reaches
// the engine (the appearance is drawn again) and every field of the same
// name. Reached as RZPDFDocDisplayForms::of(view); answers Reset Form ("resetForm:") as
// a companion of the view; main thread only.
class RZPDFDocDisplayForms : public QObject, public platform::Responder,
    public platform::Companion<RZPDFDocDisplayForms> {
    Q_OBJECT
public:
    explicit RZPDFDocDisplayForms(RZPDFDocDisplay &view);
    // Where field scripts join in: each answers whether the change or value
    // may stand (and may rewrite it). Unset hooks allow everything.
    struct Events {
        // A change typed into a text field: `change` replaces the characters
        // selStart..selEnd of `value`; on commit (`willCommit`) the change is
        // empty and `value` the whole text.
        std::function<bool(RZPDFDocDisplay &view, const RZPDFImprintPtr &field, QString &change,
                           const QString &value, int selStart, int selEnd, bool willCommit)>
            keystroke;
        // The value about to be committed.
        std::function<bool(RZPDFDocDisplay &view, const RZPDFImprintPtr &field, QString &value)> validate;
        std::function<void(RZPDFDocDisplay &view, const RZPDFImprintPtr &field)> focus;
        // The field's editor closed.
        std::function<void(RZPDFDocDisplay &view, const RZPDFImprintPtr &field)> blur;
        // An additional action of the field (engine trigger number) to
        // perform; -1 for the action of a click (released inside).
        std::function<void(RZPDFDocDisplay &view, const RZPDFImprintPtr &field, int trigger)> action;
    };
    static void setEvents(Events events);
    // Signs a signature field with an identity (the signing sheet).
    static void setDigitalSigner(std::function<void(RZPDFDocDisplay &view, const RZPDFImprintPtr &field)> signer);
    static void signDigitally(RZPDFDocDisplay &view, const RZPDFImprintPtr &field);
    // Makes (or reuses) the sheet a click on a signature field opens, made
    // ready for that field; it is placed below the field and shown as a popup.
    static void setSignatureSheet(std::function<QWidget *(RZPDFDocDisplay &view, const RZPDFImprintPtr &field)> make);
    // Posted by the document once per changed value, with "fieldName",
    // "value" (text; list items joined with "|") and "widget".
    static const QString fieldChangedNotification;
    static const Events &events();

    // Every field that takes the focus, page by page in object order
    // (read-only and hidden ones left out).
    RZPDFImprintList fieldOrder() const;
    // Gives a field the focus: its editor opens (text, choice) or it is
    // marked for Space (buttons). False for a field that cannot be filled.
    bool focusField(const RZPDFImprintPtr &field);
    void focusNext(bool forward);
    // When a page is shown with the fill-forms tool and no text selected:
    // the focus goes to the first field that can be filled, on the page
    // shown or, showing it, on a later page before the eleventh (on the
    // page shown only, with `pageShownOnly`).
    void positionCursorToFirstFormField(bool pageShownOnly = false);
    static constexpr int firstFieldPageBound = 10;
    // Commits and closes the open editor.
    void endEditing();
    RZPDFImprintPtr focusedField() const { return m_focused.lock(); }
    // The live editor over the focused field, if any.
    QWidget *editor() const { return m_editor; }
    // The signature sheet while it is open.
    QWidget *signaturePad() const { return m_signaturePad; }
    // Sets a field's value (text, or a list for multi-select lists) with
    // undo, in every field of the same name.
    void commitValue(const RZPDFImprintPtr &field, const QVariant &value);
    // Toggles a check box or radio button as a click does.
    void toggleButton(const RZPDFImprintPtr &field);
    // Every field back to its default value.
    void resetForm();
    // The Reset Form command: asks first; resetting empties the undo history.
    void confirmResetForm();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    RZPDFImprintPtr fieldAt(const QPointF &widgetPoint, QPointF *pagePoint) const;
    QRectF widgetRectOf(const RZPDFImprint &field) const;
    double zoomOf(const RZPDFImprint &field) const;
    bool pressed(QEvent *event);
    bool released(QEvent *event);
    void logActions(const RZPDFImprint &field) const;
    // The sheet a click on a signature field opens.
    void openSignaturePad(const RZPDFImprintPtr &field);
    void openTextEditor(const RZPDFImprintPtr &field);
    void openChoiceEditor(const RZPDFImprintPtr &field);
    void showEditor();
    void placeEditor();
    void closeEditor(bool commit);
    void applyValue(const QString &name, const QVariant &value);
    // The field's appearance is drawn again, on the page and on screen.
    void redrawn(const RZPDFImprintPtr &field);

    RZPDFDocDisplay &m_view;
    std::weak_ptr<RZPDFImprint> m_focused;
    std::weak_ptr<RZPDFImprint> m_pressedButton;
    QPointer<QWidget> m_editor;
    // The open text editor's face over a turned field.
    QPointer<QWidget> m_face;
    QPointer<QWidget> m_signaturePad;
    bool m_closing = false;
    bool m_askedForFillPermission = false;
};
