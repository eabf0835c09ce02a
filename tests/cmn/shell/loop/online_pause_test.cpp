// Two people pause one online match, each at an offscreen window in a
// process of its own: the host's Esc pauses both sides on one tick; the
// host's resume is a proposal (its other entries are off until it is
// answered), pressed again it is withdrawn; a line the host types in the
// pause panel's chat appears in the joiner's; the match goes on only once
// both have chosen resume, and both sides play it alike. A line swapped
// and a strategy changed in the host's team pages, and a rule changed in
// its rules page, reach both sides' match on one tick.
#include "cmn/ai/airecords.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/ingame_ui/controllers.h"
#include "cmn/ingame_ui/controls.h"
#include "cmn/ingame_ui/gameinput.h"
#include "cmn/ingame_ui/gmline.h"
#include "cmn/ingame_ui/gmstrat.h"
#include "cmn/ingame_ui/ingamechat.h"
#include "cmn/ingame_ui/pauseflow.h"
#include "cmn/ingame_ui/rulespage.h"
#include "cmn/ingame_ui/teamopt.h"
#include "cmn/ingame_ui/toolkit.h"
#include "lib/platform/text/wordapi.h"

#include "support/free_ports.h"
#include "window_script.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <netinet/in.h>
#include <optional>
#include <random>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The pause menu itself, not a page opened from it, takes input.
bool MenuTakesInput() {
    return GMENU_IsPauseMenuOpen() && GMENU_PauseEntries(nullptr) &&
           GMENU_GetDispatcher() == GMENU_Dispatch;
}

const char* Text(int id) {
    return WORDAPI_get() ? WORDAPI_getstring(0, id) : "";
}

// Frames run fast while the match waits for the network: the limits are
// generous guards, not timing.
constexpr int kLimit = 40000;
constexpr std::uint32_t kTicks = 60;
// The strategy word's fields the person chooses alone: the pressures (bits
// 24-29) are the coach's own while the computer coaches the side.
constexpr std::uint32_t kChosen = ~(0x3Fu << 24);

// What a side saw, one "key value" a line.
class Side : public WindowScript {
public:
    std::ostringstream seen;

    // A held key is let go once the input peer has surely read it: online
    // the keys' state is read at the link's pace (every 33 ms), not a frame's.
    void FrameDone(std::uint32_t tick) override {
        if (held_ != SDL_SCANCODE_UNKNOWN) {
            if (std::chrono::steady_clock::now() - since_ < std::chrono::milliseconds(90))
                return;
            PushKey(held_, false);
            held_ = SDL_SCANCODE_UNKNOWN;
            if (stay_) {
                stay_ = false;
                Wait(2);
            } else {
                Next(2);
            }
            return;
        }
        WindowScript::FrameDone(tick);
    }

