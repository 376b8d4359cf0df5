#pragma once

#include <QtGlobal>

namespace kwpdf {

// Threads for reading `pages` pages on `processors` processors (page text,
// search): one per 25 pages, since a short document is read sooner by one
// thread than the others take to start; at most four, since more wait for
// each other in the allocator; never more than the processors; at least one.
int workersForPages(qint64 pages, int processors);

// While one lives on a thread, the page text that thread reads from a
// document still exactly as read from its file is read on a copy of the
// file of the thread's own, in an engine context no other thread shares:
// no lock is taken around its allocations and reference counts. For a
// thread reading many pages in a row; the copy opens with the first page
// read there and closes with this object, which stays on its thread.
// Without one, pages are read on copies the threads take turns at.
class OwnFileCopy {
public:
    OwnFileCopy();
    ~OwnFileCopy();
    OwnFileCopy(const OwnFileCopy &) = delete;
    OwnFileCopy &operator=(const OwnFileCopy &) = delete;

private:
    bool m_nested = false;
};

} // namespace kwpdf
