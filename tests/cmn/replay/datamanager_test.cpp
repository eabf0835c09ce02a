/*
 * Checks a ring of frame descriptors whose bytes lie in separate data buffers. A caller fills in
 * the head descriptor, StoreFrame takes the bytes and the head moves on, so the live frames run
 * from Oldest along Next up to the head, which is itself not a live frame. Old frames give way
 * when either descriptors or bytes run out, unless they are pinned. The tests also look frames up
 * by time, cut the recording back, and pass it through an image.
 */
#include "cmn/replay/datamanager.h"
#include "cmn/replay/dataprovider.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// 3840 requested bytes: 8 descriptors and one 3840-byte buffer.
constexpr std::int32_t kSmall = 3840;

// Holds a store small enough to work out by hand: eight descriptors, so at most seven live frames,
// over one 3840-byte buffer.
class FrameStore : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(store.Create(7, 0, kSmall, 0.75f));
        store.Ready();
        ASSERT_EQ(store.Count(), 8);
        ASSERT_EQ(store.BufferCount(), 1);
    }
    void TearDown() override { store.Release(); }

    // One record of `size` bytes (header included) filled with the tick.
    void Record(std::uint32_t tick, std::uint32_t size) {
        // The header then covers the first four bytes, so the last byte is what identifies the
        // tick later. The size must exceed 4: below that, size - 4 would wrap round.
        std::vector<std::uint8_t> bytes(size, static_cast<std::uint8_t>(tick));
        const std::uint32_t header = REPLAY_RecordHeader(size - 4, 0, true, 0);
        std::memcpy(bytes.data(), &header, 4);
        // StoreFrame is given only a pointer, so the tick, record count and size have to be in the
        // head descriptor before the call.
        ReplayFrame& head = store.Frame(store.Head());
        head.SetTick(tick);
        head.SetRecords(1);
        head.SetSize(size);
        // A failed ASSERT leaves only this helper; the test that called it carries on.
        ASSERT_TRUE(store.StoreFrame(bytes.data()));
    }
    // The ticks along the live chain, checking each frame's bytes.
    std::vector<std::uint32_t> LiveTicks() {
        std::vector<std::uint32_t> ticks;
        // The limit of 20 is above the seven frames that can be live, and keeps a chain that loops
        // from hanging the test.
        for (std::uint32_t i = store.Oldest(); i != store.Head() && ticks.size() < 20;
             i = store.Frame(i).Next()) {
            const ReplayFrame& f = store.Frame(i);
            EXPECT_TRUE(f.Valid());
            EXPECT_LE(f.Offset() + f.Size(), std::uint32_t(kSmall)); // inside its buffer
            EXPECT_EQ(store.FrameData(i)[f.Size() - 1], std::uint8_t(f.Tick())) << f.Tick();
            ticks.push_back(f.Tick());
        }
        return ticks;
    }

    DataManager store;
};

TEST(FrameStoreSize, DescriptorsComeFromTheRequestedBytes) {
    // The results fit one descriptor per 480 bytes, rounded down to a multiple of four with 2044
    // as the ceiling: 3360 bytes make 7, so 4, and 1440 make 3, so 0.
    const struct {
        std::int32_t requested, descriptors;
    } cases[] = {{0x200000, 2044}, {3840, 8}, {480 * 7, 4}, {480 * 3, 0}, {480 * 2046, 2044}};
    for (const auto& c : cases)
        EXPECT_EQ(DataManager::DescriptorsFor(c.requested), c.descriptors) << c.requested;
}

TEST(FrameStoreSize, TheMatchStoreHasTwoMegabytesInBuffersOf64k) {
    DataManager store;
    ASSERT_TRUE(store.Create(7, 0, 0x200000, 0.75f));
    store.Ready();
    EXPECT_EQ(store.Count(), 2044);
    EXPECT_EQ(store.BufferCount(), 32);
    EXPECT_EQ(store.AllocatedBytes(), 0x200000);
    store.Ready(); // once a match
    EXPECT_EQ(store.BufferCount(), 32);
    store.Release();
}

