// The exhibition set-up page in headless chromium over the whole program: a
// person picks two teams and the keyboard for the away side, presses Play,
// and the match that starts has those teams and that controller in its
// set-up, plays its 120 ticks, and the front end comes back. Skipped only
// where chromium is not installed.
#include "cmn/gameinterface/gamedata.h"
#include "cmn/ingame_ui/controllers.h"
#include "cmn/league/league.h"
#include "cmn/shell/fehost.h"
#include "cmn/shell/loop/headless.h"
#include "sys/browser_chromium.h"
#include "sys/browser_host.h"

#include "headless_tree.h"
#include "support/gl_child.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The pages as chromium shows them, with a person's hands: on the first
// main menu the exhibition's choices are made and, once the set-up shows
// them, Play pressed; on the menu of the front end that comes back, Quit.
class Person final : public sys::IBrowserHost {
public:
    explicit Person(sys::ChromiumBrowserHost& pages) : pages_(pages) {}

    bool Connect() override { return pages_.Connect(); }
    void Disconnect() override { pages_.Disconnect(); }
    void SetRootObject(sys::IDispatch* root) override { pages_.SetRootObject(root); }
    bool CreateBrowser(const std::string& name, const std::string& url, sys::WindowId parent, int x,
                       int y, int width, int height) override {
        if (name == "MainBrowser")
            ++created_;
        return pages_.CreateBrowser(name, url, parent, x, y, width, height);
    }
    int ShowBrowser(const std::string& name, bool show) override {
        return pages_.ShowBrowser(name, show);
    }
    void DestroyBrowser(const std::string& name) override { pages_.DestroyBrowser(name); }
    sys::WindowId GetBrowserWindow(const std::string& name) override {
        return pages_.GetBrowserWindow(name);
    }
    sys::WindowId FirstChildWindow(sys::WindowId window) override {
        return pages_.FirstChildWindow(window);
    }
    bool CaptureWindow(sys::WindowId window, sys::WindowPicture* picture) override {
        return pages_.CaptureWindow(window, picture);
    }
    const char* Failure() const override { return pages_.Failure(); }

    void Pump() override {
        pages_.Pump();
        if (pages_.Failure())
            return;
        // A look at the page now and then: each is a round trip to the browser.
        const auto now = std::chrono::steady_clock::now();
        if (now < next_)
            return;
        next_ = now + std::chrono::milliseconds(100);
        const bool menu =
            eval("typeof hockeyPages !== 'undefined' && typeof exhibitionSetup === 'function' &&"
                 " document.getElementById('menu').classList.contains('shown')") == "true";
        // A step that never comes leaves by the menu's Quit, not by hanging.
        if (step_ < 3 && now > deadline_) {
            late_ = "late at step " + std::to_string(step_) + ": " +
                    eval("document.getElementById('exhibition-note').textContent + ' / ' +"
                         " String(window.progress) + ' / ' +"
                         " document.getElementById('home-team').options.length");
            step_ = 3;
            eval("hockeyPages.press('quit')");
            return;
        }
        switch (step_) {
        case 0: // the first menu: the choices
            if (menu) {
                eval(kChoose);
                step_ = 1;
            }
            break;
        case 1: // the choices shown back: Play
            chosen_ = eval("window.chosen || ''");
            if (chosen_.size() > 2 && chosen_.front() == '"') {
                menus_ = created_;
                eval("hockeyPages.press('play')");
                step_ = 2;
            }
            break;
        case 2: // the menu of the front end that came back: Quit
            if (created_ > menus_ && menu) {
                eval("hockeyPages.press('quit')");
                step_ = 3;
            }
            break;
        default:
            break;
        }
    }