    // Each change of a side's line table or strategy word, with the first
    // tick that ran with it and what the team's coach took from the word;
    // likewise of the option word and the rules block's first word, and of
    // the game speed the AI tuning takes from that word.
    void TickDone(std::uint32_t tick) override {
        WindowScript::TickDone(tick);
        for (int side = 0; side < 2; ++side) {
            const GameTeamRecord& t = g_GameData.team[side];
            const auto* table = reinterpret_cast<const std::uint8_t*>(&t.forwardLines);
            if (tick > 1 && std::memcmp(table, lines_[side], sizeof lines_[side]) != 0) {
                seen << "lines" << side << ' ' << tick;
                for (std::size_t i = 0; i < sizeof lines_[side]; ++i)
                    seen << ' ' << int(table[i]);
                seen << '\n';
            }
            const std::uint32_t word = t.wordD & kChosen;
            if (tick > 1 && word != word_[side]) {
                const Coach* coach = COACH_Get(side);
                seen << "strategy" << side << ' ' << tick << ' ' << word << ' '
                     << (coach ? int(coach->activeStrategy.lineStrategy[0]) : -1) << '\n';
            }
            std::memcpy(lines_[side], table, sizeof lines_[side]);
            word_[side] = word;
        }
        const std::uint32_t option = g_GameData.optionWord, block = g_GameData.sliders[0];
        if (tick > 1 && (option != option_ || block != block_))
            seen << "rules " << tick << ' ' << option << ' ' << block << '\n';
        const float speed = AI_GetTuning().gameSpeed;
        if (tick > 1 && speed != speed_)
            seen << "speed " << tick << ' ' << speed << '\n';
        option_ = option;
        block_ = block;
        speed_ = speed;
    }

protected:
    void Hold(SDL_Scancode key) {
        PushKey(key, true);
        held_ = key;
        since_ = std::chrono::steady_clock::now();
    }
    // A held key after which the same step runs again.
    void HoldAndStay(SDL_Scancode key) {
        Hold(key);
        stay_ = true;
    }
    std::string Stuck() override {
        return "open " + std::to_string(GMENU_IsPauseMenuOpen()) + " awaiting " +
               std::to_string(GMENU_IsPauseAwaitingPeer());
    }
    void Entries() {
        std::int32_t n = 0;
        GmenuControl* e = GMENU_PauseEntries(&n);
        seen << "entries";
        for (std::int32_t i = 0; e && i < n; ++i)
            seen << ' ' << int(e[i].flags & GMFLAG_ID);
        seen << '\n';
    }
    // The first entry's text and how many of the others take input.
    void EntryState(const char* key) {
        std::int32_t n = 0;
        GmenuControl* e = GMENU_PauseEntries(&n);
        int enabled = 0;
        for (std::int32_t i = 1; e && i < n; ++i)
            enabled += (e[i].flags & GMFLAG_ENABLED) != 0;
        const char* first = e && n > 0 && e[0].itemCount > 0 ? GMENU_GetText(&e[0].items[0]) : "";
        seen << key << ' ' << (std::strcmp(first ? first : "", Text(369)) == 0 ? 369 : 377) << ' '
             << enabled << '/' << (n - 1) << '\n';
    }
    // The host's person pauses once the match has run a while.
    void PauseAfterAWhile() {
        if (tick_ >= 20)
            Hold(SDL_SCANCODE_ESCAPE);
    }
    // Whether the pause menu takes input; once it does, the tick is noted.
    bool Paused(int limit) {
        if (!Until(MenuTakesInput(), limit))
            return false;
        pausedAt_ = tick_;
        seen << "paused " << tick_ << '\n';
        return true;
    }
    // Waits for the match to go on past the pause, and notes that it did.
    void Resumed() {
        if (!Until(!GMENU_IsPauseMenuOpen() && tick_ > pausedAt_, kLimit))
            return;
        seen << "resumed " << (tick_ > pausedAt_) << '\n';
        Next(0);
    }
    // Holds key, the step running again, until done; true once it is. More
    // than most keys end the run.
    bool KeyUntil(bool done, SDL_Scancode key, int most = 12) {
        if (done) {
            moves_ = 0;
            return true;
        }
        if (++moves_ > most)
            Until(false, 0);
        else
            HoldAndStay(key);
        return false;
    }
    std::uint32_t pausedAt_ = 0;
    int moves_ = 0;

private:
    SDL_Scancode held_ = SDL_SCANCODE_UNKNOWN;
    bool stay_ = false;
    std::chrono::steady_clock::time_point since_;
    std::uint8_t lines_[2][GMPAGE_LINETABLE] = {};
    std::uint32_t word_[2] = {};
    std::uint32_t option_ = 0, block_ = 0;
    float speed_ = 0;
};

class Host final : public Side {
    void Step(int step) override {
        switch (step) {
        case 0:
            PauseAfterAWhile();
            break;
        case 1:
            if (!Paused(kLimit))
                return;
            Entries();
            seen << "chat " << (CInGameChat::Get() != nullptr) << '\n';
            Hold(SDL_SCANCODE_RETURN); // resume: a proposal
            break;
        case 2:
            if (!Until(GMENU_IsPauseAwaitingPeer(), kLimit))
                return;
            EntryState("proposed");
            Next(90);
            break;
        case 3:
            seen << "held " << (GMENU_IsPauseMenuOpen() && tick_ == pausedAt_) << '\n';
            // This side plays from its controller script, whose packets carry
            // no keys: its person's Enter reaches the menu as the key's event.
            GMENU_PostUiEvent(13);
            Next(2); // again: withdrawn
            break;
        case 4:
            if (!Until(!GMENU_IsPauseAwaitingPeer(), kLimit))
                return;
            EntryState("withdrawn");
            Hold(SDL_SCANCODE_H); // typing opens the chat's editor
            break;
        case 5:
            if (!Until(CHATEDIT_IsOpen(), kLimit))
                return;
            Hold(SDL_SCANCODE_I);
            break;
        case 6:
            if (!Until(CInGameChat::Get() && std::strcmp(CInGameChat::Get()->Message(), "hi") == 0,
                       kLimit))
                return;
            Hold(SDL_SCANCODE_RETURN); // sent
            break;
        case 7:
            if (!Until(!CHATEDIT_IsOpen(), kLimit))
                return;
            seen << "sent " << (CInGameChat::Get() && !CInGameChat::Get()->Message()[0]) << '\n';
            Hold(SDL_SCANCODE_RETURN); // resume again
            break;
        case 8:
            Resumed();
            break;
        default:
            break;
        }
    }
};

