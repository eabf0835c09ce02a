// A league's tables saved and loaded as a whole: a saved table set of the
// database manager under the league's name, one set kind per image number.
// Names pass the league name check; sets are listed sorted by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

struct LeagueImageInfo {
    std::uint64_t size = 0;   // bytes
    std::time_t modified = 0; // last modification (no creation time here)
};

class CLeagueDbImageStore {
public:
    CLeagueDbImageStore();
    virtual ~CLeagueDbImageStore() = default;

    // The save kind of an image number: 1->2, 2->1, 3->5, 4->3, 5->6,
    // 6..19 -> number + 1, anything else 0.
    virtual int SaveKind(int imageNumber) const;

    // False, with the league error, when the name is refused or the set is
    // missing, short, damaged or of another layout; the tables are then
    // unchanged.
    bool LoadImage(int imageNumber, const char* name);
    // keepExisting 1: an existing set of that kind and name is left as it is
    // (true). False when the name is refused or the set cannot be written.
    bool SaveImage(int imageNumber, const char* name, int keepExisting);
    bool DeleteImage(int imageNumber, const char* name);
    bool ImageExists(int imageNumber, const char* name);
    // Remembers the image number for GetImageName and GetImageInfo (process-wide).
    void CountImages(int imageNumber, int* count);
    bool GetImageName(int n, char* buffer, std::size_t room);
    bool GetImageInfo(int n, LeagueImageInfo* out);

    // Set when built: a season league other than type 1 is open.
    bool Flag() const { return m_flag; }

private:
    bool m_flag;
};

// Forgets the remembered image number (tests).
void LEAGUE_ResetImageStore();
