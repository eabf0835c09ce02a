// The pause pages' shared pieces: the popup question pushed over a page and
// answered through GMENU_PollInput, and the hint box's word wrap.
#include "cmn/ingame_ui/controls.h"
#include "cmn/ingame_ui/listscreen.h"
#include "cmn/ingame_ui/pauseflow.h"
#include "cmn/ingame_ui/pausepanel.h"
#include "cmn/ingame_ui/popup.h"
#include "cmn/ingame_ui/screenshot.h"
#include "cmn/replay/replay.h"
#include "lib/platform/files/fileloc.h"

#include "menu_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<int> gAnswers;

int Answer(GmenuControl* c, std::int32_t event) {
    if (event != GMEV_ACTIVATE)
        return 0;
    gAnswers.push_back(int(c->flags & GMFLAG_ID));
    GMENU_ClosePopup();
    return 1;
}

class PausePanel : public MenuFixture {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
        gAnswers.clear();
        page_ = GMENU_AllocControls(1, 0, 0);
        GMENU_InitTextButton(page_, 40, 40, 0, 200, 20, "QUIT GAME", nullptr, 0);
        page_->flags |= 7;
        Open(page_, 1);
    }
    void Ask() {
        GMENU_BeginPopup(0, 39, 363, 270, "QUIT THIS GAME?", 0, 2, Answer);
        GMENU_AddPopupItem(0, "YES", 0, 0);
        GMENU_AddPopupItem(1, "NO", 0, 1);
        ASSERT_NE(GMENU_EndPopup(), nullptr);
    }
    GmenuControl* page_ = nullptr;
};

TEST_F(PausePanel, AQuestionOfTwoAnswersIsCentredAndAnsweredOrLeftWithBack) {
    Ask();
    const GmenuPopupBox box = GMENU_LastPopupBox();
    EXPECT_EQ(box.width, 280);
    EXPECT_EQ(box.height, 87) << "43 and 22 an answer";
    EXPECT_EQ(box.x, (363 - 280) / 2);
    EXPECT_EQ(box.y, 39 + (270 - 87) / 2);
    EXPECT_EQ(GMENU_GetDepth(), 1);
    EXPECT_EQ(Id(GMENU_GetFocus(0)), 1) << "the default answer";

    // Back closes it without an answer; the page keeps its focus.
    Key(GMEV_BACK);
    GMENU_PollInput(); // a frame later the level is gone
    EXPECT_EQ(GMENU_GetDepth(), 0);
    EXPECT_TRUE(gAnswers.empty());
    EXPECT_EQ(Id(GMENU_GetFocus(0)), 7);

    // Up to the first answer and choose it: one answer, then the page.
    Ask();
    Key(GMEV_UP);
    EXPECT_EQ(Id(GMENU_GetFocus(0)), 0);
    Key(13);
    GMENU_PollInput();
    EXPECT_EQ(gAnswers, std::vector<int>{0});
    EXPECT_EQ(GMENU_GetDepth(), 0);
    EXPECT_EQ(Id(GMENU_GetFocus(0)), 7);
}

TEST_F(PausePanel, TipsWrapBeforeTheWordThatReachesTheLineLimit) {
    struct Case {
        const char* tip;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        // 40, 39, 38, 37: a blank at the limit or past it ends the line.
        {"Keep a defenceman back when you press in their zone, or a long pass leaves "
         "your goalie alone.",
         {"Keep a defenceman back when you press", "in their zone, or a long pass leaves",
          "your goalie alone.", ""}},
        {"short", {"short", "", "", ""}},
        // A word longer than a line is taken whole (cut to the line's 42).
        {"Supercalifragilisticexpialidociousandthensomemoreletters next",
         {"Supercalifragilisticexpialidociousandthens", "next", "", ""}},
        // The fourth line ends the tip.
        {"one two three four five six seven eight nine ten eleven twelve thirteen fourteen "
         "fifteen sixteen seventeen eighteen nineteen twenty twenty-one twenty-two "
         "twenty-three twenty-four twenty-five twenty-six",
         {"one two three four five six seven eight", "nine ten eleven twelve thirteen",
          "fourteen fifteen sixteen seventeen", "eighteen nineteen twenty twenty-one"}},
    };
    for (const Case& c : cases) {
        GMUTIL_WrapTip(c.tip);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(GMUTIL_HintLine(k), c.lines[std::size_t(k)]) << c.tip << " line " << k;
    }
}