// Three 64 KiB buffers: frames that no longer fit in one go to the next,
// whole, and the ring wraps from the last buffer to the first.
TEST(FrameStoreBuffers, AFrameNeverStraddlesTwoBuffers) {
    DataManager store;
    // 144000 bytes need three buffers of 65536. They also give far more descriptors than frames
    // that fit, so here the bytes run out first.
    ASSERT_TRUE(store.Create(7, 0, 480 * 300, 0.75f));
    store.Ready();
    ASSERT_EQ(store.BufferCount(), 3);
    std::vector<std::uint8_t> bytes(1500);
    std::uint32_t buffersSeen = 0;
    // Each buffer holds 43 frames, a round of all three 129, so 400 frames go round three times
    // and start a fourth.
    for (std::uint32_t t = 0; t < 400; ++t) {
        const std::uint32_t header = REPLAY_RecordHeader(1496, 0, true, 0);
        std::memcpy(bytes.data(), &header, 4);
        bytes.back() = std::uint8_t(t);
        ReplayFrame& head = store.Frame(store.Head());
        head.SetTick(t);
        head.SetRecords(1);
        head.SetSize(1500);
        ASSERT_TRUE(store.StoreFrame(bytes.data()));
        const ReplayFrame& f = store.Frame(store.Last());
        ASSERT_LT(f.Offset(), 65536u);
        ASSERT_LE(f.Offset() + f.Size(), 65536u) << t;
        // One bit per buffer; 7 means that buffers 0, 1 and 2 were all used.
        buffersSeen |= 1u << f.Buffer();
    }
    EXPECT_EQ(buffersSeen, 7u);
    std::int32_t live = 0;
    for (std::uint32_t i = store.Oldest(); i != store.Head(); i = store.Frame(i).Next(), ++live)
        EXPECT_EQ(store.FrameData(i)[1499], std::uint8_t(store.Frame(i).Tick()));
    // 43 frames take 64500 bytes; the remaining 1036 in each buffer stay unused, since a frame is
    // never split.
    EXPECT_EQ(live, 3 * (65536 / 1500)); // every place of every buffer holds a frame
    store.Release();
}

// Descriptors are the limit here: one of the eight is the head, so ticks 13 to 19 remain of 0 to
// 19.
TEST_F(FrameStore, SmallFramesKeepTheLastNMinusOneTicks) {
    for (std::uint32_t t = 0; t < 20; ++t)
        Record(t, 16);
    EXPECT_EQ(LiveTicks(), (std::vector<std::uint32_t>{13, 14, 15, 16, 17, 18, 19}));
    EXPECT_EQ(store.FrameCount(), 8);
    EXPECT_EQ(store.Frame(store.Last()).Tick(), 19u);
    EXPECT_GE(store.Wraps(), 2);
    EXPECT_EQ(store.FramesStored(), 20);
}

// Bytes are the limit here: tick 9 lands at offset 0, where tick 6 lay, so 7, 8 and 9 remain
// although descriptors are free.
TEST_F(FrameStore, LargeFramesReclaimTheFramesTheirBytesOverwrite) {
    for (std::uint32_t t = 0; t < 10; ++t)
        Record(t, 1000);
    // Three frames fit in 3840 bytes; the fourth starts the buffer again.
    EXPECT_EQ(LiveTicks(), (std::vector<std::uint32_t>{7, 8, 9}));
}

// A time before the first frame finds the oldest, and one after the last finds the newest, or the
// head with pastEnd set. Inside the gap from 12 to 15 the answer is not always the earlier frame:
// 13 finds 15, but 14 and 14.5 find 12.
TEST_F(FrameStore, FindFrameFromEitherEnd) {
    EXPECT_EQ(store.FindFrame(0, false), store.Head()); // empty
    for (std::uint32_t t : {10u, 11u, 12u, 15u, 16u, 17u, 18u})
        Record(t, 16);
    const struct {
        std::int32_t tick100; // the time in hundredths of a tick
        bool pastEnd;
        std::int32_t expect; // the tick found, -1 the head
    } cases[] = {
        {500, false, 10},  {1000, false, 10}, {1200, false, 12}, {1300, false, 15},
        {1400, false, 12}, {1450, false, 12}, {1800, false, 18}, {1900, false, 18},
        {1900, true, -1},  {1750, false, 17}, {1650, false, 16},
    };
    for (const auto& c : cases) {
        // Multiplying first keeps the fraction: 1450 / 100 in integers would already be 14.
        const std::uint32_t f = store.FindFrame(c.tick100 * REPLAY_TICKTIME / 100, c.pastEnd);
        if (c.expect < 0)
            EXPECT_EQ(f, store.Head()) << c.tick100;
        else
            EXPECT_EQ(store.Frame(f).Tick(), std::uint32_t(c.expect)) << c.tick100;
    }
}

