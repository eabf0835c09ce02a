// The match settings block: everything a match is set up with and everything it
// produces for the league. It is written whole into in-game saves and its first
// 3712 bytes travel whole to the online peers, so the layout is a file and wire
// format: every field sits at a fixed offset, little-endian.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "the block is stored as it lies");

struct GamePlayerRecord {
    std::uint32_t wordA; // codes 1, 4, 5, 6, 7, 13, 14, 15 (bit fields)
    std::uint32_t code0;
    std::uint32_t code3;
    std::uint32_t code2; // the spoken name's speech-name word (0 none; 10000 + n stands for n)
    char text0[16];
    char text1[16];          // compared for the duplicate-name flag
    std::uint32_t rating[5]; // R1..R5, two bit layouts
    std::uint32_t wordB;     // codes 8..12, 16, 17 and the duplicate-name flag (bit 19)
    std::uint32_t reserved;
};
static_assert(sizeof(GamePlayerRecord) == 76);

constexpr std::uint32_t kPlayerDuplicateName = 1u << 19;

struct GameTeamRecord {
    std::uint32_t teamWord; // bits 0-3 code 4, 4-7 code 7, 8-11 code 6
    std::uint32_t code2;    // 30..54 marks a team whose names are localized
    std::uint32_t code1;    // the spoken name's team speech id (team code 1, the league's AUDI)
    std::uint32_t code8;
    std::uint32_t code9;
    char text0[28];
    char text3[8];
    char text1[22];
    char text2[20];
    std::uint8_t reserved98[2];
    std::uint8_t forwardLines[4][3]; // player indices
    std::uint8_t defencePairs[3][2];
    std::uint8_t units5[2][5];
    std::uint8_t units4[2][4];
    std::uint8_t singles[2];
    std::uint8_t units4b[2][4];
    std::uint8_t units3[2][3];
    std::uint8_t goalies[2]; // in net, the other one
    std::uint8_t bytes5[5];  // line-up codes
    std::uint8_t bytes9[9];
    GamePlayerRecord players[20];
    std::uint32_t wordC; // team codes 10..19, 3 bits each
    std::uint32_t wordD; // team codes 0..9, 3 bits each; part of every snapshot
    // Three shorts the online set-up copies into its team blocks; nothing here
    // gives them a meaning.
    std::uint16_t onlineShorts[3];
    std::uint8_t reserved1702[2];
};
static_assert(sizeof(GameTeamRecord) == 1704);
static_assert(offsetof(GameTeamRecord, text0) == 20);
static_assert(offsetof(GameTeamRecord, text3) == 48);
static_assert(offsetof(GameTeamRecord, text1) == 56);
static_assert(offsetof(GameTeamRecord, text2) == 78);
static_assert(offsetof(GameTeamRecord, forwardLines) == 100);
static_assert(offsetof(GameTeamRecord, defencePairs) == 112);
static_assert(offsetof(GameTeamRecord, units5) == 118);
static_assert(offsetof(GameTeamRecord, units4) == 128);
static_assert(offsetof(GameTeamRecord, singles) == 136);
static_assert(offsetof(GameTeamRecord, units4b) == 138);
static_assert(offsetof(GameTeamRecord, units3) == 146);
static_assert(offsetof(GameTeamRecord, goalies) == 152);
static_assert(offsetof(GameTeamRecord, bytes5) == 154);
static_assert(offsetof(GameTeamRecord, bytes9) == 159);
static_assert(offsetof(GameTeamRecord, players) == 168);
static_assert(offsetof(GameTeamRecord, wordC) == 1688);
static_assert(offsetof(GameTeamRecord, wordD) == 1692);
static_assert(offsetof(GameTeamRecord, onlineShorts) == 1696);

// One player's match statistics. Skaters (records 0..17) and goalies (18, 19)
// read the same bytes differently; the names are the skater's where they
// differ. The match's writers are the offence coach (time, goals, assists,
// shots, hits, penalties, plus/minus, the goal flags, goals and shots
// against), the face-off draw and the injuries.
struct GamePlayerStats {
    std::uint16_t timePlayed; // seconds on the ice; 0 = did not play
    // Goalies: the 16-bit word over goals and assists counts shots against,
    // the goals he let in among them (his saves are it less goalsAgainst).
    std::uint8_t goals;
    std::uint8_t assists;
    std::uint8_t byte4;    // penalty minutes; goalies: goals
    std::int8_t plusMinus; // goalies: assists
    // Skaters: power-play goals; goalies: goals against.
    std::uint8_t goalsAgainst;
    // Skaters: short-handed goals (counted by the stars); goalies: empty-net
    // goals conceded while pulled.
    std::uint8_t starCount7;
    // Skaters: face-offs taken (bits 0-6) and won (7-13), two league counts
    // (14-20, 21-27), first goal (28), goal after the winner (29). Goalies:
    // byte 8 1 for the goalie of record (the decision), byte 10 penalty minutes.
    std::uint8_t bytes8[4];
    // Skaters: shots on goal (bits 0-7), hits given (8-15, counted by the
    // stars), shoot-out goals (16-17), the current winning goal (18), a tying
    // goal (19), injury location (20-24) and severity (25-27), misconduct
    // (30), fight (31). Goalies: a concede word (bits 0-15) and a shot word
    // (16-31) that the injury and penalty bits share.
    std::uint32_t flags;
    std::uint8_t bytes16[4]; // skaters: a shot word whose low five bits each shot clears
};
static_assert(sizeof(GamePlayerStats) == 20);

