/*
 * Builds small PDFs, opens them in real document windows and works those windows by menu, mouse
 * and keyboard. DocumentWindow loads a document without a document controller, while
 * WithApplication also wires up the controller, delegate and main menu that commands pass through.
 * The menu helpers find an item by selector and tag, and clickMenuItem and choose have the
 * dispatcher validate it for a window before using it. Preferences, responders and the dispatcher
 * are shared by the whole process, so the fixtures set them up at the start and undo or reset what
 * would reach into a later test.
 */
#include "WindowTestSupport.h"

#include "app/CompositionRoot.h"
#include "app/MainMenu.h"
#include "platform/ActionInfo.h"
#include "platform/Alert.h"
#include "platformwindow/CommandDispatcher.h"
#include "foundation/KWPreferencesManager.h"
#include "app/RZPDFDocumentWindow.h"
#include "app/RZPDFDocumentWindowController.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentReading.h"
#include "platform/UserDefaults.h"
#include "support/PdfFixtureBuilder.h"
#include "support/RawPdfBuilder.h"

#include <QTest>
#include "support/TestSupport.h"
#include "render/RZPDFViewGeometry.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayZooming.h"
#include "widgets/RZMenu.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPageLayout>
#include <QUrl>
#include <QWindow>

#include <functional>

using ledrin::CompositionRoot;
using ledrin::MainMenu;

namespace {

// Mnemonic marks are dropped before comparing, so "&File" is found as "File".
QAction *topMenu(QMenuBar *bar, const QString &title)
{
    for (QAction *action : bar->actions())
        if (action->text().remove(QLatin1Char('&')) == title)
            return action;
    return nullptr;
}

// Looks at the menu's own items only; menuItem is the one that descends into submenus.
QAction *itemSending(QMenu *menu, const QString &selector, int tag)
{
    for (QAction *action : menu->actions())
        if (platform::actionSelector(action) == selector && platform::actionTag(action) == tag)
            return action;
    return nullptr;
}

} // namespace

