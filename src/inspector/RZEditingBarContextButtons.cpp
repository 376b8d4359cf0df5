/*
 * Offers commands that suit the view's tool and selection as a row of buttons, with a pull-down
 * for those that do not fit. refreshButtons picks the selectors, finds their items in the window's
 * menu bar and builds one button for each item found; layOut then places them by hand, again after
 * each resize. m_buttons and m_actions run in parallel, and m_shown splits both into the placed
 * commands and those in the pull-down.
 */
#include "inspector/RZEditingBarContextButtons.h"

#include "widgets/RZToolIcons.h"
#include "model/imprints/RZPDFImprint.h"
#include "platform/ActionInfo.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

namespace {

constexpr int Gap = 8;
constexpr int OverflowWidth = 36;

// Searches depth first and returns the first match, or null. An item that opens a submenu is
// searched through but not itself compared.
QAction *menuItem(QMenu *menu, const QString &selector)
{
    for (QAction *item : menu->actions()) {
        if (item->menu()) {
            if (QAction *found = menuItem(item->menu(), selector))
                return found;
        } else if (platform::actionSelector(item) == selector) {
            return item;
        }
    }
    return nullptr;
}

// Null when the window is not a QMainWindow, so a bar placed elsewhere simply gets no context
// buttons.
QAction *mainMenuItem(QWidget *window, const QString &selector)
{
    auto *main = qobject_cast<QMainWindow *>(window);
    if (!main || !main->menuBar())
        return nullptr;
    for (QAction *top : main->menuBar()->actions())
        if (top->menu())
            if (QAction *found = menuItem(top->menu(), selector))
                return found;
    return nullptr;
}

} // namespace

RZEditingBarContextButtons::RZEditingBarContextButtons(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("contextButtons"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Width for the pull-down and its gap, 36 + 8 = 44 pixels, so that it fits even when no
    // command does.
    setMinimumWidth(OverflowWidth + Gap);
    m_overflow = new QToolButton(this);
    m_overflow->setObjectName(QStringLiteral("contextOverflow"));
    m_overflow->setPopupMode(QToolButton::InstantPopup);
    m_overflow->setFocusPolicy(Qt::NoFocus);
    m_overflow->setIcon(RZContextButtonIcon(QString()));
    m_overflow->setIconSize(QSize(18, 18));
    m_overflow->setMenu(new QMenu(m_overflow));
    m_overflow->hide();
}

// The cases are tried in order and the first that applies wins. Image commands need tool 1 and
// exactly one selected object; one attachment anywhere in the selection is enough with any tool,
// and comes before the crop commands of tool 4.
QStringList RZEditingBarContextButtons::selectorsFor(const RZPDFDocDisplay &view)
{
    const int state = view.toolPalette().paletteState();
    const RZPDFImprintList &selection = view.selection().selection();
    if (state == 1 && selection.size() == 1
        && (selection.front()->kind() == RZPDFImprint::Kind::Image
            || selection.front()->kind() == RZPDFImprint::Kind::ProxyImage))
        return {QStringLiteral("makeTransparent:"), QStringLiteral("cropImage:"), QStringLiteral("adjustImage:"),
                QStringLiteral("resampleImage:"), QStringLiteral("deskewAndAdjustImage:"),
                QStringLiteral("expandImage:")};
    for (const RZPDFImprintPtr &object : selection)
        if (object->kind() == RZPDFImprint::Kind::AnnotationFileAttachment)
            return {QStringLiteral("openAttachment:"), QStringLiteral("saveAttachmentAs:"),
                    QStringLiteral("previewAttachments:")};
    if (state == 4)
        return {QStringLiteral("cropPageToSelection:"), QStringLiteral("cropDocumentToSelection:")};
    return {};
}

void RZEditingBarContextButtons::refreshButtons(const RZPDFDocDisplay *view)
{
    // The old buttons go before the new list is built. The actions belong to the menus and are
    // only forgotten; a null view leaves the row empty.
    qDeleteAll(m_buttons);
    m_buttons.clear();
    m_actions.clear();
    if (view) {
        // A command without a menu item has no button.
        for (const QString &selector : selectorsFor(*view))
            if (QAction *item = mainMenuItem(window(), selector))
                m_actions.append(item);
    }
    for (QAction *item : std::as_const(m_actions)) {
        auto *button = new QToolButton(this);
        button->setFocusPolicy(Qt::NoFocus);
        const QIcon icon = RZContextButtonIcon(platform::actionSelector(item));
        if (icon.isNull()) {
            // Without an icon the button takes its text, enabled state and triggering from the
            // menu item through the default action. The branch below has to connect these by hand.
            button->setDefaultAction(item);
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        } else {
            // Shown as an image, named by its tip; the menu item keeps no image.
            button->setIcon(icon);
            button->setIconSize(QSize(18, 18));
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
            button->setToolTip(platform::actionShownTitle(item));
            button->setEnabled(item->isEnabled());
            // The button is the context of the connection, so the connection ends when the next
            // refresh deletes it.
            connect(item, &QAction::changed, button, [button, item] { button->setEnabled(item->isEnabled()); });
            connect(button, &QToolButton::clicked, item, &QAction::trigger);
        }
        m_buttons.append(button);
    }
    layOut();
}

// No layout manager places the children, so a new width or height means placing them again; the
// buttons themselves are kept.
void RZEditingBarContextButtons::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOut();
}

