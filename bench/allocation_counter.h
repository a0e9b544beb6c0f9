#pragma once

// Counts of the program's heap: this library replaces the global operator
// new and delete of any program linking it.

#include <cstdint>

namespace quillmar::bench {

// Calls of operator new (every form) since the program started.
int64_t HeapAllocations();
// Bytes held by live operator new allocations, as the allocator sized them.
int64_t HeapBytesInUse();

}  // namespace quillmar::bench
