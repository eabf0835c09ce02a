#include "animwrite/animwrite.h"
#include "cmn/render_zqgl/modelman.h"
#include "cmn/replay/gamecam/camera.h"
#include "cmn/replay/gamecam/transplay.h"
#include "cmn/replay/transition.h"
#include "content/cameras.h"
#include "lib/anim/anim.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/viv.h"
#include "lib/platform/images/shapearchive.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"
#include "lib/platform/threads/msgchannel.h"
#include "lib/platform/threads/timesource.h"
#include "support/temp_dir.h"
#include "vivwrite/archive_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

std::vector<std::int32_t> gCues; // channel 10's first arguments

void RecordCue(std::int32_t id, void*, std::int32_t first, std::int32_t) {
    if (id == -1)
        gCues.push_back(first);
}

// The camera set-up with no render device and no "ugi/trans.viv": every
// transition runs its frames as a fade without a picture, as a headless
// match runs them.
class Transitions : public ::testing::Test {
protected:
    void SetUp() override {
        EVInit();
        EVSetChannelCount(EV_CHANNELS);
        EVEnable();
        EVAddChannelHandler(10, RecordCue);
        gCues.clear();
        CM_Reset();
        clock.SetRate(10000, 1);
        clock.SetTime(0);
        CM_Setup(&clock);
    }
    void TearDown() override {
        CM_Reset();
        EVShutdown();
    }
    // Frames (the camera's second step) until the transition ends; -1 when
    // it outlasts `limit`.
    int FramesRun(int limit = 200) {
        for (int frame = 0; frame < limit; ++frame) {
            if (!TRANS_IsRunning())
                return frame;
            clock.AddTime(10000 / 30);
            CM_SecondStep();
        }
        return -1;
    }
    CTimeSource clock;
};

// Channel 14's numbers from 16 to 27: the fades show their level on the
// first frame and lower it by 24 (22: by 4) each frame after, ending at 15
// or below; a model that is not there leaves its transition a fade; 1 only
// takes the snapshot; numbers outside 0..27 are ignored.
TEST_F(Transitions, NumbersFromChannel14RunTheirFrames) {
    const struct {
        std::int32_t number;
        int frames; // -1: never running
    } cases[] = {
        {16, 10}, {17, 10}, {18, 10}, {19, 10}, {20, 10}, {21, 10}, {22, 60}, {23, 10},  {24, 10},
        {25, 10}, {26, 10}, {27, 10}, {1, -1},  {0, -1},  {28, -1}, {-1, -1}, {255, -1},
    };
    for (const auto& c : cases) {
        const std::int32_t started = TRANS_State().started;
        EVSend(-1, nullptr, 14, c.number, 0);
        if (c.frames < 0) {
            EXPECT_FALSE(TRANS_IsRunning()) << c.number;
            continue;
        }
        EXPECT_EQ(TRANS_State().started, started + 1) << c.number;
        EXPECT_TRUE(TRANS_IsRunning()) << c.number;
        EXPECT_EQ(TRANS_State().fade, 255) << c.number;
        EXPECT_EQ(FramesRun(), c.frames + 1) << c.number; // the frame that ends it too
        EXPECT_EQ(TRANS_State().current, 0) << c.number;
        EXPECT_EQ(TRANS_State().loaded, 0) << c.number << ": no archive, no model";
    }
    // 1 and 27 take a snapshot at once; the others only when the last one
    // is a second old: the capture clock counts thirtieths of a second.
    clock.AddTime(10000);
    EVSend(-1, nullptr, 14, 1, 0);
    const std::int32_t at = TRANS_State().captureTime;
    EXPECT_EQ(at, CM_CameraClock() / (10000 / 30));
    clock.AddTime(5000);
    EVSend(-1, nullptr, 14, 21, 0);
    EXPECT_EQ(TRANS_State().captureTime, at) << "half a second after: the snapshot stands";
    TRANS_End();
    EXPECT_FALSE(TRANS_IsRunning());
    clock.AddTime(5000);
    EVSend(-1, nullptr, 14, 21, 0);
    EXPECT_EQ(TRANS_State().captureTime, at + 30);
}

