// matchstats --setup F [--count N] [--first S] [--jobs J] [--max-ticks T]
// Plays N headless matches (seeds S, S+1, ...) from one set-up, J at a time,
// each in its own process, and prints per team per game the statistics of
// each match, their totals and rates, and every broken invariant with seed
// and tick. Run it from inside the content tree, as the game is.
// matchstats --league T:NAME [--one-period] [--count N] [--first S] ...
// plays the saved league's games S, S+1, ... (seed S for game S) as the game
// sets them up: each match records its result in a copy of the user's
// folder of its own, so the league itself stays as it was.
#include "matchstats/watch.h"

#include "cmn/gameinterface/gamedata.h"
#include "cmn/shell/loop/headless.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Indexed by breach kind in the report, so the order has to follow the INV_ values. An extra name
// doesn't compile, but a missing one leaves a null pointer at the end that printf would be handed.
const char* const kInvariantNames[INV_KINDS] = {"non-finite position or velocity",
                                                "skater outside the boards",
                                                "loose puck still",
                                                "match without game over",
                                                "shoot-out without end",
                                                "clock out of order",
                                                "period out of order",
                                                "score out of order"};

// Takes plain decimal digits, so the signs and leading blanks that strtoul would accept are turned
// down. At most nine digits keeps the value within 999999999, inside 32 bits, so no overflow check
// is needed; on failure out is left as it was.
bool number(const char* text, std::uint32_t* out) {
    if (!*text || std::strspn(text, "0123456789") != std::strlen(text) || std::strlen(text) > 9)
        return false;
    *out = std::uint32_t(std::strtoul(text, nullptr, 10));
    return true;
}

// A league game records its result in the league: the child plays it over a
// copy of the user's folder, removed afterwards. Empty when none was made.
std::string privateUserFolder() {
    // Without this variable there is no folder to copy and the match isn't played, as the caller
    // ends the child on an empty return.
    const char* home = std::getenv("XDG_DATA_HOME");
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / "matchstats-XXXXXX");
    // mkdtemp replaces the six X's in place, so folder points into pattern; the return makes a
    // separate string from it.
    char* folder = pattern.data();
    if (!home || error || !mkdtemp(folder))
        return "";
    std::filesystem::copy(home, folder, std::filesystem::copy_options::recursive, error);
    if (error) {
        std::filesystem::remove_all(folder, error);
        return "";
    }
    // Runs in the child after fork, so the parent and the other children keep the original folder.
    // It has to come before the match starts.
    setenv("XDG_DATA_HOME", folder, 1);
    return folder;
}

// The child: one match, its figures written whole to the pipe.
[[noreturn]] void playOne(int fd, const HeadlessRun& base, std::uint32_t seed) {
    // The game's own output stays out of the report.
    if (std::FILE* quiet = std::freopen("/dev/null", "w", stdout))
        (void)quiet;
    HeadlessRun run = base;
    run.unpaced = true;
    run.seed = seed;
    std::string folder;
    if (!run.leagueName.empty()) {
        // In a league the seed doubles as the game number. The first seed and the count each stop
        // at 999999999, so the largest seed is 1999999997 and fits an int.
        run.leagueGame = int(seed);
        folder = privateUserFolder();
        if (folder.empty())
            _exit(1);
    }
    MatchWatch watch(seed);
    SHELL_SetHeadlessObserver(&watch);
    const HeadlessResult& r = SHELL_PlayHeadless(run);
    SHELL_SetHeadlessObserver(nullptr);
    if (!folder.empty()) {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
    // The watch gathered the figures during play; the end state comes from the run's result. A
    // match that stopped without game over is also recorded as a breach, with handle -1 so that
    // the report names no player for it.
    MatchFigures& f = watch.Figures();
    f.ticks = r.ticks;
    f.finalHash = r.finalHash;
    f.gameOver = r.gameOver;
    if (!r.gameOver)
        watch.Breached(INV_NOEND, r.ticks, -1, 0);
    // The figures cross the pipe as raw memory. That works because both ends are the same forked
    // program with the same layout, and it holds only while MatchFigures has no pointers or owning
    // members.
    const char* p = reinterpret_cast<const char*>(&f);
    std::size_t left = sizeof f;
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n <= 0)
            _exit(1);
        p += n;
        left -= std::size_t(n);
    }
    // _exit skips the exit handlers and stdio buffers inherited from the parent; collect needs the
    // zero status to accept the figures.
    _exit(0);
}

