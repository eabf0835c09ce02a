/*
 * Tests the browser host that plays a script instead of showing pages. A script's text is parsed
 * into requests, and the host carries them out through calls on a root object when it is pumped.
 * RecordingRoot stands in for that object and turns each call into a line of text, so a test
 * compares the whole sequence of calls with the expected one. Its reference count shows whether
 * the host gave back what it was handed.
 */
#include "sys/browser_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using sys::BrowserRequest;
using sys::ScriptedBrowserHost;

TEST(ScriptedBrowserHostTest, ParsesMatchesAndQuit) {
    std::vector<BrowserRequest> script;
    // Commas and spaces both separate words, alone or together.
    ASSERT_TRUE(ScriptedBrowserHost::Parse("match:30, match:5 game quit", &script));
    ASSERT_EQ(script.size(), 4u);
    EXPECT_EQ(script[0].kind, BrowserRequest::StartMatch);
    EXPECT_EQ(script[0].frames, 30);
    EXPECT_EQ(script[1].frames, 5);
    // "game" plays its match to the end: no frame count.
    EXPECT_EQ(script[2].kind, BrowserRequest::StartMatch);
    EXPECT_EQ(script[2].frames, 0);
    EXPECT_EQ(script[3].kind, BrowserRequest::Quit);
    // A league's game: its kind and id, to its end or for a count.
    ASSERT_TRUE(ScriptedBrowserHost::Parse("league:3:Ice league:22:Ice2:40", &script));
    // The same vector is used again, so a successful parse replaces the four earlier requests
    // instead of adding to them.
    ASSERT_EQ(script.size(), 2u);
    EXPECT_EQ(script[0].leagueKind, 3);
    EXPECT_EQ(script[0].league, "Ice");
    EXPECT_EQ(script[0].frames, 0);
    EXPECT_EQ(script[1].leagueKind, 22);
    EXPECT_EQ(script[1].league, "Ice2");
    EXPECT_EQ(script[1].frames, 40);
    // A person's steps on the page keep their words whole.
    ASSERT_TRUE(ScriptedBrowserHost::Parse(
        "press:settings choose:first-name:Al hold:KeyX shot:roster read:note "
        "wait:on-note:127.0.0.1:5000 ticks:150 now:press:sc-sim now:read:sc-note",
        &script));
    ASSERT_EQ(script.size(), 9u);
    for (const BrowserRequest& r : script)
        EXPECT_EQ(r.kind, BrowserRequest::PageStep) << r.step;
    EXPECT_EQ(script[1].step, "choose:first-name:Al");
    EXPECT_EQ(script[2].step, "hold:KeyX");
    // Only the first colons divide the step: the text waited for may hold colons itself, as this
    // address with its port does.
    EXPECT_EQ(script[5].step, "wait:on-note:127.0.0.1:5000");
    EXPECT_EQ(script[6].step, "ticks:150");
    EXPECT_EQ(script[7].step, "now:press:sc-sim");
}

TEST(ScriptedBrowserHostTest, RefusesUnknownWordsAndBadCounts) {
    // Several entries sit just outside a limit: kinds 2 and 23 fail where 3 and 22 pass above, and
    // a count of 1000001 is refused for matches and ticks alike. A press takes a single id, so a
    // second colon is an error there, unlike in the text of a wait.
    for (const char* text :
         {"play",          "games",          "game:5",         "match:",
          "match:0",       "match:-3",       "match:2x",       "match:99999999999999",
          "match:1000001", "league:3",       "league:3:",      "league:2:Ice",
          "league:23:Ice", "league:x:Ice",   "league:3:Ice:0", "league:3:Ice:5:6",
          "press:",        "press:a:b",      "choose:id",      "choose::v",
          "choose:id:",    "hold",           "tap:KeyX",       "wait:id",
          "wait:id:",      "wait::text",     "ticks:0",        "ticks:x",
          "ticks:1000001", "now:",           "now:shot:x",     "now:choose:id:v",
          "now:press:",    "now:now:press:x"}) {
        // The vector starts with one request, so a failed parse that cleared it or added to it
        // would change the size.
        std::vector<BrowserRequest> script{{BrowserRequest::Quit, 0}};
        EXPECT_FALSE(ScriptedBrowserHost::Parse(text, &script)) << text;
        EXPECT_EQ(script.size(), 1u) << text; // left as it was
    }
}