// Starting 15, 16, 17, 20 and 27 posts sound cue 0, 23 cue 1, the rest none;
// the posts reach channel 10 when the frame flushes the channels.
TEST_F(Transitions, SoundCuesArePostedOnChannel10) {
    for (std::int32_t n = 2; n <= 27; ++n) {
        EVSend(-1, nullptr, 14, n, 0);
        TRANS_End();
        EVFlush();
    }
    EXPECT_EQ(gCues, (std::vector<std::int32_t>{0, 0, 0, 0, 1, 0}));
}

// A camera that turns to a shot or a plain view ends the transition; the
// preload hint is kept for the frames while none plays.
TEST_F(Transitions, AShotEndsTheTransition) {
    TRANS_SetPreloadHint(12);
    EVSend(-1, nullptr, 14, 22, 0);
    CM_SecondStep();
    CM_SecondStep();
    EXPECT_TRUE(TRANS_IsRunning());
    CM_SetKind(kCamPlain, 0);
    EXPECT_FALSE(TRANS_IsRunning());
    CM_SecondStep();
    EXPECT_EQ(TRANS_PreloadHint(), 12);
}

// The camera set-up with the transitions' archive as the content tool writes
// it, or a copy with some members broken.
class Wipes : public Transitions {
protected:
    void SetUp() override {
        MEM_init();
        MEM_setuppools(0); // the transitions load into the game's pools
        ANIM_Init();
        std::filesystem::create_directories(dir / "ugi");
        FILELOC_setroots(dir.path().c_str(), dir.path().c_str());
        FILELOC_setuserroot(dir.path().c_str());
        FILELOC_setinstalltype(0);
        FILELOC_setprompt(nullptr);
        ASSERT_TRUE(FILELOC_init());
    }
    void TearDown() override {
        Transitions::TearDown();
        FILELOC_shutdown();
        ANIM_Shutdown();
        MEM_releasepools(0);
    }
    void Start(const std::vector<std::uint8_t>& archive) {
        std::ofstream(dir / "ugi/trans.viv", std::ios::binary)
            .write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));
        Transitions::SetUp();
    }
    // One frame at 30 a second of the camera clock (kept on whole thirds).
    void Frame() {
        ++frame;
        clock.SetTime((frame * 10000 + 29) / 30);
        CM_SecondStep();
    }
    // Frames until the running transition ends or hands over to another,
    // each showing the row's frame.
    std::vector<float> Run(int limit = 100) {
        std::vector<float> shown;
        const std::int32_t n = TRANS_State().current;
        while (n != 0 && TRANS_State().current == n && int(shown.size()) < limit) {
            shown.push_back(MODELMAN_PartFrame(0, 0));
            Frame();
        }
        return shown;
    }
    testsupport::TempDir dir;
    std::int32_t frame = 0;
};

// Each member of the written archive as its own bytes, by name.
std::map<std::string, std::vector<std::uint8_t>> Members(const std::vector<std::uint8_t>& viv) {
    std::map<std::string, std::vector<std::uint8_t>> out;
    for (const char* name : {"wiped", "wipel", "star", "circl", "lflyr", "glass"}) {
        const std::string member = std::string(name) + ".viv";
        std::uint32_t offset = 0, size = 0;
        if (VIV_find(viv.data(), std::uint32_t(viv.size()), member.c_str(), 0, &offset, &size))
            out[name].assign(viv.begin() + offset, viv.begin() + offset + size);
    }
    return out;
}

