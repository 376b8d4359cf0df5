#pragma once

#include "platform/CompanionTable.h"
#include "platform/Responder.h"

#include <QObject>

#include <memory>

class QKeyEvent;
class RZPDFAnnotation;
class RZPDFDocDisplay;

// The keys of the document view while it has the focus: Return edits the
// one selected text box (or opens the one selected file attachment's
// sheet), Space pages (Shift: back), Home and End jump, Delete deletes the
// selection, the arrows nudge the selection (or move the selection
// rectangle, or page and scroll when there is neither), and a
// modifier pressed or released during a drag takes effect at once. Also
// the view toggles of the grid, the snapping and the form-field numbers,
// and the note commands of the selected annotation.
// Answers its commands for the view as a companion; reached as
// RZPDFDocDisplayKeyboard::of(view); main thread only.
class RZPDFDocDisplayKeyboard : public QObject, public platform::Responder,
    public platform::Companion<RZPDFDocDisplayKeyboard> {
    Q_OBJECT
public:
    explicit RZPDFDocDisplayKeyboard(RZPDFDocDisplay &view);

    // Answers whether the key was the view's.
    bool keyDown(QKeyEvent &event);
    // A key released: a modifier let go during a drag.
    bool keyUp(QKeyEvent &event);

private:
    bool editSingleTextItem();
    // Return with one file attachment selected opens its sheet.
    bool openSingleAttachment();
    std::shared_ptr<RZPDFAnnotation> firstSelectedAnnotation() const;
    // "deleteNote:": the first selected annotation loses its note (popup), undoably.
    void deleteNote();
    // "editNote:": the first selected annotation's note opens for typing.
    void editNote();
    void modifiersChanged(Qt::KeyboardModifiers modifiers);

    RZPDFDocDisplay &m_view;
};
