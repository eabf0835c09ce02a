// The one call through which gameplay, the match's reactions, the menus and
// the animation hooks trigger sounds: a sound-event number and a few
// integers, mapped to one interface event (or a small crowd, music or fight
// action), ending every handled call by refreshing the mixer and running
// the deferred music actions.
#pragma once

#include <cstdint>
#include <initializer_list>

constexpr int AUDIO_MAXEVENTARGS = 12;

// Numbers 1..167 are the game's, 1000..1123 the front end's.
void AUDIO_PlaySoundEvent(std::uint32_t number, int n, const std::int32_t* args);
void AUDIO_PlaySoundEvent(std::uint32_t number, std::initializer_list<std::int32_t> args = {});

// What number 1114 asks of the match: the anthem's team identifier (the
// team with more goals, the first on a tie); -1 when there is no match.
class IAudioMatchQuery {
public:
    virtual ~IAudioMatchQuery() = default;
    virtual int AnthemTeamId() = 0;
};
// nullptr restores the default (no match).
void AUDIO_SetMatchQuery(IAudioMatchQuery* query);

void AUDIO_StartGoalCheer();
// Numbers 164..166: the low, medium and high cheer.
void AUDIO_StartCheerLevel(int number);
void AUDIO_StartGrunts();
void AUDIO_StopGrunts();

// The first 20 calls after program start: number, arguments 1-7, count.
struct AudioSoundEventLog {
    std::int32_t entries[20][9];
    std::int32_t count;
};
const AudioSoundEventLog& AUDIO_SoundEventLog();
// Forgets the log and the board-hit limiter (tests; a new program run).
void AUDIO_ResetSoundEvents();