namespace windowtest {

bool popUpAndClick(QWidget *mainMenu, QWidget *window, const QString &selector)
{
    QAction *item = rzmenu::itemWithSelector(mainMenu, selector);
    QMenu *menu = nullptr;
    // An action can belong to several objects, so the first QMenu among them is taken. A missing
    // item leaves the menu null and ends in the same failure.
    if (item)
        for (QObject *o : item->associatedObjects())
            if ((menu = qobject_cast<QMenu *>(o)))
                break;
    if (!menu) {
        ADD_FAILURE() << "no menu item sends " << selector.toStdString();
        return false;
    }
    menu->popup(window->mapToGlobal(QPoint(40, 40)));
    // The item may become enabled only some time after the menu opens, so its state is polled
    // rather than read once.
    if (!QTest::qWaitForWindowExposed(menu, ledrintest::hangBoundMs)
        || !ledrintest::waitUntil([&] { return item->isEnabled(); })) {
        ADD_FAILURE() << selector.toStdString() << " did not show enabled";
        return false;
    }
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    return true;
}

bool clickMenuItem(QMenuBar *bar, const QString &title, const QString &selector, int tag)
{
    QAction *top = topMenu(bar, title);
    // Until the bar is laid out the title's rectangle is empty, and a click at its center would
    // miss.
    if (!top || !top->menu()
        || !QTest::qWaitFor([&] { return bar->isVisible() && !bar->actionGeometry(top).isEmpty(); }, ledrintest::hangBoundMs)) {
        ADD_FAILURE() << "no menu titled " << title.toStdString();
        return false;
    }
    QMenu *menu = top->menu();
    // The application validates a menu's items for the window in front as
    // the menu opens.
    QAction *item = itemSending(menu, selector, tag);
    // A missing item is reported only after the menu has opened, so a menu that does not open
    // gives its own message.
    if (item)
        platform::CommandDispatcher::instance().validate(item, bar->window());
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
    if (!QTest::qWaitFor([&] { return menu->isVisible(); }, ledrintest::hangBoundMs)) {
        ADD_FAILURE() << title.toStdString() << " did not open";
        return false;
    }
    if (!item || !item->isEnabled()) {
        ADD_FAILURE() << selector.toStdString() << (item ? " is disabled" : " is missing");
        return false;
    }
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    return true;
}


std::unique_ptr<QMenuBar> installMainMenu(RZPDFDocumentWindow *window)
{
    // A window its controller gave the application's menus keeps them alone:
    // a second set would make every key equivalent ambiguous (and dead).
    if (menuItem(window, QStringLiteral("undo:")))
        return nullptr;
    MainMenu menu = MainMenu::build();
    std::unique_ptr<QMenuBar> menus(menu.menuBar);
    // Adding an action does not pass on ownership: the window's bar shows the same actions, which
    // remain tied to the bar returned here. The caller has to keep that bar for as long as the
    // window needs its menus.
    for (QAction *top : menus->actions())
        window->menuBar()->addAction(top);
    return menus;
}

QByteArray pageDrawingImage(QSizeF size, const QRectF &placement)
{
    ledrintest::RawPdfBuilder b;
    std::vector<int> pages;
    b = ledrintest::RawPdfBuilder::withPages(1, &pages);
    // Two by two pixels of three one-byte components take 12 bytes; the dictionary must agree with
    // that length.
    const int image = b.addStream(QByteArray::fromHex("00ff00ff000000ff0000ffff"),
                                  "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
                                  "/ColorSpace /DeviceRGB >>");
    // Ten significant digits keep page sizes in plain notation, such as 300 or 612.5; PDF numbers
    // have no exponent form.
    const auto number = [](double v) { return QByteArray::number(v, 'g', 10); };
    // An image fills the unit square, so the matrix scales it to the placement and moves it there:
    // x 50, y 60, width 100, height 80 gives "100 0 0 80 50 60 cm". The y is the lower edge, since
    // page space grows upward.
    const int content = b.addStream("q " + number(placement.width()) + " 0 0 " + number(placement.height()) + " "
                                    + number(placement.x()) + " " + number(placement.y()) + " cm /Im1 Do Q\n");
    // The page is written out in full, including its parent, so this relies on withPages keeping
    // the page tree in object 2.
    b.set(pages[0], "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + number(size.width()) + " " + number(size.height())
                        + "] /Resources << /XObject << /Im1 " + QByteArray::number(image) + " 0 R >> >> /Contents "
                        + QByteArray::number(content) + " 0 R >>");
    return b.data();
}

QByteArray numberedPages(int count, QSizeF size, const QByteArray &catalogEntries)
{
    // The frame starts at (10, 10) and is 20 smaller than the page, leaving a margin of 10 all
    // round: 280 x 280 on a 300 x 300 page. The index counts from 0, the printed number from 1.
    auto content = [](int i, QSizeF pageSize) {
        return ledrintest::PdfFixtureBuilder::textOp(QStringLiteral("Page %1").arg(i + 1), 30, pageSize.height() / 2, 36)
            + QByteArray("0 0 0 RG 3 w 10 10 ") + QByteArray::number(pageSize.width() - 20) + ' '
            + QByteArray::number(pageSize.height() - 20) + " re S\n";
    };
    if (catalogEntries.isEmpty()) {
        ledrintest::PdfFixtureBuilder builder;
        for (int i = 0; i < count; ++i) {
            ledrintest::PdfFixtureBuilder::Page page;
            page.size = size;
            page.content = content(i, size);
            builder.addPage(page);
        }
        return builder.data();
    }
    // Catalog entries need the raw builder, whose pages are Letter.
    std::vector<QByteArray> contents;
    // The content is laid out for 612 x 792 and not for `size`, so that the frame matches the
    // pages really built.
    for (int i = 0; i < count; ++i)
        contents.push_back(content(i, QSizeF(612, 792)));
    std::vector<int> pages;
    int catalog = 0;
    ledrintest::RawPdfBuilder builder = ledrintest::RawPdfBuilder::withPages(count, &pages, &catalog, contents);
    // The catalog's object number is known only once withPages has filled it in.
    builder.appendEntries(catalog, catalogEntries);
    return builder.data();
}

QString writeFile(const QByteArray &data, const QString &name, QString folder)
{
    if (folder.isEmpty())
        folder = ledrintest::makeTempDir(QStringLiteral("window"));
    const QString path = QDir(folder).filePath(name);
    // A failed write gives an empty path, which the caller can test for.
    return ledrintest::writeFile(path, data) ? path : QString();
}

void resetPreferences()
{
    // Test files live in the temporary folder, which otherwise counts as
    // handed over by other programs and opens them untitled.
    RZPDFDocumentReading::setHandedOverFolders({});
    // The manager is shared, so values one test sets would reach the next. WithApplication resets
    // them itself; a test using only DocumentWindow has to call this function.
    KWPreferencesManager *prefs = KWPreferencesManager::sharedManager();
    prefs->setDefaultSidebar(0);
    prefs->setWindowHeight(0);
    prefs->setViewingScaleFactor(0);
    prefs->setContinuousScrolling(false);
    prefs->setDefaultView(0);
    prefs->setFacingPagesStart(0);
    RZPDFDocument::setSharedPrintInfo(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF()));
}

