// The front-end host's state machine driven by scripted pages through the
// root automation object.
#include "cmn/automation/control.h"
#include "cmn/fe/snapshot.h"
#include "cmn/shell/display.h"
#include "cmn/shell/fehost.h"
#include "cmn/shell/settings.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/images/shape.h"
#include "lib/platform/input/window.h"
#include "support/fresh_heap.h"
#include "support/report_capture.h"
#include "sys/browser_host.h"
#include "sys/stopsignal.h"
#include "sys/winmsg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs the front-end host against scripted browser pages and checks the states it passes, the log
// of page actions, the events fired and the pictures captured. The fixture installs the host's
// hooks and creates the host; a test builds its pages, makes them the current browser, mostly
// through run(), and RunFrontEnd pumps them until the session ends. The set-up reader returns
// gSetup, so a test picks the loading pages by changing it before a run. Host, browser pointer,
// stop signal, keyboard focus and snapshot outlive a single session, so they are put back between
// sessions or at the end of a test.
FrontEndSetup gSetup{0, 0};

// A page event table that knows every name.
class AnyTable : public sys::IDispatch {
public:
    // Counts without ever deleting, because the table is a plain member of Pages. The count starts
    // at 1 for that owner, so balanced references end at 1 again.
    std::uint32_t AddRef() override { return std::uint32_t(++refs); }
    std::uint32_t Release() override { return std::uint32_t(--refs); }
    sys::HRESULT GetIDsOfNames(const char* name, std::int32_t* id) override {
        // A repeated name gets a new id at each lookup; both ids lead back to the same name in
        // Invoke.
        names.push_back(name);
        *id = std::int32_t(names.size() - 1);
        return sys::S_OK;
    }
    sys::HRESULT Invoke(std::int32_t id, sys::InvokeKind, const sys::Variant*, int,
                        sys::Variant*) override {
        fired.push_back(names[std::size_t(id)]);
        return sys::S_OK;
    }
    int refs = 1;
    std::vector<std::string> names, fired;
};

// Scripted pages that also note every state the host passes through and
// hand the root object a global event table on their first run.
class Pages : public sys::ScriptedBrowserHost {
public:
    using ScriptedBrowserHost::ScriptedBrowserHost;
    // Notes the state before and after the scripted step, so that a change made by the host
    // between pumps and one made by the step itself are both recorded.
    void Pump() override {
        note();
        // The root object is null until the host has handed it over, so the table goes in on the
        // first pump that finds one, and only once.
        if (root() && !tableSet) {
            tableSet = true;
            sys::Variant arg = sys::Variant::Object(&table);
            sys::dispatch_call(root(), "SetGlobalEventTable", sys::InvokeKind::Method, &arg, 1);
        }
        ScriptedBrowserHost::Pump();
        note();
    }
    // Drops repeats in a row only: a state entered again later is listed again, and one that comes
    // and goes between two notes is missed.
    void note() {
        std::int32_t s = FEHOST_GetHost()->m_state;
        if (states.empty() || states.back() != s)
            states.push_back(s);
    }
    // The search is pinned to position 0, so this is a prefix test: "Load1Browser" matches its
    // create line whatever page address follows.
    bool created(const std::string& name) const {
        return std::any_of(log.begin(), log.end(),
                           [&](const std::string& l) { return l.rfind("create " + name, 0) == 0; });
    }
    std::vector<std::int32_t> states;
    AnyTable table;
    bool tableSet = false;
};

// Has to stay first: the three paths below are built from it when the file's globals are
// initialised, in order of definition.
const std::string kRoot = "/game/";
const std::string kKeyPlayers = kRoot + "fe\\zrv\\html\\loadingKeyPlayers.html";
const std::string kPlayerStatus = kRoot + "fe\\zrv\\html\\loadingPlayerStatus.html";
const std::string kGameBreaker = kRoot + "fe\\zrv\\html\\loadingGameBreaker.html";

