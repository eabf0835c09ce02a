#include "lib/sound/stream.h"

#include "lib/platform/files/filesys.h"
#include "lib/platform/threads/synctask.h"
#include "lib/sound/chan.h"
#include "lib/sound/mix.h"
#include "lib/sound/sndconfig.h"
#include "lib/sound/sndheap.h"
#include "sndwrite/sndwrite.h"
#include "support/sound_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using sndwrite::Bytes;

struct StreamPlayerTest : SoundLibraryTest {
    void SetUp() override {
        SoundLibraryTest::SetUp();
        ASSERT_TRUE(FILESYS_init(16, 0, 64));
        ASSERT_TRUE(start(1));
        rate = int(SND_runconfig().c.rate);
        channels = SND_runconfig().output_channels ? SND_runconfig().output_channels : 1;
        memory.assign(SND_streambuffersize(4, 16) + 16384, 0);
        SndPlayParams params{};
        ASSERT_EQ(SND_defaultstreamconfig(&params), 0);
        player = SND_createstream(params, 4, 16, memory.data(), std::uint32_t(memory.size()));
        ASSERT_GE(player, 0);
    }
    void TearDown() override {
        SND_shutdown(); // destroys the players and their rings
        FILESYS_shutdown();
        SoundLibraryTest::TearDown();
    }

    std::string File(const std::string& name, const Bytes& bytes) { return dir.put(name, bytes); }

    // One frame of the game: settled reads, the stream service, 10 ms of output.
    void Frame() {
        STRM_settle(SND_streamring(player));
        SND_periodic();
        tick(std::uint32_t(rate / 100));
    }

    int State(std::int32_t request) {
        SndRequestStatus s{};
        EXPECT_EQ(SND_requeststatus(request, &s), 0);
        return s.state;
    }

    // The first output channel of everything captured so far.
    std::vector<std::int16_t> Left() {
        const std::vector<std::int16_t> all = null_.captured_samples();
        std::vector<std::int16_t> out;
        for (std::size_t i = 0; i < all.size(); i += std::size_t(channels))
            out.push_back(all[i]);
        return out;
    }

    int rate = 0;
    int channels = 1;
    int player = -1;
    std::vector<std::uint8_t> memory;
    testsupport::TempDir dir;
};

std::vector<std::int16_t> Cosine(int from, int n) {
    std::vector<std::int16_t> s;
    for (int k = from; k < from + n; ++k)
        s.push_back(std::int16_t(std::lround(8000.0 * std::cos(2.0 * M_PI * k / 100.0))));
    return s;
}

TEST_F(StreamPlayerTest, TwoRequestsPlayBackToBackWithoutAGap) {
    const std::string a = File("a.str", sndwrite::PcmStream(rate, {Cosine(0, 2000)}, 300));
    const std::string b = File("b.str", sndwrite::PcmStream(rate, {Cosine(2000, 2000)}, 300));
    const std::int32_t ra = SND_playstream(player, 0, a.c_str(), 0);
    const std::int32_t rb = SND_playstream(player, 0, b.c_str(), 0);
    ASSERT_GE(ra, 0);
    ASSERT_GE(rb, 0);
    for (int f = 0; f < 4000 * 100 / rate + 20; ++f)
        Frame();
    EXPECT_EQ(State(ra), 3);
    EXPECT_EQ(State(rb), 3);

    const std::vector<std::int16_t> out = Left();
    std::size_t s = 0;
    while (s < out.size() && out[s] == 0)
        ++s;
    ASSERT_LT(s + 4000, out.size());
    const std::vector<std::int16_t> want = Cosine(0, 4000);
    const double gain = out[s + 1000] / 8000.0;
    ASSERT_GT(gain, 0.05);
    // Up to the last frame: the resampler plays out what it held when the data ran out.
    int worst = 0;
    for (std::size_t k = 100; k < 4000; ++k)
        worst = std::max(worst, std::abs(out[s + k] - int(std::lround(want[k] * gain))));
    EXPECT_LE(worst, 3) << "the second file continues the first's phase";
}

