/*
 * Runs a QSplitter whose panes can be collapsed while the window's frame absorbs the change.
 * m_items runs parallel to the splitter's panes, so one index serves both. makeSplitViewItem
 * measures the panes, works out a target frame, and either changes only the split, when the frame
 * would stay as it is, or leaves the wanted sizes in m_pendingSizes and resizes the window. The
 * event filter applies those sizes at the splitter's next resize.
 */
#include "widgets/RZSplitViewController.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSplitter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <utility>

namespace {

// Moves [origin, origin + size) back inside [lo, lo + room): first so the
// far edge is not past the screen's, then the near edge, then cut.
void fitAxis(int &origin, int &size, int lo, int room)
{
    // On a screen of 0 to 1000, origin 900 and size 300 give an excess of 200 and move to 700. A
    // size of 1200 gives an excess of 1100: the origin goes to -200, back to 0, and the size is
    // cut to 1000.
    const int excess = origin + size - (lo + room);
    if (excess > 0)
        origin -= excess;
    origin = std::max(origin, lo);
    size = std::min(size, room);
}

} // namespace

RZSplitViewController::RZSplitViewController(Qt::Orientation orientation, QWidget *parent)
    : RZViewController(parent), m_splitter(new QSplitter(orientation, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splitter);
    // Panes collapse through makeSplitViewItem only, so the window can follow.
    m_splitter->setChildrenCollapsible(false);
    // Lets eventFilter see the resize that m_pendingSizes waits for.
    m_splitter->installEventFilter(this);
}

RZSplitViewController::~RZSplitViewController() = default;

Qt::Orientation RZSplitViewController::orientation() const
{
    return m_splitter->orientation();
}

void RZSplitViewController::addSplitViewItem(QWidget *view, bool canCollapse)
{
    m_splitter->addWidget(view);
    // Appended in step with the splitter, because lists built from m_items go to setSizes by
    // position.
    m_items.append({view, canCollapse, false, 0});
    // A pane added after the document was set would otherwise not receive it.
    passRepresentedObject(view, representedObject());
}

QList<QWidget *> RZSplitViewController::splitViewItems() const
{
    QList<QWidget *> views;
    for (const Item &item : m_items)
        views.append(item.view);
    return views;
}

QWidget *RZSplitViewController::splitViewItem(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index).view.data() : nullptr;
}

void RZSplitViewController::setRepresentedObject(platform::Document *document)
{
    RZViewController::setRepresentedObject(document);
    for (const Item &item : m_items)
        passRepresentedObject(item.view, document);
}

void RZSplitViewController::viewWillAppear()
{
    logUnexpectedChildren("%1 has more split view items then expected:",
                          "Not expecting split view item at index %1 (with view controller class: %2)",
                          splitViewItems(), expectedSplitViewItems().size());
    RZViewController::viewWillAppear();
}

bool RZSplitViewController::canCollapse(int index) const
{
    // The last test is for a pane deleted elsewhere, whose QPointer is null; makeSplitViewItem
    // relies on it before item.view is dereferenced.
    return index >= 0 && index < m_items.size() && m_items.at(index).canCollapse && m_items.at(index).view;
}

bool RZSplitViewController::isItemCollapsed(int index) const
{
    return index >= 0 && index < m_items.size() && m_items.at(index).collapsed;
}

QRect RZSplitViewController::windowFrameForCollapse(const QRect &window, const QRect &screen, int delta,
                                                    Qt::Orientation orientation, bool firstItem)
{
    int x = window.x(), y = window.y(), w = window.width(), h = window.height();
    // Collapsing a first pane with delta 200 turns x 100, width 800 into x 300, width 600: the
    // right edge stays at 900. A delta of -200 reverses it.
    if (orientation == Qt::Horizontal) {
        w -= delta;
        if (firstItem)
            x += delta;
    } else {
        h -= delta;
    }
    fitAxis(x, w, screen.x(), screen.width());
    fitAxis(y, h, screen.y(), screen.height());
    return {x, y, w, h};
}

void RZSplitViewController::makeSplitViewItem(int index, bool collapsed)
{
    makeSplitViewItem(index, collapsed, QGuiApplication::queryKeyboardModifiers());
}

