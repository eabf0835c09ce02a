// Writes seed files for the script-bank fuzz target: a bank with scripts,
// keys, events and a directed category of two sequences, in both byte
// orders, and an on-demand twin.
#include "bytewrite/bytewrite.h"
#include "scriptwrite/scriptwrite.h"

#include <cstdio>
#include <string>

namespace {

using namespace scriptwrite;

// Command, Sample and Bank build a bank description from the bottom up: commands go into tracks,
// tracks into entities, entities into scripts, and scripts into categories beside one directed
// category. main passes the description to WriteBank three times, changing only the kind and the
// byte order. The values are small but varied, so that mutation starts from banks with filled and
// empty parts.
CommandSpec Command(std::uint8_t segment, std::int16_t length, std::int16_t delay) {
    CommandSpec c;
    c.segment = segment;
    c.length = length;
    c.delay = delay;
    c.keyed = {true, false, true};
    // The lists line up with keyed above: the middle entry is false and its stream is empty.
    c.streams = {
        {KeySpec{0, 1, 1.5f}, KeySpec{4, 2, 0, {0.5f, 0, 1, 0}, 3}}, {}, {KeySpec{2, 1, -2.0f}}};
    c.events = {{1, 1, 2, 3}, {3, 4, 5, -6}};
    return c;
}

ScriptSpec Sample(std::uint16_t lastFrame, int entities) {
    ScriptSpec s;
    s.lastFrame = lastFrame;
    s.mapped = 1;
    for (int e = 0; e < entities; ++e) {
        EntitySpec entity;
        entity.trackFromRequest = std::uint8_t(e & 1);
        for (int t = 0; t < 2; ++t) {
            TrackSpec track;
            // The track number serves as the first command's delay, 0 for the first track and 1
            // for the second.
            track.commands = {Command(0, 4, std::int16_t(t)), Command(1, 2, 0), Command(2, 3, 1)};
            // Set only for segment 2, the one on which the fuzz target's entity turns on the
            // seventh channel.
            track.commands[2].channels = 7;
            entity.tracks.push_back(track);
        }
        entity.extra = {1, 2};
        s.entities.push_back(entity);
    }
    s.extra = {3};
    return s;
}

BankSpec Bank(std::uint32_t kind) {
    BankSpec b;
    b.kind = kind;
    // The second script has last frame 0 although its commands have lengths of 2 to 4, which
    // covers the shortest script.
    b.animCategories = {{Sample(12, 2), Sample(0, 1)}, {Sample(5, 3)}};
    b.globalEntities = 2;
    DirCategorySpec c;
    c.slots = 3;
    c.sequences = {{"one", 0xFFFF, {"a", "b"}}, {"two", 1, {"c", "d"}}};
    ShotSpec shot;
    shot.cue = 2;
    shot.events = {{0, 1, 2, 3}, {128, 4, 5, 6}};
    shot.second = true;
    shot.category2 = 1;
    shot.map = {0, 10001, -1, 2};
    ShotSpec plain;
    plain.index = 1;
    DirScriptSpec d;
    // Two outer lists of two shot lists each, matching the two sequences above with two names
    // each.
    d.shots = {{{shot, plain}, {plain}}, {{shot}, {plain, shot}}};
    c.scripts = {d};
    b.dirCategories = {c};
    return b;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s corpus-directory\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    // The on-demand bank uses the same byte-order flag as seed_be. A failed write skips the ones
    // after it and gives exit status 1.
    const bool ok = bytewrite::WriteFile(dir + "/seed_le", WriteBank(Bank(0), false)) &&
                    bytewrite::WriteFile(dir + "/seed_be", WriteBank(Bank(0), true)) &&
                    bytewrite::WriteFile(dir + "/seed_on_demand", WriteBank(Bank(1), true));
    return ok ? 0 : 1;
}
