/*
 * Drives a sound device without hardware, whose play position moves only when a test calls
 * advance_frames, so positions and captured bytes are exact. The primary buffer takes the output
 * format, and a 64-byte stream buffer is filled through lock and unlock and then played in a loop.
 * What it plays collects in the factory's state, where tests inspect it or dump it to a file.
 */
#include "sys/sound_null.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using namespace sys::sound;

namespace {

struct NullSoundTest : ::testing::Test {
    NullDeviceFactory factory;
    std::unique_ptr<Device> device;
    std::unique_ptr<Buffer> primary, stream;
    // Two channels of 16 bits make 4 bytes a frame, and 8000 frames a second make 32000 bytes. The
    // 64-byte stream thus holds 16 frames.
    WaveFormat format{WAVE_FORMAT_PCM, 2, 8000, 32000, 4, 16};

    void SetUp() override {
        factory.state().follow_clock = false;
        factory.state().capture = true;
        Device* d = nullptr;
        ASSERT_EQ(factory.create(&d), OK);
        device.reset(d);
        Buffer* b = nullptr;
        ASSERT_EQ(device->create_buffer(BufferDesc{BUF_PRIMARY, 0, nullptr}, &b), OK);
        primary.reset(b);
        ASSERT_EQ(primary->set_format(format), OK);
        ASSERT_EQ(device->create_buffer(BufferDesc{BUF_GLOBALFOCUS, 64, &format}, &b), OK);
        stream.reset(b);
    }
    // The buffers go before the device that made them.
    void TearDown() override {
        stream.reset();
        primary.reset();
        device.reset();
    }
};

TEST_F(NullSoundTest, LocksWrapIntoTwoRegionsAndThePassedBytesAreCaptured) {
    void *p1 = nullptr, *p2 = nullptr;
    std::uint32_t n1 = 0, n2 = 0;
    // From 48 only 16 bytes are left before the end at 64, so the other 16 wrap to the start.
    ASSERT_EQ(stream->lock(48, 32, &p1, &n1, &p2, &n2), OK);
    EXPECT_EQ(n1, 16u);
    EXPECT_EQ(n2, 16u);
    std::memset(p1, 0x11, n1);
    std::memset(p2, 0x22, n2);
    stream->unlock(p1, n1, p2, n2);
    EXPECT_EQ(stream->lock(64, 4, &p1, &n1, &p2, &n2), ERR_INVALIDPARAM);
    EXPECT_EQ(stream->lock(0, 65, &p1, &n1, &p2, &n2), ERR_INVALIDPARAM);
    factory.advance_frames(4);
    EXPECT_TRUE(factory.state().captured.empty()) << "not playing yet";
    ASSERT_EQ(stream->play(PLAY_LOOPING), OK);
    factory.advance_frames(20); // 80 bytes: once round and 16 more
    ASSERT_EQ(factory.state().captured.size(), 80u);
    // Playback starts at offset 0, which holds the wrapped part; capture byte 64 is offset 0 again
    // on the second round.
    EXPECT_EQ(factory.state().captured[0], 0x22);
    EXPECT_EQ(factory.state().captured[48], 0x11);
    EXPECT_EQ(factory.state().captured[64], 0x22);
    std::uint32_t play = 0;
    stream->get_current_position(&play, nullptr);
    // 80 bytes modulo 64 is 16; the 4 frames advanced before play did not move the position.
    EXPECT_EQ(play, 16u);
}

TEST_F(NullSoundTest, TheCaptureDumpsAsAWaveFile) {
    ASSERT_EQ(stream->play(PLAY_LOOPING), OK);
    factory.advance_frames(10);
    testsupport::TempDir dir;
    ASSERT_TRUE(factory.dump_wav(dir / "out.wav"));
    std::FILE* f = std::fopen((dir / "out.wav").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // Larger than the file should be, so surplus bytes would show in the size.
    std::vector<std::uint8_t> bytes(200);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    // A 44-byte header and 10 frames of 4 bytes.
    ASSERT_EQ(bytes.size(), 44u + 40);
    EXPECT_EQ(std::memcmp(bytes.data(), "RIFF", 4), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(bytes[22], 2);                     // channels
    EXPECT_EQ(bytes[24] | bytes[25] << 8, 8000); // rate
    EXPECT_EQ(std::memcmp(bytes.data() + 36, "data", 4), 0);
    EXPECT_EQ(bytes[40], 40);
}

TEST_F(NullSoundTest, FormatsBeyondTheDevicesChannelsAreRefused) {
    factory.state().max_channels = 2;
    // Its numbers agree with each other, so only the channel limit can refuse it.
    WaveFormat quad{WAVE_FORMAT_EXTENSIBLE, 4, 8000, 64000, 8, 16};
    EXPECT_EQ(primary->set_format(quad), ERR_INVALIDPARAM);
    // A frame of 3 bytes contradicts two 16-bit channels, which need 4.
    WaveFormat odd{WAVE_FORMAT_PCM, 2, 8000, 32000, 3, 16};
    EXPECT_EQ(primary->set_format(odd), ERR_INVALIDPARAM);
    EXPECT_EQ(stream->set_format(format), ERR_UNSUPPORTED) << "only the primary has a format";
}

} // namespace