TEST_F(StreamPlayerTest, MissingAndTruncatedFilesRetireAndTheNextPlays) {
    Bytes cut = sndwrite::PcmStream(rate, {Cosine(0, 1200)}, 300);
    cut.resize(cut.size() / 2);
    const std::string missing = dir / "none.str";
    const std::string truncated = File("cut.str", cut);
    const std::string good = File("good.str", sndwrite::PcmStream(rate, {Cosine(0, 1000)}, 300));
    const std::int32_t r1 = SND_playstream(player, 0, missing.c_str(), 0);
    const std::int32_t r2 = SND_playstream(player, 0, truncated.c_str(), 0);
    const std::int32_t r3 = SND_playstream(player, 0, good.c_str(), 0);
    for (int f = 0; f < 2200 * 100 / rate + 20; ++f)
        Frame();
    for (const std::int32_t r : {r1, r2, r3})
        EXPECT_EQ(State(r), 3) << r;
    SndStreamStatus st{};
    ASSERT_EQ(SND_streamstatus(player, &st), 0);
    EXPECT_EQ(st.active, 0);
    const std::vector<std::int16_t> out = Left();
    int nonzero = 0;
    for (const std::int16_t v : out)
        nonzero += v != 0;
    // The cut falls inside the truncated file's second chunk: its first 300
    // samples and the good file's 1000 play (less a few zero crossings).
    EXPECT_GT(nonzero, 1200);
    EXPECT_LE(nonzero, 1300);
}

TEST_F(StreamPlayerTest, FadeReachesItsVolumeAndAFormatSwitchDrainsFirst) {
    const std::string a = File("a.str", sndwrite::PcmStream(rate, {Cosine(0, 2 * rate)}, 400));
    const std::vector<std::int16_t> ones(std::size_t(rate / 2), 4000);
    const std::string b = File("b.str", sndwrite::PcmStream(rate, {ones, ones}, 400));
    const std::int32_t ra = SND_playstream(player, 0, a.c_str(), 0);
    const std::int32_t rb = SND_playstream(player, 0, b.c_str(), 0);
    for (int f = 0; f < 10; ++f)
        Frame();
    EXPECT_EQ(State(ra), 2);
    EXPECT_EQ(State(rb), 0);
    ASSERT_EQ(SND_fadestream(player, 300, 0), 0); // 30 control ticks
    for (int f = 0; f < 60; ++f)
        Frame();
    // The capture trails the renderer by its latency: look at the last 10 ms.
    std::vector<std::int16_t> out = Left();
    ASSERT_GT(out.size(), std::size_t(rate / 100));
    for (std::size_t k = out.size() - std::size_t(rate / 100); k < out.size(); ++k)
        ASSERT_EQ(out[k], 0) << "silent once the fade has reached 0";
    EXPECT_EQ(State(ra), 2) << "the faded request still plays";

    ASSERT_EQ(SND_setstreamvolume(player, 127), 0);
    ASSERT_EQ(SND_stopstream(player), 0);
    EXPECT_EQ(State(ra), 3);
    EXPECT_EQ(State(rb), 3);
    // After a stop: a short mono file, then the two-channel one, which starts
    // once the first has drained.
    const std::string m = File("m.str", sndwrite::PcmStream(rate, {Cosine(0, rate / 5)}, 400));
    const std::int32_t rm = SND_playstream(player, 0, m.c_str(), 0);
    const std::int32_t rc = SND_playstream(player, 0, b.c_str(), 0);
    for (int f = 0; f < 100; ++f)
        Frame();
    EXPECT_EQ(State(rm), 3);
    EXPECT_EQ(State(rc), 3);
    out = Left();
    std::size_t run = 0, longest = 0;
    for (std::size_t k = 1; k < out.size(); ++k) {
        run = out[k] > 0 && out[k] == out[k - 1] ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    EXPECT_GE(longest, std::size_t(rate / 2 - 10)) << "the two-channel file played whole";
}

// The leading channel of the playing stream sound, or null.
const SndChannel* StreamChannel() {
    for (int i = 0; i < CHAN_count(); ++i) {
        const SndChannel& c = CHAN_table()[i];
        if (c.state == 1 && c.bank == -1 && c.handle >= 0)
            return &c;
    }
    return nullptr;
}

TEST_F(StreamPlayerTest, ParametersApplyNowAndToTheNextSound) {
    ASSERT_EQ(SND_setstreampitch(player, 0x5000), 0);
    ASSERT_EQ(SND_setstreampan(player, 0x4000, 0x7000), 0);
    const std::string a = File("a.str", sndwrite::PcmStream(rate, {Cosine(0, rate)}, 400));
    SND_playstream(player, 0, a.c_str(), 0);
    for (int f = 0; f < 3; ++f)
        Frame();
    const SndChannel* c = StreamChannel();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->pitch_factor, 0x4000) << "clamped";
    EXPECT_EQ(c->elevation, 0x3FFF) << "clamped";
    const std::uint16_t pan = c->pan;
    ASSERT_EQ(SND_setstreampan(player, 0x5000, 0), 0);
    EXPECT_EQ(std::uint16_t(c->pan - pan), 0x1000);
    ASSERT_EQ(SND_setstreamvolume(player, 50), 0);
    EXPECT_EQ(c->level, 50 << 16);

    using Setter = int (*)(int);
    const Setter setters[] = {
        [](int p) { return SND_setstreamvolume(p, 1); },
        [](int p) { return SND_setstreammix(p, 1); },
        [](int p) { return SND_setstreampitch(p, 1); },
        [](int p) { return SND_setstreampan(p, 1, 1); },
        [](int p) { return SND_setstreamstretch(p, 4096); },
        [](int p) { return SND_setstreamsend(p, 0, 1); },
        [](int p) { return SND_setstreamlowpass(p, 1000); },
        [](int p) { return SND_setstreamhighpass(p, 0); },
        [](int p) { return SND_fadestream(p, 100, 0); },
        [](int p) { return SND_setstreamthreshold(p, 1); },
    };
    for (const Setter set : setters) {
        EXPECT_EQ(set(player + 1), SND_ERR_HANDLE);
        EXPECT_EQ(set(-1), SND_ERR_HANDLE);
    }
}

