#pragma once

#include "model/RZPDFDocument.h"

#include <QColor>
#include <QCursor>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QKeyEvent;
class QPainter;
class QPoint;
class QPointF;
class QWidget;
class RZPDFDocDisplay;
class RZPDFDocDisplayInputHandler;
class RZPDFViewGeometry;
struct RZPDFDocDisplayGesture;

namespace platform {
struct ActionState;
}

// What the document view asks of the editing tools, which sit above it:
// the tools' mouse handlers and keys, the judging of commands, the form
// fields, notes and text boxes being edited. The editing floor installs
// the maker; without it a view only shows and reads its document. One per
// view, made with it. Main thread only.
class RZPDFDocDisplayEditor {
public:
    using Maker = std::function<std::unique_ptr<RZPDFDocDisplayEditor>(RZPDFDocDisplay &)>;

    explicit RZPDFDocDisplayEditor(RZPDFDocDisplay &view) : m_view(view) {}
    RZPDFDocDisplayEditor(const RZPDFDocDisplayEditor &) = delete;
    RZPDFDocDisplayEditor &operator=(const RZPDFDocDisplayEditor &) = delete;
    virtual ~RZPDFDocDisplayEditor() = default;

    static void setMaker(Maker maker);
    // A maker is installed: views made now edit, with the editing
    // companions.
    static bool isInstalled();
    // The installed maker's editor for `view`, or one that edits nothing.
    static std::unique_ptr<RZPDFDocDisplayEditor> make(RZPDFDocDisplay &view);

    // --- Mouse and keys ---------------------------------------------------------------
    // The current tool's handler of a gesture.
    virtual std::unique_ptr<RZPDFDocDisplayInputHandler> makeHandler(RZPDFDocDisplayGesture &gesture);
    // The steps every tool shares: a press at `seconds` on `pagePoint` of
    // the page it chose.
    virtual void pressed(double /*seconds*/, const QPointF & /*pagePoint*/, Qt::KeyboardModifiers) {}
    // A key pressed or released that the editing tools answered.
    virtual bool key(QKeyEvent &) { return false; }
    virtual void popUpContextMenu(const QPoint &) {}

    // --- Selection and drawing ---------------------------------------------------------
    virtual void clearSelectedInteractable() {}
    virtual QColor highlightColor() const { return QColor(Qt::yellow); }
    virtual void highlightTextSelection() {}

    // --- Commands --------------------------------------------------------------------
    // Judges the command `state.selector` once its companion has answered;
    // false leaves it to the view, which judges a toolbar button by the
    // toolbar's rules. With the editing tools, a text command is judged by
    // the box edited in place and a menu item by the menu's rules.
    virtual bool validateCommand(platform::ActionState &) { return false; }
    virtual bool okToRotate() const { return false; }
    // The document's edits removed objects (`removed`) or selected them,
    // as their notification's user info says.
    virtual void followEdit(bool /*removed*/, const QVariantMap &) {}

    // --- Fields, notes and boxes in place ---------------------------------------------
    virtual RZPDFImprintPtr focusedField() const { return nullptr; }
    virtual RZPDFImprintPtr editedBox() const { return nullptr; }
    virtual void toggleButton(const RZPDFImprintPtr &) {}
    // With pageShownOnly, limited to the page shown: an opened form takes
    // typing without leaving the page it opens on.
    virtual void focusFirstFormField(bool /*pageShownOnly*/ = false) {}
    // The text box edited in place lost the focus.
    virtual void boxEditingEnded() {}
    // Ends the editing in place of boxes and fields, keeping their text.
    virtual void endEditing() {}
    // What became of the pages shown: the windows of the notes left open
    // follow them.
    enum class PagesChange {
        Moved, // in the view, by a zoom, scroll or resize
        Shown, // `page` is about to be drawn
        Dropped, // none is prepared for drawing any more
    };
    virtual void followPages(PagesChange, const RZPDFPagePtr & /*page*/ = nullptr) {}
    // True for a note's own window (where typing goes).
    virtual bool isNoteWindow(const QWidget *) const { return false; }

protected:
    RZPDFDocDisplay &m_view;
};
