/*
 * Checks the shell's startup helpers: message texts by language, free disk space, the disc prompt,
 * side markers and the fatal exits. Most are called directly and their text or return value
 * compared. The fatal functions end the process, so they run in death-test children whose exit
 * code and stderr are matched.
 */
#include "cmn/shell/startup.h"

#include "cmn/shell/settings.h"
#include "lib/platform/core/exitfunc.h"
#include "lib/platform/files/fileloc.h"

#include "support/diagnostic_capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string fatal(ShellFatal which, std::uint32_t language) {
    char text[512];
    SHELL_FatalText(which, language, text, sizeof text);
    return text;
}

TEST(StartupChecks, TextsFollowTheLanguage) {
    EXPECT_EQ(fatal(ShellFatal::NoAudio, 0),
              "ZRV\xAE 2004 could not initialize a\n required audio device");
    // Language 7 has no texts of its own here and gets those of language 0.
    EXPECT_EQ(fatal(ShellFatal::NoAudio, 7), fatal(ShellFatal::NoAudio, 0));
    EXPECT_EQ(fatal(ShellFatal::NoDiskSpace, 7), fatal(ShellFatal::NoDiskSpace, 0));
    EXPECT_EQ(fatal(ShellFatal::No3DCard, 3).substr(0, 10), "3D-korttis");
    // A hex escape swallows every hex digit after it. These literals work because "r", "m" or a
    // space follows the escape.
    EXPECT_EQ(fatal(ShellFatal::RenderDevice, 1), "Initieringsproblem f\xF6r grafikkort.\n");
    EXPECT_EQ(fatal(ShellFatal::RenderDevice, 4),
              "Probl\xE8me d'initialisation de la carte graphique.\n");
    EXPECT_STREQ(SHELL_FatalTitle(ShellFatal::NoDiskSpace), "ZRV 2004");
    EXPECT_STREQ(SHELL_FatalTitle(ShellFatal::NoAudio), "ZRV\xAE 2004");
}

TEST(StartupChecks, FreeSpace) {
    EXPECT_TRUE(SHELL_EnoughDiskSpace(2097151));
    // 102400 KB is 100 MB, and the limit itself still passes.
    EXPECT_TRUE(SHELL_EnoughDiskSpace(102400));
    EXPECT_FALSE(SHELL_EnoughDiskSpace(102399));
    EXPECT_FALSE(SHELL_EnoughDiskSpace(1));
    EXPECT_TRUE(SHELL_EnoughDiskSpace(0)); // an unreadable answer never stopped the game
    FILELOC_setuserroot("/tmp");
    std::uint32_t kb = SHELL_GetFreeDiskSpaceKB('C');
    EXPECT_GT(kb, 0u);
    // 2097151 is 2^21 - 1, one KB short of 2 GB, the highest answer accepted here.
    EXPECT_LE(kb, 2097151u);
    std::uint32_t kind = 0, version = 0;
    ASSERT_TRUE(SHELL_GetOSVersion(&kind, &version));
    EXPECT_EQ(kind, 4u);
    EXPECT_GT(version, 0u);
}

TEST(StartupChecks, DiscPrompt) {
    char drive[64];
    SHELL_DiscDriveText("E:\\setup\\", drive, sizeof drive);
    EXPECT_STREQ(drive, "E:\\");
    SHELL_DiscDriveText("e:", drive, sizeof drive);
    EXPECT_STREQ(drive, "E:\\");
    SHELL_DiscDriveText("/media/cdrom/", drive, sizeof drive);
    EXPECT_STREQ(drive, "/media/cdrom/");
    // Without a display the prompt gives up at once, naming the file.
    testsupport::DiagnosticCapture log;
    EXPECT_FALSE(SHELL_PromptForDisc("db/db.viv"));
    EXPECT_EQ(log.count("\"db/db.viv\""), 1);
}

TEST(StartupChecks, SideMarkers) {
    // The settings record is shared by the whole process, so the language is put back at the end.
    // The checks between are EXPECTs, which do not leave the test early.
    std::uint32_t saved = SHELL_Settings()->languageId;
    SHELL_Settings()->languageId = 3;
    EXPECT_STREQ(SHELL_GetSideMarker(0), "(K)");
    EXPECT_STREQ(SHELL_GetSideMarker(1), "(V)");
    EXPECT_EQ(SHELL_GetSideMarker(2), nullptr);
    SHELL_Settings()->languageId = 1;
    EXPECT_STREQ(SHELL_GetSideMarker(1), "(B)");
    SHELL_Settings()->languageId = 7;
    EXPECT_EQ(SHELL_GetSideMarker(0), nullptr);
    SHELL_Settings()->languageId = saved;
}

// Writes to stderr because EXPECT_EXIT matches its pattern against the child's stderr.
void announceRelease() {
    std::fputs("released\n", stderr);
}

TEST(StartupChecksDeathTest, FatalMessagesEndTheProcess) {
    // This style runs the test program afresh for each child instead of continuing from a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(SHELL_FatalNoAudio(), ::testing::ExitedWithCode(1), "required audio device");
    EXPECT_EXIT(SHELL_FatalNoDiskSpace(), ::testing::ExitedWithCode(1), "not enough space");
    // The handler is added only in the child. The pattern spans lines and needs the message before
    // "released", so it also checks that exit handlers run after the text is out.
    EXPECT_EXIT(
        {
            EXITFUNC_add(announceRelease);
            SHELL_FatalNo3DCard();
        },
        ::testing::ExitedWithCode(0), "3D accelerator(.|\n)*released");
}

} // namespace
