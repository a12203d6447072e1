#include "base/memory_tuning.h"

#include <malloc.h>

namespace mivolk {

namespace {

constexpr int kKeptFreeBytes = 32 * 1024 * 1024;

} // namespace

void tuneAllocatorForInteractiveUse()
{
    mallopt(M_MMAP_THRESHOLD, 16 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, kKeptFreeBytes);
    // Each thread of the pool would otherwise get a heap of its own, and every heap keeps its own share of what a
    // rescan frees: with eight threads that is several times the memory the program holds.
    mallopt(M_ARENA_MAX, 4);
}

void releaseFreedMemory()
{
    malloc_trim(kKeptFreeBytes);
}

} // namespace mivolk
