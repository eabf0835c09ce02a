/*
 * Turns the match's cues of a tick into calls on the sound, crowd, music and speech code, and
 * keeps a record of what was asked for. AUDIO_TakeCues first walks the cues in posting order, then
 * takes the remaining work kind by kind, with speech last. The functions here share one state
 * record, which other code reads through AUDIO_MatchState. AUDIO_InitMatch installs two static
 * objects through which the match and the audio put questions to each other, and AUDIO_EndMatch
 * takes them away again.
 */
#include "cmn/audio/matchcues.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/events/cues.h"
#include "cmn/ai/presentation.h"
#include "cmn/ai/snapshot/milestone.h"
#include "cmn/audio/audiomgr.h"
#include "cmn/audio/audiopan.h"
#include "cmn/audio/crowdamb.h"
#include "cmn/audio/ditty.h"
#include "cmn/audio/pbphandlers.h"
#include "cmn/audio/pbpspeech.h"
#include "cmn/audio/soundevent.h"
#include "cmn/audio/streamchan.h"
#include "cmn/gameinterface/gamedata.h"
#include "lib/sound/speech.h"

namespace {
AudioMatchState gAudio;

class AudioAnswers final : public MatchAudio {
public:
    bool StreamPlaying(int channel) override { return AUDIO_IsStreamPlaying(channel); }
    // The calculation hands back distance first and angle second; the caller receives the angle as
    // pan and the distance as volume.
    void CalcPan(const float position[3], std::int32_t* pan, std::int32_t* volume) override {
        int distance = 0;
        int angle = 0;
        AUDIO_Calc3DPan(position[0], position[1], position[2], &distance, &angle);
        *pan = angle;
        *volume = distance;
    }
    std::int32_t ImpactVolume(std::int32_t value, std::int32_t letter) override {
        return AUDIO_ImpactVolume(value, char(letter));
    }
    std::int32_t CrowdExcitement() override { return CROWD_GetExcitement(); }
};
AudioAnswers gAnswers;

// The anthem's team: the one with more goals in this match, the first on a tie.
class MatchAnthem final : public IAudioMatchQuery {
public:
    // Team 0 is also the answer while either coach is missing. With goals 2 and 3 the second team
    // is taken, with 3 and 3 the first.
    int AnthemTeamId() override {
        const Coach* first = COACH_Get(0);
        const Coach* second = COACH_Get(1);
        const int team = first && second && second->goals > first->goals ? 1 : 0;
        return static_cast<int>(g_GameData.team[team].code2);
    }
};
MatchAnthem gAnthem;

// Tries the cue kinds in turn until one matches the reference. Chants, crowd levels, moods, fight
// audio, snapshots and speech match none of them and pass through silently, because AUDIO_TakeCues
// handles those itself.
void playCue(const TickCues& cues, CueRef ref) {
    if (const CueSound* c = cues.At<CueSound>(ref))
        AUDIO_PlaySoundEvent(std::uint32_t(c->id), c->count, c->args);
    else if (const CueSoundEvent* c = cues.At<CueSoundEvent>(ref))
        AUDIO_PlaySoundEventAt(c->event, c->handle, c->value, c->flag);
    else if (const CueCrowdOh* c = cues.At<CueCrowdOh>(ref))
        AUDIO_PlayCrowdOh(c->kind, c->intensity, c->value);
    else if (const CueMusic* c = cues.At<CueMusic>(ref))
        AUDIO_PlayMusicCue(c->cue);
    else if (const CueMusicFade* c = cues.At<CueMusicFade>(ref))
        AUDIO_FadeOutMusic(c->time);
    else if (const CueStreamStop* c = cues.At<CueStreamStop>(ref))
        AUDIO_StopStream(c->channel);
    else if (const CueAudio* c = cues.At<CueAudio>(ref)) {
        if (c->call == AudioCall::MasterVolume100)
            AUDIO_SetMasterVolume(100);
    }
}
} // namespace

void AUDIO_PlaySoundEventAt(std::int32_t number, std::int32_t handle, std::int32_t value,
                            std::int32_t flag) {
    // Where the player stands, read only; anyone else is heard centred.
    int distance = 0;
    // Both stay 0 when the handle is negative or has no skater, which is the centred case.
    int pan = 0;
    if (const Skater* s = handle >= 0 ? SKATER_Get(handle) : nullptr)
        AUDIO_Calc3DPan(s->position[0], s->position[1], s->position[2], &distance, &pan);
    // Four is the most that can be filled: strength, distance, pan and flag. The optional ones
    // close up rather than leave gaps, so value -1 with flag 2 sends three arguments: distance,
    // pan, 2.
    std::int32_t args[4];
    int n = 0;
    if (value >= 0)
        args[n++] = AUDIO_ImpactVolume(value, 'j'); // a speed in mph: 50 and up is full
    args[n++] = distance;
    args[n++] = pan;
    if (flag >= 0)
        args[n++] = flag;
    AUDIO_PlaySoundEvent(std::uint32_t(number), n, args);
}