// A root object that answers every member: it records the calls, keeps the
// browser state put on it and hands itself out for every other result.
class RecordingRoot : public sys::IDispatch {
public:
    // The count starts at 1 for the test's own reference. Release never deletes, because the tests
    // keep this object on the stack.
    std::uint32_t AddRef() override { return std::uint32_t(++refs); }
    std::uint32_t Release() override { return std::uint32_t(--refs); }
    sys::HRESULT GetIDsOfNames(const char* name, std::int32_t* id) override {
        // An id is the position of the name in the list, so each lookup gives a new id, even for a
        // name seen before. Invoke turns the id back into the name, which is why the list must not
        // be cleared between the two.
        names.push_back(name);
        *id = std::int32_t(names.size() - 1);
        return sys::S_OK;
    }
    sys::HRESULT Invoke(std::int32_t id, sys::InvokeKind kind, const sys::Variant* args, int count,
                        sys::Variant* result) override {
        // The call is written as its name followed by its arguments, with texts in quotes: a put
        // of the browser state reads "BrowserState 'exhibition'", while a get is the bare name.
        std::string call = names[std::size_t(id)];
        for (int i = 0; i < count; ++i)
            call += " " + (args[i].type == sys::Variant::String ? "'" + text(args[i].text) + "'"
                                                                : std::to_string(args[i].value));
        calls.push_back(call);
        // The comparison takes in the arguments, so a test must write "ExitSetup 0" and not
        // "ExitSetup". The call has already been recorded, so a refused step still shows in the
        // list.
        if (call == refused)
            return sys::E_NOTIMPL;
        if (call.rfind("BrowserState", 0) == 0) {
            if (kind == sys::InvokeKind::PropertyPut)
                state = text(args[0].text);
            else if (result)
                *result = sys::Variant::Text(
                    sys::bstr_alloc(std::u16string(state.begin(), state.end()).c_str(),
                                    std::uint32_t(state.size())));
        } else if (result) {
            // The reference added here belongs to the caller, who must release it; a host that
            // forgets leaves the count too high at the end of the test.
            AddRef();
            *result = sys::Variant::Object(this);
        }
        return sys::S_OK;
    }
    static std::string text(const char16_t* t) {
        std::string out;
        // Each UTF-16 unit is cut to one char, which keeps ASCII text intact and is enough for the
        // words used here.
        for (std::uint32_t i = 0; i < sys::bstr_length(t); ++i)
            out += char(t[i]);
        return out;
    }
    int refs = 1;
    std::string refused; // the call that fails
    std::string state;
    std::vector<std::string> names;
    std::vector<std::string> calls;
};

TEST(ScriptedBrowserHostTest, PagesReportTheirLoadsThenTheMainMenuTakesOneWordPerOpening) {
    ScriptedBrowserHost host({{BrowserRequest::StartMatch, 12}});
    RecordingRoot root;
    ASSERT_TRUE(host.Connect());
    host.SetRootObject(&root);
    // One reference is the test's and one the host's; later checks expect the count to come back
    // to 2.
    EXPECT_EQ(root.refs, 2);
    ASSERT_TRUE(host.CreateBrowser("MainBrowser", "main.html", 1, 0, 0, 800, 600));
    host.ShowBrowser("MainBrowser", false);
    ASSERT_TRUE(host.CreateBrowser("TitleBrowser", "intro.html", 1, 0, 0, 800, 600));
    // A name already in use cannot be given to a second browser.
    EXPECT_FALSE(host.CreateBrowser("TitleBrowser", "again.html", 1, 0, 0, 800, 600));
    host.Pump();
    EXPECT_EQ(root.calls, (std::vector<std::string>{"MainLoaded", "TitleComplete"}))
        << "loads in creation order; a hidden main menu takes no word";
    host.ShowBrowser("MainBrowser", true);
    // The second pump must add nothing: the menu has taken its word for this opening.
    host.Pump();
    host.Pump();
    // The exhibition page's Play: the set-up through the exhibition league's
    // provider, game data and manager, the match marked as playing, then
    // executed.
    EXPECT_EQ(root.calls,
              (std::vector<std::string>{
                  "MainLoaded", "TitleComplete", "BrowserState", "LeagueServerInterface",
                  "LoadLeagueInternal 0 ''", "LeagueDispatch", "ProviderInterface", "EnterSetup",
                  "GameDataInterface", "ManagerInterface", "SaveGameSettings 0", "ReadyGame",
                  "ExitSetup 0", "BrowserState 'exhibition'", "ExecutorServerInterface",
                  "LoadExecutorInternal 0", "ExecutorDispatch", "ExecuteGame 0 0"}));
    EXPECT_EQ(host.MatchFrames(), 12);
    EXPECT_EQ(root.refs, 2) << "every object handed out was given back";
    ASSERT_TRUE(host.CreateBrowser("Load1Browser", "load.html", 1, 0, 0, 800, 600));
    host.Pump();
    EXPECT_EQ(root.calls.back(), "LoadScreenLoaded");

    // A new opening of the main menu reports the match to the league's
    // manager, once, then takes the next word: the spent script quits.
    host.DestroyBrowser("MainBrowser");
    ASSERT_TRUE(host.CreateBrowser("MainBrowser", "main.html", 1, 0, 0, 800, 600));
    // Only the list of calls is emptied. The state stays 'exhibition', and finding that at the
    // next opening is what tells the host that a match is to be reported.
    root.calls.clear();
    host.Pump();
    EXPECT_EQ(root.calls, (std::vector<std::string>{"MainLoaded", "BrowserState", "BrowserState ''",
                                                    "LeagueServerInterface",
                                                    "LoadLeagueInternal 0 ''", "LeagueDispatch",
                                                    "ManagerInterface", "ReportGame", "Quit"}));
    // The host clears the state before it reports, so a further opening would not find the mark
    // again.
    EXPECT_EQ(root.state, "");
    EXPECT_EQ(root.refs, 2);
    host.Disconnect();
    EXPECT_EQ(root.refs, 1) << "disconnecting drops the root object";
    EXPECT_EQ(host.GetBrowserWindow("MainBrowser"), 0u);
}

