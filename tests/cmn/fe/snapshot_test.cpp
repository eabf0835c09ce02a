/*
 * Checks the loading screen's snapshots: when the first picture gives way to the second, when the
 * sequence may end, and how window pixels become pictures. The timed tests call Start, post switch
 * and finish requests and let run service the tasks on a virtual timer, where 120 ticks make a
 * second. The loading bar takes part because its placement changes together with the picture. The
 * other tests call MakeTexture or CaptureWindow directly and read the pixels back, without any
 * timing.
 */
#include "cmn/fe/loadbar.h"
#include "cmn/fe/snapshot.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/images/shape.h"
#include "lib/platform/threads/synctask.h"
#include "lib/platform/threads/timer.h"
#include "render_fixture.h"
#include "support/fresh_heap.h"
#include "support/virtual_timer.h"
#include "sys/browser_host.h"

#include <gtest/gtest.h>

#include <optional>

#include <vector>

namespace {

class SnapshotTest : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        OpenRender(640, 480, false);
        CLoadBarCircle::Init();
        timer.emplace();
        // Puts the bar in its first placement, so secondPlacement can turn true only through a
        // later move.
        CLoadBarCircle::SetPlacement(&kLoadBarStartPlacement);
        ASSERT_TRUE(CWindowSnapshot::Create());
        snap = CWindowSnapshot::Get();
        ASSERT_NE(snap, nullptr);
    }
    void TearDown() override {
        // The snapshot goes before the bar, since its sequence is what moves the bar.
        CWindowSnapshot::Destroy();
        CLoadBarCircle::Shutdown();
        RenderFixture::TearDown();
    }
    // Runs the loading code's waits: the tasks serviced at every tick.
    void run(int ticks) {
        for (int i = 0; i < ticks; ++i) {
            timer->ticks(1);
            SYNCTASK_service(0);
        }
    }
    // Ticks from now until the final wait (request finish, service) ends.
    int finishWait() {
        int waited = 0;
        // RequestFinish is both request and poll: it is repeated until it returns true. The check
        // comes before the tick, so a sequence that is already over gives 0, and the cap ends the
        // loop if it never finishes.
        while (!snap->RequestFinish() && waited < 10000) {
            run(1);
            ++waited;
        }
        return waited;
    }
    // Made after the bar has loaded its image file: file loads wait on the
    // real clock.
    std::optional<VirtualTimer> timer;
    // Points at the single instance and is not to be used after Destroy.
    CWindowSnapshot* snap = nullptr;
};

// True once the bar lies flat near the bottom. Turn 0 is the lying bar; a new bar has turn 1.
bool secondPlacement() {
    return CLoadBarCircle::Get()->Placement().centreY == kLoadBarSecondPlacement.centreY &&
           CLoadBarCircle::Get()->Placement().turn == 0;
}

} // namespace

TEST_F(SnapshotTest, OnlyOneAtATime) {
    // A second Create is refused and leaves the existing instance in place.
    EXPECT_FALSE(CWindowSnapshot::Create());
    EXPECT_EQ(CWindowSnapshot::Get(), snap);
    CWindowSnapshot::Destroy();
    EXPECT_EQ(CWindowSnapshot::Get(), nullptr);
    CWindowSnapshot::Destroy(); // nothing when there is none
    EXPECT_TRUE(CWindowSnapshot::Create());
}

TEST_F(SnapshotTest, EarlyFinishEndsThreeSecondsAfterStartOnTheFirstPicture) {
    snap->Start();
    run(120); // step 63 one second after step 10
    // The request comes at tick 120 but is held until the first picture has had its 360 ticks, so
    // the wait is 241 to 270 ticks.
    const int waited = finishWait();
    // Due after 360 ticks; the job looks every 30 ticks, so it ends within a
    // quarter second after that.
    EXPECT_GT(120 + waited, 360);
    EXPECT_LE(120 + waited, 360 + 30);
    // Without a switch request the sequence ends on the picture it began with.
    EXPECT_EQ(snap->CurrentPicture(), 0);
    EXPECT_FALSE(secondPlacement());
}

TEST_F(SnapshotTest, FinishBeforeSwitchNeverShowsTheSecondPicture) {
    snap->Start();
    snap->RequestSwitch();
    // One call is enough for the request to be remembered. It also overrides the switch still
    // pending, which could not take effect before three seconds.
    snap->RequestFinish();
    // Passes the latest end, 360 + 30 = 390 ticks.
    run(400);
    EXPECT_TRUE(snap->IsDone());
    EXPECT_EQ(snap->CurrentPicture(), 0);
    EXPECT_FALSE(secondPlacement());
}

