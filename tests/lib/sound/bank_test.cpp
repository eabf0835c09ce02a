#include "lib/sound/bank.h"

#include "lib/platform/files/filesys.h"
#include "lib/sound/bankcode.h"
#include "lib/sound/chan.h"
#include "lib/sound/plin.h"
#include "lib/sound/program.h"
#include "lib/sound/region.h"
#include "lib/sound/snd.h"
#include "lib/sound/sndconfig.h"
#include "lib/sound/stream.h"
#include "lib/sound/streamer.h"
#include "sndasm/sndasm.h"
#include "sndwrite/sndwrite.h"
#include "support/sound_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using sndwrite::AbkBank;
using sndwrite::AbkEntry;
using sndwrite::Bytes;
using sndwrite::Code;
using sndwrite::Insn;

// A target node at `at` with one program candidate; its state input lies at
// at + 36 (a one-candidate node: head at at + 20).
void putTarget(Bytes& t, std::uint32_t at) {
    bytewrite::Put32(t, at + 4, 1);
    t[at + 8] = 0;  // a program
    t[at + 9] = 50; // priority
    bytewrite::Put32(t, at + 12, 0);
    bytewrite::Put32(t, at + 20, 0xFFFFFFFFu); // handle
    t[at + 28] = 0xFF;                         // no kind active
}

Bytes Samples() {
    sndwrite::Bank b;
    b.data = sndwrite::Pcm16(std::vector<std::int16_t>(4000, 2500));
    sndwrite::TagList r;
    r.Int(0xA0, 8, 1).Int(0x84, 22050, 2).Int(0x85, 4000, 4).Int(0x88, 0, 4);
    r.Int(0x86, 0, 4).Int(0x87, 3999, 4);
    b.programs = {{r}};
    return sndwrite::WriteBank(b);
}

// Reacts to the action "Play": its tick sets the target playing.
AbkEntry Player() {
    AbkEntry e;
    e.reacts = "Play";
    e.limit = 2;
    e.templ = Bytes(80, 0);
    putTarget(e.templ, 24);
    e.targets = {24};
    e.bookkeeping = 64;
    e.code = Code({Insn(BC_LDI, 1, 0, 0, 1), Insn(BC_ST32, 1, 0, 0, 36), Insn(BC_CALL, 3, 0, 0, 27),
                   Insn(BC_END)});
    return e;
}

// Reacts to the event "Goal" and watches its release: plays until then,
// then stops and ends itself.
AbkEntry Watcher() {
    AbkEntry e;
    e.reacts = "Goal";
    e.kind = 1;
    e.watch = 1;
    e.templ = Bytes(100, 0);
    putTarget(e.templ, 44);
    e.targets = {44};
    e.bookkeeping = 84;
    e.code = Code({
        Insn(BC_CALL, 1, 0, 0, 0),  // r1 = released
        Insn(BC_LDI, 2, 0, 0, 1),   //
        Insn(BC_SUB, 5, 2, 1),      // state = 1 - released
        Insn(BC_ST32, 5, 0, 0, 56), // the target's state input (44 + 36)
        Insn(BC_ST32, 1, 0, 0, 72), // the end request (84 + 12)
        Insn(BC_ADDI, 3, 0, 0, 20), // the target node
        Insn(BC_CALL, 4, 3, 0, 27), //
        Insn(BC_CALL, 4, 0, 0, 4),  // ends the instance once requested
        Insn(BC_END),
    });
    return e;
}

struct SoundBankTest : SoundLibraryTest {
    void SetUp() override {
        SoundLibraryTest::SetUp();
        ASSERT_TRUE(start());
        PLIN_init();
        PLIN_setallocator(&heap);
        module = sndwrite::WritePln(sndwrite::PlnModule{"game", {"Play"}, {"Goal"}, {}});
        ASSERT_EQ(PLIN_linkmodule(module.data(), std::uint32_t(module.size())), 0);
        images.reserve(16); // references to the images stay good
        program = sndwrite::WriteA1c("game", {{"Goal", "Play", "", ""}});
        ASSERT_EQ(SND_bindprogram(program.data(), std::uint32_t(program.size())), 0);
    }
    void TearDown() override {
        SND_shutdown();
        SoundLibraryTest::TearDown();
    }
    int Load(const AbkBank& b) {
        images.push_back(sndwrite::WriteAbk(b));
        return SND_loadbank(images.back().data(), std::uint32_t(images.back().size()), nullptr, 0,
                            nullptr);
    }
    PlinInstance* Goal() {
        PlinHandle h = PLIN_UNBOUND;
        EXPECT_EQ(PLIN_resolveevent(&h, {"Goal", PLIN_hash("game"), PLIN_hash("Goal")}), 0);
        PlinInstance* instance = nullptr;
        EXPECT_EQ(PLIN_startevent(&h, nullptr, &instance), 0);
        return instance;
    }
    void Tick() {
        SND_lock();
        SND_banktick();
        SND_unlock();
    }
    int Playing() {
        int n = 0;
        for (int i = 0; i < CHAN_count(); ++i)
            n += CHAN_table()[i].state == 1 && CHAN_table()[i].handle >= 0 ? 1 : 0;
        return n;
    }