// Every transition with a model wipes: its row plays the model's 12 frames,
// one a frame of the camera clock, and the end of the animation ends the
// transition (16 and 17 go on with the fade 27); none of them fades.
TEST_F(Wipes, EveryModelPlaysItsAnimationToTheEnd) {
    Start(content::BuildTransitionArchive());
    EXPECT_EQ(TRANS_State().loaded, 25) << "the set-up loads 25";
    for (std::int32_t n :
         {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 24, 25, 26}) {
        EVSend(-1, nullptr, 14, n, 0);
        ASSERT_TRUE(TRANS_IsRunning()) << n;
        EXPECT_EQ(TRANS_State().loaded, n);
        EXPECT_TRUE(TRANS_State().wipe) << n;
        EXPECT_EQ(TRANS_State().fade, 0) << n;
        const std::vector<float> shown = Run();
        // Started at frame 0, the row stands on frames 1 to 10 after it and
        // reaches the last, 11, on the frame that ends it.
        ASSERT_EQ(shown.size(), 11u) << n;
        for (std::size_t i = 0; i < shown.size(); ++i)
            EXPECT_NEAR(shown[i], float(i), 0.02f) << n << " frame " << i;
        EXPECT_EQ(MODELMAN_PartFrame(0, 0), -1.0f) << n << ": the row stopped";
        if (n == 16 || n == 17) {
            EXPECT_EQ(TRANS_State().current, 27) << n;
            EXPECT_EQ(TRANS_State().fade, 255) << n;
            EXPECT_EQ(Run().size(), 10u) << n;
        }
        EXPECT_EQ(TRANS_State().current, 0) << n;
    }
    // The number that is loaded is not loaded again.
    const std::int32_t loads = TRANS_State().loads;
    EVSend(-1, nullptr, 14, 26, 0);
    EXPECT_EQ(TRANS_State().loads, loads);
    EXPECT_TRUE(TRANS_State().wipe);
    // A frame whose clock jumps (a cut into a replay) moves the row on by
    // four frames at most; a clock that goes back holds it.
    frame += 300;
    Frame();
    const float jumped = MODELMAN_PartFrame(0, 0);
    EXPECT_NEAR(jumped, 4.0f, 0.02f);
    frame -= 600;
    Frame();
    EXPECT_EQ(MODELMAN_PartFrame(0, 0), jumped);
    Frame();
    EXPECT_NEAR(MODELMAN_PartFrame(0, 0), 5.0f, 0.02f);
}

// A member that is missing, cut short, without its skeleton or bank, or with
// a skeleton of more than 50 bones leaves its transition a fade (its first
// frame and ten that fade); the others still wipe.
TEST_F(Wipes, ABrokenMemberFades) {
    auto members = Members(content::BuildTransitionArchive());
    ASSERT_EQ(members.size(), 6u);
    auto rebuild = [](const std::vector<std::uint8_t>& viv, const std::vector<std::string>& keep) {
        vivwrite::ArchiveWriter out;
        for (const std::string& name : keep) {
            std::uint32_t offset = 0, size = 0;
            if (VIV_find(viv.data(), std::uint32_t(viv.size()), name.c_str(), 0, &offset, &size))
                out.add(name, std::vector<std::uint8_t>(viv.begin() + offset,
                                                        viv.begin() + offset + size));
        }
        return out.build();
    };
    vivwrite::ArchiveWriter archive;
    archive.add("wiped.viv", members["wiped"]);
    archive.add("wipel.viv", rebuild(members["wipel"], {"wipel.o", "wipel_an.o"}));
    archive.add("star.viv", rebuild(members["star"], {"star.o", "star_sk.o"}));
    std::vector<std::uint8_t> cut = members["circl"];
    cut.resize(cut.size() / 2);
    archive.add("circl.viv", cut);
    // A skeleton of 51 bones in place of the glass's own.
    animwrite::SkeletonSpec big;
    for (int b = 0; b < 51; ++b)
        big.bones.push_back(animwrite::BoneSpec{"b" + std::to_string(b)});
    vivwrite::ArchiveWriter glass;
    for (const char* name : {"glass.o", "glass_an.o"}) {
        const auto& viv = members["glass"];
        std::uint32_t offset = 0, size = 0;
        ASSERT_TRUE(VIV_find(viv.data(), std::uint32_t(viv.size()), name, 0, &offset, &size));
        glass.add(name,
                  std::vector<std::uint8_t>(viv.begin() + offset, viv.begin() + offset + size));
    }
    glass.add("glass_sk.o", animwrite::WriteSkeleton(big));
    archive.add("glass.viv", glass.build());
    Start(archive.build());

    const struct {
        std::int32_t number;
        bool wipes;
    } cases[] = {{2, true}, {4, false}, {6, false}, {12, false}, {26, false}, {3, false}};
    for (const auto& c : cases) {
        EVSend(-1, nullptr, 14, c.number, 0);
        EXPECT_EQ(TRANS_State().wipe, c.wipes) << c.number;
        EXPECT_EQ(TRANS_State().fade, c.wipes ? 0 : 255) << c.number;
        EXPECT_EQ(TRANS_State().loaded, c.wipes ? c.number : 0) << c.number;
        EXPECT_EQ(Run().size(), 11u) << c.number;
    }
}

