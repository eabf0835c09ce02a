// Custom files (a created team's art and the like) that travel with a team
// in the online set-up: the cache that keeps them by id, the need list a
// machine sends for the ids it lacks and the bundle that answers it.
//
// Everything here may come from a peer. A file's id is recomputed from its
// bytes (length x CRC), so a peer cannot file bytes under another id; cache
// names come from a counter, never from peer text; a need list or bundle
// that does not add up is dropped whole and stores nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Largest bundle (header and files) either end builds or accepts.
constexpr int CUSTOMFILE_MAXBUNDLE = 32768;
constexpr int CUSTOMFILE_TEAMFILES = 10, CUSTOMFILE_EXTRAFILES = 20;

// A file's id: its length times the CRC of its bytes (most significant bit
// first, all ones in, inverted out; a CRC of 0 counts as 19990930); 0 for
// no bytes.
std::uint32_t CUSTOMFILE_Id(const std::uint8_t* data, std::size_t length);

// The ids one machine asks for: the ten of a team block and up to 20 extra
// ids, 0 where nothing is asked.
struct OnlineFileNeedList {
    std::int32_t extracount = 0;
    std::uint32_t ids[CUSTOMFILE_TEAMFILES] = {};
    std::uint32_t extra[CUSTOMFILE_EXTRAFILES] = {};
};
constexpr int CUSTOMFILE_NEEDLISTSIZE = 124;
constexpr int CUSTOMFILE_BUNDLEHEADER = 84; // extra count, ten (id, size) pairs

void GAMESETUP_WriteNeedList(const OnlineFileNeedList& list, std::uint8_t out[124]);
// A peer's need list: exactly 124 bytes, an extra count 0-20 and no id asked twice.
bool GAMESETUP_ReadNeedList(const std::uint8_t* data, int length, OnlineFileNeedList* list);

// The cache: entries {id, kind (0 extra, 1 team, 2 other), path}, files in
// kind folders under a root (by default "cache" in the user's data folder).
class CCustomFileCache {
public:
    static constexpr int kPathSize = 260;
    struct Entry {
        std::uint32_t id = 0;
        int kind = 0;
        char path[kPathSize] = {};
    };

    static CCustomFileCache* Get();
    static void Reset(); // tests: forgets the mapping and the root

    // The folder the kind folders go in; empty: the user's data folder's "cache".
    void SetRoot(const std::string& root);
    const Entry* Find(std::uint32_t id) const;
    const Entry* Find(std::uint32_t id, int kind) const;
    // Files the bytes under their id (written to a temporary name, then
    // renamed); the id, or 0 when there are no bytes, the kind is unknown or
    // the file cannot be written. A known id is not written again.
    std::uint32_t Store(const std::uint8_t* data, std::size_t length, int kind);
    // The bytes filed under id and kind; false when there is no such file.
    bool Load(std::uint32_t id, int kind, std::vector<std::uint8_t>* out) const;
    int Count() const {
        Scan();
        return int(m_entries.size());
    }

private:
    std::string Folder(int kind) const;
    // The files earlier runs filed are found again by their bytes, once.
    void Scan() const;
    mutable std::vector<Entry> m_entries; // grown 20 entries at a time
    mutable bool m_scanned = false;
    std::string m_root;
    mutable std::uint32_t m_next = 0; // the next name's number
};

// Puts into the need list each of the ten ids that the cache does not hold
// as a team file (mode 1: only ids 2, 3, 4 and 7 are looked at); extra count
// 0. Whether any is missing.
// The cache argument of these: null is the program's cache (Get).
bool GAMESETUP_NeedFiles(const std::uint32_t ids[CUSTOMFILE_TEAMFILES], OnlineFileNeedList* list,
                         int mode, CCustomFileCache* cache = nullptr);
// The bundle that answers a need list: the header of the extra count and
// ten (id, size) pairs, the ten files in order, then (id, size) and bytes
// of each extra. A file the cache lacks, or one that would make the bundle
// larger than CUSTOMFILE_MAXBUNDLE, is left out (id and size 0).
std::vector<std::uint8_t> GAMESETUP_PackFiles(const OnlineFileNeedList& need,
                                              CCustomFileCache* cache = nullptr);
// Files a peer's bundle: every size and id is checked first (each id must be
// the id of its bytes, none twice, the sizes exactly the bundle's length);
// a bundle that fails stores nothing. The ten files go in as team files
// (kind 1), the extras as kind 0; the ten ids (0 where none) go to ids when
// given.
bool GAMESETUP_UnpackFiles(const std::uint8_t* data, int length,
                           std::uint32_t ids[CUSTOMFILE_TEAMFILES] = nullptr,
                           CCustomFileCache* cache = nullptr);
// A team block's ten file ids (block bytes 1712-1751).
void GAMESETUP_BlockFiles(const std::uint8_t* block, std::uint32_t ids[CUSTOMFILE_TEAMFILES]);