class FrontEndTest : public testsupport::FreshHeap {
protected:
    void SetUp() override {
        FreshHeap::SetUp();
        ShellSettings* s = SHELL_Settings();
        std::strcpy(s->installDir, kRoot.c_str());
        std::strcpy(s->mainUrl, "common\\html\\main_menu.html");
        std::strcpy(s->titleUrl, "zrv\\html\\intro.html");
        std::strcpy(s->returnUrl, "zrv\\html\\return.html");
        gSetup = {0, 0};
        FEHOST_SetControlMaker(CZRVControlObject::Create);
        // Reads gSetup at the time of the call, so a test may still change it after SetUp.
        FEHOST_SetSetupReader([] { return gSetup; });
        FEHOST_SetCapture(&CWindowSnapshot::LoadingPagesCapture());
        ASSERT_TRUE(FEHOST_CreateHost());
        // While a host exists a second create is refused, and the first stays the one
        // FEHOST_GetHost returns.
        EXPECT_FALSE(FEHOST_CreateHost());
        host = FEHOST_GetHost();
    }
    void TearDown() override {
        // The pages were local to the test body and are gone by now, so the global pointer to them
        // is dropped before the host is released.
        sys::set_browser_host(nullptr);
        // This must be the last reference: the host is expected to be gone straight afterwards.
        host->Release();
        EXPECT_EQ(FEHOST_GetHost(), nullptr);
        FEHOST_SetControlMaker(nullptr);
        FEHOST_SetSetupReader(nullptr);
        FEHOST_SetCapture(nullptr);
        CWindowSnapshot::Destroy();
        FreshHeap::TearDown();
    }
    // Leaves the pages installed after the run. The tests expect 0 when a match was started and 1
    // after a quit, a stop or a failed start.
    std::int32_t run(Pages& pages, bool first) {
        sys::set_browser_host(&pages);
        return host->RunFrontEnd(first);
    }
    // Gives the first pixel of a captured picture without its top byte, for comparison with
    // PageColour. No snapshot and an empty slot both give 0.
    static std::uint32_t pixel(int slot) {
        CWindowSnapshot* snap = CWindowSnapshot::Get();
        if (snap == nullptr || snap->Picture(slot) == nullptr)
            return 0;
        return LE_load32(SHAPE_pixels(snap->Picture(slot))) & 0xFFFFFFu;
    }
    CFrontEndHost* host = nullptr;
};

TEST_F(FrontEndTest, AMatchWalksTitleRunningRequestedAndLoadedThenClosesTheFrontEnd) {
    Pages pages({{sys::BrowserRequest::StartMatch, 7}});
    EXPECT_EQ(run(pages, true), 0);
    // Title, Running, MatchRequested and LoadingPagesLoaded, in that order.
    EXPECT_EQ(pages.states, (std::vector<std::int32_t>{1, 2, 3, 4}));
    // The main page is created hidden and stays so until the title is complete; the title is
    // destroyed only once the main page shows. Both loading pages report before either is
    // captured, and the captures come before the destroys.
    const std::vector<std::string> expected = {
        "connect",
        "root",
        "create MainBrowser " + kRoot + "fe\\common\\html\\main_menu.html",
        "hide MainBrowser",
        "create TitleBrowser " + kRoot + "fe\\zrv\\html\\intro.html",
        "show TitleBrowser",
        "page MainLoaded",
        "page TitleComplete",
        "hide TitleBrowser",
        "show MainBrowser",
        "destroy TitleBrowser",
        "page EnterSetup",
        "page ExecuteGame",
        "create Load1Browser " + kKeyPlayers,
        "create Load2Browser " + kGameBreaker,
        "hide Load2Browser",
        "page LoadScreenLoaded",
        "page LoadScreenLoaded",
        "capture Load1Browser",
        "capture Load2Browser",
        "destroy Load1Browser",
        "destroy Load2Browser",
        "destroy MainBrowser",
        "disconnect",
    };
    EXPECT_EQ(pages.log, expected);
    // The front end's load, then the set-up's: its settings kept by the
    // league's manager (the last of them the hook effect), then the ready
    // game's start.
    const std::vector<std::string>& fired = pages.table.fired;
    // Stops the test before front() and the range of the last three could reach outside a short
    // list.
    ASSERT_GE(fired.size(), 4u);
    EXPECT_EQ(fired.front(), "FrontEndLoaded");
    EXPECT_EQ(std::vector<std::string>(fired.end() - 3, fired.end()),
              (std::vector<std::string>{"HookEffectChanged", "StartGame", "ExecuteGame"}));
    EXPECT_EQ(pages.table.refs, 1) << "the root object was released with its tables";
    // The 7 is the number given with StartMatch in the script.
    EXPECT_EQ(pages.MatchFrames(), 7);
    EXPECT_EQ(pixel(0), sys::ScriptedBrowserHost::PageColour(kKeyPlayers));
    EXPECT_EQ(pixel(1), sys::ScriptedBrowserHost::PageColour(kGameBreaker));
    EXPECT_EQ(CWindowSnapshot::Get()->PictureWidth(0), 800.0f) << "the main window's client area";
    // The call raises the display count and returns the new value, so 0 means it stood at -1; the
    // next line puts it back there.
    EXPECT_EQ(sys::show_cursor(true), 0) << "the cursor was left hidden at exactly -1";
    sys::show_cursor(false);
}

