/*
 * Builds the document window's toolbar and finds its items again by identifier. addDefaultItems
 * fills it from left to right: toggles go in as plain actions, single commands as items without a
 * view, and fields and button groups as items that carry a widget. Button commands are wired
 * through the shared CommandDispatcher by selector, with a tag where buttons share one. Lookups
 * and validation walk the toolbar's own action list, so they find nothing until the items are
 * added.
 */
#include "app/RZToolbar.h"

#include "app/MainMenu.h"
#include "app/RZTextField.h"
#include "app/RZToolbarItem.h"
#include "platform/ActionInfo.h"
#include "platformwindow/CommandDispatcher.h"
#include "view/RZPDFDocDisplayToolbarValidation.h"

#include <QAction>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIconEngine>
#include <QIntValidator>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QStyle>
#include <QToolButton>

using ledrin::MainMenu;

namespace {
// The navigation arrows, drawn at whatever size is asked. The style's own
// arrows are image files looked up in the icon theme, and reading the first
// of them loads every image format plugin while the window opens.
class ArrowIconEngine : public QIconEngine {
public:
    explicit ArrowIconEngine(Qt::ArrowType arrow) : m_arrow(arrow) {}
    QIconEngine *clone() const override { return new ArrowIconEngine(m_arrow); }
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        // The palette is read at every paint, so the arrow takes the colours of that moment. Modes
        // other than Disabled share the active colour.
        const QPalette palette = QGuiApplication::palette();
        const QColor colour = palette.color(mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active,
                                            QPalette::ButtonText);
        // The chevron is sized from the shorter edge, so it keeps its shape in a rectangle that is
        // not square. In a 24 by 24 rectangle side is 12, and the points are (-3, -6), (3, 0) and
        // (-3, 6) around the centre.
        const qreal side = qMin(rect.width(), rect.height()) * 0.5;
        // QRectF gives the true middle: 12 for a width of 24, where QRect's whole-number centre
        // would be 11.
        const QPointF centre = QRectF(rect).center();
        // A chevron pointing right, turned to its direction.
        QPainterPath chevron;
        chevron.moveTo(-side * 0.25, -side * 0.5);
        chevron.lineTo(side * 0.25, 0);
        chevron.lineTo(-side * 0.25, side * 0.5);
        // Positive angles turn clockwise on screen, as y grows downwards: 90 makes the
        // right-pointing chevron point down, and -90 up.
        const qreal turn = m_arrow == Qt::LeftArrow ? 180 : m_arrow == Qt::UpArrow ? -90 : m_arrow == Qt::DownArrow ? 90 : 0;
        // The painter belongs to the caller, so the moved origin, the rotation and the pen must be
        // undone before returning.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(centre);
        painter->rotate(turn);
        // The stroke grows with the arrow but stays at least 1.5 wide: side 12 gives 2.16, while
        // side 8 would give 1.44 and is raised to 1.5.
        painter->setPen(QPen(colour, qMax<qreal>(1.5, side * 0.18), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(chevron);
        painter->restore();
    }

    // The engine's default pixmap is never cleared before painting: its
    // pixels outside the chevron would be whatever the memory held.
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

private:
    Qt::ArrowType m_arrow;
};
} // namespace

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
        // Numbers follow the order in which segments() gave the actions to the box, so the first
        // button listed there is segment 0.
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
    // The identifier is held twice: as the object name, which itemWithIdentifier compares, and as
    // the property named by the toolbar validation.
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
        // Making the box the parent is what lets addItem find these actions among its direct
        // children, in this order. It also means they are deleted with the box.
        action->setParent(box);
        auto *button = new QToolButton(box);
        button->setDefaultAction(action);
        button->setAutoRaise(true);
        // The toolbar passes its icon size only to buttons it makes itself, so these copy it once;
        // a later change would not reach them.
        button->setIconSize(iconSize());
        layout->addWidget(button);
    }
    return box;
}

QAction *RZToolbar::toggleButton(const QString &title, int tag)
{
    // Both toggles send the same selector and differ only by tag: 0 for the sidebar, 1 for the
    // tools.
    QAction *action = platform::CommandDispatcher::instance().makeAction(title, QStringLiteral("toggleViews:"), this, tag);
    action->setCheckable(true);
    action->setToolTip(title);
    addAction(action);
    return action;
}

void RZToolbar::addDefaultItems()
{
    auto &dispatcher = platform::CommandDispatcher::instance();
    auto segment = [&](const QString &title, const char *selector, int tag, Qt::ArrowType arrow) {
        QAction *a = dispatcher.makeAction(MainMenu::title(title), QString::fromLatin1(selector), this, tag);
        a->setToolTip(platform::actionShownTitle(a));
        // QIcon takes ownership of the engine. Without an icon a QToolButton shows its text, which
        // the zoom buttons rely on.
        if (arrow != Qt::NoArrow)
            a->setIcon(QIcon(new ArrowIconEngine(arrow)));
        return a;
    };
    const auto noIcon = Qt::NoArrow;

    m_sidebarButton = toggleButton(MainMenu::title(QStringLiteral("Sidebar")), 0);
    m_sidebarButton->setObjectName(QStringLiteral("sidebarButton"));
    addSeparator();
    addItem(RZToolbarItem::navigationItemIdentifier(),
            segments({segment(QStringLiteral("Back"), "navigateAction:", 0, Qt::LeftArrow),
                      segment(QStringLiteral("Forward"), "navigateAction:", 1, Qt::RightArrow)}));
    addItem(RZToolbarItem::pageUpDownItemIdentifier(),
            segments({segment(QStringLiteral("Previous Page"), "pageAction:", 0, Qt::UpArrow),
                      segment(QStringLiteral("Next Page"), "pageAction:", 1, Qt::DownArrow)}));

    auto *pageField = new RZTextField;
    pageField->setObjectName(QStringLiteral("pageNumberField"));
    pageField->setValidator(new QIntValidator(0, 999999, pageField));
    // Room for six digits, matching the validator's upper limit of 999999, with 16 pixels to
    // spare.
    pageField->setFixedWidth(pageField->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 16);
    addItem(RZToolbarItem::pageNumberItemIdentifier(), pageField);

    auto *zoomField = new RZTextField;
    zoomField->setObjectName(QStringLiteral("scaleFactorField"));
    zoomField->setFixedWidth(zoomField->fontMetrics().horizontalAdvance(QStringLiteral("00000%")) + 16);
    addItem(RZToolbarItem::scaleFactorItemIdentifier(), zoomField);
    addItem(RZToolbarItem::zoomItemIdentifier(),
            segments({segment(QStringLiteral("Zoom Out"), "zoomAction:", 2, noIcon),
                      segment(QStringLiteral("Zoom In"), "zoomAction:", 1, noIcon)}));
    // The zoom item must already be in the toolbar here, as the lookup result is used directly.
    // Tag 2 is Zoom Out and gets the minus sign; the tooltips were set from the titles earlier and
    // keep their words.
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

    // The empty widget takes the spare width, which pushes the tools toggle to the far end.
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
        // Separators, the spacer and the two toggles are actions too, but not RZToolbarItems, so
        // the cast drops them.
        if (auto *item = qobject_cast<RZToolbarItem *>(a))
            list.append(item);
    }
    return list;
}

RZTextField *RZToolbar::textField(const QString &identifier) const
{
    RZToolbarItem *item = itemWithIdentifier(identifier);
    // Null both when the item has not been added and when its view is some other widget.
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
