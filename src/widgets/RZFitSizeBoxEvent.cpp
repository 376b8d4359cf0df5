/*
 * Defers a text object's fitSizeBox call through a window's event queue: post queues the event,
 * and deliver invokes the method by name.
 */
#include "widgets/RZFitSizeBoxEvent.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QWidget>

QEvent::Type RZFitSizeBoxEvent::eventType()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

RZFitSizeBoxEvent::RZFitSizeBoxEvent(QObject *textObject) : QEvent(eventType()), m_textObject(textObject) {}

void RZFitSizeBoxEvent::post(QObject *textObject, QObject *window)
{
    if (!window)
        return;
    // The queue owns the event from here on and deletes it once delivered.
    QCoreApplication::postEvent(window, new RZFitSizeBoxEvent(textObject), Qt::HighEventPriority);
}

void RZFitSizeBoxEvent::deliver() const
{
    if (QObject *object = m_textObject.data())
        QMetaObject::invokeMethod(object, "fitSizeBox", Qt::DirectConnection);
}
