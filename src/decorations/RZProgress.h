#pragma once

#include <QObject>

// Progress of one piece of work in units: a total, the units done and
// whether it may be cancelled. Changes may come from any thread; observers
// connected with the default connection hear them on their own thread.
class RZProgress : public QObject {
    Q_OBJECT
public:
    explicit RZProgress(qint64 totalUnitCount = 0, QObject *parent = nullptr);

    qint64 totalUnitCount() const { return m_total; }
    void setTotalUnitCount(qint64 total);
    qint64 completedUnitCount() const { return m_completed; }
    void setCompletedUnitCount(qint64 completed);
    // completed / total, within 0 to 1; 0 while the total is 0.
    double fractionCompleted() const;

    bool isCancellable() const { return m_cancellable; }
    void setCancellable(bool cancellable) { m_cancellable = cancellable; }
    bool isCancelled() const { return m_cancelled; }
    void cancel();

signals:
    void fractionCompletedChanged();
    void cancelled();

private:
    qint64 m_total = 0;
    qint64 m_completed = 0;
    bool m_cancellable = false;
    bool m_cancelled = false;
};
