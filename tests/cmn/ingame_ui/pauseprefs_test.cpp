// The pause pages' layout preferences: the content tool's "pauseprf.txt"
// read through the toolkit's deferred call, as before every pause page, and
// files of our own for letter case, repeats, bad numbers and no file.
#include "cmn/ingame_ui/pauseprefs.h"

#include "menu_fixture.h"

#include "cmn/ingame_ui/controls.h"
#include "content/content.h"
#include "lib/platform/text/parser.h"
#include "vivwrite/archive_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> gMessages;

void Report(const char* message) {
    gMessages.emplace_back(message);
}

// A page as the pause pages are built: its entry list where the file says.
void BuildPage(std::int32_t*) {
    GmenuControl* c = GMENU_AllocControls(1, 0, 0);
    GMENU_InitTextButton(c, MainNavListX, MainNavListY, 0, 403 - 2 * MainNavListX, 24, "Resume",
                         nullptr, 0);
    GMENU_OpenSlot(c, 1, 0);
}

class PausePrefsTest : public MenuFixture {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
        PAUSEPREFS_Reset();
        gMessages.clear();
        previous_ = CParser::SetReportHook(Report);
    }
    void TearDown() override {
        CParser::SetReportHook(previous_);
        PAUSEPREFS_Reset();
        MenuFixture::TearDown();
    }
    void Write(const std::vector<std::uint8_t>& archive) {
        std::filesystem::create_directories(dir / "ugi");
        std::ofstream(dir / "ugi/prefs.viv", std::ios::binary)
            .write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));
    }
    void WriteText(const std::string& text) {
        vivwrite::ArchiveWriter viv;
        viv.add("pauseprf.txt", text);
        Write(viv.build());
    }
    // Opens the page as the pause flow does: a deferred call of slot 0.
    const GmenuControl* Page() {
        GMENU_FreeSlot(0);
        GMENU_SetDeferredCall(BuildPage, 0, 0, 0, 0);
        GMENU_RequestDeferredCall(0);
        GMENU_PollInput();
        return GMENU_GetSlotControls(0);
    }

private:
    ParserReportFn previous_ = nullptr;
};

TEST_F(PausePrefsTest, TheGeneratedFileSetsEveryKeyAndAChangedKeyMovesThePage) {
    // With no file the entry list starts at 0, 0 and is 403 wide.
    const GmenuControl* page = Page();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->x, 0);
    EXPECT_EQ(page->y, 0);
    EXPECT_EQ(page->items[3].Width, 403);

    Write(content::PausePrefsArchive());
    page = Page();
    EXPECT_EQ(page->x, 40);
    EXPECT_EQ(page->y, 40);
    EXPECT_EQ(page->items[3].Width, 323);
    // Every key has a value, and they fit on 800 x 600.
    const PausePrefKey* keys = PAUSEPREFS_Keys();
    for (int i = 0; i < PAUSEPREFS_KEYS; ++i) {
        const std::string name = keys[i].name;
        if (keys[i].kind == PAUSEPREF_FLOAT) {
            EXPECT_GT(*static_cast<float*>(keys[i].value), 0.0f) << name;
        } else if (keys[i].kind == PAUSEPREF_COLOUR) {
            EXPECT_EQ(std::uint32_t(*static_cast<std::int32_t*>(keys[i].value)) >> 24, 0xFFu)
                << name;
        } else if (name != "OverlayFrameX:" && name != "OverlayFrameY:") {
            const std::int32_t v = *static_cast<std::int32_t*>(keys[i].value);
            EXPECT_GT(v, 0) << name;
            EXPECT_LT(v, name.find('Y') != std::string::npos ? 600 : 800) << name;
        }
    }
    EXPECT_TRUE(gMessages.empty());

    // The artist moves the list: the next page follows.
    WriteText("MainNavListX: 60\nMainNavListY: 200\n");
    page = Page();
    EXPECT_EQ(page->x, 60);
    EXPECT_EQ(page->y, 200);
    EXPECT_EQ(page->items[3].Width, 283);
    EXPECT_EQ(MainComparisonGroupX, 300) << "a key the file leaves out keeps its value";
}

TEST_F(PausePrefsTest, CaseRepeatsBadNumbersAndLongLines) {
    WriteText("mainnavlistx: 12\n"
              "MainNavListY: 30\nMainNavListY: 31\n"
              "HintTextColor: 0xFF112233\n"
              "HintTextScale: 0.5\n"
              "MainNavListW: many\n"
              "NoSuchKey: 5\n" +
              std::string(400, 'x') + ": 1\n" + "DoneButtonHintX: 70000\n" + "HintTextX: 7\n");
    PAUSEPREFS_Load();
    EXPECT_EQ(MainNavListX, 12);
    EXPECT_EQ(MainNavListY, 31);
    EXPECT_EQ(std::uint32_t(HintTextColor), 0xFF112233u);
    EXPECT_FLOAT_EQ(HintTextScale, 0.5f);
    EXPECT_EQ(HintTextX, 7) << "the lines after the bad ones are read";
    EXPECT_EQ(*static_cast<std::int32_t*>(PAUSEPREFS_Find("mainnavlistw")), 0);
    EXPECT_EQ(PAUSEPREFS_Find("NoSuchKey"), nullptr);
    ASSERT_GE(gMessages.size(), 2u);
    EXPECT_NE(gMessages[0].find("Expected a number but found"), std::string::npos) << gMessages[0];
    EXPECT_NE(gMessages[1].find("wouldn't fit into short"), std::string::npos) << gMessages[1];

    // A missing archive leaves every value as it was.
    std::filesystem::remove(dir / "ugi/prefs.viv");
    PAUSEPREFS_Load();
    EXPECT_EQ(MainNavListX, 12);
    EXPECT_EQ(MainNavListY, 31);
}

} // namespace