TEST_F(SnapshotTest, SwitchAfterThreeSecondsThenThreeMoreBeforeTheEnd) {
    snap->Start();
    run(60);
    snap->RequestSwitch(); // step 43
    int t = 60;
    // The switch asked for at tick 60 waits for the same 360 ticks and the same 30-tick check, so
    // it shows after 360 and by 390.
    while (snap->CurrentPicture() == 0 && t < 2000) {
        run(1);
        ++t;
    }
    EXPECT_GT(t, 360) << "the first picture stays three seconds";
    EXPECT_LE(t, 390);
    EXPECT_TRUE(secondPlacement()) << "the bar moves with the switch";
    const int switchedAt = t;
    run(600); // a long load
    // 600 ticks are far more than the 360 the second picture needs, so only the absent finish
    // request keeps the sequence open.
    EXPECT_FALSE(snap->IsDone()) << "nothing ends before the finish request";
    t += 600;
    t += finishWait();
    EXPECT_GE(t - switchedAt, 360);
    EXPECT_EQ(snap->CurrentPicture(), 1);
}

TEST_F(SnapshotTest, NothingHappensBeforeStart) {
    // Requests made before Start do not set the sequence going, even after 1000 ticks, more than
    // eight seconds.
    snap->RequestSwitch();
    snap->RequestFinish();
    run(1000);
    EXPECT_FALSE(snap->IsDone());
    EXPECT_EQ(snap->CurrentPicture(), 0);
}

