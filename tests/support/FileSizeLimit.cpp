/*
 * Lowers the process's file size limit and puts it back on destruction, with m_set telling whether
 * there is anything to undo.
 */
#include "support/FileSizeLimit.h"

namespace ledrintest {

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    struct sigaction quiet = {};
    quiet.sa_handler = SIG_IGN;
    // The signal is ignored before the limit drops, because by default it ends the process.
    if (::getrlimit(RLIMIT_FSIZE, &m_before) != 0 || ::sigaction(SIGXFSZ, &quiet, &m_previous) != 0)
        return;
    struct rlimit small = m_before;
    // Only the soft limit changes; under the untouched hard limit it can be raised again without
    // privileges.
    small.rlim_cur = bytes;
    m_set = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    if (!m_set)
        ::sigaction(SIGXFSZ, &m_previous, nullptr);
}

FileSizeLimit::~FileSizeLimit()
{
    if (!m_set)
        return;
    ::setrlimit(RLIMIT_FSIZE, &m_before);
    ::sigaction(SIGXFSZ, &m_previous, nullptr);
}

} // namespace ledrintest
