// The host hooks of the graphics library: every allocation of the library, its
// loader and its render methods goes through one allocation and one free
// function, and every message through one printer with a level threshold.
#pragma once

#include <cstddef>

namespace ZQGL {

// (size in bytes, text tag or null) -> memory or null.
using AllocFunction = void* (*)(std::size_t size, const char* tag);
// (memory, size given at allocation).
using FreeFunction = void (*)(void* memory, std::size_t size);
// Receives each printed message, already formatted.
using PrintCallback = void (*)(const char* text);

// Null restores the default pair, which allocates from the current memory pool
// (so that everything the library makes lives in the arena).
void SetAllocFunction(AllocFunction function);
void SetFreeFunction(FreeFunction function);
void* Alloc(std::size_t size, const char* tag) noexcept;
void Free(void* memory, std::size_t size);

void SetMessageLevel(int level);
// Null prints to the standard output.
void SetPrintCallback(PrintCallback callback);
// Prints when level <= the threshold; returns the number of characters
// printed, 0 when suppressed.
int Printf(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

} // namespace ZQGL

// Frees a block through the library's free hook (the bank loaders made with
// its allocation hook go this way).
void GFXMEM_Free(void* block, std::size_t size);
