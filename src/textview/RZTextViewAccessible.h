#pragma once

#include <QAccessibleWidget>

class RZTextView;

// Accessibility of a text view: an editable text whose title is the
// tooltip (or field name) of the page object it edits and whose value is
// its text.
class RZTextViewAccessible : public QAccessibleWidget {
public:
    explicit RZTextViewAccessible(RZTextView *view);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;

    // Makes every RZTextView answer through this class; installed once.
    static void install();
};
