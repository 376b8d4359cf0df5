#pragma once

#include <QString>

class QAction;
class RZPDFDocDisplay;

// Sends commands of the window, its toolbar and its fields to the document
// view the way the window expects them answered. The view answers most of
// them itself; paging and going to a page have a plain stand-in here for a
// view that does not (yet) answer them: one page back or forward.
class RZDocDisplayTarget {
public:
    // Performs `selector` on the view when it answers it; "pageUp:",
    // "pageDown:", "navigateBack:" and "navigateForward:" step one page
    // otherwise. False when nothing was done (no view, no such command).
    static bool tryToPerform(RZPDFDocDisplay *view, const QString &selector, QAction *sender = nullptr);
    // Shows the page at `index` without taking the keyboard focus: a
    // negative index does nothing, one past the end goes to the last page.
    static void gotoPageNoNoFocus(RZPDFDocDisplay *view, qint64 index);
};
