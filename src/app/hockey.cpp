// Process entry of the game: one instance only, the command line as one
// blank-separated text cut into the argument vector, then the main routine.
#include "cmn/audio/soundevent.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/shell/cmdline.h"
#include "cmn/shell/loop/headless.h"
#include "cmn/shell/loop/leagueservice.h"
#include "cmn/shell/loop/shellmain.h"
#include "lib/platform/input/singleinstance.h"
#include "sys/browser_chromium.h"
#include "sys/browser_host.h"
#include "sys/cp1252.h"
#include "sys/stopsignal.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: hockey --headless|--window (--setup F | --league T:NAME --game N [--one-period])\n"
    "              --seed S [options]\n"
    "       hockey --headless --commissioner T:NAME --host PORT [--clients N]\n"
    "       hockey --headless --league-client T:NAME --join HOST:PORT STEP...\n"
    "       hockey              (the front end)\n"
    "       hockey --help\n"
    "\n"
    "Plays one match, from inside the content tree (hockey-content FOLDER writes it;\n"
    "./dev run writes build/release/content), and prints its result.\n"
    "  --headless             no window, sound or GPU\n"
    "  --window               in an SDL window through OpenGL (HOCKEY_AUDIO=sdl to hear\n"
    "                         it); a side the set-up gives a person is played with the\n"
    "                         keyboard or a pad\n"
    "  --setup F              the match set-up block F (setupgen F [--home keyboard])\n"
    "  --league T:NAME        a saved league of type 1-20, in the user's folder\n"
    "  --game N               the league's game N; --one-period plays only its first\n"
    "  --seed S               the match's seed, 0 to 4294967295\n"
    "  --unpaced              ticks as fast as they compute (30 a second otherwise)\n"
    "  --max-ticks N          end an unfinished match after N ticks (exit status 3)\n"
    "  --hashes H             write the per-tick hash stream to the file H\n"
    "  --no-replay            record no replays\n"
    "  --display-poses        pose every figure every frame, as a scene would\n"
    "  --audio-capture F      with --unpaced: what is heard to the WAV file F\n"
    "  --host PORT            play the home side online, hosting on PORT and PORT+1\n"
    "  --join HOST:PORT       play the away side, joining the host at HOST:PORT\n"
    "  --size WxH             the window's size (800x600)\n"
    "  --no-draw              skip each frame's render step\n"
    "  --frames-per-tick N    with --unpaced: N frames drawn a tick\n"
    "  --frame-clock fixed    with --unpaced: each frame advances 1/(30 N) s exactly\n"
    "  --screenshot T:F       the frame after tick T to the PNG file F (up to 16);\n"
    "                         T+K:F the frame K frames after that one\n"
    "  --screenshot-lead N    draw only the N ticks' frames before each screenshot\n"
    "An online league without pages: --commissioner hosts the saved league of type\n"
    "10, 12, .., 20 to clients (--clients N: until N clients have come and gone);\n"
    "--league-client follows one as type 9, 11, .., 19 and takes its steps in order:\n"
    "  --download             the whole league from the commissioner\n"
    "  --update               send the games played here, fetch the results\n"
    "  --games                the games of the day that a free team may play\n"
    "  --checkout TEAM[:PW]   check the league's team TEAM out (PW: its password)\n"
    "  --checkin TEAM         check it back in\n"
    "Exit status: 0 the match reached its end (or its window was closed), 1 an output\n"
    "could not be written or a league game was not recorded, 2 bad input, a content\n"
    "file missing or damaged, no window or no peer, 3 --max-ticks came first or the\n"
    "match was left undecided from the pause menu (0 when it was decided). A league\n"
    "service: 0 every step done, 1 a step refused or failed, 2 no league or session.\n"
    "\n"
    "With no arguments hockey shows its front end in chromium (HOCKEY_BROWSER=headless\n"
    "runs it without a display). To play the home side with the keyboard (the keys\n"
    "are in README.md), from the repository root:\n"
    "  ./dev run\n"
    "  build/release/tools/setupgen/setupgen build/release/play.gd --home keyboard\n"
    "  ./dev run --window --setup ../play.gd --seed 1\n";

