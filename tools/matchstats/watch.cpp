#include "matchstats/watch.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/onice.h"
#include "cmn/ai/core/rinkshape.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/events/eventrecords.h"
#include "cmn/ai/events/shotevent.h"
#include "cmn/ai/flowstate.h"
#include "cmn/ai/match/faceoff.h"
#include "cmn/ai/match/foul.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/match/rules.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/rink.h"
#include "cmn/ai/team/offence/cpass.h"
#include "cmn/gameinterface/gamedata.h"
#include "lib/platform/core/lebytes.h"

#include <cmath>
#include <cstring>

namespace {

// Event callbacks are plain functions: the one watch of this process.
MatchWatch* gWatch = nullptr;

int TeamOf(std::int32_t handle) {
    const Skater* s = SKATER_Get(handle);
    return s && (s->team == 0 || s->team == 1) ? s->team : -1;
}

template <class T> T Payload(const MatchEvent* e) {
    T t{};
    if (e->args)
        std::memcpy(&t, e->args, sizeof t);
    return t;
}

std::int32_t Arg(const MatchEvent* e, int i) {
    if (!e->args)
        return -1;
    std::int32_t v;
    std::memcpy(&v, static_cast<const std::uint8_t*>(e->args) + 4 * i, 4);
    return v;
}

// How far a point lies outside the boards (negative inside): a rectangle of
// the rink's size with rounded corners.
float OutsideBoards(float x, float z) {
    const RinkDimensions& r = AIARENA_Get();
    const float qx = std::fabs(x) - (r.halfwidth - RINK_CORNER_RADIUS);
    const float qz = std::fabs(z) - (r.halflength - RINK_CORNER_RADIUS);
    if (qx > 0 && qz > 0)
        return std::sqrt(qx * qx + qz * qz) - RINK_CORNER_RADIUS;
    return std::fmax(std::fabs(x) - r.halfwidth, std::fabs(z) - r.halflength);
}

bool Finite3(const float* v) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

const std::int32_t kEvents[] = {
    EV_SAVE,          EV_FACEOFF_COMPLETE, EV_GOAL,          EV_DRAW_WON,
    EV_HIT,           EV_PENALTY,          EV_PASS,          EV_PASS_RECEIVED,
    EV_ICING_PENDING, EV_OFFSIDE_RAISED,   EV_STOPPAGE_CALL, EV_ICING_TOUCH,
    EV_ICING_CLEARED, EV_OFFSIDE_CLEARED};
// The other two endings of a pass besides its reception.
const std::int32_t kPassEndings[] = {EV_PASS_INTERCEPTED, EV_PASS_LOST};

// The rules send their cleared events in live play when the call goes away,
// and again at the next face-off for a call that was whistled.
bool LivePlay() {
    return GAMESTATE_Get() == GAME_STATE_LIVE && !GAME_IsPlayStopped();
}

} // namespace

MatchWatch::MatchWatch(std::uint32_t seed) {
    figures_.seed = seed;
    gWatch = this;
}

MatchWatch::~MatchWatch() {
    if (gWatch == this)
        gWatch = nullptr;
}

