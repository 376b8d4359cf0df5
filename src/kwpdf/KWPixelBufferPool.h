#pragma once

#include <QImage>

#include <cstddef>

// Memory for page bitmaps, reused. Bitmaps of a few megabytes made and
// dropped by several render threads fragment the C heap into hundreds of
// megabytes that are never given back; fresh mappings for each instead
// cost a page fault per 4 KB. The pool maps each buffer itself, hands a
// dropped buffer to the next bitmap of the same size, and unmaps what it
// keeps beyond a small reserve. Thread-safe.
class KWPixelBufferPool {
public:
    // The bytes of free buffers kept for reuse; more are unmapped. Every
    // rendering thread drops and takes a bitmap per page: with less than
    // one kept per core, each page unmaps one (stopping every core of the
    // process to flush its address cache) and faults a fresh one in page by
    // page, and rendering at 144 dpi on four threads ran at half the speed.
    // 8 MB a core (an A4 page at 144 dpi), between 16 and 32 MB: four
    // rendering threads keep their pace, and more would only be held.
    static std::size_t reserveBytes();
    // A free buffer not taken again while this many bitmaps were handed
    // out is unmapped, reserve or not.
    static constexpr int unusedAfter = 64;

    static KWPixelBufferPool &shared();

    // A w x h image of `format` (32 bits per pixel) on pooled memory,
    // uninitialised; null when the memory cannot be had. The buffer returns
    // to the pool when the image's last copy goes.
    QImage image(int w, int h, QImage::Format format);

    // Bytes of free buffers held now (for benchmarks and tests).
    std::size_t freeBytes() const;

private:
    KWPixelBufferPool() = default;
    static void release(void *info);
};
