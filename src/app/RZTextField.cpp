/*
 * Gives the toolbar's fields their key handling and their text colour. Page keys are offered to
 * the document view before the line edit sees them, other keys only after the line edit has
 * refused them. The colour is worked out anew on showing and whenever the window is activated or
 * deactivated.
 */
#include "app/RZTextField.h"

#include "app/RZDocDisplayTarget.h"
#include "app/RZPDFDocumentWindow.h"
#include "app/RZToolbarItem.h"
#include "view/RZPDFDocDisplay.h"

#include <QApplication>
#include <QKeyEvent>

#include <algorithm>
#include <iterator>

RZTextField::RZTextField(QWidget *parent) : QLineEdit(parent)
{
    // The toolbar shows through the field.
    setFrame(true);
    setAlignment(Qt::AlignCenter);
}

RZPDFDocDisplay *RZTextField::docDisplay() const
{
    return RZToolbarItem::docDisplayFor(this);
}

void RZTextField::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_PageDown || event->key() == Qt::Key_PageUp) {
        // If the command is not performed, the key goes on to the line edit like any other.
        if (RZDocDisplayTarget::tryToPerform(docDisplay(),
                                             event->key() == Qt::Key_PageDown ? QStringLiteral("pageDown:")
                                                                               : QStringLiteral("pageUp:"))) {
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
    // What the field leaves alone reaches the document view, not the toolbar;
    // ending the edit stays with the field.
    static const int kept[] = {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_Tab, Qt::Key_Backtab};
    if (!event->isAccepted() && std::find(std::begin(kept), std::end(kept), event->key()) == std::end(kept)) {
        if (RZPDFDocDisplay *view = docDisplay()) {
            // Clears the field's refusal before the same event object is sent on; without a view
            // the event stays ignored.
            event->accept();
            QApplication::sendEvent(view, event);
        }
    }
}

bool RZTextField::event(QEvent *event)
{
    const bool handled = QLineEdit::event(event);
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
        updateTextColor();
    return handled;
}

void RZTextField::showEvent(QShowEvent *event)
{
    QLineEdit::showEvent(event);
    // The window may have changed state while the field was hidden, so the colour is brought up to
    // date here.
    updateTextColor();
}

void RZTextField::updateTextColor()
{
    const auto *documentWindow = qobject_cast<const RZPDFDocumentWindow *>(window());
    // A document window counts as in front while it is the main window, other windows only while
    // active.
    const bool inFront = documentWindow ? documentWindow->isMainWindow() : isActiveWindow();
    QPalette p = palette();
    // Read from the application, because the field's own palette already carries the colour set
    // here last time.
    const QPalette standard = QApplication::palette(this);
    p.setColor(QPalette::Text, inFront ? standard.color(QPalette::Active, QPalette::Text)
                                       : standard.color(QPalette::Disabled, QPalette::Text));
    // Skips setting an equal palette, which would only cause needless updates.
    if (p != palette())
        setPalette(p);
}
