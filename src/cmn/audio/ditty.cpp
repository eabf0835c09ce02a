/*
 * Chooses and plays the arena's music on stream 2, and lowers it while the commentary speaks.
 * DITTY_Init gathers the user's imported files and the stock index, after which AUDIO_PlayMusicCue
 * tries an import first for most codes and then a stock tune. A stock entry is both the offset
 * played from the archive and the key of its song texts. After a stock cue, AUDIO_CheckArenaMusic
 * follows up with generic music for a few rounds. The shared gDucked flag links the two halves:
 * the speech functions set it, and DUCK_Level lowers newly started music to match.
 */
#include "cmn/audio/ditty.h"

#include "cmn/audio/audiomgr.h"
#include "cmn/audio/audionames.h"
#include "cmn/audio/commentary.h"
#include "cmn/audio/songinfo.h"
#include "cmn/audio/streamchan.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/overlays/overlayscreen.h"
#include "cmn/shell/settings.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/findfile.h"
#include "lib/platform/math/numeric.h"
#include "lib/platform/math/random.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/threads/synctask.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int kArchiveRow = 266;
constexpr int kIndexRow = 267;
constexpr int kInfoRow = 268;
constexpr std::uint32_t kLoadFlags = 1038;
// One 4-byte key and three texts of 64 bytes: 4 + 3 * 64 = 196.
constexpr int kInfoRecord = 196;
constexpr int kInfoText = 64;
constexpr int kFadeMs = 200;
constexpr int kArenaChecks = 3;
constexpr int kGeneric = 18;
constexpr int kClubTunes = 1;
constexpr int kFight = 15;

// The user's folders of imported ditties by category; the clubs' slots get
// their folders with the league data, so only the situations have names.
constexpr const char* kFolders[DITTY_CATEGORIES] = {
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "CUP_PRESENTATION",
    nullptr,
    nullptr,
    nullptr,
    "END_OF_PERIOD",
    "FIGHT",
    nullptr,
    "GOAL_AWAY",
    "GENERIC",
    "GOAL_HOME",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "PEN_AWAY",
    nullptr,
    "PEN_HOME",
    nullptr,
    nullptr,
    "PLAYOFF_SERIES_WIN",
    "PUCK_OVER",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "TIME_RUNNING_OUT",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

struct Imported {
    std::string path;
    bool used = false;
};

// used runs parallel to entries and must keep the same length, since DITTY_PickStock indexes both
// with one position.
struct Category {
    std::vector<std::int32_t> entries; // offsets in the archive, keys of the texts
    std::vector<std::uint8_t> used;
    std::vector<Imported> imported;
};

struct InfoRecord {
    std::int32_t key;
    char band[kInfoText], song[kInfoText], album[kInfoText];
};

struct Ditties {
    bool ready = false;
    std::array<Category, DITTY_CATEGORIES> categories;
    std::vector<InfoRecord> info;
    // True while the current music counts as fight music; each path that starts a tune sets it
    // again.
    bool fight = false;
    bool cue43 = false, cue31 = false;
    bool arenaCheck = false;
    int arenaCount = 0;
};
Ditties gDitties;

const ShellSettings& settings() {
    return *SHELL_Settings();
}

int surround() {
    return settings().speakerMode > 1 ? 1 : 0;
}

void scanImported() {
    std::string root;
    FILELOC_getfolder(root, 3, false);
    if (root.empty())
        return;
    for (int c = 0; c < DITTY_CATEGORIES; ++c) {
        // A category without a folder name keeps an empty import list, so DITTY_PickImported turns
        // to GENERIC for most of them.
        if (!kFolders[c])
            continue;
        const std::string folder = root + "ditties/" + kFolders[c] + "/";
        FILE_FINDDATA found{};
        for (bool more = FILE_findfirst((folder + "*.asf").c_str(), &found); more;
             more = FILE_findnext(&found))
            if (!(found.attributes & FILEATTR_DIRECTORY))
                gDitties.categories[std::size_t(c)].imported.push_back({folder + found.name});
        FILE_findclose(&found);
    }
}

// The index: 45 categories and every entry inside the file; false otherwise.
bool readIndex(const std::uint8_t* p, std::uint32_t size) {
    // The head is 188 bytes: two words, of which only the second is checked, then one count per
    // category. The entries follow in category order.
    constexpr std::uint32_t kHead = 4 * (2 + DITTY_CATEGORIES);
    if (size < kHead || LE_load32(p + 4) != DITTY_CATEGORIES)
        return false;
    std::uint32_t at = kHead;
    for (int c = 0; c < DITTY_CATEGORIES; ++c) {
        const std::uint32_t n = LE_load32(p + 8 + 4 * c);
        // Dividing the bytes left avoids the overflow that 4 * n could cause, and keeps at from
        // passing size. A 200-byte file has room for three entries in all categories together.
        if (n > (size - at) / 4)
            return false;
        Category& cat = gDitties.categories[std::size_t(c)];
        for (std::uint32_t i = 0; i < n; ++i, at += 4)
            cat.entries.push_back(std::int32_t(LE_load32(p + at)));
        cat.used.assign(n, 0);
    }
    return true;
}

// The texts; a short file keeps the records it holds whole.
void readInfo(const std::uint8_t* p, std::uint32_t size) {
    if (size < 8)
        return;
    // The stated count is capped by what the file holds: 400 bytes leave 392 after the head, which
    // is two records.
    const std::uint32_t n = std::min(LE_load32(p + 4), (size - 8) / kInfoRecord);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint8_t* r = p + 8 + i * kInfoRecord;
        InfoRecord rec{};
        rec.key = std::int32_t(LE_load32(r));
        // Copying 63 of the 64 bytes into a zeroed record means each text ends in a null, even if
        // the file's text fills its field.
        std::memcpy(rec.band, r + 4, kInfoText - 1);
        std::memcpy(rec.song, r + 4 + kInfoText, kInfoText - 1);
        std::memcpy(rec.album, r + 4 + 2 * kInfoText, kInfoText - 1);
        gDitties.info.push_back(rec);
    }
}

