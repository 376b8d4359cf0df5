#include "kwpdf/KWBulkBlock.h"

#include "kwpdf/shim/kwshim.h"

#include <sys/mman.h>

#include <cstdint>

namespace {
constexpr size_t LargePage = size_t(2) << 20;
constexpr size_t Step = alignof(std::max_align_t);
} // namespace

struct kwpdf::BulkBlock::Region {
    void *mapped;
    size_t mappedLength;
    std::byte *next; // touched by the maker's thread only
    std::byte *end;
    std::atomic<size_t> holds; // the maker's, and one per object in the region
};

kwpdf::BulkBlock::BulkBlock(size_t count, size_t size)
{
    const size_t wanted = (count * ((size + Step - 1) / Step * Step) + sizeof(Region) + Step);
    if (count == 0 || wanted / count < size || wanted < LargePage || kw_memory_checked())
        return;
    // Only whole large pages are given as such: the block starts on a large
    // page's boundary (mapped a large page longer for it) and its advice
    // covers its last large page whole. Advised to its end only, that last
    // part was faulted in 4 KB at a time: 430 faults for the model's 20,000
    // pages, where the large pages before it took a handful.
    const size_t advised = (wanted + LargePage - 1) / LargePage * LargePage;
    const size_t length = advised + LargePage;
    void *mapped = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return;
    const auto at = reinterpret_cast<uintptr_t>(mapped);
    auto *start = reinterpret_cast<std::byte *>((at + LargePage - 1) & ~(LargePage - 1));
    // Advice only: without large pages the block is as good as the heap.
    madvise(start, advised, MADV_HUGEPAGE);
    m_region = ::new (start) Region{mapped, length, nullptr, start + wanted, {1}};
    m_region->next = start + (sizeof(Region) + Step - 1) / Step * Step;
}

kwpdf::BulkBlock::~BulkBlock()
{
    if (m_region)
        release(m_region);
}

void *kwpdf::BulkBlock::take(Region *region, size_t bytes)
{
    if (!region)
        return nullptr;
    bytes = (bytes + Step - 1) / Step * Step;
    if (size_t(region->end - region->next) < bytes)
        return nullptr;
    void *p = region->next;
    region->next += bytes;
    region->holds.fetch_add(1, std::memory_order_relaxed);
    return p;
}

bool kwpdf::BulkBlock::give(Region *region, void *p)
{
    if (!region)
        return false;
    const auto *at = static_cast<const std::byte *>(p);
    if (at < reinterpret_cast<const std::byte *>(region) || at >= region->end)
        return false;
    release(region);
    return true;
}

void kwpdf::BulkBlock::release(Region *region)
{
    if (region->holds.fetch_sub(1, std::memory_order_acq_rel) == 1)
        munmap(region->mapped, region->mappedLength);
}