QString shownTitle(const RZPDFDocumentWindow *window)
{
    QString title = window ? window->windowTitle() : QString();
    // Qt reads a single "[*]" as the place of the modified mark and a doubled one as literal text.
    // The mark at the end goes first, then pairs are halved: "a[*][*].pdf[*]" becomes "a[*].pdf".
    if (title.endsWith(QLatin1String("[*]")))
        title.chop(3);
    return title.replace(QLatin1String("[*][*]"), QLatin1String("[*]"));
}

void flushDeletes()
{
    // Deferred deletions are sent explicitly because processEvents alone does not run those posted
    // at the current loop level. The null receiver means those of all objects.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

std::unique_ptr<QWidget> bringAnotherWindowToFront()
{
    auto other = std::make_unique<QWidget>();
    other->resize(200, 100);
    other->show();
    other->activateWindow();
    // Returning null also destroys the new window, so a failed attempt leaves nothing in front.
    if (!QTest::qWaitForWindowActive(other.get(), ledrintest::hangBoundMs))
        return nullptr;
    return other;
}

DocumentWindow::DocumentWindow(const QString &path, bool show)
{
    CompositionRoot::install(nullptr);
    m_document = new RZPDFDocument;
    platform::Error error;
    // After a failed load the document exists but has no window, so document() is not null while
    // window(), controller() and view() are. Tests should check the window.
    if (!m_document->loadFromUrl(QUrl::fromLocalFile(path), QStringLiteral("application/pdf"), &error))
        return;
    m_document->makeWindowControllers();
    if (show)
        m_document->showWindows();
}

DocumentWindow::~DocumentWindow()
{
    if (m_document)
        m_document->close();
    // Deletions that closing has queued run here, not in the middle of the next test.
    flushDeletes();
}

RZPDFDocumentWindow *DocumentWindow::window() const
{
    return m_document && !m_document->windows().isEmpty()
        ? qobject_cast<RZPDFDocumentWindow *>(m_document->windows().first())
        : nullptr;
}

RZPDFDocumentWindowController *DocumentWindow::controller() const
{
    RZPDFDocumentWindow *w = window();
    // Only direct children are searched, so a controller nested deeper in the window is not picked
    // up.
    return w ? w->findChild<RZPDFDocumentWindowController *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

RZPDFDocDisplay *DocumentWindow::view() const
{
    RZPDFDocumentWindow *w = window();
    return w ? w->docDisplay() : nullptr;
}

bool DocumentWindow::waitForLayout() const
{
    // Controller and view are fetched anew at each poll, since either may still be null at first.
    return ledrintest::waitUntil([this] {
        RZPDFDocumentWindowController *c = controller();
        return view() && view()->isInWindow() && c && c->totalPagesForTitle() > 0;
    });
}

bool DocumentWindow::waitUntilShownAndActive() const
{
    RZPDFDocumentWindow *shown = window();
    if (!shown || !QTest::qWaitForWindowExposed(shown, ledrintest::hangBoundMs) || !waitForLayout())
        return false;
    // Activation comes last, because a request made before the window is on the screen may be
    // lost.
    shown->activateWindow();
    return QTest::qWaitForWindowActive(shown, ledrintest::hangBoundMs);
}

// The menu item of the window's menus that sends `selector` (with `tag`).
QAction *menuItem(QWidget *window, const QString &selector, int tag)
{
    QMenuBar *bar = window->findChild<QMenuBar *>();
    if (!bar)
        return nullptr;
    // A std::function is used so that the lambda can call itself by name. The search goes depth
    // first and returns the first match in menu order; an action that opens a submenu is only
    // descended into, never returned.
    std::function<QAction *(const QList<QAction *> &)> find = [&](const QList<QAction *> &actions) -> QAction * {
        for (QAction *action : actions) {
            if (action->menu()) {
                if (QAction *found = find(action->menu()->actions()))
                    return found;
            } else if (platform::actionSelector(action) == selector && platform::actionTag(action) == tag) {
                return action;
            }
        }
        return nullptr;
    };
    return find(bar->actions());
}

void doubleClick(QWidget *widget, const QPoint &point)
{
    clicks(widget, point, 2);
}

void clicks(QWidget *widget, const QPoint &point, int count, Qt::KeyboardModifiers modifiers, bool holdLast)
{
    // Through the window system, so that Qt itself decides what the widget
    // is given: the second press of a double click comes only as the
    // double-click event, a third press as a plain press again.
    QWindow *window = widget->window()->windowHandle();
    if (!window || !widget->isVisible()) {
        ADD_FAILURE() << "clicks need a widget of a shown window";
        return;
    }
    // The event is handed to the top-level window, so it needs that window's coordinates and not
    // the widget's.
    const QPointF global = widget->mapToGlobal(QPointF(point));
    const QPointF local = window->mapFromGlobal(global);
    // Starting 1000 ms after the last known mouse event keeps the first press from joining an
    // earlier click. Each event then adds 20 ms: two presses come at +1020 and +1060, close enough
    // for a double click.
    int time = QTest::lastMouseTimestamp + 1000;
    const auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
        // `buttons` is the state after the event, so it is empty for a release, while the left
        // button is named as the one that changed.
        qt_handleMouseEvent(window, local, global, buttons, Qt::LeftButton, type, modifiers, time += 20);
    };
    for (int i = 0; i < count; ++i) {
        send(QEvent::MouseButtonPress, Qt::LeftButton);
        // With a count of 2 and `holdLast`, the first release is sent and the second is not; the
        // button stays down until the test releases it.
        if (!holdLast || i + 1 < count)
            send(QEvent::MouseButtonRelease, Qt::NoButton);
    }
    // The time is written back with a gap, so that later QTest clicks do not continue this series.
    QTest::lastMouseTimestamp = time + 1000;
    QApplication::processEvents();
}

void typeKeys(QWidget *window, const QString &text)
{
    for (const QChar c : text) {
        // A character outside Latin-1 turns into 0 here, so the text must not contain any.
        QTest::keyClick(window->windowHandle(), c.toLatin1());
        QApplication::processEvents();
    }
}

bool choose(QWidget *window, const QString &selector, int tag)
{
    QAction *item = menuItem(window, selector, tag);
    if (!item)
        return false;
    // The menus act on the window in front (a closed panel may leave none).
    if (QApplication::activeWindow() != window) {
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window, ledrintest::hangBoundMs))
            return false;
        // The widgets learn of the activation a little after the window
        // system, and an item goes to the window they call active.
        if (!ledrintest::waitUntil([window] { return QApplication::activeWindow() == window; }))
            return false;
    }
    // The enabled state may stem from another window or an earlier moment, so it is refreshed just
    // before it is read.
    platform::CommandDispatcher::instance().validate(item, window);
    if (!item->isEnabled())
        return false;
    item->trigger();
    QApplication::processEvents();
    return true;
}

