/*
 * Ties a toolbar item to its identifier and optional view, and enables an item with a view by the
 * rule of the document view found through its window.
 */
#include "app/RZToolbarItem.h"

#include "app/RZPDFDocumentWindow.h"
#include "view/RZPDFDocDisplayToolbarValidation.h"

#include <QWidget>

RZToolbarItem::RZToolbarItem(const QString &identifier, QWidget *view, QObject *parent) : QWidgetAction(parent)
{
    setObjectName(identifier);
    if (view)
        setDefaultWidget(view);
}

RZPDFDocDisplay *RZToolbarItem::docDisplayFor(const QWidget *widget)
{
    if (!widget)
        return nullptr;
    // A widget in a separate top-level window, such as a dialog, is followed one step only, to the
    // window of that window's parent.
    QWidget *window = widget->window();
    auto *documentWindow = qobject_cast<RZPDFDocumentWindow *>(window);
    if (!documentWindow && window->parentWidget())
        documentWindow = qobject_cast<RZPDFDocumentWindow *>(window->parentWidget()->window());
    return documentWindow ? documentWindow->docDisplay() : nullptr;
}

RZPDFDocDisplay *RZToolbarItem::docDisplay() const
{
    return docDisplayFor(view());
}

void RZToolbarItem::validate()
{
    if (!view())
        return;
    RZPDFDocDisplay *display = docDisplay();
    setEnabled(display && RZPDFDocDisplayToolbarValidation::validateToolbarItem(*display, identifier()).enabled);
}
