/*
 * Runs the camera system on small script graphs compiled in memory, packed with their libraries
 * into an archive and loaded from a temporary game directory. Archive builds the bytes and Start
 * writes them out and brings the services up. The tests then select presets, step the system with
 * TASMOR_Update and read the seven output cells, or broadcast events and feed history samples. The
 * system's state is global, so TearDown has to shut it down and reset it between runs.
 */
#include "cmn/replay/presentcam.h"

#include "behavecomp/behavecomp.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/replay/tasmornatives.h"
#include "cmn/shell/gametimer.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/memory/mem.h"
#include "support/temp_dir.h"
#include "vivwrite/archive_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// The general libraries the fixture graphs use (fan out, entity control).
const char* kGeneral = R"(
library 128 191
  behaviour 129 in=1 out=0
library 192 255
  behaviour 193 in=2 out=2 inputs=4,4
)";
const char* kCamera = R"(
library 40000 40063
  entity 40001:7168 4 4 4 4 4 4 4
  function 40012 args=0 result=4
)";
// Preset 1 (0x0801) films from (1, 2, 3) toward (4, 5, 6) with a field of
// view of 0.5; preset 2 (0x0810) the same from (10, 20, 30).
std::string Preset(int number, float x, float y, float z) {
    // Behaviour 193 declares two inputs and xinputs=7 adds seven, which gives ctl.0 to ctl.8.
    // Inputs 2 to 8 carry position, target and field of view in the order the output cells are
    // compared in. Start 0 reaches ctl.0 through f0, and start 1 reaches ctl.1 through f1.
    return "  graph " + std::to_string(number) +
           "\n"
           "    node f0 129 xout=1\n    node f1 129 xout=1\n    node ctl 193 xinputs=7\n"
           "    call ent 40012\n    const pri int 1\n"
           "    const x float " +
           std::to_string(x) + "\n    const y float " + std::to_string(y) + "\n    const z float " +
           std::to_string(z) +
           "\n"
           "    const tx float 4\n    const ty float 5\n    const tz float 6\n"
           "    const fov float 0.5\n"
           "    start 0 activate f0.0\n    start 1 activate f1.0\n"
           "    on f0.0 activate ctl.0\n    on f1.0 activate ctl.1\n"
           "    input ctl.0 @ent\n    input ctl.1 %pri\n    input ctl.2 %x\n    input ctl.3 %y\n"
           "    input ctl.4 %z\n    input ctl.5 %tx\n    input ctl.6 %ty\n    input ctl.7 %tz\n"
           "    input ctl.8 %fov\n  end\n";
}
std::string Graphs() {
    // The graph numbers must match the behaviours declared here and lie in the library's range:
    // 2049 is 0x0801 and 2064 is 0x0810, within 2048 to 2111.
    return "library 2048 2111\n  behaviour 2049 in=3 out=2\n  behaviour 2064 in=3 out=2\n" +
           Preset(2049, 1, 2, 3) + Preset(2064, 10, 20, 30);
}

std::vector<std::uint8_t> Archive(bool graphs, bool truncate = false) {
    vivwrite::ArchiveWriter viv;
    const std::vector<bytewrite::Bytes> general = behavecomp::CompileLibraries(kGeneral);
    viv.add("OxaContr.blb", general[0]);
    viv.add("OxaEntit.blb", general[1]);
    viv.add("Tasmor.blb", behavecomp::CompileLibrary(kCamera));
    if (graphs)
        viv.add("Tasmlib.mgd", behavecomp::CompileGraphImage(Graphs(), {kGeneral, kCamera}));
    std::vector<std::uint8_t> bytes = viv.build();
    if (truncate)
        bytes.resize(bytes.size() / 2);
    return bytes;
}

class CameraSystem : public ::testing::Test {
protected:
    void Start(const std::vector<std::uint8_t>& archive) {
        MEM_init();
        std::filesystem::create_directories(dir / "gamedata");
        // A test may call Start more than once in the same directory. Without the removal, the
        // case with no archive would find the file of the case before it.
        std::filesystem::remove(dir / "gamedata/TASMOR.VIV");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before FILELOC_init runs.
        if (!archive.empty())
            std::ofstream(dir / "gamedata/TASMOR.VIV", std::ios::binary)
                .write(reinterpret_cast<const char*>(archive.data()),
                       std::streamsize(archive.size()));
        FILELOC_setroots(dir.path().c_str(), dir.path().c_str());
        FILELOC_setuserroot(dir.path().c_str());
        FILELOC_setinstalltype(0);
        FILELOC_setprompt(nullptr);
        ASSERT_TRUE(FILELOC_init());
        // The broadcaster comes up before the camera system that listens to it; TearDown takes
        // them down in the opposite order.
        ASSERT_TRUE(ZRVBC_Create());
        TasmorCameraSystem();
    }
    // Also called by hand after each case of a loop, and again by the test framework at the end,
    // so every call here must bear being repeated.
    void TearDown() override {
        TASMOR_Shutdown();
        TASMOR_Reset();
        ZRVBC_Destroy();
        FILELOC_shutdown();
    }
    // The seven output cells, or NaNs when the system gives none.
    std::vector<float> Output() {
        float cells[7];
        std::fill(cells, cells + 7, -1.0f);
        // No output comes back as an empty vector, which the tests tell apart from seven cells.
        if (!TASMOR_CameraOutput(cells))
            return {};
        return std::vector<float>(cells, cells + 7);
    }
    testsupport::TempDir dir;
};