bool fail(const char* text, const char* detail = "") {
    std::fprintf(stderr, "hockey - %s%s\n", text, detail);
    return false;
}

int refuse(const char* text, const char* detail) {
    fail(text, detail);
    return -1;
}

// A 32-bit unsigned decimal number, digits only.
bool parseSeed(const char* text, std::uint32_t* seed) {
    if (*text == '\0' || std::strlen(text) > 10 ||
        std::strspn(text, "0123456789") != std::strlen(text))
        return false;
    const unsigned long long value = std::strtoull(text, nullptr, 10);
    if (value > 0xFFFFFFFFull)
        return false;
    *seed = std::uint32_t(value);
    return true;
}

// The hash stream and the audio capture go to a new or regular file that is
// not the set-up block: a FIFO or device would block or swallow it, and the
// set-up file would be replaced.
bool outputWritable(const std::string& option, const char* path, const char* setup) {
    struct stat st {};
    if (stat(path, &st) != 0) {
        // Made by the run, in a folder that must be there now: a missing
        // folder would fail only once the match has been played.
        const int error = errno;
        const std::string file = path;
        const std::size_t slash = file.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "."
                                   : slash == 0               ? "/"
                                                              : file.substr(0, slash);
        int why = error;
        if (error == ENOENT) {
            struct stat in {};
            if (stat(folder.c_str(), &in) != 0)
                why = errno;
            else if (!S_ISDIR(in.st_mode))
                why = ENOTDIR;
            else
                return true;
        }
        return fail((option + ": cannot be made: ").c_str(),
                    (file + ": " + std::strerror(why)).c_str());
    }
    if (!S_ISREG(st.st_mode))
        return fail((option + ": not a regular file: ").c_str(), path);
    struct stat in {};
    if (stat(setup, &in) == 0 && in.st_dev == st.st_dev && in.st_ino == st.st_ino)
        return fail((option + ": names the set-up file: ").c_str(), path);
    return true;
}

// One run writes at most this many screenshots.
constexpr std::size_t kMostScreenshots = 16;
// How many frames after its tick a screenshot may be taken (a minute's at 60
// a second).
constexpr std::uint32_t kMostShotFrames = 3600;

// The presentation options of a match run: --window, --size WxH, --no-draw,
// --frames-per-tick N, --frame-clock fixed, --screenshot T:F (again for each
// further screenshot) and --screenshot-lead N. 1 when arg
// was one of them (i advanced past its value), 0 when not, -1 (with a
// message) on a bad value.
int parsePresentation(int argc, char** argv, int* i, HeadlessRun* run) {
    const std::string arg = argv[*i];
    const bool valued = arg == "--size" || arg == "--frames-per-tick" || arg == "--frame-clock" ||
                        arg == "--screenshot" || arg == "--screenshot-lead";
    if (valued && *i + 1 >= argc)
        return refuse("missing value after ", argv[*i]);
    if (arg == "--window") {
        run->window = true;
    } else if (arg == "--no-draw") {
        run->draw = false;
    } else if (arg == "--size") {
        const std::string value = argv[++*i];
        const std::size_t x = value.find('x');
        std::uint32_t w = 0, h = 0;
        if (x == std::string::npos || !parseSeed(value.substr(0, x).c_str(), &w) ||
            !parseSeed(value.substr(x + 1).c_str(), &h) || w < 64 || h < 48 || w > 8192 || h > 8192)
            return refuse("--size: not a size WxH from 64x48 to 8192x8192: ", argv[*i]);
        run->width = int(w);
        run->height = int(h);
    } else if (arg == "--frames-per-tick") {
        if (!parseSeed(argv[++*i], &run->framesPerTick) || run->framesPerTick < 1 ||
            run->framesPerTick > 60)
            return refuse("--frames-per-tick: not a number from 1 to 60: ", argv[*i]);
    } else if (arg == "--frame-clock") {
        if (std::strcmp(argv[++*i], "fixed") != 0)
            return refuse("--frame-clock: only \"fixed\" is known: ", argv[*i]);
        run->fixedFrameClock = true;
    } else if (arg == "--screenshot") {
        const std::string value = argv[++*i];
        const std::size_t colon = value.find(':');
        const std::size_t plus = value.find('+');
        const std::size_t tickEnd = plus < colon ? plus : colon;
        HeadlessRun::Screenshot shot;
        if (colon == std::string::npos ||
            !parseSeed(value.substr(0, tickEnd).c_str(), &shot.tick) || shot.tick == 0 ||
            (tickEnd < colon &&
             (!parseSeed(value.substr(plus + 1, colon - plus - 1).c_str(), &shot.frame) ||
              shot.frame > kMostShotFrames)) ||
            colon + 1 == value.size())
            return refuse("--screenshot: not a tick from 1, frames after it up to 3600 and a "
                          "file T[+K]:F: ",
                          argv[*i]);
        if (run->screenshots.size() >= kMostScreenshots)
            return refuse("--screenshot: more than 16 in one run: ", argv[*i]);
        shot.path = value.substr(colon + 1);
        run->screenshots.push_back(shot);
    } else if (arg == "--screenshot-lead") {
        if (!parseSeed(argv[++*i], &run->screenshotLead) || run->screenshotLead == 0)
            return refuse("--screenshot-lead: not a number of ticks from 1: ", argv[*i]);
    } else {
        return 0;
    }
    return 1;
}