TEST_F(SnapshotTest, PicturesStandUprightInTheirDepthsType) {
    // A 3 x 2 window, bottom row first as a bitmap holds it.
    const std::vector<std::uint32_t> bits32 = {0x00000001, 0x00000002, 0x00000003,
                                               0x00AABBCC, 0x00000005, 0x00000006};
    // A picture is 1024 x 1024 whatever the window's size, so a row takes 1024 * 4 bytes here. The
    // window fills the top left corner, and its real size is kept beside the picture.
    ASSERT_TRUE(snap->MakeTexture(0, bits32.data(), 3, 2, 32));
    const SHAPE* p = snap->Picture(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(SHAPE_code(p), 0x7D);
    EXPECT_EQ(SHAPE_width(p), 1024);
    EXPECT_EQ(SHAPE_height(p), 1024);
    const std::uint8_t* px = SHAPE_pixels(p);
    EXPECT_EQ(LE_load32(px), 0xFFAABBCCu) << "top row from the bitmap's last row, alpha forced";
    EXPECT_EQ(LE_load32(px + 1024 * 4), 0xFF000001u);
    // Byte 8 is the third and last window pixel of the row; byte 12, read next, is the first one
    // outside.
    EXPECT_EQ(LE_load32(px + 1024 * 4 + 8), 0xFF000003u);
    EXPECT_EQ(LE_load32(px + 12), 0u) << "outside the window stays clear";
    EXPECT_EQ(snap->PictureWidth(0), 3.0f);
    EXPECT_EQ(snap->PictureHeight(0), 2.0f);

    // 16-bit rows are padded to 4 bytes and kept as they are.
    const std::uint16_t bits16[] = {0x1111, 0x2222, 0x3333, 0xEEEE, 0x4444, 0x5555, 0x6666, 0xEEEE};
    // Three 16-bit pixels take 6 bytes, so each source row is padded to 8 and the fourth value,
    // 0xEEEE, has to be skipped.
    ASSERT_TRUE(snap->MakeTexture(1, bits16, 3, 2, 16));
    EXPECT_EQ(SHAPE_code(snap->Picture(1)), 0x7E);
    // Fetched again because px still points into slot 0's picture.
    px = SHAPE_pixels(snap->Picture(1));
    EXPECT_EQ(LE_load16(px), 0x4444);
    EXPECT_EQ(LE_load16(px + 4), 0x6666);
    EXPECT_EQ(LE_load16(px + 6), 0) << "the row padding is not a pixel";
    // Rows are now 1024 * 2 = 2048 bytes apart, so this is the first pixel of the second row.
    EXPECT_EQ(LE_load16(px + 2048), 0x1111);

    // Any other depth: a 32-bit picture of zeros.
    ASSERT_TRUE(snap->MakeTexture(1, bits32.data(), 3, 2, 24));
    // The call succeeds and replaces the 16-bit picture already in the slot, though no source
    // pixel is used.
    EXPECT_EQ(SHAPE_code(snap->Picture(1)), 0x7D);
    EXPECT_EQ(LE_load32(SHAPE_pixels(snap->Picture(1))), 0u);
}

TEST_F(SnapshotTest, BadPicturesLeaveTheSlotAlone) {
    // Large enough for both 1025 x 2 and 2 x 1025, so it is the 1024-pixel limit on a side that
    // refuses them.
    const std::vector<std::uint32_t> bits(1025 * 2, 0x123456);
    EXPECT_FALSE(snap->MakeTexture(0, bits.data(), 1025, 2, 32));
    EXPECT_FALSE(snap->MakeTexture(0, bits.data(), 2, 1025, 32));
    EXPECT_FALSE(snap->MakeTexture(2, bits.data(), 2, 2, 32));
    EXPECT_FALSE(snap->MakeTexture(-1, bits.data(), 2, 2, 32));
    EXPECT_FALSE(snap->MakeTexture(0, nullptr, 2, 2, 32));
    EXPECT_FALSE(snap->MakeTexture(0, bits.data(), 0, 2, 32));
    EXPECT_EQ(snap->Picture(0), nullptr);
    // There are two slots, 0 and 1; asking for another gives null.
    EXPECT_EQ(snap->Picture(2), nullptr);
    // An 800 x 600 window fills 800/1024 by 600/1024 of its picture.
    const std::vector<std::uint32_t> page(800 * 600, 0x10203);
    ASSERT_TRUE(snap->MakeTexture(0, page.data(), 800, 600, 32));
    EXPECT_EQ(snap->PictureWidth(0) / 1024, 800.0f / 1024);
    EXPECT_EQ(snap->PictureHeight(0) / 1024, 600.0f / 1024);
}

TEST_F(SnapshotTest, CapturesABrowserWindowAsA32BitPicture) {
    sys::ScriptedBrowserHost host({});
    EXPECT_FALSE(snap->CaptureWindow(0, 0x1000)) << "no browser host";
    sys::set_browser_host(&host);
    ASSERT_TRUE(host.CreateBrowser("Load1Browser", "page.html", 1, 0, 0, 800, 600));
    // One pixel wider than a picture can hold.
    ASSERT_TRUE(host.CreateBrowser("Wide", "wide.html", 1, 0, 0, 1025, 600));
    const sys::WindowId window = host.GetBrowserWindow("Load1Browser");
    ASSERT_TRUE(snap->CaptureWindow(1, window));
    const SHAPE* p = snap->Picture(1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(SHAPE_code(p), 0x7D);
    const std::uint32_t colour = sys::ScriptedBrowserHost::PageColour("page.html");
    EXPECT_EQ(LE_load32(SHAPE_pixels(p)), 0xFF000000u | colour);
    // The window's last pixel, row 599 and column 799. The next check reads column 800 of row 0,
    // just past the right edge.
    EXPECT_EQ(LE_load32(SHAPE_pixels(p) + (599 * 1024 + 799) * 4), 0xFF000000u | colour);
    EXPECT_EQ(LE_load32(SHAPE_pixels(p) + 800 * 4), 0u);
    EXPECT_EQ(snap->PictureWidth(1), 800.0f);
    EXPECT_EQ(snap->PictureHeight(1), 600.0f);

    // Unknown and oversized windows leave their slots as they were.
    EXPECT_FALSE(snap->CaptureWindow(0, 0x7777));
    EXPECT_FALSE(snap->CaptureWindow(1, host.GetBrowserWindow("Wide")));
    EXPECT_EQ(snap->Picture(0), nullptr);
    // The same pointer as before: a refused capture keeps the old picture and does not rebuild it.
    EXPECT_EQ(snap->Picture(1), p);
    // The host is a local object, so the global pointer to it is cleared before it goes out of
    // scope.
    sys::set_browser_host(nullptr);
}

TEST_F(SnapshotTest, LoadBarPlacementNeedsAnInstanceAndANonNullPlacement) {
    CLoadBarCircle::Shutdown();
    CLoadBarCircle::SetPlacement(&kLoadBarSecondPlacement); // no instance: nothing
    // Init loads the image file, and file loads wait on the real clock, so the virtual timer has
    // to go first.
    timer.reset();
    CLoadBarCircle::Init();
    // A new bar already has a placement, 208 wide and turned, before SetPlacement is called.
    EXPECT_EQ(CLoadBarCircle::Get()->Placement().width, 208.0f);
    EXPECT_EQ(CLoadBarCircle::Get()->Placement().turn, 1u);
    CLoadBarCircle::SetPlacement(nullptr);
    EXPECT_EQ(CLoadBarCircle::Get()->Placement().width, 208.0f);
    CLoadBarCircle::SetPlacement(&kLoadBarSecondPlacement);
    EXPECT_EQ(CLoadBarCircle::Get()->Placement().centreX, 319.2f);
    CLoadBarCircle::Shutdown();
    EXPECT_EQ(CLoadBarCircle::Get(), nullptr);
}
