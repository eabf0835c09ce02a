// An online league's two ends without pages: the commissioner's machine
// hosting its league to clients, or a joined machine's client running the
// steps a person takes on the league pages (download, update, game list,
// check-out, check-in), one after the other. The program runs as it does
// under its pages, headless; in their place a host whose pages wait while
// this service works and then quit. Each step and its outcome is printed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct LeagueServiceRun {
    bool commissioner = false; // else a client
    int leagueType = 0;        // 10, 12, .. 20 hosted; 9, 11, .. 19 joined
    std::string leagueName;
    int port = 0;
    std::string host; // a client's: the commissioner's address
    // The commissioner ends once this many clients have come and gone (0:
    // it serves until stopped).
    int clients = 0;
    struct Step {
        enum Kind { Download, Update, Games, Checkout, Checkin } kind = Update;
        std::int32_t team = -1;
        std::string password; // check-out: at most 8 characters
    };
    std::vector<Step> steps;
    // A step, or the commissioner's wait for its first client, fails after
    // this long.
    std::uint32_t waitSeconds = 120;
};

// Runs the service in this process; the program's exit status: 0 every step
// done, 1 a step refused or failed (the league mismatched, the server went
// away, a check-out refused), 2 the league or the session could not be had.
int SHELL_RunLeagueService(const LeagueServiceRun& run);
