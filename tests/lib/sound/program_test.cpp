/*
 * Checks the audio program, an image that maps a module's events to actions to fire when an event
 * starts, updates and is released. SetUp starts the library, links the module, subscribes a
 * recorder to its four actions and then binds the program. Tests start events by name, drive the
 * returned instances and read the order of firings from gFired.
 */
#include "lib/sound/program.h"

#include "lib/sound/plin.h"
#include "lib/sound/snd.h"
#include "sndwrite/sndwrite.h"
#include "support/sound_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using sndwrite::A1cEntry;
using sndwrite::Bytes;
using sndwrite::PlnModule;

std::vector<std::string> gFired;

PlinNameDescriptor Name(const char* name) {
    return PlinNameDescriptor{name, PLIN_hash("game"), PLIN_hash(name)};
}

// The library on the null device, a linked module whose actions a test
// listener records ("<action>:<first payload word>", -1 without payload),
// and a bound program.
struct ProgramTest : SoundLibraryTest {
    void SetUp() override {
        SoundLibraryTest::SetUp();
        ASSERT_TRUE(start());
        PLIN_init();
        PLIN_setallocator(&heap);
        gFired.clear();
        module = sndwrite::WritePln(
            PlnModule{"game", {"Start", "Pay", "End", "Late"}, {"Goal", "Save", "Quiet"}, {}});
        ASSERT_EQ(PLIN_linkmodule(module.data(), std::uint32_t(module.size())), 0);
        nodes.assign(8, PlinListener{});
        range = PLIN_addrange(nodes.data(), std::uint32_t(nodes.size() * sizeof(PlinListener)));
        const int cb = PLIN_registercallback([](void*, const void* payload, std::uint32_t user) {
            // The listener's user value indexes this table, so its order must match the actions
            // array below.
            static const char* names[] = {"Start", "Pay", "End", "Late"};
            std::int32_t v = -1;
            if (payload)
                std::memcpy(&v, payload, 4);
            gFired.push_back(std::string(names[user]) + ":" + std::to_string(v));
        });
        const char* actions[] = {"Start", "Pay", "End", "Late"};
        // The index i is both the node slot and the user value that the recorder turns back into a
        // name.
        for (std::uint32_t i = 0; i < 4; ++i) {
            PlinHandle h = PLIN_UNBOUND;
            ASSERT_EQ(PLIN_resolveaction(&h, Name(actions[i])), 0);
            nodes[i] = PlinListener{0, 0, std::uint32_t(cb), i};
            ASSERT_EQ(PLIN_subscribe(&h, &nodes[i]), 0);
        }
        // A row names an event and its start, payload and release actions, with an empty string
        // for none. Missing is no event of the module, and the image still binds.
        program = sndwrite::WriteA1c("game", {{"Goal", "Start", "Pay", "End"},
                                              {"Save", "", "", "Late"},
                                              {"Missing", "Start", "", ""}});
        ASSERT_EQ(SND_bindprogram(program.data(), std::uint32_t(program.size())), 0);
    }
    void TearDown() override {
        // The program and the module are detached while their images and nodes still exist; the
        // library stops last.
        SND_unbindprogram();
        PLIN_removerange(range);
        PLIN_unlinkmodule(module.data());
        SoundLibraryTest::TearDown();
    }
    // The caller gets one reference and must release it, or heap.live() stays above 0.
    PlinInstance* Start(const char* event, std::int32_t payload) {
        PlinHandle h = PLIN_UNBOUND;
        EXPECT_EQ(PLIN_resolveevent(&h, Name(event)), 0);
        PlinInstance* instance = nullptr;
        EXPECT_EQ(PLIN_startevent(&h, &payload, &instance), 0);
        return instance;
    }

    PlinHeapAllocator heap;
    Bytes module, program;
    std::vector<PlinListener> nodes;
    int range = 0;
};

TEST_F(ProgramTest, AnEventFiresItsActionsThroughItsInstance) {
    PlinInstance* goal = Start("Goal", 7);
    // The program fires the payload action at the start, and the registry's
    // start pass hands the start payload to the update listener it attached.
    EXPECT_EQ(gFired, (std::vector<std::string>{"Start:-1", "Pay:7", "Pay:7"}));
    const std::int32_t update = 8;
    PLIN_updateinstance(goal, &update);
    // The update reaches the listener that the program attached at the start, so it fires once per
    // update.
    EXPECT_EQ(gFired.back(), "Pay:8");
    std::int32_t count = 0;
    PLIN_getrefcount(goal, &count);
    EXPECT_EQ(count, 1) << "the program's listeners keep no reference";
    PLIN_releaseinstance(goal);
    EXPECT_EQ(gFired.back(), "End:-1");
    EXPECT_EQ(heap.live(), 0) << "the instance was freed";
    PLIN_updateinstance(nullptr, &update);
    // A null instance fires nothing. The five are Start, Pay three times and End.
    EXPECT_EQ(gFired.size(), 5u);
}

TEST_F(ProgramTest, AReleaseOnlyEntryFiresOnceAtTheRelease) {
    PlinInstance* save = Start("Save", 1);
    const std::int32_t update = 2;
    PLIN_updateinstance(save, &update);
    PLIN_updateinstance(save, &update);
    // Save has no start or payload action, so only its release may fire.
    EXPECT_TRUE(gFired.empty()) << "nothing on start or updates";
    PLIN_releaseinstance(save);
    EXPECT_EQ(gFired, (std::vector<std::string>{"Late:-1"}));
    // An event of the module that no entry maps plays nothing.
    PLIN_releaseinstance(Start("Quiet", 3));
    EXPECT_EQ(gFired.size(), 1u);
    EXPECT_EQ(heap.live(), 0);
}

TEST_F(ProgramTest, UnbindingStopsTheMappingAndBadImagesAreRefused) {
    EXPECT_EQ(SND_unbindprogram(), 0);
    // A second unbind finds nothing bound and says so.
    EXPECT_EQ(SND_unbindprogram(), SND_ERR_UNBOUND);
    PLIN_releaseinstance(Start("Goal", 1));
    EXPECT_TRUE(gFired.empty());

    // Each damaged image is a new copy of the bound one, so a refusal comes from a single change.
    Bytes bad = program;
    bytewrite::Put16(bad, 10, 40); // entries past the image
    EXPECT_EQ(SND_bindprogram(bad.data(), std::uint32_t(bad.size())), SND_ERR_BADARG);
    bad = program;
    bytewrite::Put32(bad, 16 + 52, std::uint32_t(bad.size())); // the event's name outside
    EXPECT_EQ(SND_bindprogram(bad.data(), std::uint32_t(bad.size())), SND_ERR_BADARG);
    bad = program;
    // Entries are 84 bytes long after a 16-byte header, so this lands in the second one, Save,
    // whose only action is Late.
    bytewrite::Put32(bad, 16 + 84 + 76, 0x7FFFFFFF); // a present action's name outside
    EXPECT_EQ(SND_bindprogram(bad.data(), std::uint32_t(bad.size())), SND_ERR_BADARG);
    // Fifteen bytes cannot hold the 16-byte header.
    EXPECT_EQ(SND_bindprogram(program.data(), 15), SND_ERR_BADARG);
    PLIN_releaseinstance(Start("Goal", 1));
    EXPECT_TRUE(gFired.empty()) << "nothing was bound by a refused image";
    ASSERT_EQ(SND_bindprogram(program.data(), std::uint32_t(program.size())), 0);
    PLIN_releaseinstance(Start("Goal", 1));
    EXPECT_EQ(gFired.size(), 4u) << "bound again: start, payload twice, end";
}

} // namespace
