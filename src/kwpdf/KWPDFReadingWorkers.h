#pragma once

#include <QtGlobal>

namespace kwpdf {

// Threads for reading `pages` pages on `processors` processors (page text,
// search): one per 25 pages, since a short document is read sooner by one
// thread than the others take to start; at most four, since more wait for
// each other in the allocator; never more than the processors; at least one.
int workersForPages(qint64 pages, int processors);

} // namespace kwpdf
