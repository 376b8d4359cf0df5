#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>

// Asks a document window to fit a text object's box to its text once the
// edit that changed the text has finished. The event goes to the front of
// the window's queue; it holds the object weakly, so an object deleted before
// the event runs is skipped. The object answers an invokable `fitSizeBox()`.
class RZFitSizeBoxEvent : public QEvent {
public:
    static QEvent::Type eventType();

    explicit RZFitSizeBoxEvent(QObject *textObject);
    QObject *textObject() const { return m_textObject.data(); }

    // Queues the event for `window` ahead of ordinary events.
    static void post(QObject *textObject, QObject *window);
    // Sends `fitSizeBox` to the carried object, when it is still there.
    void deliver() const;

private:
    QPointer<QObject> m_textObject;
};
