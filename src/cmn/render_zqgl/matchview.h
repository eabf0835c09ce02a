// What the scene keeps of the match's cues until the scene itself is built:
// the values its hooks set (shake, presentation focus, period progress, the
// puck model shown, the six doors, the player indicators). The loop's drain
// step hands it every tick's cues.
#pragma once

#include <cstdint>

class TickCues;

struct RenderMatchView {
    std::int32_t shake = 0;                // camera-effect strength, hundredths
    std::int32_t focusmode = 0;            // 0 cleared, 1 to a side, 2 second mode
    std::int32_t focusside = 0;            // -1 or 1 in mode 1
    float periodprogress = 0;              // elapsed fraction of the period
    std::int32_t periodstart = 0;          // the progress hook's flag
    std::int32_t puckvisible = 1;          // the puck model is drawn
    std::uint8_t doorsopen[6] = {};        // bench and penalty-box doors
    std::int32_t indicators = 0;           // indicator records since they were last cleared
    std::int32_t fightappearance[46] = {}; // 1 while the actor shows his fight appearance
    std::int32_t puckactor = -1;           // the actor whose trajectory the puck model follows
    std::int32_t netactor[2] = {-1, -1};
    std::int32_t crowdticks = 0;      // crowd updates since the crowd model started
    std::int32_t frames = 0;          // frames drawn
    std::int32_t sceneflag = 1;       // the scene switch RENDER_Mode sets
    std::int32_t arenareflection = 0; // the arena-reflection detail word
};

// The scene's reader of each tick's cues.
void RENDER_TakeCues(const TickCues& cues);
// (door 0..5, flag) opens (1) or closes (0) a bench or penalty-box door.
void RENDER_SetDoor(std::int32_t door, std::int32_t flag);
// The init steps that hand the scene the puck's and the nets' trajectories
// (by their actors' handles) and start the indicators and the crowd model.
void RENDER_SetPuckTraj(std::int32_t handle);
void RENDER_SetNetTraj(int net, std::int32_t handle);
void ICInit();
// The render mode switches (0 gameplay, 2 replay): arena reflections on and
// the scene flag to !flag, which it returns.
std::int32_t RENDER_Mode(std::int32_t flag);
// The crowd excitement model.
class CrowdControl {
public:
    static void Init();
};
// The crowd's per-tick update, at the end of the match tick.
void RENDER_CrowdTick();
// Draws one frame: with no scene objects yet, an empty frame on the device.
void RENDER_Frame();
const RenderMatchView& RENDER_MatchView();
void RENDER_ResetMatchView();
