/*
 * Builds a live match with its overlays over a temporary install tree, and takes it all down again
 * after each test. SetUp resets the global match state first, then points the file roots at the
 * tree and writes the package archive, and only then runs the step and creates the manager. Tests
 * drive the result through Tick and Frame and read it back through Object, Script and Text.
 */
#include "overlay_fixture.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/flowstate.h"
#include "cmn/ai/matchstate.h"
#include "cmn/overlays/overlaysetup.h"
#include "cmn/replay/autoreplay.h"
#include "cmn/replay/replay.h"
#include "fngwrite/fngwrite.h"
#include "lib/cmn/feng/fengine.h"
#include "lib/cmn/feng/feobject.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/memory/mem.h"
#include "support/clock_box.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

void OverlayFixture::SetUp() {
    MEM_ensureinit();
    MATCHSTATE_Reset();
    AI_ResetRecords();
    CAutoReplayManager::Init();
    CReplay::SetMode(1);
    SetGameState(4);
    SetClock(600);
    MATCH().period = 0;
    OVERLAY_SetTimer(&timer);
    OVERLAY_SetClockDisplaySetting(&setting);
    FILELOC_setroots(dir.path().c_str(), dir.path().c_str());
    FILELOC_setuserroot(dir.path().c_str());
    FILELOC_setinstalltype(0);
    FILELOC_setprompt(nullptr);
    ASSERT_TRUE(FILELOC_init());
    WriteTree();
    OverlayManager();
    ASSERT_NE(OVERLAY_GetStep(), nullptr);
    ASSERT_NE(OVERLAY_FindPackage("Clock.fng"), nullptr);
    ASSERT_NE(CClockScreen::Get(), nullptr);
    ASSERT_TRUE(COverlayManager::Create());
}

void OverlayFixture::TearDown() {
    COverlayManager::Destroy();
    OVERLAY_Shutdown();
    EXPECT_EQ(CClockScreen::Get(), nullptr);
    FEngine::Reset();
    FILELOC_shutdown();
    // The timer and the setting are members of this fixture, so the overlays must let go of both
    // before it is destroyed.
    OVERLAY_SetTimer(nullptr);
    OVERLAY_SetClockDisplaySetting(nullptr);
    CAutoReplayManager::Release();
    CReplay::SetMode(0);
    gClockBlocked = 0;
    MATCHSTATE_Reset();
    AI_ResetRecords();
}

void OverlayFixture::WriteTree() {
    Write(kOverlayPackageArchive, testsupport::OverlayPackageArchive());
}

void OverlayFixture::Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::filesystem::path path = std::filesystem::path(dir.path()) / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

FEObject* OverlayFixture::Object(const char* name) {
    return FE_FindObject("Clock.fng", name);
}

std::string OverlayFixture::Script(const char* name) {
    const FEObject* o = Object(name);
    if (!o || !o->currentScript)
        return "";
    // A running script is known here only by its hash, so each name the clock package may use is
    // hashed and compared. A script outside that list gives "?", which keeps it apart from "" for
    // no object or no script.
    for (const std::string& s : testsupport::ClockScripts())
        if (o->currentScript->nameHash == fngwrite::Hash(s.c_str()))
            return s;
    return "?";
}

std::string OverlayFixture::Text(const char* name) {
    const FEObject* o = Object(name);
    if (!o || o->type != FE_String)
        return "";
    // Each UTF-16 unit is cut down to one char, so only plain ASCII text compares reliably.
    std::string out;
    if (const char16_t* t = static_cast<const FEString*>(o)->text.text)
        for (; *t; ++t)
            out += char(*t);
    return out;
}

void OverlayFixture::SetClock(int seconds, int ticks) {
    MATCH().secondsleft = std::int16_t(seconds);
    MATCH().ticksleft = std::int16_t(ticks);
}

void OverlayFixture::SetGameState(int state) {
    g_GameFlow.state = state;
}

// The clock moves before the update: from 1000, Tick(250) makes the manager see 1250.
void OverlayFixture::Tick(std::int32_t timerTicks) {
    timer.now += timerTicks;
    COverlayManager::Get().Update();
}

// Leaves the manual timer where it is, so overlay times do not run down here.
void OverlayFixture::Frame() {
    OVERLAY_UpdateScreens(1.0f / 30);
}
