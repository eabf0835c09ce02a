// The game audio's reader of the match's cues: the sounds go to the
// sound-event dispatcher, the crowd "oh" to the crowd reactions, music cues,
// fades and stream stops to the music, in the order the match raised them.
// It also keeps what the crowd ambience and commentary (built later) will
// read: the crowd's level, mood and chant, the fight audio and counts of the
// sounds and lines asked for. The loop's drain step hands it every tick's cues.
#pragma once

#include "cmn/audio/songinfo.h" // the init steps set the song mode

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
// A sound event at a player's handle: the player's distance and pan from
// the listener (a handle that is no skater's plays centred), after the
// strength of a speed value (-1 none) and before a flag argument (-1 none).
void AUDIO_PlaySoundEventAt(std::int32_t number, std::int32_t handle, std::int32_t value,
                            std::int32_t flag);
void CROWD_SetLevel(std::int32_t level, std::int32_t team);
void CROWD_StartChant(std::int32_t kind);
void CROWD_StopChant();
// The init steps: the match's audio afresh (the in-game audio started, the
// music fading in to full volume), and the crowd's ambience afresh (no
// level, mood or chant). A failed start leaves the match silent.
void AUDIO_InitMatch(); // installs its answers to the match
void AUDIO_EndMatch();  // the default answers again; in-game audio stops
void KORT_CrowdInit();
const AudioMatchState& AUDIO_MatchState();
void AUDIO_ResetMatchState();
