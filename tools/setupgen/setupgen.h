// A generated match set-up: two teams of 20 players (18 skaters with spread
// ratings and both shooting hands, two goalies a side), every line and unit
// filled with the team's own players, its five best shooters as its
// shoot-out order, the coach's line changes, strategies, sliders (the puck's bounce that of a real
// rink), an option word with the default rules
// (penalties at level 2, offside and icing on) whose ties end in a shoot-out
// after overtime, and the seed word. The sides are teams 0 (home) and 1
// (away) of the generated database, home in jersey 0 and away in jersey 1:
// uniforms 0 and 11. Both sides are the computer's unless a person is given
// one (or both, on two devices) through its controller slot. Everything is
// set through the game executor's coded set-up operations, and a person's
// slot as the set-up exchange takes it, so the block is one the pages could
// have made.
#pragma once

#include <cstdint>

struct GameData;

struct SetupGenOptions {
    std::uint32_t seed = 1;      // the seed word, and the spread of the ratings
    bool onePeriod = false;      // the match ends at the first period's end
    std::int32_t clockSpeed = 0; // option field 1 (0..15): 5 + it clock ticks a second
    bool rules = true;           // penalties, offside and icing; false: none of them
    // Option field 0, the difficulty (0..3); at 0 the tutorial runs and the
    // computer plays its weakest (the install database's rules default is 1).
    // 2 by default: the first level whose matches have body checks,
    // penalties and power plays in most games.
    std::int32_t level = 2;
    // A regulation period's clock seconds (1..1200); 0 the usual 1200. A
    // short overtime is never longer than such a period.
    std::int32_t periodSeconds = 0;
    // Who plays each side (home, away): -1 the computer, 0 the keyboard,
    // 1..5 that pad. A person takes the side's first controller slot with
    // the device's own profile, as the set-up pages give it; two persons
    // need two devices.
    std::int32_t controller[2] = {-1, -1};
    // Both sides' line-change mode (0..3): 1, what a league gives its games,
    // changes lines by the coach while no person controls the side; 0 and 3
    // leave the starting lines on, 2 always changes automatically.
    std::int32_t lineChanges = 1;
};

// False when the executor refused a value (nothing then is to be trusted).
bool SETUPGEN_Fill(GameData* data, const SetupGenOptions& options);
// Fills a block and writes it as the game reads it; false on a refusal or a
// failed write.
bool SETUPGEN_Write(const char* path, const SetupGenOptions& options);