TEST_F(FrameStore, PinnedFramesSurviveTheWrapAndRecordingGoesAround) {
    for (std::uint32_t t = 0; t < 5; ++t)
        Record(t, 500);
    // Both ends are included: ticks 2, 3 and 4 are pinned, 1500 bytes, which leaves ticks 0 and 1
    // as the 1000 unpinned ones.
    store.PinRange(1, 2 * REPLAY_TICKTIME, 4 * REPLAY_TICKTIME);
    EXPECT_EQ(store.PinnedBytes(), 1500);
    EXPECT_EQ(store.UnpinnedBytes(0, 4 * REPLAY_TICKTIME), 1000);
    std::vector<std::uint32_t> pinned;
    for (std::uint32_t i = 0; i < 8; ++i)
        if (store.Frame(i).Pins())
            pinned.push_back(i);
    ASSERT_EQ(pinned.size(), 3u);
    for (std::uint32_t t = 5; t < 40; ++t)
        Record(t, 500);
    // The clip's frames, data and links are intact.
    for (std::size_t k = 0; k < pinned.size(); ++k) {
        const ReplayFrame& f = store.Frame(pinned[k]);
        ASSERT_TRUE(f.Valid());
        EXPECT_EQ(f.Tick(), 2 + k);
        EXPECT_EQ(store.FrameData(pinned[k])[f.Size() - 1], std::uint8_t(2 + k));
        if (k + 1 < pinned.size()) {
            // The clip is walked through Next, so recording around it must not relink its frames.
            EXPECT_EQ(f.Next(), pinned[k + 1]);
        }
        for (std::uint32_t i = store.Oldest(); i != store.Head(); i = store.Frame(i).Next()) {
            const ReplayFrame& live = store.Frame(i);
            // Pinned frames can be on the live chain too, and would overlap themselves.
            if (!live.Pins()) {
                // Two byte ranges overlap when each starts before the other ends; touching is
                // allowed. Offsets alone suffice because there is a single buffer.
                EXPECT_FALSE(f.Offset() < live.Offset() + live.Size() &&
                             live.Offset() < f.Offset() + f.Size());
            }
        }
    }
    const std::vector<std::uint32_t> live = LiveTicks();
    ASSERT_FALSE(live.empty());
    EXPECT_EQ(live.back(), 39u);
    store.Unpin(1);
    EXPECT_EQ(store.PinnedBytes(), 0);
    for (std::uint32_t i : pinned)
        EXPECT_FALSE(store.Frame(i).Valid()); // older than the oldest: freed at once
}