void MatchWatch::OnEvent(const MatchEvent* e) {
    if (!gWatch)
        return;
    MatchFigures& f = gWatch->figures_;
    const auto count = [&f](int team, std::int32_t TeamFigures::*field) {
        if (team == 0 || team == 1)
            ++(f.team[team].*field);
    };
    switch (e->id) {
    case EV_SAVE:
        count(TeamOf(Payload<SaveEvent>(e).goalie), &TeamFigures::saves);
        break;
    case EV_FACEOFF_COMPLETE:
        ++f.faceoffs;
        break;
    case EV_GOAL: {
        const GoalRecord g = Payload<GoalRecord>(e);
        if (g.team < 2)
            ++gWatch->goalEvents_[g.team][g.shootout ? 1 : 0];
        break;
    }
    case EV_DRAW_WON:
        count(TeamOf(Payload<FaceoffWonEvent>(e).handle), &TeamFigures::faceoffsWon);
        break;
    case EV_HIT: {
        const HitRecord h = Payload<HitRecord>(e);
        count(TeamOf(h.hitter), &TeamFigures::hits);
        if (h.type >= 2 && h.type <= 7) // level -1 arrives as 255
            count(TeamOf(h.hitter), &TeamFigures::heavyHits);
        // A body check's hit: the hitter is still in his check.
        const SAIControl* c =
            h.hitter >= 0 && h.hitter < 40 ? AI_GetControlRecord(h.hitter) : nullptr;
        if (c && (c->flags & AICTL_BODY_CHECK)) {
            count(TeamOf(h.hitter), &TeamFigures::bodyChecks);
            gWatch->checkHitter_ = h.hitter;
        }
        break;
    }
    case EV_PENALTY: {
        const InfractionRecord r = Payload<InfractionRecord>(e);
        count(r.team, &TeamFigures::penalties);
        // The foul test judges a check's hit as it lands.
        const std::int32_t offender = std::int32_t((r.bits >> 1) & 63);
        if (gWatch->checkHitter_ >= 0 && offender == gWatch->checkHitter_)
            count(r.team, &TeamFigures::checkPenalties);
        break;
    }
    case EV_LINE_CHANGE:
        count(Arg(e, 0), &TeamFigures::lineChanges);
        break;
    case EV_PASS:
        count(TeamOf(Payload<PassEvent>(e).passer), &TeamFigures::passes);
        break;
    case EV_PASS_RECEIVED:
        count(Payload<PassReceivedEvent>(e).team, &TeamFigures::passesReceived);
        break;
    case EV_PASS_INTERCEPTED:
        count(TeamOf(Arg(e, 1)), &TeamFigures::passesIntercepted);
        break;
    case EV_PASS_LOST:
        count(Payload<PassLostEvent>(e).team, &TeamFigures::passesLost);
        break;
    case EV_ICING_PENDING:
        ++f.icingsRaised;
        break;
    case EV_OFFSIDE_RAISED:
        ++f.offsidesRaised;
        break;
    case EV_ICING_TOUCH:
        if (Arg(e, 0) < 0) // called at the line, without a pending icing
            ++f.icingsRaised;
        break;
    case EV_ICING_CLEARED:
        f.icingsWavedOff += LivePlay();
        break;
    case EV_OFFSIDE_CLEARED:
        f.offsidesCleared += LivePlay();
        break;
    case EV_STOPPAGE_CALL:
        if (Arg(e, 1) == RULE_ICING)
            count(TeamOf(Arg(e, 0)), &TeamFigures::icingsWhistled);
        else if (Arg(e, 1) == RULE_OFFSIDE)
            count(TeamOf(Arg(e, 0)), &TeamFigures::offsidesWhistled);
        // The puck or a player through a pane: the call the glass answer makes.
        else if (Arg(e, 1) == RULE_PUCK_SHOT_OUT && f.glassBroken == 0)
            f.glassBroken = gWatch->tick_ + 1;
        break;
    default:
        break;
    }
}

void MatchWatch::MatchStarted() {
    for (std::int32_t id : kEvents)
        ZRVBC_Subscribe(id, &MatchWatch::OnEvent);
    for (std::int32_t id : kPassEndings)
        ZRVBC_Subscribe(id, &MatchWatch::OnEvent);
    ZRVBC_Subscribe(EV_LINE_CHANGE, &MatchWatch::OnEvent);
}

void MatchWatch::Breached(std::int32_t kind, std::uint32_t tick, std::int32_t handle, float value,
                          float x, float z) {
    ++figures_.breaches[kind];
    if (figures_.kept < MatchFigures::kKept)
        figures_.first[figures_.kept++] = Breach{kind, tick, handle, value, x, z};
}