// The state keeps the team number as given, while the reaction learns just whether it is nonzero.
void CROWD_SetLevel(std::int32_t level, std::int32_t team) {
    gAudio.crowdlevel = level;
    gAudio.crowdteam = team;
    CROWD_SetReaction(level, team != 0);
}

void CROWD_StartChant(std::int32_t kind) {
    gAudio.chant = kind;
    CROWD_StartChantAudio(kind);
}

void CROWD_StopChant() {
    gAudio.chant = -1;
    CROWD_StopChantAudio();
}

void AUDIO_TakeCues(const TickCues& cues) {
    // In posting order: a chant stopped and started in one tick ends running.
    for (const CueRef& ref : cues.Order()) {
        // playCue skips chant cues, so they are handled in this same walk; a separate pass over
        // starts and then stops would lose their order.
        playCue(cues, ref);
        if (const CueChantStart* c = cues.At<CueChantStart>(ref))
            CROWD_StartChant(c->kind);
        else if (cues.At<CueChantStop>(ref))
            CROWD_StopChant();
    }
    // Applied one after another, so the last level of the tick stands.
    for (const CueCrowdLevel& c : cues.Of<CueCrowdLevel>())
        CROWD_SetLevel(c.level, c.team);
    for (const CueCrowdMood& c : cues.Of<CueCrowdMood>()) {
        gAudio.crowdmood = c.mood;
        CCrowdAudioState::SetState(c.mood);
    }
    for (const CueFightAudio& c : cues.Of<CueFightAudio>())
        gAudio.fightaudio = c.on;
    // The music itself was started in the ordered walk above. This pass just records it, and the
    // last cue of the tick remains.
    for (const CueMusic& c : cues.Of<CueMusic>())
        gAudio.musiccue = c.cue;
    for (const CueMusicFade& c : cues.Of<CueMusicFade>())
        gAudio.musicfade = c.time;
    // The range test keeps the shift within the 32-bit mask. Channel 3 sets 0x8, and bits gather
    // until the whole state is reset.
    for (const CueStreamStop& c : cues.Of<CueStreamStop>())
        if (c.channel >= 0 && c.channel < 32)
            gAudio.streamsstopped |= 1u << c.channel;
    for (const CueAudio& c : cues.Of<CueAudio>())
        if (c.call == AudioCall::MasterVolume100)
            gAudio.mastervolume = 100;
    gAudio.sounds +=
        static_cast<std::int32_t>(cues.Of<CueSound>().size() + cues.Of<CueSoundEvent>().size());
    // Runs ahead of the speech loop, so a restore in this tick does not wipe the lines requested
    // below.
    for (const CueSnapshot& c : cues.Of<CueSnapshot>())
        if (c.call == MSC_AUDIO_RESETS)
            PBP_ResetAfterRestore();
    for (const CueSpeech& c : cues.Of<CueSpeech>()) {
        // Counts the line even when no request hook is installed.
        ++gAudio.lines;
        // The count tells the hook whether the value is meant: the pointer is passed either way,
        // with 0 when the cue carries no value.
        if (g_SpeechRequest)
            g_SpeechRequest(std::uint32_t(c.line), c.hasvalue ? 1 : 0, &c.value);
        // A rule call is heard at once.
        PLYRSPEECH_Service();
    }
}

// A start that returns false still counts as sounding if the audio was already running. The anthem
// query is installed in both cases.
void AUDIO_InitMatch() {
    gAudio = AudioMatchState();
    // A silent match keeps the default answers.
    MATCH_SetAudio(AUDIO_StartGameAudio() || AUDIO_IsStarted() ? &gAnswers : nullptr);
    AUDIO_SetMatchQuery(&gAnthem);
}

// The handlers and the two installed objects are detached before the audio stops.
void AUDIO_EndMatch() {
    PBP_UnsubscribeHandlers();
    MATCH_SetAudio(nullptr);
    AUDIO_SetMatchQuery(nullptr);
    AUDIO_Stop();
}

// Resets the crowd's fields alone; the volume, music, fight and counter fields keep their values.
void KORT_CrowdInit() {
    gAudio.crowdlevel = gAudio.crowdteam = 0;
    gAudio.crowdmood = -1;
    gAudio.chant = -1;
    CROWD_InitAmbience();
}

// A reference to the live record, so its values change as later cues are taken.
const AudioMatchState& AUDIO_MatchState() {
    return gAudio;
}

// Clears the record alone: what is playing goes on, and the installed answers stay.
void AUDIO_ResetMatchState() {
    gAudio = AudioMatchState();
}
