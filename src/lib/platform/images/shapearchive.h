// Image archives (".fsh"): "SHPI", u32 total size, u32 entry count, a
// 4-character directory tag, then from byte 16 one 8-byte entry per image:
// a 4-character name (not zero-terminated) and the u32 offset of the image
// record from the archive start. Archives come from files: every call takes
// the bytes that are there and never reads past them.
#pragma once

#include <cstdint>

struct SHAPE;

// Null when the image record at image, with its attachment chain, lies
// inside available bytes and is consistent (known codes, sizes, links,
// dimensions, packed stream); otherwise a short description of the fault.
const char* SHAPE_imageproblem(const void* image, std::int64_t available);
// Null when the archive and every image it lists are sound; an archive that
// passes can be used with all SHAPE functions.
const char* SHAPE_archiveproblem(const void* archive, std::uint32_t size);
// Entries of a sound directory, or 0.
std::uint32_t SHAPE_archivecount(const void* archive, std::uint32_t size);
// Writes the entry's 4-character name and a terminating 0 to out (5 bytes);
// an empty name and false when index is not below the count.
bool SHAPE_entryname(const void* archive, std::uint32_t size, std::uint32_t index, char* out);
// The image of an entry, or null when there is none or it is not sound.
const SHAPE* SHAPE_archiveimage(const void* archive, std::uint32_t size, std::uint32_t index);
// The first sound image whose 'p' name, or failing that its directory name,
// equals name exactly.
const SHAPE* SHAPE_find(const void* archive, std::uint32_t size, const char* name);
