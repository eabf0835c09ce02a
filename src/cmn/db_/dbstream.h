// Streams through which the engine's reader opens table files: a member of
// "db/db.viv" loaded whole, or an image already in memory. Reads, writes and
// skips stay inside the image; a request past its end moves what fits and
// answers 36.
#pragma once

#include <cstddef>
#include <cstdint>

struct VRDB_StreamFuncs;

// What the memory stream's name argument points at.
struct DB_MemImage {
    std::uint8_t* image;
    std::size_t size;
};

const VRDB_StreamFuncs* DB_vivstream();
const VRDB_StreamFuncs* DB_memstream();
