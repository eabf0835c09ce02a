/*
 * Tests a store of named values grouped under keys, read from a user file and a machine file and
 * written only to the user file. Setters change values in memory, settings_flush writes them out,
 * and settings_reset makes the next read start from the files again. The store is shared by the
 * whole process, so the fixture points it at a temporary folder before each test and lets go of it
 * afterwards. Other tests cover damaged, unreadable and unwritable files, a store held in memory
 * and the default file location.
 */
#include "sys/settings_store.h"

#include "sys/directory.h"

#include "support/diagnostic_capture.h"
#include "support/temp_dir.h"
#include "support/write_limit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kMain = "SOFTWARE\\ZU VEDUVI\\ZRV 2004";
// Extends kMain by one part, but is a key of its own: its values stand under a section header with
// the full path.
constexpr const char* kSound = "SOFTWARE\\ZU VEDUVI\\ZRV 2004\\Sound Settings";

// A file that can't be opened reads as an empty string.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class SettingsStore : public ::testing::Test {
protected:
    void SetUp() override {
        // The folders cfg/zrv2004 are not made here, so a first flush has to create them; tests
        // that place a file there make them first.
        user = dir / "cfg/zrv2004/settings.ini";
        machine = dir / "machine.ini";
        // The files are not read yet: tests write them after this call and still see their
        // contents.
        sys::settings_set_files(user.c_str(), machine.c_str());
    }
    void TearDown() override { sys::settings_set_files(nullptr, nullptr); }

    testsupport::TempDir dir;
    std::string user, machine;
};

TEST_F(SettingsStore, ValuesSurviveAFreshRead) {
    EXPECT_FALSE(sys::settings_key_exists(sys::SettingsScope::User, kMain));
    // As a signed number this is -5, so the value must keep all 32 bits.
    ASSERT_TRUE(sys::settings_set_dword(kSound, "Music On/Off", 0xFFFFFFFB));
    // The equals sign, the line break and the percent sign all mean something in the file's own
    // syntax, and the last byte is not valid UTF-8. The text must come back byte for byte.
    ASSERT_TRUE(sys::settings_set_string(kMain, "Chat Name", "a=b\n%c\xE9"));
    ASSERT_TRUE(sys::settings_set_string(kMain, "LastPhone", ""));
    ASSERT_TRUE(sys::settings_flush());
    EXPECT_FALSE(std::filesystem::exists(user + ".tmp"));

    // Drops what is in memory; without it the reads below could pass even if the flush had written
    // nothing.
    sys::settings_reset();
    std::uint32_t n = 0;
    std::string text = "x";
    // Value names are found whatever their case.
    EXPECT_TRUE(sys::settings_get_dword(sys::SettingsScope::User, kSound, "music on/off", &n));
    EXPECT_EQ(n, 0xFFFFFFFBu);
    EXPECT_TRUE(sys::settings_get_string(sys::SettingsScope::User, kMain, "Chat Name", &text));
    EXPECT_EQ(text, "a=b\n%c\xE9");
    // An empty string is a stored value, not a missing one.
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
    // The last of the fifty values is 49, hexadecimal 31, written with eight digits. The earlier
    // ones never reach the disk.
    EXPECT_NE(slurp(user).find("Music Volume=dword:00000031"), std::string::npos);
    ASSERT_TRUE(sys::settings_flush());
    struct stat second {};
    ASSERT_EQ(stat(user.c_str(), &second), 0);
    // A flush that writes puts a new file in place of the old one, so an unchanged inode number
    // shows that this one did not.
    EXPECT_EQ(first.st_ino, second.st_ino) << "nothing changed, nothing written";

    // A file where the folder should be: the write fails and says so.
    const std::string blocked = dir / "blocked";
    // With a plain file in the folder's place, neither the folder nor the settings file can be
    // made.
    std::ofstream(blocked) << "x";
    sys::settings_set_files((blocked + "/settings.ini").c_str(), machine.c_str());
    ASSERT_TRUE(sys::settings_set_dword(kMain, "Version", 4));
    EXPECT_FALSE(sys::settings_flush());
    EXPECT_FALSE(sys::settings_flush()) << "the change is still pending";
}