// The run's own set-up is only executed: no league, provider or report.
TEST(ScriptedBrowserHostTest, AMatchTheRunBringsIsOnlyExecuted) {
    ScriptedBrowserHost host({{BrowserRequest::ExecuteMatch, 0}});
    RecordingRoot root;
    host.SetRootObject(&root);
    ASSERT_TRUE(host.CreateBrowser("MainBrowser", "main.html", 1, 0, 0, 800, 600));
    host.Pump();
    // The state is read and found empty, so there is nothing to report before the match is
    // executed.
    EXPECT_EQ(root.calls, (std::vector<std::string>{
                              "MainLoaded", "BrowserState", "ExecutorServerInterface",
                              "LoadExecutorInternal 0", "ExecutorDispatch", "ExecuteGame 0 0"}));
    // The root is declared after the host and so destroyed before it; the host has to let go of it
    // first.
    host.SetRootObject(nullptr);
}

// Scripted pages have no controls: a person's steps are passed over and the
// word after them is taken.
TEST(ScriptedBrowserHostTest, PageStepsArePassedOver) {
    std::vector<BrowserRequest> script;
    ASSERT_TRUE(ScriptedBrowserHost::Parse("press:settings read:note quit", &script));
    ScriptedBrowserHost host(script);
    RecordingRoot root;
    host.SetRootObject(&root);
    ASSERT_TRUE(host.CreateBrowser("MainBrowser", "main.html", 1, 0, 0, 800, 600));
    host.Pump();
    // One pump is enough to pass over both steps and reach the quit.
    EXPECT_EQ(root.calls, (std::vector<std::string>{"MainLoaded", "BrowserState", "Quit"}));
    host.SetRootObject(nullptr);
}

// A set-up the objects refuse at any step starts no match: the script
// cannot choose otherwise, so it quits rather than wait on the menu.
TEST(ScriptedBrowserHostTest, ARefusedSetUpQuits) {
    // The steps run from the first call of the set-up to the last one before the state is written,
    // so a refusal at each of them must leave the state empty.
    for (const char* step : {"LeagueServerInterface", "EnterSetup", "SaveGameSettings 0",
                             "ReadyGame", "ExitSetup 0"}) {
        SCOPED_TRACE(step);
        ScriptedBrowserHost host({{BrowserRequest::StartMatch, 5}});
        RecordingRoot root;
        root.refused = step;
        host.SetRootObject(&root);
        ASSERT_TRUE(host.CreateBrowser("MainBrowser", "main.html", 1, 0, 0, 800, 600));
        host.Pump();
        EXPECT_EQ(root.calls.back(), "Quit");
        // The last call being Quit would not rule out a match started earlier, so the whole list
        // is searched.
        EXPECT_EQ(std::count(root.calls.begin(), root.calls.end(), "ExecuteGame 0 0"), 0);
        EXPECT_EQ(root.state, "") << "no match is marked as playing";
        // The count must be right on the failing paths too, where the set-up is left with objects
        // already in hand.
        EXPECT_EQ(root.refs, 2) << "every object handed out was given back";
        host.SetRootObject(nullptr);
    }
}

TEST(ScriptedBrowserHostTest, WindowsHaveThreeChildrenAndShowingCanFail) {
    ScriptedBrowserHost host({});
    ASSERT_TRUE(host.CreateBrowser("A", "a.html", 1, 0, 0, 10, 10));
    sys::WindowId w = host.GetBrowserWindow("A");
    ASSERT_NE(w, 0u);
    int depth = 0;
    // Each window found is asked for its own first child, so this counts a chain of nested
    // windows, not siblings; 0 ends it.
    for (sys::WindowId c = host.FirstChildWindow(w); c != 0; c = host.FirstChildWindow(c))
        ++depth;
    EXPECT_EQ(depth, 3);
    EXPECT_EQ(host.FirstChildWindow(0x42), 0u);
    EXPECT_EQ(host.ShowBrowser("A", true), 0);
    EXPECT_NE(host.ShowBrowser("missing", true), 0);
    // A result set here replaces the usual 0. The call then fails with 5 and the browser stays
    // visible, although hiding it was asked for.
    host.showResult = 5;
    EXPECT_EQ(host.ShowBrowser("A", false), 5);
    EXPECT_TRUE(host.Find("A")->visible);
    sys::WindowPicture picture;
    ASSERT_TRUE(host.CaptureWindow(w + 3, &picture)) << "a child window is part of its browser";
    EXPECT_EQ(picture.width, 10);
    // 10 by 10 pixels at four bytes each make 400.
    EXPECT_EQ(picture.pixels.size(), 400u);
    EXPECT_FALSE(host.CaptureWindow(0x42, &picture));
}

} // namespace
