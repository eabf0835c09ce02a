// Table-database test support: malloc-based engine memory with a failure
// switch, an in-memory stream for the file reader, and engine set-up.
#pragma once

#include "tdbwrite/tdbwrite.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct VRDB_StreamFuncs;

namespace tdbtest {

// Installs malloc-based memory callbacks; allocations above limit fail.
void installmemory(std::size_t limit = std::size_t{256} << 20);
// Fails every allocation after the next n (negative: never).
void failallocsafter(long n);
// Blocks currently allocated through the callbacks.
long liveblocks();

// The stream the reader reads: set the bytes before VRDB_open.
void setimage(const std::vector<std::uint8_t>& bytes);
const VRDB_StreamFuncs* memstream();
// Calls of the stream's skip callback since setimage.
int skips();

// Engine up with memory callbacks and database 1 created; down again at the end.
struct Engine {
    explicit Engine(std::uint32_t key = 1);
    ~Engine();
};

} // namespace tdbtest
