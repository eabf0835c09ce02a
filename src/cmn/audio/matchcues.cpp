#include "cmn/audio/matchcues.h"

#include "cmn/ai/events/cues.h"
#include "cmn/ai/presentation.h"
#include "cmn/audio/commentary.h"

namespace {
AudioMatchState gAudio;
std::int32_t gSongMode = 0;
bool gSongShown = false; // a song-title instance exists

// No listener and no crowd model yet: positions keep the pan and volume they
// had, impacts and the crowd are silent.
class AudioAnswers final : public MatchAudio {
public:
    bool StreamPlaying(int channel) override { return AUDIO_IsStreamPlaying(channel); }
};
AudioAnswers gAnswers;
} // namespace

void AUDIO_SetMasterVolume(std::int32_t percent) {
    gAudio.mastervolume = percent < 0 ? 0 : percent > 100 ? 100 : percent;
}

void CROWD_SetLevel(std::int32_t level, std::int32_t team) {
    gAudio.crowdlevel = level;
    gAudio.crowdteam = team;
}

void CROWD_StartChant(std::int32_t kind) {
    gAudio.chant = kind;
}

void CROWD_StopChant() {
    gAudio.chant = -1;
}

void AUDIO_TakeCues(const TickCues& cues) {
    // In posting order: a chant stopped and started in one tick ends running.
    for (const CueRef& ref : cues.Order()) {
        if (const CueChantStart* c = cues.At<CueChantStart>(ref))
            CROWD_StartChant(c->kind);
        else if (cues.At<CueChantStop>(ref))
            CROWD_StopChant();
    }
    for (const CueCrowdLevel& c : cues.Of<CueCrowdLevel>())
        CROWD_SetLevel(c.level, c.team);
    for (const CueCrowdMood& c : cues.Of<CueCrowdMood>())
        gAudio.crowdmood = c.mood;
    for (const CueFightAudio& c : cues.Of<CueFightAudio>())
        gAudio.fightaudio = c.on;
    for (const CueMusic& c : cues.Of<CueMusic>())
        gAudio.musiccue = c.cue;
    for (const CueMusicFade& c : cues.Of<CueMusicFade>())
        gAudio.musicfade = c.time;
    for (const CueStreamStop& c : cues.Of<CueStreamStop>())
        if (c.channel >= 0 && c.channel < 32)
            gAudio.streamsstopped |= 1u << c.channel;
    for (const CueAudio& c : cues.Of<CueAudio>())
        if (c.call == AudioCall::MasterVolume100)
            AUDIO_SetMasterVolume(100);
    gAudio.sounds +=
        static_cast<std::int32_t>(cues.Of<CueSound>().size() + cues.Of<CueSoundEvent>().size());
    gAudio.lines += static_cast<std::int32_t>(cues.Of<CueSpeech>().size());
}

void AUDIO_InitMatch() {
    gAudio = AudioMatchState();
    MATCH_SetAudio(&gAnswers);
}

void AUDIO_EndMatch() {
    MATCH_SetAudio(nullptr);
}

void KORT_CrowdInit() {
    gAudio.crowdlevel = gAudio.crowdteam = 0;
    gAudio.crowdmood = -1;
    gAudio.chant = -1;
}

void CSongInfo::SetSongMode(std::int32_t mode) {
    if (gSongMode == 1 && mode == 0 && gSongShown)
        gSongShown = false; // hidden
    gSongMode = mode;
}

std::int32_t CSongInfo::GetSongMode() {
    return gSongMode;
}

bool CSongInfo::HasInstance() {
    return gSongShown;
}

const AudioMatchState& AUDIO_MatchState() {
    return gAudio;
}

void AUDIO_ResetMatchState() {
    gAudio = AudioMatchState();
}
