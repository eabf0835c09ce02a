/*
 * Turns posted cues into lines of text a test can compare, and answers the match code's audio and
 * presentation questions from fields the test sets. The constructor points s_fake at the new
 * instance and registers three file-level objects, which keep no state and reach the instance
 * through that pointer. CueLog finds a cue's type by trying one after another and adds at most one
 * line to calls. A later instance takes over from an earlier one.
 */
#include "support/fake_reactions.h"

#include "cmn/ai/events/cues.h"
#include "cmn/ai/match/gamestate.h"
#include "cmn/ai/presentation.h"

#include <cstdio>
#include <cstring>

namespace {
// Null until an instance is built, and again once the current one is gone.
FakeReactions* s_fake = nullptr;

void Note(const std::string& line) {
    s_fake->calls.push_back(line);
}
// Arguments the format doesn't use are ignored; text past 95 characters is cut.
std::string Str(const char* format, int a = 0, int b = 0, int c = 0) {
    char line[96];
    std::snprintf(line, sizeof line, format, a, b, c);
    return line;
}

class Story final : public MatchStory {
public:
    bool Presenting() override { return s_fake->presenting; }
};
Story s_story;

class Answers final : public MatchAudio {
public:
    bool StreamPlaying(int channel) override { return s_fake->streamsplaying.count(channel) != 0; }
    // The casts drop the fraction, so x = 12.9 gives a pan of 12. The y coordinate plays no part.
    void CalcPan(const float position[3], std::int32_t* pan, std::int32_t* volume) override {
        *pan = static_cast<std::int32_t>(position[0]);
        *volume = static_cast<std::int32_t>(position[2]);
    }
    // Both inputs can be read back while letter stays within 0 to 999: value 3 with letter 65
    // gives 3065.
    std::int32_t ImpactVolume(std::int32_t value, std::int32_t letter) override {
        return value * 1000 + letter;
    }
    std::int32_t CrowdExcitement() override { return s_fake->excitement; }
};
Answers s_answers;

class CueLog final : public CueWatcher {
public:
    void Posted(const TickCues& q, CueRef ref) override {
        if (!s_fake)
            return;
        if (const CueSound* c = q.At<CueSound>(ref)) {
            std::string line = Str("sound %d", c->id);
            // At most four arguments are logged, whatever count says. Id 7 with arguments 1 and 2
            // becomes "sound 7 1,2".
            for (std::int32_t i = 0; i < c->count && i < 4; ++i)
                line += (i ? "," : " ") + std::to_string(c->args[i]);
            Note(line);
        } else if (const CueCrowdOh* c = q.At<CueCrowdOh>(ref)) {
            Note(Str("oh %d %d %d", c->kind, c->intensity, c->value));
        } else if (const CueCrowdLevel* c = q.At<CueCrowdLevel>(ref)) {
            Note(Str("level %d %d", c->level, c->team));
        } else if (const CueCrowdMood* c = q.At<CueCrowdMood>(ref)) {
            Note(Str("mood %d", c->mood));
        } else if (const CueChantStart* c = q.At<CueChantStart>(ref)) {
            s_fake->chanting = true;
            Note(Str("chant %d", c->kind));
        } else if (q.At<CueChantStop>(ref)) {
            s_fake->chanting = false;
            Note("stopchant");
        } else if (const CueMusic* c = q.At<CueMusic>(ref)) {
            Note(Str("cue %d", c->cue));
        } else if (const CueMusicFade* c = q.At<CueMusicFade>(ref)) {
            Note(Str("fade %d", c->time));
        } else if (const CueStreamStop* c = q.At<CueStreamStop>(ref)) {
            Note(Str("stopstream %d", c->channel));
        } else if (const CueAudio* c = q.At<CueAudio>(ref)) {
            // Other audio calls end the chain here too, but leave no line.
            if (c->call == AudioCall::Reset)
                Note("audioreset");
        } else if (const CueSpeech* c = q.At<CueSpeech>(ref)) {
            Note(Str("speech %x %d %d", c->line, c->hasvalue, c->value));
        } else if (const CueOverlay* c = q.At<CueOverlay>(ref)) {
            Note(Str("overlay %d %d %d", c->event, c->a, c->b));
        } else if (q.At<CueHideOverlays>(ref)) {
            Note("hideall");
        } else if (const CueInjuryOverlay* c = q.At<CueInjuryOverlay>(ref)) {
            Note(Str("injury %d %d", c->team, c->player));
        } else if (const CueFocus* c = q.At<CueFocus>(ref)) {
            Note(Str("focus %d %d", c->mode, c->side));
        } else if (const CueScene* c = q.At<CueScene>(ref)) {
            if (c->call == SceneCall::PresentationReset)
                Note("presreset");
        } else if (const CueShake* c = q.At<CueShake>(ref)) {
            Note(Str("shake %d", c->hundredths));
        }
    }
};
CueLog s_cuelog;

} // namespace

FakeReactions::FakeReactions() {
    s_fake = this;
    MATCH_SetAudio(&s_answers);
    MATCH_SetStory(&s_story);
    CUE_SetWatcher(&s_cuelog);
}

FakeReactions::~FakeReactions() {
    MATCH_SetAudio(nullptr);
    MATCH_SetStory(nullptr);
    CUE_SetWatcher(nullptr);
    // A newer instance may own the pointer by now, so it is cleared only by its owner.
    if (s_fake == this)
        s_fake = nullptr;
}
