#pragma once

#include <QString>

class QMainWindow;

namespace decorationstest {

// Opens the window's top menu `title` with a click, then the submenu that
// holds the item sending `selector` by pointing at it, and clicks the
// item once the application validated it; a failure of the test when a
// step does not happen or the item is disabled.
void chooseFromSubmenu(QMainWindow *window, const QString &title, const QString &selector);

} // namespace decorationstest
