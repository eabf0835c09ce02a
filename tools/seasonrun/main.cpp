// seasonrun INSTALL USER TYPE [PLAYOFF-FORMAT]: plays a league of the type
// (2, 3, 5, 6, 7 or 8) from the install tree to its end, reloads it and
// prints its champion and the hash of its tables.
// seasonrun INSTALL USER create TYPE NAME [ROSTERS [PERSON]]: creates and
// saves a new league, its teams from their stock rosters (ROSTERS 0, the
// default), the alternative rosters (1) or a fantasy draft the computer
// completes (2), the league's team PERSON played by a person (none by
// default), and prints how many of its teams are dressed to play.
// seasonrun INSTALL USER tables TYPE NAME: loads a saved league and prints
// the hash of its tables and its played games.
// seasonrun INSTALL USER play TYPE TEAM GAMES SEED PROGRAM [ARGS...]: plays a
// league of the type to its end, the team's first GAMES games (all for -1)
// played by the game PROGRAM headless with ARGS, the rest simulated; prints
// the days, the games played, the champion, the tables' hash and the time
// taken, whole and in the program's matches. A franchise (type 4, TEAM the
// person's) runs into its next season, to its first game day or to the day
// of a --until=YYYY-MM-DD among the ARGS (not passed to the program), and
// prints its trades, signings and drafted rookies too.
#include "seasonrun/seasonrun.h"

#include "lib/platform/core/calendar.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: seasonrun INSTALL USER TYPE [PLAYOFF-FORMAT 0..3]\n"
                 "       seasonrun INSTALL USER create TYPE NAME [ROSTERS 0..2 [PERSON]]\n"
                 "       seasonrun INSTALL USER tables TYPE NAME\n"
                 "       seasonrun INSTALL USER play TYPE TEAM GAMES SEED PROGRAM [ARGS...] "
                 "[--until=YYYY-MM-DD]\n");
    return 2;
}

bool number(const char* text, long low, long high, long* out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || v < low || v > high)
        return false;
    *out = v;
    return true;
}

// The league modes: a new league saved, or a saved league's tables.
int leagueMode(int argc, char** argv) {
    long type = 0, rosters = 0, person = -1;
    const bool create = std::strcmp(argv[3], "create") == 0;
    if (!number(argv[4], 2, 20, &type) ||
        (argc >= 7 && (!create || !number(argv[6], 0, 2, &rosters))) ||
        (argc == 8 && !number(argv[7], 0, 53, &person)))
        return usage();
    std::string error;
    if (!SEASONRUN_Start(argv[1], argv[2], &error)) {
        std::fprintf(stderr, "seasonrun - cannot start: %s\n", error.c_str());
        SEASONRUN_Stop();
        return 1;
    }
    const SeasonRunResult r =
        create ? SEASONRUN_CreateLeague(int(type), argv[5], int(rosters), int(person))
               : SEASONRUN_ReadLeague(int(type), argv[5]);
    SEASONRUN_Stop();
    if (!r.ok) {
        std::fprintf(stderr, "seasonrun - %s\n", r.error.c_str());
        return 1;
    }
    std::printf("type %ld: played %d, phase %d, tables %016" PRIx64 "\n", type, r.played, r.phase,
                r.tables);
    if (create)
        std::printf("teams %d, dressed %d\n", r.teams, r.dressed);
    else if (r.firstDay >= 0)
        std::printf("game 0: home %d, away %d, day %d, today %d\n", r.firstHome, r.firstAway,
                    r.firstDay, r.today);
    return 0;
}

// The played mode: the team's games by the program, the others simulated.
int playMode(int argc, char** argv) {
    long type = 0, team = 0, games = 0, seed = 0;
    if (argc < 9 || !number(argv[4], 2, 8, &type) || !number(argv[5], 0, 53, &team) ||
        !number(argv[6], -1, 100000, &games) || !number(argv[7], 0, 2147483647, &seed) ||
        argv[2][0] != '/' || argv[8][0] != '/')
        return usage();
    SeasonPlay play;
    play.type = int(type);
    play.install = argv[1];
    play.user = argv[2];
    play.team = int(team);
    play.games = int(games);
    play.seed = std::uint32_t(seed);
    play.program = argv[8];
    for (int i = 9; i < argc; ++i) {
        int y = 0, m = 0, d = 0;
        char end = 0;
        if (std::sscanf(argv[i], "--until=%d-%d-%d%c", &y, &m, &d, &end) == 3) {
            if (y < 2003 || y > 2024 || m < 1 || m > 12 || d < 1 || d > 31)
                return usage();
            DATE_fromymd(&play.stopDay, y, m - 1, d - 1);
            continue;
        }
        play.args.emplace_back(argv[i]);
    }
    std::string error;
    if (!SEASONRUN_Start(argv[1], argv[2], &error)) {
        std::fprintf(stderr, "seasonrun - cannot start: %s\n", error.c_str());
        SEASONRUN_Stop();
        return 1;
    }
    const SeasonRunResult r = SEASONRUN_Play(play);
    SEASONRUN_Stop();
    if (!r.ok) {
        std::fprintf(stderr, "seasonrun - the season stopped in phase %d after %d days: %s\n",
                     r.phase, r.days, r.error.c_str());
        return 1;
    }
    std::printf("type %ld: %d days, played %d, champion %d, tables %016" PRIx64
                ", seconds %.1f, in matches %.1f\n",
                type, r.days, r.played, r.champion, r.tables, r.seconds, r.matchSeconds);
    if (type == 4)
        std::printf("franchise year %d: trades %d, signings %d, drafted %d\n", r.year, r.trades,
                    r.signings, r.drafted);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // A relative user folder would have the user's files written nowhere
    // (and the played matches, run from inside INSTALL, look elsewhere).
    if (argc >= 3 && argv[2][0] != '/') {
        std::fprintf(stderr, "seasonrun - USER must be an absolute folder: %s\n", argv[2]);
        return usage();
    }
    if (argc >= 4 && std::strcmp(argv[3], "play") == 0)
        return playMode(argc, argv);
    if (argc >= 6 && argc <= 8 &&
        (std::strcmp(argv[3], "create") == 0 || std::strcmp(argv[3], "tables") == 0))
        return leagueMode(argc, argv);
    long type = 0, format = 1;
    if (argc < 4 || argc > 5 || !number(argv[3], 2, 8, &type) || type == 4 ||
        (argc == 5 && !number(argv[4], 0, 3, &format)))
        return usage();
    std::string error;
    if (!SEASONRUN_Start(argv[1], argv[2], &error)) {
        std::fprintf(stderr, "seasonrun - cannot start: %s\n", error.c_str());
        SEASONRUN_Stop();
        return 1;
    }
    const SeasonRunResult r = SEASONRUN_Run(int(type), int(format));
    SEASONRUN_Stop();
    if (!r.ok) {
        std::fprintf(stderr, "seasonrun - the season stopped in phase %d after %d days: %s\n",
                     r.phase, r.days, r.error.c_str());
        return 1;
    }
    std::printf("type %ld: %d days, champion %d, tables %016" PRIx64 "\n", type, r.days, r.champion,
                r.tables);
    return 0;
}
