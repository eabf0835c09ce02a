/*
 * Reads text files out of one archive into global tables that start from values set in code. Each
 * loader hands Walk a callback that gets one command at a time, compares its word with the known
 * keys, and pulls the arguments from the same parser straight into its table. Values are stored as
 * they are read, so a table can end up as a mix of defaults and file values. TUNE_ResetTables
 * therefore has to run before a loader when values from an earlier load must not remain.
 */
#include "cmn/leaguelogic/leaguetuning.h"

#include "lib/platform/text/parser.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <type_traits>

// The initializer that calls TUNE_ResetTables stands later in this file, and initialization within
// one translation unit follows definition order. Static initializers in other translation units
// may still run earlier and see zeros here.
TuneTrading TUNE_trading;
TuneContractLogic TUNE_contractLogic;
TuneAccomplishments TUNE_accomplishments;
TuneDayEffect TUNE_dayEffect;
TuneUpgradeEffects TUNE_upgradeEffects;
TuneMoraleModel TUNE_moraleModel;
TuneAttendance TUNE_attendance;
TuneTVContract TUNE_tvContract;

namespace {

constexpr const char* kArchive = "db/tuning.viv";

TuneTrading DefaultTrading() {
    TuneTrading t{};
    t.draftPickChances = 10;
    t.offerInfluence = 8;
    t.minimumGames = 10;
    t.bestValue = 92;
    // Rounds 1-3 in bands of 0-4, 5-14, 15-24, 25-29; rounds 4 and 5 in bands of five.
    for (int slot = 0; slot < 30; ++slot) {
        // Slot 14 falls in band 1, so in the third round (r = 2) it gets 3 * 2 + 1 = 7. The last
        // band of one round equals the first band of the next: round 3 ends at 9, where round 4
        // begins.
        const int band = slot < 5 ? 0 : slot < 15 ? 1 : slot < 25 ? 2 : 3;
        for (int r = 0; r < 3; ++r)
            t.rounds[r][slot] = 3 * r + band;
        t.rounds[3][slot] = 9 + slot / 5;
        t.rounds[4][slot] = 15 + slot / 5;
    }
    return t;
}

TuneContractLogic DefaultContractLogic() {
    TuneContractLogic t{};
    // Indexed by money category; this is the one default that differs between the three.
    const float expenses[TUNE_MONEYCATEGORIES] = {1.0f, 0.5f, 0.2f};
    for (int c = 0; c < TUNE_MONEYCATEGORIES; ++c) {
        TuneContractCategory& k = t.category[c];
        k.positionsWanted[0] = 3;
        k.positionsWanted[1] = 2;
        k.positionsWanted[2] = 1;
        k.prestigeFillingInterest = 0.2f;
        k.draftPickFillingInterest = -0.2f;
        k.highPricedWhenSalaryLow = 0.2f;
        k.highPricedWhenSalaryHigh = 0.2f;
        k.signingDraftPicksWhenSalaryHigh = -20.0f;
        k.moreExperiencedFreeAgents = 0.2f;
        k.renewingNumberOnePlayer = 0.2f;
        k.expensesTooMuch = expenses[c];
        k.revenuesTooLow = 0.0f;
        k.lastTenLost = 0.5f;
        k.evaluateEvery = 25;
        // The interest array is indexed by table, then category, then reason, so this fills row c
        // of every table and the outer loop completes the rest.
        for (auto& table : t.interest)
            for (float& v : table[c])
                v = 0.2f;
    }
    return t;
}

TuneAccomplishments DefaultAccomplishments() {
    // The braces follow the declaration order of the struct, so moving a field there moves these
    // numbers too. An attendance row such as {6, 10, 30} reads as 30 points for 6 to 10.
    return TuneAccomplishments{
        {10, 50},
        {5, 50},
        {2, 0},
        {{0, 1, 75}, {2, 5, 40}, {6, 10, 25}},
        {{0, 1, 75}, {2, 5, 50}, {6, 10, 30}, {11, 20, 20}, {21, 30, 10}},
        {{0, 1, 125}, {2, 5, 75}, {6, 10, 60}, {11, 20, 35}, {21, 30, 20}},
        {{0, 1, 125}, {2, 5, 85}, {6, 10, 60}, {11, 20, 40}, {21, 29, 25}, {30, 31, 20}},
        {{0, 20}, {1, 30}, {2, 40}, {3, 60}, {4, 100}}};
}

// Walks every command of one file; a missing file has none.
template <class F> void Walk(const char* file, F&& f) {
    // The callback receives this same parser because the arguments of a command are read from it,
    // one after another in file order.
    CParser parser(kArchive, file, 1, 1);
    while (const char* command = parser.FindCommand())
        f(parser, command);
}

// Fills the list from its first entry with as many integers as the command
// carries; values past the table are ignored.
template <std::size_t N> void ReadList(CParser& p, std::int32_t (&table)[N]) {
    // A list shorter than the table leaves the tail alone: three numbers for a table of five
    // change entries 0 to 2 and keep 3 and 4.
    const int n = std::min<int>(p.GetArgCount(), int(N));
    for (int i = 0; i < n; ++i)
        table[i] = p.GetInt();
}

// A list key: true when the command named it (and the list was read).
template <std::size_t N>
bool ListKey(CParser& p, const char* command, const char* key, std::int32_t (&table)[N]) {
    if (!TUNE_KeyMatches(command, key))
        return false;
    // A key without arguments still counts as matched. Nothing is copied, and the true result
    // stops the caller from trying its other keys.
    ReadList(p, table);
    return true;
}

// A single-value key with its argument present.
bool IntKey(CParser& p, const char* command, const char* key, std::int32_t* out) {
    // The count is tested before GetInt, so a bare key returns false and the old value stays.
    if (!TUNE_KeyMatches(command, key) || p.GetArgCount() < 1)
        return false;
    *out = p.GetInt();
    return true;
}

} // namespace

