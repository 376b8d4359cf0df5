#pragma once

#include <QByteArray>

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
QByteArray readAllOfFile(QFile &file, bool largePages = true);

} // namespace platform
