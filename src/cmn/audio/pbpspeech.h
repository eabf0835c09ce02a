// The commentary's speech banks and its speech switch.
#pragma once

#include <cstdint>

#include "lib/sound/speech.h"

#include <cstddef>
#include <vector>

// One row of a channel's bank table.
struct SpeechBankEntry {
    std::uint8_t* table = nullptr; // the sample table, null when the key was not found
    // Before relocation the table's size, -1 when not found; after it the
    // scheduler's table index, -1 when none.
    std::int32_t index = -1;
    std::int32_t offset = 0;    // the audio's offset in the channel's .BIG file
    const char* user = nullptr; // the user index's data file, null for the built-in one
};

// A loaded speech index (.IDX): version, counts of kinds 1..20, entries
// {key = kind << 24 | number, table size, table offset, audio offset} sorted
// by key. A file too short for its own counts holds no entries.
struct SpeechIndex {
    std::uint8_t* data = nullptr;
    std::size_t size = 0;

    std::uint32_t Version() const;
    std::uint32_t KindCount(std::int32_t kind) const; // kinds 1..20
    std::uint32_t Entries() const;
};
// Fills the entry and returns 0, or fills {null, -1, 0} and returns -1 (no
// such key, a table size of 0, or a table outside the file).
std::int32_t SPEECHIDX_Find(const SpeechIndex& index, std::int32_t kind, std::int32_t number,
                            SpeechBankEntry* entry);
// Copies the found tables into one block and registers each with the
// scheduler; their entries then hold the copies and table indexes.
std::int32_t SPEECHIDX_Relocate(std::vector<std::uint8_t>* block, SpeechBankEntry* table,
                                std::int32_t count);

// The play-by-play channel: open (line bank, index, section counts), build
// (the bank table), close; the count of its bank table (-1 when closed).
bool PBP_OpenBanks(std::int32_t channel, bool frontend);
void PBP_LoadBanks(bool frontend);
void PBP_CloseBanks();
std::int32_t PBP_GetBankCount();
// The table index of a player's section-D name entry (player 0..39), -1 when none.
std::int32_t PBP_GetNameTableIndex(std::int32_t player);
// The player (0..39: team 0 slots 0..19, then team 1) whose spoken name the
// table of that index holds on that speech channel (the play-by-play's or
// the rink announcer's name entries); -1 for any other table.
std::int32_t PBP_NamedPlayer(std::int32_t channel, std::int32_t table);
// The play-by-play lookup: the built-in index, and the user indexes for kind 7.
std::int32_t PBP_FindBankEntry(std::int32_t kind, std::int32_t key, SpeechBankEntry* entry);

// The bank table row of a play-by-play table index; null when none.
const SpeechBankEntry* PBP_FindTableEntry(std::int32_t index);
// The two identification bytes of the play-by-play line bank; -1 when closed.
std::int32_t PBP_GetSpeechBank();
std::int32_t PBP_GetSpeechIndex();

// Tokens reach the speech scheduler only while speech is enabled.
void PBP_SetSpeechEnabled(bool enabled);
bool PBP_SpeechEnabled();
// Loads the speech banks of the front end (frontend true) or of a match; true when loaded.
bool PBP_LoadSpeechBanks(bool frontend);
void PBP_UnloadSpeechBanks();
bool PBP_SpeechBanksLoaded();
// Clears the once-per-game line flags.
void PBP_ResetOncePerGameFlags();
// A player's once-a-game line (team 0..1, slot 0..17): said already, and
// marking it said. Other teams or slots count as said.
bool PBP_IsOncePerGameSaid(std::int32_t team, std::int32_t slot);
void PBP_MarkOncePerGameSaid(std::int32_t team, std::int32_t slot);

// The announcers' channels: the rink announcer (1), the local-language
// announcer (2, Swedish, Finnish or French by the language setting) and the
// player names (3). None opens in the front end; a channel without its files
// stays closed.
bool RINKSPEECH_Open(std::int32_t channel, bool frontend);
void RINKSPEECH_Load(bool frontend);
void RINKSPEECH_Close();
std::int32_t RINKSPEECH_GetBankCount();   // 0 when closed
std::int32_t RINKSPEECH_GetSpeechIndex(); // -1 when closed
bool LOCSPEECH_Open(std::int32_t channel, bool frontend);
void LOCSPEECH_Load(bool frontend);
void LOCSPEECH_Close();
std::int32_t LOCSPEECH_GetBankCount();
std::int32_t LOCSPEECH_GetSpeechIndex();
bool PLYRSPEECH_Open(std::int32_t channel, bool frontend);
void PLYRSPEECH_Load(bool frontend);
void PLYRSPEECH_Close();
std::int32_t PLYRSPEECH_GetBankCount();
std::int32_t PLYRSPEECH_GetSpeechIndex();

// The play branches of channels 1, 2 and 3: the file offset started, -1 when
// the table index is not the channel's.
std::int32_t RINKSPEECH_Play(const SpeechPlayRecord* record);
std::int32_t LOCSPEECH_Play(const SpeechPlayRecord* record);
std::int32_t PLYRSPEECH_Play(const SpeechPlayRecord* record);
// The rink announcer's request filter: line 0xE008 only between 45 and 100
// seconds before the period ends.
std::int32_t RINKSPEECH_FilterRequest(std::int32_t line);

// Read-outs for the announcer's handlers: -1 when closed or out of range.
std::int32_t RINKSPEECH_GetTeamKey(std::int32_t team);
std::int32_t RINKSPEECH_CheckKind4(std::int32_t n);
std::int32_t RINKSPEECH_CheckKind6(std::int32_t n);
std::int32_t RINKSPEECH_CheckOpen(std::int32_t n);
std::int32_t RINKSPEECH_GetPlayerNameKey(std::int32_t speechWord);
std::int32_t RINKSPEECH_Speak();
std::int32_t LOCSPEECH_Service();
// The rule calls' channel serviced at once: 0, or -1 when closed.
std::int32_t PLYRSPEECH_Service();
// Marks again the game slices of every registered partitioned table.
void PBP_ReapplyGameSlices();