    PlinHeapAllocator heap;
    Bytes module, program;
    std::vector<Bytes> images;
};

TEST_F(SoundBankTest, AnEventRunsProgramActionsIntoBankLogicThatPlays) {
    const int key = Load(AbkBank{"game", {Player()}, Samples(), {}});
    ASSERT_GT(key, 0);
    EXPECT_EQ(SND_loadbank(images.back().data(), std::uint32_t(images.back().size()), nullptr, 0,
                           nullptr),
              SND_ERR_HANDLE)
        << "an image is loaded once";
    PlinInstance* goal = Goal();
    EXPECT_EQ(SND_bankinstances(), 1) << "the program's start action made an instance";
    EXPECT_EQ(Playing(), 0);
    Tick();
    EXPECT_EQ(Playing(), 1) << "the logic started its target";
    for (int i = 0; i < 20; ++i)
        tick(441);
    const std::vector<std::int16_t> out = null_.captured_samples();
    bool sound = false;
    for (std::int16_t s : out)
        sound = sound || s != 0;
    EXPECT_TRUE(sound);
    PLIN_releaseinstance(goal);
    Goal(); // a second start: the limit is 2
    Goal();
    EXPECT_EQ(SND_bankinstances(), 2);
    EXPECT_EQ(SND_unloadbank(key), 0);
    EXPECT_EQ(SND_bankinstances(), 0);
    EXPECT_EQ(Playing(), 0) << "unloading stopped the targets";
    EXPECT_EQ(SND_unloadbank(key), SND_ERR_HANDLE);
}

TEST_F(SoundBankTest, AWatchedReleaseEndsTheInstanceAndItsSound) {
    ASSERT_GT(Load(AbkBank{"game", {Watcher()}, Samples(), {}}), 0);
    PlinInstance* goal = Goal();
    ASSERT_EQ(SND_bankinstances(), 1);
    std::int32_t count = 0;
    PLIN_getrefcount(goal, &count);
    EXPECT_EQ(count, 2) << "the watching instance holds a reference";
    Tick();
    Tick();
    EXPECT_EQ(Playing(), 1);
    PLIN_releaseinstance(goal);
    EXPECT_EQ(SND_bankinstances(), 1) << "ends at its next tick";
    Tick();
    EXPECT_EQ(SND_bankinstances(), 0);
    EXPECT_EQ(Playing(), 0);
    EXPECT_EQ(heap.live(), 0) << "the registry instance went with the last reference";
}

// Logic that starts the event "Goal" through a sub-event node and copies the
// started instance's reference into a second sub slot, and a watcher of
// "Goal" with both a release and an update listener on it: when the bank
// goes, the starter's end must release that instance once, or the watcher's
// second listener removal runs on freed memory.
TEST_F(SoundBankTest, ASubInstanceInTwoSlotsIsReleasedOnceWhenItsBankGoes) {
    AbkEntry starter = Player();
    starter.limit = 1; // the started "Goal" plays "Play" again: no second starter
    starter.templ = Bytes(88, 0);
    // Sub-event node at 24: handle, running reference (32), no clamp, no
    // values, start word (40) set; a second node's reference slot at 64.
    bytewrite::Put32(starter.templ, 40, 1);
    starter.targets = {};
    starter.subs = {32, 64};
    starter.bindings = {{24, 1, "Goal"}};
    starter.bookkeeping = 72;
    starter.code = Code({Insn(BC_CALL, 1, 0, 0, 38), // start "Goal" (node 24)
                         Insn(BC_LD32, 2, 0, 0, 8),  // its reference (24 + 8)
                         Insn(BC_ST32, 2, 0, 0, 40), // into the second slot (24 + 40)
                         Insn(BC_END)});
    AbkEntry watcher = Watcher();
    watcher.limit = 2; // the test's "Goal" and the starter's
    watcher.copy = 1;
    watcher.templ = Bytes(100, 0);
    watcher.templ[44 + 16] = 2; // the update listener's two payload words
    watcher.targets = {};
    watcher.bookkeeping = 84;
    watcher.code = Code({Insn(BC_END)});
    const int key = Load(AbkBank{"game", {starter, watcher}, Samples(), {}});
    ASSERT_GT(key, 0);
    PlinInstance* goal = Goal(); // its program starts the starter through "Play"
    ASSERT_EQ(SND_bankinstances(), 2);
    Tick();
    ASSERT_EQ(SND_bankinstances(), 3) << "the started event has its watcher";
    EXPECT_EQ(SND_unloadbank(key), 0);
    EXPECT_EQ(SND_bankinstances(), 0);
    PLIN_releaseinstance(goal);
    EXPECT_EQ(heap.live(), 0) << "every registry instance went with its last reference";
}