// Order keys of the nodes in a mixer voice's chain, mixer end first.
std::vector<int> ChainKeys(int voice) {
    std::vector<int> keys;
    for (SndRef at = MIX_voice(voice)->chain; at != SNDREF_NULL;) {
        const auto* n = SNDHEAP_get<SndChainNode>(at);
        keys.push_back(n->order);
        at = n->upstream;
    }
    return keys;
}

int Count(const std::vector<int>& keys, int key) {
    return int(std::count(keys.begin(), keys.end(), key));
}

TEST_F(StreamPlayerTest, VoiceFiltersInsertAndRemoveTheirNodes) {
    const std::vector<std::int16_t> ones(std::size_t(rate), 4000);
    const std::string a = File("a.str", sndwrite::PcmStream(rate, {ones, ones}, 400));
    SND_playstream(player, 0, a.c_str(), 0);
    for (int f = 0; f < 3; ++f)
        Frame();
    const SndChannel* c = StreamChannel();
    ASSERT_NE(c, nullptr);
    const int subs[] = {c->sub[0], c->sub[1]};
    for (const int sub : subs)
        EXPECT_EQ(Count(ChainKeys(sub), SNDKEY_LOWPASS), 0);

    const struct {
        int (*set)(int, int);
        int hz;
        std::uint16_t key;
        int nodes;
    } steps[] = {
        {SND_setstreamlowpass, 1000, SNDKEY_LOWPASS, 1},
        {SND_setstreamlowpass, 2000, SNDKEY_LOWPASS, 1}, // retuned in place
        {SND_setstreamlowpass, 0xFFFF, SNDKEY_LOWPASS, 0},
        {SND_setstreamlowpass, 1000, SNDKEY_LOWPASS, 1},
        {SND_setstreamlowpass, 30000, SNDKEY_LOWPASS, 0}, // above half the rate
        {SND_setstreamhighpass, 500, SNDKEY_HIGHPASS, 1},
        {SND_setstreamhighpass, 0, SNDKEY_HIGHPASS, 0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.hz);
        ASSERT_EQ(s.set(player, s.hz), 0);
        for (const int sub : subs) {
            const std::vector<int> keys = ChainKeys(sub);
            EXPECT_EQ(Count(keys, s.key), s.nodes);
            EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
        }
    }
    // A low-passed constant still plays at its level: the node passes DC.
    ASSERT_EQ(SND_setstreamlowpass(player, 4000), 0);
    for (int f = 0; f < 30; ++f)
        Frame();
    const std::vector<std::int16_t> out = Left();
    ASSERT_GT(out.size(), 100u);
    EXPECT_GT(out.back(), 0);
}

