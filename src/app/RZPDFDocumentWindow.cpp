#include "app/RZPDFDocumentWindow.h"

#include "widgets/RZFitSizeBoxEvent.h"
#include "app/RZTextField.h"
#include "widgets/RZView.h"
#include "widgets/RZWindowDimming.h"
#include "platformwindow/BackingStoreWarmUp.h"
#include "platform/NotificationCenter.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayOpening.h"

#include <QApplication>
#include <QCloseEvent>
#include <QShowEvent>
#include <QToolBar>

const QString RZPDFDocDisplayFirstResponderChanged = QStringLiteral("RZPDFDocDisplayFirstResponderChanged");

namespace {
constexpr double childWindowOpacityInFront = 0.8;
} // namespace

RZPDFDocumentWindow::RZPDFDocumentWindow(QWidget *parent) : QMainWindow(parent)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    connect(qApp, &QApplication::focusChanged, this, &RZPDFDocumentWindow::focusChanged);
}

RZPDFDocumentWindow::~RZPDFDocumentWindow()
{
    // Focus moves while the children go; this window is no longer whole then.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

RZPDFDocDisplay *RZPDFDocumentWindow::docDisplay()
{
    if (!m_docDisplay && centralWidget()) {
        for (QWidget *w : centralWidget()->findChildren<QWidget *>()) {
            if (rzview::tag(w) == RZPDFDocDisplay::viewTag) {
                m_docDisplay = qobject_cast<RZPDFDocDisplay *>(w);
                if (m_docDisplay)
                    break;
            }
        }
    }
    return m_docDisplay;
}

void RZPDFDocumentWindow::addChildWindow(QWidget *child)
{
    if (!child || childWindows().contains(child))
        return;
    m_childWindows.append(child);
    // A child coming to the front keeps this window in front.
    child->installEventFilter(this);
    child->setWindowOpacity(isMainWindow() ? childWindowOpacityInFront : 0.0);
}

QList<QWidget *> RZPDFDocumentWindow::childWindows() const
{
    QList<QWidget *> list;
    for (const QPointer<QWidget> &w : m_childWindows) {
        if (w)
            list.append(w);
    }
    return list;
}

bool RZPDFDocumentWindow::isMainWindow() const
{
    const QWidget *active = QApplication::activeWindow();
    if (!active)
        return RZIsWindowAboutToBeActive(this);
    return active == this || childWindows().contains(const_cast<QWidget *>(active));
}

bool RZPDFDocumentWindow::makeFirstResponder(QWidget *responder)
{
    QWidget *before = focusWidget();
    m_movingFocus = true;
    if (responder)
        responder->setFocus(Qt::OtherFocusReason);
    else if (before)
        before->clearFocus();
    m_movingFocus = false;
    if (responder != before)
        postFirstResponderChanged();
    return focusWidget() == responder;
}

void RZPDFDocumentWindow::focusChanged(QWidget *old, QWidget *now)
{
    if (m_movingFocus || old == now || !now || now->window() != this)
        return;
    postFirstResponderChanged();
}

void RZPDFDocumentWindow::postFirstResponderChanged()
{
    platform::NotificationCenter::defaultCenter().post(RZPDFDocDisplayFirstResponderChanged, docDisplay());
}

void RZPDFDocumentWindow::announceClosing()
{
    if (m_announcedClosing)
        return;
    m_announcedClosing = true;
    platform::NotificationCenter::defaultCenter().post(RZPDFDocDisplayDocumentClosed, docDisplay(),
                                                       {{QStringLiteral("window"), QVariant::fromValue<QObject *>(this)}});
}

bool RZPDFDocumentWindow::event(QEvent *event)
{
    if (event->type() == RZFitSizeBoxEvent::eventType())
        static_cast<RZFitSizeBoxEvent *>(event)->deliver();
    // Every event, the deferred fitting included, then goes the usual way.
    return QMainWindow::event(event);
}

void RZPDFDocumentWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        // The window system has decided; from here the real state counts.
        if (RZIsWindowAboutToBeActive(this))
            RZSetWindowAboutToBeActive(nullptr);
        updateMainState();
    }
}

bool RZPDFDocumentWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ActivationChange && watched->isWidgetType()
        && childWindows().contains(static_cast<QWidget *>(watched)))
        updateMainState();
    return QMainWindow::eventFilter(watched, event);
}

void RZPDFDocumentWindow::updateMainState()
{
    const bool main = isMainWindow();
    refreshInFrontLook(main);
    if (main != m_main) {
        m_main = main;
        emit mainStateChanged(main);
    }
}

void RZPDFDocumentWindow::refreshInFrontLook(bool main)
{
    for (QWidget *child : childWindows())
        child->setWindowOpacity(main ? childWindowOpacityInFront : 0.0);
    // A window drawn as in front before it was activated keeps its bars:
    // repainting them would delay the frame that brings the sharp page.
    if (m_barsDrawnInFront == int(main))
        return;
    m_barsDrawnInFront = int(main);
    // The toolbar fields draw their text dimmed while the window is behind.
    for (QToolBar *bar : findChildren<QToolBar *>()) {
        for (QWidget *w : bar->findChildren<QWidget *>()) {
            if (auto *field = qobject_cast<RZTextField *>(w))
                field->updateTextColor();
            w->update();
        }
    }
}

void RZPDFDocumentWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (event->spontaneous())
        return;
    // The window is about to be mapped and its views have their sizes once
    // the pending layouts ran: the page's first layout now lets its sharp
    // render run while the window system maps the window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (RZPDFDocDisplay *view = docDisplay(); view && view->isInWindow())
        view->opening().setInitialWindowState();
    // Shown with nothing else in front, the window system activates it in a
    // moment: its first frame already looks as it will then, instead of a
    // dimmed frame drawn again on activation.
    if (!QApplication::activeWindow() && !testAttribute(Qt::WA_ShowWithoutActivating)
        && !RZIsWindowAboutToBeActive(this)) {
        RZSetWindowAboutToBeActive(this);
        refreshInFrontLook(true);
    }
    emit laidOutForFirstFrame();
    platform::warmUpBackingStore(this);
}

void RZPDFDocumentWindow::closeEvent(QCloseEvent *event)
{
    if (m_closeHandler && !m_closeHandler()) {
        event->ignore();
        return;
    }
    announceClosing();
    QMainWindow::closeEvent(event);
}
