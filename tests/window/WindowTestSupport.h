#pragma once

#include "app/KWAppDelegate.h"
#include "app/RZPDFDocumentController.h"
#include "platformwindow/Sheet.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <ostream>

class QAction;
class QPoint;
class QWidget;
class QMenu;
class QMenuBar;
class RZPDFDocDisplay;
class RZPDFDocument;
class RZPDFDocumentWindow;
class RZPDFDocumentWindowController;

// Readable QString values in failure messages of this test program.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace windowtest {

// `count` pages of `size`, each with a frame and its number; `catalogEntries`
// go into the document catalog (say "/PageMode /UseAttachments"), and the
// pages are then Letter size.
QByteArray numberedPages(int count, QSizeF size = QSizeF(300, 300), const QByteArray &catalogEntries = {});
// One page of `size` whose content draws a 2 x 2 picture (green, red,
// blue, yellow) into `placement` (page points).
QByteArray pageDrawingImage(QSizeF size, const QRectF &placement);
// Puts the application's main menus into the window's menu bar, as the
// delegate does, unless the window has them already (then null); the
// answer holds the menus while they are used.
std::unique_ptr<QMenuBar> installMainMenu(RZPDFDocumentWindow *window);
// Clicks the menu's title in the bar, then the item sending `selector` with
// `tag` (validated first, as the application does when a menu opens); false,
// with a failure added, when either is missing or the item is disabled.
bool clickMenuItem(QMenuBar *bar, const QString &title, const QString &selector, int tag = 0);
// Pops up over `window` the menu of `mainMenu` holding the item that sends
// `selector` and clicks the item once it is enabled; false, with a failure
// added, when the item or its menu is missing or the item stays disabled.
bool popUpAndClick(QWidget *mainMenu, QWidget *window, const QString &selector);
// Writes `data` as `name` into `folder` (a new private folder when empty);
// answers the file's path.
QString writeFile(const QByteArray &data, const QString &name, QString folder = {});
// Preferences the window reads, back to their defaults.
void resetPreferences();
// The window's title without the mark for unsaved changes.
QString shownTitle(const RZPDFDocumentWindow *window);
// Runs the queued deletions.
void flushDeletes();
// A small window shown and made the active one, so that the others are
// behind it; null when the window system did not activate it in time.
std::unique_ptr<QWidget> bringAnotherWindowToFront();
// The menu item of the window's menus that sends `selector` (with `tag`).
QAction *menuItem(QWidget *window, const QString &selector, int tag = 0);
// A double click at a point of the widget as the desktop delivers it:
// through the window system, which gives the widget press, release, the
// double-click event (for the second press) and release.
void doubleClick(QWidget *widget, const QPoint &local);
// `count` left clicks at one place within the double-click time, through
// the window system as the desktop delivers them (the second press comes
// as the double-click event, a third as a press). With `holdLast` the last
// press is not released.
void clicks(QWidget *widget, const QPoint &local, int count, Qt::KeyboardModifiers modifiers = {},
            bool holdLast = false);
// Types Latin-1 text as a hand does: each key through the window system to
// the focused widget, in its own turn of the event loop.
void typeKeys(QWidget *window, const QString &text);
// Chooses the menu item as a user does: it is validated as its menu opens,
// then triggered. False when it is missing or disabled.
bool choose(QWidget *window, const QString &selector, int tag = 0);
// The popup menu shown (a context menu), once it is up; null when none came.
QMenu *shownPopup();
// Closes every popup menu shown.
void closePopups();

// A document read from a file and given its window, as the document
// controller does when it opens a file.
class DocumentWindow {
public:
    explicit DocumentWindow(const QString &path, bool show = true);
    ~DocumentWindow();

    RZPDFDocument *document() const { return m_document; }
    RZPDFDocumentWindowController *controller() const;
    RZPDFDocumentWindow *window() const;
    RZPDFDocDisplay *view() const;
    // Until the view has laid out its first page and the title counts pages.
    bool waitForLayout() const;
    // Until the window is on the screen, laid out and the active window.
    bool waitUntilShownAndActive() const;

private:
    RZPDFDocument *m_document = nullptr;
};

// The application's pieces a document window meets: document controller,
// delegate with its panels and main menu, the dispatcher's chain.
struct WithApplication : ::testing::Test {
    RZPDFDocumentController controller;
    KWAppDelegate delegate;

    WithApplication();
    ~WithApplication() override;
    // Opens the file as the Open command does; null when it failed.
    RZPDFDocument *open(const QString &path);
    static RZPDFDocumentWindow *windowOf(platform::Document *d);
    // The window's document view, once it is placed in the shown window.
    static RZPDFDocDisplay *placedView(platform::Document *d);
    // Opens the file with its window shown and active, the view at actual
    // size with `pageArea` (page space of the first page) in sight; false
    // (and null views) when it could not.
    bool openAtActualSize(const QString &path, const QRectF &pageArea, RZPDFDocument **document,
                          RZPDFDocDisplay **view, RZPDFDocumentWindow **window);
};

// While it lives, alerts and sheets stay open for the test's own clicks and
// keys; then sheets answer as they did before and alerts take their default
// button, as at every test's start.
class AnsweredByHand {
public:
    AnsweredByHand();
    ~AnsweredByHand();
    AnsweredByHand(const AnsweredByHand &) = delete;
    AnsweredByHand &operator=(const AnsweredByHand &) = delete;

private:
    platform::Sheet::Responder m_sheets;
};

// The widget pixel of `pagePoint` (page space) on the page the view shows.
QPoint pagePixel(RZPDFDocDisplay *view, const QPointF &pagePoint);
// A press, four moves and a release between two page points, as a hand drags.
void dragOnPage(RZPDFDocDisplay *view, const QPointF &from, const QPointF &to);

} // namespace windowtest