bool loadTables() {
    std::uint32_t size = 0;
    void* index = AUDIO_LoadRow(kIndexRow, kLoadFlags, &size);
    if (!index)
        return false;
    const bool ok = readIndex(static_cast<const std::uint8_t*>(index), size);
    HEAP_free(index);
    // The index is required, but the texts are not: without them music still plays and
    // DITTY_ShowInfo finds nothing.
    if (!ok)
        return false;
    if (void* info = AUDIO_LoadRow(kInfoRow, kLoadFlags, &size)) {
        readInfo(static_cast<const std::uint8_t*>(info), size);
        HEAP_free(info);
    }
    return true;
}

void fadeMusic(int level) {
    AUDIO_FadeStreamVolume(2, level, kFadeMs);
}

// A stock ditty of the code's category (GENERIC for some codes by chance):
// played at the level of its kind, its texts shown. False when none.
bool playStock(int code, bool arenaLevel) {
    if (code != 10 && code != kFight && code != kGeneric && code != 19 && code != 31 &&
        code != 43 && RAND_NextPresentation() % 4 == 0)
        code = kGeneric;
    const std::int32_t v = DITTY_PickStock(code);
    if (v < 0)
        return false;
    AUDIO_PlayStreamRow(2, kArchiveRow, std::uint32_t(v));
    int level = 0;
    if (arenaLevel) {
        gDitties.fight = false;
        level = DITTY_MusicLevel();
    } else {
        // Reads code after the possible swap above; a fight never swaps, so its flag and volume
        // stay matched.
        gDitties.fight = code == kFight;
        const auto volume = float(code == kFight ? settings().crowdVolume : settings().musicVolume);
        // A setting of 100 gives 35. While speech has the music lowered, that becomes 21 for
        // ordinary music (kind 2) and 20 for a fight (kind 1).
        level = DUCK_Level(MATH_roundtoint(0.35f * volume), code == kFight ? 1 : 2, surround());
    }
    fadeMusic(level);
    // Music faded to nothing shows no title, and the overlay is fetched only when texts were
    // found.
    if (level > 0 && DITTY_ShowInfo(v))
        OVERLAY_GetSongScreen();
    return true;
}

} // namespace

