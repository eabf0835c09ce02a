#include "cmn/render_zqgl/matchview.h"

#include "cmn/ai/events/cues.h"
#include "cmn/ai/snapshot/milestone.h"
#include "cmn/ai/team/bench.h"
#include "cmn/render_zqgl/arenaeffects.h"
#include "cmn/render_zqgl/hrinterface.h"
#include "cmn/render_zqgl/indicators.h"
#include "lib/platform/threads/msgchannel.h"

namespace {
RenderMatchView gView;

bool ValidActor(std::int32_t handle) {
    return handle >= 0 && handle < 46;
}
} // namespace

void RENDER_TakeCues(const TickCues& cues) {
    // Made by the render start-up; a run whose interface failed keeps the rest.
    CHRInterface* hr = CHRInterface::Get();
    for (const CueShake& c : cues.Of<CueShake>()) {
        gView.shake = c.hundredths;
        if (hr)
            hr->SetCrowdFlashRate(float(c.hundredths) / 100.0f);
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
            hr->SetIndicatorLight(c.slot, nullptr, c.handle, c.possession, c.flags, float(c.gauge),
                                  0.0f);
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

void CrowdControl::Init() {
    gView.crowdticks = 0;
}

void RENDER_CrowdTick() {
    ++gView.crowdticks;
}

const RenderMatchView& RENDER_MatchView() {
    return gView;
}

void RENDER_ResetMatchView() {
    gView = RenderMatchView();
}
