// The record formats of animation-script banks: field offsets, reads through
// a record's byte-order flag, the in-place conversion of each record kind and
// the structural checks that every bank and script image passes before any
// record of it is used.
//
// A record's flag of 1 means little-endian; any other value means its
// multi-byte fields are stored reversed. Conversion reverses the fields once
// and stores 1, so a record is converted at most once.
#pragma once

#include <cstddef>
#include <cstdint>

// Opaque record types: the records are used where they lie in the image.
struct ANIMSCRIPT_HEADER;
struct DSCRIPT_HEADER;

namespace animscript {

inline std::uint8_t* Bytes(ANIMSCRIPT_HEADER* h) {
    return reinterpret_cast<std::uint8_t*>(h);
}
inline ANIMSCRIPT_HEADER* AsScript(std::uint8_t* p) {
    return reinterpret_cast<ANIMSCRIPT_HEADER*>(p);
}
inline std::uint8_t* Bytes(DSCRIPT_HEADER* h) {
    return reinterpret_cast<std::uint8_t*>(h);
}
inline DSCRIPT_HEADER* AsDirScript(std::uint8_t* p) {
    return reinterpret_cast<DSCRIPT_HEADER*>(p);
}

constexpr std::uint32_t kBankVersion = 110;

// Animation-script record.
constexpr std::size_t kScriptSize = 0;       // u32
constexpr std::size_t kScriptFlag = 4;       // u16
constexpr std::size_t kScriptMapped = 6;     // u16 mapped entity count
constexpr std::size_t kScriptEntities = 8;   // u16
constexpr std::size_t kScriptLastFrame = 10; // u16
constexpr std::size_t kScriptName = 12;      // 12 bytes
constexpr std::size_t kScriptCategory = 24;  // 12 bytes
constexpr std::size_t kScriptOrigin = 36;    // 6 x f32
constexpr std::size_t kScriptBundle = 60;    // u32, never converted
constexpr std::size_t kScriptHead = 72;

// Entity record.
constexpr std::size_t kEntitySize = 0;          // u32
constexpr std::size_t kEntityFlag = 4;          // u16
constexpr std::size_t kEntityTracks = 6;        // u16
constexpr std::size_t kEntityKind = 20;         // u8
constexpr std::size_t kEntitySubtype = 21;      // u8
constexpr std::size_t kEntityTrackFromReq = 22; // u8
constexpr std::size_t kEntityDefaultTrack = 23; // u8
constexpr std::size_t kEntityPlacement = 24;    // 6 x f32
constexpr std::size_t kEntityHead = 48;

// Track.
constexpr std::size_t kTrackSize = 0;     // u32
constexpr std::size_t kTrackFlag = 4;     // u16
constexpr std::size_t kTrackCommands = 6; // u16
constexpr std::size_t kTrackFirst = 8;    // s16
constexpr std::size_t kTrackLast = 10;    // s16
constexpr std::size_t kTrackHead = 24;

// Command.
constexpr std::size_t kCommandSize = 0;      // u32
constexpr std::size_t kCommandFlag = 4;      // u16
constexpr std::size_t kCommandDelay = 6;     // s16
constexpr std::size_t kCommandLength = 8;    // s16
constexpr std::size_t kCommandSegment = 10;  // u8
constexpr std::size_t kCommandChannels = 11; // u8
constexpr std::size_t kCommandMask = 12;     // u32
constexpr std::size_t kCommandBlock = 16;    // the data block
constexpr std::size_t kBlockHead = 4;        // u16 size, u16 flag
constexpr std::size_t kEventEntry = 8;       // u16 frame, u16 type, u8 a, u8 b, s16 c
constexpr std::size_t kStreamHead = 4;       // u16 size, u16 not interpreted
constexpr std::size_t kKeyHead = 4;          // u16 frame, u16 type

// Directed records.
constexpr std::size_t kDirScriptHead = 44;    // sequences follow
constexpr std::size_t kDirScriptName = 8;     // 32 bytes
constexpr std::size_t kCategoryHead = 40;     // category-sequence records follow
constexpr std::size_t kCategorySequences = 4; // u16
constexpr std::size_t kCategorySlots = 6;     // u16
constexpr std::size_t kCategoryName = 8;      // 32 bytes
constexpr std::size_t kCatSeqVariants = 8;    // u16
constexpr std::size_t kCatSeqChosen = 10;     // u16 (signed)
constexpr std::size_t kCatSeqName = 12;       // 32 bytes
constexpr std::size_t kCatSeqHead = 44;       // 32-byte variant names follow
constexpr std::size_t kNameSize = 32;
constexpr std::size_t kSequenceHead = 8;     // variant records follow
constexpr std::size_t kVariantShotFlag = 12; // u16
constexpr std::size_t kVariantShots = 14;    // u16
constexpr std::size_t kVariantHead = 16;     // shots follow
constexpr std::size_t kShotCategory = 4;
constexpr std::size_t kShotCue = 6;
constexpr std::size_t kShotIndex = 8;
constexpr std::size_t kShotTrack = 10;
constexpr std::size_t kShotWord = 12;
constexpr std::size_t kShotSecond = 20;
constexpr std::size_t kShotExtra2 = 22;
constexpr std::size_t kShotCategory2 = 24;
constexpr std::size_t kShotIndex2 = 28;
constexpr std::size_t kShotTrack2 = 30;
constexpr std::size_t kShotWord2 = 32;
constexpr std::size_t kShotEvents = 40; // u32 count
constexpr std::size_t kShotHead = 44;   // 4-byte events, then the s16 entity map

std::uint16_t Swap16(std::uint16_t v);
std::uint32_t Swap32(std::uint32_t v);

// Reads in the reader's order, or reversed.
std::uint16_t Read16(const std::uint8_t* p, bool reversed = false);
std::uint32_t Read32(const std::uint8_t* p, bool reversed = false);
float ReadFloat(const std::uint8_t* p);
// True when the 16-bit flag at p says the record is stored reversed.
bool Reversed(const std::uint8_t* flag);

// Structural checks, through each record's flag (converted or not). Each
// answers the record's size, or 0 and a reason when the record does not fit
// the `room` bytes it has or its parts do not fit it.
std::size_t CheckScript(const std::uint8_t* script, std::size_t room, const char** why);
std::size_t CheckCategory(const std::uint8_t* category, std::size_t room, const char** why);
std::size_t CheckDirScript(const std::uint8_t* script, std::size_t room,
                           const std::uint8_t* category, const char** why);

// In-place conversions; each does nothing when the record's flag is 1.
void ConvertScript(std::uint8_t* script);
void ConvertEntity(std::uint8_t* entity);
void ConvertTrack(std::uint8_t* track);   // and its commands
void ConvertBlock(std::uint8_t* command); // the command's data block and key streams
void ConvertDirScript(std::uint8_t* script, std::uint8_t* category);

} // namespace animscript
