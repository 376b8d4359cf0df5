#include "model/RZPDFEarlyReading.h"

#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFFileReading.h"
#include "model/RZPDFOpeningCookie.h"
#include "platform/Document.h"
#include "platform/FileBytes.h"
#include "platform/WorkItem.h"
#include "platform/WorkRoad.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <unistd.h>

namespace {

using EarlyStamp = platform::Document::FileStamp;

EarlyStamp earlyStampOf(const QString &path)
{
    return platform::Document::stampOf(path);
}

} // namespace

struct RZPDFEarlyReading::Pending {
    EarlyStamp started; // before the read: what take() compares first, without waiting
    QString path;
    RZPDFEarlyReading::Copier copier;
    std::atomic<bool> claimed{false}; // the read is made, or is being made, by one only
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::optional<RZPDFEarlyReading::Read> read; // only a read the file did not change under
    bool releaseScheduled = false;
    // The opening of copies beside the reading's own (the road holds work
    // only weakly).
    std::shared_ptr<platform::WorkItem> copyingAhead;
};

namespace {

using EarlyPending = RZPDFEarlyReading::Pending;

std::mutex &earlyMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<EarlyPending> &earlySlot()
{
    static std::shared_ptr<EarlyPending> slot;
    return slot;
}

void releaseEarly(const std::shared_ptr<EarlyPending> &pending)
{
    const std::lock_guard<std::mutex> lock(earlyMutex());
    if (earlySlot() == pending)
        earlySlot().reset();
}

// How the file `reading` reads is copied for the engine, which holds the
// copy (a file of its own, see platform::readAllOfFile). A shorter file is
// copied when the opening asks for it first, as it passes over all of its
// bytes. A long file is opened before it is copied: its copy is made by
// whoever needs it first, at the latest when the document settles its
// reading (see RZPDFDocumentReading::startSettling for when).
void setCopier(const std::shared_ptr<KWPDFFileReading> &reading, RZPDFEarlyReading::Copier copier)
{
    if (!copier)
        copier = [](int handle) {
            QFile file;
            if (!file.open(handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
                close(handle);
                return QByteArray();
            }
            return platform::readAllOfFile(file, false);
        };
    reading->setCopier(std::move(copier));
}

bool startsAsPDF(const QString &path)
{
    QFile file(path);
    return QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly) && file.read(1024).contains("%PDF-");
}

} // namespace

RZPDFEarlyReading::RZPDFEarlyReading(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (!argv[i] || argv[i][0] == '-')
            continue;
        const QString path = QFile::decodeName(argv[i]);
        if (QFileInfo(path).isFile()) {
            start(path);
            return;
        }
    }
}

RZPDFEarlyReading::~RZPDFEarlyReading()
{
    finish();
    const std::lock_guard<std::mutex> lock(earlyMutex());
    earlySlot().reset();
}

