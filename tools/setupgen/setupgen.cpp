#include "setupgen/setupgen.h"

#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "spokennames/spokennames.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <numeric>

namespace {

constexpr int kPlayers = 20;
constexpr int kSkaters = 18;
// Option codes and values.
constexpr int kOptionLevel = 0;
constexpr int kOptionClockSpeed = 1;
constexpr int kOptionPenalties = 2;
constexpr int kOptionOffsides = 4;
constexpr int kOptionIcing = 5;
constexpr int kDefaultPenalties = 2; // every league's default penalty level
constexpr int kOptionOvertime = 10;
constexpr int kOvertimeThenShootout = 2;
// Rating-layout codes of the 6-bit ratings: R1..R3 and R5's first through
// layout A; R4 as a goalie holds it through layout A, as a skater holds it
// through layout B (with his 2-bit rating in R5), then the size field and the
// hand bits (layout B: a skater's code 21, a goalie's code 9).
constexpr int kCommonRatingsA[] = {2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 24};
constexpr int kGoalieRatingsA[] = {17, 18, 19, 23};
constexpr int kSkaterRatingsB[] = {16, 17, 18, 19, 20};
constexpr int kSkaterTwoBitB = 26;
constexpr int kSizeCode = 1;
// Player value codes of the jersey number and the spoken name's word.
constexpr int kJerseyCode = 9;
constexpr int kSpokenNameCode = 2;
constexpr int kSkaterHandCode = 21;
constexpr int kGoalieHandCode = 9;
// Strategy codes in the team's strategy word: four line strategies, the
// power play, the defensive and the offensive pressure.
constexpr int kStrategyCodes[] = {0, 1, 2, 3, 5, 8, 9};
constexpr int kSliders = 31;
// The puck's bounce on the ice and off the boards is one slider; the spread
// would mostly give its top setting (restitution 0.95 on the ice, a puck
// that hops along like a ball), so it takes the setting of a real rink:
// restitution 0.35 on the ice, 0.28 and friction 0.98 off the boards.
constexpr int kPuckElasticity = 27;
constexpr int kRinkElasticity = 3;
constexpr int kMatchSeed = 1;
constexpr int kMatchMode = 3; // stored plus one
// Team value codes: the team number, the team's art number and the side's
// jersey (its uniform variant).
constexpr int kTeamNumber = 0;
constexpr int kTeamSpeechId = 1;
constexpr int kTeamArt = 2;
constexpr int kTeamJersey = 5;
constexpr int kTeamLineChanges = 3;
constexpr int kOnePeriodMode = 9;
// The shoot-out order: five line-up bytes of their own, filled with the
// skaters of the best shot accuracy plus deking (skater value codes).
constexpr int kShooterBytes = 3;
constexpr int kShooters = 5;
constexpr int kAccuracyCode = 8;
constexpr int kDekingCode = 11;
struct TeamNames {
    const char* full;
    const char* short_;
    const char* abbreviation;
};
constexpr TeamNames kTeamNames[2] = {{"Northport Pilots", "Pilots", "NPT"},
                                     {"Eastvale Wolves", "Wolves", "EVW"}};
// Controllers: 0 the keyboard, 1..5 pads; 6 marks a free slot.
constexpr std::int32_t kControllers = 6;

// A person's device in the side's first controller slot, as the set-up
// exchange takes a slot: the controller, its default profile record
// (controller + 1) and the local terminal, whose number the block's word
// also carries (bits 28-31) as the stamp the in-game input checks, with the
// slot's bit in the active-slot mask.
void takeSlot(GameData* data, int side, std::int32_t controller) {
    const int slot = side * 6;
    const std::uint8_t terminal = data->localTerminal;
    data->slotControllers[slot] = std::uint8_t(controller);
    data->slotFlags[slot] = std::uint8_t(controller + 1);
    data->slotBytes[slot] = terminal;
    data->activeControllers =
        (data->activeControllers & 0x0FFFFFFFu) | std::uint32_t(terminal & 0xF) << 28 | 1u << slot;
}

// A small generator of its own: the spread repeats for a seed.
struct Spread {
    std::uint32_t state;
    std::int32_t Next(std::int32_t n) {
        state = state * 1664525u + 1013904223u;
        return std::int32_t((state >> 8) % std::uint32_t(n));
    }
};

bool fillPlayer(CGameExecutor& e, int side, int p, Spread& spread) {
    const bool goalie = p >= kSkaters;
    bool ok = true;
    char name[16];
    std::snprintf(name, sizeof name, "%s%d", goalie ? "G" : "S", p + 1);
    ok &= e.SetPlayerText(side, 0, p, side == 0 ? "HOME" : "AWAY");
    ok &= e.SetPlayerText(side, 1, p, name);
    // Ratings 60..100 once loaded (the game adds 50 to each 6-bit value).
    for (int code : kCommonRatingsA)
        ok &= e.SetPlayerRating(0, side, code, p, 10 + spread.Next(41));
    if (goalie) {
        for (int code : kGoalieRatingsA)
            ok &= e.SetPlayerRating(0, side, code, p, 10 + spread.Next(41));
    } else {
        for (int code : kSkaterRatingsB)
            ok &= e.SetPlayerRating(1, side, code, p, 10 + spread.Next(41));
        ok &= e.SetPlayerRating(1, side, kSkaterTwoBitB, p, spread.Next(4));
    }
    ok &= e.SetPlayerRating(0, side, kSizeCode, p, (6 + spread.Next(8)) << 4);
    // Both hands on every team: alternate by player.
    const int hand = (p + side) & 1;
    ok &= e.SetPlayerRating(1, side, goalie ? kGoalieHandCode : kSkaterHandCode, p, hand);
    // The generated database's rosters number their players 1 to 20 in
    // set-up order.
    ok &= e.SetPlayerValue(side, kJerseyCode, p, p + 1);
    // Each player's own spoken name, the home side's first.
    ok &= e.SetPlayerValue(side, kSpokenNameCode, p,
                           std::int32_t(spokennames::PlayerWord(side * kPlayers + p)));
    return ok;
}

bool fillLineups(CGameExecutor& e, int side) {
    bool ok = true;
    // Forwards 0..11 in four lines, defence 12..17 in three pairs.
    for (int line = 0; line < 4; ++line)
        for (int pos = 0; pos < 3; ++pos)
            ok &= e.SetLineup(0, side, line, pos, line * 3 + pos);
    for (int pair = 0; pair < 3; ++pair)
        for (int pos = 0; pos < 2; ++pos)
            ok &= e.SetLineup(1, side, pair, pos, 12 + pair * 2 + pos);
    // Special units: the first lines' forwards then defencemen.
    const int five[2][5] = {{0, 1, 2, 12, 13}, {3, 4, 5, 14, 15}};
    const int four[2][4] = {{6, 7, 12, 13}, {9, 10, 14, 15}};
    const int three[2][3] = {{0, 12, 13}, {3, 14, 15}};
    for (int u = 0; u < 2; ++u) {
        for (int pos = 0; pos < 5; ++pos)
            ok &= e.SetLineup(2, side, u, pos, five[u][pos]);
        for (int pos = 0; pos < 4; ++pos) {
            ok &= e.SetLineup(3, side, u, pos, four[u][pos]);
            ok &= e.SetLineup(4, side, u, pos, four[1 - u][pos]);
        }
        for (int pos = 0; pos < 3; ++pos)
            ok &= e.SetLineup(5, side, u, pos, three[u][pos]);
    }
    ok &= e.SetLineupByte(0, side, 0, 18); // in net
    ok &= e.SetLineupByte(0, side, 1, 19);
    ok &= e.SetLineupByte(1, side, 0, 16);
    ok &= e.SetLineupByte(1, side, 1, 17);
    // The best shooters first; of two equal ones the earlier player.
    int order[kSkaters];
    std::iota(std::begin(order), std::end(order), 0);
    const auto score = [&e, side](int p) {
        return e.GetPlayerRating(1, side, kAccuracyCode, p) +
               e.GetPlayerRating(1, side, kDekingCode, p);
    };
    std::stable_sort(std::begin(order), std::end(order),
                     [&score](int a, int b) { return score(a) > score(b); });
    for (int k = 0; k < kShooters; ++k)
        ok &= e.SetLineupByte(kShooterBytes, side, k, order[k]);
    return ok;
}

} // namespace

