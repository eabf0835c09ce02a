// The user's WAV files as the music import reads them: our writer's file
// read back sample for sample, 8-bit samples widened, and damaged or
// unsupported files refused with the cause.
#include "lib/sound/wavread.h"

#include "sndwrite/sndwrite.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(WavRead, OurWritersStereoFileReadsBackAndEightBitSamplesAreWidened) {
    const std::vector<std::int16_t> left = {0, 1000, -32768, 32767, -1};
    const std::vector<std::int16_t> right = {5, -5, 7, -7, 9};
    const Bytes file = sndwrite::Wav16(44100, {left, right});
    WavAudio audio;
    std::string why;
    ASSERT_TRUE(WAV_read(file.data(), file.size(), &audio, &why)) << why;
    EXPECT_EQ(audio.rate, 44100);
    ASSERT_EQ(audio.channels.size(), 2u);
    EXPECT_EQ(audio.channels[0], left);
    EXPECT_EQ(audio.channels[1], right);

    // The same header made 8-bit mono: bytes 0, 128 and 255 around the
    // middle 128.
    Bytes eight = file;
    eight[22] = 1; // channels
    eight[34] = 8; // bits
    eight[40] = 3; // data size
    eight[41] = 0;
    eight.resize(44);
    eight.insert(eight.end(), {0, 128, 255, 0});
    ASSERT_TRUE(WAV_read(eight.data(), eight.size(), &audio, &why)) << why;
    ASSERT_EQ(audio.channels.size(), 1u);
    EXPECT_EQ(audio.channels[0], (std::vector<std::int16_t>{-32768, 0, 32512}));
}

TEST(WavRead, DamagedAndUnsupportedFilesAreRefusedWithTheirCause) {
    const Bytes good = sndwrite::Wav16(22050, {{1, 2, 3, 4}});
    struct Case {
        const char* what;
        std::size_t at;    // a byte changed ...
        std::uint8_t to;   // ... to this
        std::size_t keep;  // bytes kept (0: all)
        const char* cause; // in the refusal
    };
    const Case cases[] = {
        {"no RIFF", 0, 'X', 0, "not a RIFF WAVE file"},
        {"too short", 0, 'R', 10, "not a RIFF WAVE file"},
        {"data past the end", 0, 'R', good.size() - 1, "past the end"},
        {"a huge chunk size", 19, 0xFF, 0, "past the end"},
        {"compressed", 20, 2, 0, "not uncompressed PCM"},
        {"no channel", 22, 0, 0, "1 to 6 channels"},
        {"24 bits", 34, 24, 0, "8 or 16 bits"},
        {"no format chunk", 12, 'x', 0, "no format chunk"},
        {"no data chunk", 36, 'x', 0, "no data chunk"},
    };
    for (const Case& c : cases) {
        Bytes file = good;
        file[c.at] = c.to;
        if (c.keep)
            file.resize(c.keep);
        WavAudio audio;
        std::string why;
        EXPECT_FALSE(WAV_read(file.data(), file.size(), &audio, &why)) << c.what;
        EXPECT_EQ(why.rfind("WAV_read - ", 0), 0u) << c.what << ": " << why;
        EXPECT_NE(why.find(c.cause), std::string::npos) << c.what << ": " << why;
    }
    WavAudio audio;
    EXPECT_FALSE(WAV_read(nullptr, 0, &audio, nullptr));
}

} // namespace