// The joiner waits in the pause menu until what the host did is told in
// its chat, then chooses resume as well.
class JoinerSide : public Side {
protected:
    // Whether the chat tells what the host did; once it does, notes what it
    // saw.
    virtual bool Heard(const CInGameChat* chat) = 0;
    virtual void OnPaused() {}
    static bool Shows(const CInGameChat* chat, const std::string& row) {
        for (std::int32_t i = 0; chat && i < chat->MessageRows(); ++i)
            if (chat->MessageRow(i) == row)
                return true;
        return false;
    }

private:
    void Step(int step) override {
        switch (step) {
        case 0:
            if (!Paused(kLimit * 4))
                return;
            OnPaused();
            Next(2);
            break;
        case 1:
            if (!Until(Heard(CInGameChat::Get()), kLimit * 4))
                return;
            seen << "held " << (GMENU_IsPauseMenuOpen() && tick_ == pausedAt_) << '\n';
            // This side plays from its controller script, whose packets carry
            // no keys: its person's Enter reaches the menu as the key's event.
            GMENU_PostUiEvent(13);
            Next(2);
            break;
        case 2:
            Resumed();
            break;
        default:
            break;
        }
    }
};

// The host's line in this side's footer, and its proposal told there.
class Joiner final : public JoinerSide {
    void OnPaused() override { Entries(); }
    bool Heard(const CInGameChat* chat) override {
        if (!Shows(chat, "host: hi"))
            return false;
        seen << "rows";
        for (std::int32_t i = 0; i < chat->MessageRows(); ++i)
            seen << " |" << chat->MessageRow(i);
        seen << "\nnotice " << Shows(chat, std::string("host ") + Text(769)) << '\n';
        return true;
    }
};

std::uint8_t FocusId() {
    const GmenuControl* c = GMENU_GetFocus(0);
    return c ? std::uint8_t(c->flags & GMFLAG_ID) : 0;
}

// The rows of the pause page that takes input: 7 the team options, 8 the
// rules page, 11 the strategy page; 0 none of them.
int PageRows() {
    const GmenuControl* c = GMENU_GetSlotControls(0);
    if (GMENU_PauseEntries(nullptr) || GMENU_GetDispatcher() != GMENU_Dispatch || !c ||
        GMENU_GetSlotControlCount(0) != 3 || !GMENU_GetFocus(0))
        return 0;
    return c[2].childCount;
}

// Whether the settings menu takes input: its first entry, the rules, has
// the focus.
bool InSettingsMenu() {
    const GmenuControl* c = GMENU_GetFocus(0);
    return !GMENU_PauseEntries(nullptr) && GMENU_GetDispatcher() == GMENU_Dispatch && c &&
           c->itemCount > 0 && std::strcmp(GMENU_GetText(&c->items[0]), Text(374)) == 0;
}

