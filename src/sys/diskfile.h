// Files on disk by game path: open, positional reads and writes, size, end of
// file and delete. Failures return -1 (or false) and leave the reason in
// lasterror().
#pragma once

#include <cstddef>
#include <cstdint>

namespace sys {

enum class FileCreate {
    OpenExisting,     // fail when the file is missing
    CreateNew,        // fail when the file exists
    CreateAlways,     // create, or truncate an existing file
    TruncateExisting, // fail when the file is missing, else truncate it
};

struct FileOpen {
    bool write = false; // read and write access, else read only
    FileCreate create = FileCreate::OpenExisting;
    bool sequential = false; // hint that the file will be read front to back
};

// Opens the file that a game path names (letter case and separators as the
// game spells them). Returns the descriptor or -1. Only regular files open:
// a folder fails with EISDIR, a FIFO or a device with EINVAL (without waiting).
int file_open(const char* gamepath, const FileOpen& how);
bool file_close(int fd);
// Size in bytes, or -1.
std::int64_t file_size(int fd);
// Preferred transfer size of the file's device (its block size), 0 when it
// has none, -1 when it cannot be asked.
std::int64_t file_blocksize(int fd);
// Bytes moved, or -1. Interrupted calls are restarted.
std::int64_t file_pread(int fd, void* buffer, std::size_t length, std::uint64_t position);
std::int64_t file_pwrite(int fd, const void* buffer, std::size_t length, std::uint64_t position);
bool file_setsize(int fd, std::uint64_t size);
// Last modification of the file a game path names, in seconds since 1970
// (UTC); false when it cannot be asked.
bool file_modtime(const char* gamepath, std::int64_t* seconds);
bool file_delete(const char* gamepath);

// Whole-file mappings (shared, so that writes through a read-write view reach
// the file). Null on failure.
void* file_map(int fd, std::size_t size, bool write);
void file_unmap(void* view, std::size_t size);

} // namespace sys