bool SETUPGEN_Fill(GameData* data, const SetupGenOptions& options) {
    if (!data || options.clockSpeed < 0 || options.clockSpeed > 15 || options.level < 0 ||
        options.level > 3 || options.periodSeconds < 0 || options.periodSeconds > 1200 ||
        options.lineChanges < 0 || options.lineChanges > 3)
        return false;
    for (std::int32_t c : options.controller)
        if (c < -1 || c >= kControllers)
            return false;
    // One device plays one side.
    if (options.controller[0] >= 0 && options.controller[0] == options.controller[1])
        return false;
    CGameExecutor e(data);
    e.Reset();
    Spread spread{options.seed ^ 0x5EEDu};
    bool ok = e.SetMatchValue(kMatchSeed, std::int32_t(options.seed));
    ok &= e.SetMatchValue(kMatchMode, (options.onePeriod ? kOnePeriodMode : 0) + 1);
    ok &= e.SetOption(kOptionLevel, options.level);
    ok &= e.SetOption(kOptionClockSpeed, options.clockSpeed);
    ok &= e.SetOption(kOptionOvertime, kOvertimeThenShootout);
    ok &= e.SetOption(kOptionPenalties, options.rules ? kDefaultPenalties : 0);
    ok &= e.SetOption(kOptionOffsides, options.rules ? 1 : 0);
    ok &= e.SetOption(kOptionIcing, options.rules ? 1 : 0);
    for (int slider = 0; slider < kSliders; ++slider)
        ok &= e.SetSlider(slider, 4 + spread.Next(8));
    ok &= e.SetSlider(kPuckElasticity, kRinkElasticity);
    for (int side = 0; side < 2; ++side) {
        // Names as a league game's set-up gives them: the full name, the
        // short name twice and the abbreviation.
        const TeamNames& n = kTeamNames[side];
        ok &= e.SetTeamText(side, 0, n.full);
        ok &= e.SetTeamText(side, 1, n.short_);
        ok &= e.SetTeamText(side, 2, n.short_);
        ok &= e.SetTeamText(side, 3, n.abbreviation);
        // Teams 0 and 1 of the generated database, whose art numbers are
        // their team numbers; each side wears the jersey a stored team gets
        // by its side, home 0 and away 1, so the two sides look apart.
        ok &= e.SetTeamValue(side, kTeamNumber, side);
        ok &= e.SetTeamValue(side, kTeamArt, side);
        ok &= e.SetTeamValue(side, kTeamSpeechId, std::int32_t(spokennames::TeamSpeechId(side)));
        ok &= e.SetTeamValue(side, kTeamJersey, side);
        ok &= e.SetTeamValue(side, kTeamLineChanges, options.lineChanges);
        for (int code : kStrategyCodes)
            ok &= e.SetTeamBits(side, code, spread.Next(5));
        for (int p = 0; p < kPlayers; ++p)
            ok &= fillPlayer(e, side, p, spread);
        ok &= fillLineups(e, side);
    }
    for (int side = 0; side < 2; ++side)
        if (options.controller[side] >= 0)
            takeSlot(data, side, options.controller[side]);
    // No page sets it, so no coded operation does: the block's own field.
    data->periodSeconds = std::uint16_t(options.periodSeconds);
    return ok && GAMEDATA_SettingsFault(*data) == nullptr;
}

bool SETUPGEN_Write(const char* path, const SetupGenOptions& options) {
    auto data = std::make_unique<GameData>();
    return SETUPGEN_Fill(data.get(), options) && GAMEDATA_Write(*data, path);
}
