#include "platform/WorkRoad.h"

#include <QThread>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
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

} // namespace

// The road's own threads (the admission thread and the workers) each hold
// the state, so a road let go from one of them (by the work it runs, or as
// a dropped item's last hold goes) leaves that thread to end by itself and
// free what is left; every other thread is waited for.
struct WorkRoad::State : std::enable_shared_from_this<State> {
    QString name;
    int width = 1;
    QoS qos = QoS::Default;

    std::mutex mutex;
    std::condition_variable wake;       // the admission thread
    std::condition_variable workerWake; // idle workers
    struct Pending {
        Clock::time_point handover;
        quint64 sequence; // keeps equal hand-over times in call order
        std::shared_ptr<WorkItem> item;
        bool operator>(const Pending &o) const
        {
            return handover != o.handover ? handover > o.handover : sequence > o.sequence;
        }
    };
    std::priority_queue<Pending, std::vector<Pending>, std::greater<Pending>> pending;
    quint64 nextSequence = 0;
    int freeSlots = 0;
    bool stopping = false;
    // The queue ran dry: its free memory goes back at trimAt if no work
    // comes meanwhile.
    bool trimDue = false;
    Clock::time_point trimAt;

    // Admitted items on their way to a worker: they cross under the lock.
    std::deque<std::weak_ptr<WorkItem>> admitted;
    std::chrono::milliseconds idleExpiry{30000};
    int idleWorkers = 0;
    std::map<std::thread::id, std::thread> workers;
    // Workers that ended idle, joined when the next one starts or the road goes.
    std::vector<std::thread> ended;
    std::thread admission;

    // A worker: runs admitted items one after the other, each freeing its
    // slot when done, until it has been idle too long or the road stops.
    static void work(std::shared_ptr<State> self)
    {
        State &s = *self;
        std::unique_lock<std::mutex> lock(s.mutex);
        for (;;) {
            if (s.admitted.empty()) {
                if (s.stopping)
                    break;
                ++s.idleWorkers;
                const bool woken = s.workerWake.wait_for(lock, s.idleExpiry,
                                                         [&s] { return s.stopping || !s.admitted.empty(); });
                --s.idleWorkers;
                if (!woken) {
                    // Idle too long: what the thread kept goes with it.
                    auto own = s.workers.find(std::this_thread::get_id());
                    s.ended.push_back(std::move(own->second));
                    s.workers.erase(own);
                    break;
                }
                continue;
            }
            std::weak_ptr<WorkItem> weakItem = std::move(s.admitted.front());
            s.admitted.pop_front();
            lock.unlock();
            if (auto running = weakItem.lock()) {
                QThread::currentThread()->setPriority(threadPriority(running->qos()));
                running->perform();
            }
            lock.lock();
            ++s.freeSlots;
            if (s.isDry()) {
                s.trimDue = true;
                s.trimAt = Clock::now() + kQuietBeforeTrim;
            }
            s.wake.notify_all();
        }
        // Unlocked before the hold goes: it may be the last.
        lock.unlock();
    }

    bool isDry() const { return freeSlots == width && pending.empty() && admitted.empty(); }

    // Under the lock: a worker takes the item just admitted, a new one when
    // none is idle (never more than the road's width: every busy worker and
    // every admitted item holds a slot).
    void handOver(std::unique_lock<std::mutex> &lock)
    {
        if (int(admitted.size()) <= idleWorkers) {
            workerWake.notify_one();
            return;
        }
        std::vector<std::thread> finished;
        finished.swap(ended);
        std::thread worker(&State::work, shared_from_this());
        const std::thread::id id = worker.get_id();
        workers.emplace(id, std::move(worker));
        lock.unlock();
        for (std::thread &t : finished)
            t.join();
        lock.lock();
    }

