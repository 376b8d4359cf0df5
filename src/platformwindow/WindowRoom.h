#pragma once

class QFileDialog;
class QString;
class QWidget;

namespace platform {

// Room enough for what a window shows before the user touches it: its
// title in the bar the desktop draws over it, and every column and some
// rows of a file panel's list. Main thread.
class WindowRoom {
public:
    // The least width of a window whose title bar shows `title` whole: the
    // title in the application's font made bold (as title bars draw it) and
    // room for the bar's icon and buttons.
    static int widthForTitle(const QString &title);
    // The title as the desktop is given it: with the application's name.
    static QString shownTitle(const QString &title);
    // Raises the window's least width to that of its title (never lowers it).
    static void makeRoomForTitle(QWidget *window);
    // Widens a file panel of the toolkit's own (not the desktop's) so each
    // column of its list is as wide as its heading and its usual entries,
    // and all of them show side by side.
    static void fitColumns(QFileDialog *panel);
    // Makes a file panel of the toolkit's own tall enough that its list
    // shows ten entries whatever the panel holds besides it.
    static void fitRows(QFileDialog *panel);
    // From now on every file panel fits its columns and its title as it is
    // shown, whoever made it.
    static void install();
};

} // namespace platform
