#pragma once

#include "model/RZPDFPagesAhead.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class KWPDFDocument;
class KWPDFFileReading;
namespace platform {
class WorkItem;
}

// The first PDF named on the command line, read and opened by the engine as
// work on the shared road while the application object, the menus and the
// window are made (by the open itself when the road has not started it).
// The open path adopts it for the same file (same device, inode, size and
// modification time as when it was read); anything else, and any failure,
// is read the normal way. Made once in main(), before the application; its
// end waits for the read.
class RZPDFEarlyReading {
public:
    RZPDFEarlyReading(int argc, char **argv);
    ~RZPDFEarlyReading();
    RZPDFEarlyReading(const RZPDFEarlyReading &) = delete;
    RZPDFEarlyReading &operator=(const RZPDFEarlyReading &) = delete;

    // Starts reading `path` now (the constructor does this for the first
    // file argument). False while a read is under way, or when `path` is no
    // regular file starting as a PDF. `copier` copies the file from a
    // handle of its own (which it closes) in place of the usual copy.
    using Copier = std::function<QByteArray(int handle)>;
    bool start(const QString &path, Copier copier = {});
    // Waits for the read under way, if any, to end (made here when the road
    // has not started it).
    void finish();

    // The engine is handed over as soon as it is open. A long file's is
    // open before its copy is in: `data` is empty then, and the engine's
    // settleReading() tells whether what it read is the file as stamped;
    // `reading` holds the copy it ends up with, made by whoever needs it
    // first. Read on the road, it comes with the model's pages over the
    // engine's and their bounds.
    struct Read {
        QByteArray data;
        std::shared_ptr<KWPDFDocument> engine;
        std::shared_ptr<KWPDFFileReading> reading;
        RZPDFPagesAhead ahead;
    };
    // The read of the file at `path` when one is under way or done and the
    // file is still as it was read, waiting for it to end; taken once.
    // Once anything is asked for, what is not taken by the end of the
    // current event loop turn is let go.
    static std::optional<Read> take(const QString &path);

    // The state of a read, shared by its work, take() and finish().
    struct Pending;

private:
    std::shared_ptr<Pending> m_pending; // null before start
    std::shared_ptr<platform::WorkItem> m_work;
};
