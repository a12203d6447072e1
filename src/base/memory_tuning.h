#pragma once

namespace mivolk {

// Keeps the multi-megabyte result lists of a keystroke on the heap and keeps freed heap memory for the next one:
// by default the C library maps each large list afresh and returns it on free, so every keystroke pays again for
// faulting in every page. Bounded (16 MB blocks, 32 MB kept free at the top of the main heap, at most four heaps),
// so the process stays small. Call once, early.
void tuneAllocatorForInteractiveUse();

// Hands the freed memory the allocator keeps back to the system, but for the main heap's last 32 MB: for a quiet
// moment, as its cost is paid again when the memory is next used.
void releaseFreedMemory();

} // namespace mivolk
