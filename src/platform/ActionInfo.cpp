/*
 * Stores a command's selector, tag and mixed state as dynamic properties on the QAction itself, so
 * they live as long as the action. A null action reads as an empty string, 0 or Unchecked, and
 * writes to it do nothing. The title helpers convert between menu text with mnemonic marks and
 * plain text.
 */
#include "platform/ActionInfo.h"

#include <QAction>

namespace platform {

namespace {
constexpr const char *kSelector = "rzSelector";
constexpr const char *kTag = "rzTag";
constexpr const char *kCheckState = "rzCheckState";
} // namespace

QString actionSelector(const QAction *action)
{
    return action ? action->property(kSelector).toString() : QString();
}

void setActionSelector(QAction *action, const QString &selector)
{
    if (action)
        action->setProperty(kSelector, selector);
}

int actionTag(const QAction *action)
{
    return action ? action->property(kTag).toInt() : 0;
}

void setActionTag(QAction *action, int tag)
{
    if (action)
        action->setProperty(kTag, tag);
}

Qt::CheckState actionCheckState(const QAction *action)
{
    if (!action)
        return Qt::Unchecked;
    // The action's own checked flag outranks the stored property: after a click unchecks a mixed
    // item, the old PartiallyChecked no longer counts.
    if (!action->isChecked())
        return Qt::Unchecked;
    return action->property(kCheckState).toInt() == Qt::PartiallyChecked ? Qt::PartiallyChecked
                                                                         : Qt::Checked;
}

void setActionCheckState(QAction *action, Qt::CheckState state)
{
    if (!action)
        return;
    action->setProperty(kCheckState, int(state));
    if (action->isCheckable())
        action->setChecked(state != Qt::Unchecked);
}

QString shownTitle(const QString &title)
{
    QString shown;
    shown.reserve(title.size());
    // "Save && &Quit" gives "Save & Quit": the increment in the condition steps over a mark, and
    // the character after it is appended, whatever it is.
    for (qsizetype i = 0; i < title.size(); ++i) {
        // "&x" shows x underlined, "&&" one "&"; a last lone "&" nothing.
        if (title.at(i) == QLatin1Char('&') && ++i == title.size())
            break;
        shown.append(title.at(i));
    }
    return shown;
}

QString actionShownTitle(const QAction *action)
{
    return action ? shownTitle(action->text()) : QString();
}

QString menuTitleShowing(const QString &text)
{
    return QString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace platform