TEST_F(CameraSystem, WithoutItsGraphsTheSystemDoesNotRun) {
    // The three libraries bring the count from 14 down to 11. The graph image does not change it:
    // the full archive also reports 11, yet runs.
    const struct {
        std::vector<std::uint8_t> archive;
        int missing;
    } cases[] = {
        {Archive(false), 11},      // the libraries are there, the graphs are not
        {Archive(true, true), 11}, // cut short: the graphs lie past the end
        {{}, 14},                  // no archive: every member missing
    };
    for (const auto& c : cases) {
        Start(c.archive);
        EXPECT_FALSE(TASMOR_State().running);
        EXPECT_EQ(TASMOR_State().missingMembers, c.missing);
        TASMOR_SelectPreset(1, 0);
        EXPECT_FALSE(TASMOR_Update(1));
        EXPECT_FALSE(TASMOR_IsActive());
        EXPECT_TRUE(Output().empty());
        TearDown();
    }
}

TEST_F(CameraSystem, PresetsBlendInRunAndRelease) {
    Start(Archive(true));
    ASSERT_TRUE(TASMOR_State().running);
    EXPECT_EQ(TASMOR_State().missingMembers, 11); // only three libraries in the fixture
    // The graph number sits in the upper half: 2049 is 0x0801, giving 0x08010000.
    EXPECT_EQ(TASMOR_PresetBehaviour(1), 0x08010000u);
    EXPECT_EQ(TASMOR_PresetBehaviour(17), 0u);
    // A blend of 0.5 takes effect on the first update after half a unit.
    TASMOR_SelectPreset(1, 0.5f);
    // The time adds up to 0.2, 0.4 and 0.6. The third update passes 0.5 but still returns false;
    // the fourth is the first to film.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(TASMOR_Update(0.2f)) << i;
    EXPECT_TRUE(TASMOR_Update(0.2f));
    EXPECT_EQ(Output(), (std::vector<float>{1, 2, 3, 4, 5, 6, 0.5f}));
    EXPECT_EQ(TASMOR_State().lastOutput[2], 3);
    // Another preset without blend switches at the next update.
    TASMOR_SelectPreset(2, 0);
    EXPECT_TRUE(TASMOR_Update(0.2f));
    EXPECT_EQ(Output()[0], 10);
    // Preset 0 releases the running behaviour.
    TASMOR_SelectPreset(0, 0);
    EXPECT_FALSE(TASMOR_Update(0.2f));
    EXPECT_FALSE(TASMOR_State().active);
    EXPECT_TRUE(Output().empty());
    // The engine's allocations all go back at the shut-down.
    TASMOR_Shutdown();
    EXPECT_EQ(TASMOR_State().allocations, 0);
}

TEST_F(CameraSystem, MatchEventsMoveThePhaseAndTheFocus) {
    Start(Archive(true));
    TASMOR_SelectPreset(1, 0);
    TASMOR_Update(0.1f);
    EXPECT_TRUE(TASMOR_GetHold());
    // The handlers act within the broadcast itself, as no update runs before the checks.
    ZRVBC_BroadcastEvent(0);
    EXPECT_EQ(TASMOR_GetPhase(), 3);
    EXPECT_FALSE(TASMOR_GetHold());
    EXPECT_TRUE(TASMOR_State().playBreak);
    ZRVBC_BroadcastEvent(1);
    EXPECT_EQ(TASMOR_GetPhase(), 2);
    EXPECT_FALSE(TASMOR_State().playBreak);
    // A new carrier is the focus at once, without a preset change.
    ZRVBC_BroadcastEvent(48, 7, 0);
    EXPECT_EQ(TASMOR_State().focusActor, 7);
    EXPECT_EQ(TASMOR_State().current, 1);
    // The shut-down unsubscribes.
    TASMOR_Shutdown();
    // Actor 9 differs from the 7 already stored, so a handler still subscribed would show. The
    // state stays readable after the shut-down.
    ZRVBC_BroadcastEvent(48, 9, 0);
    EXPECT_EQ(TASMOR_State().focusActor, 7);
}

TEST_F(CameraSystem, TheHistoryKeepsSixtySamplesATenthOfASecondApart) {
    Start(Archive(true));
    const float p[3] = {1, 2, 3};
    for (int i = 0; i < 200; ++i) {
        g_ZRVTimer.m_sim.SetTime(1000 + i * 500); // two samples a tenth apart take one
        TASMOR_HistorySample(float(i), p);
    }
    const TasmorHistory& h = TASMOR_History();
    // Of the 200 calls those with even i are stored, 100 in all, the last with value 198. With
    // sixty entries the next write position is 100 - 60 = 40.
    EXPECT_EQ(h.index, 100 % TASMOR_HISTORY);
    EXPECT_EQ(h.lastValue, 198.0f);
    for (int i = 0; i < TASMOR_HISTORY; ++i) {
        const TasmorHistoryEntry& a = h.entries[i];
        const TasmorHistoryEntry& b = h.entries[(i + 1) % TASMOR_HISTORY];
        // The entry before index is the newest and the one at index the oldest, so the time falls
        // across that pair and it is left out.
        if ((i + 1) % TASMOR_HISTORY != h.index) {
            EXPECT_GE(b.time - a.time, 990) << i;
        }
    }
    // The timer is global and would carry its time into later tests.
    g_ZRVTimer.m_sim.SetTime(0);
}

} // namespace
