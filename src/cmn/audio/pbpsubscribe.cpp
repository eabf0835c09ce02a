// The commentary handlers' memory, their shared helpers and their
// subscriptions to the match's broadcaster.
#include "cmn/audio/audiomgr.h"
#include "cmn/audio/commentary.h"
#include "cmn/audio/pbphandlers.h"
#include "cmn/audio/pbpmemory.h"
#include "cmn/audio/pbpspeech.h"
#include "cmn/audio/storymarks.h"
#include "cmn/audio/streamchan.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/events/eventids.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/tutorial/streamhold.h"
#include "cmn/overlays/stoppage.h"
#include "cmn/shell/settings.h"
#include "lib/platform/threads/timer.h"
#include "lib/sound/speech.h"

#include <iterator>
#include <vector>

namespace {

// Ties the commentary's handlers to the match: a table pairs event ids with callbacks, and
// subscribing registers each pair with the broadcaster and hands the stream hold and the stoppage
// picker their audio objects. The handlers share one memory object and the small pbp helpers,
// which read the clock, the settings, the coaches and the speech queue. Work that must wait goes
// through PBP_Delay into a list that PBP_ServiceDelayed runs once due. Subscribing needs the
// broadcaster to exist already; unsubscribing undoes it and drops waiting tasks.
PbpMemory gMemory;

// The stoppage picker's statistics screens are commented: a team's by line
// 205 (its value 1: the team's figures shown), a skater's by his once-a-game
// line.
class PickerAudio final : public StoppageAudio {
public:
    void TeamStatsShown(int team) override { PBP_SayLine205(1, team); }
    void SkaterStatsShown(int team, int player) override { PBP_SayOncePerGameLine(team, player); }
};
// Static because only its address is handed out; PBP_UnsubscribeHandlers takes that address back.
PickerAudio gPickerAudio;

struct Handler {
    std::int32_t id;
    MatchEventCallback callback;
};
// Subscribing and unsubscribing both walk this table, so a new row is enough to add a handler to
// both.
const Handler kHandlers[] = {
    {EV_FACEOFF_LINEDUP, PBP_OnFaceoff},
    {EV_GAME_START, PBP_OnGameStart},
    {EV_GOAL, PBP_OnGoal},
    {EV_PERIOD_FACEOFF, PBP_OnEvent32},
    {EV_STOPPAGE_CALL, PBP_OnStoppage},
    {EV_FIGHT_PAIR, PBP_OnFightStart},
    {EV_FIGHT_RESULT, PBP_OnFightEnd},
    {EV_GAME_END_HELD, PBP_OnEvent89},
    {EV_STOPPAGE_REACTION, RINKSPEECH_OnEvent20},
    {EV_PLAY_AFTER_GOAL, RINKSPEECH_OnGoal},
    {52, RINKSPEECH_OnEvent52},
    {61, RINKSPEECH_OnEvent61},
    {EV_TEAM_RESTART, RINKSPEECH_OnEvent70},
    {EV_EVENT71, RINKSPEECH_OnEvent71},
    {EV_PENALTY_LOG, RINKSPEECH_OnPenalty},
    {EV_SECOND, RINKSPEECH_OnPeriodEnd},
    {92, RINKSPEECH_OnEvent92},
    {EV_LEAGUE_END, PBP_OnGameEnd},
    {EV_DRAW_WON, PBP_OnEvent2},
    {EV_LIVE_SECOND_RULES, PBP_OnEvent18},
    {EV_SHOT_SAVED, PBP_OnEvent21},
    {EV_CLOCK_COUNTDOWN, PBP_OnClockMark},
    {EV_STOPPAGE_SUMMARY, PBP_OnEvent25},
    {EV_LINE_SET, PBP_OnLineChange},
    {EV_PASS_RECEIVED, PBP_OnEvent29},
    {EV_PASS_LOST, PBP_OnEvent30},
    {EV_PASS_INTERCEPTED, PBP_OnEvent31},
    {EV_PLAYER_SOUND, PBP_OnEvent34},
    {EV_ICING_TOUCH, PBP_OnEvent35},
    {EV_EVENT36, PBP_OnEvent36},
    {EV_LONG_LOOSE_PUCK, PBP_OnEvent38},
    {EV_EVENT40, PBP_OnEvent40},
    {EV_GOALIE_ANNOUNCE, PBP_OnGoaliePulled},
    {46, PBP_OnEvent46},
    {EV_PENALTY_SECOND, PBP_OnPowerPlayMark},
    {EV_PASS, PBP_OnPass},
    {EV_PUCK_CONTACT, PBP_OnShot},
    {EV_EVENT59, PBP_OnEvent59},
    {EV_DEFENDER_BEATEN, PBP_OnEvent66},
    {EV_MAJOR_CONTINUES, PBP_OnEvent73},
    {EV_NEXT_PENALTY, PBP_OnEvent74},
    {EV_PENALTY_RETURN, PBP_OnEvent75},
    {EV_EVENT83, PBP_OnEvent83},
    {EV_SAVE, PBP_OnSave},
    {EV_HIT, PBP_OnEvent90},
    {EV_EVENT95, PBP_OnEvent95},
    {EV_PUCK_HIT, PBP_OnEvent41},
    {EV_PUCK_IMPACT, PBP_OnEvent42},
    {33, PBP_OnEvent33},
    {EV_GOALIE_PULLED, PBP_OnEvent43},
    {101, PBP_OnEvent101},
    {EV_LESSON_TIP, PBP_OnTutorialStep11},
    {EV_LESSON_COMPLETION, PBP_OnTutorialStep12},
    {EV_LESSON_HINT, PBP_OnTutorialStep13},
};
// Set only after a full subscription, so PBP_UnsubscribeHandlers does nothing without one.
bool gSubscribed = false;

// The commentary's speech stream as the stream hold watches it.
class HoldSpeech final : public CStreamHoldSpeech {
public:
    // The stream calls all address stream 0; the others go to the speech queue.
    bool IsStreamDone() override { return AUDIO_IsStreamDone(0); }
    void StopStream() override { AUDIO_StopStream(0); }
    void FlushSpeech() override { SPEECH_flushall(); }
    bool IsStreamPlaying() override { return AUDIO_IsStreamPlaying(0); }
    bool IsSpeechStarted() override { return PBP_IsSpeechStarted(); }
    void ServiceSpeech() override { PBP_ServiceSpeech(); }
    void StartNextSpeech() override { PBP_StartNextSpeech(); }
    bool IsSpeechStreamIdle() override { return PBP_IsSpeechStreamIdle(); }
};
HoldSpeech gHoldSpeech;

// A waiting task and the timer count, on the clock of Now(), from which it may run.
struct Delayed {
    PbpTask task;
    std::int32_t due;
};
std::vector<Delayed> gDelayed;

} // namespace