// Whole structs are assigned, so nothing from an earlier load survives. The five tables set from
// empty braces become all zeros. This also runs once during static initialization.
void TUNE_ResetTables() {
    TUNE_trading = DefaultTrading();
    TUNE_contractLogic = DefaultContractLogic();
    TUNE_accomplishments = DefaultAccomplishments();
    TUNE_dayEffect = {};
    TUNE_upgradeEffects = {};
    TUNE_moraleModel = {};
    TUNE_attendance = {};
    TUNE_tvContract = {};
}

namespace {
// The tables hold their built-in values from the start.
[[maybe_unused]] const bool g_defaults = (TUNE_ResetTables(), true);
} // namespace

void TUNE_LoadTrading() {
    TuneTrading& t = TUNE_trading;
    const char* const rounds[5] = {"Round1:", "Round2:", "Round3:", "Round4:", "Round5:"};
    Walk("tuneTrading.txt", [&](CParser& p, const char* c) {
        // The chain stops at the first key that takes the command, so its argument is read once.
        if (IntKey(p, c, "DraftPickChances:", &t.draftPickChances) ||
            IntKey(p, c, "OfferInfluence:", &t.offerInfluence) ||
            IntKey(p, c, "minimumGames:", &t.minimumGames) ||
            IntKey(p, c, "BestValue:", &t.bestValue))
            return;
        // The position in the name list is the row index, so "Round3:" fills rounds[2].
        for (int r = 0; r < 5; ++r)
            if (ListKey(p, c, rounds[r], t.rounds[r]))
                return;
    });
}

