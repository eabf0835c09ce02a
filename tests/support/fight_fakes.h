// Recording fakes for the fight and controller-assignment tests: a fake
// animation player that steps one frame per tick, recorded rules, prompt,
// sound and presentation calls, and line-ups placed on the
// fake world.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct CtrlIndicator;

struct CAnimPlay;

struct RecordedIndicator {
    std::int32_t slot, handle, possession, gauge, flags;
    std::string name;
    bool operator==(const RecordedIndicator&) const = default;
};

class FightFakes {
public:
    FightFakes();  // installs itself
    ~FightFakes(); // and removes itself

    // Stands in for the animation code: a played request starts on the
    // actor's animation record; this advances every playing animation by one
    // frame (held at its end).
    void StepAnimations();
    static CAnimPlay& Anim(std::int32_t handle); // the actor's animation record

    std::int32_t animlength = 20;                   // frames of every animation played
    std::vector<std::string> calls;                 // presentation and AI calls, in order
    std::vector<std::vector<std::int32_t>> prompts; // team, handle, accepted
    std::vector<std::int32_t> sounds;
    std::vector<std::int32_t> soundevents;
    std::vector<std::string> effects;               // voices, contact effects, helmets
    std::vector<std::vector<std::int32_t>> locks;   // handle, locked
    std::map<std::int32_t, std::int32_t> aiupdates; // per-tick AI updates by handle
    std::vector<std::vector<std::int32_t>> plays;   // handle, anim, start, blend, realign
    // The controller assignment: the indicator cues (the name by
    // CTRLASSIGN_IndicatorName) and the shoot machines told the puck was
    // released. The "Indicator Display" and "Names" settings start at 0 and
    // come back afterwards.
    std::vector<RecordedIndicator> indicators;

private:
    std::uint32_t m_settings[2] = {};
};

// Puts a line on the ice for both teams: goalie at position 0, skaters at
// 1..5 (handles team x 20 + 0..4), the goalies in net, every player on the ice
// with a face-off role; second-set rating 13 of 60 + index.
void FAKE_PlaceLines();
// Both teams' controller counts as the command queue keeps them.
void FAKE_SetControllers(std::int32_t side0, std::int32_t side1);
