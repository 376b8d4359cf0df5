/*
 * Joins the query part and the results part in one tool window that belongs to a document window.
 * setDocument makes a search controller for the document and hands it to both parts, so they work
 * on the same hits. Menu actions and the query part's signals meet in performFindPanelActionCode,
 * which shows the window in a mode, steps through the results or searches for the selected text.
 * The window is placed before its first show; later it moves by itself only when a shown hit lies
 * beneath it. A document window controller has to be set before it is shown.
 */
#include "search/RZFindWindowController.h"

#include "foundation/RZLocalizedString.h"
#include "model/RZPDFDocument.h"
#include "model/search/RZPDFDocumentSearch.h"
#include "platform/ActionInfo.h"
#include "platform/Document.h"
#include "platform/DocumentController.h" // Document.h needs it complete
#include "platform/UserDefaults.h"
#include "search/RZFindQueryViewController.h"
#include "search/RZFindResultsViewController.h"
#include "search/RZSearchController.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplaySaving.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QLineEdit>
#include <QScreen>
#include <QSplitter>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

const QString RZFindResultsCollapsedKey = QStringLiteral("findResultsCollapsed");

RZFindWindowController::RZFindWindowController(QWidget *documentWindow)
    : QWidget(documentWindow, Qt::Tool), m_split(new QSplitter(Qt::Vertical, this)),
      m_query(new RZFindQueryViewController), m_results(new RZFindResultsViewController)
{
    // Registered before the constructor reads the key below, so a first run finds the results
    // shown.
    platform::UserDefaults::standardUserDefaults().registerDefaults({{RZFindResultsCollapsedKey, false}});
    setWindowTitle(RZLocalizedString(QStringLiteral("Find")));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_split);
    m_split->addWidget(m_query);
    m_split->addWidget(m_results);
    m_split->setCollapsible(0, false);
    // Extra height goes to the results; the query part keeps its size.
    m_split->setStretchFactor(1, 1);
    m_query->setFindResultsViewController(m_results);
    connect(m_query, &RZFindQueryViewController::findPanelAction, this,
            [this](int code) { performFindPanelActionCode(code); });
    connect(m_query, &RZFindQueryViewController::toggleFindResults, this, [this] { toggleFindResults(); });
    resize(460, maximumContentHeight);
    setFindResultsCollapsed(platform::UserDefaults::standardUserDefaults().boolForKey(RZFindResultsCollapsedKey));
}

RZFindWindowController::~RZFindWindowController() = default;

platform::Document *RZFindWindowController::document() const
{
    return m_document;
}

void RZFindWindowController::setDocument(platform::Document *document)
{
    m_document = document;
    // The old controller is kept until both parts have switched to the new one, and deleted last.
    RZSearchController *old = m_searchController;
    auto *pdf = qobject_cast<RZPDFDocument *>(document);
    // A document that is not a PDF document still gets a controller, but one with a null search.
    m_searchController = new RZSearchController(pdf ? &RZPDFDocumentSearch::of(*pdf) : nullptr, this);
    // The display may have been set before the document; setDocDisplay covers the opposite order.
    m_searchController->setDocDisplay(qobject_cast<RZPDFDocDisplay *>(m_docDisplay.data()));
    m_query->setSearchController(m_searchController);
    connect(m_searchController, &RZSearchController::hitShown, this, [this](const QRect &hit) {
        if (!isVisible())
            return;
        const QScreen *shown = screen();
        move(clearOfHit(frameGeometry(), hit, shown ? shown->availableGeometry() : QRect()));
    });
    m_results->setSearchController(m_searchController);
    delete old;
}

void RZFindWindowController::setDocDisplay(QWidget *view)
{
    m_docDisplay = view;
    if (m_searchController)
        m_searchController->setDocDisplay(qobject_cast<RZPDFDocDisplay *>(view));
}

QLineEdit *RZFindWindowController::searchField() const
{
    return m_query->findSearchField();
}

// Tries the right side, then the left, then a spot over the document window. Take a 460 wide
// window and a screen 1920 wide from x 0. A document frame at x 100, 800 wide, has right() 899, so
// the result is x 908. A frame at x 600, 1300 wide, leaves no room on the right, so the left gives
// 600 - 8 - 460 = 132. A frame filling the screen gives 1452, over the window.
QPoint RZFindWindowController::placement(const QRect &documentFrame, const QRect &screen, const QSize &size,
                                         int toolbarBottom)
{
    const int gap = 8;
    // Over the window: against its right edge, under its bars, where pages
    // centred in the view leave the most room.
    QPoint over(documentFrame.right() + 1 - gap - size.width(),
                std::max(toolbarBottom, documentFrame.top()) + gap);
    if (screen.isEmpty())
        return over;
    // Beside it where the screen has room, so it hides none of the page;
    // the right side first.
    const int top = std::clamp(documentFrame.top(), screen.top(),
                               std::max(screen.top(), screen.bottom() + 1 - size.height()));
    if (documentFrame.right() + gap + size.width() <= screen.right() + 1)
        return QPoint(documentFrame.right() + 1 + gap, top);
    if (documentFrame.left() - gap - size.width() >= screen.left())
        return QPoint(documentFrame.left() - gap - size.width(), top);
    // std::max keeps the upper bound from falling below the lower one when the window is larger
    // than the screen; the left and top edges then stay on screen.
    over.setX(std::clamp(over.x(), screen.left(), std::max(screen.left(), screen.right() + 1 - size.width())));
    over.setY(std::clamp(over.y(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height())));
    return over;
}