void TUNE_LoadContractLogic() {
    TuneContractLogic& t = TUNE_contractLogic;
    struct FloatKey {
        const char* key;
        float TuneContractCategory::*field;
        float scale;
    };
    // The member pointer lets one loop serve all these keys. The scale turns percentages into
    // fractions: 50 in the file is stored as 0.5.
    static const FloatKey kFloats[] = {
        {"PRESTIGE_POSITION_FILLING_INTEREST:", &TuneContractCategory::prestigeFillingInterest,
         1.0f},
        {"DRAFT_PICK_POSITION_FILLING_INTEREST:", &TuneContractCategory::draftPickFillingInterest,
         1.0f},
        {"INTEREST_IN_HIGH_PRICED_PLAYERS_WHEN_TEAM_SALARY_IS_LOW:",
         &TuneContractCategory::highPricedWhenSalaryLow, 1.0f},
        {"INTEREST_IN_HIGH_PRICED_PLAYERS_WHEN_TEAM_SALARY_IS_HIGH:",
         &TuneContractCategory::highPricedWhenSalaryHigh, 1.0f},
        {"INTEREST_IN_SIGNING_DRAFT_PICKS_WHEN_TEAM_SALARY_IS_HIGH:",
         &TuneContractCategory::signingDraftPicksWhenSalaryHigh, 1.0f},
        {"INTEREST_IN_MORE_EXPERIENCED_FREE_AGENTS:",
         &TuneContractCategory::moreExperiencedFreeAgents, 1.0f},
        {"INTEREST_IN_RENEWING_NUMBER_ONE_PLAYER_PER_POSITION:",
         &TuneContractCategory::renewingNumberOnePlayer, 1.0f},
        {"PERCENTAGE_OF_AVERAGE_TEAM_EXPENSES_IS_TOO_MUCH_WHEN_OVER:",
         &TuneContractCategory::expensesTooMuch, 0.01f},
        {"PERCENTAGE_OF_AVERAGE_TEAM_REVENUES_IS_TOO_LOW_WHEN_UNDER:",
         &TuneContractCategory::revenuesTooLow, 0.01f},
    };
    // The position of a word here becomes an array index, so the order has to follow
    // TuneInterestTable, and that of kReasons has to follow TuneInterestReason.
    static const char* const kTables[TUNE_INTEREST_TABLES] = {"HIGH_PRICED_OLDER", "HIGH_PRESTIGE",
                                                              "YOUNGER_BETTER", "CHEAP", "YOUNG"};
    static const char* const kReasons[TUNE_INTEREST_REASONS] = {
        "TEAM_SUCKS", "REVENUES_LOW", "COSTS_HIGH", "TEAM_NEEDS_TO_BE_TOUGHER"};
    static const char* const kCategories[TUNE_MONEYCATEGORIES] = {
        "GMCATEGORY_LOTS_MONEY:", "GMCATEGORY_AVERAGE_MONEY:", "GMCATEGORY_CHEAP:"};

    // This outlives the single command: a category heading selects the target for the commands
    // after it, until the next heading. Commands ahead of any heading go to category 0.
    int category = 0;
    Walk("gm_contract_logic.txt", [&](CParser& p, const char* c) {
        // Headings are tested before the argument counts below because they need no argument.
        for (int k = 0; k < TUNE_MONEYCATEGORIES; ++k)
            if (TUNE_KeyMatches(c, kCategories[k])) {
                category = k;
                return;
            }
        TuneContractCategory& cat = t.category[category];
        if (TUNE_KeyMatches(c, "PRESTIGE_POSITIONS_WANTED:")) {
            if (p.GetArgCount() < 2)
                return;
            // The group name comes first and the number second, so they must be read in this
            // order. "DEFENSE 2" sets positionsWanted[1] to 2, and an unknown group changes
            // nothing.
            const char* group = p.GetOptionalString();
            const std::int16_t n = p.GetShort();
            static const char* const kGroups[3] = {"FORWARDS", "DEFENSE", "GOALIES"};
            for (int g = 0; g < 3; ++g)
                if (TUNE_KeyMatches(group, kGroups[g]))
                    cat.positionsWanted[g] = n;
            return;
        }
        if (p.GetArgCount() < 1)
            return;
        for (const FloatKey& f : kFloats)
            if (TUNE_KeyMatches(c, f.key)) {
                cat.*f.field = p.GetFloat() * f.scale;
                return;
            }
        if (TUNE_KeyMatches(c, "NUMBER_OF_LAST_TEN_GAMES_LOST_TO_GET_US_WORRIED:")) {
            // A number of games becomes a fraction of ten: 5 gives 50 * 0.01 = 0.5, the same as
            // the default.
            cat.lastTenLost = float(p.GetShort() * 10) * 0.01f;
            return;
        }
        if (TUNE_KeyMatches(c, "EVALUATE_FREE_AGENTS_AND_ROSTER_EVERY_X_TIMES_OUT_OF_100:")) {
            cat.evaluateEvery = p.GetShort();
            return;
        }
        // The remaining keys are the 5 by 4 combinations of table and reason. Under the
        // "GMCATEGORY_CHEAP:" heading, HIGH_PRESTIGE with COSTS_HIGH lands in interest[1][2][2].
        for (int table = 0; table < TUNE_INTEREST_TABLES; ++table)
            for (int reason = 0; reason < TUNE_INTEREST_REASONS; ++reason) {
                // The longest name built here has 72 characters, so the buffer holds it without
                // truncation; a truncated key would not match.
                char key[128];
                std::snprintf(key, sizeof key,
                              "INTEREST_IN_%s_FREE_AGENTS_WHEN_%s:", kTables[table],
                              kReasons[reason]);
                if (TUNE_KeyMatches(c, key)) {
                    t.interest[table][category][reason] = p.GetFloat();
                    return;
                }
            }
    });
}