TEST_F(StreamPlayerTest, HeaderTagsSetTheSoundsDescriptor) {
    const std::uint16_t* mono = SND_channelangles(1);
    const std::uint16_t* stereo = SND_channelangles(2);
    ASSERT_TRUE(mono && stereo);
    const struct {
        int channels;
        sndwrite::TagList tags;
        int priority, depth;
        std::uint16_t angle0, angle1;
    } cases[] = {
        {1, {}, 101, 0, mono[0], 0},
        {1, sndwrite::TagList{}.Int(0x06, 40, 1).Int(0x0A, 3, 1).Int(0x9C, 0x1000, 2), 40, 300,
         std::uint16_t(mono[0] + 0x1000), 0},
        // A depth past the 16-bit cents is held to it.
        {1, sndwrite::TagList{}.Int(0x0A, -2063505047, 4), 101, -32768, mono[0], 0},
        // Two front speakers: a stereo stream keeps its angles.
        {2, sndwrite::TagList{}.Int(0x9C, 0x1000, 2).Int(0x9D, 0x2000, 2), 101, 0, stereo[0],
         stereo[1]},
    };
    ASSERT_EQ(SND_runconfig().c.speaker_layout, 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.priority * 1000 + c.channels);
        ASSERT_EQ(SND_stopstream(player), 0);
        const std::vector<std::vector<std::int16_t>> data(std::size_t(c.channels),
                                                          Cosine(0, rate / 2));
        const std::string a = File("t.str", sndwrite::PcmStream(rate, data, 400, c.tags));
        SND_playstream(player, 0, a.c_str(), 0);
        for (int f = 0; f < 3; ++f)
            Frame();
        const SndChannel* ch = StreamChannel();
        ASSERT_NE(ch, nullptr);
        EXPECT_EQ(ch->priority, c.priority);
        EXPECT_EQ(ch->depth1, c.depth);
        EXPECT_EQ(std::uint16_t(ch->angle[0]), c.angle0);
        EXPECT_EQ(std::uint16_t(ch->angle[1]), c.angle1);
    }
}

TEST_F(StreamPlayerTest, AuxiliaryBlocksAreCopiedRestartTheSoundAndAreFreed) {
    ASSERT_EQ(SND_stopstream(player), 0);
    const std::uint32_t before = SNDHEAP_header()->free_bytes;
    const sndwrite::TagList aux = sndwrite::TagList{}.Payload(0x98, Bytes(100, 7));
    const std::string a = File("a.str", sndwrite::PcmStream(rate, {Cosine(0, rate / 4)}, 400, aux));
    SND_playstream(player, 0, a.c_str(), 0);
    SND_playstream(player, 0, a.c_str(), 0);
    for (int f = 0; f < 5; ++f)
        Frame();
    const SndChannel* c = StreamChannel();
    ASSERT_NE(c, nullptr);
    const std::int32_t first = c->handle;
    EXPECT_LT(SNDHEAP_header()->free_bytes, before) << "the block was copied";
    bool restarted = false;
    for (int f = 0; f < 60 && !restarted; ++f) {
        Frame();
        c = StreamChannel();
        restarted = c && c->handle != first;
    }
    EXPECT_TRUE(restarted) << "a header with copies starts a new sound";
    ASSERT_EQ(SND_stopstream(player), 0);
    EXPECT_EQ(SNDHEAP_header()->free_bytes, before) << "every copy is freed at the stop";
}

TEST_F(StreamPlayerTest, ASoundTakenAwayDoesNotStallThePlayer) {
    const std::string a = File("a.str", sndwrite::PcmStream(rate, {Cosine(0, rate)}, 400));
    const std::int32_t ra = SND_playstream(player, 0, a.c_str(), 0);
    for (int f = 0; f < 5; ++f)
        Frame();
    const SndChannel* c = StreamChannel();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(SND_stopsound(c->handle), 0);
    for (int f = 0; f < 150; ++f)
        Frame();
    EXPECT_EQ(State(ra), 3);
    const std::int32_t rb = SND_playstream(player, 0, a.c_str(), 0);
    for (int f = 0; f < 5; ++f)
        Frame();
    EXPECT_EQ(State(rb), 2) << "a new request starts a new sound";
    EXPECT_NE(StreamChannel(), nullptr);
}

