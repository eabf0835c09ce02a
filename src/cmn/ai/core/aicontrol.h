// The control record of every handle: the flags and links of whatever action
// the actor is engaged in, and its locked two-player move.
#pragma once

#include <cstdint>

class CAIObject;
class CTwoPlayerMove;

// Control flags.
enum : std::uint32_t {
    AICTL_CONTACT_PENDING = 0x2,
    AICTL_BODY_CHECK = 0x4,
    AICTL_STICK_CHECK = 0x10,
    AICTL_BUSY = 0x40,
    AICTL_SAVE_POSE = 0x80,
    AICTL_ON_PATH = 0x100,
    AICTL_DEKE = 0x400,
    AICTL_LOCK_INITIATOR = 0x800,
    AICTL_LOCK_PARTNER = 0x1000,
    AICTL_PUCK_NEAR = 0x2000,
};

struct SAIControl {
    std::uint32_t flags = 0;
    std::uint8_t link = 0; // bit 0 linked; bits 1..7 the partner's handle, 127 none
    std::uint8_t bytes3[3] = {};
    std::uint8_t contactBytes[2] = {}; // cleared by the body-check and collision code
    std::uint32_t contactWord = 0;
    std::uint8_t stickBits = 0;  // low four bits cleared by the stick checks
    std::uint8_t checkByte = 0;  // 0 or 1, body checks
    std::int32_t animEventA = 0; // -1 whenever a state starts an animation
    std::int32_t animEventB = 0;
    std::int32_t actionStep = 0;
    std::int32_t actionKind = 0; // 0 none; 6, 7, 10 body checks, 9 stick checks
    std::int32_t actionData = 0;
    // Two-player moves by their number (TWOPLAYER_MoveAt), -1 none.
    std::int32_t lockedMoveCopy = -1; // the move last taken part in
    std::int32_t lockedMove = -1;     // set inside a locked move
    std::int32_t lockedMoveValue = 0;
    std::uint8_t lockCleared0 = 0;
    std::int32_t retireCounter = 0; // 5 after the jump over the boards
    std::uint8_t lockCleared1 = 0;
    std::int32_t aimHold = 0; // ticks during which the state machine does not re-aim
    // A locked move's board corrections kept for the next frame.
    float positionCorrection[3] = {};
    float facingCorrection = 0;
    std::uint8_t hasPositionCorrection = 0;
    std::uint8_t hasFacingCorrection = 0;
    // The body check running: its kind, octant, strength class and table row,
    // the approach's misses and coast flag, and the skater last hit.
    struct {
        std::int32_t kind = 0, octant = 0, strengthClass = 0, row = -1, misses = 0;
        std::uint8_t coast = 0, slowStart = 0, backwards = 0;
        std::int32_t lastHit = -1;
    } check;
};

// The records, one a handle (0..46); the lookup below is made thousands of
// times a tick, so inline.
namespace aicontrol_tables {
constexpr int kRecords = 47;
extern SAIControl records[kRecords];
} // namespace aicontrol_tables
inline SAIControl* AI_GetControlRecord(int handle) { // 0..46, null otherwise
    return handle >= 0 && handle < aicontrol_tables::kRecords ? &aicontrol_tables::records[handle]
                                                              : nullptr;
}
SAIControl* AI_GetControl(int handle); // the same
void AI_ClearControl(CAIObject* actor);
void AI_ClearAllControl();
// The 47 records cleared.
void AI_ResetControlRecords();
// Flag 0x800 or 0x1000, or inside a locked move.
bool AI_IsInLockedMove(const CAIObject* actor);
void AI_SetLink(CAIObject* actor, const CAIObject* partner);
void AI_ClearLink(CAIObject* actor);
void AI_BeginLockedMove(CAIObject* a, CAIObject* b, const CTwoPlayerMove* move, std::int32_t value);
// The locked move the record is inside; null outside one.
const CTwoPlayerMove* AI_LockedMove(const SAIControl* c);
// The 47 records, pointer-free, as one block of the snapshot.
SAIControl* AI_ControlRecords();
void AI_EndLockedMove(CAIObject* a, CAIObject* b, std::int32_t value);