void TUNE_LoadGMAccomplishments() {
    TuneAccomplishments& t = TUNE_accomplishments;
    // Rows filled so far this read, by prefix table.
    int draftRows = 0, attendanceRows = 0, profitRows = 0, rankingRows = 0, playoffRows = 0;
    // Both numbers must be present, otherwise the pair keeps its old values instead of being half
    // replaced.
    auto readPair = [](CParser& p, std::int16_t(&pair)[2]) {
        if (p.GetArgCount() < 2)
            return;
        pair[0] = p.GetShort();
        pair[1] = p.GetShort();
    };
    // Writes the next free row of a range table. The counters are local to the load, so a file
    // overwrites the rows from the top, and rows it does not reach keep their earlier values.
    // Surplus rows are dropped, and a row with too few numbers is skipped without using up a
    // place.
    auto readRow = [](CParser& p, auto& table, int* rows) {
        using Table = std::remove_reference_t<decltype(table)>;
        // The width comes from the table's type: 3 for the range tables, 2 for playoffs.
        constexpr int width = int(std::extent_v<Table, 1>);
        if (*rows >= int(std::extent_v<Table, 0>) || p.GetArgCount() < width)
            return;
        for (int k = 0; k < width; ++k)
            table[*rows][k] = p.GetShort();
        ++*rows;
    };
    // Range keys are matched by prefix, so whatever follows it in the word is ignored. The order
    // of the lines in the file decides which row they fill, not the text of the key.
    Walk("tuneGMAccomplishments.txt", [&](CParser& p, const char* c) {
        if (TUNE_KeyMatches(c, "trade_moves:"))
            readPair(p, t.tradeMoves);
        else if (TUNE_KeyMatches(c, "player_awards:"))
            readPair(p, t.playerAwards);
        else if (TUNE_KeyMatches(c, "sell_out:"))
            readPair(p, t.sellOut);
        else if (TUNE_KeyBeginsWith(c, "draft_position"))
            readRow(p, t.draftPosition, &draftRows);
        else if (TUNE_KeyBeginsWith(c, "attendance"))
            readRow(p, t.attendance, &attendanceRows);
        else if (TUNE_KeyBeginsWith(c, "profit"))
            readRow(p, t.profit, &profitRows);
        else if (TUNE_KeyBeginsWith(c, "gm_rankings"))
            readRow(p, t.gmRankings, &rankingRows);
        else if (TUNE_KeyBeginsWith(c, "playoffs"))
            readRow(p, t.playoffs, &playoffRows);
    });
}

void TUNE_LoadDayEffect() {
    static const char* const kDays[TUNE_DAYTYPES] = {
        "game:", "shortPractice:", "mediumPractice:", "longPractice:", "dayoff:"};
    Walk("tuneDayEffect.txt", [&](CParser& p, const char* c) {
        for (int d = 0; d < TUNE_DAYTYPES; ++d)
            if (TUNE_KeyMatches(c, kDays[d])) {
                // A day needs all three numbers; with fewer, its row stays unchanged.
                if (p.GetArgCount() < 3)
                    return;
                for (std::int32_t& v : TUNE_dayEffect.change[d])
                    v = p.GetInt();
                return;
            }
    });
}

void TUNE_LoadUpgradeEffects() {
    static const char* const kWords[TUNE_UPGRADES] = {
        "scouting",  "medical", "coaching", "marketing", "legal",
        "equipment", "travel",  "workout",  "practice",  "lockerRoom"};
    Walk("tuneUpgradeEffects.txt", [&](CParser& p, const char* c) {
        for (int u = 0; u < TUNE_UPGRADES; ++u) {
            if (!TUNE_KeyBeginsWith(c, kWords[u]))
                continue;
            // Levels count from 1 in the file and from 0 in the table, so "coaching10:" goes to
            // entry 9. The whole key is compared, which keeps "scouting1" apart from "scouting10".
            for (int d = 1; d <= TUNE_UPGRADELEVELS; ++d) {
                char key[32];
                std::snprintf(key, sizeof key, "%s%d:", kWords[u], d);
                if (TUNE_KeyMatches(c, key)) {
                    if (p.GetArgCount() >= 1)
                        TUNE_UpgradeTable(u)[d - 1] = p.GetInt();
                    return;
                }
            }
            return; // an upgrade word with no level it knows
        }
    });
}

