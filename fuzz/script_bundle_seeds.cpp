// Writes seed files for the script-bundle fuzz target: a bundle of our
// tools' making (an animation bank, its name map and a scene that moves an
// object, a light and an actor), and the same without its object.
#include "animwrite/animwrite.h"
#include "scriptwrite/bundlewrite.h"
#include "seed_file.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Packs the three parts behind a four-byte header: the lengths of object and map as 16-bit
// little-endian values, so 300 bytes are stored as 0x2C, 0x01. The script has no length, as it is
// whatever follows the map. Only the low 16 bits are kept, so object and map must each stay below
// 65536 bytes for the header to describe them.
Bytes Input(const Bytes& object, const Bytes& map, const Bytes& script) {
    Bytes b = {std::uint8_t(object.size()), std::uint8_t(object.size() >> 8),
               std::uint8_t(map.size()), std::uint8_t(map.size() >> 8)};
    b.insert(b.end(), object.begin(), object.end());
    b.insert(b.end(), map.begin(), map.end());
    b.insert(b.end(), script.begin(), script.end());
    return b;
}

// Builds a command with one single-key stream per channel. The key's second field alternates 2, 1,
// 2, 1 and its third is the channel number, so neighbouring streams differ.
scriptwrite::CommandSpec Command(int channels, scriptwrite::Bytes extra = {}) {
    scriptwrite::CommandSpec c;
    c.channels = std::uint8_t(channels);
    c.length = 8;
    // One flag per channel, matching the one stream per channel the loop below adds; change the
    // two together.
    c.keyed.assign(channels, true);
    for (int i = 0; i < channels; ++i) {
        scriptwrite::KeySpec k{0, std::uint16_t(i % 2 ? 1 : 2), float(i), {1, 0, 0, 0}, 5};
        c.streams.push_back({k});
    }
    c.events.push_back({1, 3, 0, 5});
    c.extra.insert(c.extra.end(), extra.begin(), extra.end());
    return c;
}

scriptwrite::EntitySpec Entity(std::uint8_t kind, std::uint8_t subtype,
                               scriptwrite::CommandSpec c) {
    scriptwrite::EntitySpec e;
    e.kind = kind;
    e.subtype = subtype;
    // The command goes in twice, so every track has a second command after its first.
    e.tracks.push_back({0, 8, {c, c}});
    return e;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s corpus-directory\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    animwrite::BankSpec bank;
    bank.name = "bundle";
    bank.properties = {{"zrvflags", 3}};
    bank.records.push_back(animwrite::PropertyValuesRecord({{3, 0x12}}));
    for (const char* name : {"glide_e", "glide_r", "glide_t"}) {
        // The index is taken before the push below, so it names the group record about to be
        // added. Record 0 holds the property values, which gives the three animations 1, 2 and 3.
        bank.animations.push_back({name, int(bank.records.size())});
        bank.records.push_back(animwrite::GroupRecord({}, 10, 0));
    }
    const Bytes object = animwrite::WriteBank(bank);
    // Of the two mapped names, the bank has glide_t and lacks "other", so the seed holds both a
    // name that matches and one that does not.
    const Bytes map = scriptwrite::WriteBundleMap({{7, "glide_t"}, {9, "other"}});
    scriptwrite::ScriptSpec scene;
    scene.bundle = 1;
    scene.lastFrame = 20;
    scene.entities.push_back(Entity(3, 0, Command(6)));
    scene.entities.push_back(Entity(2, 1, Command(11)));
    scene.entities.push_back(Entity(4, 1, Command(14)));
    scene.entities.push_back(Entity(5, 0, Command(11)));
    scene.entities.push_back(Entity(1, 0, Command(12, {0, 0, 0, 0})));
    scene.entities.push_back(
        Entity(0, 6, Command(6, {7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 128, 63})));
    scene.extra = {1, 0, 0, 0};
    const Bytes script = scriptwrite::WriteScript(scene);
    // The first failed write skips the rest and makes the exit status 1. An empty object gives a
    // zero length, so the map follows the header directly. In the last seed only the script
    // changes byte order; the header stays little-endian.
    const bool ok = SEED_Write(dir + "/seed_bundle", Input(object, map, script)) &&
                    SEED_Write(dir + "/seed_no_object", Input({}, map, script)) &&
                    SEED_Write(dir + "/seed_big_endian",
                               Input(object, map, scriptwrite::WriteScript(scene, true)));
    return ok ? 0 : 1;
}
