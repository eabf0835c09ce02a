#include "cmn/render_zqgl/matchview.h"

#include "cmn/ai/events/cues.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/platform/threads/msgchannel.h"

namespace {
RenderMatchView gView;

bool ValidActor(std::int32_t handle) {
    return handle >= 0 && handle < 46;
}
} // namespace

void RENDER_SetDoor(std::int32_t door, std::int32_t flag) {
    if (door >= 0 && door < 6)
        gView.doorsopen[door] = flag ? 1 : 0;
}

void RENDER_TakeCues(const TickCues& cues) {
    for (const CueShake& c : cues.Of<CueShake>())
        gView.shake = c.hundredths;
    for (const CueFocus& c : cues.Of<CueFocus>()) {
        gView.focusmode = c.mode;
        gView.focusside = c.side;
    }
    for (const CuePeriodProgress& c : cues.Of<CuePeriodProgress>()) {
        gView.periodprogress = c.length > 0 ? float(c.played) / float(c.length) : 0.0f;
        gView.periodstart = c.start;
    }
    for (const CuePuckVisible& c : cues.Of<CuePuckVisible>())
        gView.puckvisible = c.visible;
    gView.indicators += static_cast<std::int32_t>(cues.Of<CueIndicator>().size());
    for (const CueFightRender& c : cues.Of<CueFightRender>())
        if (ValidActor(c.handle))
            gView.fightappearance[c.handle] = c.on;
    // The fighters' render objects hear of their appearance on event channel 1.
    for (const CueChannelMessage& c : cues.Of<CueChannelMessage>())
        EVPost(c.message, nullptr, 1, c.argument, 0);
    for (const CueScene& c : cues.Of<CueScene>()) {
        if (c.call == SceneCall::ClearIndicators)
            gView.indicators = 0;
        else if (c.call == SceneCall::CloseDoors)
            for (int door = 0; door < 6; ++door)
                RENDER_SetDoor(door, 0);
        else if (c.call == SceneCall::PresentationReset)
            gView.focusmode = gView.focusside = 0;
    }
}

void RENDER_SetPuckTraj(std::int32_t handle) {
    gView.puckactor = handle;
}

void RENDER_SetNetTraj(int net, std::int32_t handle) {
    if (net == 0 || net == 1)
        gView.netactor[net] = handle;
}

std::int32_t RENDER_Mode(std::int32_t flag) {
    gView.arenareflection = 1;
    gView.sceneflag = flag ? 0 : 1;
    return gView.sceneflag;
}

void ICInit() {
    gView.indicators = 0;
}

void CrowdControl::Init() {
    gView.crowdticks = 0;
}

void RENDER_CrowdTick() {
    ++gView.crowdticks;
}

void RENDER_Frame() {
    if (!CRender::IsOpen())
        return;
    CRender::BeginFrame(true);
    CRender::EndFrame(true);
    ++gView.frames;
}

const RenderMatchView& RENDER_MatchView() {
    return gView;
}

void RENDER_ResetMatchView() {
    gView = RenderMatchView();
}