TEST_F(FrontEndTest, TheSetUpChoosesTheLoadingPages) {
    // In these cases a first set-up value of 3 or 5 gives the player status page whatever the
    // second is. With 0 the second value decides: 4 gives two pages, 9 only one. With 6 there are
    // none.
    struct Case {
        FrontEndSetup setup;
        int pages;          // loading pages shown
        std::string second; // the second page, or the one page's picture again
        bool firstHidden;   // the one-page load hides its page
    } cases[] = {
        {{3, 0}, 2, kPlayerStatus, false},
        {{5, 9}, 2, kPlayerStatus, false},
        {{0, 4}, 2, kGameBreaker, false},
        {{0, 9}, 1, kKeyPlayers, true},
        {{6, 0}, 0, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.setup.modeA) << "/" << int(c.setup.gameType));
        gSetup = c.setup;
        Pages pages({{sys::BrowserRequest::StartMatch, 1}});
        EXPECT_EQ(run(pages, true), 0);
        EXPECT_EQ(host->m_state, CFrontEndHost::LoadingPagesLoaded);
        EXPECT_EQ(pages.created("Load1Browser"), c.pages > 0);
        EXPECT_EQ(pages.created("Load2Browser"), c.pages == 2);
        EXPECT_EQ(std::count(pages.log.begin(), pages.log.end(), "hide Load1Browser"),
                  c.firstHidden ? 1 : 0);
        EXPECT_EQ(std::count(pages.log.begin(), pages.log.end(), "page LoadScreenLoaded"), c.pages);
        if (c.pages > 0) {
            EXPECT_EQ(pixel(0), sys::ScriptedBrowserHost::PageColour(kKeyPlayers));
            EXPECT_EQ(pixel(1), sys::ScriptedBrowserHost::PageColour(c.second));
        } else {
            EXPECT_EQ(
                std::count_if(pages.log.begin(), pages.log.end(),
                              [](const std::string& l) { return l.rfind("capture", 0) == 0; }),
                0);
            EXPECT_EQ(pixel(0), 0u);
        }
        // The same host serves every case, so it goes back to Closed before the next run.
        host->m_state = CFrontEndHost::Closed;
        // Without this the last case, which captures nothing, would still find the key players
        // picture of the case before it in slot 0.
        CWindowSnapshot::Destroy();
    }
}

TEST_F(FrontEndTest, QuittingFromAReturningSessionShowsNoLoadingPages) {
    Pages pages({{sys::BrowserRequest::Quit, 0}});
    EXPECT_EQ(run(pages, false), 1);
    // From Running straight to Quit, without the two states of a requested match.
    EXPECT_EQ(pages.states, (std::vector<std::int32_t>{1, 2, 5}));
    // Entry 4 follows connect, root, and the main browser's create and hide. Passing false to
    // run() selects the return page instead of the intro.
    EXPECT_EQ(pages.log[4], "create TitleBrowser " + kRoot + "fe\\zrv\\html\\return.html");
    EXPECT_FALSE(pages.created("Load1Browser"));
    EXPECT_EQ(CWindowSnapshot::Get(), nullptr);
    EXPECT_EQ(pages.log.back(), "disconnect");
    EXPECT_EQ(pages.root(), nullptr);
}

