// User profiles: one 284-byte record per input device (the keyboard and up to
// six pads) in USER.LOG in the user folder (FILELOC_getfolder kind 3). Records are read and written
// in place; a record written back is stored scrambled.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::int32_t USERLOG_IDENT = 525;
constexpr std::int32_t USERLOG_MAGIC = 0xBEEF;
constexpr int USERLOG_HEADERSIZE = 48;
constexpr int USERLOG_RECORDSIZE = 284;
constexpr int USERLOG_ACTIONS = 18;
constexpr int USERLOG_SLOTS = 12; // controller slots of a match, 6 per side

#pragma pack(push, 1)
struct UserLogHeader {
    std::int32_t ident;  // USERLOG_IDENT
    std::int32_t magic;  // USERLOG_MAGIC
    std::int32_t count;  // records in the file
    std::int32_t count2; // written, never read
    std::uint8_t zero[32];
};

struct UserRecord {
    std::int32_t index;  // own position in the file; 0 is the placeholder or a free slot
    std::uint16_t kind;  // 1 a profile, 2 the placeholder
    std::uint16_t flags; // bit 0 scrambled, bit 1 checksum mismatch at the last unscramble
    char name[13];
    char displayName[13];
    std::uint8_t unused[2];
    std::int32_t stats[43];                // counters; index 24 of the record is stats[15]
    std::int16_t keys[USERLOG_ACTIONS];    // DirectInput scan codes, -1 none
    std::int16_t buttons[USERLOG_ACTIONS]; // pad button masks, -1 none
    std::uint16_t device;                  // 0 keyboard, n pad n, 6 placeholder
    std::uint16_t checksum;                // 16-bit sum of bytes 0..281
};
#pragma pack(pop)
static_assert(sizeof(UserLogHeader) == USERLOG_HEADERSIZE);
static_assert(sizeof(UserRecord) == USERLOG_RECORDSIZE);
static_assert(offsetof(UserRecord, name) == 8);
static_assert(offsetof(UserRecord, stats) == 36);
static_assert(offsetof(UserRecord, keys) == 208);
static_assert(offsetof(UserRecord, buttons) == 244);
static_assert(offsetof(UserRecord, device) == 280);
static_assert(offsetof(UserRecord, checksum) == 282);

enum : std::uint16_t {
    USERLOG_SCRAMBLED = 1,
    USERLOG_BADSUM = 2,
};

// Where the profiles' pads come from (the in-game input layer installs it):
// enumerate returns the number of pads (at most 6); kind, present and name
// describe pad i. Without one no pad is known.
struct UserLogPads {
    int (*enumerate)();
    std::uint32_t (*kind)(int pad);
    bool (*present)(int pad);
    const char* (*name)(int pad);
};
void USERLOG_setpads(const UserLogPads* pads);

// True with the file open and the header read.
bool USERLOG_Open(UserLogHeader* header, std::int32_t* file);
void USERLOG_Create(int n);
// The record at index into buffer, or into a new block the caller frees with
// HEAP_free when buffer is null. Null when the index is out of range, the read
// is short, or the record is not a profile.
UserRecord* USERLOG_ReadRecord(std::int32_t index, UserRecord* buffer);
// 0 when all 284 bytes were written at the record's own index; 1 otherwise.
// The record is plain again on return.
int USERLOG_WriteRecord(UserRecord* record);
void USERLOG_AddToCounter(int slot, std::int32_t amount);
void USERLOG_Scramble(UserRecord* record);
void USERLOG_Unscramble(UserRecord* record);
std::uint16_t USERLOG_Checksum(const UserRecord* record);

// The controller slots of the match the counters go to (the match settings
// block's, slot = side * 6 + position).
void USERLOG_setslots(UserRecord* slots);

struct InputDeviceEntry {
    std::int16_t pad;      // -1 no pad
    std::uint16_t padKind; // low 16 bits of the pad's kind word
    char name[80];
};
static_assert(sizeof(InputDeviceEntry) == 84);
// 0, or -1 when no pad was found.
int SHELL_BuildInputDeviceList(InputDeviceEntry table[6]);
