#include "base/memory_tuning.h"

#include <malloc.h>

namespace mivolk {

void tuneAllocatorForInteractiveUse()
{
    mallopt(M_MMAP_THRESHOLD, 16 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 32 * 1024 * 1024);
}

} // namespace mivolk