// The host's person opens the team options of the side it plays, swaps a
// skater into the first forward line, raises the offence's pressure on the
// strategy page, goes back to the pause menu, moves the rules page's first
// row (the game speed) a step, goes back again and resumes.
class PagesHost final : public Side {
    std::string Stuck() override {
        return Side::Stuck() + " page " + std::to_string(PageRows()) + " focus " +
               std::to_string(FocusId()) + " lines " +
               std::to_string(GMLINE_LineRows() != nullptr) + " pick " +
               std::to_string(GMLINE_PickMode());
    }
    void Step(int step) override {
        switch (step) {
        case 0:
            PauseAfterAWhile();
            break;
        case 1: {
            if (!Paused(kLimit))
                return;
            std::int16_t counts[2] = {};
            GMENU_GetSideControllers(counts);
            side_ = counts[0] > 0 ? 0 : 1;
            seen << "side " << side_ << '\n';
            Next(2);
            break;
        }
        case 2: // down the entries to the side's options
            if (!KeyUntil(FocusId() == (side_ ? PM_ENTRY_AWAYOPTIONS : PM_ENTRY_HOMEOPTIONS),
                          SDL_SCANCODE_DOWN))
                return;
            Hold(SDL_SCANCODE_RETURN);
            break;
        case 3:
            if (!Until(PageRows() == TEAMOPT_ROWS, kLimit))
                return;
            seen << "options " << int(TEAMOPT_State().mayEdit) << ' ' << int(TEAMOPT_State().apply)
                 << '\n';
            Next(0);
            break;
        case 4: // from done down to the lines row
            if (!ToRow(TEAMOPT_ROW_LINES))
                return;
            Hold(SDL_SCANCODE_RETURN);
            break;
        case 5: // the lines page in browse mode: pick for the first row
            if (!Until(GMLINE_LineRows() && GMENU_GetDispatcher() == GMENU_Dispatch, kLimit))
                return;
            Hold(SDL_SCANCODE_RETURN);
            break;
        case 6: { // three rows down the roster
            std::int32_t count = 0;
            const GMLINE_Row* roster = GMLINE_RosterRows(&count);
            if (!Until(GMLINE_PickMode() == 1 && roster && count > 3, kLimit))
                return;
            picked_ = roster[3].player;
            if (!KeyUntil(FocusId() == picked_, SDL_SCANCODE_DOWN))
                return;
            Hold(SDL_SCANCODE_RETURN);
            break;
        }
        case 7: { // swapped: back closes the page and sends the table
            if (!Until(GMLINE_PickMode() == 0, kLimit))
                return;
            const std::uint8_t* table = GMLINE_Working();
            seen << "picked " << (table[0] == picked_) << "\nsent lines" << side_;
            for (int i = 0; i < GMPAGE_LINETABLE; ++i)
                seen << ' ' << int(table[i]);
            seen << '\n';
            Hold(SDL_SCANCODE_ESCAPE);
            break;
        }
        case 8:
            if (!Until(!GMLINE_LineRows() && PageRows() == TEAMOPT_ROWS, kLimit) ||
                !ToRow(TEAMOPT_ROW_STRATEGY))
                return;
            Hold(SDL_SCANCODE_RETURN);
            break;
        case 9: // the strategy page, its done button focused
            if (!Until(PageRows() == 11, kLimit))
                return;
            before_ = GMSTRAT_Working();
            Next(0);
            break;
        case 10: { // down to the first line's choice
            const GmenuControl* focus = GMENU_GetFocus(0);
            if (KeyUntil(focus && focus->userHandler == GMSTRAT_OnChoice && FocusId() == 2,
                         SDL_SCANCODE_DOWN))
                Next(0);
            break;
        }
        case 11: // one step right
            if (!KeyUntil(GMSTRAT_Working() != before_, SDL_SCANCODE_RIGHT))
                return;
            {
                StrategyBlock block;
                Coach::DecodeStrategyWord(GMSTRAT_Working(), &block);
                seen << "sent strategy" << side_ << ' ' << (GMSTRAT_Working() & kChosen) << ' '
                     << int(block.lineStrategy[0]) << '\n';
            }
            Hold(SDL_SCANCODE_ESCAPE); // back on a choice closes the page
            break;
        case 12:
            if (!Until(PageRows() == TEAMOPT_ROWS, kLimit))
                return;
            Select(SDL_SCANCODE_ESCAPE); // and back to the pause menu
            break;
        case 13: // down the entries to the settings
            if (!Arrived(MenuTakesInput(), 12))
                return;
            if (!KeyUntil(FocusId() == PM_ENTRY_SETTINGS, SDL_SCANCODE_DOWN, 16))
                return;
            Select();
            break;
        case 14: // the settings menu, its rules entry focused
            if (Arrived(InSettingsMenu(), 13))
                Select();
            break;
        case 15: {
            if (!Arrived(PageRows() == RULES_ROWS, 14))
                return;
            const GmenuControl* focus = GMENU_GetFocus(0);
            const GmenuControl* rows = GMENU_GetSlotControls(0)[2].children;
            seen << "rulespage " << RULES_Editable() << ' '
                 << (focus == &rows[0] && (focus->flags & GMFLAG_ENABLED) != 0) << '\n';
            const RulesCopy live = RULES_CopyLive();
            seen << "live rules " << live.option << ' ' << live.block[0] << "\nlive speed "
                 << AI_GetTuning().gameSpeed << '\n';
            speedRow_ = RULES_GetRow(live, 0);
            Next(0);
            break;
        }
        case 16: // a step along the first row: right, or left from its top
            if (!KeyUntil(RULES_GetRow(RULES_Working(), 0) != speedRow_,
                          speedRow_ + 1 < RULES_RowSteps(0) ? SDL_SCANCODE_RIGHT
                                                            : SDL_SCANCODE_LEFT))
                return;
            seen << "sent rules " << RULES_Working().option << ' ' << RULES_Working().block[0]
                 << '\n';
            Select(SDL_SCANCODE_ESCAPE); // back on a row is done: to the settings menu
            break;
        case 17:
            if (!Arrived(InSettingsMenu(), 16))
                return;
            Select(SDL_SCANCODE_ESCAPE); // and back to the pause menu
            break;
        case 18:
            if (!Arrived(MenuTakesInput(), 17))
                return;
            if (!proposed_)
                seen << "held " << (tick_ == pausedAt_) << '\n';
            proposed_ = std::chrono::steady_clock::now();
            Hold(SDL_SCANCODE_RETURN); // resume: a proposal
            break;
        case 19: // the menu back from a page takes keys only once it has appeared
            if (GMENU_IsPauseAwaitingPeer() || !GMENU_IsPauseMenuOpen()) {
                Next(0);
            } else if (std::chrono::steady_clock::now() - *proposed_ > std::chrono::seconds(2)) {
                if (++moves_ > 5)
                    Until(false, 0);
                else
                    GoTo(18);
            }
            break;
        case 20:
            Resumed();
            break;
        default:
            break;
        }
    }
    // Enter (or back), pressed where the page that follows is awaited.
    void Select(SDL_Scancode key = SDL_SCANCODE_RETURN) {
        Hold(key);
        selected_ = std::chrono::steady_clock::now();
    }
    // Whether the page a select opens has come; false meanwhile. A select
    // the page missed (a page back from another takes keys only once it has
    // appeared) is made again from step again.
    bool Arrived(bool cond, int again) {
        if (cond)
            return true;
        if (std::chrono::steady_clock::now() - selected_ > std::chrono::seconds(2)) {
            if (++selects_ > 5)
                Until(false, 0);
            else
                GoTo(again);
        }
        return false;
    }
    // Down the team options' rows until row has the focus; false meanwhile.
    bool ToRow(std::uint8_t row) {
        const GmenuControl* c = GMENU_GetSlotControls(0);
        const GmenuControl* focus = GMENU_GetFocus(0);
        return KeyUntil(c && focus && focus->parent == &c[2] && (focus->flags & GMFLAG_ID) == row,
                        SDL_SCANCODE_DOWN);
    }
    std::int32_t side_ = 0;
    std::uint8_t picked_ = 255;
    std::uint32_t before_ = 0;
    std::int32_t speedRow_ = 0;
    int selects_ = 0;
    std::chrono::steady_clock::time_point selected_;
    std::optional<std::chrono::steady_clock::time_point> proposed_;
};