TEST_F(PausePanel, AListScreenReturnsToThePauseMenuOnlyWithItsDoneButton) {
    for (int done : {0, 1}) {
        GMENU_BeginListScreen(nullptr, 0, nullptr, 0, 0, 3, done, nullptr);
        GMENU_AddListItem(4, "RULES", 0, 0);
        GMENU_AddListItem(5, "DISPLAY", 0, 0);
        GMENU_EndListScreen();
        EXPECT_EQ(Id(GMENU_GetFocus(0)), 4);
        Key(GMEV_UP);
        EXPECT_EQ(Id(GMENU_GetFocus(0)), done ? 0 : 4) << "up from the first item: done";
        Key(GMEV_BACK);
        GMENU_PollInput();
        EXPECT_EQ(GMENU_IsPauseMenuOpen(), done == 1) << "back on a screen with done " << done;
        GMENU_ResetPauseFlow();
        GMENU_FreeSlot(0);
    }
}

// The pause menu's entries by the kind of its pause, in a match under way
// (offline, no replay: the instant replay needs live play).
TEST_F(PausePanel, ThePauseMenusEntriesFollowTheKindOfPause) {
    struct Case {
        std::int32_t kind;
        std::vector<int> entries;
        int focus;
    };
    const Case cases[] = {
        {1,
         {PM_ENTRY_RESUME, PM_ENTRY_SETTINGS, PM_ENTRY_STATS, PM_ENTRY_CAMERA, PM_ENTRY_AWAYOPTIONS,
          PM_ENTRY_HOMEOPTIONS, PM_ENTRY_CONTROLLERS, PM_ENTRY_QUIT},
         PM_ENTRY_RESUME},
        // Game over: no resume (and no restart offered), no camera page;
        // the focus goes to quit.
        {3,
         {PM_ENTRY_SETTINGS, PM_ENTRY_STATS, PM_ENTRY_AWAYOPTIONS, PM_ENTRY_HOMEOPTIONS,
          PM_ENTRY_CONTROLLERS, PM_ENTRY_QUIT},
         PM_ENTRY_QUIT},
    };
    CReplay::SetMode(0); // not live: no instant replay entry
    for (const Case& c : cases) {
        GMENU_ResetPauseFlow();
        GMENU_FreeSlot(0);
        GMENU_OnPauseRequested(c.kind);
        ASSERT_TRUE(GMENU_IsPauseMenuOpen());
        std::int32_t n = 0;
        GmenuControl* e = GMENU_PauseEntries(&n);
        std::vector<int> ids;
        for (std::int32_t i = 0; i < n; ++i)
            ids.push_back(int(e[i].flags & GMFLAG_ID));
        EXPECT_EQ(ids, c.entries) << "kind " << c.kind;
        EXPECT_EQ(Id(GMENU_GetFocus(0)), c.focus) << "kind " << c.kind;
        // A second request while the menu is up opens nothing.
        GMENU_OnPauseRequested(1);
        EXPECT_EQ(GMENU_PauseEntries(nullptr), e);
    }
    GMENU_ResetPauseFlow();
}

TEST_F(PausePanel, ScreenshotsAreNumberedPastTheFilesThereAndNeverReuseANumber) {
    std::string folder;
    FILELOC_getfolder(folder, 3, false);
    ASSERT_FALSE(folder.empty());
    std::filesystem::create_directories(folder);
    for (const char* name : {"ZRV000.TGA", "ZRV001.TGA"})
        std::ofstream(folder + name) << "x";
    GMENU_InitScreenshots();
    EXPECT_EQ(GMENU_NextScreenshotName(), folder + "ZRV002.TGA");
    // No device, no pixels: no file and no notice, but the next name moves on.
    EXPECT_EQ(GMENU_TakeScreenshot(nullptr), 0);
    EXPECT_FALSE(std::filesystem::exists(folder + "ZRV002.TGA"));
    EXPECT_FALSE(GMENU_ScreenshotNoticeShown());
    EXPECT_EQ(GMENU_NextScreenshotName(), folder + "ZRV003.TGA");
    // A file deleted during the match leaves its number unused.
    std::filesystem::remove(folder + "ZRV000.TGA");
    GMENU_TakeScreenshot(nullptr);
    EXPECT_EQ(GMENU_NextScreenshotName(), folder + "ZRV004.TGA");
}

TEST_F(PausePanel, TheTargaHeaderIsLittleEndianAndThePixelsBlueGreenRed) {
    std::vector<std::uint8_t> rgb(0x0102 * 3, 0);
    for (std::uint8_t i = 0; i < 6; ++i)
        rgb[i] = std::uint8_t(i + 1);
    const std::vector<std::uint8_t> tga = GMENU_TgaImage(rgb.data(), 0x0102, 1);
    ASSERT_EQ(tga.size(), GMENU_TGAHEADER + 0x0102u * 3u);
    const std::vector<std::uint8_t> header(tga.begin(), tga.begin() + GMENU_TGAHEADER);
    EXPECT_EQ(header, (std::vector<std::uint8_t>{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x02, 0x01, 1,
                                                 0, 24, 0x20}));
    EXPECT_EQ(std::vector<std::uint8_t>(tga.begin() + 18, tga.begin() + 24),
              (std::vector<std::uint8_t>{3, 2, 1, 6, 5, 4}));
}

} // namespace
