#pragma once

#include <QByteArray>

#include <utility>
#include <vector>

class QFile;

namespace platform {

// The rest of an open file, as QIODevice::readAll reads it; empty when the
// file cannot be read (its error() tells why). A long file is read into
// memory the system may back with large pages: filling a long buffer one
// small page at a time costs a fault for every 4 KB, a large part of
// opening and saving a long document.
//
// `largePages` false reads into small pages only: a read beside a thread
// that maps memory (a start-up loading libraries) would otherwise hold that
// thread up while each 2 MB page is cleared; its pages are mapped before the
// read, so the read itself takes no faults.
//
// What is read above 2 MB is a copy of the file's bytes in a file of our own
// on disk without a name, in the user's cache folder, mapped in place: a
// later change of the file on disk never shows. Where the cache folder
// cannot hold it (missing, full, a file system that may fail to write it
// out later), in a memory file above 32 MB, in the buffer's own pages below.
QByteArray readAllOfFile(QFile &file, bool largePages = true);

// The runs of `bytes` (as readAllOfFile read them) that hold the data of the
// file they copy, as [start, end) offsets into `bytes`, in order: the bytes
// between them are the file's holes (a sparse file), which read as zero and
// take no memory until read. One run of all of `bytes` when they are held
// otherwise, or when nothing is known of them.
std::vector<std::pair<qint64, qint64>> dataRunsOf(const QByteArray &bytes);

// Takes the pages of `bytes` (as readAllOfFile read them) that are its disk
// copy's out of the process's memory, once a pass over all of them is done:
// the system keeps them in its file cache, to drop or hand back as they are
// read again. Nothing for bytes held otherwise.
void letReadPagesGo(const QByteArray &bytes);

} // namespace platform