TEST_F(SoundBankTest, ABadBankIsRefusedWholeAndAFaultEndsOnlyItsInstance) {
    auto with = [](auto change) {
        AbkBank b{"game", {Player()}, Samples(), {}};
        change(b.entries[0]);
        return b;
    };
    const AbkBank bad[] = {
        with([](AbkEntry& e) {
            e.code = Code({Insn(BC_LDI, 1), Insn(BC_JMP, 0, 0, 0, -16), Insn(BC_END)});
        }),
        with([](AbkEntry& e) {
            e.code = Code({Insn(BC_CALL, 1, 0, 0, 40), Insn(BC_END)});
        }),
        with([](AbkEntry& e) {
            e.code = Code({Insn(BC_ADD, 1, 2, 17), Insn(BC_END)});
        }),
        with([](AbkEntry& e) { e.targets = {76}; }),   // the node runs past the instance
        with([](AbkEntry& e) { e.bookkeeping = 70; }), // so does the bookkeeping record
        with([](AbkEntry& e) { e.targets = {8}; }),    // inside the library's head
        with([](AbkEntry& e) {
            e.pointers = {76};
            bytewrite::Put32(e.templ, 76, 0x00FFFFFF); // a pointer word naming outside
        }),
    };
    for (std::size_t i = 0; i < std::size(bad); ++i)
        EXPECT_EQ(Load(bad[i]), SND_ERR_HANDLE) << i;
    // A code table missing its call site.
    AbkBank b{"game", {Player()}, Samples(), {}};
    sndwrite::AbkLayout layout;
    Bytes image = sndwrite::WriteAbk(b, &layout);
    bytewrite::Put32(image, layout.code_table, 0);
    EXPECT_EQ(SND_loadbank(image.data(), std::uint32_t(image.size()), nullptr, 0, nullptr),
              SND_ERR_HANDLE);
    Goal();
    EXPECT_EQ(SND_bankinstances(), 0) << "nothing of the refused banks was linked";

    // Two entries on one action: one stores past its instance.
    AbkEntry faulty = Player();
    faulty.code = Code({Insn(BC_LDI, 1, 0, 0, 1), Insn(BC_ST32, 1, 0, 0, 1000), Insn(BC_END)});
    ASSERT_GT(Load(AbkBank{"game", {faulty, Player()}, Samples(), {}}), 0);
    Goal();
    ASSERT_EQ(SND_bankinstances(), 2);
    Tick();
    EXPECT_EQ(SND_bankinstances(), 1) << "only the faulting instance ended";
    EXPECT_EQ(Playing(), 1);
}

TEST_F(SoundBankTest, BankLogicPlaysALoopingStreamFromTheBanksStreamFile) {
    ASSERT_TRUE(FILESYS_init(16, 0, 64));
    testsupport::TempDir dir;
    const int rate = int(SND_runconfig().c.rate);
    // The bank's stream file: 100 bytes of something else, then the first
    // part and the loop body (offsets count from the base, 100).
    Bytes file(100, 0);
    const Bytes first =
        sndwrite::PcmStream(rate, {std::vector<std::int16_t>(rate / 10, 1200)}, 400);
    const Bytes body = sndwrite::PcmStream(rate, {std::vector<std::int16_t>(rate / 10, 700)}, 400);
    file.insert(file.end(), first.begin(), first.end());
    file.insert(file.end(), body.begin(), body.end());
    const std::string path = dir.put("bank.str", file);
    std::vector<std::uint8_t> memory(512000);
    ASSERT_GT(SND_setstreambuffer(memory.data(), 512000, 3), 0);
    AbkEntry e = Player();
    e.templ[24 + 8] = 2;                                             // a looping stream
    bytewrite::Put32(e.templ, 24 + 12, 0);                           // its first part
    bytewrite::Put32(e.templ, 24 + 16, std::uint32_t(first.size())); // its loop body
    images.push_back(sndwrite::WriteAbk(AbkBank{"game", {e}, {}, {}}));
    ASSERT_GT(SND_loadbank(images.back().data(), std::uint32_t(images.back().size()), path.c_str(),
                           100, nullptr),
              0);
    Goal();
    for (int f = 0; f < 60; ++f) {
        for (int p = 0; p < 3; ++p)
            STRM_settle(SND_streamring(p));
        SND_periodic();
        tick(std::uint32_t(rate / 100));
    }
    std::vector<std::int16_t> heard;
    for (const std::int16_t v : null_.captured_samples())
        if (v != 0)
            heard.push_back(v);
    ASSERT_GT(heard.size(), std::size_t(rate / 5)) << "the first part and a loop body played";
    EXPECT_NE(heard.front(), heard.back());
    EXPECT_EQ(SND_bankinstances(), 1);
    SND_shutdown();
    FILESYS_shutdown();
}

