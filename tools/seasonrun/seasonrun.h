// Runs whole league seasons outside the front end: the install tree's
// database is loaded, a league of a type is created with the type's own
// teams (the European leagues and the tournament take the install's first
// teams, as the install ships the 30 of the full season), and its days are
// advanced through the job scheduler as the season page does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CLeagueSeason;

struct SeasonRunResult {
    bool ok = false;
    std::string error;
    int days = 0;
    std::int32_t phase = 0;
    std::int32_t champion = -1; // league setting 28
    std::uint64_t tables = 0;   // SEASONRUN_TablesHash after the reload
    int played = 0;             // box scores in the league (games the program played, by Play)
    double seconds = 0;         // Play: the whole run, wall clock
    double matchSeconds = 0;    // Play: the part spent in the program's matches
    // A franchise's year, counted from the news of each day.
    int trades = 0;
    int signings = 0;
    int drafted = 0; // picks used in the rookie draft
    std::int32_t year = 0;
    // CreateLeague: the league's teams, and those that dress 18 skaters and
    // 2 goalies.
    int teams = 0;
    int dressed = 0;
    // ReadLeague: schedule game 0's teams (league indexes) and day, and the
    // league's current day (day numbers of the calendar); -1 without them.
    std::int32_t firstHome = -1, firstAway = -1;
    std::int32_t firstDay = -1, today = -1;
};

// A season in which one team's games are played by the game program, headless
// (each as a person's league game: the league saved, the program run with
// --league and --game from inside the install tree with XDG_DATA_HOME = the
// user folder, its recorded result read back), and every other game is
// simulated by the day advance.
struct SeasonPlay {
    int type = 3;
    std::string name = "SeasonPlay";
    std::string install, user;     // the program runs with these
    int team = 0;                  // league team index
    int games = -1;                // at most this many played by the program; -1 all
    std::uint32_t seed = 1;        // the program's seed for game N is seed + N
    std::string program;           // the game program
    std::vector<std::string> args; // added to each run (e.g. --one-period)
    // A franchise (type 4) runs until this day (0: the next season's first
    // game day), the team is the person's and the pages' answers are given
    // (the rookie draft completed by the computer rule, trade offers left
    // unanswered, the person's drafted rookies signed).
    std::uint16_t stopDay = 0;
};

// Starts the database manager on the install tree and the league holder,
// with the league logic and the line builder installed; false with a reason.
bool SEASONRUN_Start(const std::string& install, const std::string& user, std::string* error);
void SEASONRUN_Stop();
// Listens for the end of a day's jobs on the current message queue (done by
// SEASONRUN_Start; a caller that starts the install itself calls it).
void SEASONRUN_Listen();
// A new league of the type (current in the holder); null with the league error.
// A franchise's team `person` is a person's (-1: every team the computer's).
// rosters: 0 the stock rosters, 1 the alternative set, 2 a fantasy draft
// the computer completes.
CLeagueSeason* SEASONRUN_Create(int type, const char* name, int playoffFormat, int teams = 0,
                                int person = -1, int rosters = 0);
// Answers the franchise's events for the person's team as the pages would;
// -1 stops answering.
void SEASONRUN_AnswerFranchise(int person);
// One day: queued and stepped frame by frame until its jobs are done.
bool SEASONRUN_Day(CLeagueSeason* season);
// Days until the phase (and the round, when not -1) is reached or the season
// cannot go on; the days taken.
int SEASONRUN_PlayUntil(CLeagueSeason* season, std::int32_t phase, std::int32_t round = -1);
// FNV-1a over the schedule, box scores, standings, team statuses, awards and
// player statistics of the open league (a franchise's own tables too); the
// running hash after each table into perTable when given.
std::uint64_t SEASONRUN_TablesHash(std::vector<std::uint64_t>* perTable = nullptr);
// A new league of the type (its default rules and options, the rosters as
// SEASONRUN_Create takes them), saved and closed; its teams and how many of
// them are dressed to play. A person plays the team `person` (none: -1).
SeasonRunResult SEASONRUN_CreateLeague(int type, const char* name, int rosters = 0,
                                       int person = -1);
// Loads a saved league: its phase, played games and tables hash.
SeasonRunResult SEASONRUN_ReadLeague(int type, const char* name);
// Creates, plays to phase 7, saves, closes and reloads the league.
SeasonRunResult SEASONRUN_Run(int type, int playoffFormat);
// Creates the league and plays it to phase 7 as SeasonPlay says, then saves,
// closes and reloads it as SEASONRUN_Run does.
SeasonRunResult SEASONRUN_Play(const SeasonPlay& play);