// What the presentation options ask of each other and of the run.
bool checkPresentation(const HeadlessRun& run, const char* setup) {
    if (!run.window && (run.width != 800 || run.height != 600))
        return fail("--size goes with --window");
    if (run.framesPerTick > 1 && !run.unpaced)
        return fail("--frames-per-tick goes with --unpaced");
    if (run.fixedFrameClock && (!run.unpaced || run.online != 0 || !run.audioCapture.empty()))
        return fail("--frame-clock fixed goes with --unpaced, without --audio-capture or a peer");
    if (!run.screenshots.empty() && (!run.window || !run.draw))
        return fail("--screenshot goes with --window, and draws");
    if (run.screenshotLead > 0 && run.screenshots.empty())
        return fail("--screenshot-lead goes with --screenshot");
    for (std::size_t n = 0; n < run.screenshots.size(); ++n) {
        const std::string& path = run.screenshots[n].path;
        if (!outputWritable("--screenshot", path.c_str(), setup))
            return false;
        bool taken = path == run.hashPath || path == run.audioCapture;
        for (std::size_t m = 0; m < n; ++m)
            taken = taken || run.screenshots[m].path == path;
        if (taken)
            return fail("--screenshot: names another output: ", path.c_str());
    }
    return true;
}

// A league team index, 0..49.
bool parseTeam(const std::string& text, std::int32_t* team) {
    std::uint32_t n = 0;
    if (!parseSeed(text.c_str(), &n) || n > 49)
        return false;
    *team = std::int32_t(n);
    return true;
}

