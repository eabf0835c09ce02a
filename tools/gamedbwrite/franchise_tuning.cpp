/*
 * Generates the text of a set of franchise tuning files and stores each under its file name in a
 * map. FranchiseTuning is the entry point; it calls one helper per file, and each helper returns
 * the complete text as lines of a key followed by its values. Some helpers return fixed text,
 * while others build their lines from loops over small tables. The helpers share no changing
 * state, so their order does not matter, but within a text the order of lines can carry meaning.
 */
#include "gamedbwrite/franchise_tuning.h"

#include <cstdio>
#include <string>

namespace gamedbwrite {

namespace {

// Puts a space before each value and ends the line, so a key that already holds a word works too:
// "PRESTIGE_POSITIONS_WANTED: FORWARDS" with {3} gives "PRESTIGE_POSITIONS_WANTED: FORWARDS 3".
std::string Line(const std::string& key, std::initializer_list<int> values) {
    std::string s = key;
    for (int v : values)
        s.append(" ").append(std::to_string(v));
    return s + "\n";
}

// Writes four settings and then five rounds of 30 values, one per slot, which never fall from one
// slot to the next or from one round to the next.
std::string Trading() {
    std::string s = "DraftPickChances: 10\nOfferInfluence: 8\nminimumGames: 10\nBestValue: 92\n";
    for (int r = 0; r < 5; ++r) {
        s.append("Round").append(std::to_string(r + 1)).append(":");
        for (int slot = 0; slot < 30; ++slot) {
            // Slots 0..4 are band 0, 5..14 band 1, 15..24 band 2 and 25..29 band 3.
            const int band = slot < 5 ? 0 : slot < 15 ? 1 : slot < 25 ? 2 : 3;
            // The first three rounds overlap by one value: round 1 runs 0..3, round 2 runs 3..6
            // and round 3 runs 6..9. The last two step up every five slots instead, round 4 over
            // 9..14 and round 5 over 15..20.
            const int v = r < 3 ? 3 * r + band : (r == 3 ? 9 : 15) + slot / 5;
            s.append(" ").append(std::to_string(v));
        }
        s += "\n";
    }
    return s;
}

// Writes the same keys once for each category. Only the category line above a block tells which
// one its values belong to, so that line must come first and the blocks must not be mixed.
std::string ContractLogic() {
    static const char* const kCategories[3] = {
        "GMCATEGORY_LOTS_MONEY:", "GMCATEGORY_AVERAGE_MONEY:", "GMCATEGORY_CHEAP:"};
    static const char* const kTables[5] = {"HIGH_PRICED_OLDER", "HIGH_PRESTIGE", "YOUNGER_BETTER",
                                           "CHEAP", "YOUNG"};
    static const char* const kReasons[4] = {"TEAM_SUCKS", "REVENUES_LOW", "COSTS_HIGH",
                                            "TEAM_NEEDS_TO_BE_TOUGHER"};
    // These three arrays and the rows of interest are indexed by category, in the order of
    // kCategories.
    const int expenses[3] = {100, 50, 20};
    const int revenues[3] = {0, 10, 20};
    const int evaluate[3] = {35, 25, 15};
    // Rich teams chase prestige and proven players; cheap ones go young and cheap.
    const float interest[3][5] = {{0.4f, 0.5f, 0.3f, 0.1f, 0.1f},
                                  {0.2f, 0.2f, 0.3f, 0.2f, 0.2f},
                                  {0.05f, 0.1f, 0.2f, 0.5f, 0.4f}};
    std::string s;
    char buf[160];
    for (int c = 0; c < 3; ++c) {
        s += std::string(kCategories[c]) + "\n";
        // The comparison counts as 1 for the last category only, which gives 3, 3, 2 forwards here
        // and 2, 2, 1 defenders below.
        s += Line("PRESTIGE_POSITIONS_WANTED: FORWARDS", {3 - (c == 2)});
        s += Line("PRESTIGE_POSITIONS_WANTED: DEFENSE", {2 - (c == 2)});
        s += Line("PRESTIGE_POSITIONS_WANTED: GOALIES", {1});
        s += "PRESTIGE_POSITION_FILLING_INTEREST: 0.2\nDRAFT_PICK_POSITION_FILLING_INTEREST: -0.2\n"
             "INTEREST_IN_HIGH_PRICED_PLAYERS_WHEN_TEAM_SALARY_IS_LOW: 0.2\n"
             "INTEREST_IN_HIGH_PRICED_PLAYERS_WHEN_TEAM_SALARY_IS_HIGH: 0.2\n"
             "INTEREST_IN_SIGNING_DRAFT_PICKS_WHEN_TEAM_SALARY_IS_HIGH: -20\n"
             "INTEREST_IN_MORE_EXPERIENCED_FREE_AGENTS: 0.2\n"
             "INTEREST_IN_RENEWING_NUMBER_ONE_PLAYER_PER_POSITION: 0.3\n";
        s += Line("PERCENTAGE_OF_AVERAGE_TEAM_EXPENSES_IS_TOO_MUCH_WHEN_OVER:", {expenses[c]});
        s += Line("PERCENTAGE_OF_AVERAGE_TEAM_REVENUES_IS_TOO_LOW_WHEN_UNDER:", {revenues[c]});
        s += "NUMBER_OF_LAST_TEN_GAMES_LOST_TO_GET_US_WORRIED: 5\n";
        s += Line("EVALUATE_FREE_AGENTS_AND_ROSTER_EVERY_X_TIMES_OUT_OF_100:", {evaluate[c]});
        // Each category gets 5 * 4 = 20 lines. The interest depends on the category and the kind
        // of player, so the four reasons repeat the same number.
        for (int t = 0; t < 5; ++t)
            for (const char* reason : kReasons) {
                // Two decimals are needed to keep 0.05 apart from 0.1. The longest line is about
                // 80 characters, well within buf.
                std::snprintf(buf, sizeof buf, "INTEREST_IN_%s_FREE_AGENTS_WHEN_%s: %.2f\n",
                              kTables[t], reason, double(interest[c][t]));
                s += buf;
            }
    }
    return s;
}

// In the numbered lines with three values, the first two form bands that follow on without gaps,
// such as 0..1, 2..5 and 6..10, and the third falls from band to band. A changed limit therefore
// needs the neighbouring band changed as well. The playoffs lines have two values, the first
// repeating the number in the key.
std::string Accomplishments() {
    return "trade_moves: 10 50\nplayer_awards: 5 50\nsell_out: 2 0\n"
           "draft_position1: 0 1 75\ndraft_position2: 2 5 40\ndraft_position3: 6 10 25\n"
           "attendance1: 0 1 75\nattendance2: 2 5 50\nattendance3: 6 10 30\n"
           "attendance4: 11 20 20\nattendance5: 21 30 10\n"
           "profit1: 0 1 125\nprofit2: 2 5 75\nprofit3: 6 10 60\nprofit4: 11 20 35\n"
           "profit5: 21 30 20\n"
           "gm_rankings1: 0 1 125\ngm_rankings2: 2 5 85\ngm_rankings3: 6 10 60\n"
           "gm_rankings4: 11 20 40\ngm_rankings5: 21 29 25\ngm_rankings6: 30 31 20\n"
           "playoffs0: 0 20\nplayoffs1: 1 30\nplayoffs2: 2 40\nplayoffs3: 3 60\n"
           "playoffs4: 4 100\n";
}

// Per day type the change of ENDU (-10..0), ATTR (-10..0) and MORA.
std::string DayEffect() {
    return "game: -2 -1 1\nshortPractice: 1 1 0\nmediumPractice: 0 2 -1\n"
           "longPractice: -1 3 -2\ndayoff: 3 0 2\n";
}

// Writes ten levels for each of ten upgrades, 100 lines in all, with level 1 giving 0 throughout.
std::string UpgradeEffects() {
    static const char* const kWords[10] = {"scouting", "medical",   "coaching", "marketing",
                                           "legal",    "equipment", "travel",   "workout",
                                           "practice", "lockerRoom"};
    // Rating bonuses stay small (at most 3); the other effects grow by level.
    const int small[10] = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3};
    std::string s;
    for (int u = 0; u < 10; ++u)
        for (int d = 1; d <= 10; ++d) {
            // Picks equipment, travel, workout and practice by their position in kWords, so
            // reordering the words would change which upgrades get the small values.
            const bool rating = u >= 5 && u <= 8;
            // Level 10 shows the difference: equipment10 gets small[9] = 3, while scouting10 gets
            // 10 - 1 = 9.
            const int v = rating ? small[d - 1] : d - 1;
            s += std::string(kWords[u]) + std::to_string(d) + ": " + std::to_string(v) + "\n";
        }
    return s;
}

// Each list of thresholds has as many entries as the modifiers or targets that go with it, and
// runs from high to low. Adding an entry to one list means adding one to its partner.
std::string MoraleModel() {
    return "TeamPointsThresholds: 14 11 8 5 0\nTeamPointsModifiers: 10 5 0 -5 -10\n"
           "IceTimeOverallThresholds: 85 75 65 0\nIceTimeOverallTargets: 20 16 12 8\n"
           "IceTimeThresholds: 80 60 40 20 0\nIceTimeModifiers: -2 -5 -10 -15 -20\n"
           "LockerModifiers: 0 1 2 3 4 5 6 7 8 10\n"
           "MoralThresholds: -5 -10 -20 -30 -40 -50\nMoralModifiers: 0 -1 -2 -3 -4 -5\n"
           "VelmontModifier: 1.0\n";
}

// MarketingLevelModifier has ten values, as many as the marketing levels that UpgradeEffects
// writes.
std::string Attendance() {
    return "LastSeasonModifier: 40 35 30 25 20 15\nPrestigeModifier: 0 5 10 15 20 25 30\n"
           "MarketingLevelModifier: 0 1 2 3 4 5 6 7 8 10\n"
           "HomeWinModifier: 20 18 15 12 9 6 3 0\nVisitWinModifier: 10 9 8 6 4 2 1 0\n"
           "NightOfWeekModifier: 0 10\nPlayoffModifier: 0 10 15 20 30\n"
           "FranchiseYearModifier: 0\n";
}

// ContractDollars and Prestige have six values each, both falling, with Prestige ending at 0.
std::string TVContract() {
    return "ContractDollars: 30 25 20 15 10 5\nPrestige: 150 110 80 50 25 0\n"
           "FranchiseYearModifier: 1\n";
}

// Writes the potential settings and then one line per type and attribute: nine skater types with
// 15 attributes and five goalie types with 14, which makes 205 lines.
std::string Rookies() {
    static const char* const kTypes[14] = {
        "2way_forward",  "power_forward",  "bruiser",          "goal_scorer",
        "play_maker",    "speedster",      "grinder",          "offensive_defenseman",
        "defenseman",    "standup_goalie", "butterfly_goalie", "positional_goalie",
        "reflex_goalie", "flopper_goalie"};
    static const char* const kSkater[15] = {
        "_speed:",    "_acceleration:", "_agility:",   "_balance:",   "_shotpower:",
        "_accuracy:", "_passing:",      "_dekin:",     "_faceoffs:",  "_penalty:",
        "_aggress:",  "_checking:",     "_endurance:", "_toughness:", "_puckcontrol:"};
    static const char* const kGoalie[14] = {
        "_speed:",     "_agility:",   "_recover:",   "_glovehigh:",      "_glovelow:",
        "_stickhigh:", "_sticklow:",  "_fivehole:",  "_reboundcontrol:", "_passing:",
        "_pokecheck:", "_endurance:", "_intensity:", "_breakaway:"};
    // Each type's strengths, as indexes of its value list.
    static const std::initializer_list<int> kStrong[14] = {
        {6, 11, 12, 14}, {4, 11, 13, 3},   {10, 11, 13, 9}, {4, 5, 7, 14},  {6, 7, 14, 2},
        {0, 1, 2, 7},    {11, 12, 13, 10}, {0, 4, 6, 14},   {11, 13, 3, 9}, {2, 8, 11, 12},
        {1, 4, 6, 7},    {8, 10, 12, 13},  {0, 1, 3, 5},    {1, 6, 7, 2}};
    // Each minimum plus its range reaches the next minimum: 50 + 15 = 65 and 65 + 20 = 85.
    std::string s = "potential_high_min: 85\npotential_high_range: 10\n"
                    "potential_medium_min: 65\npotential_medium_range: 20\n"
                    "potential_low_min: 50\npotential_low_range: 15\n"
                    "potential_high_percentage: 85\npotential_medium_percentage: 50\n"
                    "potential_low_percentage: 0\n";
    for (int t = 0; t < 14; ++t) {
        // The goalie types must stay together at the end of kTypes, because this test chooses the
        // attribute list and its length. It also decides what the numbers in kStrong mean: 11 is
        // checking for a skater but endurance for a goalie.
        const bool goalie = t >= 9;
        const int n = goalie ? 14 : 15;
        for (int i = 0; i < n; ++i) {
            // An attribute gets 64 unless kStrong lists its index. For 2way_forward, indexes 6,
            // 11, 12 and 14 raise passing, checking, endurance and puckcontrol to 74.
            int v = 64;
            for (int k : kStrong[t])
                if (k == i)
                    v = 74;
            s += std::string(kTypes[t]) + (goalie ? kGoalie[i] : kSkater[i]) + " " +
                 std::to_string(v) + "\n";
        }
    }
    return s;
}

// Invented names from syllables, per region; the last names carry an audio
// number (value + 10000).
const char* const kRegions[8] = {"CzechRepublic", "Finland", "Germany",  "NorthAmerica",
                                 "Quebec",        "Russia",  "Slovakia", "Sweden"};
// The rows of this and the next three tables follow the order of kRegions.
const char* const kFirstStarts[8][6] = {
    {"Ja", "Mi", "Pa", "To", "Ra", "Vo"}, {"Ee", "Ju", "Ka", "Te", "Vi", "Mi"},
    {"Ul", "Ha", "Di", "Wo", "Ke", "Fr"}, {"Ty", "Ja", "Br", "Co", "Da", "Mat"},
    {"Ma", "Lu", "Je", "Ph", "Yv", "Gu"}, {"Al", "Ig", "Ser", "Dm", "Ni", "Va"},
    {"Ma", "Zd", "Lu", "Ri", "Bo", "Ju"}, {"Ni", "Ma", "Jo", "Pe", "Fr", "Lin"}};
const char* const kFirstEnds[8][4] = {{"n", "roslav", "vel", "mas"},  {"ro", "ssi", "ri", "ppo"},
                                      {"rich", "ns", "rk", "lf"},     {"ler", "son", "dy", "vin"},
                                      {"rc", "c", "an", "ilippe"},    {"ex", "or", "gei", "itri"},
                                      {"rek", "eno", "bos", "chard"}, {"klas", "ts", "han", "ter"}};
const char* const kLastStarts[8][8] = {
    {"Nov", "Svo", "Dvo", "Cer", "Pro", "Kra", "Hor", "Vese"},
    {"Vir", "Kos", "Lai", "Hei", "Nie", "Salo", "Tik", "Raa"},
    {"Bran", "Hoff", "Wal", "Kess", "Lind", "Schr", "Eber", "Falk"},
    {"Mac", "Har", "Wes", "Brad", "Cald", "Fen", "Gar", "Thorn"},
    {"Tremb", "Gauth", "Bouch", "Lav", "Pell", "Dufr", "Roch", "Bel"},
    {"Kov", "Pet", "Smir", "Vol", "Zai", "Mor", "Bel", "Orl"},
    {"Hud", "Kral", "Mik", "Sed", "Tur", "Bal", "Ond", "Zak"},
    {"Lund", "Berg", "Sjo", "Hag", "Stro", "Ek", "Lind", "Dahl"}};
const char* const kLastEnds[8][6] = {{"ak", "oda", "rak", "ny", "chazka", "lek"},
                                     {"tanen", "kinen", "ne", "lanen", "mi", "oja"},
                                     {"ner", "mann", "ter", "ler", "bauer", "ke"},
                                     {"lean", "ton", "ley", "ford", "well", "rick"},
                                     {"lay", "ier", "ard", "oie", "erin", "ette"},
                                     {"alev", "rov", "nov", "kin", "tsev", "lov"},
                                     {"ec", "ik", "ko", "lak", "cik", "ny"},
                                     {"qvist", "gren", "strom", "man", "berg", "holm"}};

// Joins every start with every ending of the same region, 6 * 4 = 24 names each and 192 in all,
// beginning with "CzechRepublic: Jan".
std::string FirstNames() {
    std::string s;
    for (int r = 0; r < 8; ++r)
        for (const char* a : kFirstStarts[r])
            for (const char* b : kFirstEnds[r])
                s += std::string(kRegions[r]) + ": " + a + b + "\n";
    return s;
}

// Numbers the names in one run across all regions, 48 to a region: the first is "CzechRepublic:
// Novak 10000", Finland begins at 10048 and the last name gets 10383. Inserting or moving a
// syllable or region shifts the number of every name after it, and with it the link to the audio.
std::string LastNames() {
    std::string s;
    int audio = 0;
    for (int r = 0; r < 8; ++r)
        for (const char* a : kLastStarts[r])
            for (const char* b : kLastEnds[r])
                s += std::string(kRegions[r]) + ": " + a + b + " " +
                     std::to_string(10000 + audio++) + "\n";
    return s;
}

} // namespace

// The map must exist. Entries already stored under these names are replaced, and others are left
// alone.
void FranchiseTuning(std::map<std::string, std::string>* tuning) {
    std::map<std::string, std::string>& t = *tuning;
    t["tuneTrading.txt"] = Trading();
    t["gm_contract_logic.txt"] = ContractLogic();
    t["tuneGMAccomplishments.txt"] = Accomplishments();
    t["tuneDayEffect.txt"] = DayEffect();
    t["tuneUpgradeEffects.txt"] = UpgradeEffects();
    t["tunePlayerMoralModel.txt"] = MoraleModel();
    t["tuneAttendance.txt"] = Attendance();
    t["tuneTVContract.txt"] = TVContract();
    t["tuneRookies.txt"] = Rookies();
    t["DraftPlayersFirstName.txt"] = FirstNames();
    t["DraftPlayersLastName.txt"] = LastNames();
}

} // namespace gamedbwrite
