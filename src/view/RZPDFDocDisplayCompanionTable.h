#pragma once

#include <QObject>
#include <QPointer>

#include <cstddef>
#include <vector>

// The document view's companions reached by their class: at most one of
// each per view, found in constant time (a slot per class), made by the
// class's own maker the first time it is asked for. Each is a child object
// of its view; one deleted on its own is made again when next asked for.
// Main thread only.
class RZPDFDocDisplayCompanionTable {
public:
    RZPDFDocDisplayCompanionTable() = default;
    RZPDFDocDisplayCompanionTable(const RZPDFDocDisplayCompanionTable &) = delete;
    RZPDFDocDisplayCompanionTable &operator=(const RZPDFDocDisplayCompanionTable &) = delete;
    ~RZPDFDocDisplayCompanionTable() { clear(); }

    // The companion of class T, made with `make` (returning a new T whose
    // parent is the view) when the view has none.
    template <class T, class Make>
    T &of(Make &&make)
    {
        const std::size_t slot = slotOf<T>();
        if (slot >= m_slots.size())
            m_slots.resize(slot + 1);
        if (QObject *existing = m_slots[slot].data())
            return *static_cast<T *>(existing);
        T *made = make();
        m_slots[slot] = made;
        m_made.push_back(slot);
        return *made;
    }

    // The companion of class T if the view has made one.
    template <class T>
    T *find() const
    {
        const std::size_t slot = slotOf<T>();
        return slot < m_slots.size() ? static_cast<T *>(m_slots[slot].data()) : nullptr;
    }

    // Deletes the companions in the order they were made, while the table
    // that finds them is still whole (one may look another up as it goes).
    void clear();

private:
    static std::size_t nextSlot();
    template <class T>
    static std::size_t slotOf()
    {
        static const std::size_t slot = nextSlot();
        return slot;
    }

    std::vector<QPointer<QObject>> m_slots;
    std::vector<std::size_t> m_made;
};
