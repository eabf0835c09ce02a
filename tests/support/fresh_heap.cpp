/*
 * Resets the memory system around each test, giving it a real 48 MB heap, then restores the
 * default size.
 */
#include "support/fresh_heap.h"

#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"

namespace testsupport {

void FreshHeap::SetUp() {
    MEM_reset();
    HEAP_setpassthrough(false);
    MEM_setheapsize(kHeapSize);
    MEM_ensureinit();
}

void FreshHeap::TearDown() {
    MEM_reset();
    MEM_setheapsize(HEAP_DEFAULTSIZE);
}

} // namespace testsupport
