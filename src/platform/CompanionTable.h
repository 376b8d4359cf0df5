#pragma once

#include <cstddef>
#include <functional>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace platform {

class Responder;

// The companions of one owner (a document view, a document), reached by
// their class in constant time (a slot per class): at most one of each,
// all made with the owner, in an order where each may ask for those made
// before it, and deleted together in the reverse order, so that a
// companion going may still ask for any made before it and nothing is
// made again. The table owns them. Main thread only.
class CompanionTable {
public:
    struct Entry {
        std::size_t slot;
        void *object;
        void (*destroy)(void *);
        // The companion as a command answerer, or null.
        Responder *responder;
    };

    CompanionTable() = default;
    CompanionTable(const CompanionTable &) = delete;
    CompanionTable &operator=(const CompanionTable &) = delete;
    ~CompanionTable() { clear(); }

    // Takes `made` as the owner's companion of class T (the first one of T).
    template <class T>
    void add(T *made)
    {
        Responder *responder = nullptr;
        if constexpr (std::is_base_of_v<Responder, T>)
            responder = made;
        insert({slotOf<T>(), made, [](void *object) { delete static_cast<T *>(object); }, responder},
               typeid(T).name());
    }

    // The companion of class T; asking for one the owner was not made with,
    // or one already deleted, is a fault of the program and stops it.
    template <class T>
    T &get() const
    {
        const std::size_t slot = slotOf<T>();
        void *object = slot < m_slots.size() ? m_slots[slot] : nullptr;
        if (!object)
            missing(__PRETTY_FUNCTION__); // names T, complete or not
        return *static_cast<T *>(object);
    }

    // The companion of class T, or null without one.
    template <class T>
    T *find() const
    {
        const std::size_t slot = slotOf<T>();
        return slot < m_slots.size() ? static_cast<T *>(m_slots[slot]) : nullptr;
    }

    // In the order made.
    const std::vector<Entry> &entries() const { return m_entries; }

    // Deletes the companions, the last made first, in one pass; `leaving`
    // is told of each just before it goes.
    void clear(const std::function<void(const Entry &)> &leaving = {});

private:
    static std::size_t nextSlot();
    template <class T>
    static std::size_t slotOf()
    {
        static const std::size_t slot = nextSlot();
        return slot;
    }
    void insert(const Entry &entry, const char *className);
    [[noreturn]] static void missing(const char *lookup);

    std::vector<void *> m_slots;
    std::vector<Entry> m_entries;
};

// The one lookup of a companion class: `T::of(owner)` is the owner's T.
template <class T>
class Companion {
public:
    template <class Owner>
    static T &of(Owner &owner) { return owner.companions().template get<T>(); }
};

} // namespace platform