bool DITTY_Init() {
    // Starting over also forgets which tunes were played. If the tables fail to load, the imports
    // just scanned are dropped as well.
    DITTY_Shutdown();
    scanImported();
    if (!loadTables()) {
        DITTY_Shutdown();
        return false;
    }
    gDitties.ready = true;
    return true;
}

void DITTY_Shutdown() {
    gDitties = Ditties{};
}

bool DITTY_Ready() {
    return gDitties.ready;
}

std::int32_t DITTY_PickStock(int category) {
    if (category < 0 || category >= DITTY_CATEGORIES)
        return -1;
    Category* c = &gDitties.categories[std::size_t(category)];
    // An empty category borrows GENERIC along with its used marks, so all borrowers share one
    // rotation.
    if (c->entries.empty())
        c = &gDitties.categories[kGeneric];
    if (c->entries.empty())
        return -1;
    const std::size_t count = c->entries.size();
    const std::size_t pos = std::size_t(RAND_NextPresentation()) % count;
    std::size_t i = pos;
    // Walks on from a random place to the first unplayed entry, so each one is heard before any
    // repeats. With marks 1, 0, 1 and pos = 2 it goes 2, 0, 1 and takes 1.
    while (c->used[i]) {
        i = (i + 1) % count;
        if (i == pos) { // every one played: start over
            // After clearing, the entry at pos is taken, which may be the one played last.
            std::fill(c->used.begin(), c->used.end(), 0);
            break;
        }
    }
    c->used[i] = 1;
    return c->entries[i];
}

bool DITTY_PickImported(int category, std::string* path) {
    const std::uint32_t mode = settings().ditties;
    if (mode == 0 || category < 0 || category >= DITTY_CATEGORIES)
        return false;
    for (;;) {
        // In mode 2 an import gets through four times in ten on each pass. A category that falls
        // back to GENERIC is drawn twice, which leaves 16 in 100.
        if (mode == 2 && RAND_NextPresentation() % 10 < 6)
            return false;
        std::vector<Imported>& list = gDitties.categories[std::size_t(category)].imported;
        if (list.empty()) {
            // These categories never borrow. GENERIC being among them also ends the loop, so there
            // are at most two passes.
            if (category == 10 || category == 17 || category == kGeneric || category == 19)
                return false;
            category = kGeneric;
            continue;
        }
        const std::size_t start = std::size_t(RAND_NextPresentation()) % list.size();
        std::size_t i = start;
        while (list[i].used) {
            i = (i + 1) % list.size();
            if (i == start) {
                for (Imported& d : list)
                    d.used = false;
                break;
            }
        }
        list[i].used = true;
        *path = list[i].path;
        return true;
    }
}

int DITTY_MusicLevel() {
    const float v = AUDIO_GetMixFactor(0) * float(settings().musicVolume);
    return DUCK_Level(MATH_roundtoint(v), 2, surround());
}

int DITTY_FightLevel() {
    // Asking for this level also marks the music as fight music, so call it only when a fight tune
    // is being started.
    gDitties.fight = true;
    const float v = AUDIO_GetMixFactor(4) * float(settings().crowdVolume);
    return DUCK_Level(MATH_roundtoint(v), 2, surround());
}

bool DITTY_ShowInfo(std::int32_t value) {
    for (const InfoRecord& r : gDitties.info)
        if (r.key == value) {
            CSongInfo::ShowSong(r.band, r.song, r.album);
            return true;
        }
    return false;
}

bool DITTY_IsFightMusic() {
    return gDitties.fight;
}

bool DITTY_IsCue43Playing() {
    return gDitties.cue43;
}

bool DITTY_IsCue31Playing() {
    return gDitties.cue31;
}

bool DITTY_ArenaCheckActive() {
    return gDitties.arenaCheck;
}

