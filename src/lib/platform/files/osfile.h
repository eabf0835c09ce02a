// The lowest layer of the file system: a table of file handles over files on
// disk, mapped files and big-file members whose bytes lie in memory. Handles
// are the complement of the slot index (-1 for slot 0), so valid ones are
// negative. Every call sets OSFILE_lasterror(): 0 on success, EBADF for a
// handle that is not open.
#pragma once

#include <cstddef>
#include <cstdint>

// Open flags.
enum : std::uint32_t {
    OSFILE_READONLY = 0x01,   // else read and write access
    OSFILE_CREATE = 0x02,     // with OSFILE_TRUNCATE: always create; alone: create new only
    OSFILE_TRUNCATE = 0x04,   // alone: truncate an existing file
    OSFILE_MAP = 0x08,        // map the whole file into memory
    OSFILE_UNBUFFERED = 0x10, // accepted; the page cache serves every file here
    OSFILE_SEQUENTIAL = 0x20,
    OSFILE_NOCACHE = 0x40, // do not look the path up in the disk cache
};

// Transfer unit of members and of devices that give none.
constexpr std::uint32_t OSFILE_MEMBERUNIT = 0x4000;
constexpr int OSFILE_PATHMAX = 260;

// Bytes of memory the table needs for count slots.
std::size_t OSFILE_memsize(std::int32_t count);
// Sets the table up in memory (OSFILE_memsize(count) bytes, or its own block
// when null), closing an older table first.
void OSFILE_init(std::int32_t count, void* memory);
void OSFILE_shutdown();

int OSFILE_open(const char* path, std::uint32_t flags, std::int32_t* out);

// A set of files held in memory in place of the disk, for tools and fuzz
// targets that feed whole file sets: while a set is installed, OSFILE_open
// serves exactly its files (read only, as members whose bytes lie in memory;
// paths compare without regard to case or separator) and finds nothing else,
// no path lies on a volume, and whole-file saves are refused. The bytes stay
// the caller's and must outlive every handle opened on them; the entries are
// copied. Null goes back to the disk.
struct OSFILE_MEMORYFILE {
    const char* path;
    const void* data;
    std::uint32_t size;
};
void OSFILE_setmemoryfiles(const OSFILE_MEMORYFILE* files, std::int32_t count);
bool OSFILE_inmemory();
int OSFILE_openmember(const void* data, std::uint32_t size, int drive, std::int32_t* out);
std::uint32_t OSFILE_read(std::int32_t file, void* buffer, std::uint32_t length);
std::uint32_t OSFILE_write(std::int32_t file, const void* buffer, std::uint32_t length);
int OSFILE_seek(std::int32_t file, std::int32_t position);
std::uint32_t OSFILE_tell(std::int32_t file);
int OSFILE_truncate(std::int32_t file, std::uint32_t size);
int OSFILE_info(std::int32_t file, std::uint32_t* flags, std::uint32_t* size);
void* OSFILE_view(std::int32_t file);
// Drive number of the file (1 for 'A' ...), which is its file-system device.
int OSFILE_drive(std::int32_t file);
bool OSFILE_ismember(std::int32_t file);
int OSFILE_stopio(std::int32_t file);
// Number of open member handles whose bytes lie inside [begin, begin + size).
int OSFILE_countmembers(const void* begin, std::uint32_t size);
int OSFILE_close(std::int32_t file);
int OSFILE_delete(const char* path);
int OSFILE_lasterror();

// Full path with the spelling found on disk; on failure the path itself is
// copied and 0 returned.
int OSFILE_fullpath(const char* path, char* out, std::size_t outsize);
int FILE_fullpath(const char* path, char out[OSFILE_PATHMAX]);
// Drive letter of a path: 0 for member paths and relative paths, else '@' +
// the number of the volume that holds it (so the device is the letter - 64).
int OSFILE_pathdrive(const char* path);
void OSFILE_rootof(const char* path, char out[OSFILE_PATHMAX]);
int OSFILE_drivenumber(const char* path);
std::uint64_t OSFILE_freespace(const char* root);

bool setdirectory(const char* path);
bool getdirectory(char out[512]);