// hockey --headless --commissioner T:NAME --host PORT [--clients N], or
// hockey --headless --league-client T:NAME --join HOST:PORT STEP...; false
// (with a message) on anything else.
bool parseLeagueService(int argc, char** argv, LeagueServiceRun* run) {
    bool headless = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool valued = arg == "--commissioner" || arg == "--league-client" ||
                            arg == "--host" || arg == "--join" || arg == "--clients" ||
                            arg == "--checkout" || arg == "--checkin";
        if (valued && i + 1 >= argc)
            return fail("missing value after ", argv[i]);
        if (arg == "--headless") {
            headless = true;
        } else if (arg == "--commissioner" || arg == "--league-client") {
            HeadlessRun league;
            if (run->leagueType != 0 || !HEADLESS_ParseLeague(argv[++i], &league))
                return fail("--commissioner or --league-client: once, a league T:NAME: ", argv[i]);
            run->commissioner = arg == "--commissioner";
            run->leagueType = league.leagueType;
            run->leagueName = league.leagueName;
            // Hosted leagues have the even online types, joined ones the odd.
            if (run->leagueType < 9 || run->leagueType % 2 != (run->commissioner ? 0 : 1))
                return fail(run->commissioner ? "--commissioner: a league of type 10, 12, .., 20: "
                                              : "--league-client: a league of type 9, 11, .., 19: ",
                            argv[i]);
        } else if (arg == "--host" || arg == "--join") {
            const std::string value = argv[++i];
            const std::size_t colon = value.rfind(':');
            const std::string port = arg == "--host"              ? value
                                     : colon == std::string::npos ? std::string()
                                                                  : value.substr(colon + 1);
            std::uint32_t number = 0;
            if (run->port != 0 || !parseSeed(port.c_str(), &number) || number == 0 ||
                number > 65535)
                return fail("once, a port from 1 to 65535: ", argv[i]);
            run->port = int(number);
            if (arg == "--join") {
                run->host = value.substr(0, colon);
                if (run->host.empty() || run->host.size() > 15)
                    return fail("--join: not an address: ", argv[i]);
            }
        } else if (arg == "--clients") {
            std::uint32_t n = 0;
            if (!parseSeed(argv[++i], &n) || n > 1000)
                return fail("--clients: not a number from 0 to 1000: ", argv[i]);
            run->clients = int(n);
        } else if (arg == "--download" || arg == "--update" || arg == "--games") {
            LeagueServiceRun::Step step;
            step.kind = arg == "--download" ? LeagueServiceRun::Step::Download
                        : arg == "--update" ? LeagueServiceRun::Step::Update
                                            : LeagueServiceRun::Step::Games;
            run->steps.push_back(step);
        } else if (arg == "--checkout" || arg == "--checkin") {
            const std::string value = argv[++i];
            const std::size_t colon = value.find(':');
            LeagueServiceRun::Step step;
            step.kind = arg == "--checkout" ? LeagueServiceRun::Step::Checkout
                                            : LeagueServiceRun::Step::Checkin;
            if (!parseTeam(value.substr(0, colon), &step.team) ||
                (colon != std::string::npos &&
                 (arg == "--checkin" || value.size() - colon - 1 > 8)))
                return fail((arg + ": not a team 0-49 (and a password of at most 8): ").c_str(),
                            argv[i]);
            if (colon != std::string::npos)
                step.password = value.substr(colon + 1);
            run->steps.push_back(step);
        } else {
            fail("unknown argument: ", argv[i]);
            std::fputs(kUsage, stderr);
            return false;
        }
    }
    if (!headless)
        return fail("a league service runs --headless");
    if (run->commissioner ? !run->host.empty() : run->host.empty())
        return fail(run->commissioner ? "--commissioner hosts with --host PORT"
                                      : "--league-client joins with --join HOST:PORT");
    if (run->port == 0)
        return fail("--commissioner needs --host PORT");
    if (run->commissioner && !run->steps.empty())
        return fail("the steps go with --league-client");
    if (!run->commissioner && run->clients != 0)
        return fail("--clients goes with --commissioner");
    if (!run->commissioner && run->steps.empty())
        return fail("--league-client needs a step: --download, --update, --games, --checkout "
                    "or --checkin");
    return true;
}

