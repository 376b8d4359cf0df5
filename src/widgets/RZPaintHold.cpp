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
    // Each part is drawn again: a repaint of the whole leaves out the parts
    // that fill their area themselves (a scroll area's view), which Qt takes
    // for drawn already, and which the withheld paint left blank.
    for (const QPointer<QWidget> &widget : held)
        if (widget) {
            widget->removeEventFilter(this);
            widget->update();
        }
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
