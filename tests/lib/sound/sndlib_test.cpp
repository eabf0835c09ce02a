/*
 * Runs the sound library through its public calls, from refusals before the start to the work done
 * at shutdown. Most tests use a fixture whose null_ device can be told to fail or to report
 * narrower limits, and which captures the samples it is given. The usual path is to hand over a
 * block, start, tick or render, then shut down. Callbacks append numbers to the shared gCalls, so
 * one comparison checks both who ran and in what order. Tests that call the renderer directly hold
 * the library lock around it.
 */
#include "lib/sound/snd.h"

#include "lib/sound/chan.h"
#include "lib/sound/mix.h"
#include "lib/sound/plin.h"
#include "lib/sound/sndconfig.h"
#include "lib/sound/sndheap.h"
#include "lib/sound/sndout.h"
#include "support/sound_fixture.h"
#include "support/sound_source.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using SndLibTest = SoundLibraryTest;

// This outlives each test, so a test that reads it has to clear it first.
std::vector<int> gCalls;
void periodicA() {
    gCalls.push_back(1);
}
void periodicB() {
    gCalls.push_back(2);
}
void periodicC() {
    gCalls.push_back(3);
}
// The tens digit names the callback and the units digit carries the event kind: kind 2 gives 12
// here and 22 from eventB.
void eventA(const SndEvent* e) {
    gCalls.push_back(10 + e->kind);
}
void eventB(const SndEvent* e) {
    gCalls.push_back(20 + e->kind);
}

TEST_F(SndLibTest, RefusalsBeforeAndAroundStart) {
    int dummy = 0;
    EXPECT_EQ(SND_setmemory(1, &dummy, 4), SND_ERR_BADARG);
    EXPECT_EQ(SND_setmastervolume(100), SND_ERR_NOTSTARTED);
    EXPECT_EQ(SND_addservicecallback(eventA), SND_ERR_NOTSTARTED);
    EXPECT_EQ(SND_addperiodic(periodicA), SND_ERR_NOTSTARTED);
    EXPECT_EQ(SND_stoplibrary(), SND_ERR_SHUTDOWN);
    EXPECT_EQ(SND_shutdown(), 0);
    // 9 is neither of the possible answers, so a query that never wrote the byte would be noticed.
    std::uint8_t available = 9;
    EXPECT_EQ(SND_querymode(3, &available), 0);
    EXPECT_EQ(available, 1);
    // An unavailable mode is an answer and not an error: the call still returns 0 and the byte
    // says no. The same holds for the negative mode below.
    EXPECT_EQ(SND_querymode(4, &available), 0);
    EXPECT_EQ(available, 0);
    EXPECT_EQ(SND_querymode(-1, &available), 0);
    EXPECT_EQ(available, 0);
    EXPECT_EQ(SND_querymode(1, nullptr), SND_ERR_BADARG);
}

TEST_F(SndLibTest, SetModeKeepsThePreviousModeWhenUnavailable) {
    // A device that takes only mono and stereo.
    null_.state().caps.max_secondary_rate = 22050;
    ASSERT_EQ(SND_setmode(0), 0);
    std::uint8_t available = 1;
    ASSERT_EQ(SND_querymode(8, &available), 0);
    EXPECT_EQ(available, 0);
    // The refusal must leave mode 0 selected, which shows only after the start, when the running
    // configuration reports one output channel.
    EXPECT_EQ(SND_setmode(8), SND_ERR_BADARG);
    ASSERT_EQ(SND_setmemory(0, block_.data(), kBlock), 0);
    ASSERT_EQ(SND_start(0), 0);
    EXPECT_EQ(SND_runconfig().c.speaker_layout, 1) << "mode 0 stayed selected";
    EXPECT_EQ(SND_runconfig().output_channels, 1);
}

TEST_F(SndLibTest, DriverFailuresMapToTheLibraryCodes) {
    const struct {
        int driver;
        int library;
    } cases[] = {{sys::sound::ERR_ALLOCATED, SND_ERR_ALLOCATED},
                 {sys::sound::ERR_NODRIVER, SND_ERR_NOTSTARTED},
                 {sys::sound::ERR_GENERIC, SND_ERR_OPEN}};
    for (const auto& c : cases) {
        // Capabilities are cached after a successful query, so each case resets the library to
        // make the query meet its own driver result.
        SND_reset();
        null_.state().create_result = c.driver;
        std::uint8_t available = 1;
        EXPECT_EQ(SND_querymode(1, &available), c.library);
        EXPECT_EQ(available, 0);
        // No block has been handed over in this loop, and the start still reports the driver's
        // error.
        EXPECT_EQ(SND_start(0), c.library);
    }
}