// The model manager's rows on their own: a bone map of whole 24-byte entries
// finds the animation by its name; one of any other size, or a play of an
// entry or animation the row lacks, is refused.
TEST_F(Wipes, BoneMapsNameTheAnimations) {
    Start({});
    const auto members = Members(content::BuildTransitionArchive());
    const std::vector<std::uint8_t>& viv = members.at("wiped");
    const void* member[3] = {};
    std::uint32_t size[3] = {};
    const char* names[3] = {"wiped.o", "wiped_an.o", "wiped_sk.o"};
    for (int i = 0; i < 3; ++i) {
        std::uint32_t offset = 0;
        ASSERT_TRUE(
            VIV_find(viv.data(), std::uint32_t(viv.size()), names[i], 0, &offset, &size[i]));
        member[i] = viv.data() + offset;
    }
    auto build = [&](const std::vector<char>& map, std::uint32_t flags) {
        auto* model = static_cast<std::uint8_t*>(HEAP_alloc("model", std::int32_t(size[0]), 0));
        std::memcpy(model, member[0], size[0]);
        const bool built =
            MODELMAN_BuildRow(1, model, size[0], nullptr, 0, member[1], size[1], member[2], size[2],
                              map.data(), std::uint32_t(map.size()), 2, flags, true);
        if (!built)
            MODELMAN_Unload(1);
        return built;
    };
    std::vector<char> map(48, 0);
    std::strcpy(map.data(), "none");
    std::strcpy(map.data() + 24, "wipe");
    const std::uint32_t mapped = MODELMAN_ANIMATED | MODELMAN_BONEMAP;
    EXPECT_FALSE(build(std::vector<char>(map.begin(), map.end() - 1), mapped));
    ASSERT_TRUE(build(map, mapped));
    EXPECT_FALSE(MODELMAN_PlayPartAnim(1, 0, 0, 0, nullptr, nullptr, 0, 1)) << "no \"none\"";
    EXPECT_FALSE(MODELMAN_PlayPartAnim(1, 0, 2, 0, nullptr, nullptr, 0, 1)) << "past the map";
    EXPECT_FALSE(MODELMAN_PlayPartAnim(1, 2, 1, 0, nullptr, nullptr, 0, 1)) << "past the parts";
    // Part 1 from frame 4 at twice the rate (bit 29), with a callback each
    // frame (bit 28); part 0 plays on to its end.
    int calls = 0;
    auto count = [](void* data) { ++*static_cast<int*>(data); };
    ASSERT_TRUE(MODELMAN_PlayPartAnim(1, 0, 1, 0, nullptr, nullptr, 0, 1));
    ASSERT_TRUE(MODELMAN_PlayPartAnim(1, 1, 1, (1u << 28) | (1u << 29), count, &calls, 4, 2));
    EXPECT_EQ(MODELMAN_PartFrame(1, 1), 4.0f);
    MODELMAN_Advance(330);
    EXPECT_EQ(MODELMAN_PartFrame(1, 0), 1.0f);
    EXPECT_EQ(MODELMAN_PartFrame(1, 1), 6.0f);
    EXPECT_EQ(calls, 2);
    MODELMAN_ResetPartAnim(1, 1);
    MODELMAN_Advance(330);
    EXPECT_EQ(MODELMAN_PartFrame(1, 1), -1.0f);
    EXPECT_EQ(calls, 2) << "a reset part calls back no more";
    EXPECT_EQ(MODELMAN_PartFrame(1, 0), 2.0f);
    // Both parts end on the same step; the first end's callback unloads the
    // row, so the second part's end calls nothing (and nothing is stepped
    // after it is gone).
    ASSERT_TRUE(build(map, mapped));
    int ends = 0;
    auto unload = [](void* data) {
        ++*static_cast<int*>(data);
        MODELMAN_Unload(1);
    };
    ASSERT_TRUE(MODELMAN_PlayPartAnim(1, 0, 1, 0, unload, &ends, 0, 1));
    ASSERT_TRUE(MODELMAN_PlayPartAnim(1, 1, 1, 0, unload, &ends, 0, 1));
    for (int i = 0; i < 12; ++i)
        MODELMAN_Advance(330);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(MODELMAN_GetPart(1, 0), nullptr);
    // Without the animated flag the row has nothing to play.
    ASSERT_TRUE(build({}, 0));
    EXPECT_FALSE(MODELMAN_PlayPartAnim(1, 0, 0, 0, nullptr, nullptr, 0, 1));
    MODELMAN_Unload(1);
}

