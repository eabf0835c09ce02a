// Saved table sets: a league's tables written to a file of the user folder
// and read back. Each of the 21 kinds has its extension and table list.
//
// File image (little-endian): u32 checksum (byte sum of everything after it),
// a directory of 32 entries (16 bytes each; the first n name the kind's
// tables in list order), then the table images without gaps.
#pragma once

#include <cstddef>
#include <cstdint>

struct stat;

constexpr std::uint32_t DB_SETDIRENTRIES = 32;
constexpr std::uint32_t DB_SETHEADER = 4 + DB_SETDIRENTRIES * 16; // 516

// The kind's tables (null and 0 for a kind outside 0..20).
const std::uint32_t* DB_settables(int kind, std::uint32_t* count);
const char* DB_setextension(int kind);
// Kinds of lists B and C keep small statistics tables.
bool DB_setsmallstats(int kind);
// Builds the kind's image into destination (when given); returns its size,
// 0 when a table cannot be exported.
std::size_t DB_buildset(int kind, std::uint8_t* destination);
// Checks and imports an image; false (database unchanged) when it is not a
// sound image of the kind.
bool DB_restoreset(int kind, const std::uint8_t* image, std::size_t size);

class dbSaveFile {
public:
    explicit dbSaveFile(int kind);

    // 0 when the set was written; 1 when it was not (bad name, no memory,
    // a failed write: then SaveError gives the system's errno, else 0).
    int Save(int kind, const char* name);
    int SaveError() const { return m_saveError; }
    // 0 when the file was loaded; 1 when it was short, unreadable, damaged or
    // not a set of the kind (the database is then unchanged).
    int Load(int kind, const char* name);
    // The file's bytes in a heap block (free with MEM_freebuffer); true when
    // fewer than the kind's set size arrived.
    bool ReadImage(int kind, const char* name, std::uint8_t** image, std::size_t* size);
    // 1 (nothing written) on a checksum mismatch or a failed write, else 0.
    int WriteImage(const std::uint8_t* image, std::size_t size, int kind, const char* name);
    int Delete(int kind, const char* name);
    bool Missing(int kind, const char* name);
    bool Status(int kind, const char* name, struct stat* out);
    int Count(int kind);
    // The index-th file of the kind without its extension; false when none.
    bool NameAt(int kind, int index, char* out, std::size_t room);

    // Name: no separator, no "..", not empty, at most 200 characters.
    static bool ValidName(const char* name);
    // The file a set of the kind and name lives in; false for a bad kind or
    // name, or a path longer than room.
    bool Path(int kind, const char* name, char* out, std::size_t room);

private:
    int m_kind;
    std::uint32_t m_tables;
    int m_saveError = 0;
};
