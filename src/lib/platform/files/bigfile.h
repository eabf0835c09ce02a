// Big files: archives opened whole (mapped, directory checked) and registered
// with the file system, so that "archive|member", "|member" and plain names
// not found on disk open members straight from memory.
#pragma once

#include "lib/platform/threads/list.h"

#include <cstdint>

constexpr int BIGFILE_NAMEMAX = 260;
// Bytes FILE_loadbigheader reads before it knows the header size.
constexpr std::uint32_t BIGFILE_HEADERPROBE = 2704;

struct BIGFILE {
    LISTNODE link;       // in the open big files, in opening order
    std::int32_t handle; // -1 for the first archive opened, then -2 ...; never reused
    int device;          // of the archive path
    std::int32_t file;   // archive file, read-only and mapped
    const std::uint8_t* view;
    std::uint32_t size;         // of the archive file
    std::uint32_t closing;      // 1 once a close is queued
    char name[BIGFILE_NAMEMAX]; // the path as given to FILE_openbigfile
    // What makes the file no usable archive (a static text), none when it is
    // one or could not be opened: the open's completion reports it.
    const char* problem;
};

bool FILE_openbigfile(const char* path, std::uint32_t allocflags, int priority,
                      std::int32_t* handle);
bool FILE_closebigfile(std::int32_t handle, int priority);
// The header and directory of an archive file, checked against the file's
// size; size (when given) receives the image's length. Null when the file is
// missing or not a sound archive.
void* FILE_loadbigheader(const char* path, std::uint32_t allocflags, std::uint32_t* size = nullptr);
void* FILE_loadbigheaderquiet(const char* path, std::uint32_t allocflags,
                              std::uint32_t* size = nullptr);

// The open used by the device threads: disk first for plain names, then the
// open big files in opening order. Returns 1 with the file, or 0.
int FILESYS_openpath(const char* path, std::uint32_t flags, bool readonly, std::int32_t* file);

// Used by the file system.
void BIGFILE_init();
void BIGFILE_shutdown();                // closes and frees every open big file
bool BIGFILE_execopen(BIGFILE* record); // device thread: map and check the archive
// Device thread: take the record out of the open list; refused while member
// handles still read from its view.
bool BIGFILE_execclose(BIGFILE* record);
std::int32_t BIGFILE_completeopen(BIGFILE* record, bool success); // handle or 0
void BIGFILE_completeclose(BIGFILE* record, bool success);
BIGFILE* BIGFILE_find(std::int32_t handle);