void MatchWatch::CheckSkaters(std::uint32_t tick) {
    bool seen[40] = {};
    const OnIceTables& table = AI_OnIce();
    for (int slot = 0; slot < 12; ++slot) {
        const std::int32_t h = table.current[slot];
        const Skater* s = h >= 0 && h < 40 ? SKATER_Get(h) : nullptr;
        if (!s)
            continue;
        if (!Finite3(s->position) || !std::isfinite(s->speed)) {
            Breached(INV_NONFINITE, tick, h, 0);
            continue;
        }
        // Players leaving the play go off through the doors; those coming on
        // walk in through them (busy on the bench's path until the walk ends).
        if (s->place != 0 || s->leaveState != 0)
            continue;
        const SAIControl* c = AI_GetControlRecord(h);
        constexpr std::uint32_t kDoorWalk = AICTL_BUSY | AICTL_ON_PATH;
        if (c && (c->flags & kDoorWalk) == kDoorWalk)
            continue;
        seen[h] = true;
        const float out = OutsideBoards(s->position[0], s->position[2]);
        const bool outside = out > MATCHWATCH_SKATER_RADIUS;
        if (outside && !outside_[h])
            Breached(INV_OUTSIDE, tick, h, out, s->position[0], s->position[2]);
        outside_[h] = outside;
    }
    for (int h = 0; h < 40; ++h)
        if (!seen[h])
            outside_[h] = false;
}

void MatchWatch::CheckPuck(std::uint32_t tick, bool live) {
    const tPuck* p = PUCK_Get();
    if (!p)
        return;
    if (!Finite3(p->position) || !Finite3(p->velocity)) {
        Breached(INV_NONFINITE, tick, -1, 0);
        return;
    }
    const float dx = p->position[0] - lastPuck_[0];
    const float dy = p->position[1] - lastPuck_[1];
    const float dz = p->position[2] - lastPuck_[2];
    std::memcpy(lastPuck_, p->position, sizeof lastPuck_);
    if (!live || p->owner >= 0 || dx * dx + dy * dy + dz * dz > 0.25f) {
        stillTicks_ = 0;
        return;
    }
    if (++stillTicks_ == MATCHWATCH_DEAD_PUCK + 1)
        Breached(INV_DEADPUCK, tick - MATCHWATCH_DEAD_PUCK, -1, 0, p->position[0], p->position[2]);
}

// Ice time, the lines sent out at stoppages and the body checks started.
void MatchWatch::CountShifts(bool live) {
    checkHitter_ = -1;
    const OnIceTables& table = AI_OnIce();
    for (int slot = 0; slot < 12 && live; ++slot) {
        const std::int32_t h = table.current[slot];
        const Skater* s = h >= 0 && h < 40 ? SKATER_Get(h) : nullptr;
        if (s && s->place == 0)
            ++figures_.iceTicks[h];
    }
    for (int side = 0; side < 2; ++side) {
        const Coach* c = COACH_Get(side);
        const std::int32_t line = c ? c->lineOnIce : -1;
        if (!live && lineOnIce_[side] >= 0 && line != lineOnIce_[side])
            ++figures_.team[side].stoppageLines;
        lineOnIce_[side] = line;
        // The power play of the tick before the goal's.
        const std::int32_t goals = c ? c->goals : 0;
        if (goals > goals_[side] && powerPlay_[side])
            ++figures_.team[side].powerPlayGoals;
        goals_[side] = goals;
    }
    for (int h = 0; h < 40; ++h) {
        const SAIControl* c = AI_GetControlRecord(h);
        const bool checking = c && (c->flags & AICTL_BODY_CHECK);
        if (checking && !checking_[h] && live)
            ++figures_.team[h / 20].checksThrown;
        checking_[h] = checking;
    }
}

