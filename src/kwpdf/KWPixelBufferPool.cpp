#include "kwpdf/KWPixelBufferPool.h"

#include <QThread>

#include <sys/mman.h>
#include <valgrind/helgrind.h>

#include <algorithm>

#include <map>
#include <mutex>
#include <vector>

namespace {

// A free buffer and the count of buffers handed out when it came back.
struct FreeBuffer {
    void *memory;
    quint64 returnedAt;
};

struct State {
    std::mutex mutex;
    // Free buffers by their size; of one size, the last given back last.
    std::multimap<std::size_t, FreeBuffer> free;
    std::size_t freeBytes = 0;
    quint64 handedOut = 0;
};

// What a pooled image's cleanup needs to give its buffer back.
struct Buffer {
    void *memory;
    std::size_t bytes;
};

// Never destroyed: images may outlive every static at exit.
State &state()
{
    static auto *s = new State;
    return *s;
}

std::size_t rounded(std::size_t bytes)
{
    const std::size_t page = 4096;
    return (bytes + page - 1) / page * page;
}

} // namespace

std::size_t KWPixelBufferPool::reserveBytes()
{
    static const std::size_t bytes =
        std::clamp<std::size_t>(std::size_t(std::max(1, QThread::idealThreadCount())) << 23, 16u << 20, 32u << 20);
    return bytes;
}

KWPixelBufferPool &KWPixelBufferPool::shared()
{
    static KWPixelBufferPool pool;
    return pool;
}

QImage KWPixelBufferPool::image(int w, int h, QImage::Format format)
{
    if (w <= 0 || h <= 0 || QImage::toPixelFormat(format).bitsPerPixel() != 32)
        return {};
    const std::size_t stride = std::size_t(w) * 4;
    const std::size_t bytes = rounded(stride * std::size_t(h));
    void *memory = nullptr;
    std::vector<std::pair<void *, std::size_t>> unmap;
    {
        State &s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        // The buffer given back last: the same few stay in use and the
        // others age.
        const auto found = s.free.upper_bound(bytes);
        if (found != s.free.begin() && std::prev(found)->first == bytes) {
            memory = std::prev(found)->second.memory;
            s.free.erase(std::prev(found));
            s.freeBytes -= bytes;
        }
        // Buffers nobody took while many others were handed out are of
        // sizes no longer drawn (a zoom left, a window resized) or beyond
        // what the rendering threads need at once: they go back to the
        // system rather than wait for the reserve to fill.
        if (++s.handedOut % KWPixelBufferPool::unusedAfter == 0) {
            for (auto it = s.free.begin(); it != s.free.end();) {
                if (s.handedOut - it->second.returnedAt <= KWPixelBufferPool::unusedAfter) {
                    ++it;
                    continue;
                }
                unmap.emplace_back(it->second.memory, it->first);
                s.freeBytes -= it->first;
                it = s.free.erase(it);
            }
        }
    }
    for (const auto &[old, oldBytes] : unmap)
        munmap(old, oldBytes);
    // A thread checker sees a buffer taken again as new: whoever read it
    // last (Qt's painting threads, say) was done with it before its image
    // let go of it, in ways the checker cannot follow.
    if (memory)
        VALGRIND_HG_CLEAN_MEMORY(memory, bytes);
    if (!memory) {
        memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            return {};
        // Huge pages where the system offers them: a bitmap of megabytes
        // faults in a few pages, not one per 4 KB.
        madvise(memory, bytes, MADV_HUGEPAGE);
    }
    auto *buffer = new Buffer{memory, bytes};
    return QImage(static_cast<uchar *>(memory), w, h, qsizetype(stride), format, &KWPixelBufferPool::release, buffer);
}

void KWPixelBufferPool::release(void *info)
{
    auto *buffer = static_cast<Buffer *>(info);
    std::vector<std::pair<void *, std::size_t>> unmap;
    {
        State &s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.free.emplace(buffer->bytes, FreeBuffer{buffer->memory, s.handedOut});
        s.freeBytes += buffer->bytes;
        // Beyond the reserve the largest buffers go back to the system.
        while (s.freeBytes > reserveBytes() && !s.free.empty()) {
            const auto largest = std::prev(s.free.end());
            unmap.emplace_back(largest->second.memory, largest->first);
            s.freeBytes -= largest->first;
            s.free.erase(largest);
        }
    }
    for (const auto &[memory, bytes] : unmap)
        munmap(memory, bytes);
    delete buffer;
}

std::size_t KWPixelBufferPool::freeBytes() const
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.freeBytes;
}