    // The serial stage: admits one item at a time, in hand-over order, and
    // waits for a free slot before the next. An item it lets go is let go
    // outside the lock: its last hold may be the road's.
    static void admit(std::shared_ptr<State> self)
    {
        State &s = *self;
        std::unique_lock<std::mutex> lock(s.mutex);
        for (;;) {
            if (s.stopping)
                return;
            if (s.pending.empty()) {
                if (!s.trimDue) {
                    s.wake.wait(lock);
                } else if (Clock::now() < s.trimAt) {
                    s.wake.wait_until(lock, s.trimAt);
                } else {
                    s.trimDue = false;
                    if (s.isDry()) {
                        lock.unlock();
                        giveBackFreeMemory();
                        lock.lock();
                    }
                }
                continue;
            }
            const Clock::time_point due = s.pending.top().handover;
            if (due > Clock::now()) {
                s.wake.wait_until(lock, due);
                continue;
            }
            std::shared_ptr<WorkItem> item = s.pending.top().item;
            s.pending.pop();
            if (!item->isCancelled()) {
                s.wake.wait(lock, [&s] { return s.stopping || s.freeSlots > 0; });
                // Decided again once a slot is free: while the item waited
                // for one it may have been cancelled or let go by its owner
                // (then this hold is the last one, and handing it over would
                // run work nobody wants any more).
                if (!s.stopping && !item->isCancelled() && item.use_count() > 1) {
                    --s.freeSlots;
                    s.admitted.push_back(item);
                    s.handOver(lock);
                }
            }
            // From here on only the owner keeps the item alive.
            lock.unlock();
            item.reset();
            lock.lock();
        }
    }

    // Every road made and not yet gone, for stopAll. Kept for the
    // program's life, as some roads are.
    struct Roads {
        std::mutex mutex;
        std::vector<std::weak_ptr<State>> states;
    };
    static Roads &everyRoad()
    {
        static auto *roads = new Roads;
        return *roads;
    }

    // Stops admitting; items not yet admitted are dropped, running ones
    // finish and are waited for (a second time finds nothing left).
    void stop()
    {
        std::vector<std::shared_ptr<WorkItem>> dropped;
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
            for (; !pending.empty(); pending.pop())
                dropped.push_back(pending.top().item);
            wake.notify_all();
            workerWake.notify_all();
            threads.push_back(std::move(admission));
            for (auto &[id, worker] : workers)
                threads.push_back(std::move(worker));
            workers.clear();
            for (std::thread &worker : ended)
                threads.push_back(std::move(worker));
            ended.clear();
        }
        dropped.clear();
        // Admitted items still run; a thread that is letting the road go ends
        // when it returns here, freeing the state if it is the last.
        for (std::thread &t : threads) {
            if (t.get_id() == std::this_thread::get_id())
                t.detach();
            else if (t.joinable())
                t.join();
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
    m_state->admission = std::thread(&State::admit, m_state);
    State::Roads &roads = State::everyRoad();
    std::lock_guard<std::mutex> lock(roads.mutex);
    std::erase_if(roads.states, [](const std::weak_ptr<State> &road) { return road.expired(); });
    roads.states.push_back(m_state);
}

void WorkRoad::setIdleWorkerExpiry(std::chrono::milliseconds expiry)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->idleExpiry = expiry;
}

WorkRoad::~WorkRoad()
{
    m_state->stop();
}

void WorkRoad::stopAll()
{
    std::vector<std::shared_ptr<State>> live;
    {
        State::Roads &roads = State::everyRoad();
        std::lock_guard<std::mutex> lock(roads.mutex);
        for (const std::weak_ptr<State> &road : roads.states)
            if (std::shared_ptr<State> state = road.lock())
                live.push_back(std::move(state));
    }
    for (const std::shared_ptr<State> &state : live)
        state->stop();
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
        m_state->pending.push(State::Pending{handover, m_state->nextSequence++, item});
        // Under the lock, so thread checkers see the wake-up paired with it.
        m_state->wake.notify_all();
    }
}

} // namespace platform
