#pragma once

class QString;
class QWidget;

// The name screen readers announce for a tool button, made from its tool
// tip: tips read "Name - what it does", so the name is the text before the
// space that precedes the first dash; a tip without such a dash is the
// name as a whole. A dash inside a word ("Pop-up Menu") does not cut it.
QString RZAccessibilityTitle(const QString &toolTip);
// Gives the widget the name from its current tool tip; without a tip the
// platform's own name stands.
void RZSyncAccessibilityTitle(QWidget *widget);
