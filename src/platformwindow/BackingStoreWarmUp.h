#pragma once

class QWidget;

namespace platform {

// A new window's first frame writes every pixel of a backing store the
// system has only just made, and each of its pages faults in as it is first
// written: on a virtual machine that took longer than drawing the frame.
// Called as a top-level window shows, this makes the backing store at the
// window's size and has the system map its pages on another thread while
// the window system maps the window.
void warmUpBackingStore(QWidget *window);

} // namespace platform
