#include "kwpdf/KWBulkBlock.h"

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// An object whose constructor only the block's allocator may call, as a
// document's pages are made, and which counts the living ones.
class Made : public std::enable_shared_from_this<Made>
{
public:
    ~Made() { --living; }
    int number() const { return m_number; }
    static inline int living = 0;

private:
    template <class>
    friend class kwpdf::BulkBlock::Allocator;
    explicit Made(int number) : m_number(number)
    {
        ++living;
        m_payload.fill(char(number));
    }
    int m_number;
    std::array<char, 1000> m_payload{};
};

bool mapped(const void *p)
{
    const long page = sysconf(_SC_PAGESIZE);
    void *start = reinterpret_cast<void *>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t(page - 1));
    unsigned char resident = 0;
    return mincore(start, size_t(page), &resident) == 0;
}

} // namespace

// Thousands of objects made in one block each end on their own, in any order
// and after the block itself; more than it was made for are made elsewhere;
// and the block's memory goes back with the last hold on any of them, a weak
// one included.
TEST(KWBulkBlock, ObjectsEndOnTheirOwnAndTheBlockGoesWithTheLastHold)
{
    struct Case {
        const char *name;
        size_t room; // the objects the block is made for
        int made;
        bool oneBlock; // unless under a memory checker
    };
    const Case cases[] = {
        {"as many as it has room for", 3000, 3000, true},
        {"more than it has room for", 2500, 3000, true},
        {"too few for a block of their own", 10, 10, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::shared_ptr<Made>> objects;
        bool inOneBlock = false;
        {
            const kwpdf::BulkBlock block(c.room, kwpdf::BulkBlock::bytesFor<Made>());
            inOneBlock = block.inOneBlock();
            const auto allocator = block.allocator<Made>();
            for (int i = 0; i < c.made; ++i)
                objects.push_back(std::allocate_shared<Made>(allocator, i));
        }
        if (!c.oneBlock) {
            EXPECT_FALSE(inOneBlock);
        }
        ASSERT_EQ(Made::living, c.made);
        for (int i = 0; i < c.made; ++i) {
            ASSERT_EQ(objects[size_t(i)]->number(), i);
            ASSERT_EQ(objects[size_t(i)]->shared_from_this(), objects[size_t(i)]);
        }
        const void *first = objects.front().get();
        std::weak_ptr<Made> watched = objects.front();
        std::shuffle(objects.begin(), objects.end(), std::mt19937(7));
        while (!objects.empty()) {
            const int before = Made::living;
            objects.pop_back();
            ASSERT_EQ(Made::living, before - 1);
        }
        // Ended, but its count is still read through the weak pointer.
        EXPECT_TRUE(watched.expired());
        EXPECT_TRUE(mapped(first));
        watched.reset();
        if (inOneBlock) {
            EXPECT_FALSE(mapped(first));
        }
    }
}