void RZEditingBarContextButtons::layOut()
{
    // Placed from the right in list order, so the first command stands
    // rightmost; when they do not all fit, the pull-down takes the far
    // right and the commands from the first that does not fit onwards go
    // into its menu, in order.
    int total = 0;
    for (QToolButton *button : std::as_const(m_buttons))
        total += button->sizeHint().width() + Gap;
    // Every button counts with its gap. Three buttons 60 wide need 3 * 68 = 204, so at width 200
    // the pull-down is needed: it goes to x = 156, the first two buttons to 88 and 20, and the
    // third into the menu.
    const bool overflow = total > width();
    QMenu *menu = m_overflow->menu();
    // clear deletes only actions the menu itself owns, so the main menu's items are merely taken
    // out.
    menu->clear();
    int left = 0;
    int right = width();
    const auto place = [&](QWidget *button, QSize size) {
        if (size.width() + Gap > right - left) {
            button->hide();
            // Closes the remaining space, so a later, narrower button cannot slip in ahead of one
            // that did not fit. This keeps the order and lets m_shown mark a single split.
            left = right;
            return false;
        }
        right -= size.width() + Gap;
        button->setGeometry(right, (height() - size.height()) / 2, size.width(), size.height());
        // Children created after their parent is on screen stay hidden until shown.
        button->show();
        return true;
    };
    // Placed before the buttons, since the space it takes at the far right decides how many of
    // them fit.
    if (overflow && !m_buttons.isEmpty())
        place(m_overflow, QSize(OverflowWidth, height()));
    else
        m_overflow->hide();
    m_shown = 0;
    for (qsizetype i = 0; i < m_buttons.size(); ++i) {
        if (place(m_buttons.at(i), m_buttons.at(i)->sizeHint()))
            ++m_shown;
        else
            menu->addAction(m_actions.at(i));
    }
}

// Selectors of the placed buttons, the rightmost first. The result reflects the last layOut and
// can change with the width.
QStringList RZEditingBarContextButtons::shownSelectors() const
{
    QStringList list;
    for (qsizetype i = 0; i < m_shown; ++i)
        list.append(platform::actionSelector(m_actions.at(i)));
    return list;
}

QStringList RZEditingBarContextButtons::overflowSelectors() const
{
    QStringList list;
    // Continues where shownSelectors stops, so the two lists together give every current command
    // in order.
    for (qsizetype i = m_shown; i < m_buttons.size(); ++i)
        list.append(platform::actionSelector(m_actions.at(i)));
    return list;
}
