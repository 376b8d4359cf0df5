#include "view/RZPDFDocDisplayCompanionTable.h"

#include <atomic>

std::size_t RZPDFDocDisplayCompanionTable::nextSlot()
{
    static std::atomic<std::size_t> next{0};
    return next++;
}

void RZPDFDocDisplayCompanionTable::clear()
{
    // A companion deleted here may ask for one not yet deleted (found) or
    // one already gone (made again and deleted in a later round). Two that
    // keep making each other again are left to the view's child clean-up.
    for (int round = 0; round < 4 && !m_made.empty(); ++round) {
        const std::vector<std::size_t> made = std::move(m_made);
        m_made.clear();
        for (const std::size_t slot : made) {
            QObject *companion = m_slots[slot].data();
            m_slots[slot] = nullptr;
            delete companion;
        }
    }
    m_made.clear();
}
