/*
 * Derives accessible names from tool tips; the name is a copy, so the sync must be called again
 * after a tip changes.
 */
#include "widgets/RZAccessibilityTitle.h"

#include <QString>
#include <algorithm>
#include <QWidget>

QString RZAccessibilityTitle(const QString &toolTip)
{
    // In "Zoom In - enlarge" the dash is at 8, so the first 7 characters remain. For a leading
    // dash the clamp gives an empty name, since left() with -1 would return the whole tip.
    for (qsizetype i = 0; i < toolTip.size(); ++i)
        if (toolTip.at(i) == QLatin1Char('-') && (i == 0 || toolTip.at(i - 1).isSpace()))
            return toolTip.left(std::max<qsizetype>(0, i - 1));
    return toolTip;
}

void RZSyncAccessibilityTitle(QWidget *widget)
{
    const QString tip = widget->toolTip();
    widget->setAccessibleName(tip.isEmpty() ? QString() : RZAccessibilityTitle(tip));
}