// hockey --headless|--window [--unpaced] (--setup F | --league T:NAME --game N
// [--one-period]) --seed S [--hashes H] [--display-poses] [--no-replay]
// [--max-ticks N] [--host PORT | --join HOST:PORT] [--audio-capture F]
// [presentation options]; false (with a message) on anything else.
bool parseHeadless(int argc, char** argv, HeadlessRun* run) {
    const char* setup = nullptr;
    const char* seed = nullptr;
    bool headless = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool valued = arg == "--setup" || arg == "--seed" || arg == "--hashes" ||
                            arg == "--max-ticks" || arg == "--host" || arg == "--join" ||
                            arg == "--league" || arg == "--game" || arg == "--audio-capture";
        if (valued && i + 1 >= argc)
            return fail("missing value after ", argv[i]);
        if (arg == "--headless") {
            headless = true;
            continue;
        }
        if (const int presentation = parsePresentation(argc, argv, &i, run); presentation != 0) {
            if (presentation < 0)
                return false;
            continue;
        }
        if (arg == "--unpaced")
            run->unpaced = true;
        else if (arg == "--display-poses")
            run->displayPoses = true;
        else if (arg == "--no-replay")
            run->replay = false;
        else if (arg == "--one-period")
            run->onePeriod = true;
        else if (arg == "--league") {
            if (!HEADLESS_ParseLeague(argv[++i], run))
                return fail("--league: not a league type 1-20 and name T:NAME: ", argv[i]);
        } else if (arg == "--game") {
            std::uint32_t game = 0;
            if (!parseSeed(argv[++i], &game) || game > 100000)
                return fail("--game: not a game number: ", argv[i]);
            run->leagueGame = int(game);
        } else if (arg == "--setup")
            setup = argv[++i];
        else if (arg == "--seed")
            seed = argv[++i];
        else if (arg == "--hashes")
            run->hashPath = argv[++i];
        else if (arg == "--audio-capture")
            run->audioCapture = argv[++i];
        else if (arg == "--max-ticks") {
            if (!parseSeed(argv[++i], &run->maxTicks))
                return fail("--max-ticks: not a number: ", argv[i]);
        } else if (arg == "--host" || arg == "--join") {
            if (run->online != 0)
                return fail("only one of --host and --join: ", argv[i]);
            std::string value = argv[++i];
            std::size_t colon = value.rfind(':');
            std::string port = arg == "--host"              ? value
                               : colon == std::string::npos ? std::string()
                                                            : value.substr(colon + 1);
            std::uint32_t number = 0;
            if (!parseSeed(port.c_str(), &number) || number == 0 || number > 65535)
                return fail("not a port from 1 to 65535: ", argv[i]);
            run->online = arg == "--host" ? 1 : 2;
            run->port = int(number);
            if (arg == "--join") {
                run->host = value.substr(0, colon);
                if (run->host.empty() || run->host.size() > 15)
                    return fail("--join: not an address: ", argv[i]);
            }
        } else {
            fail("unknown argument: ", argv[i]);
            std::fputs(kUsage, stderr);
            return false;
        }
    }
    if (!run->window && !headless)
        return fail("a match is played --headless or in a --window: say which");
    const bool league = !run->leagueName.empty();
    if (league == (setup != nullptr))
        return fail("--headless needs --setup F or --league T:NAME, one of them");
    if (league != (run->leagueGame >= 0))
        return fail("--game N goes with --league, and --league needs it");
    if (run->onePeriod && !league)
        return fail("--one-period goes with --league");
    if (!seed)
        return fail("--headless needs --seed S");
    if (!parseSeed(seed, &run->seed))
        return fail("--seed: not a number from 0 to 4294967295: ", seed);
    if (!run->hashPath.empty() &&
        !outputWritable("--hashes", run->hashPath.c_str(), setup ? setup : ""))
        return false;
    if (!run->audioCapture.empty()) {
        // Stepped by the match: a paced or online run keeps real time.
        if (!run->unpaced || run->online != 0)
            return fail("--audio-capture goes with --unpaced, alone");
        if (!outputWritable("--audio-capture", run->audioCapture.c_str(), setup ? setup : ""))
            return false;
        if (run->audioCapture == run->hashPath)
            return fail("--audio-capture: names the hash stream: ", run->hashPath.c_str());
    }
    if (!checkPresentation(*run, setup ? setup : ""))
        return false;
    if (league)
        return true;
    auto data = std::make_shared<GameData>();
    std::string why;
    if (!HEADLESS_ReadSetup(setup, data.get(), &why))
        return fail(why.c_str());
    run->setup = std::move(data);
    return true;
}

// A team's short name for the end line: UTF-8, on one line.
std::string printableName(const std::string& name, const char* otherwise) {
    std::string out = sys::utf8_from_cp1252(name.c_str());
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return out.empty() ? otherwise : out;
}