struct GameLogEntry {
    std::uint8_t bytes[8]; // byte 3 flags (0x20 scoring entry), byte 4 a value
};

struct GameData {
    GameTeamRecord team[2]; // 0 home, 1 away
    // Set-up flag word of the league and online providers (bits 5-8).
    std::uint32_t setupFlags;
    std::uint32_t sliders[4]; // AI tuning words, slider codes 0..30, 4 bits each
    // Four characters naming the kind of saved file the set-up came from
    // ("TILH" in memory order for a highlight).
    std::uint32_t savedFileKind;
    std::uint16_t word3432; // 1 at reset
    std::uint8_t reserved3434[2];
    std::uint32_t saveSlot; // match value 0: in-game save slot; league game index
    char saveText[40];
    std::uint8_t reserved3480[2];
    std::uint8_t localTerminal; // 1 at reset; the host numbers its online terminals here
    // Game type 0..5 (match value 2). The online set-up reads it as its
    // "keep this machine's sides" flag: one byte, one meaning per reader.
    std::uint8_t gameType;
    std::uint8_t gameMode; // 0..9; 9 ends the match at the first period end
    std::uint8_t reserved3485[3];
    std::uint32_t seed; // match value 1: the match's random-seed word
    // A regulation period's clock seconds, 1..1200; 0 the usual 1200. No page
    // sets it: generated test set-ups shorten whole matches with it.
    std::uint16_t periodSeconds;
    std::uint8_t reserved3494[4];
    std::uint16_t savedGameMode; // 0 normal, 1 resumed save, 2 highlight, 3 in-game quit
    std::uint8_t connectionMode; // 0 local; 1..4 the online input-peer kinds
    std::uint8_t reserved3501[2];
    std::uint8_t teamIndex[2]; // team value code 0 per side; 255 none
    std::uint8_t reserved3505[3];
    std::uint32_t colours[12];  // ARGB
    std::uint8_t playedHere[2]; // 1 at reset
    std::uint8_t reserved3558[10];
    std::uint32_t optionWord;
    std::uint32_t sideSettings[2];
    char matchText0[34];
    char matchText1[20];
    std::uint8_t reserved3634[2];
    float matchFloat; // the online set-up forces 0 to 1.0
    std::uint16_t matchWordA;
    std::uint16_t matchWordB;
    std::uint8_t matchBytes[23];
    std::uint8_t reserved3667;
    // 3668..3707: the controls block that command 23 and the online set-up
    // replace; its first 28 bytes are the controller-assignment block.
    // Per controller slot the user-profile number of its person (the
    // controller + 1 by default, 0 free); the controller assignment reads
    // its bit 1 as a position preference.
    std::uint8_t slotFlags[12];
    std::uint8_t slotBytes[12];       // per controller slot: the terminal holding it
    std::uint32_t activeControllers;  // low 16 bits the active-slot mask; 28-31 kept at reset
    std::uint8_t slotControllers[12]; // 6 at reset
    // Registration handle of the block's field table; run-time only, never
    // taken from a file or a peer.
    std::uint32_t fieldTableHandle;
    std::uint8_t teamStats[2][92]; // +2 goals for, +4 goals against (16-bit)
    GamePlayerStats playerStats[2][20];
    std::uint8_t stars[3]; // player indices 0..39 (team x 20 + record)
    std::uint8_t statsByte;
    std::uint8_t overtimePlayed;
    std::uint8_t shootout;
    std::uint16_t logCount;
    GameLogEntry log[256];
    std::uint8_t controllerProfiles[12][284]; // user-profile records, side x 6 + position
    std::uint32_t statsTableHandle;           // run-time only, like fieldTableHandle
};

