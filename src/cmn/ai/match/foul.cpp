/*
 * Decides whether a resolved contact costs the checker a penalty and, if so, which one. FOUL_Judge
 * tries the penalty shot first, then compares a call chance, built from the contact, the checker's
 * rating and the match situation, with a threshold that the penalties setting lowers. A chance
 * that reaches the threshold goes on to FOUL_ChoosePenalty, which draws the kind and hands it to
 * the referee's call.
 */
#include "cmn/ai/match/foul.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/match/ctrlassign.h"
#include "cmn/ai/match/refcall.h"
#include "cmn/ai/match/rules.h"
#include "cmn/ai/match/situation.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/rink.h"
#include "cmn/ai/stats.h"
#include "cmn/ai/team/defence/nd_defense.h"
#include "cmn/gameinterface/gamedata.h"

#include <cstring>

namespace {

// Level 0 switches off both the penalty shot and the ordinary call.
int PenaltiesLevel() {
    return static_cast<int>(GAMEOPT_Field(GAMEOPT_GetWord(), 6, 3));
}

// 2 or 3 while a delayed call against team 0 or 1 is pending.
bool DelayedCallAgainst(int team) {
    return RULES().ruleevent.playstate == team + 2;
}

// Depth along the given attack direction. Two players compare correctly only when both are read
// with the same direction.
float FrameZ(const Skater* s, int direction) {
    float x, z;
    AI_ToAttackFrame(direction, s->position[0], s->position[2], &x, &z);
    return z;
}

// The victim is far from the puck: beyond 384, or beyond 1536 when he last
// touched it.
bool FarFromPuck(const Skater* victim) {
    const tPuck* puck = PUCK_Get();
    // Without a puck the victim counts as near, which gives the lower base chance.
    if (!puck)
        return false;
    const float limit = GAME_GetLastTouchHandle() == victim->handle ? 1536.0f : 384.0f;
    return AIUTIL_DistSq(victim->position, puck->position) > limit * limit;
}

} // namespace

HitRecord FOUL_GetLastHit() {
    HitRecord r;
    // Copied byte for byte, so HitRecord must keep the layout of the stored event.
    std::memcpy(&r, EVENT_GetLast90(), sizeof r);
    return r;
}

// Adds a base for the contact to a weight scaled by the checker's rating, then multiplies in the
// match situation. With kind 5 from the front, a victim at speed 50, subkind 0 and a scaled rating
// of 0.5, that is 0.1295 + (0.15 + 0.68) * 0.134, about 0.241 before the factors.
float FOUL_GetCallChance(const ContactRecord& contact, int injury) {
    const Skater* checker = SKATER_Get(contact.checker);
    const Skater* victim = SKATER_Get(contact.victim);
    if (!checker || !victim)
        return 0.0f;
    const float w = contact.subkind <= 1 ? 0.134f : contact.subkind <= 3 ? 0.144f : 0.15f;
    const float r = Skater::GetRatingScaled(checker, 14, 0);
    float b;
    // The order of the tests matters: once this branch and the next have run, a kind 5 that is
    // left came from the front.
    if (contact.kind == 4 && !contact.behind) {
        b = 0.13f;
    } else if (contact.behind && (contact.kind == 4 || contact.kind == 5)) {
        // Both read in the victim's frame: he is ahead of the checker.
        const int dir = victim->attackdirection;
        b = FrameZ(victim, dir) > FrameZ(checker, dir) + 96.0f ? 0.13f : 0.12f;
    } else if (contact.kind == 5) {
        b = victim->speed > 40.0f ? 0.1295f : 0.111f;
    } else if (contact.kind == 6) {
        b = !contact.behind && FarFromPuck(victim) ? 0.125f : 0.113f;
    } else {
        b = !contact.behind && FarFromPuck(victim) ? 0.127f : 0.112f;
    }
    float chance = b + (r * 0.3f + 0.68f) * w;
    if (injury)
        chance *= 1.07f;
    const Coach* own = COACH_Get(checker->team);
    const Coach* other = COACH_Get(1 - checker->team);
    if (own && other && own->skatersAllowed < other->skatersAllowed)
        chance *= 0.95f;
    const int mode = g_GameData.gameMode;
    if (mode >= 5 && mode <= 8)
        chance *= 0.98f;
    const std::int16_t period = MATCH().period;
    // The last branch also takes the shoot-out, whose period number is 255.
    if (period == 2)
        chance *= 0.972f;
    else if (period > 2)
        chance *= 0.955f;
    if (!GAME_IsPlayLive())
        chance *= 0.97f;
    // Leaves only the random shift that FOUL_Judge adds, so a second call against the same team
    // needs a threshold close to zero.
    if (DelayedCallAgainst(checker->team))
        chance *= 0.0f;
    return chance;
}

