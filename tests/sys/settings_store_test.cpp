#include "sys/settings_store.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

namespace {

constexpr const char* kMain = "SOFTWARE\\ZU VEDUVI\\ZRV 2004";
constexpr const char* kSound = "SOFTWARE\\ZU VEDUVI\\ZRV 2004\\Sound Settings";

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class SettingsStore : public ::testing::Test {
protected:
    void SetUp() override {
        user = dir / "cfg/zrv2004/settings.ini";
        machine = dir / "machine.ini";
        sys::settings_set_files(user.c_str(), machine.c_str());
    }
    void TearDown() override { sys::settings_set_files(nullptr, nullptr); }

    testsupport::TempDir dir;
    std::string user, machine;
};

TEST_F(SettingsStore, ValuesSurviveAFreshRead) {
    EXPECT_FALSE(sys::settings_key_exists(sys::SettingsScope::User, kMain));
    ASSERT_TRUE(sys::settings_set_dword(kSound, "Music On/Off", 0xFFFFFFFB));
    ASSERT_TRUE(sys::settings_set_string(kMain, "Chat Name", "a=b\n%c\xE9"));
    ASSERT_TRUE(sys::settings_set_string(kMain, "LastPhone", ""));
    ASSERT_TRUE(sys::settings_flush());
    EXPECT_FALSE(std::filesystem::exists(user + ".tmp"));

    sys::settings_reset();
    std::uint32_t n = 0;
    std::string text = "x";
    EXPECT_TRUE(sys::settings_get_dword(sys::SettingsScope::User, kSound, "music on/off", &n));
    EXPECT_EQ(n, 0xFFFFFFFBu);
    EXPECT_TRUE(sys::settings_get_string(sys::SettingsScope::User, kMain, "Chat Name", &text));
    EXPECT_EQ(text, "a=b\n%c\xE9");
    EXPECT_TRUE(sys::settings_get_string(sys::SettingsScope::User, kMain, "LastPhone", &text));
    EXPECT_EQ(text, "");
    // The other type reads as missing.
    EXPECT_FALSE(sys::settings_get_string(sys::SettingsScope::User, kSound, "Music On/Off", &text));
    EXPECT_FALSE(sys::settings_get_dword(sys::SettingsScope::User, kMain, "Chat Name", &n));
    EXPECT_TRUE(sys::settings_key_exists(sys::SettingsScope::User, kSound));
}

// A burst of changes is one write, at the flush; a flush with nothing new
// leaves the file alone, and a failed one keeps the changes pending.
TEST_F(SettingsStore, ChangesReachTheDiskAtTheFlush) {
    for (std::uint32_t i = 0; i < 50; ++i)
        ASSERT_TRUE(sys::settings_set_dword(kSound, "Music Volume", i));
    EXPECT_FALSE(std::filesystem::exists(user));
    ASSERT_TRUE(sys::settings_flush());
    struct stat first {};
    ASSERT_EQ(stat(user.c_str(), &first), 0);
    EXPECT_NE(slurp(user).find("Music Volume=dword:00000031"), std::string::npos);
    ASSERT_TRUE(sys::settings_flush());
    struct stat second {};
    ASSERT_EQ(stat(user.c_str(), &second), 0);
    EXPECT_EQ(first.st_ino, second.st_ino) << "nothing changed, nothing written";

    // A file where the folder should be: the write fails and says so.
    const std::string blocked = dir / "blocked";
    std::ofstream(blocked) << "x";
    sys::settings_set_files((blocked + "/settings.ini").c_str(), machine.c_str());
    ASSERT_TRUE(sys::settings_set_dword(kMain, "Version", 4));
    EXPECT_FALSE(sys::settings_flush());
    EXPECT_FALSE(sys::settings_flush()) << "the change is still pending";
}

TEST_F(SettingsStore, BrokenLinesReadAsMissing) {
    std::filesystem::create_directories(dir / "cfg/zrv2004");
    std::ofstream(user) << "[" << kSound << "]\r\n"
                        << "Good=dword:00000010\r\n"
                        << "Long=dword:123456789\n"
                        << "Hex=dword:12G4\n"
                        << "Empty=dword:\n"
                        << "BadEscape=sz:ab%4\n"
                        << "NoType=17\n"
                        << "=dword:1\n"
                        << "[unclosed\n"
                        << "Orphan=dword:00000001\n";
    std::uint32_t n = 0;
    EXPECT_TRUE(sys::settings_get_dword(sys::SettingsScope::User, kSound, "Good", &n));
    EXPECT_EQ(n, 16u);
    std::string text;
    for (const char* name : {"Long", "Hex", "Empty", "NoType", "Orphan"})
        EXPECT_FALSE(sys::settings_get_dword(sys::SettingsScope::User, kSound, name, &n)) << name;
    EXPECT_FALSE(sys::settings_get_string(sys::SettingsScope::User, kSound, "BadEscape", &text));
}

TEST_F(SettingsStore, NamesThatCannotBeStoredAreRefused) {
    EXPECT_FALSE(sys::settings_set_dword(kMain, "a=b", 1));
    EXPECT_FALSE(sys::settings_set_dword(kMain, "", 1));
    EXPECT_FALSE(sys::settings_set_dword("a]b", "x", 1));
    EXPECT_FALSE(sys::settings_set_string(kMain, "line\nbreak", "x"));
    EXPECT_FALSE(std::filesystem::exists(user));
}

TEST_F(SettingsStore, MachineValuesComeFromTheFileAndTheEnvironment) {
    std::ofstream(machine) << "[" << kMain << "]\nInstall Dir=sz:/opt/zrv\nLanguage=sz:German\n";
    std::string text;
    EXPECT_TRUE(sys::settings_get_string(sys::SettingsScope::Machine, kMain, "Install Dir", &text));
    EXPECT_EQ(text, "/opt/zrv");
    // A user value of the same name is a different value.
    EXPECT_FALSE(sys::settings_get_string(sys::SettingsScope::User, kMain, "Install Dir", &text));

    EXPECT_EQ(sys::settings_machine_env_name("Installed From"), "ZRV2004_INSTALLED_FROM");
    setenv("ZRV2004_LANGUAGE", "French", 1);
    EXPECT_TRUE(sys::settings_get_string(sys::SettingsScope::Machine, kMain, "Language", &text));
    EXPECT_EQ(text, "French");
    unsetenv("ZRV2004_LANGUAGE");

    // Writing only ever touches the user file.
    std::string before = slurp(machine);
    ASSERT_TRUE(sys::settings_set_string(kMain, "Install Dir", "/elsewhere"));
    EXPECT_EQ(slurp(machine), before);
}

TEST(SettingsStoreDefault, UserFileFollowsXdgConfigHome) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", "/tmp/cfgtest", 1);
    EXPECT_EQ(sys::settings_default_user_file(), "/tmp/cfgtest/zrv2004/settings.ini");
    if (old)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

} // namespace
