#pragma once

#include <QByteArray>

namespace ledrintest {

// The name /proc/self/maps gives the mapping holding `at` ("" for memory of
// no file); "?" when none holds it.
QByteArray mappingNameOf(const void *at);

// How many of the whole small pages of `bytes` the process has in its page
// table (/proc/self/pagemap); -1 when it cannot tell.
int pagesPresent(const QByteArray &bytes);

// The bytes the process has written so far, through any call and to any
// file (/proc/self/io); -1 when it cannot tell.
qint64 bytesWritten();
// The bytes process `pid` (this one when 0) has read so far, through any
// call and from any file (/proc/pid/io); -1 when it cannot tell.
qint64 bytesRead(qint64 pid = 0);

} // namespace ledrintest