TEST_F(SettingsStore, BrokenLinesReadAsMissing) {
    std::filesystem::create_directories(dir / "cfg/zrv2004");
    // Line ends are mixed on purpose, and a carriage return must not become part of a key or
    // value. Long has nine hexadecimal digits where 32 bits take eight, Hex has a G, and Orphan
    // follows a header without its closing bracket, so it must not fall to the section before. One
    // bad line must not spoil the good ones.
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
    // The digits are hexadecimal, so 00000010 reads as 16.
    EXPECT_TRUE(sys::settings_get_dword(sys::SettingsScope::User, kSound, "Good", &n));
    EXPECT_EQ(n, 16u);
    std::string text;
    for (const char* name : {"Long", "Hex", "Empty", "NoType", "Orphan"})
        EXPECT_FALSE(sys::settings_get_dword(sys::SettingsScope::User, kSound, name, &n)) << name;
    // The escape breaks off after one digit, and the whole value is dropped instead of being
    // returned as a shortened text.
    EXPECT_FALSE(sys::settings_get_string(sys::SettingsScope::User, kSound, "BadEscape", &text));
}

// An equals sign would end the name early, a closing bracket would end the section header and a
// line break would split the entry, so the setters refuse them instead of storing something that
// reads back differently.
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

    // The variable's name is the prefix and the value's name in capitals, with spaces turned into
    // underscores.
    EXPECT_EQ(sys::settings_machine_env_name("Installed From"), "ZRV2004_INSTALLED_FROM");
    // The machine file was already read for Install Dir above, so the variable must be looked up
    // at the time of the query and win over the file's German.
    setenv("ZRV2004_LANGUAGE", "French", 1);
    EXPECT_TRUE(sys::settings_get_string(sys::SettingsScope::Machine, kMain, "Language", &text));
    EXPECT_EQ(text, "French");
    unsetenv("ZRV2004_LANGUAGE");

    // Writing only ever touches the user file.
    std::string before = slurp(machine);
    ASSERT_TRUE(sys::settings_set_string(kMain, "Install Dir", "/elsewhere"));
    EXPECT_EQ(slurp(machine), before);
}

// A settings file that exists but cannot be read must not be replaced by
// defaults: the values are missing, the program says so once, and no write
// ever touches the file.
TEST_F(SettingsStore, AnUnreadableFileIsNeverOverwritten) {
    // Opening a fifo for reading normally waits for a writer, so a careless read would hang here.
    // The link points to itself and can't be resolved. The oversized file starts with a valid
    // Version line followed by 2 << 20 = 2097152 filler bytes, and even that valid line must not
    // be used.
    enum Kind { Folder, Fifo, LinkLoop, Oversized };
    for (Kind kind : {Folder, Fifo, LinkLoop, Oversized}) {
        SCOPED_TRACE(kind);
        // A new folder for each kind, so that the entry count at the end covers this round alone.
        testsupport::TempDir root;
        const std::string path = root / "settings.ini";
        switch (kind) {
        case Folder:
            std::filesystem::create_directory(path);
            break;
        case Fifo:
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
            break;
        case LinkLoop:
            std::filesystem::create_symlink(path, path);
            break;
        case Oversized:
            std::ofstream(path) << "[" << kMain << "]\nVersion=dword:00000007\n"
                                << std::string(2 << 20, ';');
            break;
        }
        // symlink_status looks at the link itself; following the loop would fail.
        const auto before = std::filesystem::symlink_status(path).type();
        const std::uintmax_t size = kind == Oversized ? std::filesystem::file_size(path) : 0;
        // Starts before the store is pointed at the file, so a message from the first read is
        // caught too.
        testsupport::DiagnosticCapture log;
        sys::settings_set_files(path.c_str(), machine.c_str());
        std::uint32_t n = 0;
        EXPECT_FALSE(sys::settings_get_dword(sys::SettingsScope::User, kMain, "Version", &n));
        // The change is accepted in memory even though it can't be written.
        ASSERT_TRUE(sys::settings_set_dword(kMain, "Version", 4));
        EXPECT_FALSE(sys::settings_flush());
        EXPECT_FALSE(sys::settings_flush());
        EXPECT_EQ(std::filesystem::symlink_status(path).type(), before);
        if (kind == Oversized) {
            EXPECT_EQ(std::filesystem::file_size(path), size);
        }
        // One message covers the failed read and both refused flushes.
        EXPECT_EQ(log.count(path), 1);
        // The settings file is the only entry, so no temporary file was left behind.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root.path()), {}), 1);
    }
}

