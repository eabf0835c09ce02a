/*
 * Turns match events into story events. STORYHOOKS_Subscribe registers the handlers in kHooks;
 * each copies what it needs of the payload into a StoryEventRecord, works out the subjects
 * concerned and the event numbers from scores, goalie figures or the clock, and posts them to the
 * storyteller. Handlers share state on the storyteller, such as the phase and the latches that
 * keep saves and checks from being told repeatedly. The milestone functions at the end add the
 * league's totals to this match's figures and start stories for players close to a mark.
 */
#include "cmn/storyteller2/storyhooks.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/clockstate.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aistate.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/events/eventrecords.h"
#include "cmn/ai/events/shotevent.h"
#include "cmn/ai/match/injury.h"
#include "cmn/ai/match/matchend.h"
#include "cmn/ai/matchstate.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/shell/gametimer.h"
#include "cmn/storyteller2/storyteller.h"
#include "lib/platform/core/lebytes.h"

#include <cstddef>
#include <cstring>

namespace {

CStoryteller& S() {
    return CStoryteller::Get();
}

// Subject lookups give -1 when there is nobody to tell, and such posts are dropped here, so
// handlers need not check each lookup.
void Post(std::int32_t subject, std::int32_t event, const StoryEventRecord& r) {
    if (subject >= 0)
        S().PostEvent(subject, event, &r);
}

std::int32_t Team(int side) {
    return side == 0 || side == 1 ? S().teamsubject[side] : -1;
}
std::int32_t GoalieOf(int side) {
    return side == 0 || side == 1 ? S().goaliesubject[side] : -1;
}
std::int32_t Subject(std::int32_t handle) {
    return S().SubjectOfHandle(handle);
}

// The payload's copy; events sent with arguments carry their four words.
StoryEventRecord Record(const MatchEvent* e, std::int32_t bytes) {
    // An event without args gives an empty record, whose reads all return 0.
    return StoryEventRecord::Of(e ? e->args : nullptr, bytes);
}

// Null for an unknown player and for handles from 40 up, since the two sides cover 0 to 39 in
// blocks of 20.
const GamePlayerStats* StatsOf(std::int32_t handle) {
    const Skater* s = SKATER_Get(handle);
    return s && handle < 40 ? s->stats : nullptr;
}

// A goalie's goals and shots against in this match.
void Against(std::int32_t handle, std::int32_t* goals, std::int32_t* shots) {
    *goals = *shots = 0;
    if (const GamePlayerStats* st = StatsOf(handle)) {
        *goals = st->goalsAgainst;
        *shots = st->goals | st->assists << 8;
    }
}

// No shots counts as a perfect 1.0, which also avoids dividing by zero.
float SavedShare(std::int32_t goals, std::int32_t shots) {
    return shots > 0 ? 1.0f - float(goals) / float(shots) : 1.0f;
}

// The goal record's milestone bytes (92..99: handle, statistic, entry,
// distance), which the match leaves empty: the storyteller fills its own copy
// with the scorer's nearest goal milestone, or his points' when nearer.
void FillMilestone(StoryEventRecord& r, std::int32_t scorer) {
    StoryMilestone m = STORY_MilestoneDistance(scorer, 0);
    const StoryMilestone points = STORY_MilestoneDistance(scorer, 2);
    // Points replace goals only when strictly nearer, so a tie keeps the goal milestone. A
    // negative distance means none was found.
    if (points.distance >= 0 && (m.distance < 0 || points.distance < m.distance))
        m = points;
    std::uint8_t* at = r.data + offsetof(GoalRecord, zero92);
    LE_store32(at, std::uint32_t(m.handle));
    at[4] = std::uint8_t(m.statistic);
    at[5] = std::uint8_t(m.entry);
    LE_store16(at + 6, std::uint16_t(m.distance));
}

// Posts in a fixed order under a burst limit of 1, so an instance that has acted on one of these
// events ignores the later ones: the order of the posts decides which wins. The limit is lifted at
// the end.
void OnGoal(const MatchEvent* e) { // 22
    CStoryteller& s = S();
    if (!s.active || !e || !e->args)
        return;
    StoryEventRecord r = Record(e, sizeof(GoalRecord));
    GoalRecord g;
    std::memcpy(&g, e->args, sizeof g);
    FillMilestone(r, g.scorerhandle8);
    const int S_ = g.team & 1, C = 1 - S_;
    // Clips pinned earlier are let go before the goal's posts, so the cues these queue find the
    // clip table empty.
    s.engine.ReleaseClips();
    s.phase = 2;
    // Saved after FillMilestone, so the kept copy has the milestone bytes too.
    std::memcpy(s.lastgoal, r.data, sizeof s.lastgoal);
    s.engine.ResetBurst();
    // Must follow ResetBurst, which sets the limit back to 0.
    s.engine.SetBurstLimit(1);
    Post(GoalieOf(C), 6, r);
    if (g.goaliehandle8 != 0xFF) {
        std::int32_t goals, shots;
        Against(g.goaliehandle8, &goals, &shots);
        // Four goals on 19 shots (0.79) adds event 11; four on 21 (0.81) does not.
        if (goals > 3 && SavedShare(goals, shots) < 0.8f)
            Post(GoalieOf(C), 11, r);
    }
    const Coach* own = COACH_Get(S_);
    const Coach* other = COACH_Get(C);
    // The scoring side's lead, with a missing coach counted as 0. At 5-1, d is 4: the scoring team
    // gets 88, 1 and 2, the other team 87, 5 and 6. At d = -4 they get 89 and 2, and 4 and 6.
    const std::int32_t d = (own ? own->score : 0) - (other ? other->score : 0);
    Post(Team(S_), d >= -2 ? 88 : 89, r);
    if (d > 3)
        Post(Team(S_), 1, r);
    if (d > 2)
        Post(Team(C), 87, r);
    Post(Team(C), d >= -3 ? 5 : 4, r);
    Post(Subject(g.scorerhandle8), 21, r);
    Post(Team(S_), 2, r);
    Post(Team(C), 6, r);
    for (std::int32_t a : {g.assist1, g.assist2})
        Post(Subject(a), 47, r);
    // Comes after events 21 and 47, so a milestone story started here is not moved by the goal
    // that brought the player near the mark.
    STORY_CheckMilestones(g.scorerhandle8);
    for (std::int32_t a : {g.assist1, g.assist2})
        STORY_CheckMilestones(a);
    Post(s.gamesubject, 21, r);
    s.engine.ResetBurst();
}

void OnStoppageSummary(const MatchEvent* e) { // 25
    if (S().active)
        Post(S().gamesubject, 31, Record(e, 36));
}

void OnInjury(const MatchEvent* e) { // 45
    CStoryteller& s = S();
    if (!s.active || !e || !e->args)
        return;
    StoryEventRecord r = Record(e, sizeof(InjuryEvent));
    // The player hurt (the record's victim word, not a byte of its hit copy).
    const std::int32_t subject = Subject(r.Word(offsetof(InjuryEvent, victim) / 4));
    if (subject < 0)
        return;
    // Story 14 is started at the player's first injury, so that the event below has an instance to
    // move; later injuries reuse it.
    if (!s.engine.Runs(subject, 14))
        s.engine.StartStory(subject, 14);
    // Bytes 12 and 13 choose one of four events: both set gives 67, only 12 clear 68, only 13
    // clear 69, both clear 70.
    Post(subject, 67 + (r.Byte(12) == 0 ? 1 : 0) + (r.Byte(13) == 0 ? 2 : 0), r);
}

void OnPenalty(const MatchEvent* e) { // 49
    CStoryteller& s = S();
    if (!s.active || !e || !e->args)
        return;
    StoryEventRecord r = Record(e, 72);
    // Once more than 330 timer units have passed since the time in word 9, byte 33 takes the value
    // of byte 32. Done before the copy to last49, so the kept record and the posted one agree.
    if (g_ZRVTimer.m_sim.GetRaw() - r.Word(9) > 330)
        r.data[33] = r.data[32];
    std::memcpy(s.last49, r.data, sizeof s.last49);
    Post(s.gamesubject, 30, r);
}

void OnPuckContact(const MatchEvent* e) { // 57
    if (!S().active)
        return;
    const StoryEventRecord r = Record(e, 52);
    // Word 2 holds the handle of the player; he hears of the contact before the game does.
    Post(Subject(r.Word(2)), 22, r);
    Post(S().gamesubject, 22, r);
}

void OnFightPair(const MatchEvent* e) { // 68
    CStoryteller& s = S();
    if (!s.active)
        return;
    const StoryEventRecord r = Record(e, 16);
    // A negative best[0] means no pair is set. The record must name the two in the same order as
    // best.
    if (s.best[0] >= 0 && r.Word(0) == s.best[0] && r.Word(1) == s.best[1]) {
        Post(Subject(s.best[0]), 57, r);
        Post(Subject(s.best[1]), 57, r);
    }
    Post(s.gamesubject, 79, r);
}

void OnFightResult(const MatchEvent* e) { // 69
    CStoryteller& s = S();
    if (!s.active)
        return;
    const StoryEventRecord r = Record(e, 28);
    // The same pair test as in OnFightPair, but this record holds the handles in words 2 and 3.
    // The game gets 81 for that pair ahead of the 80 posted for any result.
    if (s.best[0] >= 0 && r.Word(2) == s.best[0] && r.Word(3) == s.best[1]) {
        Post(Subject(s.best[0]), 58, r);
        Post(Subject(s.best[1]), 58, r);
        Post(s.gamesubject, 81, r);
    }
    Post(s.gamesubject, 80, r);
}

void OnMajorContinues(const MatchEvent*) { // 73
    S().periodphase = 2;
}
void OnPenaltyReturn(const MatchEvent*) { // 75
    S().periodphase = 1;
}

// The savetold latch lets the full set of events out once; OnPeriodSummary clears it. With the
// clock running the first save tells goalie, shooter and shooting team. After that only the
// shooting team's 43 is posted, and only while the clock is stopped.
void OnSave(const MatchEvent* e) { // 88; the gameplay draw is storydraw's
    CStoryteller& s = S();
    if (!s.active || !e || !e->args)
        return;
    s.phase = 1;
    const StoryEventRecord r = Record(e, sizeof(SaveEvent));
    SaveEvent save;
    std::memcpy(&save, e->args, sizeof save);
    // Handles 0 to 19 belong to side 0 and 20 up to side 1, so a goalie handle of 38 means side 1.
    const int side = save.goalie >= 20 ? 1 : 0;
    const Coach* coach = COACH_Get(side);
    const Skater* goalie = coach ? coach->goalieInNet : nullptr;
    if (goalie && !s.savetold) {
        if (!CLOCK_IsStopped()) {
            Post(GoalieOf(side), 12, r);
            Post(GoalieOf(side), 13, r);
            // 255 in the shooter field means no shooter.
            if (save.shooter != 255)
                Post(Subject(save.shooter), 51, r);
            Post(GoalieOf(side), 17, r);
        }
        Post(Team(1 - side), 43, r);
        s.savetold = 1;
    } else if (goalie && CLOCK_IsStopped()) {
        Post(Team(1 - side), 43, r);
    }
}

void OnHit(const MatchEvent* e) { // 90
    CStoryteller& s = S();
    if (!s.active || !e || !e->args)
        return;
    const StoryEventRecord r = Record(e, sizeof(HitRecord));
    HitRecord hit;
    std::memcpy(&hit, e->args, sizeof hit);
    // A reaction that always qualifies; the reactions that qualify by
    // chance need the simulation's draw, which the match does not take.
    const CAIObject* hit_ = AIOBJ_Get(hit.hit);
    const std::int32_t anim = hit_ ? AI_GetCurrentAnim(hit_).id : -1;
    const CAIObject* hitter = AIOBJ_Get(hit.hitter);
    // Needs one of two reactions in the player hit, the hitter still in a locked move, and no
    // check counted or told yet. checktold then blocks further ones until OnPeriodSummary clears
    // it.
    if ((anim == 624 || anim == 625) && hitter && AI_IsInLockedMove(hitter) && s.checks < 1 &&
        !s.checktold) {
        s.checktold = 1;
        Post(Subject(hit.hitter), 101, r);
    }
}

void OnPeriodSummary(const MatchEvent* e) { // 104
    CStoryteller& s = S();
    if (!s.active)
        return;
    const StoryEventRecord r = Record(e, 20);
    // Opens the latches used by OnSave and OnHit again for the next stretch of play.
    s.checks = s.checktold = s.savetold = 0;
    s.engine.ReleaseClips();
    // A nonzero result sends the summary to the game; otherwise it goes to the team named by the
    // low bit of byte 0.
    if (GAMEFLOW_CheckPeriodEnd(0) != 0)
        Post(s.gamesubject, 76, r);
    else
        Post(Team(r.Byte(0) & 1), 77, r);
}

void OnLateGame(const MatchEvent* e) { // 105
    if (!S().active)
        return;
    const StoryEventRecord r = Record(e, 16);
    // Only a record whose first word is 0 is passed on, and then to both goalies.
    if (r.Word(0) != 0)
        return;
    Post(GoalieOf(0), 18, r);
    Post(GoalieOf(1), 18, r);
}

// Posts 65 and then a verdict on the goalie now in net, under a burst limit of 1, so an instance
// that acted on 65 ignores the verdict.
void OnGoalieChange(const MatchEvent* e) { // 106
    CStoryteller& s = S();
    if (!s.active || !e || !e->args)
        return;
    const StoryEventRecord r = Record(e, 3);
    const int side = r.Byte(0) & 1;
    const Coach* coach = COACH_Get(side);
    s.engine.ResetBurst();
    s.engine.SetBurstLimit(1);
    if (coach && coach->goalieInNet && GoalieOf(side) >= 0) {
        Post(GoalieOf(side), 65, r);
        std::int32_t goals, shots;
        Against(coach->goalieInNet->handle, &goals, &shots);
        // Tested in order: up to 2 goals gives 64, more than 8 gives 60, then a saved share above
        // 0.95 gives 63, else 62. Three goals on 70 shots (0.957) is 63, three on 30 (0.9) is 62.
        std::int32_t ev = 62;
        if (goals <= 2)
            ev = 64;
        else if (goals > 8)
            ev = 60;
        else if (SavedShare(goals, shots) > 0.95f)
            ev = 63;
        Post(GoalieOf(side), ev, r);
    }
    // Lifts the limit before the game hears of the change.
    s.engine.ResetBurst();
    Post(s.gamesubject, 85, r);
}

void OnShootoutAttempt(const MatchEvent* e) { // 107
    if (S().active)
        Post(S().gamesubject, 99, Record(e, 6));
}

void OnPenaltyAward(const MatchEvent* e) { // 108
    if (!S().active)
        return;
    const StoryEventRecord r = Record(e, 2);
    Post(Team(r.Byte(0) & 1), 42, r);
}

void OnStars(const MatchEvent* e) { // 109
    if (S().active)
        Post(S().gamesubject, 78, Record(e, 24));
}

void OnStoryCueEvent(const MatchEvent* e) { // 103
    if (e && e->args)
        STORYHOOK_OnStoryCue(static_cast<const std::int32_t*>(e->args));
}

struct Hook {
    std::int32_t id;
    MatchEventCallback callback;
};
// Subscribing and unsubscribing both walk this table, so a handler added here is registered and
// removed in matching pairs.
constexpr Hook kHooks[] = {
    {EV_GOAL, OnGoal},
    {EV_STOPPAGE_SUMMARY, OnStoppageSummary},
    {EV_INJURY, OnInjury},
    {EV_PENALTY, OnPenalty},
    {EV_PUCK_CONTACT, OnPuckContact},
    {EV_FIGHT_PAIR, OnFightPair},
    {EV_FIGHT_RESULT, OnFightResult},
    {EV_MAJOR_CONTINUES, OnMajorContinues},
    {EV_PENALTY_RETURN, OnPenaltyReturn},
    {EV_SAVE, OnSave},
    {EV_HIT, OnHit},
    {EV_STORY_CUE, OnStoryCueEvent},
    {EV_PERIOD_SUMMARY, OnPeriodSummary},
    {EV_LATE_GAME, OnLateGame},
    {EV_GOALIE_CHANGE, OnGoalieChange},
    {EV_SHOOTOUT_ATTEMPT, OnShootoutAttempt},
    {EV_PENALTY_AWARD, OnPenaltyAward},
    {EV_STARS, OnStars},
};

// The milestone table: {threshold, scope (0 season, 1 career), statistic}.
struct Milestone {
    std::int32_t threshold, scope, statistic;
};
// The position in this table is what StoryMilestone::entry reports and what goes into the goal
// record, so reordering rows changes the meaning of those numbers.
constexpr Milestone kMilestones[STORY_MILESTONES] = {
    {50, 0, 0},   {93, 0, 0},  {1, 1, 0},    {100, 1, 0}, {200, 1, 0}, {300, 1, 0}, {400, 1, 0},
    {500, 1, 0},  {895, 1, 0}, {5000, 0, 1}, {164, 0, 1}, {300, 1, 1}, {500, 1, 1}, {700, 1, 1},
    {1000, 1, 1}, {216, 0, 2}, {5000, 1, 2}, {500, 1, 2}, {700, 1, 2}, {1000, 1, 2}};

// The league's totals of a player (group 0 season, 1 career): goals code 3,
// assists code 4, for skaters and goalies alike.
std::int32_t Total(std::int32_t handle, int group, int statistic) {
    const CGameExecutor* ex = GAMEEXEC_GetManager()->GetActiveExecutor();
    // Without an active executor the league totals count as 0, so milestones are then measured
    // from this match alone.
    if (!ex)
        return 0;
    // Twenty handles a side, the first 18 slots skaters and the rest goalies: 25 is side 1, slot
    // 5, and 38 is side 1, slot 18.
    const int side = handle / 20, slot = handle % 20;
    const CLeagueContext& c = ex->GetContext();
    auto get = [&](int code) {
        return slot < 18 ? c.GetSkaterContext(side, slot, group, code)
                         : c.GetGoalieContext(side, slot, group, code);
    };
    return statistic == 2 ? get(3) + get(4) : get(statistic == 0 ? 3 : 4);
}

} // namespace

