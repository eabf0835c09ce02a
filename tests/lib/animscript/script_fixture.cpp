/*
 * Resets the library's shared state around each test and builds script specs from nested lists.
 * SetUp empties the captured text before it installs the capture callback, and TearDown removes
 * that callback, so text printed by one test does not reach the next. The builders nest: commands
 * go into tracks, tracks into an entity, entities into a script.
 */
#include "script_fixture.h"

#include "lib/animscript/script_alloc.h"
#include "lib/zqgl/hooks.h"

namespace {
std::string g_printed;
void Capture(const char* text) {
    g_printed += text;
}
} // namespace

void ScriptFixture::SetUp() {
    g_printed.clear();
    ANIMSCRIPT_SetAllocator(nullptr, nullptr);
    ANIMSCRIPT_SeedRandom(1);
    ZQGL::SetPrintCallback(Capture);
}

void ScriptFixture::TearDown() {
    ZQGL::SetPrintCallback(nullptr);
}

const std::string& ScriptFixture::Printed() {
    return g_printed;
}

scriptwrite::CommandSpec Command(std::uint8_t segment, std::int16_t length, std::int16_t delay,
                                 std::vector<scriptwrite::KeySpec> keys) {
    scriptwrite::CommandSpec c;
    c.segment = segment;
    c.length = length;
    c.delay = delay;
    // With no keys both lists keep the spec's defaults; otherwise one flag and one stream are set,
    // for channel 0.
    if (!keys.empty()) {
        c.keyed = {true};
        c.streams = {std::move(keys)};
    }
    return c;
}

scriptwrite::EntitySpec Entity(std::vector<std::vector<scriptwrite::CommandSpec>> tracks) {
    scriptwrite::EntitySpec e;
    for (auto& commands : tracks) {
        scriptwrite::TrackSpec t;
        t.commands = std::move(commands);
        e.tracks.push_back(std::move(t));
    }
    return e;
}

scriptwrite::ScriptSpec Script(std::vector<scriptwrite::EntitySpec> entities,
                               std::uint16_t lastFrame, std::uint16_t mapped) {
    scriptwrite::ScriptSpec s;
    s.entities = std::move(entities);
    s.lastFrame = lastFrame;
    s.mapped = mapped;
    return s;
}
