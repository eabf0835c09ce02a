/*
 * Owns the global blocks of the match's state and the small accessors that read and change them.
 * MATCHSTATE_Reset clears g_MatchBlocks, while MATCHSTATE_Release puts the side state and puck
 * possession back to their defaults, so neither covers everything. Play counts as stopped through
 * either of two sources, the stoppage flag and the rule event's play state, and clearing the flag
 * alone need not make play live.
 */
#include "cmn/ai/matchstate.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/onicetables.h"

#include <cstring>

MatchBlocks g_MatchBlocks;
MatchSideState g_MatchSide;
CPuckPossession g_PuckPossession;

void MATCHSTATE_Reset() {
    MatchState& m = MATCH();
    RulesBlock& r = RULES();
    std::uint32_t actorreg;
    // The last four bytes of actorglob and the two registrations must outlive the memset below, so
    // they are saved here and written back after it.
    std::memcpy(&actorreg, m.actorglob + sizeof m.actorglob - 4, 4);
    const std::uint32_t reg = m.registration;
    const std::uint32_t rulesreg = r.registration;
    std::memset(&g_MatchBlocks, 0, sizeof g_MatchBlocks);
    std::memcpy(m.actorglob + sizeof m.actorglob - 4, &actorreg, 4);
    m.registration = reg;
    r.registration = rulesreg;
    // Zero is a real handle, the first player of team 0, so the cleared words would name him if
    // they were not set to -1.
    r.fighthandle[0] = r.fighthandle[1] = -1;
    // Handles stand where the blocks held pointers: their "none" is -1.
    m.ruleplayer = m.shooter = -1;
    r.carrier = r.previouscarrier = -1;
    r.possessionTeam = r.possessionCoach = r.defendingCoach = -1;
    r.defendFrame = 1;
    r.ruleevent.puckframe = r.ruleevent.pendingteam = r.ruleevent.offsideplayer = -1;
    AI_ClearOnIceTables();
}

void MATCHSTATE_Release() {
    g_MatchSide = MatchSideState();
    g_PuckPossession = CPuckPossession();
}

bool GAME_IsPlayStopped() {
    return MATCH().stoppage != 0 || RULES().ruleevent.playstate == 1;
}
bool GAME_IsPlayLive() {
    return !GAME_IsPlayStopped();
}
void GAME_SetStoppage() {
    MATCH().stoppage = 1;
    MATCH().refereeplaced = 0; // the coming face-off's puck is not placed yet
}
void GAME_ClearStoppage() {
    MATCH().stoppage = 0;
}
// Leaves out the rule event's play state, so it can be false while GAME_IsPlayStopped is true.
bool GAME_IsStoppageFlagSet() {
    return MATCH().stoppage != 0;
}
bool GAME_IsShootout() {
    return MATCH().period == 255;
}
int GAME_GetEndsFlag() {
    return MATCH().endsflag;
}
void GAME_SetRulePlayer(std::int32_t handle) {
    MATCH().ruleplayer = handle;
}
std::int32_t GAME_GetRulePlayer() {
    return MATCH().ruleplayer;
}
void GAME_SetShooter(std::int32_t handle) {
    MATCH().shooter = handle;
}
std::int32_t GAME_GetShooter() {
    return MATCH().shooter;
}

// Other kinds, 0 among them, are ignored, so this setter cannot clear a recorded stoppage.
void GAME_SetInjuryStoppage(std::int32_t kind) {
    if (kind >= 1 && kind <= 3)
        g_MatchSide.injurystoppage = kind;
}
std::int32_t GAME_GetInjuryStoppage() {
    return g_MatchSide.injurystoppage;
}

std::int32_t SHOOTOUT_GetAttemptCount() {
    return MATCH().attempts;
}
void SHOOTOUT_SetAttemptCount(std::int32_t n) {
    MATCH().attempts = static_cast<std::int16_t>(n);
    MATCH().shootingside = static_cast<std::int8_t>(n % 2); // keeps the sign: -1 gives -1
}
void SHOOTOUT_NextAttempt() {
    MatchState& m = MATCH();
    ++m.attempts;
    // The side follows the parity of the count: from -1 the first step gives attempt 0 and side 0,
    // the next attempt 1 and side 1.
    m.shootingside = static_cast<std::int8_t>(m.attempts % 2);
}
// Overrides the side without touching the count; the next SHOOTOUT_NextAttempt derives it from the
// parity again.
void SHOOTOUT_SetSide(std::int32_t side) {
    MATCH().shootingside = static_cast<std::int8_t>(side);
}
std::int32_t SHOOTOUT_GetSide() {
    return MATCH().shootingside;
}

std::int32_t FIGHT_GetCount() {
    return MATCH().fightcount;
}
void FIGHT_IncCount() {
    ++MATCH().fightcount;
}
void FIGHT_ResetCount() {
    MATCH().fightcount = 0;
}

std::int32_t GAME_GetFightHandle(int side) {
    return side == 0 || side == 1 ? RULES().fighthandle[side] : -1;
}
void GAME_SetFightHandle(int side, std::int32_t value) {
    if (side == 0 || side == 1)
        RULES().fighthandle[side] = value;
}

void GAME_IncShotCounter() {
    ++MATCH().shotcounter;
}
std::int32_t GAME_GetShotCounter() {
    return MATCH().shotcounter;
}

void GAME_RecordLastTouch(const Skater* actor) {
    if (!actor)
        return;
    // Only the low byte of the handle is kept, so the stored value lies in 0 to 255; the -1 for no
    // touch comes from GAME_ClearLastTouch.
    g_MatchSide.lasttouch = static_cast<std::int16_t>(static_cast<std::uint8_t>(actor->handle));
    // Truncation toward zero, as the conversion does.
    g_MatchSide.lasttouchx = static_cast<std::int16_t>(actor->position[0]);
    g_MatchSide.lasttouchz = static_cast<std::int16_t>(actor->position[2]);
}
void GAME_ClearLastTouch() {
    g_MatchSide.lasttouch = -1;
}
std::int32_t GAME_GetLastTouchHandle() {
    return g_MatchSide.lasttouch;
}

// Without a puck the answer is -2 and the stored owner is not consulted.
std::int32_t GAME_GetPuckOwner() {
    return PUCK_Get() ? g_MatchSide.puckowner : -2;
}