std::vector<std::uint8_t> gPlace;

TEST_F(SoundBankTest, APlacedBankRunsFromItsNewBlockAndKeysCountUp) {
    const AbkBank b{"game", {Player()}, Samples(), {}};
    images.push_back(sndwrite::WriteAbk(b));
    Bytes& image = images.back();
    gPlace.assign(image.size() + 64, 0);
    const int key = SND_loadbank(image.data(), std::uint32_t(image.size()), nullptr, 0,
                                 [](void*, std::uint32_t bytes, std::uint32_t) -> void* {
                                     return bytes <= gPlace.size() ? gPlace.data() : nullptr;
                                 });
    ASSERT_GT(key, 0);
    std::fill(image.begin(), image.end(), 0xEE); // the old place is gone
    Goal();
    Tick();
    EXPECT_EQ(Playing(), 1) << "logic and samples run from the new block";
    const int next = Load(b);
    EXPECT_EQ(next, key + 1);
    EXPECT_EQ(SND_unloadbank(key), 0);
    EXPECT_EQ(SND_unloadbank(next), 0);
    EXPECT_EQ(SND_loadbank(image.data(), std::uint32_t(image.size()), nullptr, 0,
                           [](void*, std::uint32_t, std::uint32_t) -> void* { return nullptr; }),
              SND_ERR_HANDLE)
        << "the spoiled image is refused before placement";
    images.push_back(sndwrite::WriteAbk(b));
    EXPECT_EQ(SND_loadbank(images.back().data(), std::uint32_t(images.back().size()), nullptr, 0,
                           [](void*, std::uint32_t, std::uint32_t) -> void* { return nullptr; }),
              SND_ERR_NOVOICE)
        << "no place: -6, and nothing stays registered";
    EXPECT_EQ(BANK_freeslot(), 0);
}

TEST_F(SoundBankTest, AssembledSourceLoadsAndTicks) {
    const char* source = R"(
module game
entry event Goal          # plays until the event is released
  size 100
  watch
  bookkeeping 84
  target 44
  word 48 1               # one candidate: program 0
  word 64 -1              # no handle yet
  byte 72 255             # no kind active
  code
    call r1, r0, 0        # released?
    ldi r2, 1
    sub r5, r2, r1
    st32 r5, [r0 + 56]    # the target's state input
    st32 r1, [r0 + 72]    # the end request
    jz r1, play
    ldi r6, 0
  play:
    addi r3, r0, 20
    call r4, r3, 27
    call r4, r0, 4
    end
endentry
)";
    std::string error;
    // The image lives as long as the bank: the fixture keeps it.
    Bytes& image = images.emplace_back(sndasm::Assemble(source, Samples(), {}, &error));
    ASSERT_FALSE(image.empty()) << error;
    ASSERT_GT(SND_loadbank(image.data(), std::uint32_t(image.size()), nullptr, 0, nullptr), 0);
    PlinInstance* goal = Goal();
    Tick();
    EXPECT_EQ(Playing(), 1);
    PLIN_releaseinstance(goal);
    Tick();
    EXPECT_EQ(SND_bankinstances(), 0);
    EXPECT_EQ(Playing(), 0);

    const struct {
        const char* text;
        const char* error;
    } bad[] = {
        {"module game\nentry action Play\n size 40\n code\n back:\n jmp back\n end\nendentry",
         "6: jumps go forward only: back"},
        {"entry action Play\n size 40\n code\n fly r1\n", "4: no instruction fly"},
        {"entry action Play\n size 40\n code\n ldi r16, 1\n", "4: no register r16"},
        {"entry action Play\n size 40\n target 36\n", "3: offset outside the template: 36"},
        {"entry action Play\n size 40\n code\n end\n", "4: the last entry is not closed"},
        {"target 4\n", "1: outside an entry: target"},
    };
    for (const auto& b : bad) {
        EXPECT_TRUE(sndasm::Assemble(b.text, {}, {}, &error).empty()) << b.text;
        EXPECT_EQ(error, b.error);
    }
}

} // namespace
