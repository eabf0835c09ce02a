#include "support/fight_fakes.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/gamestate.h"
#include "cmn/ai/events/cues.h"
#include "cmn/ai/match/ctrlassign.h"
#include "cmn/ai/match/fight.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/presentation.h"
#include "cmn/shell/ctrlqueue.h"
#include "cmn/shell/settings.h"

#include <cstring>

namespace {
FightFakes* s_fakes = nullptr;
std::int32_t s_controllers[2] = {0, 0};

const FightHooks kFightHooks = [] {
    FightHooks h{};
    h.prompt = [](std::int32_t team, std::int32_t handle, std::int32_t accepted) {
        s_fakes->prompts.push_back({team, handle, accepted});
    };
    h.playanim = [](std::int32_t handle, std::int32_t anim, std::int32_t, float, std::int32_t start,
                    std::int32_t blend, bool realign) {
        s_fakes->plays.push_back({handle, anim, start, blend, realign ? 1 : 0});
        FakeAnim& a = s_fakes->anims[handle];
        a.anim = anim;
        a.frame = static_cast<float>(start);
        a.length = static_cast<float>(s_fakes->animlength);
    };
    h.animframe = [](std::int32_t handle) { return s_fakes->anims[handle].frame; };
    h.animlength = [](std::int32_t handle) { return s_fakes->anims[handle].length; };
    h.othersleaveaction = [] { s_fakes->calls.push_back("leaveaction"); };
    h.helmetoff = [](std::int32_t handle) {
        s_fakes->effects.push_back("helmet " + std::to_string(handle));
    };
    h.voice = [](std::int32_t handle, std::int32_t kind) {
        s_fakes->effects.push_back("voice " + std::to_string(handle) + " " + std::to_string(kind));
    };
    h.contact = [](std::int32_t handle) {
        s_fakes->effects.push_back("contact " + std::to_string(handle));
    };
    h.soundevent = [](std::int32_t id) { s_fakes->soundevents.push_back(id); };
    h.ailock = [](std::int32_t handle, bool on) { s_fakes->locks.push_back({handle, on ? 1 : 0}); };
    h.aiupdate = [](std::int32_t handle) { ++s_fakes->aiupdates[handle]; };
    h.sound = [](std::int32_t id) { s_fakes->sounds.push_back(id); };
    h.fightaudio = [](bool on) { s_fakes->calls.push_back(on ? "audio on" : "audio off"); };
    h.fightrender = [](std::int32_t handle, bool on) {
        s_fakes->calls.push_back((on ? "render on " : "render off ") + std::to_string(handle));
    };
    h.goaliefightswitch = [](std::int32_t handle) {
        s_fakes->calls.push_back("goalie switch " + std::to_string(handle));
    };
    h.channelmessage = [](std::int32_t m, std::int32_t a) {
        s_fakes->calls.push_back("message " + std::to_string(m) + " " + std::to_string(a));
    };
    h.hideoverlays = [] { s_fakes->calls.push_back("hide overlays"); };
    h.gameplaycoverage = [] { s_fakes->calls.push_back("coverage"); };
    return h;
}();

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

void OnCue(const PresentationCue& cue) {
    if (!s_fakes || cue.kind != CUE_INDICATOR)
        return;
    static const char* const kNames[] = {"", "player", "profile"};
    s_fakes->indicators.push_back({cue.args[0], cue.args[1], cue.args[2] & 0xFF, cue.args[2] >> 8,
                                   cue.args[3], kNames[CTRLASSIGN_IndicatorName(cue.args[0])]});
}

void OnAICall(const char* call, std::int32_t handle) {
    if (s_fakes && !std::strcmp(call, "CShootMachine::OnPuckReleased"))
        s_fakes->shootresets.push_back(handle);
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
    FIGHT_SetHooks(&kFightHooks);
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
    FIGHT_SetHooks(nullptr);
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
    for (auto& [handle, a] : anims)
        if (a.length > 0 && a.frame < a.length)
            a.frame += 1;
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
        c->goalieinnet = base + 18;
        for (int pos = 1; pos <= 5; ++pos)
            c->line[pos + 2] = base + pos - 1;
        int onice = 0;
        for (int pos = 0; pos < 6; ++pos) {
            const std::int32_t h = c->line[pos + 2];
            Skater* s = SKATER_Get(h);
            s->onicestate = 2;
            s->faceoffrole = pos == 4 ? 1 : pos == 0 ? 0 : 3;
            s->rating[13] = static_cast<std::uint8_t>(pos == 0 ? 90 : 60 + pos);
            s->rating[15] = 50;
            s->position[0] = static_cast<float>(100 * pos);
            s->position[2] = static_cast<float>(team == 0 ? -200 * pos : 200 * pos);
            if (pos > 0)
                c->onice[onice++] = h;
        }
    }
}

void FAKE_SetControllers(std::int32_t side0, std::int32_t side1) {
    s_controllers[0] = side0;
    s_controllers[1] = side1;
    CTRL_SetMatch(&s_ctrlmatch);
    CTRL_RecountControllers();
}
