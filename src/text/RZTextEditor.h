#pragma once

#include "text/RZTextAlignment.h"
#include "text/RZTextRange.h"

class QColor;
class QFont;
class QObject;
class QPointF;
class RZTextFrame;
class RZTextViewHost;

// What a page object asks of the widget that edits its text in place (the
// text view). The document view makes the widget and hands it over through
// this interface, so the page object never includes a widget; widgets are
// passed on as opaque pointers.
class RZTextEditor {
public:
    virtual ~RZTextEditor() = default;

    // The editor's layout and drawing of the text.
    virtual RZTextFrame &textFrame() = 0;
    // The editor as an object, to guard pointers to it.
    virtual QObject *editorObject() = 0;
    virtual void setHost(RZTextViewHost *host) = 0;

    virtual RZTextRange selectedRange() const = 0;
    virtual void setSelectedRange(const RZTextRange &range) = 0;
    virtual void setEditable(bool flag) = 0;
    virtual bool isEditable() const = 0;
    virtual void setHandlePlainTextOnlyOnPaste(bool flag) = 0;
    virtual void setWantsTextColorChanges(bool flag) = 0;
    // The font and colour of the whole text and of what is typed next.
    virtual void setTextFont(const QFont &font) = 0;
    virtual QFont textFont() const = 0;
    virtual void setTextColor(const QColor &color) = 0;
    virtual void setAlignment(RZTextAlignment alignment) = 0;
    virtual RZTextAlignment alignment() const = 0;
    // Where a click at a point of the superview puts the caret.
    virtual int insertionIndexAtSuperviewPoint(const QPointF &point) = 0;

    // The keyboard focus, and whether the editor has it in its window.
    virtual void takeKeyFocus() = 0;
    virtual bool hasKeyFocus() const = 0;
    virtual bool isShown() const = 0;
    virtual QObject *superview() const = 0;
    virtual QObject *editorWindow() const = 0;
    virtual void removeFromSuperview() = 0;
    // The editor goes, once the event it may be handling is over.
    virtual void dispose() = 0;
};
