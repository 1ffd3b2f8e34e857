#include "platform/heap_pages.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace platform {
namespace {

constexpr std::uintptr_t kHugePage = 2u << 20;
constexpr size_t kReserved = 16u << 20;
constexpr int kLargestHeapBlock = 32 << 20; // the most glibc lets come from the heap
constexpr size_t kProbe = 256u << 10;

std::uintptr_t AlignedUp(std::uintptr_t address) {
    return (address + kHugePage - 1) & ~(kHugePage - 1);
}

} // namespace

void UseHugeHeapPages() {
    // Large blocks (a hive's text) come from the heap too, and what is freed stays for reuse.
    mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
    mallopt(M_TRIM_THRESHOLD, 2 * kLargestHeapBlock);
    // A block larger than any freed one comes from the top and goes back to it when freed: its
    // address is where the heap's free top begins.
    void* probe = std::malloc(kProbe);
    const auto top = reinterpret_cast<std::uintptr_t>(probe);
    std::free(probe);
    const auto before = reinterpret_cast<std::uintptr_t>(::sbrk(0));
    // Another allocator (a sanitizer's) keeps its blocks elsewhere: nothing to do then.
    if (top >= before || before - top > kReserved)
        return;
    // A huge page is only made where no small page was: the reservation starts at the first
    // boundary above what the heap holds. The gap below it is kept and never touched.
    static void* keptBelow = nullptr;
    const std::uintptr_t gap = AlignedUp(top + 4096) - top - 256;
    if (!keptBelow && gap < kHugePage + 4096)
        keptBelow = std::malloc(gap);
    void* block = std::malloc(kReserved);
    const auto after = reinterpret_cast<std::uintptr_t>(::sbrk(0));
    const auto at = reinterpret_cast<std::uintptr_t>(block);
    // Only a block the heap grew for, not a mapping of its own.
    if (block && at + kReserved > before && at + kReserved <= after) {
        const std::uintptr_t start = AlignedUp(at);
        if (start < after)
            ::madvise(reinterpret_cast<void*>(start), after - start, MADV_HUGEPAGE);
    }
    std::free(block);
}

} // namespace platform