// The joiner waits in the pause menu for the host's proposal to resume.
class PagesJoiner final : public JoinerSide {
    bool Heard(const CInGameChat* chat) override {
        return Shows(chat, std::string("host ") + Text(769));
    }
};

class OnlinePause : public WindowTreeTest {
protected:
    // One side in a child process: what it saw, its ticks and its failed
    // step go to file (a side that cannot make a window writes "skipped").
    template <class HostScript, class JoinerScript>
    pid_t Play(int online, int port, const std::string& name) {
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child != 0)
            return child;
        const std::string out = user / (name + ".txt");
        if (!std::freopen((user / (name + ".log")).c_str(), "w", stderr))
            _exit(4);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("HOME", user.path().c_str(), 1);
        if (online == 2)
            sleep(1); // the host listens first
        std::filesystem::current_path(Tree());
        HeadlessRun run =
            WindowTreeTest::Windowed(testsupport::GeneratedSetup(11, false), 4, kTicks, false);
        run.fixedFrameClock = false; // the lockstep paces the frames
        run.online = online;
        run.host = "127.0.0.1";
        run.port = port;
        run.hashPath = user / (name + ".bin");
        HostScript host;
        JoinerScript joiner;
        Side& side = online == 1 ? static_cast<Side&>(host) : joiner;
        SHELL_SetHeadlessObserver(&side);
        const HeadlessResult& r = SHELL_PlayHeadless(run);
        std::fflush(nullptr);
        const std::string log = ReadAll(user / (name + ".log"));
        if (log.find("--window: no OpenGL window can be made") != std::string::npos) {
            std::ofstream(out) << "skipped\n";
            _exit(0);
        }
        std::ofstream(out) << "ticks " << r.ticks << "\nfailed " << side.failedStep << '\n'
                           << side.seen.str() << side.log;
        std::fflush(nullptr);
        _exit(0);
    }

    // What the host and the joiner saw.
    struct Pair {
        std::string host, join;
    };
    // Plays the host and the joiner against each other and checks what
    // every such match shows: both scripts ran through, both sides played
    // to the limit and played alike. Skips the test where no window can be
    // made.
    template <class HostScript, class JoinerScript> void PlayPair(Pair* seen) {
        const int port = testsupport::FreeLoopbackPorts(3);
        const pid_t h = Play<HostScript, JoinerScript>(1, port, "host");
        ASSERT_GT(h, 0);
        const pid_t j = Play<HostScript, JoinerScript>(2, port, "join");
        ASSERT_GT(j, 0);
        int status = 0;
        ASSERT_EQ(waitpid(j, &status, 0), j);
        ASSERT_EQ(waitpid(h, &status, 0), h);
        seen->host = ReadAll(user / "host.txt");
        seen->join = ReadAll(user / "join.txt");
        if (seen->host == "skipped\n" || seen->join == "skipped\n")
            GTEST_SKIP() << "no OpenGL window";
        std::printf("host:\n%s\njoiner:\n%s\n", seen->host.c_str(), seen->join.c_str());
        EXPECT_NE(seen->host.find("failed -1\n"), std::string::npos) << ReadAll(user / "host.log");
        EXPECT_NE(seen->join.find("failed -1\n"), std::string::npos) << ReadAll(user / "join.log");
        EXPECT_NE(seen->host.find("ticks " + std::to_string(kTicks) + "\n"), std::string::npos);
        EXPECT_NE(seen->join.find("ticks " + std::to_string(kTicks) + "\n"), std::string::npos);
        const std::string a = ReadAll(user / "host.bin");
        EXPECT_EQ(a.size(), std::size_t(kTicks) * HEADLESS_RECORDSIZE);
        EXPECT_TRUE(a == ReadAll(user / "join.bin")) << "the two sides played alike";
    }
};