// The clock only runs down inside a period, periods come in their order
// (the shoot-out after regulation or overtime), and every goal on a coach's
// books came with its goal event, but for the one the shoot-out's winner is
// given.
void MatchWatch::CheckFlow(std::uint32_t tick) {
    const MatchState& m = MATCH();
    const std::int32_t period = m.period;
    const auto order = [](std::int32_t p) { return p == 255 ? 4 : p; };
    if (period != period_ && period_ != -2) {
        const std::int32_t from = order(period_), to = order(period);
        const bool next = to == from + 1 || (to == 4 && from >= 2);
        if (!next || (period != 255 && (period < -1 || period > 3)))
            Breached(INV_PERIOD, tick, -1, float(period));
    }
    const std::int32_t clock = m.secondsleft * 100 + m.ticksleft;
    if (period >= 0 && period <= 3) {
        const bool inRange = m.secondsleft >= 0 && m.secondsleft <= 1200 && m.ticksleft >= 0;
        if (!inRange || (period == period_ && clock > clock_))
            Breached(INV_CLOCK, tick, -1, float(m.secondsleft));
    }
    period_ = period;
    clock_ = clock;
    for (int side = 0; side < 2 && !scoreReported_; ++side) {
        const Coach* c = COACH_Get(side);
        const Coach* o = COACH_Get(1 - side);
        // The shoot-out's winner is given one goal by the decision, without an event.
        const bool won = period == 255 && o && c && c->shootoutGoals > o->shootoutGoals &&
                         c->goals == goalEvents_[side][0] + 1;
        if (c && ((c->goals != goalEvents_[side][0] && !won) ||
                  c->shootoutGoals != goalEvents_[side][1])) {
            scoreReported_ = true;
            Breached(INV_SCORE, tick, -1, float(c->goals));
        }
    }
}

void MatchWatch::TickDone(std::uint32_t tick) {
    tick_ = tick;
    const std::int32_t state = GAMESTATE_Get();
    const bool live = state == GAME_STATE_LIVE;
    figures_.liveTicks += live;
    const MatchState& m = MATCH();
    if (m.period == 3)
        figures_.overtime = 1;
    if (m.period == 255) {
        figures_.shootout = 1;
        if (++shootoutTicks_ > MATCHWATCH_SHOOTOUT_CAP && !shootoutReported_) {
            shootoutReported_ = true;
            Breached(INV_SHOOTOUT, tick, -1, float(shootoutTicks_));
        }
    }
    CheckSkaters(tick);
    CheckPuck(tick, live);
    CheckFlow(tick);
    CountShifts(live);
    // A power play starts when a side is allowed more skaters than the other
    // (the penalties' count; the coach's on-ice count is not kept up).
    const Coach* c[2] = {COACH_Get(0), COACH_Get(1)};
    if (c[0] && c[1])
        for (int side = 0; side < 2; ++side) {
            const bool more = c[side]->skatersAllowed > c[1 - side]->skatersAllowed;
            if (more && !powerPlay_[side])
                ++figures_.team[side].powerPlays;
            powerPlay_[side] = more;
        }
}

void MatchWatch::MatchEnded() {
    // Over means decided: by the score, else by the shoot-out.
    const Coach* c[2] = {COACH_Get(0), COACH_Get(1)};
    if (GAMESTATE_Get() == GAME_STATE_GAME_OVER && c[0] && c[1] && !scoreReported_ &&
        c[0]->goals == c[1]->goals && c[0]->shootoutGoals == c[1]->shootoutGoals)
        Breached(INV_SCORE, tick_, -1, float(c[0]->goals));
    for (int side = 0; side < 2; ++side) {
        if (const Coach* c = COACH_Get(side))
            figures_.team[side].goals = c->goals;
        figures_.team[side].shots = LE_load16(g_GameData.teamStats[side] + 16);
        // The lines as this match's set-up gives them (a league game has its own).
        const GameTeamRecord& team = g_GameData.team[side];
        const auto ticks = [&](std::uint8_t player) {
            return player < 20 ? figures_.iceTicks[side * 20 + player] : 0u;
        };
        for (int l = 0; l < 4; ++l)
            for (std::uint8_t p : team.forwardLines[l])
                figures_.forwardLineTicks[side][l] += ticks(p);
        for (int l = 0; l < 3; ++l)
            for (std::uint8_t p : team.defencePairs[l])
                figures_.defencePairTicks[side][l] += ticks(p);
    }
    for (std::int32_t id : kEvents)
        ZRVBC_Unsubscribe(id, &MatchWatch::OnEvent);
    for (std::int32_t id : kPassEndings)
        ZRVBC_Unsubscribe(id, &MatchWatch::OnEvent);
    ZRVBC_Unsubscribe(EV_LINE_CHANGE, &MatchWatch::OnEvent);
}
