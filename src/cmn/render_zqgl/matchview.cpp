#include "cmn/render_zqgl/matchview.h"

#include "cmn/ai/events/cues.h"
#include "cmn/ai/match/ctrlassign.h"
#include "cmn/ai/snapshot/milestone.h"
#include "cmn/ai/team/bench.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/render_zqgl/actors/renderactor.h"
#include "cmn/render_zqgl/arenaeffects.h"
#include "cmn/render_zqgl/hrinterface.h"
#include "cmn/render_zqgl/indicators.h"
#include "lib/platform/threads/msgchannel.h"

#include <algorithm>
#include <cstring>

namespace {
RenderMatchView gView;

bool ValidActor(std::int32_t handle) {
    return handle >= 0 && handle < 46;
}

// What an indicator cue shows: the name the "Names" setting picks (the
// player's, or the controller profile's), the state bits and the gauge as
// the pass meter's level.
IndicatorSource IndicatorFrom(const CueIndicator& c) {
    IndicatorSource s;
    s.flags = static_cast<std::uint8_t>(c.flags);
    s.passLevel = static_cast<float>(c.gauge) / 127.0f;
    const char* name = nullptr;
    std::size_t length = 0;
    switch (CTRLASSIGN_IndicatorName(c.slot)) {
    case CTRL_NAME_PLAYER:
        if (CRenderActorList* list = RENDER_GetActorList())
            if (const CRenderActor* a = list->Get(c.handle)) {
                name = a->name;
                length = sizeof a->name;
            }
        break;
    case CTRL_NAME_PROFILE:
        // The profile record's name: 13 bytes at offset 8.
        if (c.slot >= 0 && c.slot < 12) {
            name = reinterpret_cast<const char*>(g_GameData.controllerProfiles[c.slot] + 8);
            length = 13;
        }
        break;
    case CTRL_NAME_NONE:
        break;
    }
    if (name)
        std::memcpy(s.name, name, std::min(length, sizeof s.name - 1));
    s.name[sizeof s.name - 1] = 0;
    return s;
}
} // namespace

void RENDER_TakeCues(const TickCues& cues) {
    // Made by the render start-up; a run whose interface failed keeps the rest.
    CHRInterface* hr = CHRInterface::Get();
    for (const CueShake& c : cues.Of<CueShake>()) {
        gView.shake = c.hundredths;
        RENDER_SetCrowdFlashRate(float(c.hundredths) / 100.0f);
    }
    for (const CueFocus& c : cues.Of<CueFocus>()) {
        gView.focusmode = c.mode;
        gView.focusside = c.side;
    }
    for (const CuePeriodProgress& c : cues.Of<CuePeriodProgress>()) {
        gView.periodprogress = c.length > 0 ? float(c.played) / float(c.length) : 0.0f;
        gView.periodstart = c.start;
        ICE_SetWear(gView.periodprogress);
    }
    // A player thrown into the boards sets the glass rippling.
    for (const CueBoardsImpact& c : cues.Of<CueBoardsImpact>())
        GLASS_AddRipple(CFVector3(float(c.x), float(c.y), float(c.z)), float(c.speed),
                        RENDER_Now());
    for (const CueNetImpact& c : cues.Of<CueNetImpact>())
        NET_AddImpact(c.net, CFVector3(c.x, c.y, c.z), CFVector3(c.vx, c.vy, c.vz), c.strength);
    if (!cues.Of<CueNetsReset>().empty())
        RENDER_ResetNets();
    // The ripples run on at each tick's end too, so that they come to rest
    // and free their slots whether frames are drawn or not.
    GLASS_UpdateRipples(RENDER_Now());
    // A restart's or restore's scene reset ends the broken pane.
    for (const CueSnapshot& c : cues.Of<CueSnapshot>())
        if (c.call == MSC_RESET_SCENE)
            RENDER_ClearGlassBreak();
    for (const CuePuckVisible& c : cues.Of<CuePuckVisible>())
        if (hr)
            hr->SetPuckShown(c.visible != 0);
    // A controller slot's indicator light follows its player.
    for (const CueIndicator& c : cues.Of<CueIndicator>()) {
        ++gView.indicators;
        if (hr && ValidActor(c.handle) && c.slot >= 0 && c.slot < CHRIndicators::kCount) {
            const IndicatorSource source = IndicatorFrom(c);
            hr->SetIndicatorLight(c.slot, &source, c.handle, 0, 0, 0.0f, 0.0f);
            hr->SetIndicatorLightOn(c.slot, 1);
        }
    }
    for (const CueFightRender& c : cues.Of<CueFightRender>())
        if (ValidActor(c.handle))
            gView.fightappearance[c.handle] = c.on;
    for (const CueHelmetOff& c : cues.Of<CueHelmetOff>())
        if (ValidActor(c.handle))
            gView.helmetoff[c.handle] = 1;
    gView.contacts += static_cast<std::int32_t>(cues.Of<CueContact>().size());
    // The fighters' render objects hear of their appearance on event channel 1.
    for (const CueChannelMessage& c : cues.Of<CueChannelMessage>())
        EVPost(c.message, nullptr, 1, c.argument, 0);
    for (const CueScene& c : cues.Of<CueScene>()) {
        if (c.call == SceneCall::ClearIndicators) {
            gView.indicators = 0;
            for (int i = 0; hr && i < CHRIndicators::kCount; ++i)
                hr->SetIndicatorLightOn(i, 0);
        } else if (c.call == SceneCall::CloseDoors) {
            for (int door = 0; door < 6; ++door)
                RENDER_SetDoor(door, 0, 0);
        } else if (c.call == SceneCall::PresentationReset)
            gView.focusmode = gView.focusside = 0;
    }
}

void RENDER_ResetCrowdTicks() {
    gView.crowdticks = 0;
}

void RENDER_CrowdTick() {
    ++gView.crowdticks;
    if (CrowdControl* crowd = CrowdControl::Get())
        crowd->Tick();
}

const RenderMatchView& RENDER_MatchView() {
    return gView;
}

void RENDER_ResetMatchView() {
    gView = RenderMatchView();
}
