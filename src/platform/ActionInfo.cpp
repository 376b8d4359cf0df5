#include "platform/ActionInfo.h"

#include <QAction>

namespace platform {

namespace {
constexpr const char *kSelector = "rzSelector";
constexpr const char *kTag = "rzTag";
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

} // namespace platform