struct Child {
    pid_t pid;
    int fd;
    std::uint32_t seed;
};

// Reads until the struct is full or the pipe ends, then closes the pipe and reaps the child. The
// figures count only if they came whole and the child exited with 0; on false, out may be partly
// overwritten and must not be used.
bool collect(const Child& c, MatchFigures* out) {
    char* p = reinterpret_cast<char*>(out);
    std::size_t got = 0;
    while (got < sizeof *out) {
        const ssize_t n = read(c.fd, p + got, sizeof *out - got);
        if (n <= 0)
            break;
        got += std::size_t(n);
    }
    close(c.fd);
    int status = 0;
    // Waiting comes after reading: a child blocked on a full pipe would never exit if the parent
    // waited first.
    waitpid(c.pid, &status, 0);
    return got == sizeof *out && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Gives 0 instead of dividing by zero, as for a team without a shot.
double ratio(double a, double b) {
    return b > 0 ? a / b : 0;
}

// Prints two rows, with the match-wide end text on team 0's row only. The save rate sets a team's
// saves against the other team's goals: 27 saves and 3 goals against give 27 / 30 = 0.900. The
// shoot-out flag is tested before overtime, so SO shows if both are set.
void printMatch(const MatchFigures& f) {
    char end[48];
    std::snprintf(end, sizeof end, "%s ticks %u hash %016llx",
                  f.shootout   ? "SO"
                  : f.overtime ? "OT"
                               : "--",
                  f.ticks, static_cast<unsigned long long>(f.finalHash));
    for (int t = 0; t < 2; ++t) {
        const TeamFigures& m = f.team[t];
        const TeamFigures& o = f.team[1 - t];
        std::printf("%6u %4d %5d %5d %5d %6.3f %5.1f%% %3d/%-3d %4d %4d %4d %3d %4d/%-3d %4d/%-3d "
                    "%4d/%-4d %s\n",
                    f.seed, t, m.goals, m.shots, m.saves, ratio(m.saves, m.saves + o.goals),
                    100 * ratio(m.goals, m.shots), m.faceoffsWon, f.faceoffs, m.hits, m.heavyHits,
                    m.penalties, m.powerPlays, m.icingsWhistled, f.icingsRaised, m.offsidesWhistled,
                    f.offsidesRaised, m.passesReceived, m.passes, t == 0 ? end : "");
    }
}

// Line changes, ice time by line (the set-up's forward lines and defence
// pairs, as a share of the live ticks) and body checks, per team per game.
void printShiftsAndChecks(const std::map<std::uint32_t, MatchFigures>& done) {
    // Ice-time shares are worked out per match and then averaged, so a short match weighs as much
    // as a long one. With no matches the divisor is 1 and the averages come out as 0.
    const double games = done.empty() ? 1 : double(done.size());
    double changes[2] = {}, stoppage[2] = {}, thrown[2] = {}, landed[2] = {}, called[2] = {};
    double ppGoals[2] = {};
    double forwards[2][4] = {}, defence[2][3] = {}, played = 0;
    double most = 0;
    std::uint32_t mostSeed = 0;
    int mostPlayer = -1, fewest = 18, overHalf = 0;
    for (const auto& [seed, f] : done) {
        const double live = f.liveTicks ? double(f.liveTicks) : 1;
        for (int t = 0; t < 2; ++t) {
            const TeamFigures& m = f.team[t];
            changes[t] += m.lineChanges, stoppage[t] += m.stoppageLines;
            thrown[t] += m.checksThrown, landed[t] += m.bodyChecks, called[t] += m.checkPenalties;
            ppGoals[t] += m.powerPlayGoals;
            // Dividing by three turns a line's summed ticks into a share: three forwards with 9000
            // ticks each out of 36000 live give 27000 / 36000 / 3 = 0.25. Defence pairs are
            // divided by two in the same way.
            for (int l = 0; l < 4; ++l)
                forwards[t][l] += f.forwardLineTicks[t][l] / live / 3;
            for (int l = 0; l < 3; ++l)
                defence[t][l] += f.defencePairTicks[t][l] / live / 2;
            int skated = 0;
            for (int p = 0; p < 18; ++p) {
                // Each team has 20 slots in iceTicks, of which the first 18 are read, so player 3
                // of team 1 is at 23; that combined number is also what gets printed as the
                // player.
                const double v = f.iceTicks[t * 20 + p] / live;
                skated += v > 0;
                overHalf += v > 0.5;
                if (v > most)
                    most = v, mostSeed = seed, mostPlayer = t * 20 + p;
            }
            played += skated;
            fewest = skated < fewest ? skated : fewest;
        }
    }
    for (int t = 0; t < 2; ++t)
        std::printf("  team %d: line changes on the fly %.2f, other lines at stoppages %.2f; body "
                    "checks thrown %.2f, landed %.2f, penalties called on them %.2f; power-play "
                    "goals %.2f; ice time forward lines %.0f%% %.0f%% %.0f%% %.0f%%, defence pairs "
                    "%.0f%% %.0f%% %.0f%%\n",
                    t, changes[t] / games, stoppage[t] / games, thrown[t] / games,
                    landed[t] / games, called[t] / games, ppGoals[t] / games,
                    100 * forwards[t][0] / games, 100 * forwards[t][1] / games,
                    100 * forwards[t][2] / games, 100 * forwards[t][3] / games,
                    100 * defence[t][0] / games, 100 * defence[t][1] / games,
                    100 * defence[t][2] / games);
    // played adds up the skaters of both teams, hence the division by twice the games. fewest
    // starts at 18, which would mislead when nothing was played, so 0 is printed then.
    std::printf("ice time: skaters who played %.1f of 18 a side (fewest %d); the most one played "
                "%.0f%% of the live ticks (seed %u, player %d); above half: %d\n",
                played / (2 * games), done.empty() ? 0 : fewest, 100 * most, mostSeed, mostPlayer,
                overHalf);
}

} // namespace