static_assert(sizeof(GameData) == 10164);
static_assert(offsetof(GameData, team) == 0);
static_assert(offsetof(GameData, setupFlags) == 3408);
static_assert(offsetof(GameData, sliders) == 3412);
static_assert(offsetof(GameData, savedFileKind) == 3428);
static_assert(offsetof(GameData, word3432) == 3432);
static_assert(offsetof(GameData, saveSlot) == 3436);
static_assert(offsetof(GameData, saveText) == 3440);
static_assert(offsetof(GameData, localTerminal) == 3482);
static_assert(offsetof(GameData, gameType) == 3483);
static_assert(offsetof(GameData, gameMode) == 3484);
static_assert(offsetof(GameData, seed) == 3488);
static_assert(offsetof(GameData, periodSeconds) == 3492);
static_assert(offsetof(GameData, savedGameMode) == 3498);
static_assert(offsetof(GameData, connectionMode) == 3500);
static_assert(offsetof(GameData, teamIndex) == 3503);
static_assert(offsetof(GameData, colours) == 3508);
static_assert(offsetof(GameData, playedHere) == 3556);
static_assert(offsetof(GameData, optionWord) == 3568);
static_assert(offsetof(GameData, sideSettings) == 3572);
static_assert(offsetof(GameData, matchText0) == 3580);
static_assert(offsetof(GameData, matchText1) == 3614);
static_assert(offsetof(GameData, matchFloat) == 3636);
static_assert(offsetof(GameData, matchWordA) == 3640);
static_assert(offsetof(GameData, matchWordB) == 3642);
static_assert(offsetof(GameData, matchBytes) == 3644);
static_assert(offsetof(GameData, slotFlags) == 3668);
static_assert(offsetof(GameData, slotBytes) == 3680);
static_assert(offsetof(GameData, activeControllers) == 3692);
static_assert(offsetof(GameData, slotControllers) == 3696);
static_assert(offsetof(GameData, fieldTableHandle) == 3708);
static_assert(offsetof(GameData, teamStats) == 3712);
static_assert(offsetof(GameData, playerStats) == 3896);
static_assert(offsetof(GameData, stars) == 4696);
static_assert(offsetof(GameData, statsByte) == 4699);
static_assert(offsetof(GameData, overtimePlayed) == 4700);
static_assert(offsetof(GameData, shootout) == 4701);
static_assert(offsetof(GameData, logCount) == 4702);
static_assert(offsetof(GameData, log) == 4704);
static_assert(offsetof(GameData, controllerProfiles) == 6752);
static_assert(offsetof(GameData, statsTableHandle) == 10160);

// The set-up part that travels to online peers whole.
constexpr std::size_t kGameSetupBytes = offsetof(GameData, teamStats);
constexpr std::uint32_t kSavedFileHighlight = 0x484C4954; // "TILH" in memory order

extern GameData g_GameData;

// Zeroes the block and sets its reset values (the run-time handles are kept:
// they belong to this process, not to the match).
void GAMEDATA_Reset(GameData* data);

// Rink type 1 or 2 of the option word (bits 17-18): the 4800-wide rink.
inline bool GAMEDATA_IsWideRink(const GameData& data) {
    const std::uint32_t type = (data.optionWord >> 17) & 3;
    return type == 1 || type == 2;
}

// Clears and sets the duplicate-name flag of one side's players.
void TEAM_MarkDuplicateNames(int side);
void GAMEDATA_MarkDuplicateNames(GameData* data, int side);

// Writes the block whole; the run-time handles are written as 0.
bool GAMEDATA_Write(const GameData& data, const char* path);
// Reads a block written by GAMEDATA_Write; a file of another size changes
// nothing. The run-time handles of `data` are kept.
bool GAMEDATA_Read(GameData* data, const char* path);
// Accepts a set-up part received from a peer (kGameSetupBytes) that passes
// GAMEDATA_SetupFault and asks for no resumed save or highlight (a peer does
// not choose a file to start from); the registration handle stays this
// process's own. Anything else changes nothing.
bool GAMEDATA_ApplySetup(GameData* data, const void* bytes, std::size_t size);

// The largest team art code (team code 2): ten times it plus a uniform
// variant (0..15) still fits a signed 32-bit uniform number.
constexpr std::uint32_t GAMEDATA_MAX_TEAM_ART = (0x7FFFFFFFu - 15u) / 10u;

// Checks of a set-up part that came from outside (a file, a peer) before
// anything indexes with it: null when it holds, else what is wrong.
const char* GAMEDATA_SetupFault(const GameData& data);
// The stars (player indices 0..39, 0xFF none) and the match-log count (at
// most its 256 entries), wherever a copy of them is read from.
const char* GAMEDATA_StarsFault(const std::uint8_t stars[3], std::uint32_t logcount);
// Both, for a whole settings block read from a file.
const char* GAMEDATA_SettingsFault(const GameData& data);