TEST_F(StreamPlayerTest, AFileIsReadFromItsStartOffsetWhenFirstOpened) {
    Bytes file(100, 0xAB); // not a chunk: read from 0 it would end the request
    const Bytes a = sndwrite::PcmStream(rate, {std::vector<std::int16_t>(rate / 10, 1200)}, 400);
    file.insert(file.end(), a.begin(), a.end());
    const std::string f = File("o.str", file);
    for (int round = 0; round < 2; ++round) { // a fresh open, then the file reused
        ASSERT_EQ(SND_stopstream(player), 0);
        const std::size_t before = Left().size();
        ASSERT_GE(SND_playstream(player, 0, f.c_str(), 100), 0);
        for (int k = 0; k < 30; ++k)
            Frame();
        const std::vector<std::int16_t> out = Left();
        int heard = 0;
        for (std::size_t k = before; k < out.size(); ++k)
            heard += out[k] != 0;
        EXPECT_EQ(heard, rate / 10) << "round " << round;
    }
}

// A stream stopped and played again at once on the same player, as the
// commentary and the front end's previews do: the new play is always read
// and heard to its end, wherever the stop lands in the file system's reading
// of the old one. The hard moment is the end of a read that leaves the ring
// at rest (the old play read through, or the ring full of it), when the file
// system's thread has settled what comes next but not yet counted the read
// done: the stop and the new play are made then whenever the ring's lock can
// be had in that moment (it is tried without waiting), else once the reads
// are done.
TEST_F(StreamPlayerTest, AStreamStoppedAndPlayedAgainAtOnceIsHeardToItsEnd) {
    const int length = rate / 50;
    const Bytes sound = sndwrite::PcmStream(rate, {std::vector<std::int16_t>(length, 1200)}, 400);
    const Bytes longer = sndwrite::PcmStream(rate, {std::vector<std::int16_t>(rate, 1200)}, 400);
    // The new plays: every play opens a file other than the one open, so that
    // its reads are the file system thread's, not done at once on this one.
    const std::string next[2] = {File("n0.str", sound), File("n1.str", sound)};
    const struct {
        const char* what;
        std::string old[2];
    } kCases[] = {
        {"read through", {File("s0.str", sound), File("s1.str", sound)}},
        {"filling the ring", {File("l0.str", longer), File("l1.str", longer)}},
    };
    StrmConsumer* ring = SND_streamring(player);
    pthread_mutex_t* lock = &ring->ring->lock.mutex;
    const auto stopAndPlay = [&](const std::string& f) {
        EXPECT_EQ(SND_stopstream(player), 0);
        {
            std::lock_guard<std::mutex> held(null_.state().m);
            null_.state().captured.clear();
        }
        return SND_playstream(player, 0, f.c_str(), 0);
    };
    int windUps = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        for (int round = 0; round < 300; ++round) {
            ASSERT_GE(SND_playstream(player, 0, c.old[round % 2].c_str(), 0), 0);
            std::int32_t request = -1;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            SND_lock(); // the library's order: its lock before the ring's
            while (request < 0 && std::chrono::steady_clock::now() < until) {
                if (pthread_mutex_trylock(lock) != 0)
                    continue;
                const bool windingUp = ring->ring->state != 1 && ring->ring->inflight > 0;
                const bool done = ring->ring->inflight == 0;
                // With a read in flight the play starts no read of its own,
                // so no file-system call is made under the ring's lock.
                if (windingUp) {
                    ++windUps;
                    request = stopAndPlay(next[round % 2]);
                }
                pthread_mutex_unlock(lock);
                if (done)
                    request = stopAndPlay(next[round % 2]);
            }
            SND_unlock();
            ASSERT_GE(request, 0) << "round " << round;
            STRM_settle(ring);
            ASSERT_GT(STRM_filled(ring), 0u)
                << "round " << round << ": the new play was never read";
            if (round % 50 != 49)
                continue;
            // Now and then the new play is heard out: whole, and it finishes.
            SndStreamStatus status{};
            for (int k = 0; k < 40 && (SND_streamstatus(player, &status), status.active > 0); ++k)
                Frame();
            for (int k = 0; k < 10; ++k) // what the output still holds
                Frame();
            EXPECT_EQ(status.active, 0) << "round " << round << ": the new play never finished";
            EXPECT_EQ(State(request), 3) << "round " << round;
            const std::vector<std::int16_t> out = Left();
            ASSERT_EQ(std::count_if(out.begin(), out.end(), [](std::int16_t v) { return v != 0; }),
                      length)
                << "round " << round;
        }
    }
    RecordProperty("windUps", windUps);
}

