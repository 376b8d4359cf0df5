#include "widgets/RZPaintHold.h"

#include <QEvent>
#include <QWidget>

RZPaintHold::RZPaintHold(QObject *parent) : QObject(parent) {}

RZPaintHold::~RZPaintHold()
{
    for (const QPointer<QWidget> &widget : std::as_const(m_held))
        if (widget)
            widget->removeEventFilter(this);
}

void RZPaintHold::hold(QWidget *root)
{
    if (!root)
        return;
    m_roots.append(root);
    // Each widget is painted by a paint event of its own, the children
    // after their parent: every one of them waits.
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *widget : std::as_const(widgets)) {
        // Windows of their own (menus, pop-ups) are not part of this frame.
        if (widget->isWindow())
            continue;
        widget->installEventFilter(this);
        m_held.append(widget);
    }
}

void RZPaintHold::release()
{
    const QList<QPointer<QWidget>> held = std::exchange(m_held, {});
    for (const QPointer<QWidget> &widget : held)
        if (widget)
            widget->removeEventFilter(this);
    for (const QPointer<QWidget> &root : std::exchange(m_roots, {}))
        if (root)
            root->update();
}

bool RZPaintHold::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Paint:
        return true;
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::ContextMenu:
        release();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