TEST_F(SndLibTest, AFailedOutputStartLeavesTheLibraryStopped) {
    ASSERT_EQ(SND_setmemory(0, block_.data(), kBlock), 0);
    std::uint8_t available = 0;
    ASSERT_EQ(SND_querymode(1, &available), 0); // the capabilities are cached now
    null_.state().create_result = sys::sound::ERR_ALLOCATED;
    // With the capabilities cached, the failure comes only when the output is opened. The start
    // then returns 0 all the same, so a caller has to ask SND_started() whether the library runs.
    EXPECT_EQ(SND_start(0), 0);
    EXPECT_FALSE(SND_started());
    EXPECT_EQ(SND_setmastervolume(10), SND_ERR_NOTSTARTED);
    null_.state().create_result = sys::sound::OK;
    EXPECT_EQ(SND_init(block_.data(), kBlock, 0), 0);
    EXPECT_TRUE(SND_started());
}

TEST_F(SndLibTest, ASecondInitChangesNothing) {
    ASSERT_TRUE(start());
    SND_setmastervolume(40);
    const SndHeapHeader before = *SNDHEAP_header();
    // A different block is offered, so a second init that took it would rebuild the heap and
    // change the counters compared below.
    std::vector<std::uint8_t> other(kBlock);
    EXPECT_EQ(SND_init(other.data(), kBlock, 0), 0);
    EXPECT_EQ(SND_mastervolume(), 40);
    EXPECT_EQ(SNDHEAP_header()->descriptors, before.descriptors);
    EXPECT_EQ(SNDHEAP_header()->free_bytes, before.free_bytes);
}

TEST_F(SndLibTest, StartAllocatesFromTheBlockAndShutdownReleasesIt) {
    ASSERT_TRUE(start());
    EXPECT_EQ(SND_mastervolume(), 127);
    EXPECT_EQ(CHAN_count(), 32);
    const SndHeapHeader* h = SNDHEAP_header();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(h), block_.data());
    EXPECT_GT(h->descriptors, 5u);
    // Slots are numbered from 0, so 31 is the last of the 32 channels.
    EXPECT_NE(SND_voiceslot(31), nullptr);
    EXPECT_EQ(SND_voiceslot(32), nullptr);
    EXPECT_EQ(SND_shutdown(), 0);
    EXPECT_FALSE(SND_started());
    EXPECT_EQ(SNDHEAP_header(), nullptr);
    EXPECT_EQ(SND_stoplibrary(), SND_ERR_SHUTDOWN);
    // The selected mode and the cached capabilities survive; the block does not.
    EXPECT_EQ(SND_start(0), 0);
    EXPECT_FALSE(SND_started());
    ASSERT_TRUE(start());
}

TEST_F(SndLibTest, EventAndPeriodicListsHoldTheirCapacityInOrder) {
    ASSERT_TRUE(start());
    gCalls.clear();
    // Six entries fill the list, and the same function may be held more than once; each entry is
    // called separately.
    for (SndPeriodicFn fn : {periodicA, periodicB, periodicC, periodicA, periodicB, periodicC})
        ASSERT_EQ(SND_addperiodic(fn), 0);
    EXPECT_EQ(SND_addperiodic(periodicA), SND_ERR_NOSLOT);
    // Removal takes out only the first match: A B C A B C becomes A C A B C, which runs as 1, 3,
    // 1, 2, 3.
    ASSERT_EQ(SND_removeperiodic(periodicB), 0);
    SND_periodic();
    EXPECT_EQ(gCalls, (std::vector<int>{1, 3, 1, 2, 3}));

    gCalls.clear();
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(SND_addservicecallback(eventA), 0);
        ASSERT_EQ(SND_addservicecallback(eventB), 0);
    }
    // This list is full at four entries. Removing the first eventA leaves B A B, hence 22, 12, 22.
    EXPECT_EQ(SND_addservicecallback(eventA), SND_ERR_NOSLOT);
    ASSERT_EQ(SND_removeservicecallback(eventA), 0);
    SND_sendevent(SndEvent{2, nullptr, 0, -1});
    EXPECT_EQ(gCalls, (std::vector<int>{22, 12, 22}));

    gCalls.clear();
    SND_shutdown();
    SND_periodic();
    EXPECT_TRUE(gCalls.empty()) << "a stopped library runs no periodic work";
}

TEST_F(SndLibTest, TheLockHooksBecomeTheRegistryMutexOnce) {
    ASSERT_EQ(SND_installlockhooks(), 0);
    ASSERT_EQ(SND_installlockhooks(), 0);
    // Held through the registry, the library's lock keeps another thread out.
    std::atomic<int> stage{0};
    PLIN_lock();
    std::thread other([&] {
        // Stage 1 says the thread is running and stage 2 that it got the lock. Waiting for stage 1
        // first keeps the check below from passing merely because the thread had not started.
        stage = 1;
        SND_lock();
        stage = 2;
        SND_unlock();
    });
    while (stage.load() == 0)
        std::this_thread::yield();
    // The yields give the other thread time to get past the lock if nothing holds it back.
    for (int i = 0; i < 1000; ++i)
        std::this_thread::yield();
    EXPECT_EQ(stage.load(), 1);
    PLIN_unlock();
    other.join();
    EXPECT_EQ(stage.load(), 2);
    // One installation: a single unlock leaves the mutex free again.
    SND_lock();
    SND_unlock();
    EXPECT_EQ(PLIN_lock(), 0);
    PLIN_unlock();
}

