/*
 * Keeps an integer tag in a dynamic property of the widget, so no widget class has to declare one,
 * and finds a view by climbing the parent chain.
 */
#include "widgets/RZView.h"

#include <QVariant>
#include <QWidget>

namespace rzview {

namespace {
constexpr const char *kTag = "rzViewTag";
}

int tag(const QWidget *view)
{
    if (!view)
        return -1;
    const QVariant value = view->property(kTag);
    return value.isValid() ? value.toInt() : -1;
}

void setTag(QWidget *view, int tag)
{
    if (view)
        view->setProperty(kTag, tag);
}

QWidget *superviewWithTag(QWidget *view, int wanted)
{
    for (QWidget *w = view; w; w = w->parentWidget()) {
        if (tag(w) == wanted)
            return w;
    }
    return nullptr;
}

} // namespace rzview