TEST_F(OnlinePause, BothSidesPauseTogetherAndGoOnOnceBothResume) {
    Pair seen;
    PlayPair<Host, Joiner>(&seen);
    if (IsSkipped() || HasFatalFailure())
        return;
    const std::string &host = seen.host, &join = seen.join;
    // Both paused on the same tick with the same menu.
    auto line = [](const std::string& text, const std::string& key) {
        const std::size_t at = text.find(key + " ");
        return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
    };
    EXPECT_FALSE(line(host, "paused").empty());
    EXPECT_EQ(line(host, "paused"), line(join, "paused"));
    EXPECT_EQ(line(host, "entries"), line(join, "entries"));
    EXPECT_EQ(line(host, "chat"), "chat 1") << "online the footer is the chat";
    // Resume asked the other side: the first entry waits, the others are
    // off; asked again it was withdrawn and every entry came back.
    const std::string entries = line(host, "entries");
    const int others = int(std::count(entries.begin(), entries.end(), ' ')) - 1;
    EXPECT_EQ(line(host, "proposed"), "proposed 369 0/" + std::to_string(others));
    EXPECT_EQ(line(host, "withdrawn"),
              "withdrawn 377 " + std::to_string(others) + "/" + std::to_string(others));
    EXPECT_EQ(line(host, "held"), "held 1") << "one side's resume does not resume";
    EXPECT_EQ(line(host, "sent"), "sent 1");
    EXPECT_NE(line(join, "rows").find("|host: hi"), std::string::npos) << line(join, "rows");
    EXPECT_EQ(line(join, "notice"), "notice 1") << "the host's proposal is told in the chat";
    EXPECT_EQ(line(join, "held"), "held 1");
    EXPECT_EQ(line(host, "resumed"), "resumed 1");
    EXPECT_EQ(line(join, "resumed"), "resumed 1");
}

