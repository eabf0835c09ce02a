/*
 * Exercises the object that hosts the front end, along with its text helpers, its pending page and
 * the audio hook of a session. The host, the page and the hook are process-wide, so each test puts
 * back what it changed. The host is created once, its state can be raised but not lowered, and
 * calls made without a host or an open front end do nothing.
 */
#include "cmn/shell/fehost.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FrontEndHost, OneHostWhoseOnlineServicesAreAbsent) {
    ASSERT_TRUE(FEHOST_CreateHost());
    EXPECT_FALSE(FEHOST_CreateHost());
    CFrontEndHost* host = FEHOST_GetHost();
    EXPECT_EQ(host->m_state, CFrontEndHost::Closed);
    EXPECT_EQ(host->m_onlineServices, 0);
    EXPECT_EQ(host->GetOnlineService(), nullptr);
    FEHOST_RaiseState(CFrontEndHost::MatchRequested);
    FEHOST_RaiseState(CFrontEndHost::Running); // never lowered
    EXPECT_EQ(host->m_state, CFrontEndHost::MatchRequested);
    FEHOST_FireEvent("FrontEndLoaded"); // no open front end: nothing
    EXPECT_FALSE(FEHOST_SongInfoChanged("Song", "Band", "Album"));
    // Release also clears the global pointer, so FEHOST_GetHost() gives null from here on.
    host->Release();
    EXPECT_EQ(FEHOST_GetHost(), nullptr);
    FEHOST_RaiseState(CFrontEndHost::Quit); // no host: nothing
}

TEST(FrontEndHost, TextsBecomeAutomationStrings) {
    EXPECT_EQ(FEHOST_BstrFromText(nullptr), nullptr);
    // The bytes are read as Windows-1252: 0xE4 becomes U+00E4 and 0x80 becomes U+20AC, where
    // Latin-1 would give a control character.
    sys::Bstr s = FEHOST_BstrFromText("M\xE4rta \x80");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::u16string(s), u"M\u00E4rta \u20AC");
    // The caller owns the returned string and has to free it.
    sys::bstr_free(s);

    sys::Bstr holder = FEHOST_BstrFromText("old");
    EXPECT_EQ(FEHOST_AssignBstr(&holder, "new"), sys::S_OK);
    EXPECT_EQ(std::u16string(holder), u"new");
    // Null text stores a null string in the holder, so nothing is left here to free.
    EXPECT_EQ(FEHOST_AssignBstr(&holder, nullptr), sys::S_OK);
    EXPECT_EQ(holder, nullptr);
    EXPECT_EQ(FEHOST_AssignBstr(nullptr, "x"), sys::E_POINTER);
}

TEST(FrontEndHost, PendingPageKeepsAtMost1023Characters) {
    FEHOST_SetPendingPage("season.html");
    EXPECT_STREQ(FEHOST_GetPendingPage(), "season.html");
    const std::string longText(1500, 'p');
    FEHOST_SetPendingPage(longText.c_str());
    // Longer text is cut, not refused: of 1500 characters the first 1023 remain.
    EXPECT_EQ(std::string(FEHOST_GetPendingPage()), longText.substr(0, 1023));
    FEHOST_SetPendingPage(nullptr);
    EXPECT_STREQ(FEHOST_GetPendingPage(), "");
}

} // namespace

namespace {
// Records the front-end audio's calls in order.
class RecordingAudio final : public FrontEndAudio {
public:
    void Start() override { calls += "start "; }
    void RebindGameHandles() override { calls += "rebind "; }
    void Stop() override { calls += "stop "; }
    std::string calls;
};
} // namespace

// A session starts the menu audio first and releases it last, after the
// game's handles are bound again.
TEST(FrontEndHost, ASessionStartsAndReleasesTheMenuAudio) {
    RecordingAudio audio;
    FEHOST_SetAudio(&audio);
    FEHOST_SetUnpaced(true);
    SHELL_RunFrontEndSession(true); // no host: the session ends at once
    FEHOST_SetUnpaced(false);
    // The hook points at a local object, so it is cleared before audio goes out of scope.
    FEHOST_SetAudio(nullptr);
    EXPECT_EQ(audio.calls, "start rebind stop ");
}
