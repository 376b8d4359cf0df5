/*
 * Answers accessibility queries by reading the view afresh on each call, so edits and changes of
 * editability show without being pushed here. Qt obtains the object through the factory that
 * install() registers.
 */
#include "textview/RZTextViewAccessible.h"

#include "textview/RZTextView.h"

#include <QTextDocument>

RZTextViewAccessible::RZTextViewAccessible(RZTextView *view) : QAccessibleWidget(view, QAccessible::EditableText) {}

QString RZTextViewAccessible::text(QAccessible::Text t) const
{
    const auto *view = static_cast<const RZTextView *>(widget());
    if (t == QAccessible::Name) {
        const QString title = view->accessibilityTitle();
        // An empty title falls through to the base class, which answers as for an ordinary widget.
        if (!title.isEmpty())
            return title;
    }
    if (t == QAccessible::Value && view->textStorage())
        return view->textStorage()->toPlainText();
    return QAccessibleWidget::text(t);
}

QAccessible::State RZTextViewAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    const auto *view = static_cast<const RZTextView *>(widget());
    s.editable = view->isEditable();
    s.readOnly = !view->isEditable();
    s.multiLine = view->multiline();
    s.focusable = true;
    return s;
}

void RZTextViewAccessible::install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // Qt tries the class names of an object from the most derived upward, so the key also matches
    // subclasses; null passes the query on.
    QAccessible::installFactory([](const QString &key, QObject *object) -> QAccessibleInterface * {
        if (key == QLatin1String("RZTextView") && object && object->isWidgetType())
            return new RZTextViewAccessible(static_cast<RZTextView *>(object));
        return nullptr;
    });
}
