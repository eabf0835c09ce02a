#include "support/fight_fakes.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/onice.h"
#include "cmn/ai/core/twoplayeranim.h"
#include "cmn/ai/events/cues.h"
#include "cmn/ai/match/ctrlassign.h"
#include "cmn/ai/match/fight.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/match/gamestate.h"
#include "cmn/ai/presentation.h"
#include "cmn/ai/team/offence/shoot_machine.h"
#include "cmn/shell/ctrlqueue.h"
#include "cmn/shell/settings.h"

#include <string>

namespace {
FightFakes* s_fakes = nullptr;
std::int32_t s_controllers[2] = {0, 0};

// The replay recorder as the assignment sees it.
class Replay final : public MatchPresentation {
public:
    std::int32_t AddReplayProvider(const char* name) override {
        s_fakes->providers.push_back(name);
        return static_cast<std::int32_t>(s_fakes->providers.size());
    }
    bool ReplayRecording() override { return s_fakes->recording; }
    void SubmitReplayData(const std::uint8_t* data, std::int32_t size) override {
        s_fakes->submitted.assign(data, data + size);
    }
};
Replay s_replay;

std::string Str(const char* text, std::int32_t a) {
    return text + std::to_string(a);
}

// Presentation's side: what the fight and the assignment tell it.
void OnCue(const PresentationCue& cue) {
    if (!s_fakes)
        return;
    const std::int32_t* a = cue.args;
    std::vector<std::string>& calls = s_fakes->calls;
    std::vector<std::string>& effects = s_fakes->effects;
    switch (cue.kind) {
    case CUE_INDICATOR: {
        static const char* const kNames[] = {"", "player", "profile"};
        s_fakes->indicators.push_back(
            {a[0], a[1], a[2] & 0xFF, a[2] >> 8, a[3], kNames[CTRLASSIGN_IndicatorName(a[0])]});
        break;
    }
    case CUE_FIGHT_PROMPT:
        s_fakes->prompts.push_back({a[0], a[1], a[2]});
        break;
    case CUE_SOUND:
        s_fakes->sounds.push_back(a[0]);
        break;
    case CUE_SOUND_EVENT:
        s_fakes->soundevents.push_back(a[0]);
        break;
    case CUE_FIGHT_AUDIO:
        calls.push_back(a[0] ? "audio on" : "audio off");
        break;
    case CUE_FIGHT_RENDER:
        calls.push_back(Str(a[1] ? "render on " : "render off ", a[0]));
        break;
    case CUE_GOALIE_FIGHT_SWITCH:
        calls.push_back(Str("goalie switch ", a[0]));
        break;
    case CUE_CHANNEL_MESSAGE:
        calls.push_back(Str("message ", a[0]) + " " + std::to_string(a[1]));
        break;
    case CUE_HIDE_OVERLAYS:
        calls.push_back("hide overlays");
        break;
    case CUE_GAMEPLAY_COVERAGE:
        calls.push_back("coverage");
        break;
    case CUE_VOICE:
        effects.push_back(Str("voice ", a[0]) + " " + std::to_string(a[1]));
        break;
    case CUE_CONTACT:
        effects.push_back(Str("contact ", a[0]));
        break;
    case CUE_HELMET_OFF:
        effects.push_back(Str("helmet ", a[0]));
        break;
    default:
        break;
    }
}

// The AI's least forms, and the animation code: a played request starts on
// the actor's record at its start frame with the fake's length.
void OnAICall(const char* call, std::int32_t handle) {
    if (!s_fakes)
        return;
    const std::string name = call;
    if (name == "AI_OthersLeaveAction") {
        s_fakes->calls.push_back("leaveaction");
    } else if (name == "AI_FightLock on" || name == "AI_FightLock off") {
        s_fakes->locks.push_back({handle, name.ends_with("on") ? 1 : 0});
    } else if (name == "AI_FightUpdate") {
        ++s_fakes->aiupdates[handle];
    } else if (name == "CAIObject::PlayAnim") {
        CAnimPlay& a = AIOBJ_Get(handle)->anim;
        const AnimRequest& r = a.request;
        s_fakes->plays.push_back({handle, r.anim, static_cast<std::int32_t>(r.start),
                                  static_cast<std::int32_t>(r.blend),
                                  r.move == FIGHT_RealignCallback ? 1 : 0});
        a.playing = true;
        a.id = r.anim;
        a.frame = r.start;
        a.endframe = static_cast<float>(s_fakes->animlength);
    }
}

// The controllers each side has, as the match's set-up would count them.
class Controllers final : public CtrlMatch {
public:
    std::int32_t SideControllers(int side) override { return s_controllers[side & 1]; }
};
Controllers s_ctrlmatch;
} // namespace

FightFakes::FightFakes() {
    s_fakes = this;
    MATCH_SetPresentation(&s_replay);
    CUE_SetSink(OnCue);
    AI_SetTraceSink(OnAICall);
    m_settings[0] = SHELL_Settings()->indicatorDisplay;
    m_settings[1] = SHELL_Settings()->names;
    SHELL_Settings()->indicatorDisplay = 0;
    SHELL_Settings()->names = 0;
    FAKE_SetControllers(0, 0);
}

FightFakes::~FightFakes() {
    MATCH_SetPresentation(nullptr);
    CUE_SetSink(nullptr);
    AI_SetTraceSink(nullptr);
    SHELL_Settings()->indicatorDisplay = m_settings[0];
    SHELL_Settings()->names = m_settings[1];
    FAKE_SetControllers(0, 0);
    CTRL_SetMatch(nullptr);
    if (s_fakes == this)
        s_fakes = nullptr;
}

void FightFakes::StepAnimations() {
    for (std::int32_t h = 0; h < AI_SKATER_HANDLES; ++h) {
        CAnimPlay& a = AIOBJ_Get(h)->anim;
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
        for (std::int32_t& w : c->line)
            w = -1;
        for (std::int32_t& h : c->onice)
            h = -1;
        c->line[2] = base + 18; // line position n at word n + 2
        c->goalieInNet = SKATER_Get(base + 18);
        for (int pos = 1; pos <= 5; ++pos)
            c->line[pos + 2] = base + pos - 1;
        int onice = 0;
        for (int pos = 0; pos < 6; ++pos) {
            const std::int32_t h = c->line[pos + 2];
            Skater* s = SKATER_Get(h);
            s->status = 2;
            s->faceoffrole = pos == 4 ? 1 : pos == 0 ? 0 : 3;
            s->current[13] = static_cast<std::uint8_t>(pos == 0 ? 90 : 60 + pos);
            s->current[15] = 50;
            s->position[0] = static_cast<float>(100 * pos);
            s->position[2] = static_cast<float>(team == 0 ? -200 * pos : 200 * pos);
            if (pos > 0)
                c->onice[onice++] = h;
            // In the on-ice table too, so that a restart keeps them on.
            AI_SetOnIcePlayer(team * 6 + pos, s, pos);
        }
    }
}

void FAKE_SetControllers(std::int32_t side0, std::int32_t side1) {
    s_controllers[0] = side0;
    s_controllers[1] = side1;
    CTRL_SetMatch(&s_ctrlmatch);
    CTRL_RecountControllers();
}
