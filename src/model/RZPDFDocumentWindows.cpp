#include "model/RZPDFDocumentWindows.h"

#include "foundation/KWPreferencesManager.h"
#include "app/RZPDFDocumentWindow.h"
#include "app/RZPDFDocumentWindowController.h"
#include "model/RZPDFDocument.h"
#include "platform/ActionState.h"
#include "platform/NotificationCenter.h"
#include "portfolio/RZCollectionWindowController.h"
#include "view/RZPDFDocDisplay.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cfloat>

namespace {

QHash<QString, RZPDFDocumentWindows::SheetMaker> &sheetMakers()
{
    static QHash<QString, RZPDFDocumentWindows::SheetMaker> makers;
    return makers;
}

// Room around the content for the window's own margins.
constexpr double paneMargin = 16;

} // namespace

RZPDFDocumentWindows::RZPDFDocumentWindows(RZPDFDocument &document) : m_document(document) {}

RZPDFDocumentWindows::~RZPDFDocumentWindows()
{
    for (const QPointer<QObject> &sheet : std::as_const(m_sheets)) {
        // Kept ones die with the document; ones a window took over go with it.
        if (sheet && sheet->parent() == &m_document)
            delete sheet.data();
    }
}

// --- Making the window ---------------------------------------------------------------------

void RZPDFDocumentWindows::makeWindowControllers()
{
    if (m_document.isPortfolio()) {
        m_document.addWindow(new RZCollectionWindowController(&m_document));
        return;
    }
    auto *windowController = new RZPDFDocumentWindowController;
    windowController->setDocument(&m_document);
    m_document.addWindow(windowController->window());
    windowControllerDidLoadNib(windowController);
}

QSizeF RZPDFDocumentWindows::firstContentSize(const FirstContentSizeInput &in)
{
    if (in.savedContentSize.width() > 0)
        return in.savedContentSize;
    double width = in.documentSize.width();
    double height = in.documentSize.height();
    if (in.actualSize) {
        width *= in.printViewingScaleFactor;
        height *= in.printViewingScaleFactor;
    }
    float factor = 1.0f;
    if (in.windowHeight == 2 && width > 0)
        factor = float(in.visibleSize.width() / width);
    else if (in.windowHeight == 1 && height > 0)
        factor = float(in.visibleSize.height() / height);
    width *= double(factor);
    height *= double(factor);

    height += in.editingBarHeight >= 0 ? in.editingBarHeight + paneMargin : paneMargin;
    width += !in.sidebarCollapsed && in.sidebarWidth >= 0 ? in.sidebarWidth + paneMargin : paneMargin;
    return {std::min(width, in.visibleSize.width()), std::min(height, in.visibleSize.height())};
}

QPoint RZPDFDocumentWindows::firstWindowOrigin(const QRect &mainVisible, const QRect &ownScreenVisible, bool hasOwnScreen)
{
    return {hasOwnScreen ? ownScreenVisible.x() : 0, mainVisible.y()};
}

void RZPDFDocumentWindows::windowControllerDidLoadNib(RZPDFDocumentWindowController *controller)
{
    if (!controller || !controller->window())
        return;
    RZPDFDocumentWindow *window = controller->window();
    const QScreen *mainScreen = QGuiApplication::primaryScreen();
    const QRect visible = mainScreen ? mainScreen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QScreen *own = window->screen();
    window->move(firstWindowOrigin(visible, own ? own->availableGeometry() : QRect(), own != nullptr));

    const RZPDFDocDisplay *view = controller->docDisplay();
    KWPreferencesManager *prefs = KWPreferencesManager::sharedManager();
    const int chrome = controller->chromeHeight();
    FirstContentSizeInput in;
    in.documentSize = m_document.pageCount() > 0 ? m_document.bounds().size()
                                                 : RZPDFDocument::defaultPageSizeWhenNone().size();
    in.actualSize = prefs->viewingScaleFactor() == 2;
    in.printViewingScaleFactor = view ? double(view->viewingScale()) : 1.0;
    in.windowHeight = prefs->windowHeight();
    // The menu bar and the toolbar take their share of the screen first.
    in.visibleSize = QSizeF(visible.width(), std::max(0, visible.height() - chrome));
    in.editingBarHeight = controller->editingBarHeight();
    in.sidebarWidth = controller->sidebarWidth();
    in.sidebarCollapsed = controller->isSidebarCollapsed();
    in.savedContentSize = view ? view->savedContentSize() : QSizeF();
    const QSizeF content = firstContentSize(in);
    window->resize(qRound(content.width()), qRound(content.height()) + chrome);

    if (view) {
        const QPointF position = view->startingWindowPosition();
        if (position.x() != DBL_MAX && position.y() != DBL_MAX)
            window->move(position.toPoint());
    }
    m_document.infoController();

    m_documentClosedObserver = platform::NotificationCenter::defaultCenter().addObserver(
        RZPDFDocDisplayDocumentClosed, view, [this](const platform::Notification &) {
            // The window is going: nothing more to hear from its view.
            m_documentClosedObserver.reset();
        });
}

// --- Closing --------------------------------------------------------------------------------------

bool RZPDFDocumentWindows::shouldCloseWindow(QWidget *window)
{
    if (!window)
        return false;
    if (!m_document.windows().contains(window)) {
        window->hide();
        return false;
    }
    if (m_document.isClosing())
        return true;
    QPointer<RZPDFDocument> document(&m_document);
    m_document.canClose([document](bool mayClose) {
        if (mayClose && document)
            document->close();
    });
    return false;
}

// --- Sheets ----------------------------------------------------------------------------------------------

void RZPDFDocumentWindows::registerSheetMaker(const QString &identifier, SheetMaker maker)
{
    if (maker)
        sheetMakers().insert(identifier, std::move(maker));
    else
        sheetMakers().remove(identifier);
}

QObject *RZPDFDocumentWindows::sheet(const QString &identifier)
{
    if (QObject *kept = m_sheets.value(identifier))
        return kept;
    const SheetMaker maker = sheetMakers().value(identifier);
    if (!maker)
        return nullptr;
    QObject *made = maker(m_document);
    if (made && !made->parent())
        made->setParent(&m_document);
    m_sheets.insert(identifier, made);
    return made;
}

void RZPDFDocumentWindows::setSheet(const QString &identifier, QObject *sheet)
{
    QPointer<QObject> old = m_sheets.value(identifier);
    if (old == sheet)
        return;
    if (old && old->parent() == &m_document)
        old->deleteLater();
    if (sheet && !sheet->parent())
        sheet->setParent(&m_document);
    m_sheets.insert(identifier, sheet);
}

void RZPDFDocumentWindows::dropSheet(const QString &identifier)
{
    setSheet(identifier, nullptr);
    m_sheets.remove(identifier);
}

// --- Commands -----------------------------------------------------------------------------------------

const QStringList &RZPDFDocumentWindows::portfolioRefusedSelectors()
{
    static const QStringList selectors{QStringLiteral("mailDocument:"), QStringLiteral("mailFlattenedDocument:"),
                                       QStringLiteral("importFromScanner:"), QStringLiteral("runPageLayout:"),
                                       QStringLiteral("printDocument:")};
    return selectors;
}

bool RZPDFDocumentWindows::respondsTo(const QString &selector) const
{
    // Other documents leave these commands to whoever answers them.
    return m_document.isPortfolio() && portfolioRefusedSelectors().contains(selector);
}

void RZPDFDocumentWindows::validate(const QString &, platform::ActionState &state)
{
    state.enabled = false;
}