void RZFindWindowController::place()
{
    QWidget *documentWindow = parentWidget() ? parentWidget()->window() : nullptr;
    if (!documentWindow)
        return;
    // Capped before the frame is measured below, so the placement uses the final height.
    if (height() > maximumContentHeight)
        resize(width(), maximumContentHeight);
    // The lowest edge of the bars along the window's top.
    int toolbarBottom = documentWindow->mapToGlobal(QPoint(0, 0)).y();
    // Hidden and vertical bars do not count, nor do bars in the lower half, which would push the
    // window down to the bottom.
    for (const QToolBar *bar : documentWindow->findChildren<QToolBar *>(QString(), Qt::FindDirectChildrenOnly))
        if (bar->isVisible() && bar->orientation() == Qt::Horizontal && bar->y() < documentWindow->height() / 2)
            toolbarBottom = std::max(toolbarBottom, bar->mapToGlobal(QPoint(0, bar->height())).y());
    const QScreen *screen = documentWindow->screen();
    move(placement(documentWindow->frameGeometry(), screen ? screen->availableGeometry() : QRect(),
                   frameGeometry().size(), toolbarBottom));
    // Set only after a real placement, so without a parent window the next show tries again.
    m_windowCreated = true;
}

// Moves the window only up or down. With a screen 1080 high and a frame 300 high, a hit at y 380,
// 20 high, puts the frame at y 408. The same hit at y 900 would need 928 + 300, too much, so the
// frame goes above it at 592. The screen's top is the limit, even if the hit then stays partly
// covered.
QPoint RZFindWindowController::clearOfHit(const QRect &frame, const QRect &hit, const QRect &screen)
{
    if (!frame.intersects(hit))
        return frame.topLeft();
    const int gap = 8;
    const int below = hit.bottom() + 1 + gap;
    if (screen.isEmpty() || below + frame.height() <= screen.bottom() + 1)
        return QPoint(frame.x(), below);
    return QPoint(frame.x(), std::max(screen.top(), hit.top() - gap - frame.height()));
}

void RZFindWindowController::showEvent(QShowEvent *event)
{
    // The window works for one document window; it cannot load without it.
    Q_ASSERT(m_documentWindowController);
    // Later shows skip this, so the window returns to where it was left.
    if (!m_windowCreated)
        place();
    QWidget::showEvent(event);
}

void RZFindWindowController::closeEvent(QCloseEvent *event)
{
    // The close button only hides the window; its results stay.
    event->ignore();
    hide();
}

void RZFindWindowController::setWindowHidden(bool hidden)
{
    if (hidden) {
        hide();
        return;
    }
    show();
    // show() does nothing for a window already visible, so it is raised and activated as well.
    raise();
    activateWindow();
    searchField()->setFocus(Qt::OtherFocusReason);
    // Typing then replaces the previous search text.
    searchField()->selectAll();
}

void RZFindWindowController::setFindResultsCollapsed(bool collapsed)
{
    m_resultsCollapsed = collapsed;
    m_results->setVisible(!collapsed);
    m_query->setResultsShown(!collapsed);
    platform::UserDefaults::standardUserDefaults().setBool(RZFindResultsCollapsedKey, collapsed);
}

void RZFindWindowController::performAltFindPanelAction(QAction *sender)
{
    // A null sender becomes code 0, which only logs a warning.
    performFindPanelActionCode(sender ? platform::actionTag(sender) : 0);
}

void RZFindWindowController::performFindPanelActionCode(int code)
{
    m_lastFindPanelAction = code;
    switch (code) {
    case 1:
        setWindowHidden(false);
        m_query->selectFindAction(RZFindQueryViewController::findMode);
        break;
    case 2:
        // With no row selected this is -1 + 1, the first row. Stepping does not wrap: past the
        // last row, or back from the first, setSelectedRow beeps and keeps the selection.
        m_results->setSelectedRow(m_results->selectedRow() + 1);
        break;
    case 3:
        m_results->setSelectedRow(m_results->selectedRow() - 1);
        break;
    case 7:
        setWindowHidden(false);
        // An empty string is passed on too, after the beep in findStringFromSelectedText.
        m_query->selectFindText(findStringFromSelectedText());
        break;
    case 101:
        setWindowHidden(false);
        m_query->selectFindAction(RZFindQueryViewController::replaceMode);
        break;
    case 102:
        setWindowHidden(false);
        m_query->selectFindAction(RZFindQueryViewController::redactMode);
        break;
    case 103:
        setWindowHidden(false);
        m_query->selectFindAction(RZFindQueryViewController::highlightMode);
        break;
    default:
        qWarning().noquote() << QStringLiteral("%1 %2 with unsupported findPanelAction = %3")
                                    .arg(QString::fromLatin1(metaObject()->className()),
                                         QStringLiteral("performAltFindPanelAction"))
                                    .arg(code);
        break;
    }
}

QString RZFindWindowController::findStringFromSelectedText() const
{
    QString text;
    auto *view = qobject_cast<RZPDFDocDisplay *>(m_docDisplay.data());
    if (view)
        text = view->saving().selectedText();
    for (int i = 0; i < text.size(); ++i)
        if (text.at(i).category() == QChar::Other_Control) {
            // Only the text before the first control character is kept, so a selection of "one", a
            // line break and "two" searches for "one". A selection that starts with a line break
            // ends up empty and beeps.
            text.truncate(i);
            break;
        }
    if (text.isEmpty())
        QApplication::beep();
    return text;
}
