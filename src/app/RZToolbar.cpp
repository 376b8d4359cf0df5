#include "app/RZToolbar.h"

#include "app/MainMenu.h"
#include "app/RZTextField.h"
#include "app/RZToolbarItem.h"
#include "platform/ActionInfo.h"
#include "platform/CommandDispatcher.h"
#include "view/RZPDFDocDisplayToolbarValidation.h"

#include <QAction>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QStyle>
#include <QToolButton>

RZToolbar::RZToolbar(QWidget *parent) : QToolBar(parent)
{
    setObjectName(QStringLiteral("documentToolbar"));
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Regular size only: the style's toolbar icon size, whatever is asked later.
    setIconSize(QSize(style()->pixelMetric(QStyle::PM_ToolBarIconSize), style()->pixelMetric(QStyle::PM_ToolBarIconSize)));
    setContextMenuPolicy(Qt::PreventContextMenu);
}

RZToolbarItem *RZToolbar::addItem(const QString &identifier, QWidget *view)
{
    auto *item = new RZToolbarItem(identifier, view, this);
    // Each segment is judged by the item's rule in the document view.
    if (view) {
        int segment = 0;
        for (QAction *action : view->findChildren<QAction *>(QString(), Qt::FindDirectChildrenOnly)) {
            action->setProperty(RZPDFDocDisplayToolbarValidation::identifierProperty(), identifier);
            action->setProperty(RZPDFDocDisplayToolbarValidation::segmentProperty(), segment++);
        }
    }
    addAction(item);
    return item;
}

RZToolbarItem *RZToolbar::addCommandItem(const QString &identifier, const QString &title, const QString &selector)
{
    auto *item = new RZToolbarItem(identifier, nullptr, this);
    item->setText(title);
    item->setToolTip(title);
    platform::setActionSelector(item, selector);
    item->setProperty(RZPDFDocDisplayToolbarValidation::identifierProperty(), identifier);
    platform::CommandDispatcher::instance().connectAction(item);
    addAction(item);
    return item;
}

QWidget *RZToolbar::segments(const QList<QAction *> &actions)
{
    auto *box = new QWidget;
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QAction *action : actions) {
        action->setParent(box);
        auto *button = new QToolButton(box);
        button->setDefaultAction(action);
        button->setAutoRaise(true);
        button->setIconSize(iconSize());
        layout->addWidget(button);
    }
    return box;
}

QAction *RZToolbar::toggleButton(const QString &title, int tag)
{
    QAction *action = platform::CommandDispatcher::instance().makeAction(title, QStringLiteral("toggleViews:"), this, tag);
    action->setCheckable(true);
    action->setToolTip(title);
    addAction(action);
    return action;
}

void RZToolbar::addDefaultItems()
{
    auto &dispatcher = platform::CommandDispatcher::instance();
    auto segment = [&](const QString &title, const char *selector, int tag, QStyle::StandardPixmap icon) {
        QAction *a = dispatcher.makeAction(MainMenu::title(title), QString::fromLatin1(selector), this, tag);
        a->setToolTip(a->text());
        if (int(icon) >= 0)
            a->setIcon(style()->standardIcon(icon));
        return a;
    };
    const auto noIcon = QStyle::StandardPixmap(-1);

    m_sidebarButton = toggleButton(MainMenu::title(QStringLiteral("Sidebar")), 0);
    m_sidebarButton->setObjectName(QStringLiteral("sidebarButton"));
    addSeparator();
    addItem(RZToolbarItem::navigationItemIdentifier(),
            segments({segment(QStringLiteral("Back"), "navigateAction:", 0, QStyle::SP_ArrowBack),
                      segment(QStringLiteral("Forward"), "navigateAction:", 1, QStyle::SP_ArrowForward)}));
    addItem(RZToolbarItem::pageUpDownItemIdentifier(),
            segments({segment(QStringLiteral("Previous Page"), "pageAction:", 0, QStyle::SP_ArrowUp),
                      segment(QStringLiteral("Next Page"), "pageAction:", 1, QStyle::SP_ArrowDown)}));

    auto *pageField = new RZTextField;
    pageField->setObjectName(QStringLiteral("pageNumberField"));
    pageField->setValidator(new QIntValidator(0, 999999, pageField));
    pageField->setFixedWidth(pageField->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 16);
    addItem(RZToolbarItem::pageNumberItemIdentifier(), pageField);

    auto *zoomField = new RZTextField;
    zoomField->setObjectName(QStringLiteral("scaleFactorField"));
    zoomField->setFixedWidth(zoomField->fontMetrics().horizontalAdvance(QStringLiteral("00000%")) + 16);
    addItem(RZToolbarItem::scaleFactorItemIdentifier(), zoomField);
    addItem(RZToolbarItem::zoomItemIdentifier(),
            segments({segment(QStringLiteral("Zoom Out"), "zoomAction:", 2, noIcon),
                      segment(QStringLiteral("Zoom In"), "zoomAction:", 1, noIcon)}));
    for (QAction *a : itemWithIdentifier(RZToolbarItem::zoomItemIdentifier())->view()->findChildren<QAction *>())
        a->setText(platform::actionTag(a) == 2 ? QStringLiteral("−") : QStringLiteral("+"));
    addSeparator();

    addCommandItem(RZToolbarItem::rotateLeftItemIdentifier(), MainMenu::title(QStringLiteral("Rotate Left")), QStringLiteral("rotateLeft:"));
    addCommandItem(RZToolbarItem::rotateRightItemIdentifier(), MainMenu::title(QStringLiteral("Rotate Right")), QStringLiteral("rotateRight:"));
    addCommandItem(RZToolbarItem::infoItemIdentifier(), MainMenu::title(QStringLiteral("Document Info")),
                   QStringLiteral("doDocInfo:"));
    addCommandItem(RZToolbarItem::libraryItemIdentifier(), MainMenu::title(QStringLiteral("Library")),
                   QStringLiteral("doLibrary:"));
    addCommandItem(RZToolbarItem::printItemIdentifier(), MainMenu::title(QStringLiteral("Print…")),
                   QStringLiteral("printDocument:"));
    addCommandItem(RZToolbarItem::shareButtonItemIdentifier(), MainMenu::title(QStringLiteral("Share")),
                   QStringLiteral("share:"));

    auto *spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addWidget(spacer);
    m_toolsButton = toggleButton(MainMenu::title(QStringLiteral("Tools")), 1);
    m_toolsButton->setObjectName(QStringLiteral("toolsButton"));
}

RZToolbarItem *RZToolbar::itemWithIdentifier(const QString &identifier) const
{
    for (RZToolbarItem *item : items()) {
        if (item->identifier() == identifier)
            return item;
    }
    return nullptr;
}

QList<RZToolbarItem *> RZToolbar::items() const
{
    QList<RZToolbarItem *> list;
    for (QAction *a : actions()) {
        if (auto *item = qobject_cast<RZToolbarItem *>(a))
            list.append(item);
    }
    return list;
}

RZTextField *RZToolbar::textField(const QString &identifier) const
{
    RZToolbarItem *item = itemWithIdentifier(identifier);
    return item ? qobject_cast<RZTextField *>(item->view()) : nullptr;
}

RZTextField *RZToolbar::pageNumberField() const
{
    return textField(RZToolbarItem::pageNumberItemIdentifier());
}

RZTextField *RZToolbar::scaleFactorField() const
{
    return textField(RZToolbarItem::scaleFactorItemIdentifier());
}

void RZToolbar::validateItems()
{
    for (RZToolbarItem *item : items())
        item->validate();
}
