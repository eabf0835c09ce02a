// What the match tells presentation that no match event carries: cues kept
// in the order the match raised them. Presentation reads them after each
// tick; the tick clears them before it runs. They never feed back into the
// simulation, so peers agree whatever their presentation does with them.
#pragma once

#include <cstdint>
#include <vector>

enum PresentationCueKind : std::int32_t {
    CUE_INJURY_SCENE,  // victim, location, checker, severity code
    CUE_INJURY_REPORT, // team, player index in the team, location, injury result
    CUE_STORY_CALL,    // StoryCall
    CUE_DIRECTOR,      // DirectorCall
    CUE_REPLAY,        // ReplayCall
    CUE_CAMERA,        // CameraCall
    CUE_AUDIO,         // AudioCall
    CUE_SCENE,         // SceneCall
    CUE_OVERLAY_ITEM,  // item k of the stoppage information
    CUE_LINE_WINDOW,   // side: its line-change window event
    CUE_LINE_SCREEN,   // side: its manual line-change screen opens
    CUE_SNAPSHOT,      // a restore's or restart's presentation reset (MilestoneCall), its argument
    CUE_SOUND_EVENT,   // sound event id, at the player's handle (pan and volume from there)
    CUE_STORY,         // a storyteller cue
    CUE_SOUND,         // sound id
    CUE_FIGHT_PROMPT,  // team, candidate's handle, accepted (0 asked)
    CUE_FIGHT_AUDIO,   // on
    CUE_FIGHT_RENDER,  // handle, on: the fighter's appearance and render values
    CUE_GOALIE_FIGHT_SWITCH, // handle
    CUE_VOICE,               // handle, kind
    CUE_CONTACT,             // handle: a contact effect
    CUE_HELMET_OFF,          // handle
    CUE_CHANNEL_MESSAGE,     // message, argument on the event channel
    CUE_HIDE_OVERLAYS,
    CUE_GAMEPLAY_COVERAGE, // the cameras back to gameplay coverage
    CUE_CROWD_OH,          // kind (0 low, 1 high), intensity, value
    CUE_CROWD_LEVEL,       // level, team
    CUE_CROWD_MOOD,        // mood
    CUE_CHANT_START,       // chant kind
    CUE_CHANT_STOP,
    CUE_MUSIC,       // music cue
    CUE_MUSIC_FADE,  // fade-out time
    CUE_STREAM_STOP, // stream channel
    CUE_AUDIO_RESET,
    CUE_SPEECH,         // announcer line id (SPEECH_makeid), has a value, the value
    CUE_OVERLAY,        // overlay event kind, two arguments
    CUE_INJURY_OVERLAY, // team, player index in the team
    CUE_FOCUS,          // presentation focus: 0 cleared, 1 to a side (-1 or 1), 2 second mode
    CUE_PRESENTATION_RESET,
    CUE_SHAKE,        // camera shake in hundredths
    CUE_INDICATOR,    // controller slot, handle, possession | gauge << 8, flags; the name by
                      // CTRLASSIGN_IndicatorName
    CUE_PUCK_VISIBLE, // 1 shown, 0 hidden: the puck model in the scene
    // x, y, z, speed: a player thrown into the boards
    CUE_BOARDS_IMPACT,
    // seconds played, period length, 1 for a new period's start: the scene's
    // period progress is played / length
    CUE_PERIOD_PROGRESS,
};

// The match flow's calls of presentation, by owner.
enum class StoryCall : std::int32_t {
    BeginPlay,
    EndPlay,
    FaceoffIntro,
    PlayStart,
    Stop,
    PresentStep,
    FinishPresentation,
};
enum class DirectorCall : std::int32_t {
    NewPlay,       // the new-play hook
    Stoppage,      // the stoppage hook
    Fight,         // the fight shot on the two fighters
    ClearGameplay, // the gameplay-called flag cleared
    StopScript,
};
enum class ReplayCall : std::int32_t {
    DirectorReset, // the replay director's script and camera slots
    Stoppage,      // the automatic-replay manager's stoppage hook
    EndReplay,     // the playing automatic replay ends
    Restart,       // the replay resets of an in-match restart
};
enum class CameraCall : std::int32_t {
    GameplayCoverage,
    Stoppage,
};
enum class AudioCall : std::int32_t {
    MasterVolume100,
    ShootoutEnd,
    PendingCue,   // the audio cue a pause held back
    SpeechSlices, // each speech bank's slice for this game, after a restart
};
enum class SceneCall : std::int32_t {
    ResetActors, // every actor's scene state and director trigger
    PeriodStart,
    PeriodReset, // at the end of an intermission
    ClearIndicators,
    CloseDoors,
    FightOver,
};

struct PresentationCue {
    PresentationCueKind kind;
    std::int32_t args[6];
};

void CUE_Post(PresentationCueKind kind, std::int32_t a = -1, std::int32_t b = -1,
              std::int32_t c = -1, std::int32_t d = -1, std::int32_t e = -1, std::int32_t f = -1);
const std::vector<PresentationCue>& CUE_Pending();
void CUE_Clear();
// Sees every cue as it is posted (tests); none by default.
using CueSink = void (*)(const PresentationCue& cue);
void CUE_SetSink(CueSink sink);
