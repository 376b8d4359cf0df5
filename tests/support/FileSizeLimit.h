#pragma once

#include <sys/resource.h>

#include <csignal>

namespace ledrintest {

// Limits the size of the files this process writes for as long as it lives,
// the signal of a write past the limit ignored: the write stops part way and
// the next one fails with EFBIG, as a disk that fills up does (with ENOSPC).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    bool set() const { return m_set; }

private:
    struct rlimit m_before = {};
    struct sigaction m_previous = {};
    bool m_set = false;
};

} // namespace ledrintest