// A stop signal quits from each waiting state: the title that never loads, the
// main menu, and the loading pages of a requested match.
TEST_F(FrontEndTest, AStopSignalQuitsTheSessionFromEveryWait) {
    struct Case {
        bool pagesLoad;
        std::int32_t stopIn; // the state in which the stop comes
        std::vector<std::int32_t> states;
    };
    // With pagesLoad false the title never completes, which holds the host in state 1; the other
    // two sessions move on normally up to their stop.
    const Case kCases[] = {
        {false, CFrontEndHost::Title, {1}},
        {true, CFrontEndHost::Running, {1, 2}},
        {true, CFrontEndHost::MatchRequested, {1, 2, 3}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.stopIn);
        // The stop comes on the first pump in the state, before the pages
        // could move the host on.
        class StoppingPages : public Pages {
        public:
            using Pages::Pages;
            void Pump() override {
                note();
                // Reached only if the host pumps again after the stop. It ends a faulty session
                // after 100 such pumps, so the test fails on the count instead of hanging.
                if (sys::stop_requested() && ++pumpsAfterStop > 100) {
                    FEHOST_RaiseState(CFrontEndHost::Quit); // the host did not stop: end
                    return;
                }
                if (FEHOST_GetHost()->m_state == stopIn) {
                    sys::stop_request();
                    return;
                }
                Pages::Pump();
            }
            std::int32_t stopIn = 0;
            int pumpsAfterStop = 0;
        } pages({{sys::BrowserRequest::StartMatch, 7}});
        pages.pagesLoad = c.pagesLoad;
        pages.stopIn = c.stopIn;
        EXPECT_EQ(run(pages, true), 1);
        // The signal is global; left set, it would end the next case's session in its first wait.
        sys::stop_clear();
        EXPECT_EQ(pages.pumpsAfterStop, 0) << "the host went on waiting";
        EXPECT_EQ(host->m_state, CFrontEndHost::Quit);
        // Quit itself is not in these lists: states are noted while pumping, and the host must not
        // pump again after the stop.
        EXPECT_EQ(pages.states, c.states);
        EXPECT_EQ(pages.log.back(), "disconnect");
        EXPECT_EQ(pages.root(), nullptr);
        host->m_state = CFrontEndHost::Closed;
    }
}

TEST_F(FrontEndTest, WithoutABrowserTheSessionEndsWithAFatalReport) {
    for (int failure = 0; failure < 3; ++failure) {
        SCOPED_TRACE(failure);
        Pages pages({{sys::BrowserRequest::StartMatch, 1}});
        // Round 0 installs no browser at all, round 1 one that refuses to connect, round 2 one
        // that connects but fails to show the title.
        pages.connectable = failure != 1;
        pages.showResult = failure == 2 ? 1 : 0;
        ReportCapture reports;
        if (failure == 0)
            sys::set_browser_host(nullptr);
        else
            sys::set_browser_host(&pages);
        EXPECT_EQ(host->RunFrontEnd(true), 1);
        EXPECT_TRUE(
            reports.contains("SHELL_RunFrontEndSession - no browser host to show the front end\n"));
        EXPECT_EQ(host->m_state, CFrontEndHost::Closed);
        EXPECT_EQ(pages.root(), nullptr);
        // In round 0 the pages were never installed and their log is empty, so back() may not be
        // called for every round.
        if (failure == 2) {
            EXPECT_EQ(pages.log.back(), "disconnect") << "a title that cannot show drops the host";
        }
    }
}

// Pages that hold back their loads for a few pumps while the test moves the
// keyboard focus back to the main window.
class SlowPages : public Pages {
public:
    using Pages::Pages;
    // Each browser is held for two pumps. The first moves the focus to the main window; the second
    // records where the host has sent it since, then moves it away again. From the third on the
    // pages run normally, so each browser adds one entry.
    void Pump() override {
        const std::int32_t state = FEHOST_GetHost()->m_state;
        const char* browser = state == CFrontEndHost::Title ? "TitleBrowser" : "MainBrowser";
        int& held = state == CFrontEndHost::Title ? heldTitle : heldMain;
        if (held < 2) {
            if (held > 0)
                handedTo.push_back(sys::keyboard_focus() - GetBrowserWindow(browser));
            sys::set_keyboard_focus(mainWindow);
            ++held;
            return;
        }
        Pages::Pump();
    }
    sys::WindowId mainWindow = 0;
    int heldTitle = 0, heldMain = 0;
    std::vector<sys::WindowId> handedTo; // offsets from the browser's own window
};

TEST_F(FrontEndTest, FocusThatFallsBackToTheMainWindowGoesBackToTheBrowser) {
    // The dummy driver lets SDL make a window without a screen. It is chosen before WINDOW_reset
    // and SHELL_InitDisplay so that the new window uses it.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    WINDOW_reset();
    SHELL_Settings()->displayInAWindow = 1;
    SHELL_InitDisplay();
    SlowPages pages({{sys::BrowserRequest::Quit, 0}});
    pages.mainWindow = SHELL_DisplayState()->window;
    // Window 0 stands for none; the focus could not be seen to fall back to it.
    ASSERT_NE(pages.mainWindow, 0u);
    EXPECT_EQ(run(pages, true), 1);
    // Title and main menu alike: the innermost of the three child windows.
    EXPECT_EQ(pages.handedTo, (std::vector<sys::WindowId>{3, 3}));
    // Focus, display and the window setting are global, so they are undone here for the tests that
    // follow.
    sys::set_keyboard_focus(0);
    SHELL_RestoreDesktop();
    WINDOW_reset();
    SHELL_Settings()->displayInAWindow = 0;
}

} // namespace