    std::string eval(const std::string& script) {
        std::string json;
        if (!pages_.Evaluate("MainBrowser", script, &json))
            return "error: " + json;
        return json;
    }
    int Steps() const { return late_.empty() ? step_ : -1; }
    const std::string& Late() const { return late_; }
    // The teams chosen: "home,away" team numbers as the page's JSON text.
    const std::string& Chosen() const { return chosen_; }

private:
    // Chooses as a person does, each choice on its control, then waits for
    // the set-up to show every choice back. The teams are the list's third
    // and fourth.
    static constexpr const char* kChoose = R"js((async () => {
      const pause = () => new Promise((r) => setTimeout(r, 50));
      const control = (id) => document.getElementById(id);
      window.progress = 'pressed';
      hockeyPages.press('exhibition');
      window.progress = 'shown';
      // The two lists fill one after the other.
      while (control('home-team').options.length < 4 ||
             control('away-team').options.length < 4) await pause();
      const home = control('home-team').options[2].value;
      const away = control('away-team').options[3].value;
      const choose = async (id, value) => {
        control(id).focus();
        control(id).value = value;
        control(id).dispatchEvent(new Event('change'));
        while (control(id).value !== value) await pause();
      };
      window.progress = 'listed';
      await choose('home-team', home);
      await choose('away-team', away);
      await choose('away-device', '0');
      window.progress = 'chosen';
      const {gameData} = await exhibitionSetup();
      for (;;) {
        window.progress = 'checking ' + await gameData.get('HomeTeam') + ' ' +
                          await gameData.get('AwayTeam');
        const devices = await sideDevices(gameData);
        if (String(await gameData.get('HomeTeam')) === home &&
            String(await gameData.get('AwayTeam')) === away && devices[1].controller === 0)
          break;
        await pause();
      }
      window.chosen = home + ',' + away;
    })())js";

    sys::ChromiumBrowserHost& pages_;
    int created_ = 0; // main menus made
    int menus_ = 0;   // made when Play was pressed
    int step_ = 0;
    std::string chosen_;
    std::chrono::steady_clock::time_point next_{};
    const std::chrono::steady_clock::time_point deadline_ =
        std::chrono::steady_clock::now() + std::chrono::seconds(300);
    std::string late_; // what the page showed when a step never came
};

// What the match started with, the browser state the page left while it
// plays, and that a person holds the keyboard in it.
struct Watcher final : HeadlessObserver {
    void MatchStarted() override {
        setup = g_GameData;
        started = true;
        marked = FEHOST_GetPendingPage();
    }
    void TickDone(std::uint32_t) override { keyboardSide = GMENU_GetKeyboardSide(); }
    GameData setup{};
    bool started = false;
    std::string marked;
    int keyboardSide = -1;
};

class ExhibitionPage : public HeadlessTreeTest {
protected:
    static void check(sys::ChromiumBrowserHost& pages, Person& person, const Watcher& watcher,
                      const HeadlessResult& result) {
        ASSERT_EQ(pages.Failure(), nullptr) << pages.Failure();
        EXPECT_EQ(person.Steps(), 3)
            << "the choices, Play, then Quit on the menu that came back; " << person.Late();
        ASSERT_TRUE(watcher.started);
        EXPECT_EQ(result.ticks, 120u);
        // The teams chosen, by number and name.
        int home = -1, away = -1;
        ASSERT_EQ(std::sscanf(person.Chosen().c_str(), "\"%d,%d\"", &home, &away), 2)
            << person.Chosen();
        const GameData& s = watcher.setup;
        EXPECT_EQ(s.teamIndex[0], home);
        EXPECT_EQ(s.teamIndex[1], away);
        EXPECT_NE(home, away);
        EXPECT_EQ(result.names[0], std::string(s.team[0].text1));
        EXPECT_EQ(result.names[1], std::string(s.team[1].text1));
        // The keyboard holds the away side's first slot as setupgen gives it:
        // controller 0, its profile 1, this machine's terminal, the slot's
        // bit in the active mask and the terminal as the stamp.
        EXPECT_EQ(s.slotControllers[6], 0);
        EXPECT_EQ(s.slotFlags[6], 1);
        EXPECT_EQ(s.slotBytes[6], s.localTerminal);
        EXPECT_EQ(s.activeControllers & 0xFFF, 1u << 6);
        EXPECT_EQ(s.activeControllers >> 28, s.localTerminal);
        for (int slot = 0; slot < 12; ++slot)
            if (slot != 6) {
                EXPECT_EQ(s.slotControllers[slot], 6) << "slot " << slot << " is nobody's";
            }
        EXPECT_EQ(watcher.keyboardSide, 2) << "the keyboard plays the away side in the match";
        reported(watcher);
    }
    // The page marked its match as playing, and the menu that came back
    // reported it to the league's manager, which released its executor.
    static void reported(const Watcher& watcher) {
        EXPECT_EQ(watcher.marked, "exhibition");
        EXPECT_STREQ(FEHOST_GetPendingPage(), "");
    }
};

