// The controller set-up screen's assignment record: who plays each of the
// twelve positions (side x 6 + slot, slot 5 the goalie), the machine that
// owns it and the lock bits. The screen edits a working copy; the match
// sees it only as controller command 23, posted when the copy differs, so
// that every machine applies it on the same tick.
#pragma once

#include <cstdint>

struct ConsetAssignment {
    std::uint8_t profile[12]; // per position: the profile number playing it, 0 free
    std::uint8_t session[12]; // per position: the owning machine's session byte
    std::uint32_t flags;      // bit 16 + position: locked; the others are kept
};
static_assert(sizeof(ConsetAssignment) == 28);

constexpr std::uint32_t CONSET_LOCKBIT = 1u << 16;

// The live record of the match set-up.
ConsetAssignment CONSET_CopyLive();
// The record's 28 bytes as command 23 carries them (little-endian flags).
void CONSET_Encode(const ConsetAssignment& work, std::uint8_t (&bytes)[28]);
// Posts command 23 for side 0 when the copy differs from the live record;
// returns 1 when posted. The live record is written by the command's tick.
std::int32_t CONSET_PostChanges(const ConsetAssignment& work);