// A line of what a side saw: the one that starts with key and a blank.
std::string Line(const std::string& text, const std::string& key) {
    const std::size_t at = text.find('\n' + key + ' ');
    return at == std::string::npos ? std::string()
                                   : text.substr(at + 1, text.find('\n', at + 1) - at - 1);
}

// The line without its first n words.
std::string After(const std::string& line, int n) {
    std::size_t at = 0;
    for (int i = 0; i < n && at != std::string::npos; ++i)
        at = line.find(' ', at + (i > 0));
    return at == std::string::npos ? std::string() : line.substr(at + 1);
}

TEST_F(OnlinePause, TheHostsTeamAndRulesPagesReachBothSidesMatchOnOneTick) {
    Pair seen;
    PlayPair<PagesHost, PagesJoiner>(&seen);
    if (IsSkipped() || HasFatalFailure())
        return;
    const std::string &host = seen.host, &join = seen.join;
    EXPECT_EQ(Line(host, "paused"), Line(join, "paused"));
    const std::string side = After(Line(host, "side"), 1);
    ASSERT_TRUE(side == "0" || side == "1") << host;
    const std::string other = side == "0" ? "1" : "0";
    EXPECT_EQ(Line(host, "options"), "options 1 1") << "the side a person plays, editable";
    EXPECT_EQ(Line(host, "picked"), "picked 1") << "the first line's first slot took him";
    EXPECT_EQ(Line(host, "held"), "held 1") << "the pages run no tick";

    // The table the page sent, on one tick after the pause on both sides.
    const std::string lines = Line(host, "lines" + side);
    ASSERT_FALSE(lines.empty()) << "the line table never reached the host's match";
    EXPECT_EQ(lines, Line(join, "lines" + side));
    EXPECT_EQ(After(lines, 2), After(Line(host, "sent lines" + side), 2));
    EXPECT_GT(std::stoul(After(lines, 1)), std::stoul(After(Line(host, "paused"), 1)));
    // The strategy word, and the first line's play the coach took from it,
    // likewise.
    const std::string strategy = Line(host, "strategy" + side);
    ASSERT_FALSE(strategy.empty()) << "the strategy never reached the host's match";
    EXPECT_EQ(strategy, Line(join, "strategy" + side));
    EXPECT_EQ(After(strategy, 2), After(Line(host, "sent strategy" + side), 2));
    EXPECT_EQ(After(strategy, 1).substr(0, After(strategy, 1).find(' ')),
              After(lines, 1).substr(0, After(lines, 1).find(' ')))
        << "both pages' commands on the tick after the resume";
    // The rules page may change rules in a match between two machines: the
    // changed word reaches both sides on that tick too, and both run the
    // game speed the tuning takes from it from then on. (Other commands of
    // the tick re-apply the tuning as well: that the rules' own command does
    // is shown where it is applied alone.)
    EXPECT_EQ(Line(host, "rulespage"), "rulespage 1 1") << "editable, its first row focused";
    const std::string rules = Line(host, "rules");
    ASSERT_FALSE(rules.empty()) << "the rules never reached the host's match";
    EXPECT_EQ(rules, Line(join, "rules"));
    EXPECT_EQ(After(rules, 2), After(Line(host, "sent rules"), 2));
    EXPECT_NE(After(rules, 2), After(Line(host, "live rules"), 2));
    const std::string speed = Line(host, "speed");
    ASSERT_FALSE(speed.empty()) << "the tuning was not applied again";
    EXPECT_EQ(speed, Line(join, "speed"));
    EXPECT_NE(After(speed, 2), After(Line(host, "live speed"), 2));
    const auto tickOf = [](const std::string& line) {
        return After(line, 1).substr(0, After(line, 1).find(' '));
    };
    EXPECT_EQ(tickOf(speed), tickOf(rules)) << "the new speed from the rules' tick on";
    EXPECT_EQ(tickOf(rules), tickOf(lines)) << "all pages' commands on one tick";
    EXPECT_TRUE(Line(host, "lines" + other).empty() && Line(join, "lines" + other).empty());
    EXPECT_TRUE(Line(host, "strategy" + other).empty() && Line(join, "strategy" + other).empty());
    EXPECT_EQ(Line(host, "resumed"), "resumed 1");
    EXPECT_EQ(Line(join, "resumed"), "resumed 1");
}

} // namespace
