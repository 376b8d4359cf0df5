#pragma once

class QWidget;

// Whether the editing bar's controls in the widget's window draw dimmed:
// they look alive only in the window the user works in, that is the active
// window, or the window that was active when a floating panel (a tool
// window) took the focus.
bool RZIsWindowDimmed(const QWidget *widget);
// A window just shown that the window system is about to activate: while
// no window is active it draws as the active one, so its first frame is
// already the frame it keeps once activated. Null ends it; so does any
// window becoming active.
void RZSetWindowAboutToBeActive(QWidget *window);
bool RZIsWindowAboutToBeActive(const QWidget *window);
// Repaints the widget whenever another window becomes active and that
// changes whether it is dimmed: a window is told when it gains or loses the
// activation, but not when a panel it stood behind hands the activation on
// to a third window.
void RZRepaintOnWindowChanges(QWidget *widget);