// Hands out the object itself, so writes last: PBP_SayPenaltySummary sets strengthPending here and
// PBP_TakeStrengthPending later reads and clears it.
PbpMemory& PBP_Memory() {
    return gMemory;
}

namespace pbp {

std::int32_t Now() {
    return TIMER_getcount();
}

bool Colour() {
    const ShellSettings* s = SHELL_Settings();
    return s && s->colour != 0;
}

bool HoldActive() {
    return CStreamHold::IsHolding();
}

bool Stopped() {
    return GAME_IsPlayStopped();
}

// Only queues the line; SpeakNow starts it. The array behind args lives just until the calling
// statement ends, so its values must be taken during this call.
void Say(std::int32_t line, std::initializer_list<std::int32_t> args) {
    PBP_QueueSpeech(line, std::int32_t(args.size()), args.begin());
}

void SpeakNow() {
    PBP_StartNextSpeech();
}

void Flush() {
    SPEECH_flushall();
}

const std::int32_t* Args(const MatchEvent* e) {
    return e ? static_cast<const std::int32_t*>(e->args) : nullptr;
}

// Twenty handles to a team: 19 gives 0, 20 gives 1, and -1 or 40 gives -1.
std::int32_t TeamOf(std::int32_t handle) {
    return handle >= 0 && handle < 40 ? handle / 20 : -1;
}

// A missing coach counts as 0 goals, so with neither coach PBP_SayLine167 sees a level score.
std::int32_t Goals(int team) {
    const Coach* c = COACH_Get(team);
    return c ? c->goals : 0;
}

// A missing coach gives 0, which is below the 3 skaters StrengthCode needs and so yields code 0.
std::int32_t SkatersOnIce(int team) {
    const Coach* c = COACH_Get(team);
    return c ? c->skatersonice : 0;
}

} // namespace pbp

bool PBP_SubscribeHandlers() {
    if (!ZRVBC_Get())
        return false;
    for (const Handler& h : kHandlers)
        ZRVBC_Subscribe(h.id, h.callback);
    // Without it the hold never sees a held line play and gives it up.
    STREAMHOLD_SetSpeech(&gHoldSpeech);
    STOPPAGE_SetAudio(&gPickerAudio);
    gSubscribed = true;
    return true;
}

void PBP_UnsubscribeHandlers() {
    if (!gSubscribed)
        return;
    for (const Handler& h : kHandlers)
        ZRVBC_Unsubscribe(h.id, h.callback);
    STREAMHOLD_SetSpeech(nullptr);
    STOPPAGE_SetAudio(nullptr);
    gSubscribed = false;
    gDelayed.clear();
}

void PBP_ResetHandlerState() {
    gMemory = PbpMemory{};
    gDelayed.clear();
    PBP_ResetStoryMarks();
}

// A task waits at most once through this call: asking again moves its due time instead of adding
// an entry. With a delay of 60, asked at 1000 and again at 1030, it runs from 1090, not 1060.
void PBP_Delay(PbpTask task, std::int32_t delay) {
    for (Delayed& d : gDelayed)
        if (d.task == task) {
            d.due = pbp::Now() + delay;
            return;
        }
    gDelayed.push_back({task, pbp::Now() + delay});
}

void PBP_ServiceDelayed() {
    // A task may add another: run those due now from a copy.
    std::vector<Delayed> due;
    for (auto i = gDelayed.begin(); i != gDelayed.end();)
        if (pbp::Now() >= i->due) {
            due.push_back(*i);
            // erase returns the entry after the removed one, so only the other branch steps
            // forward.
            i = gDelayed.erase(i);
        } else {
            ++i;
        }
    // A task returning false goes back with its old due time, already past, so the next service
    // tries it again. One that a task adds here waits for a later service, even with a delay of 0.
    for (const Delayed& d : due)
        if (!d.task())
            gDelayed.push_back(d);
}

// Subscriptions stay in place; only remembered state and waiting tasks go.
void PBP_ResetAfterRestore() {
    AUDIO_ResetCommentState();
    PBP_ResetHandlerState();
}