void FOUL_ChoosePenalty(const ContactRecord& contact, const HitRecord& lasthit) {
    Skater* checker = SKATER_Get(contact.checker);
    if (!checker)
        return;
    const std::int32_t p = AIUTIL_Random(100);
    std::int32_t kind;
    switch (contact.kind) {
    case 1:
        kind = p < 50 ? 29 : 23;
        break;
    case 2:
        kind = p < 85 ? 24 : 29;
        break;
    case 4:
        kind = p < 10 ? 22 : 26;
        break;
    case 5:
        kind = 25;
        break;
    case 6:
        kind = 32;
        break;
    default:
        kind = 23;
        break;
    }
    // For a victim met from the front who was not the last to touch the puck, the kind is
    // replaced: 25, 26 and 32 become 34, 36 and 35, and the rest become 27, whatever was drawn
    // above.
    if (!contact.behind && GAME_GetLastTouchHandle() != contact.victim)
        kind = kind == 25 ? 34 : kind == 26 ? 36 : kind == 32 ? 35 : 27;
    std::int32_t flags;
    // With flagb set, 25 draws in 100 leave the ordinary call for 31, or for the split call 30
    // when flaga is set and a second draw falls below 10. The tests short-circuit, so the number
    // of random draws depends on the flags.
    if (!lasthit.flagb || AIUTIL_Random(100) >= 25) {
        flags = PENALTY_SINGLE;
        if (lasthit.flagc && AIUTIL_Random(100) < 25)
            kind = 21;
    } else if (lasthit.flaga && AIUTIL_Random(100) < 10) {
        flags = PENALTY_NOREPEAT | PENALTY_SPLIT;
        kind = 30;
    } else {
        flags = PENALTY_SINGLE;
        kind = 31;
    }
    // The pair is in place before the call goes out.
    if (flags & PENALTY_SPLIT)
        SITUATION_SetFoulPair(contact.checker, contact.victim);
    REFCALL_Call(checker, kind, flags);
}

// The checker is only tested for null; the spot depends on the victim alone. All bounds are
// exclusive.
bool FOUL_IsPenaltyShotSpot(const Skater* checker, const Skater* victim) {
    if (!checker || !victim)
        return false;
    const float z = FrameZ(victim, victim->attackdirection);
    if (!(z > RINK_BLUELINE + 360.0f && z < RINK_GOALLINE - 960.0f))
        return false;
    const BreakawayCounts& counts = TEAMAI_GetBreakawayCounts();
    if (counts.attackers != 0 || counts.defenders != 0)
        return false;
    const float x = victim->position[0];
    if (!(x < 576.0f && x > -576.0f))
        return false;
    // The net at the end he attacks: positive z when attackdirection is nonzero.
    const float netz = victim->attackdirection ? RINK_GOALLINE : -RINK_GOALLINE;
    const float net[3] = {0.0f, 0.0f, netz};
    return CAIObject::GetOctantTo(AIOBJ_Get(victim->handle), net) == 0;
}

bool FOUL_AwardPenaltyShot(Skater* checker, Skater* victim, const ContactRecord& contact) {
    if (!checker || !victim || AI_IsGoalie(checker) || AI_IsGoalie(victim))
        return false;
    if (PenaltiesLevel() == 0 || contact.kind != 4 || !contact.behind)
        return false;
    if (!FOUL_IsPenaltyShotSpot(checker, victim))
        return false;
    FOUL_GrantPenaltyShot(checker, victim);
    return true;
}

void FOUL_GrantPenaltyShot(Skater* checker, Skater* victim) {
    if (!checker || !victim)
        return;
    // Shooter and side are set before the infraction and the events, so listeners find them in
    // place.
    GAME_SetShooter(victim->handle);
    SHOOTOUT_SetSide(victim->team);
    RULES_SignalInfraction(checker, RULE_PENALTY_SHOT, 0);
    ZRVBC_BroadcastEvent(EV_STOPPAGE_CALL, checker->handle, 33);
    const std::uint8_t award[2] = {static_cast<std::uint8_t>(victim->team),
                                   static_cast<std::uint8_t>(victim->handle)};
    ZRVBC_DispatchPayload(EV_PENALTY_AWARD, award);
    CTRLASSIGN_SetAttemptControllers(victim->handle, checker->handle);
    checker->recovery = 50;
    STATS_CountPenaltyShot(victim->team);
}

int FOUL_Judge(Skater* checker, const ContactRecord& contact, int injury) {
    const int level = PenaltiesLevel();
    if (level == 0 || !checker)
        return 0;
    // Comes before the chance is worked out, so a contact that earns a penalty shot never also
    // draws a penalty here.
    if (FOUL_AwardPenaltyShot(checker, SKATER_Get(contact.victim), contact))
        return 1;
    const float chance = FOUL_GetCallChance(contact, injury);
    const AITuning& t = AI_GetTuning();
    // A higher level lowers the bar: with foulstep 0.1 and foulbase 0.5, level 1 needs 0.4 and
    // level 2 needs 0.3.
    const float threshold = 1.0f - static_cast<float>(level) * t.foulstep - t.foulbase;
    const float noise = static_cast<float>(AIUTIL_Random(8) - 4) * 0.01f;
    if (chance + noise < threshold)
        return 0;
    FOUL_ChoosePenalty(contact, FOUL_GetLastHit());
    return 1;
}