TEST_F(FrameStore, TruncateToGoesBackAndRecordingContinuesFromThere) {
    for (std::uint32_t t = 0; t < 6; ++t)
        Record(t, 16);
    // The frame at the given time goes as well: cutting at tick 3 keeps 0 to 2, and tick 3 can
    // then be recorded afresh.
    store.TruncateTo(3 * REPLAY_TICKTIME);
    EXPECT_EQ(LiveTicks(), (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(store.Frame(store.Last()).Tick(), 2u);
    for (std::uint32_t t = 3; t < 5; ++t)
        Record(t, 16);
    EXPECT_EQ(LiveTicks(), (std::vector<std::uint32_t>{0, 1, 2, 3, 4}));
    store.TruncateTo(0); // all of it
    EXPECT_TRUE(store.Empty());
    Record(0, 16);
    EXPECT_EQ(LiveTicks(), (std::vector<std::uint32_t>{0}));
}

// An image written by a store loads back to the same frames; a damaged one
// is refused and the store that was asked to load it keeps what it had.
TEST_F(FrameStore, ImagesLoadBackAndDamagedImagesAreRefused) {
    for (std::uint32_t t = 0; t < 5; ++t)
        Record(t, 40);
    std::vector<std::uint8_t> image(store.ImageSize());
    ASSERT_EQ(store.WriteImage(image.data()), image.size());
    // Never created or made ready: Load alone has to set it up from the image.
    DataManager loaded;
    ASSERT_EQ(loaded.Load(image.data(), image.size(), 0), DataManager::Image::Loaded);
    ASSERT_EQ(loaded.Count(), store.Count());
    EXPECT_EQ(loaded.Head(), store.Head());
    EXPECT_EQ(loaded.FindFrame(3 * REPLAY_TICKTIME, false),
              store.FindFrame(3 * REPLAY_TICKTIME, false));
    EXPECT_EQ(std::memcmp(loaded.FrameData(store.Last()), store.FrameData(store.Last()), 40), 0);

    const std::uint32_t oldest = store.Oldest(), last = store.Last();
    auto word = [&](std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t value) {
        std::memcpy(v.data() + at, &value, 4);
    };
    // The image starts with 24 bytes, followed by 16 bytes per descriptor in four words. Word 1 of
    // descriptor 2 is at 24 + 32 + 4 = 60, and with eight descriptors the buffer table starts at
    // 152.
    auto desc = [&](std::uint32_t i, int w) {
        return 24 + 16 * std::size_t(i) + 4 * std::size_t(w);
    };
    const std::size_t buffers = 24 + 16 * std::size_t(store.Count());
    ReplayFrame f = store.Frame(oldest);
    // Each case overwrites one word. In a descriptor's word 1 the low 16 bits are the offset, the
    // next 11 the link and the top 5 the buffer, so the masks change one field and keep the
    // others. Offset 3830 plus 40 bytes ends at 3870, past 3840.
    const struct {
        const char* what;
        std::size_t at;
        std::uint32_t value;
    } cases[] = {
        {"head beyond the ring", 0, 8},
        {"descriptor count above 2046", 16, 3000},
        {"last beyond the ring", 8, 9},
        {"buffer count above 32", buffers, 33},
        {"buffer larger than the file", buffers + 4, 0x10000},
        {"frame outside its buffer", desc(oldest, 1), (f.w[1] & ~0xFFFFu) | 3830},
        {"frame in a missing buffer", desc(oldest, 1), (f.w[1] & 0x07FFFFFFu) | (3u << 27)},
        {"link beyond the ring", desc(oldest, 1), (f.w[1] & ~(0x7FFu << 16)) | (100u << 16)},
        {"chain back to itself", desc(last, 1),
         (store.Frame(last).w[1] & ~(0x7FFu << 16)) | (oldest << 16)},
        {"record count that does not match", desc(oldest, 0), f.w[0] + (1u << 23)},
        {"record longer than its frame", desc(oldest, 2), (f.w[2] & ~0x1FFFu) | 30},
        {"head marked valid", desc(store.Head(), 0), 1u << 30},
    };
    for (const auto& c : cases) {
        // Starts from the good image each time, so that a refusal is due to this one change.
        std::vector<std::uint8_t> bad = image;
        word(bad, c.at, c.value);
        EXPECT_EQ(loaded.Load(bad.data(), bad.size(), 0), DataManager::Image::Damaged) << c.what;
        EXPECT_EQ(loaded.Count(), store.Count()) << c.what;
        EXPECT_EQ(loaded.Last(), store.Last()) << c.what;
    }
    // The cuts fall inside the first 24 bytes, beyond the descriptors, and one byte before the
    // end.
    for (std::size_t cut : {std::size_t(10), std::size_t(200), image.size() - 1})
        EXPECT_EQ(loaded.Load(image.data(), cut, 0), DataManager::Image::Damaged) << cut;
    EXPECT_EQ(loaded.Load(image.data(), image.size(), image.size()), DataManager::Image::Damaged);
    // The fixture's TearDown releases its own store only.
    loaded.Release();
}

} // namespace
