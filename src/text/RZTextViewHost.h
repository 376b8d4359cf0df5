#pragma once

#include <QString>

class RZTextView;

// What a text view asks of the objects around it: the document view it
// returns the focus to and forwards page moves and ruler commands to, the
// undo manager of the document, and the page object it edits (for the
// accessibility title). The document view or the page object implements it;
// every answer has a default that does without.
class RZTextViewHost {
public:
    virtual ~RZTextViewHost() = default;

    // Control-period and the keypad Enter key end typing in the view.
    virtual void focusDocumentView(RZTextView *) {}
    virtual void pageUp(RZTextView *) {}
    virtual void pageDown(RZTextView *) {}
    // Whether the document view would take "pageUp:" or "pageDown:" now.
    virtual bool validatePageAction(const QString & /*selector*/) const { return false; }

    // Undo or redo in the document's undo manager; false leaves it to the
    // text's own undo stack.
    virtual bool undoForTextView(RZTextView *, bool /*redo*/) { return false; }

    virtual void toggleRuler(RZTextView *) {}
    virtual bool rulersVisible() const { return false; }
    // The view stopped being the focus: the ruler lets go of it.
    virtual void textViewDidResignFirstResponder(RZTextView *) {}

    // The tooltip of the page object the view edits, else its field name.
    virtual QString accessibilityTitleForTextView(const RZTextView *) const { return {}; }
};
