#pragma once

// Objects made by the thousand at once (a long document's pages), each held
// by its own shared pointer. Made one by one, they touch fresh memory a small
// page at a time, and where the system's fault on a fresh page is dear (a
// virtual machine without nested paging: 15-20 us each) those faults cost more
// than making the objects. Made through a BulkBlock they share one block of
// memory, mapped at once and advised for large pages.
//
// Each object still ends on its own; the block goes back to the system with
// the last of them, so a page let go early keeps its place until then. Below
// one large page's worth, and under memory checkers (which must see every
// object's own allocation), the objects are allocated as usual.

#include <atomic>
#include <cstddef>
#include <new>
#include <utility>

namespace kwpdf {

class BulkBlock
{
public:
    // Room for `count` objects of `size` bytes each, their shared count
    // included (see bytesFor).
    BulkBlock(size_t count, size_t size);
    // Lets go of the maker's hold: the block goes with its last object.
    ~BulkBlock();
    BulkBlock(const BulkBlock &) = delete;
    BulkBlock &operator=(const BulkBlock &) = delete;

    // The room one object of type T made by std::allocate_shared takes: the
    // object and its count, vtable and allocator.
    template <class T>
    static constexpr size_t bytesFor()
    {
        return sizeof(T) + 32;
    }

    struct Region;
    // For std::allocate_shared, on the thread that made the block. A type
    // whose constructor is private names Allocator a friend.
    template <class T>
    class Allocator
    {
    public:
        using value_type = T;
        explicit Allocator(Region *region) : m_region(region) {}
        template <class U>
        Allocator(const Allocator<U> &other) : m_region(other.m_region)
        {
        }
        T *allocate(size_t n)
        {
            static_assert(alignof(T) <= alignof(std::max_align_t));
            if (void *p = take(m_region, n * sizeof(T)))
                return static_cast<T *>(p);
            return static_cast<T *>(::operator new(n * sizeof(T)));
        }
        void deallocate(T *p, size_t)
        {
            if (!give(m_region, p))
                ::operator delete(p);
        }
        template <class U, class... Args>
        void construct(U *p, Args &&...args)
        {
            ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
        }
        template <class U>
        void destroy(U *p)
        {
            p->~U();
        }
        template <class U>
        bool operator==(const Allocator<U> &other) const
        {
            return m_region == other.m_region;
        }

    private:
        template <class U>
        friend class Allocator;
        Region *m_region;
    };

    template <class T>
    Allocator<T> allocator() const
    {
        return Allocator<T>(m_region);
    }
    // Whether the objects go into a block of their own (else to the heap).
    bool inOneBlock() const { return m_region != nullptr; }

private:
    // Room in the region, or null when there is none left (or no region).
    static void *take(Region *region, size_t bytes);
    // Whether `p` lay in the region; the region goes with its last hold.
    static bool give(Region *region, void *p);
    static void release(Region *region);

    Region *m_region = nullptr;
};

} // namespace kwpdf
