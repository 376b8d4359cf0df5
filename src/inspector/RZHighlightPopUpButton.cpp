/*
 * Keeps the tag of the highlight item last used and derives the button's face, its colour and its
 * repeat action from it. A choice in the menu reaches lastPerformedFrom, which stores the tag,
 * redraws the face and emits the signal. Only the tag is stored, so item and colour are looked up
 * in the menu each time and follow changes of the preferences.
 */
#include "inspector/RZHighlightPopUpButton.h"

#include "inspector/RZHighlightMenu.h"
#include "foundation/KWPreferencesManager.h"
#include "platform/ActionInfo.h"
#include "platform/NotificationCenter.h"

#include <QMenu>

namespace {

// Items of a colours-only menu carry their tag as a property, the others as a command tag.
int tagOf(const QAction *item)
{
    return item->property("tag").isValid() ? item->property("tag").toInt() : platform::actionTag(item);
}

} // namespace

RZHighlightPopUpButton::RZHighlightPopUpButton(bool onlyHighlights, QWidget *parent)
    : RZPopUpButton(parent), m_onlyHighlights(onlyHighlights)
{
    setObjectName(QStringLiteral("highlightPopup"));
    setAutoRaise(true);
    setIconSize(QSize(16, 14));
    auto *menu = new QMenu(this);
    RZHighlightMenu::fill(menu, onlyHighlights, false, [this](QAction *item) { lastPerformedFrom(item); });
    setMenu(menu);
    // Each opening enables all items again, whatever disabled them since the last one.
    connect(menu, &QMenu::aboutToShow, this, [menu] {
        for (QAction *item : menu->actions())
            item->setEnabled(true);
    });
    showSelectedItem();
    // After the menu's own observer: the custom swatches are new by then.
    m_preferencesObserver = platform::NotificationCenter::defaultCenter().addObserver(
        KWPreferencesDidChangeNotification, nullptr, [this](const platform::Notification &) { showSelectedItem(); });
}

QAction *RZHighlightPopUpButton::selectedItem() const
{
    for (QAction *item : menu()->actions())
        if (!item->isSeparator() && tagOf(item) == m_tagLast)
            return item;
    return nullptr;
}

QAction *RZHighlightPopUpButton::repeatedItem() const
{
    // Null turns the repeat area off, so a press on the left part opens the menu as well.
    return m_onlyHighlights ? nullptr : selectedItem();
}

QColor RZHighlightPopUpButton::selectedColor() const
{
    const QAction *item = selectedItem();
    // Markup items hold no colour data, so the conversion yields an invalid colour.
    return item ? item->data().value<QColor>() : QColor();
}

void RZHighlightPopUpButton::lastPerformedFrom(QAction *item)
{
    // Remove has tag 0 and is not remembered, so the button never repeats a removal.
    if (!item || tagOf(item) == 0)
        return;
    m_tagLast = tagOf(item);
    showSelectedItem();
    emit selectedItemChanged();
}

void RZHighlightPopUpButton::showSelectedItem()
{
    if (const QAction *item = selectedItem()) {
        // Items without a swatch, such as underline, show their title as text instead.
        setIcon(item->icon().isNull() ? QIcon() : item->icon());
        setText(item->icon().isNull() ? item->text() : QString());
        setToolButtonStyle(item->icon().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
        setToolTip(platform::actionShownTitle(item));
    }
}