QMenu *shownPopup()
{
    QMenu *menu = nullptr;
    ledrintest::waitUntil([&] {
        // Another kind of popup, such as a combo box list, casts to null and the wait goes on.
        menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        return menu && menu->isVisible();
    });
    return menu;
}

void closePopups()
{
    // Closing a submenu can leave its parent as the active popup, hence the loop.
    while (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    QApplication::processEvents();
}

} // namespace windowtest

namespace windowtest {

WithApplication::WithApplication()
{
    resetPreferences();
    CompositionRoot::install(&controller);
    // Panels are made when first asked for, as in the application.
    delegate.setDocumentController(&controller);
    delegate.setMainMenu(MainMenu::build());
    platform::CommandDispatcher::instance().setApplicationDelegate(&delegate);
}

WithApplication::~WithApplication()
{
    for (platform::Document *d : controller.documents())
        d->close();
    // Documents close and their queued deletions run while the controller and delegate are still
    // alive, as members go only after this body.
    flushDeletes();
    // The dispatcher outlives the fixture and must not keep a pointer to its delegate.
    platform::CommandDispatcher::instance().setApplicationDelegate(nullptr);
}

RZPDFDocument *WithApplication::open(const QString &path)
{
    RZPDFDocument *opened = nullptr;
    // The callback writes to a local variable, so it has to run before openDocument returns. A
    // failure or a document of another class leaves null.
    controller.openDocument(QUrl::fromLocalFile(path), true, [&](platform::Document *d, bool, const platform::Error &) {
        opened = qobject_cast<RZPDFDocument *>(d);
    });
    return opened;
}

RZPDFDocumentWindow *WithApplication::windowOf(platform::Document *d)
{
    return d && !d->windows().isEmpty() ? qobject_cast<RZPDFDocumentWindow *>(d->windows().first()) : nullptr;
}

RZPDFDocDisplay *WithApplication::placedView(platform::Document *d)
{
    RZPDFDocDisplay *view = nullptr;
    ledrintest::waitUntil([&] {
        RZPDFDocumentWindow *window = windowOf(d);
        view = window ? window->findChild<RZPDFDocDisplay *>() : nullptr;
        return view && view->isInWindow();
    });
    // The result of the wait is not used, so the state is checked again: after a timeout the view
    // may exist without being placed.
    return view && view->isInWindow() ? view : nullptr;
}

bool WithApplication::openAtActualSize(const QString &path, const QRectF &pageArea, RZPDFDocument **document,
                                       RZPDFDocDisplay **view, RZPDFDocumentWindow **window)
{
    *document = open(path);
    *view = *document ? placedView(*document) : nullptr;
    *window = *document ? windowOf(*document) : nullptr;
    // When only the view fails to be placed, the window and document pointers stay set, so callers
    // should go by the answer.
    if (!*view || !*window) {
        *view = nullptr;
        return false;
    }
    // From here on a failed expectation is recorded but does not change the answer, which stays
    // true.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(*window, ledrintest::hangBoundMs));
    (*window)->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(*window, ledrintest::hangBoundMs));
    (*view)->zooming().setZoom(1);
    // This must follow the zoom, because the page's rectangle in the view depends on it.
    const QRectF used = RZPDFViewGeometry::pageToView(pageArea, (*view)->viewRectForPageNo(0));
    (*view)->scrollRectToVisible(used);
    QApplication::processEvents();
    EXPECT_TRUE((*view)->visibleRect().contains(used));
    return true;
}

