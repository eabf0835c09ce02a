/*
 * Checks how SHELL_ReadSettings fills a ShellSettings record from a store backed by two ini files,
 * one for the user and one for the machine. The fixture supplies only the machine file, so a
 * test's first read takes defaults, writes them to the user file and returns nonzero. Once the
 * store is complete, a read returns 0. The tests then change single values through the store, or
 * edit the file's text and reset the store, and read again.
 */
#include "cmn/shell/settings.h"

#include "sys/settings_store.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

constexpr const char* kMain = "SOFTWARE\\ZU VEDUVI\\ZRV 2004";
constexpr const char* kSound = "SOFTWARE\\ZU VEDUVI\\ZRV 2004\\Sound Settings";
constexpr const char* kDetails = "SOFTWARE\\ZU VEDUVI\\ZRV 2004\\Details Settings";

class ShellSettingsTest : public ::testing::Test {
protected:
    // The user file is only named here, not created, which makes the next read a first start. The
    // temporary stream closes at the end of its statement, so the machine file is complete before
    // the store gets its path.
    void SetUp() override {
        user = dir / "zrv2004/settings.ini";
        machine = dir / "machine.ini";
        std::ofstream(machine) << "[" << kMain << "]\nInstall Dir=sz:/opt/zrv\n"
                               << "Installed From=sz:/media/cdrom/\nLanguage=sz:German\n";
        sys::settings_set_files(user.c_str(), machine.c_str());
    }
    // Runs before the fixture's members are destroyed, so the store's paths are replaced while the
    // temporary folder still exists.
    void TearDown() override { sys::settings_set_files(nullptr, nullptr); }

    std::uint32_t dword(const char* key, const char* name) {
        // The odd start value keeps a failed lookup from passing for a real 0 in the caller's
        // comparison.
        std::uint32_t v = 0xDEAD;
        EXPECT_TRUE(sys::settings_get_dword(sys::SettingsScope::User, key, name, &v)) << name;
        return v;
    }

    testsupport::TempDir dir;
    std::string user, machine;
    ShellSettings s;
};

TEST_F(ShellSettingsTest, FirstStartWritesEveryDefaultAndReadsBackUnchanged) {
    EXPECT_NE(SHELL_ReadSettings(&s), 0u);
    EXPECT_TRUE(std::filesystem::exists(user));
    EXPECT_EQ(s.version, 4u);
    EXPECT_EQ(s.languageId, 2u); // from the machine-wide "Language"
    EXPECT_STREQ(s.mainUrl, "common\\html\\main_menu.html");
    EXPECT_STREQ(s.titleUrl, "zrv\\html\\intro.html");
    EXPECT_STREQ(s.lastIp, "0.0.0.0");
    EXPECT_STREQ(s.chatName, "ZRV 2004");
    // The machine file holds "/opt/zrv"; the read adds the closing slash.
    EXPECT_STREQ(s.installDir, "/opt/zrv/");
    EXPECT_STREQ(s.installedFrom, "/media/cdrom/");
    EXPECT_STREQ(s.gameDirectory, "/opt/zrv/");
    EXPECT_EQ(s.installDrive, '/');
    EXPECT_EQ(s.musicVolume, 100u);
    EXPECT_EQ(s.audioQuality, 1u);
    EXPECT_EQ(s.indicatorDisplay, 0u); // default 1 masked with 2
    EXPECT_EQ(s.onPlayCams, 4u);
    EXPECT_EQ(s.camera, 4u);
    EXPECT_EQ(dword(kSound, "Organ Volume"), 100u);
    EXPECT_EQ(dword(kDetails, "Offplay Script"), 0u);
    EXPECT_EQ(dword(kMain, "Language ID"), 2u);

    // Every value is now present: the second read reports nothing missing and
    // gives the same record.
    sys::settings_reset();
    ShellSettings again;
    EXPECT_EQ(SHELL_ReadSettings(&again), 0u);
    // A byte comparison also covers padding and whatever follows each string's terminator, so both
    // reads must fill the whole record alike.
    EXPECT_EQ(std::memcmp(&s, &again, sizeof s), 0);
}

