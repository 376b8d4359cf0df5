#pragma once

class QWidget;

// Whether the editing bar's controls in the widget's window draw dimmed:
// they look alive only in the window the user works in, that is the active
// window, or the window that was active when a floating panel (a tool
// window) took the focus.
bool RZIsWindowDimmed(const QWidget *widget);
