#pragma once

#include "model/edits/RZPDFPageTextEdit.h"
#include "platform/CompanionTable.h"
#include "platform/NotificationToken.h"
#include "platform/Responder.h"

#include <QObject>
#include <QString>

#include <vector>

class QAction;
class RZPDFDocDisplay;
namespace platform {
struct Notification;
}

// The view's commands for the text the page's own content draws:
// "correctText:", "redactBlock:" and "redactErase:". They gather the text
// selection (or the selection rectangle) of the editing page into plain
// values and call the document's page-text edit (RZPDFPageTextEdit), and
// the view follows what that edit announces: a corrected line's new text
// object is edited with the selected part selected, its page's text
// selection goes, undone objects leave the selection.
// Reached as RZPDFDocDisplayContentText::of(view); main thread only.
class RZPDFDocDisplayContentText : public QObject, public platform::Responder,
    public platform::Companion<RZPDFDocDisplayContentText> {
    Q_OBJECT
public:
    explicit RZPDFDocDisplayContentText(RZPDFDocDisplay &view);
    using Kind = RZPDFPageTextEdit::Kind;

    // The edit on the character selection of the editing page. False
    // (nothing changed) without a selection, a permission or lines there.
    bool correctText(Kind kind, const QString &replacement = {},
                     ledrin::RedactStyle style = ledrin::RedactStyle::BlackBox);
    bool redactText(ledrin::RedactStyle style) { return correctText(Kind::Redact, {}, style); }
    // Whether the document lets its content text change; if not, says so.
    bool allowed();
    // A box over the view's selection rectangle. False, with the user told
    // so, when it covers nothing that can be removed.
    bool correctTextRectangle(ledrin::RedactStyle style);
    // The record of the last change made here (for tests).
    RZPDFPageTextEdit::RecordPtr lastRecord() const { return m_last; }

    void correctTextCommand(QAction *sender);
    void redactBlock(QAction *sender);
    void redactErase(QAction *sender);
    bool canCorrectText() const;
    bool canRedact() const;

private:
    bool isOurs(const platform::Notification &note) const;
    void pageTextChanged(const platform::Notification &note);
    void objectsRemoved(const platform::Notification &note);
    void selectAfterEdit(const platform::Notification &note);
    void tellNothingToRedact() const;

    RZPDFDocDisplay &m_view;
    RZPDFPageTextEdit::RecordPtr m_last;
    std::vector<platform::NotificationToken> m_observers;
};