namespace {

bool gDuck = false;   // armed
bool gDucked = false; // the music is lowered
// Percent taken off, by kind and then by surround. Rows 1 and 2 match the 45 and 40 that
// PBP_DuckForSpeech uses.
constexpr int kDuckTable[3][2] = {{25, 25}, {45, 45}, {40, 40}};

int gPreset = -1;
int gCue = -1;

std::int32_t stopMusicTask(std::int32_t, std::int32_t) {
    AUDIO_StopStream(2);
    // The task removes itself, so one request stops the stream once and does not cut off later
    // music.
    SYNCTASK_remove(stopMusicTask);
    return 0;
}

} // namespace

void DUCK_Enable() {
    // Arming again while already armed must not clear gDucked, or the lowered streams would never
    // be raised by PBP_UnduckAfterSpeech.
    if (!gDuck) {
        gDucked = false;
        gDuck = true;
    }
}

void DUCK_Disable() {
    if (gDuck) {
        gDucked = false;
        gDuck = false;
    }
}

bool DUCK_IsEnabled() {
    return gDuck;
}

void DUCK_Clear() {
    gDucked = false;
}

bool DUCK_IsDucked() {
    return gDucked;
}

int DUCK_Level(int v, int kind, int surround) {
    if (!gDucked || kind < 0 || kind > 2)
        return v;
    // Whole-number arithmetic: v = 35 with kind 2 loses 35 * 40 / 100 = 14 and gives 21.
    return v - v * kDuckTable[kind][surround > 0 ? 1 : 0] / 100;
}

void AUDIO_StartDucker() {
    // The song ducker and the goal cheer take precedence, and AUDIO_StopDucker likewise leaves the
    // slot alone while the song ducker is on.
    if (CROWD_IsSongDuckerOn() || AUDIO_Slot(AUDIOSLOT_GOALCHEER))
        return;
    AUDIO_ReleaseSlot(AUDIO_Slot(AUDIOSLOT_DUCKER));
    const std::int32_t values[4] = {45, 25, 0, 0};
    AUDIO_Slot(AUDIOSLOT_DUCKER) = AUDIO_StartEvent(AUDIO_NAME("CM_DuckerEvent"), values, 4);
}

void AUDIO_StopDucker() {
    if (!CROWD_IsSongDuckerOn())
        AUDIO_ReleaseSlot(AUDIO_Slot(AUDIOSLOT_DUCKER));
}

void PBP_DuckForSpeech() {
    // The flag keeps a second line of speech from lowering the streams twice. While paused nothing
    // changes, the flag included.
    if (gDucked || AUDIO_IsPaused())
        return;
    AUDIO_StartDucker();
    const int music = AUDIO_GetStreamVolume(2), announcer = AUDIO_GetStreamVolume(1);
    AUDIO_FadeStreamVolume(2, music - music * 40 / 100, 20);
    AUDIO_FadeStreamVolume(1, announcer - announcer * 45 / 100, 20);
    gDucked = true;
}

void PBP_UnduckAfterSpeech() {
    if (!gDucked || AUDIO_IsPaused())
        return;
    AUDIO_StopDucker();
    const int music = AUDIO_GetStreamVolume(2), announcer = AUDIO_GetStreamVolume(1);
    // Reverses the cut by dividing by what was left: 100 went to 60 and 60 * 100 / 60 is 100
    // again. For stream 1 the remainder was 55.
    AUDIO_FadeStreamVolume(2, music * 100 / 60, 20);
    AUDIO_FadeStreamVolume(1, announcer * 100 / 55, 20);
    gDucked = false;
}

// The now-playing texts of the intro tunes and presentation cues (invented).
struct Preset {
    const char* band;
    const char* song;
    const char* album;
};
constexpr Preset kPresets[DITTY_PRESETS] = {
    {"The Zamboni Drivers", "Fresh Sheet", "Morning Skate"},
    {"Blue Line Brass", "Drop the Puck", "Opening Night"},
    {"Glass Rattlers", "Top Shelf", "Overtime Sessions"},
    {"The Five Holes", "Wraparound", "Neutral Zone"},
    {"Penalty Box Choir", "Two for Hooking", "Sin Bin Hymns"},
    {"Crease Patrol", "Stacked Pads", "Between the Pipes"},
    {"Frozen Pond Society", "Cup Parade", "Banner Raising"},
    {"The Icing Calls", "Long Change", "Second Period"},
    {"Faceoff Circle", "Centre Ice", "Anthem Hour"},
};