// Checks the arguments, forks one child per seed with at most jobs open at once, collects the
// figures and prints the report. Returns 2 for bad arguments or an unreadable set-up, 1 if a pipe
// or fork fails, a match fails to report or an invariant broke, else 0.
int main(int argc, char** argv) {
    const char* setupPath = nullptr;
    std::uint32_t count = 1, first = 1, jobs = 1, maxTicks = 100000;
    HeadlessRun run;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--one-period") {
            run.onePeriod = true;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "matchstats - missing value after %s\n", argv[i]);
            return 2;
        }
        const char* v = argv[++i];
        bool ok = true;
        if (a == "--setup")
            setupPath = v;
        else if (a == "--league")
            ok = HEADLESS_ParseLeague(v, &run);
        else if (a == "--count")
            ok = number(v, &count) && count > 0;
        else if (a == "--first")
            ok = number(v, &first);
        else if (a == "--jobs")
            ok = number(v, &jobs) && jobs > 0;
        else if (a == "--max-ticks")
            ok = number(v, &maxTicks) && maxTicks > 0;
        else {
            std::fprintf(stderr, "matchstats - unknown argument: %s\n", a.c_str());
            return 2;
        }
        if (!ok) {
            std::fprintf(stderr, "matchstats - %s: not a value in range: %s\n", a.c_str(), v);
            return 2;
        }
    }
    const bool league = !run.leagueName.empty();
    // The negations make the pointer and the flag comparable: equal means both were given or
    // neither.
    if (!setupPath == !league) {
        std::fprintf(stderr, "matchstats - --setup F or --league T:NAME is needed, one of them\n");
        return 2;
    }
    if (run.onePeriod && !league) {
        std::fprintf(stderr, "matchstats - --one-period goes with --league\n");
        return 2;
    }
    run.maxTicks = maxTicks;
    if (!league) {
        auto setup = std::make_shared<GameData>();
        std::string why;
        if (!HEADLESS_ReadSetup(setupPath, setup.get(), &why)) {
            std::fprintf(stderr, "matchstats - %s\n", why.c_str());
            return 2;
        }
        // Read once before any fork, so the children inherit the parsed set-up and a bad file
        // stops the run before a match starts.
        run.setup = std::move(setup);
    }

    // Keyed by seed, so the report comes out in seed order whichever child finishes first.
    std::map<std::uint32_t, MatchFigures> done;
    std::vector<std::uint32_t> failed;
    std::vector<Child> running;
    std::uint32_t next = 0;
    // Starts children until jobs are open, then collects one and tops up again. With count 5 and
    // jobs 2, seeds 1 and 2 start, 1 is collected, 3 starts, 2 is collected, and so on; once next
    // reaches count the loop just drains running.
    while (next < count || !running.empty()) {
        while (next < count && running.size() < jobs) {
            int fds[2];
            if (pipe(fds) != 0) {
                std::perror("matchstats - pipe");
                return 1;
            }
            // Text still buffered here would be copied into the child and written a second time
            // when freopen flushes it there.
            std::fflush(stdout);
            const std::uint32_t seed = first + next++;
            const pid_t pid = fork();
            if (pid == 0) {
                close(fds[0]);
                playOne(fds[1], run, seed);
            }
            // The parent has to drop its write end before the next fork. While a copy of it stays
            // open, the read in collect would never see the end of the pipe if a child died early.
            close(fds[1]);
            if (pid < 0) {
                std::perror("matchstats - fork");
                return 1;
            }
            running.push_back({pid, fds[0], seed});
        }
        // The oldest first: seeds finish roughly in order.
        const Child c = running.front();
        running.erase(running.begin());
        // A fresh struct for each child, so a partial read is dropped with it and the seed goes to
        // failed.
        MatchFigures f;
        if (collect(c, &f))
            done[c.seed] = f;
        else
            failed.push_back(c.seed);
    }

    std::printf("  seed team goals shots saves  sv%%   sh%%   fo-won  hits  hvy pen  pp "
                "icing(wh/raised) offside(wh/raised) passes(recv/made) end\n");
    TeamFigures total[2];
    MatchFigures all;
    std::uint64_t ticks = 0, live = 0;
    int overtime = 0, shootout = 0;
    for (const auto& [seed, f] : done) {
        printMatch(f);
        ticks += f.ticks;
        live += f.liveTicks;
        overtime += f.overtime;
        shootout += f.shootout;
        all.faceoffs += f.faceoffs;
        all.icingsRaised += f.icingsRaised;
        all.icingsWavedOff += f.icingsWavedOff;
        all.offsidesRaised += f.offsidesRaised;
        all.offsidesCleared += f.offsidesCleared;
        for (int k = 0; k < INV_KINDS; ++k)
            all.breaches[k] += f.breaches[k];
        for (int t = 0; t < 2; ++t) {
            const TeamFigures& m = f.team[t];
            TeamFigures& s = total[t];
            s.goals += m.goals, s.shots += m.shots, s.saves += m.saves;
            s.faceoffsWon += m.faceoffsWon, s.hits += m.hits, s.heavyHits += m.heavyHits;
            s.penalties += m.penalties, s.powerPlays += m.powerPlays;
            s.passes += m.passes, s.passesReceived += m.passesReceived;
            s.passesIntercepted += m.passesIntercepted, s.passesLost += m.passesLost;
            s.icingsWhistled += m.icingsWhistled, s.offsidesWhistled += m.offsidesWhistled;
        }
    }
    const double games = done.empty() ? 1 : double(done.size());
    std::printf("\n%zu matches played", done.size());
    if (!failed.empty()) {
        std::printf(", %zu failed to report (seeds", failed.size());
        for (std::uint32_t s : failed)
            std::printf(" %u", s);
        std::printf(")");
    }
    std::printf("\nper team per game:\n");
    for (int t = 0; t < 2; ++t) {
        const TeamFigures& s = total[t];
        const TeamFigures& o = total[1 - t];
        // These rates come from the summed counts, not from averaging the matches: 1 goal on 10
        // shots and 5 on 30 give 6 / 40 = 15.0%, where the mean of the two rates would be 13.3%.
        std::printf("  team %d: goals %.2f  shots %.2f  saves %.2f  save %% %.3f  shooting %% "
                    "%.1f  face-offs won %.2f of %.2f  hits %.2f  heavy hits %.2f  penalties "
                    "%.2f  power plays %.2f  icings whistled %.2f  offsides whistled %.2f  passes "
                    "%.2f (%.0f%% received)\n",
                    t, s.goals / games, s.shots / games, s.saves / games,
                    ratio(s.saves, s.saves + o.goals), 100 * ratio(s.goals, s.shots),
                    s.faceoffsWon / games, all.faceoffs / games, s.hits / games,
                    s.heavyHits / games, s.penalties / games, s.powerPlays / games,
                    s.icingsWhistled / games, s.offsidesWhistled / games, s.passes / games,
                    100 * ratio(s.passesReceived, s.passes));
    }
    for (int t = 0; t < 2; ++t) {
        const TeamFigures& s = total[t];
        // The bracket sets the three counted ends against the passes made, so a difference shows
        // passes for which no end was counted.
        std::printf("  team %d passes end: received %.2f  intercepted %.2f  lost %.2f  (%.2f of "
                    "%.2f passes)\n",
                    t, s.passesReceived / games, s.passesIntercepted / games, s.passesLost / games,
                    (s.passesReceived + s.passesIntercepted + s.passesLost) / games,
                    s.passes / games);
    }
    std::printf("per game: ticks %.0f (live %.0f%%)\n", double(ticks) / games,
                100 * ratio(double(live), double(ticks)));
    std::printf("per game: icings raised %.2f, waved off %.2f, whistled %.2f; offsides raised "
                "%.2f, cleared in play %.2f, whistled %.2f\n",
                all.icingsRaised / games, all.icingsWavedOff / games,
                (total[0].icingsWhistled + total[1].icingsWhistled) / games,
                all.offsidesRaised / games, all.offsidesCleared / games,
                (total[0].offsidesWhistled + total[1].offsidesWhistled) / games);
    std::printf("overtime %.1f%%  shoot-out %.1f%%\n", 100 * overtime / games,
                100 * shootout / games);
    printShiftsAndChecks(done);
    // Where to look for a broken pane (a screenshot of the glass, say).
    for (const auto& [seed, f] : done)
        if (f.glassBroken)
            std::printf("glass broken: seed %u tick %u\n", seed, f.glassBroken);
    std::printf("\ninvariants broken (episodes):");
    int broken = 0;
    for (int k = 0; k < INV_KINDS; ++k) {
        std::printf("%s %s %d", k ? "," : "", kInvariantNames[k], all.breaches[k]);
        broken += all.breaches[k];
    }
    std::printf("\n");
    // The counts above come from breaches; here just the entries each match kept in first are
    // listed, so the two need not add up to the same number.
    for (const auto& [seed, f] : done)
        for (int i = 0; i < f.kept; ++i) {
            const Breach& b = f.first[i];
            std::printf("  seed %u tick %u: %s", seed, b.tick, kInvariantNames[b.kind]);
            if (b.handle >= 0)
                std::printf(" (player %d)", b.handle);
            if (b.kind == INV_OUTSIDE)
                std::printf(", %.0f units outside at (%.0f, %.0f)", b.value, b.x, b.z);
            if (b.kind == INV_DEADPUCK)
                std::printf(" at (%.0f, %.0f)", b.x, b.z);
            std::printf("\n");
        }
    return broken || !failed.empty() ? 1 : 0;
}