TEST_F(ShellSettingsTest, OutOfRangeValuesAreClamped) {
    ASSERT_NE(SHELL_ReadSettings(&s), 0u);
    struct Case {
        const char* key;
        const char* name;
        std::uint32_t stored;
        std::uint32_t ShellSettings::*field;
        std::uint32_t expected;
    } cases[] = {
        {kSound, "Music Volume", 150, &ShellSettings::musicVolume, 100},
        {kSound, "Sound Volume", std::uint32_t(-5), &ShellSettings::soundVolume, 0},
        {kSound, "Crowd Volume", 57, &ShellSettings::crowdVolume, 57},
        {kSound, "Ditties", 7, &ShellSettings::ditties, 2},
        {kSound, "Ditties", 1, &ShellSettings::ditties, 1},
        {kSound, "Audio Quality", 5, &ShellSettings::audioQuality, 2},
        {kSound, "DX Sound", 6, &ShellSettings::dxSound, 0},
        {kSound, "Custom Menu Tunes", 9, &ShellSettings::customMenuTunes, 1},
        {kDetails, "Names", 7, &ShellSettings::names, 3},
        {kDetails, "Indicator Display", 3, &ShellSettings::indicatorDisplay, 2},
        {kDetails, "Onplay Arena", 300, &ShellSettings::onplayArena, 255},
        {kDetails, "Onplay Player", std::uint32_t(-1), &ShellSettings::onplayPlayer, 0},
        {kMain, "IP Port", 80, &ShellSettings::ipPort, 0},
        {kMain, "IP Port", 1024, &ShellSettings::ipPort, 1024},
        {kMain, "Version", 3, &ShellSettings::version, 4},
    };
    // All cases share one store and earlier changes stay in it, so each checks only its own field.
    // A stored -5 arrives as 4294967291 yet must give 0, not 100, so the limit has to treat it as
    // signed. DX Sound 6 and port 80 fall to 0 rather than to the nearest limit.
    for (const Case& c : cases) {
        ASSERT_TRUE(sys::settings_set_dword(c.key, c.name, c.stored));
        ShellSettings r;
        std::uint32_t result = SHELL_ReadSettings(&r);
        EXPECT_EQ(r.*c.field, c.expected) << c.name << " " << c.stored;
        if (std::strcmp(c.name, "Version") == 0) {
            EXPECT_NE(result, 0u); // counts as missing: written back at once
            EXPECT_EQ(dword(kMain, "Version"), 4u);
        }
    }
}

TEST_F(ShellSettingsTest, MissingValueKeepsItsDefaultAndIsWrittenBack) {
    ASSERT_NE(SHELL_ReadSettings(&s), 0u);
    ASSERT_TRUE(sys::settings_set_dword(kSound, "Music Volume", 40));
    // The text is edited on disk next, so the 40 has to be in the file first.
    ASSERT_TRUE(sys::settings_flush());
    // Drop one value by rewriting the file without it.
    std::ifstream in(user);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    auto at = text.find("Ditties=");
    ASSERT_NE(at, std::string::npos);
    // The distance to the newline leaves out the newline itself; the + 1 takes it too, so no blank
    // line remains.
    text.erase(at, text.find('\n', at) - at + 1);
    std::ofstream(user) << text;
    // Without the reset the store could still answer with the "Ditties" it holds in memory.
    sys::settings_reset();

    EXPECT_NE(SHELL_ReadSettings(&s), 0u);
    EXPECT_EQ(s.musicVolume, 40u);
    EXPECT_EQ(s.ditties, 0u);
    EXPECT_EQ(dword(kSound, "Ditties"), 0u);
}

TEST_F(ShellSettingsTest, InstallTypeHoldsOnEveryStart) {
    ASSERT_NE(SHELL_ReadSettings(&s), 0u);
    ASSERT_TRUE(sys::settings_set_dword(kMain, "Install Type", 0));
    ASSERT_EQ(SHELL_ReadSettings(&s), 0u);
    EXPECT_EQ(s.installType, 0u);
    // Without a disc install the install folder is where files come from.
    EXPECT_STREQ(s.installedFrom, "/opt/zrv/");
}

TEST(ShellSettingsDetail, DefaultFollowsProcessorSpeed) {
    // The expected values fit a straight line from 0 at 300 million to 255 at 1400 million: 700 *
    // 255 / 1100 = 162.27, cut to 162. Speeds outside that span stay at its ends.
    EXPECT_EQ(SHELL_DetailDefault(1000000000ull), 162u);
    EXPECT_EQ(SHELL_DetailDefault(300000000ull), 0u);
    EXPECT_EQ(SHELL_DetailDefault(299999999ull), 0u);
    EXPECT_EQ(SHELL_DetailDefault(1400000000ull), 255u);
    EXPECT_EQ(SHELL_DetailDefault(2000000000ull), 255u);
}

} // namespace
