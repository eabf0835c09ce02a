/*
 * Resets, saves, loads and checks the match settings block. Loading and accepting a peer's set-up
 * follow the same path: the bytes land in a private copy, the texts are cut to their fields, this
 * process's handles are put back, and only then is the target overwritten. A refusal on either
 * path therefore leaves the target as it was. The fault checks change nothing and return the first
 * problem found as text, or null.
 */
#include "cmn/gameinterface/gamedata.h"

#include "lib/platform/core/print.h"
#include "lib/platform/text/wordapi.h"
#include "sys/diskfile.h"
#include "sys/userfile.h"

#include <cstddef>
#include <cstring>
#include <memory>

GameData g_GameData;

namespace {

constexpr std::uint32_t kResetColours[12] = {0xFFCC3333, 0xFF33FF33, 0xFF33FFFF, 0xFFCC33FF,
                                             0xFFFFCC99, 0xFF666666, 0xFF0066FF, 0xFFFFFF00,
                                             0xFFFF6600, 0xFFFF66CC, 0xFF669900, 0xFF666666};

// Ignores case and stops at a shared terminator, so "Smith" equals "SMITH" and two empty names
// also match. Names without a terminator are compared up to size bytes.
bool sameName(const char* a, const char* b, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        if (WORDAPI_uppercasechar(static_cast<unsigned char>(a[i])) !=
            WORDAPI_uppercasechar(static_cast<unsigned char>(b[i])))
            return false;
        if (a[i] == 0)
            return true;
    }
    return true;
}

// Texts from a file or a peer are read back as C strings: keep each inside its
// field. Texts written by the executor already end there, so this changes no
// byte of a block the game wrote.
template <std::size_t N> void terminate(char (&text)[N]) {
    // Overwrites the last byte whatever it holds: a 16-byte text keeps at most 15 characters.
    text[N - 1] = 0;
}

void terminateTexts(GameData* data) {
    for (GameTeamRecord& team : data->team) {
        terminate(team.text0);
        terminate(team.text1);
        terminate(team.text2);
        terminate(team.text3);
        for (GamePlayerRecord& p : team.players) {
            terminate(p.text0);
            terminate(p.text1);
        }
    }
    terminate(data->saveText);
    terminate(data->matchText0);
    terminate(data->matchText1);
}

} // namespace

void GAMEDATA_Reset(GameData* data) {
    const std::uint32_t fieldTable = data->fieldTableHandle;
    const std::uint32_t statsTable = data->statsTableHandle;
    // The top four bits outlive the reset while the active-slot mask is dropped: 0x3000000F
    // becomes 0x30000000.
    const std::uint32_t kept = data->activeControllers & 0xF0000000u;
    std::memset(data, 0, sizeof(*data));
    data->fieldTableHandle = fieldTable;
    data->statsTableHandle = statsTable;
    data->activeControllers = kept;
    data->word3432 = 1;
    data->localTerminal = 1;
    data->playedHere[0] = 1;
    data->playedHere[1] = 1;
    std::memset(data->slotControllers, 6, sizeof(data->slotControllers));
    std::memcpy(data->colours, kResetColours, sizeof(kResetColours));
}

void TEAM_MarkDuplicateNames(int side) {
    GAMEDATA_MarkDuplicateNames(&g_GameData, side);
}

// Any side other than 1 selects the home team.
void GAMEDATA_MarkDuplicateNames(GameData* data, int side) {
    GameTeamRecord& team = data->team[side == 1 ? 1 : 0];
    // Old flags go first, so a player whose name no longer clashes loses the mark.
    for (GamePlayerRecord& p : team.players)
        p.wordB &= ~kPlayerDuplicateName;
    // Each pair is compared once and both players are marked, so three equal names leave all three
    // flagged.
    for (int i = 0; i < 20; ++i)
        for (int j = i + 1; j < 20; ++j)
            if (sameName(team.players[i].text1, team.players[j].text1,
                         sizeof(team.players[i].text1))) {
                team.players[i].wordB |= kPlayerDuplicateName;
                team.players[j].wordB |= kPlayerDuplicateName;
            }
}

bool GAMEDATA_Write(const GameData& data, const char* path) {
    GameData copy = data;
    copy.fieldTableHandle = 0;
    copy.statsTableHandle = 0;
    // Whole and atomically: a failed write leaves the old file.
    if (!sys::userfile_replace(path, &copy, sizeof(copy), sys::UserFileMode::Keep)) {
        REPORT_error("GAMEDATA_Write - cannot write %s", path);
        return false;
    }
    return true;
}

