/*
 * Narrows a document's windows, held as plain QObjects, to widgets by qobject_cast; one that is no
 * widget is skipped or comes back as null.
 */
#include "platformwindow/DocumentWindows.h"

#include "platform/Document.h"

#include <QWidget>

namespace platform {

QList<QWidget *> widgetWindows(const Document &document)
{
    QList<QWidget *> list;
    for (QObject *window : document.windows()) {
        if (auto *w = qobject_cast<QWidget *>(window))
            list.append(w);
    }
    return list;
}

QWidget *sheetWindow(const Document &document)
{
    return qobject_cast<QWidget *>(document.windowForSheet());
}

} // namespace platform
