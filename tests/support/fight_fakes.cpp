/*
 * Stands in for presentation, the animation code and the controller set-up while fight and
 * controller-assignment code runs in a test. Cues reach CueLog, which sorts them into the
 * instance's lists; AI calls reach OnAICall by name, and a play request there also starts the
 * animation on the actor's record. The test then calls StepAnimations once per tick to move the
 * frames on. FAKE_PlaceLines and FAKE_SetControllers write to the match state directly and need no
 * instance.
 */
#include "support/fight_fakes.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/onice.h"
#include "cmn/ai/core/shoot_machine.h"
#include "cmn/ai/core/twoplayeranim.h"
#include "cmn/ai/events/cues.h"
#include "cmn/ai/match/ctrlassign.h"
#include "cmn/ai/match/fight.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/match/gamestate.h"
#include "cmn/shell/ctrlqueue.h"
#include "cmn/shell/settings.h"

#include <string>

namespace {
FightFakes* s_fakes = nullptr;
// Kept outside the fake because FAKE_SetControllers can be called without one.
std::int32_t s_controllers[2] = {0, 0};

std::string Str(const char* text, std::int32_t a) {
    return text + std::to_string(a);
}

// Presentation's side: what the fight and the assignment tell it.
class CueLog final : public CueWatcher {
public:
    void Posted(const TickCues& q, CueRef ref) override {
        if (!s_fakes)
            return;
        std::vector<std::string>& calls = s_fakes->calls;
        std::vector<std::string>& effects = s_fakes->effects;
        if (const CueIndicator* c = q.At<CueIndicator>(ref)) {
            // The name isn't part of the cue. It is asked for by slot as the cue arrives, and the
            // answer must be 0, 1 or 2 to index this table.
            static const char* const kNames[] = {"", "player", "profile"};
            s_fakes->indicators.push_back({c->slot, c->handle, c->possession, c->gauge, c->flags,
                                           kNames[CTRLASSIGN_IndicatorName(c->slot)]});
        } else if (const CueFightPrompt* c = q.At<CueFightPrompt>(ref)) {
            s_fakes->prompts.push_back({c->team, c->candidate, c->accepted});
        } else if (const CueSound* c = q.At<CueSound>(ref)) {
            s_fakes->sounds.push_back(c->id);
        } else if (const CueSoundEvent* c = q.At<CueSoundEvent>(ref)) {
            s_fakes->soundevents.push_back(c->event);
        } else if (const CueFightAudio* c = q.At<CueFightAudio>(ref)) {
            calls.push_back(c->on ? "audio on" : "audio off");
        } else if (const CueFightRender* c = q.At<CueFightRender>(ref)) {
            calls.push_back(Str(c->on ? "render on " : "render off ", c->handle));
        } else if (const CueGoalieFightSwitch* c = q.At<CueGoalieFightSwitch>(ref)) {
            calls.push_back(Str("goalie switch ", c->handle));
        } else if (const CueChannelMessage* c = q.At<CueChannelMessage>(ref)) {
            calls.push_back(Str("message ", c->message) + " " + std::to_string(c->argument));
        } else if (q.At<CueHideOverlays>(ref)) {
            calls.push_back("hide overlays");
        } else if (const CueCamera* c = q.At<CueCamera>(ref)) {
            // The face-off's own coverage is the match flow's, not the fight's.
            if (c->call == CameraCall::GameplayCoverage && !GAMESTATE_IsFaceoff())
                calls.push_back("coverage");
        } else if (const CueVoice* c = q.At<CueVoice>(ref)) {
            effects.push_back(Str("voice ", c->handle) + " " + std::to_string(c->kind));
        } else if (const CueContact* c = q.At<CueContact>(ref)) {
            effects.push_back(Str("contact ", c->handle));
        } else if (const CueHelmetOff* c = q.At<CueHelmetOff>(ref)) {
            effects.push_back(Str("helmet ", c->handle));
        }
    }
};
CueLog s_cuelog;

// The AI's least forms, and the animation code: a played request starts on
// the actor's record at its start frame with the fake's length.
void OnAICall(const char* call, std::int32_t handle) {
    if (!s_fakes)
        return;
    // Copied to a string so that the comparisons below look at the text and not at the pointer.
    // Names that match none of them are ignored.
    const std::string name = call;
    if (name == "AI_OthersLeaveAction") {
        s_fakes->calls.push_back("leaveaction");
    } else if (name == "AI_FightLock on" || name == "AI_FightLock off") {
        // Both calls land in one list: a lock on handle 3 is stored as {3, 1}, its release as {3,
        // 0}.
        s_fakes->locks.push_back({handle, name.ends_with("on") ? 1 : 0});
    } else if (name == "AI_FightUpdate") {
        // The map creates a missing handle at zero, so the first update counts as 1.
        ++s_fakes->aiupdates[handle];
    } else if (name == "CAIObject::PlayAnim") {
        // The request is read from the actor's record, so it must be filled in before the trace
        // call is made.
        CAnimPlay& a = AIOBJ_Get(handle)->anim;
        const AnimRequest& r = a.request;
        // Start and blend lose their fractions in this record; the animation itself starts at the
        // exact frame.
        s_fakes->plays.push_back({handle, r.anim, static_cast<std::int32_t>(r.start),
                                  static_cast<std::int32_t>(r.blend),
                                  r.move == FIGHT_RealignCallback ? 1 : 0});
        a.playing = true;
        a.id = r.anim;
        a.frame = r.start;
        // The end is a frame number, not a distance from the start: with length 20, a request
        // starting at frame 5 ends after 15 steps. A later change of animlength affects later
        // plays only.
        a.endframe = static_cast<float>(s_fakes->animlength);
    }
}

// The controllers each side has, as the match's set-up would count them.
class Controllers final : public CtrlMatch {
public:
    // The mask keeps the index at 0 or 1.
    std::int32_t SideControllers(int side) override { return s_controllers[side & 1]; }
};
Controllers s_ctrlmatch;
} // namespace