// "Final: <away> 0, <home> 1 (3rd period)", "(OT)" or "(SO)"; a match that
// did not reach its end is "Unfinished" with the time left in its period.
std::string resultText(const HeadlessResult& r) {
    static const char* const kOrdinal[] = {"1st", "2nd", "3rd"};
    char when[48];
    if (r.shootout)
        std::snprintf(when, sizeof when, "SO");
    else if (r.period == 3)
        std::snprintf(when, sizeof when, "OT");
    else if (r.period > 3 && r.period < 100)
        std::snprintf(when, sizeof when, "%dOT", r.period - 2);
    else if (r.period >= 0 && r.period < 3)
        std::snprintf(when, sizeof when, "%s period", kOrdinal[r.period]);
    else
        std::snprintf(when, sizeof when, "period %d", r.period);
    std::string text = r.gameOver ? "Final: " : "Unfinished: ";
    text += printableName(r.names[1], "Away") + " " + std::to_string(r.goals[1]) + ", " +
            printableName(r.names[0], "Home") + " " + std::to_string(r.goals[0]) + " (" + when;
    if (!r.gameOver && !r.shootout && r.secondsLeft >= 0) {
        char left[32];
        std::snprintf(left, sizeof left, ", %d:%02d left", r.secondsLeft / 60, r.secondsLeft % 60);
        text += left;
    }
    return text + ")";
}

int runHeadless(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--commissioner") == 0 ||
            std::strcmp(argv[i], "--league-client") == 0) {
            LeagueServiceRun service;
            return parseLeagueService(argc, argv, &service) ? SHELL_RunLeagueService(service) : 2;
        }
    HeadlessRun run;
    if (!parseHeadless(argc, argv, &run))
        return 2;
    // Headless: no window, audio or GPU; windowed: the OpenGL backend.
    const HeadlessResult& r = SHELL_PlayHeadless(run);
    // The result as people read it, then the figures tools read.
    std::printf("%s score %d-%d shots %d-%d ticks %u final %016" PRIx64
                " state %d period %d clock %d\n",
                resultText(r).c_str(), r.goals[0], r.goals[1], r.shots[0], r.shots[1], r.ticks,
                r.finalHash, r.state, r.period, r.secondsLeft);
    if (!run.leagueName.empty())
        std::printf("league %s\n", r.recorded ? "recorded" : "not recorded");
    // An online match that could not go on (a lost peer, a desync).
    if (r.onlineFault[0]) {
        std::fprintf(stderr, "hockey - %s\n", r.onlineFault);
        return 2;
    }
    if (r.streamFault) {
        std::fprintf(stderr, "hockey - --hashes: the hash stream could not be written\n");
        return 1;
    }
    // Closing the window (or a stop signal) ends the match and the program.
    if (r.stopped && !r.gameOver) {
        std::fprintf(stderr, "hockey - the match was stopped before game over\n");
        return 0;
    }
    if (r.captureFault) {
        std::fprintf(stderr, "hockey - --audio-capture: the capture could not be written\n");
        return 1;
    }
    if (r.leftStatus >= 0 && !r.gameOver) {
        std::fprintf(stderr, "hockey - the match was left from the pause menu\n");
        return r.leftStatus;
    }
    if (r.capped) {
        std::fprintf(stderr, "hockey - the match did not reach game over in %u ticks\n", r.ticks);
        return 3;
    }
    if (!r.gameOver) {
        std::fprintf(stderr, "hockey - the match ended before game over\n");
        return 1;
    }
    // A finished league game whose result did not reach the league is lost.
    if (!run.leagueName.empty() && !r.recorded) {
        std::fprintf(stderr, "hockey - the league game's result was not recorded\n");
        return 1;
    }
    return 0;
}

// HOCKEY_FRONTEND gives the front end a script: "match:N" plays a match of
// N frames, "game" one to its end, "league:K:ID[:N]" a person's game of today
// in a saved league, "quit" ends the program. Without a browser
// (HOCKEY_BROWSER unset) scripted pages stand in for the real ones.
std::vector<sys::BrowserRequest> frontEndScript() {
    const char* script = std::getenv("HOCKEY_FRONTEND");
    std::vector<sys::BrowserRequest> requests;
    if (script && !sys::ScriptedBrowserHost::Parse(script, &requests)) {
        std::fprintf(stderr, "hockey - HOCKEY_FRONTEND: expected \"match:N\", \"game\", "
                             "\"league:K:ID[:N]\" and \"quit\" words\n");
        std::exit(1);
    }
    return requests;
}