TEST_F(SndLibTest, TickListenersRunWhenTheServiceCounterChanges) {
    ASSERT_TRUE(start());
    // These are static because a lambda used as a plain function pointer cannot capture locals;
    // the counter is therefore set to zero by hand.
    static int heard;
    static std::uint32_t user;
    heard = 0;
    auto* node = static_cast<SndTickListener*>(SNDHEAP_alloc(sizeof(SndTickListener)));
    ASSERT_NE(node, nullptr);
    node->callback = [](std::uint32_t u) {
        ++heard;
        user = u;
    };
    node->user = 77;
    // A listener must live in the sound heap, so this one on the stack is refused although its
    // callback is valid.
    SndTickListener outside{};
    outside.callback = node->callback;
    EXPECT_EQ(SND_addticklistener(&outside), SND_ERR_BADARG);
    ASSERT_EQ(SND_addticklistener(node), 0);
    // Ticks start every 10 ms of output (441 frames cut to 16s with the
    // remainder carried), so one second holds the starts of 101; at the 20-ms
    // period the counter changes on the odd ones.
    std::vector<std::int16_t> out(44100 * 2);
    SND_lock();
    SND_render(out.data(), 44100);
    SND_unlock();
    // Tick 101 starts at frame 44096, which is 100 * 441 cut down to a multiple of 16, just inside
    // the 44100 rendered.
    EXPECT_EQ(SND_renderclock().tick_count, 101);
    EXPECT_EQ(heard, 51);
    EXPECT_EQ(user, 77u);
    EXPECT_EQ(SND_servicetickcount(), 51u);
    ASSERT_EQ(SND_removeticklistener(node), 0);
    EXPECT_EQ(SND_removeticklistener(node), SND_ERR_BADARG);
    SND_lock();
    // Ten more ticks start in these frames, so a listener still linked would raise the count.
    SND_render(out.data(), 4410);
    SND_unlock();
    EXPECT_EQ(heard, 51);
}

TEST_F(SndLibTest, ATestSourcePlaysExactlyFromStartToShutdown) {
    ASSERT_TRUE(start());
    // The ramp climbs by 3 a frame and restarts after 13000 frames. Its top is -20000 + 3 * 12999
    // = 18997, so no sample reaches the 16-bit limits.
    TestSoundSource* src = test_source_ramp(-20000.0f, 3.0f, 13000, -1);
    ASSERT_NE(src, nullptr);
    play(0, &src->head, {1.0f, 0.5f});
    SND_servicetick();
    for (int i = 0; i < 100; ++i)
        tick(441);
    ASSERT_EQ(SND_shutdown(), 0);
    const std::vector<std::int16_t> pcm = null_.captured_samples();
    ASSERT_EQ(pcm.size(), 2u * 44100);
    for (int k = 0; k < 44100; ++k) {
        const float v = -20000.0f + 3.0f * float(k % 13000);
        // Stereo frames take plane 1, then plane 0.
        ASSERT_EQ(pcm[2 * k + 1], std::int16_t(v)) << k;
        // Halving an odd value ends in .5, and nearbyint rounds that to the even neighbour by
        // default: frame 1 has -19997, half is -9998.5, and -9998 is expected.
        ASSERT_EQ(pcm[2 * k], std::int16_t(std::nearbyint(v * 0.5f))) << k;
    }
}

TEST_F(SndLibTest, ShutdownCallsTheInstalledHooksInOrder) {
    ASSERT_TRUE(start());
    gCalls.clear();
    // The hooks are installed in another order than they run, so the result cannot come from
    // installation order. Each adds its argument to its own base, which is why the bank slots' -1
    // shows up as 399.
    SND_setshutdownhook(SND_HOOK_BANKSLOTS, [](int a) { gCalls.push_back(400 + a); });
    SND_setshutdownhook(SND_HOOK_BANKS, [](int a) { gCalls.push_back(100 + a); });
    SND_setshutdownhook(SND_HOOK_STREAMS, [](int a) { gCalls.push_back(300 + a); });
    ASSERT_EQ(SND_shutdown(), 0);
    // Banks, then stream players, then the bank slots with -1; no streamer was used.
    EXPECT_EQ(gCalls, (std::vector<int>{100, 300, 399}));
}

TEST_F(SndLibTest, MasterVolumeIsClampedAndKept) {
    ASSERT_TRUE(start());
    // Out-of-range volumes succeed and are brought to the nearer end of 0 to 127.
    EXPECT_EQ(SND_setmastervolume(300), 0);
    EXPECT_EQ(SND_mastervolume(), 127);
    EXPECT_EQ(SND_setmastervolume(-3), 0);
    EXPECT_EQ(SND_mastervolume(), 0);
}

TEST(SndUtil, DeleteFileReportsSuccessAndFailure) {
    testsupport::TempDir dir;
    const std::string path = dir.path() + "/gone.tmp";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The file is closed before the deletion because some systems refuse to delete an open file.
    std::fclose(f);
    EXPECT_EQ(UTIL_deletefile(path.c_str()), 1);
    EXPECT_EQ(UTIL_deletefile(path.c_str()), -1);
    EXPECT_EQ(UTIL_deletefile(nullptr), -1);
}

} // namespace