void TUNE_LoadPlayerMoralModel() {
    TuneMoraleModel& t = TUNE_moraleModel;
    Walk("tunePlayerMoralModel.txt", [&](CParser& p, const char* c) {
        // The chain is used only for its short circuit: the first key that matches reads the list
        // and ends the search, and the final result is dropped.
        ListKey(p, c, "TeamPointsThresholds", t.teamPointsThresholds) ||
            ListKey(p, c, "TeamPointsModifiers", t.teamPointsModifiers) ||
            ListKey(p, c, "IceTimeOverallThresholds", t.iceTimeOverallThresholds) ||
            ListKey(p, c, "IceTimeOverallTargets", t.iceTimeOverallTargets) ||
            ListKey(p, c, "IceTimeThresholds", t.iceTimeThresholds) ||
            ListKey(p, c, "IceTimeModifiers", t.iceTimeModifiers) ||
            ListKey(p, c, "LockerModifiers", t.lockerModifiers) ||
            ListKey(p, c, "MoralThresholds", t.moraleThresholds) ||
            ListKey(p, c, "MoralModifiers", t.moraleModifiers);
        // "VelmontModifier" is read by nobody.
    });
}

void TUNE_LoadAttendance() {
    TuneAttendance& t = TUNE_attendance;
    Walk("tuneAttendance.txt", [&](CParser& p, const char* c) {
        // The array sizes limit how much of a list is taken: HomeWinModifier up to eight numbers,
        // NightOfWeekModifier up to two.
        ListKey(p, c, "LastSeasonModifier", t.lastSeason) ||
            ListKey(p, c, "PrestigeModifier", t.prestige) ||
            ListKey(p, c, "MarketingLevelModifier", t.marketingLevel) ||
            ListKey(p, c, "HomeWinModifier", t.homeWin) ||
            ListKey(p, c, "VisitWinModifier", t.visitWin) ||
            ListKey(p, c, "NightOfWeekModifier", t.nightOfWeek) ||
            ListKey(p, c, "PlayoffModifier", t.playoff) ||
            IntKey(p, c, "FranchiseYearModifier", &t.franchiseYear);
    });
}

void TUNE_LoadTVContract() {
    TuneTVContract& t = TUNE_tvContract;
    Walk("tuneTVContract.txt", [&](CParser& p, const char* c) {
        // FranchiseYearModifier is also a key of the attendance file. The two do not clash, since
        // each file is walked on its own with its own target.
        ListKey(p, c, "ContractDollars", t.contractDollars) ||
            ListKey(p, c, "Prestige", t.prestige) ||
            IntKey(p, c, "FranchiseYearModifier", &t.franchiseYear);
    });
}

std::int32_t* TUNE_UpgradeTable(int upgrade) {
    TuneUpgradeEffects& t = TUNE_upgradeEffects;
    // This order must stay the same as that of kWords in TUNE_LoadUpgradeEffects, because the
    // loader passes its word index here.
    std::int32_t* const tables[TUNE_UPGRADES] = {t.scouting, t.medical,   t.coaching, t.marketing,
                                                 t.legal,    t.equipment, t.travel,   t.workout,
                                                 t.practice, t.lockerRoom};
    return upgrade >= 0 && upgrade < TUNE_UPGRADES ? tables[upgrade] : nullptr;
}

namespace {
std::size_t KeyLength(const char* text) {
    // Drops one trailing colon, so "Round1:" and "Round1" both give 6. The test for n > 0 keeps an
    // empty string from being indexed before its start.
    std::size_t n = std::strlen(text);
    return n > 0 && text[n - 1] == ':' ? n - 1 : n;
}

bool SameLetters(const char* a, const char* b, std::size_t n) {
    // The casts matter because tolower is undefined for negative values other than EOF, which a
    // plain char can hold. Both texts must have at least n characters.
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}
} // namespace

bool TUNE_KeyMatches(const char* word, const char* key) {
    if (!word || !key)
        return false;
    const std::size_t n = KeyLength(word);
    // Equal lengths are established first, so SameLetters cannot run past the shorter text and a
    // mere prefix does not match.
    return n == KeyLength(key) && SameLetters(word, key, n);
}

bool TUNE_KeyBeginsWith(const char* word, const char* prefix) {
    if (!word || !prefix)
        return false;
    // The prefix is taken whole here: unlike in TUNE_KeyMatches, a colon in it would have to be
    // present in the word.
    const std::size_t n = std::strlen(prefix);
    return std::strlen(word) >= n && SameLetters(word, prefix, n);
}
