/*
 * Allocates pixel memory for large images as an anonymous mapping aligned to 2 MB and hands it to
 * QImage with a callback that unmaps it when the last image sharing it goes. Sizes under 2 MB or
 * over 2 GB, and failed mappings, take the ordinary QImage constructor.
 */
#include "draw/PageMemory.h"

#include <sys/mman.h>

#include <cstdint>

namespace {

constexpr size_t HugePage = size_t(2) << 20;

struct TMapping {
    void* base;
    size_t length;
};

void unmapPage(void* info) {
    auto* m = static_cast<TMapping*>(info);
    munmap(m->base, m->length);
    delete m;
}

} // namespace

QImage NewPageImage(int width, int height, QImage::Format format) {
    if (width <= 0 || height <= 0) return {};
    const qsizetype stride = qsizetype(width) * 4;
    const size_t bytes = size_t(stride) * size_t(height);
    // Dividing back detects a product that wrapped around.
    if (bytes / size_t(height) != size_t(stride) || bytes > (size_t(1) << 31)) return QImage(width, height, format);
    // Small pictures gain nothing; only whole huge pages are worth asking for.
    if (bytes < HugePage) return QImage(width, height, format);
    // Over-map by one huge page so that an aligned start can be cut out of it.
    const size_t length = (bytes + HugePage - 1) / HugePage * HugePage;
    void* raw = mmap(nullptr, length + HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return QImage(width, height, format);
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    // Rounds up to a 2 MB boundary. For an 8 MB picture mapped at 5 MB, the 10 MB mapping ends at
    // 15 MB: the start becomes 6 MB, and the pieces 5 to 6 and 14 to 15 are given back.
    const std::uintptr_t aligned = (start + HugePage - 1) & ~(std::uintptr_t(HugePage) - 1);
    if (aligned > start) munmap(raw, aligned - start);
    const std::uintptr_t end = start + length + HugePage;
    if (end > aligned + length) munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
    void* base = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    madvise(base, length, MADV_HUGEPAGE);
#endif
    QImage img(static_cast<uchar*>(base), width, height, stride, format, unmapPage, new TMapping{base, length});
    if (img.isNull()) {
        munmap(base, length);
        return QImage(width, height, format);
    }
    return img;
}
