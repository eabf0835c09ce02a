/*
 * Checks that recorded match ticks can be saved as a highlight file, loaded again and played back,
 * and that damaged files are turned away. A fixture records six ticks through two data providers
 * whose callbacks write to and read from the globals at the top, so a test can tell from gPlayed
 * and gGonePlayed which records reached playback. The tests then save, edit the file's bytes where
 * needed, load, register the providers again and step a hand-driven clock. The replay object,
 * timers and match settings are global, so set-up and tear-down reset the replay object and the
 * timers around each test.
 */
#include "cmn/gameinterface/gamedata.h"
#include "cmn/replay/replay.h"
#include "cmn/shell/gametimer.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/pack.h"
#include "setupgen/setupgen.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// Bytes at the start of the file that stay unpacked; the packed body begins right after them.
constexpr std::size_t kHead = 76;
std::int32_t gValue = 0;
DataProvider* gPosition = nullptr;
DataProvider* gGone = nullptr;
std::vector<std::int32_t> gPlayed;
std::int32_t gGonePlayed = 0;

void RecordPosition() {
    gPosition->Submit(&gValue, 4, 0);
}
void RecordGone() {
    gGone->Submit(&gValue, 4, 0);
}
// A record whose size is not four bytes shows up in gPlayed as -1, a value no tick records.
void PlayPosition(const ReplayPlaybackInfo* info) {
    std::int32_t v = -1;
    if (info->aSize == 4)
        std::memcpy(&v, info->aData, 4);
    gPlayed.push_back(v);
}
void PlayGone(const ReplayPlaybackInfo*) {
    ++gGonePlayed;
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class Highlight : public ::testing::Test {
protected:
    void SetUp() override {
        FILELOC_setuserroot(dir.path().c_str());
        FILELOC_makeuserfolders();
        FILELOC_getfolder(folder, 3, false);
        ASSERT_FALSE(folder.empty());
        ASSERT_TRUE(SETUPGEN_Fill(&g_GameData, SetupGenOptions{}));
        // CReplay outlives a test, so whatever an earlier one left is dropped before the clock and
        // the providers are set.
        CReplay::Shutdown();
        g_ZRVTimer.ResetSimTimers();
        CReplay::SetClock(&clock);
        clock.SetRate(1000, 1);
        StartMatch();
        gGone = CReplay::Providers().AddProvider(RecordGone, PlayGone, nullptr, "Gone");
        CReplay::Ready();
        // Ticks 0 to 5 record the values 0, 10, 20, 30, 40 and 50, so a played value names its
        // tick. The value is set before EndTick because the record callbacks read it from there.
        for (int i = 0; i < 6; ++i) {
            gValue = i * 10;
            CReplay::EndTick();
            g_ZRVTimer.Advance();
        }
        gPlayed.clear();
        gGonePlayed = 0;
    }
    void TearDown() override {
        CReplay::Shutdown();
        // The clock is a member of the fixture and dies with it, so the replay object must let go
        // of the pointer here.
        CReplay::SetClock(nullptr);
        g_ZRVTimer.ResetSimTimers();
    }
    // The match's start: the store (kept when a highlight is loaded) and the
    // providers that register by name.
    static void StartMatch() {
        CReplay::Init(7680, 0, 0.75f);
        gPosition =
            CReplay::Providers().AddProvider(RecordPosition, PlayPosition, nullptr, "Position");
    }
    // The path is the folder and the name joined with nothing between, so the folder has to end in
    // its separator.
    std::string Saved() {
        EXPECT_TRUE(CReplay::SaveHighlight("ZRV2K001.HLT", "Goal"));
        return folder + "ZRV2K001.HLT";
    }
    // The file's body unpacked, changed and packed again.
    std::vector<std::uint8_t> Repacked(const std::vector<std::uint8_t>& file,
                                       void (*change)(std::vector<std::uint8_t>& image)) {
        // The image keeps the head in front of the unpacked body, so offsets read from the head
        // index it directly.
        const std::uint32_t size = PACK_unpackedsize(file.data() + kHead, file.size() - kHead);
        std::vector<std::uint8_t> image(kHead + size);
        std::memcpy(image.data(), file.data(), kHead);
        EXPECT_EQ(PACK_unpack(file.data() + kHead, file.size() - kHead, image.data() + kHead, size),
                  size);
        change(image);
        // Sized for the worst packing first, then cut to the length the packer returns.
        std::vector<std::uint8_t> out(kHead + PACK_maxpackedsize(size));
        std::memcpy(out.data(), image.data(), kHead);
        out.resize(kHead + PACK_packbuffer(image.data() + kHead, size, out.data() + kHead));
        return out;
    }
    void Put(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::ofstream(folder + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    testsupport::TempDir dir;
    std::string folder;
    CStoredTimeSource clock;
};

TEST_F(Highlight, ASavedHighlightLoadsAndPlaysThroughTheProvidersFoundByName) {
    const std::vector<std::uint8_t> file = ReadFile(Saved());
    ASSERT_GT(file.size(), kHead);
    EXPECT_EQ(std::memcmp(file.data(), "TILH", 4), 0);
    // Five bytes, so the title's closing zero is compared too.
    EXPECT_EQ(std::memcmp(file.data() + 12, "Goal", 5), 0);
    CReplay::Shutdown();
    g_GameData.team[0].players[0].text0[0] = 'X'; // to be replaced by the file's
    ASSERT_TRUE(CReplay::LoadHighlight("ZRV2K001.HLT"));
    EXPECT_TRUE(CReplay::HighlightLoaded());
    EXPECT_NE(g_GameData.team[0].players[0].text0[0], 'X');
    StartMatch(); // "Gone" is not registered this time
    CReplay::Ready();
    // StartMatch has just added "Position", yet the count stays 0 while a highlight is loaded; the
    // provider still serves playback.
    EXPECT_EQ(CReplay::Providers().Registered(), 0); // nothing records or is notified
    const std::int32_t stored = CReplay::Store().FramesStored();
    CReplay::EndTick();
    EXPECT_EQ(CReplay::Store().FramesStored(), stored);
    CReplay::PlayRange(0, 5 * REPLAY_TICKTIME, 100);
    // At 1000 counts a second, twenty steps of 10 make 0.2 s of playback.
    for (int i = 0; i < 20; ++i) {
        clock.AddTime(10);
        CReplay::FrameTick();
    }
    ASSERT_FALSE(gPlayed.empty());
    EXPECT_EQ(gPlayed.front(), 0);
    // The range ends at tick 5's time, so tick 4's value, 40, is the last one played.
    EXPECT_EQ(gPlayed.back(), 40);
    EXPECT_EQ(gGonePlayed, 0); // the records of an unregistered provider are dropped
}

// Every damaged file is refused and leaves the replay object and the match
// settings as they were.
TEST_F(Highlight, DamagedFilesAndBadNamesAreRefusedWithNothingChanged) {
    const std::vector<std::uint8_t> good = ReadFile(Saved());
    // Takes the bytes by value, so each case damages its own copy and the good file stays whole.
    auto word = [](std::vector<std::uint8_t> v, std::size_t at, std::uint32_t value) {
        std::memcpy(v.data() + at, &value, 4);
        return v;
    };
    std::vector<std::uint8_t> cut(good.begin(), good.end() - 20);
    std::vector<std::uint8_t> headOnly(good.begin(), good.begin() + kHead);
    std::uint32_t imageAt = 0;
    std::memcpy(&imageAt, good.data() + 56, 4);
    // Repacked takes a plain function pointer, which a capturing lambda cannot become; a static
    // can be used without a capture.
    static std::uint32_t sImageAt;
    sImageAt = imageAt;
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } files[] = {
        {"a saved game's magic", word(good, 0, 0x47414D45)},
        {"version 2", word(good, 4, 2)},
        {"settings offset past the end", word(good, 48, 0x7FFFFFF0)},
        {"provider table inside the head", word(good, 52, 8)},
        {"image offset past the end", word(good, 56, std::uint32_t(good.size() * 100))},
        {"packed body cut short", cut},
        {"no body", headOnly},
        {"match settings that are no set-up",
         Repacked(good,
                  [](std::vector<std::uint8_t>& v) { std::memset(v.data() + kHead, 0xFF, 1000); })},
        {"descriptor count 0", Repacked(good,
                                        [](std::vector<std::uint8_t>& v) {
                                            std::memset(v.data() + sImageAt + 16, 0, 4);
                                        })},
        {"buffer count 40", Repacked(good,
                                     [](std::vector<std::uint8_t>& v) {
                                         // The count lies 24 + 16 * 16 = 280 bytes into the image.
                                         const std::uint32_t n = 40;
                                         std::memcpy(v.data() + sImageAt + 24 + 16 * 16, &n, 4);
                                     })},
    };
    // The recorded match is still live here, so a refused load that touched the store or the
    // settings would show in these copies.
    const std::int32_t stored = CReplay::Store().FramesStored();
    const std::uint32_t last = CReplay::Store().Last();
    auto settings = std::make_unique<GameData>(g_GameData);
    for (const auto& f : files) {
        Put("ZRV2K002.HLT", f.bytes);
        EXPECT_FALSE(CReplay::LoadHighlight("ZRV2K002.HLT")) << f.what;
    }
    // Names with a folder part in either slash style, an empty name, and a plain name that was
    // never written.
    for (const char* name :
         {"../ZRV2K001.HLT", "sub/ZRV2K001.HLT", "", "ZRV2K009.HLT", "..\\ZRV2K001.HLT"})
        EXPECT_FALSE(CReplay::LoadHighlight(name)) << name;
    EXPECT_FALSE(CReplay::SaveHighlight("../outside.HLT", "x"));
    EXPECT_FALSE(CReplay::HighlightLoaded());
    EXPECT_EQ(CReplay::GetMode(), 1);
    EXPECT_EQ(CReplay::Store().FramesStored(), stored);
    EXPECT_EQ(CReplay::Store().Last(), last);
    EXPECT_EQ(std::memcmp(settings.get(), &g_GameData, sizeof(GameData)), 0);
}

// A record naming a provider index beyond the twenty loads and is dropped.
TEST_F(Highlight, RecordsOfProviderIndicesBeyondTheTableAreDropped) {
    static std::uint32_t sImageAt;
    const std::vector<std::uint8_t> good = ReadFile(Saved());
    std::memcpy(&sImageAt, good.data() + 56, 4);
    Put("ZRV2K003.HLT", Repacked(good, [](std::vector<std::uint8_t>& v) {
            // The first buffer's first record: "Position" of tick 0, as index 25.
            std::uint8_t* header = v.data() + sImageAt + 24 + 16 * 16 + 8;
            // The provider index is the low five bits of this byte and the upper three are kept:
            // 0xE1 would become 0xE0 | 25 = 0xF9.
            header[2] = static_cast<std::uint8_t>((header[2] & ~0x1F) | 25);
        }));
    CReplay::Shutdown();
    ASSERT_TRUE(CReplay::LoadHighlight("ZRV2K003.HLT"));
    StartMatch();
    CReplay::Ready();
    CReplay::PlayRange(0, 5 * REPLAY_TICKTIME, 100);
    for (int i = 0; i < 20; ++i) {
        clock.AddTime(10);
        CReplay::FrameTick();
    }
    ASSERT_FALSE(gPlayed.empty());
    // Starting at tick 1's value also shows that the other records of the same provider still
    // play.
    EXPECT_EQ(gPlayed.front(), 10); // tick 0's record went nowhere
}

} // namespace
