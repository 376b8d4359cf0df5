#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <thread>

class KWPDFDocument;

// The first PDF named on the command line, read and opened by the engine on
// a thread of its own while the application object, the menus and the
// window are made. The open path adopts it for the same file (same device,
// inode, size and modification time as when it was read); anything else,
// and any failure, is read the normal way. Made once in main(), before the
// application; its end waits for the read.
class RZPDFEarlyReading {
public:
    RZPDFEarlyReading(int argc, char **argv);
    ~RZPDFEarlyReading();
    RZPDFEarlyReading(const RZPDFEarlyReading &) = delete;
    RZPDFEarlyReading &operator=(const RZPDFEarlyReading &) = delete;

    // Starts reading `path` now (the constructor does this for the first
    // file argument). False while a read is under way, or when `path` is no
    // regular file starting as a PDF.
    bool start(const QString &path);
    // Waits for the read under way, if any, to end.
    void finish();

    struct Read {
        QByteArray data;
        std::shared_ptr<KWPDFDocument> engine;
    };
    // The read of the file at `path` when one is under way or done and the
    // file is still as it was read, waiting for it to end; taken once.
    // Once anything is asked for, what is not taken by the end of the
    // current event loop turn is let go.
    static std::optional<Read> take(const QString &path);

private:
    std::thread m_thread;
};
