// The game's fixed tables of data folders, archives and files (ids 0..333).
#pragma once

#include <cstdint>

enum : int {
    FILELOC_FOLDERKINDS = 22,  // kinds 0..21 name a folder under a root
    FILELOC_EMPTYFOLDER = 22,  // a location of no folder
    FILELOC_FIRSTARCHIVE = 23, // locations 23..38 are archive rows
    FILELOC_FOLDERROWS = 39,
    FILELOC_FILEROWS = 334,
};

// Folder kinds 1 ("DB") and 3 ("USER") lie under the user root.
struct FileLocFolder {
    const char* name;
    std::uint8_t kind; // the row itself for folders; the archive's folder kind for archives
};

struct FileLocRow {
    const char* name;      // at most 31 characters; "$" is the language placeholder
    std::uint8_t location; // folder kind 0..22 or archive row 23..38
};

extern const FileLocFolder FILELOC_folders[FILELOC_FOLDERROWS];
extern const FileLocRow FILELOC_files[FILELOC_FILEROWS];
