#include "support/fake_reactions.h"

#include "cmn/ai/events/evreact.h"

#include <cstdio>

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

const ReactionHooks kHooks = {
    [](std::int32_t id, std::int32_t count, const std::int32_t* args) {
        std::string line = Str("sound %d", id);
        for (std::int32_t i = 0; i < count; ++i)
            line += (i ? "," : " ") + std::to_string(args[i]);
        Note(line);
    },
    [](const float position[3], std::int32_t* pan, std::int32_t* volume) {
        *pan = static_cast<std::int32_t>(position[0]);
        *volume = static_cast<std::int32_t>(position[2]);
    },
    [](std::int32_t value, std::int32_t letter) { return value * 1000 + letter; },
    [](std::int32_t kind, std::int32_t intensity, std::int32_t value) {
        Note(Str("oh %d %d %d", kind, intensity, value));
    },
    [](std::int32_t level, std::int32_t team) { Note(Str("level %d %d", level, team)); },
    [](std::int32_t mood) { Note(Str("mood %d", mood)); },
    [] { return s_fake->excitement; },
    [] { return s_fake->chanting; },
    [](std::int32_t kind) {
        s_fake->chanting = true;
        Note(Str("chant %d", kind));
    },
    [] {
        s_fake->chanting = false;
        Note("stopchant");
    },
    [](std::int32_t cue) { Note(Str("cue %d", cue)); },
    [](std::int32_t time) { Note(Str("fade %d", time)); },
    [](std::int32_t channel) { Note(Str("stopstream %d", channel)); },
    [](std::int32_t channel) { return s_fake->streamsplaying.count(channel) != 0; },
    [] { Note("audioreset"); },
    [](std::uint32_t id, bool hasvalue, std::int32_t value) {
        Note(Str("speech %x %d %d", static_cast<int>(id), hasvalue, value));
    },
    [] { return s_fake->presenting; },
    [](std::int32_t kind, std::int32_t a, std::int32_t b) {
        Note(Str("overlay %d %d %d", kind, a, b));
    },
    [] { Note("hideall"); },
    [](std::int32_t team, std::int32_t player) { Note(Str("injury %d %d", team, player)); },
    [](std::int32_t mode, std::int32_t side) { Note(Str("focus %d %d", mode, side)); },
    [] { Note("presreset"); },
    [](float value) { Note(Str("shake %d", static_cast<int>(value * 100 + 0.5f))); },
    [](std::int32_t code, std::int32_t team) { Note(Str("emotion %d %d", code, team)); },
    [](std::int32_t handle) { return s_fake->elite.count(handle) != 0; },
    [] { Note("minute"); },
};
} // namespace

FakeReactions::FakeReactions() {
    s_fake = this;
    EVREACT_SetHooks(&kHooks);
}

FakeReactions::~FakeReactions() {
    EVREACT_SetHooks(nullptr);
    if (s_fake == this)
        s_fake = nullptr;
}