void DITTY_ShowPresetInfo(int index) {
    // Stored before the range check, so DITTY_LastPresetInfo reports the index asked for even when
    // no text was shown.
    gPreset = index;
    if (index < 0 || index >= DITTY_PRESETS)
        return;
    const Preset& p = kPresets[index];
    CSongInfo::ShowSong(p.band, p.song, p.album);
}

bool AUDIO_PlayMusicCue(int code) {
    // Recorded before any test, so AUDIO_LastMusicCue names the last cue requested, played or not.
    gCue = code;
    if (!gDitties.ready)
        return false;
    // A busy stream 1 blocks every cue except 19, which stops that stream and goes ahead.
    if (AUDIO_IsStreamPlaying(1)) {
        if (code != 19)
            return false;
        AUDIO_StopStream(1);
    }
    if (code == kClubTunes) {
        const Category& tunes = gDitties.categories[kClubTunes];
        // The entry is chosen by the first team's code, not by chance, and a code outside the list
        // plays nothing.
        const auto club = std::int64_t(g_GameData.team[0].code2);
        if (club < 0 || club >= std::int64_t(tunes.entries.size()))
            return false;
        AUDIO_PlayStreamRow(2, kArchiveRow, std::uint32_t(tunes.entries[std::size_t(club)]));
        gDitties.fight = false;
        fadeMusic(DITTY_MusicLevel());
        return true;
    }
    // Codes 31 and 43 have stock music only, so the import search is passed over.
    if (code != 31 && code != 43) {
        std::string path;
        if (DITTY_PickImported(code, &path)) {
            AUDIO_PlayStream(2, path.c_str(), 0);
            if (code == kFight) {
                fadeMusic(DITTY_FightLevel());
            } else {
                gDitties.fight = false;
                fadeMusic(DITTY_MusicLevel());
            }
            return true;
        }
        // No import was chosen. Code 17 never falls back to stock, and mode 1 allows stock only
        // for code 10.
        if (code == 17 || (settings().ditties == 1 && code != 10))
            return false;
    }
    if (!playStock(code, false))
        return false;
    // Lets AUDIO_CheckArenaMusic carry on once this tune ends; code 10 does not ask for that.
    if (code != 10)
        gDitties.arenaCheck = true;
    gDitties.cue43 = code == 43;
    gDitties.cue31 = code == 31;
    return true;
}

void AUDIO_CheckArenaMusic() {
    if (!gDitties.arenaCheck || !gDitties.ready) {
        // The count is cleared by a call made while the check is off, so the rounds start from 0
        // again only after such a call.
        if (!gDitties.arenaCheck)
            gDitties.arenaCount = 0;
        return;
    }
    if (!AUDIO_IsStreamDone(2))
        return;
    if (!AUDIO_IsStreamPlaying(1)) {
        std::string path;
        if (DITTY_PickImported(kGeneric, &path)) {
            AUDIO_PlayStream(2, path.c_str(), 0);
            gDitties.fight = false;
            fadeMusic(DITTY_MusicLevel());
        } else if (settings().ditties != 1 && playStock(kGeneric, true)) {
            gDitties.cue43 = gDitties.cue31 = false;
        }
    }
    // A finished stream 2 counts as a round even if stream 1 was busy or no tune was found, so the
    // check ends after at most three rounds.
    if (++gDitties.arenaCount >= kArenaChecks)
        gDitties.arenaCheck = false;
}

bool AUDIO_FadeOutMusic(int ms) {
    if (AUDIO_IsStreamPlaying(2)) {
        AUDIO_FadeStreamVolume(2, 0, ms);
        // The stop is left to a task so that the fade can be heard; 800 ms passes 50 as its last
        // argument.
        SYNCTASK_add(stopMusicTask, 1, ms / 16);
    }
    // Ends the follow-up rounds too, otherwise AUDIO_CheckArenaMusic would start a new tune once
    // this one has stopped.
    gDitties.arenaCheck = false;
    return true;
}

int DITTY_LastPresetInfo() {
    return gPreset;
}

int AUDIO_LastMusicCue() {
    return gCue;
}
