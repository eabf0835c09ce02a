// The overlay manager until its screens are built: the queue of overlay
// events (at most 10 pending) and the seven slots they would show in, fed by
// the match's cues. The frame's update takes the queued events; without
// screens none is shown.
#pragma once

#include <cstdint>

class TickCues;

struct OverlayEvent {
    std::int32_t kind;
    std::int32_t a, b;
};

class COverlayManager {
public:
    static constexpr int kMaxPending = 10;
    static constexpr int kSlots = 7;

    OverlayEvent pending[kMaxPending] = {};
    std::int32_t count = 0;
    std::int32_t shown[kSlots] = {};                // 1 while the slot shows a screen
    std::int32_t stoppageitem = -1;                 // the stoppage information's item, -1 none
    std::int32_t loaded = 0;                        // the init step ran
    std::int32_t blocked = 0;                       // the game blocks overlays
    std::int32_t prompt[2][2] = {{-1, 0}, {-1, 0}}; // per team: candidate handle, accepted
    std::int32_t injury[4] = {-1, -1, -1, -1};      // team, player, location, result

    static COverlayManager& Get();
    static void Init();
    static void Release();
    // Queues an event unless 10 are pending, an automatic replay runs or
    // the game blocks overlays; false when it was dropped.
    bool QueueEvent(std::int32_t kind, std::int32_t a, std::int32_t b);
    void HideAll();
    void Update(); // the per-frame update
};

// The overlays' reader of each tick's cues.
void OVERLAY_TakeCues(const TickCues& cues);
// The stoppage-information overlay: item k of the current stoppage.
void OVERLAY_StoppageInfo(std::int32_t item);
