#include "cmn/overlays/overlaymgr.h"

#include "cmn/ai/events/cues.h"
#include "cmn/replay/autoreplay.h"

namespace {
COverlayManager gManager;
}

COverlayManager& COverlayManager::Get() {
    return gManager;
}

void COverlayManager::Init() {
    gManager = COverlayManager();
    gManager.loaded = 1;
}

void COverlayManager::Release() {
    gManager = COverlayManager();
}

bool COverlayManager::QueueEvent(std::int32_t kind, std::int32_t a, std::int32_t b) {
    if (count >= kMaxPending || blocked || CAutoReplayManager::Get().playing)
        return false;
    pending[count++] = {kind, a, b};
    return true;
}

void COverlayManager::HideAll() {
    for (std::int32_t& slot : shown)
        slot = 0;
}

// No screen exists to show an event in: the update takes the queue empty.
void COverlayManager::Update() {
    count = 0;
}

void OVERLAY_StoppageInfo(std::int32_t item) {
    gManager.stoppageitem = item;
}

void OVERLAY_TakeCues(const TickCues& cues) {
    COverlayManager& m = COverlayManager::Get();
    for (const CueRef& ref : cues.Order()) {
        // Hiding and queueing keep their order within the tick.
        if (const CueOverlay* c = cues.At<CueOverlay>(ref))
            m.QueueEvent(c->event, c->a, c->b);
        else if (cues.At<CueHideOverlays>(ref))
            m.HideAll();
        else if (const CueOverlayItem* c = cues.At<CueOverlayItem>(ref))
            OVERLAY_StoppageInfo(c->item);
    }
    for (const CueFightPrompt& c : cues.Of<CueFightPrompt>())
        if (c.team == 0 || c.team == 1) {
            m.prompt[c.team][0] = c.candidate;
            m.prompt[c.team][1] = c.accepted;
        }
    for (const CueInjuryReport& c : cues.Of<CueInjuryReport>()) {
        const std::int32_t record[4] = {c.team, c.player, c.location, c.result};
        for (int i = 0; i < 4; ++i)
            m.injury[i] = record[i];
    }
}
