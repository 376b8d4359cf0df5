#include "platformwindow/BackingStoreWarmUp.h"

#include <QBackingStore>
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <thread>

#include <sys/mman.h>
#include <unistd.h>

namespace platform {

void warmUpBackingStore(QWidget *window)
{
#ifdef MADV_POPULATE_WRITE
    QBackingStore *store = window ? window->backingStore() : nullptr;
    if (!store || window->size().isEmpty())
        return;
    // The size the first frame asks for, so it is not made twice.
    if (store->size() != window->size())
        store->resize(window->size());
    const auto *image = dynamic_cast<const QImage *>(store->paintDevice());
    if (!image || image->isNull())
        return;
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto from = (reinterpret_cast<std::uintptr_t>(image->constBits()) + page - 1) & ~(page - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(image->constBits()) + std::uintptr_t(image->sizeInBytes()))
        & ~(page - 1);
    if (to <= from)
        return;
    // Mapping pages changes no byte, so the frame may be drawn meanwhile;
    // should the store go first, the call fails harmlessly.
    std::thread([from, to] { madvise(reinterpret_cast<void *>(from), to - from, MADV_POPULATE_WRITE); }).detach();
#else
    (void)window;
#endif
}

} // namespace platform