// The arguments name the subject by its index, not by a player handle, and the event comes second.
// An index outside the table is ignored.
void STORYHOOK_OnStoryCue(const std::int32_t* args) {
    CStoryteller& s = S();
    if (!s.active || !args)
        return;
    const StoryEventRecord r = StoryEventRecord::Of(args, 16);
    const std::int32_t subject = args[0];
    if (subject >= 0 && subject < std::int32_t(s.engine.subjects.size()))
        Post(subject, args[1], r);
}

void STORYHOOKS_Subscribe() {
    for (const Hook& h : kHooks)
        ZRVBC_Subscribe(h.id, h.callback);
}

void STORYHOOKS_Unsubscribe() {
    // Does nothing once the broadcaster is gone, as there is then nothing to unsubscribe from.
    if (!ZRVBC_Get())
        return;
    for (const Hook& h : kHooks)
        ZRVBC_Unsubscribe(h.id, h.callback);
}

// Filters a side's 18 skaters by two ratings, skips those out of the game, and takes the highest
// sum of three more. Equal sums keep the lower slot; null when nobody qualifies.
const Skater* STORY_FindBestSkater(int side) {
    const Skater* best = nullptr;
    int top = -1;
    for (int n = 0; n < 18; ++n) {
        const Skater* s = SKATER_Get(side * 20 + n);
        if (!s || Skater::GetRating(s, 13, 1) != 53 || Skater::GetRating(s, 11, 0) <= 80)
            continue;
        if (s->place == 4 && s->outOfGame)
            continue;
        const int score =
            Skater::GetRating(s, 5, 0) + Skater::GetRating(s, 4, 0) + Skater::GetRating(s, 0, 0);
        if (score > top) {
            top = score;
            best = s;
        }
    }
    return best;
}

