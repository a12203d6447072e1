#pragma once

namespace mivolk {

// Keeps the multi-megabyte result lists of a keystroke on the heap and keeps freed heap memory for the next one:
// by default the C library maps each large list afresh and returns it on free, so every keystroke pays again for
// faulting in every page. Bounded (16 MB blocks, 32 MB kept free), so the process stays small. Call once, early.
void tuneAllocatorForInteractiveUse();

} // namespace mivolk
