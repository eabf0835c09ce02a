// What every snapshot holds, in walk order, and the field tables of the
// records. The match's records are pointer-free (handles are 32-bit words), so
// a record of the AI core that has no table of its own yet is kept whole as
// raw bytes, its handle fields named so that a loaded save can be checked.
#include "cmn/ai/aiservices.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/milestone.h"
#include "cmn/gameinterface/gamedata.h"

namespace {

// Bits 0 and 1, one for each visitor value (1 << 0 | 1 << 1). Every row in the tables below
// carries it, so both values select the same rows.
constexpr std::uint32_t kMask = 3; // saved by visitors of values 0 and 1

// Bytes of T before member m, and from the end of m to the end of T.
#define FIELD_UPTO(T, m)                                                                           \
    FieldDesc {                                                                                    \
        FIELD_BLOCK, kMask, 0, std::uint32_t(offsetof(T, m))                                       \
    }
// The length comes from sizeof(T), so members added after m and tail padding are picked up without
// touching the table. For CPuckPossession and carrier, 4 bytes at offset 0, this gives offset 4
// and 12 of the 16 bytes: both frame counters and the team.
#define FIELD_REST(T, m)                                                                           \
    FieldDesc {                                                                                    \
        FIELD_BLOCK, kMask, std::uint32_t(offsetof(T, m) + sizeof(T::m)),                          \
            std::uint32_t(sizeof(T) - offsetof(T, m) - sizeof(T::m))                               \
    }

// Offset inside one team record; the rows below add the start of the team array, and the second
// adds one whole GameTeamRecord to reach the same word of the other team.
constexpr std::uint32_t kWordD = offsetof(GameTeamRecord, wordD);
const FieldDesc kGameDataFields[] = {
    {FIELD_INT, kMask, std::uint32_t(offsetof(GameData, team)) + kWordD, 4},
    {FIELD_INT, kMask, std::uint32_t(offsetof(GameData, team) + sizeof(GameTeamRecord)) + kWordD,
     4},
};

// Offsets count from the start of GameData, as in the table above, because both walk entries hand
// out the same object.
const FieldDesc kStatsFields[] = {
    FIELD(GameData, teamStats, FIELD_BLOCK, kMask),
    FIELD(GameData, playerStats, FIELD_BLOCK, kMask),
    FIELD(GameData, stars, FIELD_BLOCK, kMask),
    FIELD(GameData, statsByte, FIELD_CHAR, kMask),
    FIELD(GameData, overtimePlayed, FIELD_CHAR, kMask),
    FIELD(GameData, shootout, FIELD_CHAR, kMask),
    FIELD(GameData, logCount, FIELD_SHORT, kMask),
    FIELD(GameData, log, FIELD_BLOCK, kMask),
};

// The AI bookkeeping area in its three blocks.
const FieldDesc kMatchStateFields[] = {
    FIELD(MatchState, shooter, FIELD_SKATER, kMask),
    FIELD(MatchState, ruleplayer, FIELD_SKATER, kMask),
    FIELD(MatchState, faceoff, FIELD_BLOCK, kMask),
    {FIELD_BLOCK, kMask, offsetof(MatchState, aibook), 1500},
    {FIELD_BLOCK, kMask, offsetof(MatchState, aibook) + 1500, 40},
    {FIELD_BLOCK, kMask, offsetof(MatchState, aibook) + 1540, 28},
    FIELD(MatchState, draw, FIELD_BLOCK, kMask),
    {FIELD_INT, kMask, offsetof(MatchState, aiword), 4},
    {FIELD_INT, kMask, offsetof(MatchState, aiword) + 4, 4},
    FIELD(MatchState, reserved0, FIELD_INT, kMask),
    FIELD(MatchState, framecounter, FIELD_INT, kMask),
    FIELD(MatchState, randomstate, FIELD_INT, kMask),
    FIELD(MatchState, shotcounter, FIELD_INT, kMask),
    FIELD(MatchState, secondsleft, FIELD_SHORT, kMask),
    FIELD(MatchState, ticksleft, FIELD_SHORT, kMask),
    FIELD(MatchState, period, FIELD_SHORT, kMask),
    FIELD(MatchState, periodsplayed, FIELD_SHORT, kMask),
    FIELD(MatchState, attempts, FIELD_SHORT, kMask),
    FIELD(MatchState, reserved1, FIELD_SHORT, kMask),
    FIELD(MatchState, reserved2, FIELD_BLOCK, kMask),
    FIELD(MatchState, startbytes, FIELD_BLOCK, kMask),
    FIELD(MatchState, endsflag, FIELD_CHAR, kMask),
    FIELD(MatchState, ctrlassign, FIELD_CHAR, kMask),
    FIELD(MatchState, stoppage, FIELD_CHAR, kMask),
    FIELD(MatchState, afterwhistle, FIELD_CHAR, kMask),
    FIELD(MatchState, shootoutstarted, FIELD_CHAR, kMask),
    FIELD(MatchState, clockstopped, FIELD_CHAR, kMask),
    FIELD(MatchState, shootingside, FIELD_CHAR, kMask),
    FIELD(MatchState, fightcount, FIELD_CHAR, kMask),
};
// Adding or dropping a row breaks the build until this number is changed too. The three aibook
// rows must add up to the whole area: 1500 + 40 + 28 = 1568. fightword, actorglob and registration
// have no row here.
static_assert(sizeof kMatchStateFields / sizeof kMatchStateFields[0] == 29);

// ACTOR_GLOB, all but its last word (the run-time registration).
const FieldDesc kActorGlobFields[] = {
    {FIELD_BLOCK, kMask, 0, sizeof(MatchState::actorglob) - 4},
};

// A 32-bit skater handle at a byte offset.
constexpr FieldDesc SkaterAt(std::size_t offset) {
    // The shift binds tighter than the or, so the type word is FIELD_SKATER with 4, the size in
    // bytes, placed from bit 8 up.
    return FieldDesc{FIELD_SKATER | 4u << 8, kMask, std::uint32_t(offset), 4};
}

// The rules block, all but its run-time registration.
constexpr std::size_t kOffside =
    offsetof(RulesBlock, ruleevent) + offsetof(RuleEventBlock, offsideplayer);
// The rows meet without a gap. With ruleevent at 8 and offsideplayer 24 bytes into it, kOffside is
// 32: raw bytes 8 to 31, the handle at 32 to 35, then 1064 - 32 - 4 = 1028 raw bytes that end just
// before registration. The fight handles lie in that raw tail.
const FieldDesc kRulesFields[] = {
    FIELD(RulesBlock, carrier, FIELD_SKATER, kMask),
    FIELD(RulesBlock, previouscarrier, FIELD_SKATER, kMask),
    {FIELD_BLOCK, kMask, offsetof(RulesBlock, ruleevent),
     kOffside - offsetof(RulesBlock, ruleevent)},
    SkaterAt(kOffside),
    {FIELD_BLOCK, kMask, kOffside + 4, offsetof(RulesBlock, registration) - kOffside - 4},
};

// One raw block, so handles inside a Skater are not marked as such, and a pointer member would be
// stored as a bare address that means nothing after a load.
const FieldDesc kSkaterFields[] = {
    {FIELD_BLOCK, kMask, 0, sizeof(Skater)},
};

constexpr std::size_t kLine = offsetof(Coach, line);
// Rows run in ascending offset and cover the whole Coach. Word n of line lies at kLine + 4n, so
// word 2 is at kLine + 8 and word 12 at kLine + 48.
const FieldDesc kCoachFields[] = {
    FIELD_UPTO(Coach, line),
    {FIELD_BLOCK, kMask, kLine, 8}, // line words 0, 1
    SkaterAt(kLine + 8),            // words 2..9: the line-up slots
    SkaterAt(kLine + 12),
    SkaterAt(kLine + 16),
    SkaterAt(kLine + 20),
    SkaterAt(kLine + 24),
    SkaterAt(kLine + 28),
    SkaterAt(kLine + 32),
    SkaterAt(kLine + 36),
    {FIELD_BLOCK, kMask, kLine + 40, 8}, // words 10, 11
    SkaterAt(kLine + 48),                // words 12, 13: the face-off line-up
    SkaterAt(kLine + 52),
    FIELD(Coach, goalieinnet, FIELD_SKATER, kMask),
    SkaterAt(offsetof(Coach, touchers)),
    SkaterAt(offsetof(Coach, touchers) + 4),
    SkaterAt(offsetof(Coach, touchers) + 8),
    SkaterAt(offsetof(Coach, onice)),
    SkaterAt(offsetof(Coach, onice) + 4),
    SkaterAt(offsetof(Coach, onice) + 8),
    SkaterAt(offsetof(Coach, onice) + 12),
    SkaterAt(offsetof(Coach, onice) + 16),
    SkaterAt(offsetof(Coach, onice) + 20),
    SkaterAt(offsetof(Coach, onice) + 24),
    SkaterAt(offsetof(Coach, onice) + 28),
    FIELD_REST(Coach, onice),
};
// The rows above spell out their offsets by hand and hold only for these sizes: 14 words, 3
// touchers and 8 on-ice handles of 4 bytes each.
static_assert(sizeof(Coach::line) == 56 && sizeof(Coach::touchers) == 12 &&
              sizeof(Coach::onice) == 32);
// The members must follow each other without padding, or bytes between them would be left out of
// the snapshot.
static_assert(offsetof(Coach, goalieinnet) == kLine + 56 &&
              offsetof(Coach, touchers) == kLine + 60 && offsetof(Coach, onice) == kLine + 72);

// Three rows cover all of tPuck; only the owner is told apart from raw bytes.
const FieldDesc kPuckFields[] = {
    FIELD_UPTO(tPuck, owner),
    FIELD(tPuck, owner, FIELD_AIOBJECT, kMask),
    FIELD_REST(tPuck, owner),
};

// Kept next to the blocks: last touch, the puck-owner pair, the injury
// stoppage; and the possession tracker.
const FieldDesc kMatchSideFields[] = {
    FIELD(MatchSideState, lasttouch, FIELD_AIOBJECT, kMask),
    FIELD(MatchSideState, lasttouchx, FIELD_SHORT, kMask),
    FIELD(MatchSideState, lasttouchz, FIELD_SHORT, kMask),
    FIELD(MatchSideState, puckowner, FIELD_AIOBJECT, kMask),
    FIELD(MatchSideState, previousowner, FIELD_AIOBJECT, kMask),
    FIELD(MatchSideState, injurystoppage, FIELD_INT, kMask),
};
const FieldDesc kPossessionFields[] = {
    FIELD(CPuckPossession, carrier, FIELD_SKATER, kMask),
    FIELD_REST(CPuckPossession, carrier),
};

// Every accessor takes an index to fit the walk's function pointer; those for single objects
// ignore it.
void* GameDataObject(int) {
    return &g_GameData;
}
void* MatchStateObject(int) {
    return &MATCH();
}
void* ActorGlobObject(int) {
    return MATCH().actorglob;
}
void* RulesObject(int) {
    return &RULES();
}
// Here the index matters: it is the skater handle, and the walk row gives their number.
void* SkaterObject(int i) {
    return SKATER_Get(i);
}
void* CoachObject(int i) {
    return COACH_Get(i);
}
void* PuckObject(int) {
    return PUCK_Get();
}
void* MatchSideObject(int) {
    return &g_MatchSide;
}
void* PossessionObject(int) {
    return &g_PuckPossession;
}

// GameData is walked twice with different tables. ACTOR_GLOB lies inside the match state but needs
// its own row, because the match state's table leaves it out.
const SnapshotRecord kWalk[] = {
    {"GameData", 1, GameDataObject, FIELD_TABLE(kGameDataFields)},
    {"GameDynamicStats", 1, GameDataObject, FIELD_TABLE(kStatsFields)},
    {"AD", 1, MatchStateObject, FIELD_TABLE(kMatchStateFields)},
    {"ACTOR_GLOB", 1, ActorGlobObject, FIELD_TABLE(kActorGlobFields)},
    {"Rules", 1, RulesObject, FIELD_TABLE(kRulesFields)},
    {"Skater", AI_SKATER_HANDLES, SkaterObject, FIELD_TABLE(kSkaterFields)},
    {"Coach", 2, CoachObject, FIELD_TABLE(kCoachFields)},
    {"Puck", 1, PuckObject, FIELD_TABLE(kPuckFields)},
    {"MatchSide", 1, MatchSideObject, FIELD_TABLE(kMatchSideFields)},
    {"PuckPossession", 1, PossessionObject, FIELD_TABLE(kPossessionFields)},
    // Further match records: one line each, here.
};

} // namespace

const SnapshotRecord* MILESTONE_Walk(int* count) {
    // A null count is allowed for a caller that wants only the table, which is static and not to
    // be freed.
    if (count)
        *count = int(sizeof kWalk / sizeof kWalk[0]);
    return kWalk;
}