namespace {

// Reads and opens the file unless that is made or being made elsewhere:
// on the road beside the launch, or by the first to need it before the
// road has started it, so that work the road never runs leaves no one
// waiting.
void readEarly(const std::shared_ptr<EarlyPending> &pending, bool onRoad)
{
    if (pending->claimed.exchange(true))
        return;
    std::optional<RZPDFEarlyReading::Read> read;
    QFile file(pending->path);
    const std::shared_ptr<KWPDFFileReading> reading
        = file.open(QIODevice::ReadOnly) ? KWPDFFileReading::begin(file.handle()) : nullptr;
    file.close();
    if (reading) {
        RZPDFEarlyReading::Read made;
        setCopier(reading, pending->copier);
        const RZPDFOpeningCookie cookie;
        made.engine = KWPDFDocument::initWithFileReadingBeforeCopied(reading, nullptr, &cookie);
        if (made.engine && made.engine->readingSettled())
            made.data = reading->copy();
        else if (made.engine)
            made.reading = reading;
        // What was read must be the file as stamped: written meanwhile,
        // it is read again on the normal path.
        if (made.engine && (made.reading || !made.data.isEmpty())
            && earlyStampOf(pending->path) == pending->started) {
            // The opening keeps the pages' sizes and turns as it reads
            // them (a long file's, the first page's until its pages are
            // all listed): reading each page here would read every page
            // of a long file before its first frame. The model's pages
            // over the engine's, and their bounds, are made here when this
            // runs beside the launch (a long file's took the window's
            // thread several milliseconds each); the document takes them
            // with the engine.
            if (onRoad)
                made.ahead = RZPDFPagesAhead::over(*made.engine);
            read = std::move(made);
        }
    }
    const std::shared_ptr<KWPDFDocument> engine = read ? read->engine : nullptr;
    {
        const std::lock_guard<std::mutex> lock(pending->mutex);
        pending->read = std::move(read);
        pending->done = true;
        pending->finished.notify_all();
    }
    // The first pages drawn (the page in sight and the next) are recorded
    // on copies of the file, and a long file's copy takes a while to open
    // (its object table is read again): opened here, while the window is
    // made, rather than after it, the two side by side (each opening opens
    // copies until two are open or opening). Not when the launch itself
    // waits for this reading.
    if (onRoad && engine) {
        auto beside = platform::WorkItem::create(
            [weak = std::weak_ptr<KWPDFDocument>(engine)] {
                if (const std::shared_ptr<KWPDFDocument> opened = weak.lock())
                    opened->openFileCopiesAhead(2);
            },
            platform::WorkItem::QoS::UserInitiated);
        {
            const std::lock_guard<std::mutex> lock(pending->mutex);
            pending->copyingAhead = beside;
        }
        platform::WorkRoad::shared().enqueue(beside);
        engine->openFileCopiesAhead(2);
    }
}

} // namespace

void RZPDFEarlyReading::finish()
{
    if (!m_pending)
        return;
    readEarly(m_pending, false);
    std::unique_lock<std::mutex> lock(m_pending->mutex);
    m_pending->finished.wait(lock, [this] { return m_pending->done; });
}

bool RZPDFEarlyReading::start(const QString &path, Copier copier)
{
    if (m_work)
        return false;
    const EarlyStamp stamp = earlyStampOf(path);
    if (!stamp.valid || !startsAsPDF(path))
        return false;
    auto pending = std::make_shared<Pending>();
    pending->started = stamp;
    pending->path = path;
    pending->copier = std::move(copier);
    {
        const std::lock_guard<std::mutex> lock(earlyMutex());
        earlySlot() = pending;
    }
    m_work = platform::WorkItem::create([pending] { readEarly(pending, true); },
                                        platform::WorkItem::QoS::UserInitiated);
    platform::WorkRoad::shared().enqueue(m_work);
    m_pending = std::move(pending);
    return true;
}

std::optional<RZPDFEarlyReading::Read> RZPDFEarlyReading::take(const QString &path)
{
    std::shared_ptr<EarlyPending> pending;
    {
        const std::lock_guard<std::mutex> lock(earlyMutex());
        pending = earlySlot();
    }
    if (!pending)
        return std::nullopt;
    {
        // The launch opens its files in one turn of the event loop: an
        // early read none of them took is not held after it.
        const std::lock_guard<std::mutex> lock(pending->mutex);
        if (!pending->releaseScheduled && QCoreApplication::instance()) {
            pending->releaseScheduled = true;
            QTimer::singleShot(0, QCoreApplication::instance(), [pending] { releaseEarly(pending); });
        }
    }
    const EarlyStamp now = earlyStampOf(path);
    if (!now.valid || !(now == pending->started))
        return std::nullopt;
    // Made here when the road has not started it yet.
    readEarly(pending, false);
    std::optional<Read> read;
    {
        // Not past the system's request to end the program: the read may
        // wait on a file that never answers.
        const RZPDFOpeningCookie cookie;
        std::unique_lock<std::mutex> lock(pending->mutex);
        while (!pending->finished.wait_for(lock, std::chrono::milliseconds(50), [&] { return pending->done; }))
            if (cookie.isCancelled())
                return std::nullopt;
        read = std::exchange(pending->read, std::nullopt);
    }
    releaseEarly(pending);
    // Written again after the read: not this file any more.
    if (read && !(earlyStampOf(path) == pending->started))
        return std::nullopt;
    return read;
}