// The logo wipes' members carry the plate's texture file (image "PLGO"),
// the others none; each club's logo is a sound texture file of one image.
TEST(TransitionContent, LogoWipesCarryThePlateAndEachClubHasALogo) {
    const std::vector<std::uint8_t> viv = content::BuildTransitionArchive();
    const struct {
        const char* model;
        bool plate;
    } cases[] = {{"lslir", true}, {"lflyr", true}, {"lflyl", true},  {"puck", true},
                 {"clash", true}, {"pasby", true}, {"wiped", false}, {"glass", false}};
    for (const auto& c : cases) {
        const std::string name = std::string(c.model) + ".viv";
        std::uint32_t offset = 0, size = 0;
        ASSERT_TRUE(
            VIV_find(viv.data(), std::uint32_t(viv.size()), name.c_str(), 0, &offset, &size))
            << c.model;
        const std::uint8_t* member = viv.data() + offset;
        std::uint32_t at = 0, length = 0;
        const bool found = VIV_find(member, size, content::kTransitionPlate, 0, &at, &length);
        EXPECT_EQ(found, c.plate) << c.model;
        if (!found)
            continue;
        const std::vector<std::uint8_t> plate(member + at, member + at + length);
        EXPECT_EQ(SHAPE_archiveproblem(plate.data(), length), nullptr) << c.model;
        char image[5] = {};
        EXPECT_TRUE(SHAPE_entryname(plate.data(), length, 0, image));
        EXPECT_STREQ(image, "PLGO");
    }
    EXPECT_EQ(content::TeamLogoName(7), "trspot_007.fsh");
    EXPECT_EQ(content::TeamLogoName(100), "trspot_100.fsh");
    const std::vector<std::uint8_t> logo = content::BuildTeamLogo(7);
    EXPECT_EQ(SHAPE_archiveproblem(logo.data(), std::uint32_t(logo.size())), nullptr);
    EXPECT_EQ(SHAPE_archivecount(logo.data(), std::uint32_t(logo.size())), 1u);
}

// The model manager's play modes: bit 28 plays once (1) instead of 2, bit 30
// adds 16, bit 31 adds 8.
TEST(ModelManager, PlayModes) {
    const struct {
        std::uint32_t flags, mode;
    } cases[] = {
        {0, 2},
        {1u << 28, 1},
        {1u << 30, 18},
        {1u << 31, 10},
        {(1u << 28) | (1u << 30) | (1u << 31), 25},
        {(1u << 29), 2}, // the time and rate flag does not change the mode
    };
    for (const auto& c : cases)
        EXPECT_EQ(MODELMAN_PlayMode(c.flags), c.mode) << std::hex << c.flags;
}

} // namespace