bool STORY_IsMilestoneGame() {
    const int t = g_GameData.gameType;
    return (t == 1 || t == 3 || t == 4 || t == 5) && g_GameData.gameMode == 4;
}

// Finds the nearest mark not yet passed, counting league totals plus this match. With 48 season
// and 130 career goals, the season mark of 50 is 2 away and the career mark of 200 is 70 away, so
// the result is distance 2, entry 0. Goalies and unknown statistics get the untouched default.
StoryMilestone STORY_MilestoneDistance(std::int32_t handle, std::int32_t statistic) {
    StoryMilestone m;
    const GamePlayerStats* st = StatsOf(handle);
    if (!st || handle % 20 >= 18 || statistic < 0 || statistic > 2)
        return m;
    m.handle = handle;
    m.statistic = statistic;
    const std::int32_t now = statistic == 0   ? st->goals
                             : statistic == 1 ? st->assists
                                              : st->goals + st->assists;
    const std::int32_t season = Total(handle, 0, statistic) + now;
    const std::int32_t career = Total(handle, 1, statistic) + now;
    for (int i = 0; i < STORY_MILESTONES; ++i) {
        if (kMilestones[i].statistic != statistic)
            continue;
        const std::int32_t left =
            kMilestones[i].threshold - (kMilestones[i].scope ? career : season);
        // A mark reached exactly counts as distance 0, one already passed is skipped, and on a tie
        // the earlier row stays.
        if (left >= 0 && (m.distance < 0 || left < m.distance)) {
            m.distance = left;
            m.entry = i;
        }
    }
    return m;
}

// Starts a story for goals, assists or points when the player is 1 to 3 short of a mark. One away
// posts the kind's first event and two away its second; at three the story only starts. A kind
// that already runs for him is not started again.
void STORY_CheckMilestones(std::int32_t handle) {
    CStoryteller& s = S();
    const std::int32_t subject = Subject(handle);
    if (!s.active || subject < 0 || !STORY_IsMilestoneGame())
        return;
    const StoryEventRecord empty;
    struct Kind {
        std::int32_t story, statistic, one, two;
    };
    for (const Kind& k : {Kind{10, 0, 50, 49}, Kind{9, 1, 46, 45}, Kind{11, 2, 53, 52}}) {
        if (s.engine.Runs(subject, k.story)) {
            if (k.story == 11)
                return;
            continue;
        }
        const std::int32_t d = STORY_MilestoneDistance(handle, k.statistic).distance;
        if (d < 1 || d > 3)
            continue;
        s.engine.StartStory(subject, k.story);
        if (d == 1)
            Post(subject, k.one, empty);
        else if (d == 2)
            Post(subject, k.two, empty);
    }
}