// The temporary file is a fresh one: a link planted where a fixed temporary
// name would be is not written through, and the file ends up private.
TEST_F(SettingsStore, PlantedLinksAreNotFollowedAndTheFileIsPrivate) {
    std::filesystem::create_directories(dir / "cfg/zrv2004");
    const std::string victim = dir / "victim";
    std::ofstream(victim) << "precious";
    std::ofstream(user) << "[" << kMain << "]\nVersion=dword:00000004\n";
    // Starts out readable by others, so the 0600 checked below must come from the flush.
    chmod(user.c_str(), 0644);
    std::filesystem::create_symlink(victim, user + ".tmp");
    ASSERT_TRUE(sys::settings_set_dword(kMain, "Version", 5));
    ASSERT_TRUE(sys::settings_flush());
    EXPECT_EQ(slurp(victim), "precious");
    EXPECT_NE(slurp(user).find("Version=dword:00000005"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(stat(user.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A write that fails (a full disk) says so once and keeps the old file; the
// changes stay pending and a later flush writes them.
TEST_F(SettingsStore, AFailedWriteIsReportedOnceAndKeepsTheOldFile) {
    std::filesystem::create_directories(dir / "cfg/zrv2004");
    std::ofstream(user) << "[" << kMain << "]\nVersion=dword:00000004\n";
    const std::string old = slurp(user);
    testsupport::DiagnosticCapture log;
    // 8192 characters can't fit under the limit of 1024 bytes set below, so the write is bound to
    // fail partway.
    ASSERT_TRUE(sys::settings_set_string(kMain, "Chat Name", std::string(8192, 'c').c_str()));
    {
        // The limit lasts for this block only; the flush after it has room again and writes the
        // same pending change.
        testsupport::WriteLimit limit(1024);
        EXPECT_FALSE(sys::settings_flush());
        EXPECT_FALSE(sys::settings_flush());
    }
    EXPECT_EQ(slurp(user), old);
    EXPECT_EQ(log.count(user), 1);
    EXPECT_TRUE(sys::settings_flush());
    EXPECT_NE(slurp(user).find("Chat Name=sz:ccc"), std::string::npos);
}

// An in-memory store reads and writes no file.
TEST_F(SettingsStore, InMemoryStoresTouchNoFile) {
    const std::string text = std::string("[") + kMain + "]\nVersion=dword:00000004\n";
    const std::string machineText = std::string("[") + kMain + "]\nLanguage=sz:German\n";
    // The first text takes the place of the user file, the second that of the machine file.
    sys::settings_use_memory(text.data(), text.size(), machineText.data(), machineText.size());
    std::uint32_t n = 0;
    std::string language;
    EXPECT_TRUE(sys::settings_get_dword(sys::SettingsScope::User, kMain, "Version", &n));
    EXPECT_EQ(n, 4u);
    EXPECT_TRUE(
        sys::settings_get_string(sys::SettingsScope::Machine, kMain, "Language", &language));
    EXPECT_EQ(language, "German");
    ASSERT_TRUE(sys::settings_set_dword(kMain, "Version", 9));
    // The image plays the part of the file on disk: it stays empty until a flush, whatever was
    // loaded or set.
    EXPECT_EQ(sys::settings_memory_image(), "");
    ASSERT_TRUE(sys::settings_flush());
    // The image holds the section header, one line for each value and a blank line that closes the
    // section.
    EXPECT_EQ(sys::settings_memory_image(),
              std::string("[") + kMain + "]\nVersion=dword:00000009\n\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "cfg"));
}

TEST(SettingsStoreDefault, UserFileFollowsXdgConfigHome) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied, because the pointer from getenv may not survive the setenv below.
    std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", "/tmp/cfgtest", 1);
    EXPECT_EQ(sys::settings_default_user_file(), "/tmp/cfgtest/zrv2004/settings.ini");
    if (old)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

// Without HOME and XDG variables the home comes from the password database,
// never the current folder.
TEST(SettingsStoreDefault, WithoutEnvironmentTheHomeComesFromThePasswordDatabase) {
    std::string saved[2];
    const char* names[2] = {"XDG_CONFIG_HOME", "HOME"};
    // Tells a variable that was unset from one that was empty, so each is put back as it was.
    bool had[2];
    for (int i = 0; i < 2; ++i) {
        const char* v = std::getenv(names[i]);
        had[i] = v != nullptr;
        saved[i] = v ? v : "";
    }
    unsetenv("XDG_CONFIG_HOME");
    // HOME is unset, relative and empty in turn; none of these is an absolute path, so none may be
    // used. The cast gives the list a single element type.
    for (const char* home : {static_cast<const char*>(nullptr), "relative", ""}) {
        if (home)
            setenv("HOME", home, 1);
        else
            unsetenv("HOME");
        const std::string path = sys::settings_default_user_file();
        const std::string expected = sys::home_folder() + "/.config/zrv2004/settings.ini";
        EXPECT_EQ(path, expected);
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(path[0], '/');
        // rfind with position 0 can only match at the start, so this checks that the path is
        // absolute.
        EXPECT_EQ(sys::user_data_folder().rfind('/', 0), 0u);
    }
    for (int i = 0; i < 2; ++i) {
        if (had[i])
            setenv(names[i], saved[i].c_str(), 1);
        else
            unsetenv(names[i]);
    }
}

} // namespace
