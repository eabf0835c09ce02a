// The big-file reader: one archive image held in memory whose members are
// found by name and loaded into blocks of their own. The image is read with
// the file locator's prompting load (headless runs and tests fail at once)
// and must pass the directory checks before any member is used.
#pragma once

#include <cstdint>

struct BigReader {
    void* image = nullptr;
    std::uint32_t size = 0;
    char name[128] = {};
    std::int32_t loads = 0; // members loaded since the open
};

// False (reader closed) when the archive is missing or its directory unsound.
bool BIGREADER_Open(BigReader* reader, const char* archive);
// Member index + 1, or 0 when the reader has no such member.
int BIGREADER_FindMember(const BigReader* reader, const char* member);
// A new block (MEM_alloc with flags) with a copy of the member's bytes, and
// their count through size; null when missing.
void* BIGREADER_LoadMember(BigReader* reader, const char* member, std::uint32_t flags,
                           std::uint32_t* size = nullptr);
// Frees the image; closing a closed reader does nothing.
void BIGREADER_Close(BigReader* reader);
