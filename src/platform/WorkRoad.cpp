#include "platform/WorkRoad.h"

#include <QRunnable>
#include <QThread>
#include <QThreadPool>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <queue>
#include <thread>

namespace platform {

using Clock = std::chrono::steady_clock;

namespace {

QThread::Priority threadPriority(WorkRoad::QoS qos)
{
    switch (qos) {
    case WorkRoad::QoS::Background: return QThread::LowestPriority;
    case WorkRoad::QoS::Utility: return QThread::LowPriority;
    case WorkRoad::QoS::Default: return QThread::NormalPriority;
    case WorkRoad::QoS::UserInitiated: return QThread::HighPriority;
    }
    return QThread::NormalPriority;
}

struct Pending {
    Clock::time_point handover;
    quint64 sequence; // keeps equal hand-over times in call order
    std::shared_ptr<WorkItem> item;
    bool operator>(const Pending &o) const
    {
        return handover != o.handover ? handover > o.handover : sequence > o.sequence;
    }
};

// Work on the queues allocates and frees tens of megabytes a second on
// several threads; the C library keeps what was freed for reuse, and after
// a burst that is memory held for nothing. When a queue has stayed dry for
// half a second the free memory goes back, at most five times a second over
// all queues. The trim holds each heap's lock while it walks it, so it waits
// for a quiet moment: run as a queue first ran dry, it made the main thread
// wait for the heap in the middle of building the first window, and each
// short pause between the frames of a scroll would pay for it.
constexpr auto kQuietBeforeTrim = std::chrono::milliseconds(500);

void giveBackFreeMemory()
{
#ifdef __GLIBC__
    static std::atomic<Clock::rep> last{0};
    const Clock::rep now = Clock::now().time_since_epoch().count();
    Clock::rep before = last.load();
    if (now - before < std::chrono::duration_cast<Clock::duration>(std::chrono::milliseconds(200)).count()
        || !last.compare_exchange_strong(before, now))
        return;
    malloc_trim(0);
#endif
}

// Starts State::runOne on a pool thread; one object serves every start.
template <class Target>
class Runner : public QRunnable {
public:
    explicit Runner(Target &target) : m_target(target) { setAutoDelete(false); }
    void run() override { m_target.runOne(); }

private:
    Target &m_target;
};

} // namespace

struct WorkRoad::State {
    QString name;
    int width = 1;
    QoS qos = QoS::Default;

    std::mutex mutex;
    std::condition_variable wake;
    std::priority_queue<Pending, std::vector<Pending>, std::greater<Pending>> pending;
    quint64 nextSequence = 0;
    int freeSlots = 0;
    bool stopping = false;
    // The queue ran dry: its free memory goes back at trimAt if no work
    // comes meanwhile.
    bool trimDue = false;
    Clock::time_point trimAt;

    // Admitted items on their way to a pool thread: they cross under the
    // lock, and the pool is handed only the one runner, which holds nothing
    // else, so thread checkers see every hand-over.
    std::deque<std::weak_ptr<WorkItem>> admitted;
    std::unique_ptr<QRunnable> runner;
    QThreadPool pool;
    std::thread admission;

    // A pool thread: runs the item admitted first, then frees its slot.
    void runOne()
    {
        std::weak_ptr<WorkItem> weakItem;
        {
            std::lock_guard<std::mutex> g(mutex);
            weakItem = std::move(admitted.front());
            admitted.pop_front();
        }
        if (auto running = weakItem.lock()) {
            QThread::currentThread()->setPriority(threadPriority(running->qos()));
            running->perform();
        }
        std::lock_guard<std::mutex> g(mutex);
        ++freeSlots;
        if (isDry()) {
            trimDue = true;
            trimAt = Clock::now() + kQuietBeforeTrim;
        }
        wake.notify_all();
    }

    bool isDry() const { return freeSlots == width && pending.empty() && admitted.empty(); }

    // The serial stage: admits one item at a time, in hand-over order, and
    // waits for a free slot before the next.
    void admit()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            if (stopping)
                return;
            if (pending.empty()) {
                if (!trimDue) {
                    wake.wait(lock);
                } else if (Clock::now() < trimAt) {
                    wake.wait_until(lock, trimAt);
                } else {
                    trimDue = false;
                    if (isDry()) {
                        lock.unlock();
                        giveBackFreeMemory();
                        lock.lock();
                    }
                }
                continue;
            }
            const Clock::time_point due = pending.top().handover;
            if (due > Clock::now()) {
                wake.wait_until(lock, due);
                continue;
            }
            std::shared_ptr<WorkItem> item = pending.top().item;
            pending.pop();
            if (item->isCancelled())
                continue;
            wake.wait(lock, [this] { return stopping || freeSlots > 0; });
            if (stopping)
                return;
            --freeSlots;
            admitted.push_back(item);
            item.reset(); // from here on only the owner keeps the item alive
            lock.unlock();
            pool.start(runner.get());
            lock.lock();
        }
    }
};

int WorkRoad::defaultWidth()
{
    return std::max(1, QThread::idealThreadCount() - 1);
}

WorkRoad &WorkRoad::shared()
{
    static auto *queue = new WorkRoad(QStringLiteral("com.yarrowlabs.documentWork"));
    return *queue;
}

WorkRoad::WorkRoad(const QString &name, int width, QoS qos)
    : m_state(std::make_shared<State>())
{
    m_state->name = name;
    m_state->width = width >= 1 ? width : defaultWidth();
    m_state->qos = qos;
    m_state->freeSlots = m_state->width;
    m_state->runner = std::make_unique<Runner<State>>(*m_state);
    m_state->pool.setMaxThreadCount(m_state->width);
    m_state->pool.setObjectName(name + QStringLiteral(".concurrent"));
    m_state->admission = std::thread([state = m_state.get()] { state->admit(); });
}

void WorkRoad::setIdleWorkerExpiry(std::chrono::milliseconds expiry)
{
    m_state->pool.setExpiryTimeout(int(expiry.count()));
}

WorkRoad::~WorkRoad()
{
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->stopping = true;
        while (!m_state->pending.empty())
            m_state->pending.pop();
        m_state->wake.notify_all();
    }
    m_state->admission.join();
    m_state->pool.waitForDone();
}

QString WorkRoad::name() const
{
    return m_state->name;
}

int WorkRoad::width() const
{
    return m_state->width;
}

WorkRoad::QoS WorkRoad::qos() const
{
    return m_state->qos;
}

void WorkRoad::enqueue(double delaySeconds, const std::shared_ptr<WorkItem> &item)
{
    if (!item)
        return;
    Clock::time_point handover = Clock::now();
    if (delaySeconds > 0)
        handover += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(delaySeconds));
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        if (m_state->stopping)
            return;
        m_state->pending.push(Pending{handover, m_state->nextSequence++, item});
        // Under the lock, so thread checkers see the wake-up paired with it.
        m_state->wake.notify_all();
    }
}

} // namespace platform
