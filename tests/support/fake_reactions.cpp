#include "support/fake_reactions.h"

#include "cmn/ai/core/tension.h"
#include "cmn/ai/events/cues.h"
#include "cmn/ai/match/gamestate.h"
#include "cmn/ai/presentation.h"

#include <cstdio>
#include <cstring>

namespace {
FakeReactions* s_fake = nullptr;

void Note(const std::string& line) {
    s_fake->calls.push_back(line);
}
std::string Str(const char* format, int a = 0, int b = 0, int c = 0) {
    char line[96];
    std::snprintf(line, sizeof line, format, a, b, c);
    return line;
}

class Answers final : public MatchPresentation {
public:
    bool StreamPlaying(int channel) override { return s_fake->streamsplaying.count(channel) != 0; }
    bool StoryPresenting() override { return s_fake->presenting; }
    void CalcPan(const float position[3], std::int32_t* pan, std::int32_t* volume) override {
        *pan = static_cast<std::int32_t>(position[0]);
        *volume = static_cast<std::int32_t>(position[2]);
    }
    std::int32_t ImpactVolume(std::int32_t value, std::int32_t letter) override {
        return value * 1000 + letter;
    }
    std::int32_t CrowdExcitement() override { return s_fake->excitement; }
};
Answers s_answers;

void OnCue(const PresentationCue& cue) {
    if (!s_fake)
        return;
    const std::int32_t* a = cue.args;
    switch (cue.kind) {
    case CUE_SOUND: {
        std::string line = Str("sound %d", a[0]);
        for (std::int32_t i = 0; i < a[1] && i < 4; ++i)
            line += (i ? "," : " ") + std::to_string(a[2 + i]);
        Note(line);
        break;
    }
    case CUE_CROWD_OH:
        Note(Str("oh %d %d %d", a[0], a[1], a[2]));
        break;
    case CUE_CROWD_LEVEL:
        Note(Str("level %d %d", a[0], a[1]));
        break;
    case CUE_CROWD_MOOD:
        Note(Str("mood %d", a[0]));
        break;
    case CUE_CHANT_START:
        s_fake->chanting = true;
        Note(Str("chant %d", a[0]));
        break;
    case CUE_CHANT_STOP:
        s_fake->chanting = false;
        Note("stopchant");
        break;
    case CUE_MUSIC:
        Note(Str("cue %d", a[0]));
        break;
    case CUE_MUSIC_FADE:
        Note(Str("fade %d", a[0]));
        break;
    case CUE_STREAM_STOP:
        Note(Str("stopstream %d", a[0]));
        break;
    case CUE_AUDIO_RESET:
        Note("audioreset");
        break;
    case CUE_SPEECH:
        Note(Str("speech %x %d %d", a[0], a[1], a[2]));
        break;
    case CUE_OVERLAY:
        Note(Str("overlay %d %d %d", a[0], a[1], a[2]));
        break;
    case CUE_HIDE_OVERLAYS:
        Note("hideall");
        break;
    case CUE_INJURY_OVERLAY:
        Note(Str("injury %d %d", a[0], a[1]));
        break;
    case CUE_FOCUS:
        Note(Str("focus %d %d", a[0], a[1]));
        break;
    case CUE_PRESENTATION_RESET:
        Note("presreset");
        break;
    case CUE_SHAKE:
        Note(Str("shake %d", a[0]));
        break;
    default:
        break;
    }
}

void OnAICall(const char* call, std::int32_t arg) {
    if (!s_fake)
        return;
    if (!std::strcmp(call, "TENSION_OnEvent"))
        Note(Str("emotion %d %d", TENSION_LastKind(arg), arg));
    else if (!std::strcmp(call, "STATS_MinuteUpdate"))
        Note("minute");
}
} // namespace

FakeReactions::FakeReactions() {
    s_fake = this;
    MATCH_SetPresentation(&s_answers);
    CUE_SetSink(OnCue);
    AI_SetTraceSink(OnAICall);
}

FakeReactions::~FakeReactions() {
    MATCH_SetPresentation(nullptr);
    CUE_SetSink(nullptr);
    AI_SetTraceSink(nullptr);
    if (s_fake == this)
        s_fake = nullptr;
}
