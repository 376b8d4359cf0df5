#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <mutex>

namespace platform {

// How far one piece of long work is: units done of a total, a line saying
// what is being done, and whether the person asked it to stop. The work
// writes it and polls isCancelled() from whatever thread it runs on; a
// sheet reads it on the main thread. Signals go out on the writing thread,
// so observers connected with the default connection hear them on theirs.
class Progress : public QObject {
    Q_OBJECT
public:
    explicit Progress(QObject *parent = nullptr);

    // Any thread.
    qint64 count() const { return m_count.load(); }
    qint64 total() const { return m_total.load(); }
    QString text() const;
    // count / total, within 0 to 1; 0 while the total is 0.
    double fraction() const;
    void setCount(qint64 count);
    void setTotal(qint64 total);
    void setCountOfTotal(qint64 count, qint64 total);
    void setText(const QString &text);

    // Work that can stop early says so before its sheet shows; only then
    // does the sheet offer Cancel.
    bool isCancellable() const { return m_cancellable.load(); }
    void setCancellable(bool cancellable) { m_cancellable = cancellable; }
    bool isCancelled() const { return m_cancelled.load(); }
    void cancel();
    // Nothing done of `total` and not cancelled, for the next run of the
    // same work.
    void restart(qint64 total);

signals:
    void changed();
    void cancelled();

private:
    std::atomic<qint64> m_count{0};
    std::atomic<qint64> m_total{0};
    std::atomic<bool> m_cancellable{false};
    std::atomic<bool> m_cancelled{false};
    mutable std::mutex m_textLock;
    QString m_text;
};

} // namespace platform
