// Body checks: choosing a target and a check animation, and what a hit does
// when the two bodies meet. Two small data files give the check animations
// ("chkiddat.bin") and the victims' reactions ("chkreact.bin").
#pragma once

#include <cstddef>
#include <cstdint>

class CAIObject;

// One row of the check-animation file.
struct CheckRow {
    std::int32_t flags;        // animation flags of an open-ice check
    std::int32_t anim;         // the check animation
    std::int32_t contactFrame; // where the attacker meets the victim
    std::int32_t minSpeed;     // the attacker's speed needed for contact
    std::int32_t value;        // copied into the check record
};

// One reaction: class 0..5, octant 0..7, three alternatives of three words
// whose first is an animation id.
struct CheckReaction {
    std::int32_t reactionClass;
    std::int32_t octant;
    std::int32_t alternatives[3][3];
};

constexpr int CCHECK_ROWS = 39;
constexpr int CCHECK_CLASSES = 6;
constexpr int CCHECK_BUCKET = 8;
constexpr std::int32_t CCHECK_NO_REACTION = 429;
constexpr int CCHECK_FILE_REACTIONS = 309;
constexpr int CCHECK_FILE_ROWS = 310;

// Readers of the two file images; every count is bounded by the bytes
// present. The rows: at most 39 are kept; the number kept is returned. The
// reactions: a record with a class, octant or animation outside the ranges
// is skipped and a bucket keeps its first 8; the number filed is returned.
// Both replace what was loaded before.
int CCHECK_ReadRows(const std::uint8_t* data, std::size_t size);
int CCHECK_ReadReactions(const std::uint8_t* data, std::size_t size);
// The row, null when it was not loaded.
const CheckRow* CCHECK_GetRow(std::int32_t row);
// Records in a reaction bucket; -1 while it is released.
std::int32_t CCHECK_GetBucketCount(std::int32_t reactionClass);
const CheckReaction* CCHECK_GetReaction(std::int32_t reactionClass, std::int32_t i);
// The first record of bucket c with that octant, and one of its three
// alternatives at random; 429 when there is none.
std::int32_t CCHECK_PickReaction(std::int32_t reactionClass, std::int32_t octant);

// One check or one hit, built for its resolution.
struct CheckRecord {
    CAIObject* attacker = nullptr;
    CAIObject* victim = nullptr;
    std::int32_t kind = 0;         // 0..4
    std::int32_t octant = 0;       // the victim's direction from the attacker's facing
    std::int32_t pushQuadrant = 0; // attacker to victim
    std::int32_t pushOctant = 0;
    float angleToAttacker = 0; // from the victim
    float relativeAngle = 0;   // that angle against the victim's facing
    std::int32_t relativeOctant = 0;
    std::int32_t tableValue = 0;
    std::int32_t strengthClass = 0;
    std::uint8_t backwards = 0;
    std::int32_t level = 0; // -1..7
    std::int32_t lockValue = -1;
    float attackerSpeed = 0.05f;
    float victimSpeed = 0;
    float victimHeading = 0;
    std::uint8_t victimHadPuck = 0;
    std::int32_t boardsSide = -1;
    std::int32_t power = 0;
};

// What a hit was, for the report and the referee. Its bytes are the
// contact analysis block: 0 the check octant, 1 big hit, 2 heavy hit, 3
// loose-puck hit, 4 puck state, 5 possible injury (a locked move with an
// injury value), 6 from behind, 7 bit 0 boards hit, bit 1 big boards hit,
// bit 2 fast big hit.
struct CheckSummary {
    std::uint8_t bytes[8] = {};
};

// Ratings, slider and geometry of a check.
std::int32_t CCHECK_Strength(float charge, const CAIObject* attacker, const CAIObject* target);
std::int32_t CCHECK_KindFor(std::int32_t strengthClass, bool moving);
std::int32_t CCHECK_TableRow(std::int32_t kind, std::int32_t octant, bool moving);
float CCHECK_HitPower(std::int32_t kind, const CAIObject* attacker, const CAIObject* victim);
std::int32_t CCHECK_LevelFor(float power); // with the hit-power slider
bool CCHECK_IsInCheckCone(const CAIObject* a, const CAIObject* b);

bool CCHECK_Start(CAIObject* attacker, CAIObject* target, float charge);
bool CCHECK_StartOpenIce(CAIObject* attacker, float heading);
// The controlled player's check in a direction, and the computer's at a target.
bool CCHECK_TryCheck(CAIObject* attacker, float heading, float charge);
bool CCHECK_TryCheckTarget(CAIObject* attacker, CAIObject* target);
// Whether the two bodies touch now (the contact test of a running check).
bool CCHECK_ContactTest(CAIObject* attacker, CAIObject* victim);
// The hit: record, power, level, follow-through, reaction and motion; the
// summary is filled.
void CCHECK_Resolve(CAIObject* attacker, CAIObject* victim, CheckRecord* record,
                    CheckSummary* summary);
void CCHECK_VictimReaction(CheckRecord* record);
// A falling victim's step: his impact with the boards or glass when his
// fall reaches them, and the end of the fall (or, hurt, the move's injury
// animation) within the end margin.
void CCHECK_OnFallEvent(CAIObject* victim);
constexpr float CCHECK_FALL_END_MARGIN = 3.0f;
// Event 90 and the event class (the contact kind the referee judges).
std::int32_t CCHECK_Report(const CheckRecord& record, const CheckSummary& summary);
// A stopping move; nothing while he may not start one.
void CCHECK_Stop(CAIObject* actor, std::int32_t kind);

void CCHECK_Step(CAIObject* actor);

// Check data at gameplay start: the two-player move sets, then the check
// rows and the reactions from their files (a file that cannot be had leaves
// its part empty).
void CCHECK_LoadData();
// Its counterpart at teardown, beginning with the move sets.
void CCHECK_ReleaseData();

// The file's state carried from tick to tick (the fall windows), one block for the
// whole-state walk.
struct StateBlock;
StateBlock CCHECK_FallState(int index);
