/*
 * Keeps a list of readings that have yet to settle and filters the application's events while that
 * list has entries. The first hold() installs the filter, and the release() that empties the list
 * removes it; in between, eventFilter() settles the waiting readings before it passes an input
 * event on.
 */
#include "model/RZPDFReadingSettleGuard.h"

#include "model/RZPDFDocumentReading.h"

#include <QCoreApplication>
#include <QEvent>

RZPDFReadingSettleGuard *RZPDFReadingSettleGuard::instance(bool make)
{
    // The application object owns the guard as its parent, so the QPointer turns null when the
    // application deletes it.
    static QPointer<RZPDFReadingSettleGuard> guard;
    if (!guard && make && QCoreApplication::instance())
        guard = new RZPDFReadingSettleGuard(QCoreApplication::instance());
    return guard.data();
}

void RZPDFReadingSettleGuard::hold(RZPDFDocumentReading *reading)
{
    RZPDFReadingSettleGuard *guard = instance(true);
    if (!guard || guard->m_waiting.contains(reading))
        return;
    if (guard->m_waiting.isEmpty())
        QCoreApplication::instance()->installEventFilter(guard);
    guard->m_waiting.append(reading);
}

void RZPDFReadingSettleGuard::release(RZPDFDocumentReading *reading)
{
    RZPDFReadingSettleGuard *guard = instance(false);
    if (!guard)
        return;
    guard->m_waiting.removeAll(reading);
    // Readings destroyed while waiting have become null; left in, they would keep the list from
    // emptying and the filter installed.
    guard->m_waiting.removeAll(nullptr);
    if (guard->m_waiting.isEmpty())
        QCoreApplication::instance()->removeEventFilter(guard);
}

bool RZPDFReadingSettleGuard::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Drop:
    case QEvent::TabletPress:
    case QEvent::TouchBegin: {
        // Each settles once, and lets go of the guard as it does.
        const QVector<QPointer<RZPDFDocumentReading>> waiting = m_waiting;
        // Walks the copy because release() changes m_waiting during the loop; the null test covers
        // a reading that is gone by its turn.
        for (const QPointer<RZPDFDocumentReading> &reading : waiting)
            if (reading)
                reading->settleReadingNow();
        release(nullptr);
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
