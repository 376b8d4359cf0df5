/*
 * Gives the image bars their common life: addTo lays the bar over the scroll view and calls
 * opened(), and removeFromView hides it, calls closed() and hands the view back. In between, an
 * event filter on the view and the scroll view keeps the bar in place. Both are held by guarded
 * pointers, so either may be destroyed while the bar is open. Subclasses set the applying flag
 * around their edits to keep cancelIfActive from closing the bar halfway.
 */
#include "imageoverlays/RZImageOverlayBar.h"

#include "foundation/RZLocalizedString.h"
#include "model/RZPDFDocument.h"
#include "model/edits/RZPDFImageObjectEdit.h"
#include "model/imprints/RZPDFImprint.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocScrollingView.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOption>

RZImageOverlayBar::RZImageOverlayBar(QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    setAttribute(Qt::WA_StyledBackground);
    hide();
}

// The cast holds because addTo is the only place that stores a view here. Null before opening,
// after closing and once the view is destroyed.
RZPDFDocDisplay *RZImageOverlayBar::docDisplay() const
{
    return static_cast<RZPDFDocDisplay *>(m_docDisplay.data());
}

void RZImageOverlayBar::addTo(RZPDFDocDisplay *view, qint64)
{
    if (!view)
        return;
    if (m_active)
        removeFromView();
    m_active = true;
    m_docDisplay = view;
    QWidget *scroll = view->enclosingScrollView();
    if (!scroll)
        scroll = view->parentWidget();
    m_scrollView = scroll;
    if (scroll) {
        // setParent hides a widget, so show() has to follow it.
        setParent(scroll);
        scroll->installEventFilter(this);
    }
    view->installEventFilter(this);
    resizedParent();
    show();
    raise();
    opened();
}

// In a scroll view of 800 by 600 with both scroll bars 15 thick, a bar 40 high lands at (0, 545)
// and is 785 wide.
void RZImageOverlayBar::resizedParent()
{
    auto *area = qobject_cast<QAbstractScrollArea *>(m_scrollView.data());
    QWidget *scroll = m_scrollView;
    if (!scroll)
        return;
    const int h = sizeHint().height();
    const QScrollBar *horizontal = area ? area->horizontalScrollBar() : nullptr;
    const QScrollBar *vertical = area ? area->verticalScrollBar() : nullptr;
    const int below = horizontal && horizontal->isVisible() ? horizontal->height() : 0;
    const int right = vertical && vertical->isVisible() ? vertical->width() : 0;
    setGeometry(0, scroll->height() - h - below, scroll->width() - right, h);
}

void RZImageOverlayBar::cancel()
{
    removeFromView();
}

void RZImageOverlayBar::cancelIfActive()
{
    if (m_active && !m_applying && parentWidget() && !isHidden())
        cancel();
}

// The active flag falls first, so a cancelIfActive reached from the calls below does nothing. The
// view is forgotten last because closed() still asks for it.
void RZImageOverlayBar::removeFromView()
{
    m_active = false;
    if (m_scrollView)
        m_scrollView->removeEventFilter(this);
    QPointer<RZPDFDocDisplay> view = docDisplay();
    if (view)
        view->removeEventFilter(this);
    hide();
    closed();
    if (view) {
        view->toolPalette().setPaletteItemSelects();
        view->update();
        view->setFocus(Qt::OtherFocusReason);
    }
    m_docDisplay = nullptr;
}

RZPDFImprintList RZImageOverlayBar::imageObjectsOfEditingPage(RZPDFDocDisplay &view)
{
    RZPDFImprintList found;
    if (const RZPDFPagePtr page = view.editingPage())
        for (const RZPDFImprintPtr &imprint : page->imprints())
            if (RZPDFImageObjectEdit::isImageObject(*imprint))
                found.push_back(imprint);
    return found;
}

// The count is fixed at the start, so objects added at the end meanwhile are not visited. Going
// down by index, an object replaced in its place does not shift those still to come, and the
// bounds check covers a list that has become shorter.
void RZImageOverlayBar::forEachTopmostFirst(RZPDFPage &page, const std::function<void(const RZPDFImprintPtr &)> &apply)
{
    const int n = int(page.imprints().size());
    for (int i = n - 1; i >= 0; --i) {
        const RZPDFImprintList now = page.imprints();
        if (i < int(now.size()))
            apply(now[size_t(i)]);
    }
}

bool RZImageOverlayBar::eventFilter(QObject *watched, QEvent *event)
{
    if (m_active && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)
        && (watched == m_scrollView || watched == m_docDisplay))
        resizedParent();
    return QWidget::eventFilter(watched, event);
}

// A mouse event a widget does not accept goes on to its parent, here the scroll view; the move and
// release handlers stop it likewise.
void RZImageOverlayBar::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void RZImageOverlayBar::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
}

void RZImageOverlayBar::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

// A QWidget subclass has to draw this primitive itself for a style sheet background to appear.
void RZImageOverlayBar::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

QPushButton *RZImageOverlayBar::button(const QString &title, const QString &name)
{
    auto *b = new QPushButton(RZLocalizedString(title), this);
    b->setObjectName(name);
    return b;
}

void RZImageOverlayBar::applyToEveryPage(const std::function<void(RZPDFPage &)> &apply,
                                         RZPDFImageObjectEdit::Command command)
{
    RZPDFDocDisplay *view = docDisplay();
    RZPDFDocument *document = view ? view->document() : nullptr;
    if (!document) {
        cancel();
        return;
    }
    setApplying(true);
    RZPDFImageObjectEdit(*document).changeEveryPage(apply, command);
    // Left set, the flag would make cancelIfActive do nothing the next time the bar is open.
    setApplying(false);
    view->update();
    cancel();
}