FightFakes::FightFakes() {
    s_fakes = this;
    CUE_SetWatcher(&s_cuelog);
    AI_SetTraceSink(OnAICall);
    // The settings are saved before they are zeroed, so the destructor can put them back.
    m_settings[0] = SHELL_Settings()->indicatorDisplay;
    m_settings[1] = SHELL_Settings()->names;
    SHELL_Settings()->indicatorDisplay = 0;
    SHELL_Settings()->names = 0;
    FAKE_SetControllers(0, 0);
}

FightFakes::~FightFakes() {
    CUE_SetWatcher(nullptr);
    AI_SetTraceSink(nullptr);
    SHELL_Settings()->indicatorDisplay = m_settings[0];
    SHELL_Settings()->names = m_settings[1];
    // This call registers the controller source again to recount with zeros, so the source must be
    // removed after it, not before.
    FAKE_SetControllers(0, 0);
    CTRL_SetMatch(nullptr);
    if (s_fakes == this)
        s_fakes = nullptr;
}

void FightFakes::StepAnimations() {
    for (std::int32_t h = 0; h < AI_SKATER_HANDLES; ++h) {
        CAnimPlay& a = AIOBJ_Get(h)->anim;
        // At the end frame the animation stays marked as playing and simply stops advancing.
        if (a.playing && a.frame < a.endframe)
            a.frame += 1;
    }
}

CAnimPlay& FightFakes::Anim(std::int32_t handle) {
    return AIOBJ_Get(handle)->anim;
}

void FAKE_PlaceLines() {
    for (int team = 0; team < 2; ++team) {
        Coach* c = COACH_Get(team);
        const std::int32_t base = team * AI_SKATERS_PER_TEAM;
        // Cleared first, so that entries not filled below read as no player.
        for (std::int32_t& w : c->line)
            w = -1;
        for (std::int32_t& h : c->onice)
            h = -1;
        c->line[2] = base + 18; // line position n at word n + 2
        c->goalieInNet = SKATER_Get(base + 18);
        // The skaters take the team's first five handles. For team 1, whose base is 20, position 3
        // is handle 22 in word 5.
        for (int pos = 1; pos <= 5; ++pos)
            c->line[pos + 2] = base + pos - 1;
        int onice = 0;
        for (int pos = 0; pos < 6; ++pos) {
            const std::int32_t h = c->line[pos + 2];
            Skater* s = SKATER_Get(h);
            s->status = 2;
            // Position 4 gets role 1, the goalie role 0 and the rest role 3.
            s->faceoffrole = pos == 4 ? 1 : pos == 0 ? 0 : 3;
            s->current[13] = static_cast<std::uint8_t>(pos == 0 ? 90 : 60 + pos);
            s->current[15] = 50;
            // Team 1 mirrors team 0 in z: position 3 stands at x 300 and z -600 for team 0, and at
            // z 600 for team 1. Both goalies stand at the origin.
            s->position[0] = static_cast<float>(100 * pos);
            s->position[2] = static_cast<float>(team == 0 ? -200 * pos : 200 * pos);
            // The coach's on-ice list takes the five skaters without the goalie, while the table
            // below takes all six: team 1's position 2 goes to slot 8.
            if (pos > 0)
                c->onice[onice++] = h;
            // In the on-ice table too, so that a restart keeps them on.
            AI_SetOnIcePlayer(team * 6 + pos, s, pos);
        }
    }
}

void FAKE_SetControllers(std::int32_t side0, std::int32_t side1) {
    // Counts and source must both be in place before the recount.
    s_controllers[0] = side0;
    s_controllers[1] = side1;
    CTRL_SetMatch(&s_ctrlmatch);
    CTRL_RecountControllers();
}
