/*
 * Routes the library's allocations, frees and messages through replaceable function pointers,
 * which start out as the memory pool functions and standard output.
 */
#include "lib/zqgl/hooks.h"

#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"

#include <cstdarg>
#include <cstdio>

namespace ZQGL {

namespace {

void* DefaultAlloc(std::size_t size, const char* tag) noexcept {
    return MEM_alloc(tag ? tag : "ZQGL", size, HEAP_LARGEALIGN);
}

void DefaultFree(void* memory, std::size_t) {
    MEM_deletearray(memory);
}

AllocFunction gAlloc = DefaultAlloc;
FreeFunction gFree = DefaultFree;
PrintCallback gPrint = nullptr;
int gMessageLevel = 0;

} // namespace

void SetAllocFunction(AllocFunction function) {
    gAlloc = function ? function : DefaultAlloc;
}

// A block goes to whichever function is set when it is freed, so change both hooks together, while
// no blocks are held.
void SetFreeFunction(FreeFunction function) {
    gFree = function ? function : DefaultFree;
}

void* Alloc(std::size_t size, const char* tag) noexcept {
    return gAlloc(size, tag);
}

void Free(void* memory, std::size_t size) {
    if (memory)
        gFree(memory, size);
}

void SetMessageLevel(int level) {
    gMessageLevel = level;
}

void SetPrintCallback(PrintCallback callback) {
    gPrint = callback;
}

int Printf(int level, const char* format, ...) {
    if (level > gMessageLevel)
        return 0;
    char text[1024];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 1023 characters, yet n is the full length, so the return value
    // can exceed what was printed.
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0)
        return 0;
    if (gPrint)
        gPrint(text);
    else
        std::fputs(text, stdout);
    return n;
}

} // namespace ZQGL

void GFXMEM_Free(void* block, std::size_t size) {
    ZQGL::Free(block, size);
}
