/*
 * Fills a menu with highlight colour items and, in its full form, markup and removal items. One
 * helper makes each action, tells the caller's callback of a choice, and either hands the action
 * to the command dispatcher or, in the colours-only form, just tags it. Colour items carry their
 * colour twice, as data for code to read and as a swatch to look at. A preferences observer renews
 * both on the custom items and is held by a connection to the menu's destruction.
 */
#include "inspector/RZHighlightMenu.h"

#include "foundation/KWPreferencesManager.h"
#include "foundation/RZLocalizedString.h"
#include "widgets/RZVectorIcon.h"
#include "platform/ActionInfo.h"
#include "platformwindow/CommandDispatcher.h"
#include "platform/NotificationCenter.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPointer>

namespace RZHighlightMenu {

namespace {

// Index 0 is the first custom colour, and an index other than 0 or 1 gives the third. Without a
// preferences manager the result is an invalid colour.
QColor customColor(int index)
{
    const KWPreferencesManager *preferences = KWPreferencesManager::sharedManager();
    if (!preferences)
        return {};
    switch (index) {
    case 0:
        return preferences->customHighlightColor();
    case 1:
        return preferences->customHighlightColor2();
    default:
        return preferences->customHighlightColor3();
    }
}

QAction *item(QMenu *menu, const QString &title, const QString &selector, int tag, const char *keys,
              bool withAction, const std::function<void(QAction *)> &chosen)
{
    auto *action = new QAction(title, menu);
    // Told before the command runs, so what it reads is already the choice.
    if (chosen)
        QObject::connect(action, &QAction::triggered, menu, [action, chosen] { chosen(action); });
    // Qt runs slots in the order they were connected, so the dispatcher must be connected after
    // `chosen` for the choice to be recorded first.
    if (withAction) {
        platform::setActionSelector(action, selector);
        platform::setActionTag(action, tag);
        platform::CommandDispatcher::instance().connectAction(action);
    } else {
        // With no command attached, the tag is a plain property, which tagOf in the pop-up button
        // looks for before it asks for the action's command tag.
        action->setProperty("tag", tag);
    }
    // An empty string leaves the action without a shortcut, just as null does.
    if (keys && *keys)
        action->setShortcut(QKeySequence(QString::fromLatin1(keys), QKeySequence::PortableText));
    menu->addAction(action);
    return action;
}

void showColor(QAction *action, const QColor &color)
{
    action->setData(color);
    action->setIcon(swatch(color));
}

} // namespace

QList<QColor> highlightColors()
{
    // The position in this list fixes the tag: index 0 is tag 1. fill reads exactly four entries.
    return {QColor::fromRgbF(207 / 255.f, 1.f, 0.f, 0.5f), QColor::fromRgbF(1.f, 65 / 255.f, 126 / 255.f, 0.5f),
            QColor::fromRgbF(230 / 255.f, 133 / 255.f, 1.f, 0.5f),
            QColor::fromRgbF(168 / 255.f, 237 / 255.f, 1.f, 0.5f)};
}

QIcon swatch(const QColor &color)
{
    return RZVectorIcon(QSize(16, 14), [color](QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing, false);
        // White goes down first so that a translucent colour blends with it: (207, 255, 0) at
        // alpha 0.5 shows as about (231, 255, 128).
        p.fillRect(QRectF(0, 0, 16, 14), Qt::white);
        p.fillRect(QRectF(0, 0, 16, 14), color);
        p.setPen(QPen(QColor(80, 80, 80), 1));
        // The half-point inset centres the one-point pen on the outermost pixels, so the frame
        // fills the 16 x 14 edge without being cut off.
        p.drawRect(QRectF(0.5, 0.5, 15, 13));
    });
}

// Items are appended, so whatever the menu already holds stays above them.
void fill(QMenu *menu, bool onlyHighlights, bool withShortcuts, const std::function<void(QAction *)> &chosen)
{
    const bool act = !onlyHighlights;
    const QString set = QStringLiteral("setHighlightColor:");
    // Both conditions must hold for a key to be set: a colours-only menu gets none even when
    // `withShortcuts` is true.
    const auto keys = [&](const char *k) { return withShortcuts && act ? k : ""; };
    const QList<QColor> colors = highlightColors();
    static const char *const colorKeys[] = {"Ctrl+Alt+Shift+1", "Ctrl+Alt+Shift+2", "Ctrl+Alt+Shift+3",
                                            "Ctrl+Alt+Shift+4"};
    for (int i = 0; i < 4; ++i)
        showColor(item(menu, RZLocalizedTitle(QStringLiteral("HighlightColor%1").arg(i + 1)), set, i + 1,
                       keys(colorKeys[i]), act, chosen),
                  colors.at(i));
    // Guarded pointers, because an action may be deleted before the menu is; the observer then
    // skips it.
    QList<QPointer<QAction>> custom;
    for (int i = 0; i < 3; ++i) {
        // Numbered as the preferences' three wells stand, left to right.
        QAction *a = item(menu, RZLocalizedTitle(QStringLiteral("HighlightCustom")).arg(i + 1), set, 5 + i,
                          keys(i == 0 ? "Ctrl+Alt+Shift+5" : ""), act, chosen);
        showColor(a, customColor(i));
        custom.append(a);
    }
    // The custom items follow the preferences for as long as the menu lives.
    auto token = std::make_shared<platform::NotificationToken>(platform::NotificationCenter::defaultCenter().addObserver(
        KWPreferencesDidChangeNotification, nullptr, [custom](const platform::Notification &) {
            for (int i = 0; i < custom.size(); ++i)
                if (custom.at(i))
                    showColor(custom.at(i), customColor(i));
        }));
    // Once this function returns, the lambda holds the last reference to the token, so the
    // observer goes when the menu is destroyed.
    QObject::connect(menu, &QObject::destroyed, menu, [token]() mutable { token.reset(); });
    if (onlyHighlights)
        return;
    menu->addSeparator();
    item(menu, RZLocalizedTitle(QStringLiteral("UnderlineHighlight")), set, UnderlineTag, keys("Ctrl+Alt+Shift+6"),
         act, chosen);
    item(menu, RZLocalizedTitle(QStringLiteral("StrikeoutHighlight")), set, StrikeOutTag, keys("Ctrl+Alt+Shift+7"),
         act, chosen);
    item(menu, RZLocalizedTitle(QStringLiteral("SquiggleHighlight")), set, SquigglyTag, keys("Ctrl+Alt+Shift+8"),
         act, chosen);
    menu->addSeparator();
    // Tag 0 marks an item that is not a choice to remember: the pop-up button's lastPerformedFrom
    // ignores it.
    item(menu, RZLocalizedTitle(QStringLiteral("Remove")), QStringLiteral("removeHighlightColor:"), 0,
         keys("Ctrl+Alt+Shift+0"), act, chosen);
}

} // namespace RZHighlightMenu
