// Directory search of the file interface: find-first / find-next over a
// wildcard pattern in a game path.
#pragma once

#include <cstdint>

enum : std::uint32_t {
    FILEATTR_READONLY = 0x01,
    FILEATTR_DIRECTORY = 0x10,
    FILEATTR_NORMAL = 0x80,
};

struct FILE_FINDDATA {
    std::uint32_t attributes;
    std::uint32_t size;  // low 32 bits of the size
    std::int32_t search; // -1 when no search is open
    char name[260];
};

bool FILE_findfirst(const char* pattern, FILE_FINDDATA* record);
bool FILE_findnext(FILE_FINDDATA* record);
void FILE_findclose(FILE_FINDDATA* record);
