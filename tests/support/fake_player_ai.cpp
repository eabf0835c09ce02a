#include "support/fake_player_ai.h"

#include "cmn/ai/aiplayer.h"

#include <cstdio>

namespace {
FakePlayerAI* s_fake = nullptr;

void Note(const char* format, std::int32_t a, std::int32_t b = 0, float c = 0) {
    char line[96];
    std::snprintf(line, sizeof line, format, a, b, static_cast<double>(c));
    s_fake->calls.push_back(line);
}

const PlayerAIHooks kHooks = {
    [](const CAIObject* a) { return a->pickupDelay < 1 && !s_fake->unreachable.count(a->handle); },
    [](const CAIObject* a) {
        const auto it = s_fake->receptionkind.find(a->handle);
        return it == s_fake->receptionkind.end() ? 0 : it->second;
    },
    [](CAIObject* a, std::int32_t kind, std::int32_t filter) {
        char line[64];
        std::snprintf(line, sizeof line, "reception %d kind %d filter %d", a->handle, kind, filter);
        s_fake->calls.push_back(line);
        return s_fake->startresult;
    },
    [](CAIObject* a) {
        Note("pickup %d", a->handle);
        return s_fake->startresult;
    },
    [](const CAIObject* a) { return s_fake->receiving.count(a->handle) != 0; },
    [](CAIObject* a, std::int32_t powerclass, float charge) {
        Note("shot %d class %d charge %.1f", a->handle, powerclass, charge);
    },
    [](CAIObject* a) { Note("followup %d", a->handle); },
};
} // namespace

FakePlayerAI::FakePlayerAI() {
    s_fake = this;
    AI_SetPlayerHooks(&kHooks);
}

FakePlayerAI::~FakePlayerAI() {
    AI_SetPlayerHooks(nullptr);
    if (s_fake == this)
        s_fake = nullptr;
}