void RZSplitViewController::makeSplitViewItem(int index, bool collapsed, Qt::KeyboardModifiers modifiers)
{
    if (!canCollapse(index) || isItemCollapsed(index) == collapsed)
        return;
    // Sizes left from an earlier change must not be applied on top of this one.
    m_pendingSizes.clear();
    const QList<int> sizes = currentSizes();
    Item &item = m_items[index];
    // Has to be read before the pane is hidden, since it is the extent an expansion restores.
    if (collapsed)
        item.savedExtent = sizes.value(index);
    // The pane takes its divider with it when other panes remain.
    const int visiblePanes = int(std::count_if(sizes.begin(), sizes.end(), [](int s) { return s > 0; }));
    // With sizes 200 and 600, collapsing one leaves 2 - 1 = 1 pane, so a divider goes too.
    // Expanding it again counts the one pane still shown, so the same divider comes back. A sole
    // pane has none.
    const int divider = visiblePanes - (collapsed ? 1 : 0) > 0 ? m_splitter->handleWidth() : 0;
    const int delta = item.savedExtent + divider;

    QWidget *win = window();
    const QRect frame = win->geometry();
    QRect target = frame;
    if (!(modifiers & Qt::AltModifier) && m_canResizeWindow) {
        QScreen *screen = win->screen() ? win->screen() : QGuiApplication::primaryScreen();
        const QRect visible = screen ? screen->availableGeometry() : frame;
        target = windowFrameForCollapse(frame, visible, collapsed ? delta : -delta, orientation(), index == 0);
    }

    // Besides Alt and a disabled window resize, this covers a frame the screen limits undo: a
    // window as wide as the screen that should grow is cut back to where it was. Only here does
    // Shift animate.
    if (target == frame) {
        if (modifiers & Qt::ShiftModifier)
            animateCollapse(index, collapsed, sizes);
        else
            applyCollapse(index, collapsed, sizes);
        return;
    }
    applyCollapse(index, collapsed, sizes);
    // The other panes keep the sizes they had; the window takes the change.
    // The window system may apply the new frame later, so the sizes wait
    // for the split's next resize.
    m_pendingSizes = sizes;
    // Stored before setGeometry, as the resize may arrive during that call.
    m_pendingSizes[index] = collapsed ? 0 : item.savedExtent;
    win->setGeometry(target);
}

QList<int> RZSplitViewController::currentSizes() const
{
    // A pane hidden or shown a moment ago may not be laid out yet.
    m_splitter->refresh();
    QList<int> sizes;
    for (const Item &item : m_items) {
        const bool shown = item.view && !item.collapsed;
        // The 0 for a collapsed or deleted pane is also what makeSplitViewItem uses to count the
        // visible ones.
        sizes.append(shown ? (orientation() == Qt::Horizontal ? item.view->width() : item.view->height()) : 0);
    }
    return sizes;
}

bool RZSplitViewController::eventFilter(QObject *watched, QEvent *event)
{
    // The exchange empties the list before setSizes runs, so the sizes are applied once and later
    // resizes by the user are left alone.
    if (watched == m_splitter && event->type() == QEvent::Resize && !m_pendingSizes.isEmpty())
        m_splitter->setSizes(std::exchange(m_pendingSizes, {}));
    return RZViewController::eventFilter(watched, event);
}

void RZSplitViewController::applyCollapse(int index, bool collapsed, const QList<int> &sizes)
{
    Item &item = m_items[index];
    item.collapsed = collapsed;
    item.view->setVisible(!collapsed);
    if (!collapsed) {
        // When the window has not grown, these sizes add up to more than the split has, and
        // QSplitter shares out the shortage.
        QList<int> restored = sizes;
        restored[index] = item.savedExtent;
        m_splitter->setSizes(restored);
    }
}

void RZSplitViewController::animateCollapse(int index, bool collapsed, const QList<int> &sizes)
{
    Item &item = m_items[index];
    item.collapsed = collapsed;
    // The last pane trades with the one before it. A sole pane gets -1, for which the valueChanged
    // handler does nothing.
    const int neighbour = index + 1 < sizes.size() ? index + 1 : index - 1;
    // The pane trades its size with its neighbour; the window keeps its frame.
    const int total = sizes.value(index) + sizes.value(neighbour);
    if (!collapsed)
        item.view->setVisible(true);
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(200);
    animation->setStartValue(collapsed ? sizes.value(index) : 0);
    animation->setEndValue(collapsed ? 0 : item.savedExtent);
    QPointer<QWidget> view = item.view;
    connect(animation, &QVariantAnimation::valueChanged, this, [this, index, neighbour, total](const QVariant &v) {
        QList<int> now = m_splitter->sizes();
        if (neighbour < 0 || index >= now.size())
            return;
        now[index] = v.toInt();
        // Expanding beside a 600 pixel pane gives a total of 600: at 150 the neighbour has 450.
        // The 0 keeps a saved extent larger than the total from making it negative.
        now[neighbour] = std::max(0, total - v.toInt());
        m_splitter->setSizes(now);
    });
    connect(animation, &QVariantAnimation::finished, this, [this, index, view] {
        // A collapsing pane stays visible until the end so that its shrinking can be seen. The
        // flag is read again because the pane may have been expanded meanwhile, and the QPointer
        // because it may be gone.
        if (view && index < m_items.size() && m_items.at(index).collapsed)
            view->setVisible(false);
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}
