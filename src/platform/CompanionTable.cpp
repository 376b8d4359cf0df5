/*
 * Numbers companion classes once for the whole process and keeps two views of an owner's
 * companions: slots for lookup by class, entries for the order made.
 */
#include "platform/CompanionTable.h"

#include <QtGlobal>

#include <atomic>

namespace platform {

std::size_t CompanionTable::nextSlot()
{
    static std::atomic<std::size_t> next{0};
    return next++;
}

void CompanionTable::insert(const Entry &entry, const char *className)
{
    // Slots of classes this owner has no companion of stay null.
    if (entry.slot >= m_slots.size())
        m_slots.resize(entry.slot + 1, nullptr);
    if (m_slots[entry.slot])
        qFatal("Companion %s made twice for one owner", className);
    m_slots[entry.slot] = entry.object;
    m_entries.push_back(entry);
}

void CompanionTable::missing(const char *lookup)
{
    qFatal("No such companion (%s): not made with its owner, or already gone", lookup);
}

void CompanionTable::clear(const std::function<void(const Entry &)> &leaving)
{
    while (!m_entries.empty()) {
        const Entry entry = m_entries.back();
        if (leaving)
            leaving(entry);
        // Found while it is being deleted, as before it; gone from the
        // table once deleted.
        entry.destroy(entry.object);
        // Slot and entry go only after the destructor has returned, so entries() also still lists
        // a companion while it is deleted.
        m_slots[entry.slot] = nullptr;
        m_entries.pop_back();
    }
}

} // namespace platform
