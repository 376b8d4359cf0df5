/*
 * Builds a grid of tool buttons that send layout commands to a document view. One table drives it
 * all: the constructor makes a button per entry, and each button's tag chooses its icon, its
 * object name and the selection size it needs. A selection notification stores its view and
 * enables or disables the buttons by the number of objects selected. A click then asks that stored
 * view whether it knows the command and allows it now, and only then has it performed.
 */
#include "inspector/RZToolsPanel.h"

#include "foundation/RZLocalizedString.h"
#include "widgets/RZVectorIcon.h"
#include "platform/ActionInfo.h"
#include "platform/ActionState.h"
#include "platform/NotificationCenter.h"
#include "view/RZPDFDocDisplay.h"

#include <QAction>
#include <QGridLayout>
#include <QPainter>
#include <QToolButton>

namespace {

struct Tool {
    int tag;
    const char *selector;
    const char *title; // the Arrange menu's title of the command
};

// The order here is the order in the grid, and the tag ranges are tested in toolIcon and
// setNumberOfItemsSelected, so a new tag must fit those tests too.
const Tool tools[] = {
    {101, "alignItemsLeft:", "Align Left Edges"},
    {102, "alignItemsHorizontal:", "Align Centers Horizontally"},
    {103, "alignItemsRight:", "Align Right Edges"},
    {104, "alignItemsTop:", "Align Top Edges"},
    {105, "alignItemsVertical:", "Align Centers Vertically"},
    {106, "alignItemsBottom:", "Align Bottom Edges"},
    {107, "distributeItemsHorizontal:", "Distribute Horizontally"},
    {108, "distributeItemsVertical:", "Distribute Vertically"},
};

// Two bars lined up on a guide, or three spaced evenly.
QIcon toolIcon(int tag)
{
    return RZVectorIcon(QSize(24, 24), [tag](QPainter &p) {
        const QColor ink(45, 45, 45);
        p.setPen(QPen(ink, 1.2));
        const bool vertical = tag >= 104 && tag <= 106; // guides across: top, middle, bottom
        p.save();
        if (vertical || tag == 108) {
            // Drawn as the horizontal case, turned a quarter.
            p.translate(24, 0);
            // With the shift before it, this takes (x, y) to (24 - y, x): the upright guide at x =
            // 4.5 becomes a level one at y = 4.5, near the top.
            p.rotate(90);
        }
        p.setBrush(QColor(150, 170, 200));
        if (tag >= 107) {
            for (const qreal x : {3.0, 10.0, 17.0})
                p.drawRect(QRectF(x + 0.5, 6.5, 4, 11));
        } else {
            const int at = tag == 101 || tag == 104 ? 0 : tag == 102 || tag == 105 ? 1 : 2;
            const qreal guide = at == 0 ? 4.5 : at == 1 ? 12 : 19.5;
            const auto bar = [&](qreal y, qreal w) {
                // The bars touch the guide with their left edge, centre or right edge: the 14 wide
                // bar starts at 4.5, 12 - 7 = 5 or 19.5 - 14 = 5.5.
                const qreal x = at == 0 ? guide : at == 1 ? guide - w / 2 : guide - w;
                p.drawRect(QRectF(x, y, w, 5));
            };
            bar(5.5, 14);
            bar(13.5, 9);
            p.drawLine(QPointF(guide, 2), QPointF(guide, 22));
        }
        p.restore();
    });
}

} // namespace

RZToolsPanel::RZToolsPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("toolsPanel"));
    setWindowTitle(RZLocalizedString(QStringLiteral("Tools")));
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setSpacing(4);
    int i = 0;
    for (const Tool &tool : tools) {
        auto *button = new QToolButton(this);
        button->setObjectName(QStringLiteral("tool%1").arg(tool.tag));
        button->setFocusPolicy(Qt::NoFocus);
        button->setIcon(toolIcon(tool.tag));
        button->setIconSize(QSize(24, 24));
        button->setToolTip(RZLocalizedString(QString::fromLatin1(tool.title)));
        button->setEnabled(false);
        const QString selector = QString::fromLatin1(tool.selector);
        connect(button, &QToolButton::clicked, this, [this, selector] {
            if (!m_view)
                return;
            // Sent to the view itself: the panel, not the document window,
            // has the focus while it is clicked.
            QAction sender(this);
            // The sender lives on the stack, so it is valid only until this click has been
            // handled.
            platform::setActionSelector(&sender, selector);
            platform::ActionState state;
            state.action = &sender;
            state.selector = selector;
            if (!m_view->respondsTo(selector))
                return;
            m_view->validate(selector, state);
            if (state.enabled)
                m_view->perform(selector, &sender);
        });
        grid->addWidget(button, i / 3, i % 3);
        ++i;
    }
    // The empty fourth row and column take up spare room, which keeps the buttons together at the
    // top left.
    grid->setRowStretch(3, 1);
    grid->setColumnStretch(3, 1);
    m_selectionObserver = platform::NotificationCenter::defaultCenter().addObserver(
        RZPDFDocDisplaySelectionChangedNotification, nullptr, [this](const platform::Notification &note) {
            // Null if the sender is another kind of object, and the QPointer also clears itself
            // when the view is destroyed; clicks then do nothing.
            m_view = qobject_cast<RZPDFDocDisplay *>(note.object());
            setNumberOfItemsSelected(note.userInfo.value(QStringLiteral("selection")).toList().size());
        });
}

void RZToolsPanel::setNumberOfItemsSelected(qsizetype count)
{
    for (const Tool &tool : tools)
        if (QToolButton *button = buttonWithTag(tool.tag))
            button->setEnabled(tool.tag <= 106 ? count > 0 : count > 2);
}

QToolButton *RZToolsPanel::buttonWithTag(int tag) const
{
    // Relies on the object names given in the constructor; null for a tag without a button.
    return findChild<QToolButton *>(QStringLiteral("tool%1").arg(tag));
}

RZPDFDocDisplay *RZToolsPanel::docDisplay() const
{
    return m_view;
}