bool GAMEDATA_Read(GameData* data, const char* path) {
    const int fd = sys::file_open(path, {false, sys::FileCreate::OpenExisting, true});
    if (fd < 0) {
        REPORT_error("GAMEDATA_Read - cannot open %s", path);
        return false;
    }
    GameData copy;
    // The size must match exactly and the read must be complete before the target is touched.
    // Values are not range-checked here; that is the job of GAMEDATA_SettingsFault.
    const bool ok = sys::file_size(fd) == std::int64_t(sizeof(copy)) &&
                    sys::file_pread(fd, &copy, sizeof(copy), 0) == std::int64_t(sizeof(copy));
    sys::file_close(fd);
    if (!ok) {
        REPORT_error("GAMEDATA_Read - %s is not a match settings block", path);
        return false;
    }
    terminateTexts(&copy);
    copy.fieldTableHandle = data->fieldTableHandle;
    copy.statsTableHandle = data->statsTableHandle;
    *data = copy;
    return true;
}

namespace {
// 0xFF stands for an empty place and passes along with 0..count-1.
bool inRange(std::uint8_t index, int count) {
    return index < count || index == 0xFF;
}
} // namespace

const char* GAMEDATA_SetupFault(const GameData& g) {
    for (const GameTeamRecord& t : g.team) {
        // Forward lines through the units of three: player indices.
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&t);
        // Walks the line-up arrays as one run of bytes, offsets 100 to 151, which relies on them
        // lying back to back in the record.
        for (std::size_t at = offsetof(GameTeamRecord, forwardLines);
             at < offsetof(GameTeamRecord, goalies); ++at)
            if (!inRange(bytes[at], 20))
                return "a line-up names no player";
        // Stricter than the lines: 0xFF is refused too, so both goalies must be real records.
        if (t.goalies[0] >= 20 || t.goalies[1] >= 20)
            return "a goalie names no player";
        if (t.code2 > GAMEDATA_MAX_TEAM_ART)
            return "a team art code is out of range";
    }
    if (g.gameType > 5 || g.gameMode > 9 || g.savedGameMode > 3 || g.connectionMode > 4)
        return "a match type or mode is out of range";
    // 0 passes, as it selects the usual length.
    if (g.periodSeconds > 1200)
        return "the period length is out of range";
    return nullptr;
}

const char* GAMEDATA_StarsFault(const std::uint8_t stars[3], std::uint32_t logcount) {
    // Indices run over both teams: 25 is the away side's record 5.
    for (int i = 0; i < 3; ++i)
        if (!inRange(stars[i], 40))
            return "a star names no player";
    // This is a count, not an index, so 256 itself is allowed.
    if (logcount > 256)
        return "the match log is longer than its table";
    return nullptr;
}

const char* GAMEDATA_SettingsFault(const GameData& g) {
    const char* fault = GAMEDATA_SetupFault(g);
    return fault ? fault : GAMEDATA_StarsFault(g.stars, g.logCount);
}

bool GAMEDATA_ApplySetup(GameData* data, const void* bytes, std::size_t size) {
    if (bytes == nullptr || size != kGameSetupBytes)
        return false;
    // Checked whole before any byte lands (10 KB: off the stack).
    auto held = std::make_unique<GameData>(*data);
    GameData& copy = *held;
    // Only the first 3712 bytes are replaced; statistics, log and profiles keep the current
    // block's values.
    std::memcpy(&copy, bytes, kGameSetupBytes);
    const char* fault = GAMEDATA_SetupFault(copy);
    // GAMEDATA_SetupFault lets modes 1 to 3 through, so they are refused separately here.
    if (!fault && copy.savedGameMode != 0)
        fault = "a peer cannot resume a save or a highlight";
    if (fault) {
        PRINT(PRINT_ALERT, "GAMEDATA_ApplySetup - %s\n", fault);
        return false;
    }
    // This handle sits at offset 3708, inside the received part, and was just overwritten. The
    // statistics handle lies beyond it and needs no restoring.
    copy.fieldTableHandle = data->fieldTableHandle;
    terminateTexts(&copy);
    *data = copy;
    return true;
}
