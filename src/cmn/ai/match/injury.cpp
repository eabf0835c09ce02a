/*
 * Turns a hard contact into an injury and follows it until its timer runs out. INJURY_OnContact
 * checks the match state, lets INJURY_Apply roll and write the victim's fields, then draws an
 * outcome that substitutes him, stops play later or stops it at once. INJURY_Tick counts the
 * timers down and posts a report when one reaches zero. A nonzero injuryresult on the skater links
 * these steps and bars a second injury until INJURY_ReturnPlayer clears it.
 */
#include "cmn/ai/match/injury.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/seats.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/events/cues.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/match/clock.h"
#include "cmn/ai/match/gamestate.h"
#include "cmn/ai/match/matchend.h"
#include "cmn/ai/match/refcall.h"
#include "cmn/ai/match/rules.h"
#include "cmn/ai/match/situation.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/team/linechg.h"
#include "cmn/gameinterface/gamedata.h"

namespace {

constexpr std::uint32_t kInjuriesOption = 0x1000;
constexpr std::uint32_t kStatusMask = 0xFFu << 20; // location 20-24, severity 25-27

// Outcomes by rolled result (2, 3) and a draw of 4.
constexpr std::int32_t kOutcome[2][4] = {{2, 2, 2, 1}, {2, 2, 2, 3}};

std::int32_t Severity(std::int32_t result) {
    return result == 3 ? 4 : 3;
}

GamePlayerStats* StatsOf(const Skater* s) {
    if (s->handle < 0 || s->handle >= 40)
        return nullptr;
    // Handles run through both teams, so handle 27 gives team 1, record 7.
    return &g_GameData.playerStats[s->handle / 20][s->handle % 20];
}

bool GameGoesOn() {
    // Both 1 and 2 count as going on. The call is more than a query: in a shoot-out it may credit
    // the deciding goal.
    return GAMEFLOW_CheckPeriodEnd(0) != 0;
}

} // namespace

std::int32_t INJURY_Roll(Skater* victim, std::int32_t strength) {
    if (GAME_GetInjuryStoppage() != 0 || victim->faceoffrole == 0 || strength < 17)
        return 0;
    if (LINECHG_IsChanging())
        return 0;
    const std::int32_t d =
        AIUTIL_Random(static_cast<std::int32_t>(AI_GetTuning().injurychance & 0xFFFF));
    // A higher current[16] lowers the limit: 60 gives (110 - 60) / 10 = 5, so a draw of 6 or more
    // leaves the player unhurt.
    if ((110 - victim->current[16]) / 10 < d)
        return 0;
    // Harder hits shift the roll towards 3: strength 60 gives 3 on draws below 20, and the minimum
    // of 17 on draws below 5.
    return AIUTIL_Random(100) < strength / 3 ? 3 : 2;
}

std::int32_t INJURY_Apply(Skater* victim, std::int32_t strength) {
    const std::int32_t r = INJURY_Roll(victim, strength);
    if (r != 0) {
        AI_HideCrowdActor();
        victim->injurylocation = 1 + AIUTIL_Random(17);
        victim->injurytimer = 100 + AIUTIL_Random(100);
        g_MatchSide.injuries = 1;
        if (GamePlayerStats* st = StatsOf(victim)) {
            // The old location and severity are cleared before the new ones are merged in, or bits
            // of both would mix. Location 5 with result 3 writes 5 at bit 20 and 4 at bit 25.
            st->flags = (st->flags & ~kStatusMask) |
                        static_cast<std::uint32_t>(victim->injurylocation) << 20 |
                        static_cast<std::uint32_t>(Severity(r)) << 25;
        }
        SITUATION_SetLastInjured(victim->handle);
    }
    // Written even when the roll gives 0, so the field holds the latest result.
    victim->injuryresult = r;
    return r;
}

int INJURY_OnContact(Skater* checker, Skater* victim, const ContactRecord& contact) {
    if (!checker || !victim || !contact.analysis[5] || !GameGoesOn())
        return 0;
    if (CLOCK_GetSecondsLeft() == 0 && CLOCK_GetTicks() == 0)
        return 0;
    if (!(GAMEOPT_GetWord() & kInjuriesOption) || victim->injuryresult != 0 ||
        !AI_IsTeamAvailable(victim->team))
        return 0;
    const HitRecord hit = FOUL_GetLastHit();
    const std::int32_t r = INJURY_Apply(victim, hit.strength);
    if (r == 0)
        return 0;
    const std::int32_t outcome = kOutcome[r - 2][AIUTIL_Random(4)];
    GAME_SetInjuryStoppage(outcome);

    InjuryEvent e{};
    e.result = r;
    e.location = victim->injurylocation;
    e.status = victim->statusByte;
    e.stopped = outcome == 3 ? 1 : 0;
    e.checker = contact.checker;
    e.victim = contact.victim;
    e.kind = contact.kind;
    e.hit = hit;
    ZRVBC_DispatchPayload(EV_INJURY, &e);

    if (outcome == 1) {
        AI_SubstituteInjured(victim);
    } else {
        // 19: stop when his team touches the puck; 17: stop at once.
        RULES_SignalInfraction(victim, outcome == 2 ? RULE_INJURY_DELAYED : RULE_INJURY, 0);
        AI_MarkLeavePlay(victim);
        CUE_Post(
            CueInjuryScene{victim->handle, victim->injurylocation, checker->handle, Severity(r)});
    }
    victim->injuryoutcome = outcome;
    return 1;
}

void INJURY_Tick() {
    if (!GameGoesOn() || CLOCK_GetSecondsLeft() == 0 || !GAME_IsPlayLive())
        return;
    // Timers move only on a round ten of the displayed seconds, so a timer of 100 needs 100 such
    // steps, not 100 ticks.
    if (CLOCK_GetTenths() != 0 || CLOCK_GetTickPercent() != 0 ||
        CLOCK_GetDisplaySeconds() % 10 != 0)
        return;
    for (int handle = 0; handle < 40; ++handle) {
        Skater* s = SKATER_Get(handle);
        // The first test keeps a finished timer from going below zero, so the report is posted
        // once, on the step from 1 to 0.
        if (s->injurytimer <= 0 || --s->injurytimer != 0)
            continue;
        CUE_Post(CueInjuryReport{s->team, handle % 20, s->injurylocation, s->injuryresult});
        if (s->injuryresult != 1)
            continue;
        INJURY_ReturnPlayer(s);
    }
}

void INJURY_ReturnPlayer(Skater* s) {
    if (!s)
        return;
    s->injuryresult = 0;
    s->injuryoutcome = 0;
    s->place = 1;
    s->status = 1;
    AIOBJ_SendOffIce(s, 1);
    if (s->rolestate == 3) {
        s->rolestate = 0;
        s->rolepending = 1;
    }
}

std::int32_t INJURY_CaptionCount() {
    return 0;
}

bool INJURY_CaptionRecord(std::int32_t index, InjuryCaptionRecord* out) {
    (void)out;
    return index >= 0 && index < INJURY_CaptionCount();
}