TEST_F(StreamPlayerTest, BadHandlesAndFullRequestTable) {
    EXPECT_EQ(SND_playstream(31, 0, "x", 0), SND_ERR_HANDLE);
    EXPECT_EQ(SND_stopstream(-1), SND_ERR_HANDLE);
    SndRequestStatus s{};
    EXPECT_EQ(SND_requeststatus(0x7FFFFF00, &s), 0);
    EXPECT_EQ(s.state, 3);
    const std::string a = File("a.str", sndwrite::PcmStream(rate, {Cosine(0, 100)}, 100));
    for (int i = 0; i < 4; ++i)
        EXPECT_GE(SND_playstream(player, -1, a.c_str(), 0), 0);
    EXPECT_EQ(SND_playstream(player, 0, a.c_str(), 0), SND_ERR_FULL);
    EXPECT_EQ(SND_destroystream(player), 0);
    EXPECT_EQ(SND_destroystream(player), SND_ERR_HANDLE);
    // The slot and the memory can be used again.
    SndPlayParams params{};
    SND_defaultstreamconfig(&params);
    EXPECT_EQ(SND_createstream(params, 4, 16, memory.data(), std::uint32_t(memory.size())), player);
}

// The main thread runs the cooperative tasks while it waits on a file, and
// they may take other locks before the sound lock: closing a player's file
// must not hold it. Another thread takes it at every such wait.
std::atomic<int> g_waits{0};
std::atomic<int> g_soundlockheld{0};
std::vector<std::thread> g_takers;

std::int32_t TakeTheSoundLock(std::int32_t, std::int32_t) {
    ++g_waits;
    std::promise<void> taken;
    std::future<void> done = taken.get_future();
    g_takers.emplace_back([taken = std::move(taken)]() mutable {
        SND_lock();
        SND_unlock();
        taken.set_value();
    });
    // Free, the lock is had at once; held, the taker waits for the release
    // and is joined after it.
    if (done.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ++g_soundlockheld;
    } else {
        g_takers.back().join();
        g_takers.pop_back();
    }
    return 0;
}

TEST_F(StreamPlayerTest, DestroyingAPlayerClosesItsFileWithoutHoldingTheSoundLock) {
    const std::string f =
        File("held.str", sndwrite::PcmStream(rate, {std::vector<std::int16_t>(rate, 900)}, 400));
    ASSERT_GE(SND_playstream(player, 0, f.c_str(), 0), 0);
    for (int k = 0; k < 3; ++k)
        Frame();
    // Stopped with no read in flight, the file stays open for the close.
    ASSERT_EQ(SND_stopstream(player), 0);
    STRM_settle(SND_streamring(player));
    g_waits = g_soundlockheld = 0;
    SYNCTASK_add(TakeTheSoundLock, -1, 0);
    // The device is held for a while so that the close must wait on it
    // however fast the disk is.
    std::promise<void> holding;
    std::thread holder([&] {
        FILESYS_atomic(
            [](int, void* p) -> std::intptr_t {
                static_cast<std::promise<void>*>(p)->set_value();
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                return 1;
            },
            FILESYS_pathdevice(f.c_str()), 0, &holding);
    });
    holding.get_future().wait();
    EXPECT_EQ(SND_destroystream(player), 0);
    holder.join();
    SYNCTASK_remove(TakeTheSoundLock);
    for (std::thread& t : g_takers)
        t.join();
    g_takers.clear();
    EXPECT_GT(g_waits.load(), 0);
    EXPECT_EQ(g_soundlockheld.load(), 0);
    EXPECT_EQ(SND_destroystream(player), SND_ERR_HANDLE);
}

} // namespace