// The sheet responder is saved by the initializer, before the body clears it.
AnsweredByHand::AnsweredByHand() : m_sheets(platform::Sheet::responder())
{
    platform::Sheet::setResponder({});
    platform::Alert::setResponder({});
}

AnsweredByHand::~AnsweredByHand()
{
    platform::Sheet::setResponder(m_sheets);
    // Unlike the sheets' responder, an earlier alert responder is not brought back: from here each
    // alert is answered with 0.
    platform::Alert::setResponder([](const platform::Alert &) { return 0; });
}

QPoint pagePixel(RZPDFDocDisplay *view, const QPointF &pagePoint)
{
    // The point is taken on the page the view starts with, so after scrolling the same point can
    // mean a different page. It goes from page to view space, then to a whole widget pixel.
    const QPointF inView =
        RZPDFViewGeometry::pageToView(pagePoint, view->viewRectForPageNo(view->startingPageInView()));
    return view->geometry().viewToWidget(inView).toPoint();
}

void dragOnPage(RZPDFDocDisplay *view, const QPointF &from, const QPointF &to)
{
    QTest::mousePress(view, Qt::LeftButton, {}, pagePixel(view, from));
    // The moves stop at one to four fifths of the way: from 0 to 100 they are 20, 40, 60 and 80,
    // and the release is at 100. Each point is converted anew, so it follows a view that scrolls
    // during the drag.
    for (int i = 1; i <= 4; ++i)
        QTest::mouseMove(view, pagePixel(view, from + (to - from) * (i / 5.0)));
    QTest::mouseRelease(view, Qt::LeftButton, {}, pagePixel(view, to));
    QApplication::processEvents();
}

} // namespace windowtest
