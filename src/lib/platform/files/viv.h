// Big-file archive directories (".viv"): reading a header and directory image
// in memory. Every call takes the image's length and never reads past it; an
// archive from disk must pass VIV_problem before its members are used.
//
// Layout (numbers big-endian): type 1 starts C0 FB, 16-bit header size - 4 at
// byte 2, 16-bit entry count at byte 4, entries from byte 6 with 3-byte offset
// and size fields; type 2 starts "BIGF", type 3 "BIG" and a digit giving the
// offset field's width (the size field is at most 4 bytes wide); both keep the
// entry count at byte 8, the header size at byte 12 and entries from byte 16.
// An entry is offset, size, then the zero-terminated member name. The last 8
// bytes of the header may be a version trailer: a letter, three digits and a
// 4-byte number.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int VIV_TRAILERSIZE = 8;
constexpr int VIV_MAXFIELD = 8;

// 1, 2 or 3; 0 when the image is not an archive (or too short for its header
// fields, or a type 3 field width outside 1..VIV_MAXFIELD).
int VIV_type(const void* image, std::uint32_t size);
// Bytes from the start of the file to the end of the directory; 0 when not an
// archive.
std::uint32_t VIV_headersize(const void* image, std::uint32_t size);
std::uint32_t VIV_entrycount(const void* image, std::uint32_t size);
// VIV_TRAILERSIZE when the header ends with a trailer, else 0.
int VIV_trailer(const void* image, std::uint32_t size, int* version, std::uint32_t* number);
int VIV_version(const void* image, std::uint32_t size);

// With a name: the first entry whose name equals it ignoring letter case;
// without one: the entry at index in directory order. Returns the entry's name
// inside the image, or null with offset and size 0.
const char* VIV_findentry(const void* image, std::uint32_t size, const char* name, int index,
                          std::uint32_t* offset, std::uint32_t* membersize);
inline const char* VIV_find(const void* image, std::uint32_t size, const char* name, int index,
                            std::uint32_t* offset, std::uint32_t* membersize) {
    return VIV_findentry(image, size, name, index, offset, membersize);
}
std::uint32_t VIV_memberoffset(const void* image, std::uint32_t size, const char* name);
// A member's bytes inside an image of the whole archive; null when absent, at
// offset 0, or not wholly inside the image.
const void* VIV_memberdata(const void* image, std::uint32_t size, const char* name);
const void* VIV_memberbyindex(const void* image, std::uint32_t size, int index);
// Copies the name of the entry at index (at most outsize - 1 characters);
// empty text and null when there is no such entry.
const char* VIV_entryname(const void* image, std::uint32_t size, int index, char* out,
                          std::size_t outsize);

// Null when the image holds a sound directory of an archive of filesize
// bytes: the directory lies inside the image and the file, the entry count
// does not exceed the entries present, and every member lies inside the file.
// Otherwise a short description of the first fault.
const char* VIV_problem(const void* image, std::uint32_t size, std::uint64_t filesize);
