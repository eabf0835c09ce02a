// Free-and-clear for block pointers.
#pragma once

#include "lib/platform/memory/heap.h"

// Frees the block with HEAP_free when the pointer is not null, and clears it.
template <class T> void MEM_freeandnull(T** block) {
    if (*block) {
        HEAP_free(const_cast<void*>(static_cast<const void*>(*block)));
        *block = nullptr;
    }
}