TEST_F(ExhibitionPage, TwoTeamsAndTheKeyboardChosenOnThePageStartTheMatch) {
    if (access("/usr/bin/chromium", X_OK) != 0)
        GTEST_SKIP() << "chromium is not installed (apt-get install chromium): the pages' "
                        "tests need it";
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("HOCKEY_AUDIO", "null", 1);
    setenv("XDG_CONFIG_HOME", (user / "config").c_str(), 1);
    // The window's GL driver and the browser's pipe live in a child.
    testsupport::InGlChild([&] {
        sys::ChromiumOptions options;
        options.headless = true;
        options.pagesRoot = (Tree() / "fe").string();
        options.profile = user / "profile";
        sys::ChromiumBrowserHost pages(options);
        Person person(pages);
        HeadlessRun run;
        run.exhibition = true;
        run.seed = 7;
        run.maxTicks = 120;
        run.draw = false; // nobody looks at the window: the match, not its pictures
        Watcher watcher;
        SHELL_SetHeadlessObserver(&watcher);
        std::filesystem::current_path(Tree());
        const HeadlessResult result = SHELL_PlayFrontEnd(run, &person);
        SHELL_SetHeadlessObserver(nullptr);
        check(pages, person, watcher, result);
        return ::testing::Test::HasFailure() ? 1 : 0;
    });
}

// The scripted pages of HOCKEY_FRONTEND without a browser take the
// exhibition page's path: the match they start is the exhibition league's
// game as its provider sets it up (the page's choices left as they are, a
// computer match), and the menu that comes back reports it before it quits.
TEST_F(ExhibitionPage, TheScriptedPagesSetTheMatchUpAsThePageDoesAndReportIt) {
    // Headless: the program's main routine with the scripted pages.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("HOCKEY_GFX", "null", 1);
    setenv("HOCKEY_AUDIO", "null", 1);
    setenv("XDG_CONFIG_HOME", (user / "config").c_str(), 1);
    std::vector<sys::BrowserRequest> script;
    ASSERT_TRUE(sys::ScriptedBrowserHost::Parse("match:40 quit", &script));
    sys::ScriptedBrowserHost pages(std::move(script));
    HeadlessRun run;
    run.exhibition = true;
    run.seed = 7;
    run.maxTicks = 40;
    run.unpaced = true;
    Watcher watcher;
    SHELL_SetHeadlessObserver(&watcher);
    std::filesystem::current_path(Tree());
    const HeadlessResult& result = SHELL_RunHeadlessPages(run, &pages);
    SHELL_SetHeadlessObserver(nullptr);
    ASSERT_TRUE(watcher.started);
    EXPECT_EQ(result.ticks, 40u);
    const std::vector<std::string> steps = {"page EnterSetup", "page ExecuteGame",
                                            "page ReportGame", "page Quit"};
    std::vector<std::string> taken;
    for (const std::string& line : pages.log)
        if (std::find(steps.begin(), steps.end(), line) != steps.end())
            taken.push_back(line);
    EXPECT_EQ(taken, steps);
    LeagueGameSetup game{};
    CLeagueExhibition().GetGameSetup(0, &game);
    EXPECT_EQ(watcher.setup.teamIndex[0], game.home);
    EXPECT_EQ(watcher.setup.teamIndex[1], game.away);
    EXPECT_FALSE(result.names[0].empty());
    EXPECT_EQ(result.names[0], std::string(watcher.setup.team[0].text1));
    for (int slot = 0; slot < 12; ++slot)
        EXPECT_EQ(watcher.setup.slotControllers[slot], 6) << "slot " << slot << " is nobody's";
    reported(watcher);
}

} // namespace