// The front end's pages in chromium and the matches they ask for in a window;
// HOCKEY_FRONTEND's words are then pressed on the pages' buttons. 1 when the
// browser cannot be started or went away.
int runFrontEnd(std::vector<sys::BrowserRequest> script) {
    sys::ChromiumOptions options;
    std::string why;
    if (!sys::chromium_options_from_environment(&options, &why)) {
        fail(why.c_str());
        return 1;
    }
    HeadlessRun run;
    run.exhibition = true;
    run.seed = std::uint32_t(std::time(nullptr));
    // The first match's frame after tick 100 beside the pages' pictures.
    if (!options.shots.empty())
        run.screenshots.push_back({100, options.shots + "/match.png"});
    // A match's first frames load it: a scripted match counts its length in
    // ticks here, the first match word's for each.
    for (sys::BrowserRequest& word : script) {
        if (word.kind == sys::BrowserRequest::StartMatch && run.maxTicks == 0)
            run.maxTicks = std::uint32_t(word.frames);
        // A match the pages start themselves (an online one): "ticks:N".
        if (word.kind == sys::BrowserRequest::PageStep && word.step.rfind("ticks:", 0) == 0 &&
            run.maxTicks == 0)
            run.maxTicks = std::uint32_t(std::atoi(word.step.c_str() + 6));
        word.frames = 0;
    }
    options.script = std::move(script);
    sys::ChromiumBrowserHost host(std::move(options));
    if (!host.Connect())
        return 1; // it said why
    const HeadlessResult& r = SHELL_PlayFrontEnd(run, &host);
    if (r.ticks > 0)
        std::printf("last match teams: %s - %s\n", r.names[0].c_str(), r.names[1].c_str());
    if (r.ticks > 0)
        std::printf("last match: score %d-%d shots %d-%d ticks %u\n", r.goals[0], r.goals[1],
                    r.shots[0], r.shots[1], r.ticks);
    if (r.ticks > 0)
        std::printf("last match clock: period %d, %d seconds left\n", r.period, r.secondsLeft);
    // The first sounds of the run (the menus' before a match's), by number.
    const AudioSoundEventLog& sounds = AUDIO_SoundEventLog();
    std::printf("first sounds:");
    for (int i = 0; i < sounds.count; ++i)
        std::printf(" %d", int(sounds.entries[i][0]));
    std::printf("\n");
    // An online match that could not go on (a lost peer, a desync).
    if (r.onlineFault[0])
        std::fprintf(stderr, "hockey - %s\n", r.onlineFault);
    return host.Failure() ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    sys::stop_signals_install();
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    // A match run from the command line is a batch run: it shows no front
    // end to raise, so it does not take the single instance.
    if (argc > 1)
        return runHeadless(argc, argv);
    // A refused script ends the process before it holds the instance.
    std::vector<sys::BrowserRequest> script = frontEndScript();
    const bool browser = std::getenv("HOCKEY_BROWSER") || !std::getenv("HOCKEY_FRONTEND");
    if (!SINGLEINSTANCE_check("ZRV\xAE 2004", false))
        return 0;
    if (argc == 1 && browser)
        return runFrontEnd(std::move(script));
    std::unique_ptr<sys::ScriptedBrowserHost> host;
    if (std::getenv("HOCKEY_FRONTEND"))
        host = std::make_unique<sys::ScriptedBrowserHost>(std::move(script));
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back('\0');
    char* args[SHELL_MAXARGS];
    int count = SHELL_SplitCommandLine(buffer.data(), args);
    sys::set_browser_host(host.get());
    int result = SHELL_Main(count, args);
    sys::set_browser_host(nullptr);
    if (result == 0 && host && host->unrecorded) {
        std::fprintf(stderr, "hockey - the league game's result was not recorded\n");
        return 1;
    }
    return result;
}
