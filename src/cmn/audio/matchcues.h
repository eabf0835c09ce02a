// What the game audio keeps of the match's cues until its match sounds are
// built: the master volume, the crowd's level, mood and chant, the fight
// audio, the music cue and fade, the streams told to stop, and a count of
// the sounds and lines asked for. The loop's drain step hands it every
// tick's cues.
#pragma once

#include <cstdint>

class TickCues;

struct AudioMatchState {
    std::int32_t mastervolume = 100; // percent
    std::int32_t crowdlevel = 0, crowdteam = 0;
    std::int32_t crowdmood = -1;
    std::int32_t chant = -1; // the running chant's kind, -1 none
    std::int32_t fightaudio = 0;
    std::int32_t musiccue = -1;
    std::int32_t musicfade = 0;       // the last fade-out time asked for
    std::uint32_t streamsstopped = 0; // bit per stream channel
    std::int32_t sounds = 0;          // sounds and sound events asked for
    std::int32_t lines = 0;           // announcer lines asked for
};

// The game audio's reader of each tick's cues.
void AUDIO_TakeCues(const TickCues& cues);
void AUDIO_SetMasterVolume(std::int32_t percent);
void CROWD_SetLevel(std::int32_t level, std::int32_t team);
void CROWD_StartChant(std::int32_t kind);
void CROWD_StopChant();
// The init steps: the match's audio afresh (the music fades in to full
// volume), and the crowd's ambience afresh (no level, mood or chant).
void AUDIO_InitMatch(); // installs its answers to the match
void AUDIO_EndMatch();  // the default answers again
void KORT_CrowdInit();
// The song-title display: mode 1 in a match, 0 outside; no title is shown
// until the song rotation is built, so no instance exists to hide.
class CSongInfo {
public:
    static void SetSongMode(std::int32_t mode);
    static std::int32_t GetSongMode();
    static bool HasInstance();
};
const AudioMatchState& AUDIO_MatchState();
void AUDIO_ResetMatchState();
