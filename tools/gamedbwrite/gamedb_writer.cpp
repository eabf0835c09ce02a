/*
 * Builds a small game database in memory and packs it into two archives. The constructor fills
 * master tables, auxiliary files and tuning texts with a few fixed rows. leaguetables() can then
 * swap catalogued tables for ones in the league's layout, filled to a given size, and calls
 * stockrosters() when full teams are wanted. Names come in two spellings: name4() and code() take
 * them back to front, LEAGUE_TagCode() forward, so "TSOR" and "ROST" are the same table.
 * archives() serialises what the public members hold at that moment, and write() puts the result
 * on disk.
 */
#include "gamedbwrite/gamedb_writer.h"

#include "gamedbwrite/franchise_tuning.h"
#include "spokennames/spokennames.h"

#include "vivwrite/archive_writer.h"

#include "cmn/league/leaguerecords.h"
#include "cmn/league/leaguetables.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

using tdbw::FieldSpec;
using tdbw::name4;
using vivwrite::ArchiveWriter;

namespace gamedbwrite {

namespace {

// Short names for the field kinds in the layouts below. The size beside them is in bits, so a T
// field of 128 is a text of 16 bytes.
constexpr std::uint32_t T = tdbw::kText, U = tdbw::kUnsigned, S = tdbw::kSigned;

// Packs four characters into a tag with the first in the top byte: "TSOR" gives 0x54534F52. A name
// needs all four characters. The step through uint8_t keeps a character above 0x7F from spreading
// its sign over the other bytes.
std::uint32_t code(const char* s) {
    return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
           (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

// A name's position sets the seed of its rows in the constructor: "IAGC" is second, so its EULA
// values are 200, 201 and 202. A name put in the middle shifts the values of those behind it.
const char* const kLeague[] = {"ERAC", "IAGC", "IAPC", "TBPC", "AETC", "NERA", "TSTE", "STPO",
                               "OLNU", "ERAL", "AWAL", "TACL", "TPCL", "TTCL", "ERFL", "IAGL",
                               "SPGL", "TSGL", "SWNL", "TPOL", "IAPL", "ALPL", "SPPL", "SSPL",
                               "TBRL", "AGRL", "APRL", "SORL", "LURL", "ATSL", "AETL", "SPTL",
                               "ARTL", "KSTL", "SSTL", "TSTL", "KWTL", "TATS", "MAET"};

// Appends n rows to a table of the gamedb_leaguetable() layout. The seed marks the table in EULA:
// with seed 3 the second row holds 301, XDNI 2 and RAEY 2001. From the 101st row on the values
// would run into the next seed's.
void rows(tdbw::Table& t, int n, std::uint32_t seed) {
    for (int i = 0; i < n; ++i) {
        const std::uint16_t s = t.add();
        t.set(s, name4("XDNI"), std::uint32_t(i + 1));
        t.set(s, name4("RAEY"), 2000 + std::uint32_t(i));
        t.set(s, name4("EULA"), seed * 100 + std::uint32_t(i));
    }
}

// Makes an empty biography table. player() must be given the same stock flag, since it sets KOOR
// and TROP only for a table that has those columns.
tdbw::Table players(const char* name, bool stock, std::uint16_t capacity = 16) {
    std::vector<FieldSpec> f = {
        {T, name4("EMNF"), 128}, {T, name4("EMNL"), 128}, {T, name4("YTIC"), 160},
        {U, name4("TATS"), 8},   {U, name4("DAEY"), 16},  {U, name4("DSOP"), 16},
        {U, name4("RAEY"), 8},   {U, name4("TNOM"), 8},   {U, name4("_YAD"), 8},
        {U, name4("GIEH"), 8},   {U, name4("GIEW"), 16},  {U, name4("DNAH"), 8},
        {U, name4("_SOP"), 8},   {U, name4("_TRA"), 16},  {U, name4("IDUA"), 16},
        {U, name4("SREJ"), 8},   {U, name4("KCEN"), 8},   {U, name4("CITS"), 8},
        {U, name4("ARBH"), 8},   {U, name4("TAKS"), 8},   {U, name4("NIKS"), 8},
        {U, name4("MLEH"), 8},   {U, name4("XDNI"), 16}};
    if (stock) {
        f.push_back({U, name4("KOOR"), 8});
        f.push_back({U, name4("TROP"), 8});
    }
    return tdbw::Table(code(name), f, capacity);
}

// Appends one row whose values are fixed but for the name and the fields built from index: index
// 12 gets DSOP 2 and _TRA 1012. stockrosters() overwrites some of the fixed ones afterwards.
void player(tdbw::Table& t, std::uint32_t index, const char* first, bool stock) {
    const std::uint16_t s = t.add();
    t.setbytes(s, name4("EMNF"), first);
    t.setbytes(s, name4("EMNL"), "Last");
    t.setbytes(s, name4("YTIC"), "Town");
    t.set(s, name4("XDNI"), index);
    t.set(s, name4("TATS"), 200);
    t.set(s, name4("DAEY"), 1980);
    t.set(s, name4("DSOP"), index % 5);
    t.set(s, name4("RAEY"), 3);
    t.set(s, name4("TNOM"), 7);
    t.set(s, name4("_YAD"), 21);
    t.set(s, name4("GIEH"), 62);
    t.set(s, name4("GIEW"), 190);
    t.set(s, name4("DNAH"), 1);
    t.set(s, name4("_SOP"), 4);
    t.set(s, name4("_TRA"), 1000 + index);
    // The spoken names in turn, so that the commentary can say each player.
    t.set(s, name4("IDUA"), spokennames::PlayerWord(int(index % spokennames::kPlayerNames)));
    t.set(s, name4("SREJ"), 99);
    t.set(s, name4("KCEN"), 1);
    t.set(s, name4("CITS"), 5);
    t.set(s, name4("ARBH"), 6);
    t.set(s, name4("TAKS"), 7);
    t.set(s, name4("NIKS"), 2);
    t.set(s, name4("MLEH"), 3);
    if (stock) {
        t.set(s, name4("KOOR"), 1);
        t.set(s, name4("TROP"), 1);
    }
}

// The order of these lists is the order of the rating columns, and a column's position also enters
// its value in ratings() and stockrosters(). Inserting a name therefore changes the figures behind
// it, not just the layout.
const char* const kSkaterRatings[] = {
    "EEPS", "ECCA", "LIGA", "ALAB", "WPHS", "UCCA", "SSAP", "GKED", "ECAF", "ANEP", "IBPS",
    "IBCP", "RGGA", "GKHC", "UDNE", "GUOT", "KCUP", "UJNI", "ETOP", "OREH", "IBDO", "HGIF"};
const char* const kGoalieRatings[] = {"EEPS", "LIGA", "ETOP", "CERS", "_HSG", "_LSG", "LDAP",
                                      "_HSS", "_LSS", "LOH5", "CBER", "SSAP", "SNOC", "EKOP",
                                      "UDNE", "ETNI", "ISOP", "POLF", "LYTS", "AKRB"};
const char* const kArenaBytes[] = {"AGVA", "DICA", "DIAA", "ROHP", "ROHG", "DIAC", "KCUP", "MIRT",
                                   "DDAB", "ENIL", "OGOL", "ROOD", "_1DA", "_2DA", "_3DA", "_WOL",
                                   "_DEM", "HGIH", "PETS", "FOOR", "NORT", "AERC", "EPYT", "LLAW",
                                   "LIAR", "WORC", "_ECI", "NOCI", "NOAB"};

// Builds a rating table with one signed 8-bit column per list name and one row per index. A value
// is index + column - 20, so index 10 runs from -10 to 11 over the skater columns. The capacity is
// fixed at 16 rows; stockrosters() has its own builder for longer lists.
template <std::size_t N>
tdbw::Table ratings(const char* name, const char* const (&list)[N],
                    const std::vector<std::uint32_t>& indexes) {
    std::vector<FieldSpec> f = {{U, name4("XDNI"), 16}};
    for (const char* r : list)
        f.push_back({S, code(r), 8});
    tdbw::Table t(code(name), f, 16);
    for (std::uint32_t index : indexes) {
        const std::uint16_t s = t.add();
        t.set(s, name4("XDNI"), index);
        // The mask passes a negative rating as its bare 8-bit pattern: -10 goes in as 0xF6.
        for (std::size_t i = 0; i < N; ++i)
            t.set(s, code(list[i]), std::uint32_t(std::int8_t(index + i - 20)) & 0xFF);
    }
    return t;
}

// Defined further down with the league code; the constructor already needs it for ROST and GMDA.
tdbw::Table catalogued(const char* tag, std::uint16_t rows);

// The stock arenas (the database manager's layout), empty.
tdbw::Table arenas(std::uint16_t capacity) {
    std::vector<FieldSpec> arena = {{U, name4("XDNI"), 8},
                                    {T, name4("EMAN"), 320},
                                    {T, name4("YTIC"), 248},
                                    {U, name4("AXAM"), 16}};
    for (const char* b : kArenaBytes)
        arena.push_back({S, code(b), 8});
    return tdbw::Table(name4("ERAS"), arena, capacity);
}

// Makes the fixture's schedule with room for 8 more rows. Home and away are neighbours in a ring
// of four clubs, so no club meets itself. The row with XDNI 5 is club 1 against club 2, month 11,
// day 6.
tdbw::Table schedule(int games) {
    tdbw::Table t(name4("HCSL"),
                  {{U, name4("XDNI"), 16},
                   {U, name4("EMOH"), 8},
                   {U, name4("YAWA"), 8},
                   {U, name4("_NOM"), 8},
                   {U, name4("_YAD"), 8}},
                  std::uint16_t(games + 8));
    for (int i = 0; i < games; ++i) {
        const std::uint16_t s = t.add();
        t.set(s, name4("XDNI"), std::uint32_t(i));
        t.set(s, name4("EMOH"), std::uint32_t(i % 4));
        t.set(s, name4("YAWA"), std::uint32_t((i + 1) % 4));
        t.set(s, name4("_NOM"), std::uint32_t(9 + i % 3));
        t.set(s, name4("_YAD"), std::uint32_t(1 + i));
    }
    return t;
}

tdbw::File withtables(std::initializer_list<const char*> names, int n) {
    tdbw::File f;
    std::uint32_t seed = 1;
    for (const char* name : names) {
        f.tables.push_back(gamedb_leaguetable(code(name), 16));
        rows(f.tables.back(), n, seed++);
    }
    return f;
}

} // namespace

tdbw::Table gamedb_leaguetable(std::uint32_t name, std::uint16_t capacity) {
    return tdbw::Table(
        name, {{U, name4("XDNI"), 16}, {U, name4("RAEY"), 16}, {U, name4("EULA"), 32}}, capacity);
}

GameDbWriter::GameDbWriter() {
    std::uint32_t seed = 1;
    for (const char* name : kLeague) {
        master.tables.push_back(gamedb_leaguetable(code(name), 40));
        rows(master.tables.back(), 3, seed++);
    }
    master.tables.push_back(
        tdbw::Table(name4("YALP"), {{U, name4("XDNI"), 16}, {U, name4("ELBT"), 8}}, 16));
    // These are the indexes 10 to 15 that the stock players get below, so each PLAY row has a
    // biography to go with it. The reference to back() holds because the loop adds no table.
    for (std::uint32_t i = 0; i < 6; ++i) {
        tdbw::Table& t = master.tables.back();
        const std::uint16_t s = t.add();
        t.set(s, name4("XDNI"), 10 + i);
        t.set(s, name4("ELBT"), 1);
    }
    // The rosters and general managers carry the league's columns: the
    // league reads and writes these tables as they are.
    master.tables.push_back(catalogued("ROST", 16));
    master.tables.push_back(catalogued("GMDA", 4));
    master.tables.push_back(tdbw::Table(name4("EERF"), {{U, name4("XDNI"), 16}}, 16));
    master.tables.push_back(
        tdbw::Table(name4("ELUR"), {{U, name4("EVEL"), 32}, {T, name4("ELUR"), 128}}, 1));
    master.tables.back().add();
    master.tables.push_back(
        tdbw::Table(name4("SKWT"), {{U, name4("EVEL"), 32}, {T, name4("ELUR"), 256}}, 4));
    master.tables.back().add();
    master.tables.push_back(tdbw::Table(name4("FHMG"),
                                        {{U, name4("XDNI"), 32},
                                         {T, name4("MANL"), 240},
                                         {T, name4("MANF"), 240},
                                         {T, name4("MAET"), 240},
                                         {S, name4("EPXE"), 32},
                                         {S, name4("LIKS"), 32},
                                         {S, name4("SPUC"), 32},
                                         {S, name4("ROCS"), 32},
                                         {S, name4("_TRA"), 32}},
                                        2));
    master.tables.push_back(tdbw::Table(name4("_PDL"),
                                        {{U, name4("XDNI"), 16},
                                         {U, name4("MAET"), 8},
                                         {U, name4("_NWO"), 8},
                                         {U, name4("NUOR"), 8},
                                         {U, name4("YALP"), 16}},
                                        8));
    master.tables.push_back(tdbw::Table(name4("ARPL"), {{T, name4("CARP"), 365 * 8}}, 1));
    master.tables.back().add();
    master.tables.push_back(schedule(2));
    tdbw::Table clubs(name4("AETS"), {{U, name4("XDNI"), 16}}, 8);
    for (std::uint32_t i = 0; i < kStockClubs; ++i)
        clubs.set(clubs.add(), name4("XDNI"), i);
    master.tables.push_back(clubs);

    tdbw::Table stock = players("TBPS", true);
    for (int i = 0; i < kStockPlayers; ++i)
        player(stock, 10 + std::uint32_t(i), i % 2 ? "Odd" : "Even", true);
    master.tables.push_back(stock);
    tdbw::Table defaults = players("TBPD", false);
    player(defaults, 100, "Default", false);
    player(defaults, 12, "Shadow", false);
    master.tables.push_back(defaults);
    // Ratings are tied to biographies by index alone, so these lists repeat the indexes used
    // above: 10 to 15 for stock, 100 and 12 for the defaults. Players 10 and 11 have both a skater
    // and a goalie row.
    master.tables.push_back(ratings("IAPS", kSkaterRatings, {10, 11, 12, 13, 14, 15}));
    master.tables.push_back(ratings("IAPD", kSkaterRatings, {100, 12}));
    master.tables.push_back(ratings("IAGS", kGoalieRatings, {10, 11}));
    master.tables.push_back(ratings("IAGD", kGoalieRatings, {101}));

    tdbw::Table eras = arenas(8);
    for (std::uint32_t i = 0; i < kArenas; ++i) {
        const std::uint16_t s = eras.add();
        eras.set(s, name4("XDNI"), 5 + i);
        eras.setbytes(s, name4("EMAN"), "Arena");
        eras.setbytes(s, name4("YTIC"), "City");
        eras.set(s, name4("AXAM"), 15000 + i);
        for (std::size_t k = 0; k < std::size(kArenaBytes); ++k)
            eras.set(s, code(kArenaBytes[k]), std::uint32_t(k + i));
    }
    master.tables.push_back(eras);

    aux["zrvstats.tdb"] = withtables({"GPCS", "PPCS", "GSCS", "PSCS", "TP3S", "TS3S"}, 3);
    aux["zrvawards.tdb"] = withtables({"AWAS"}, 2);
    // The game counts differ from one another and from the two games of the master schedule, so
    // the row count alone tells which schedule was read.
    const std::pair<const char*, int> schedules[] = {
        {"zrvsch_2.tdb", 1}, {"zrvsch_s.tdb", 3}, {"zrvsch_m.tdb", 4}, {"zrvsch_l.tdb", 5},
        {"zrv_sml.tdb", 6},  {"zrv_elit.tdb", 7}, {"zrv_del.tdb", 9}};
    for (const auto& [file, games] : schedules) {
        tdbw::File f;
        f.tables.push_back(schedule(games));
        aux[file] = f;
    }
    tdbw::File rost;
    // table() throws when a name is absent, so these master tables must already be in place. They
    // are copied: a later change to the master's ROST does not reach this file.
    rost.tables.push_back(table(name4("TSOR")));
    rost.tables.push_back(table(name4("EERF")));
    aux["zrvrost.tdb"] = rost;

    tuning["rulesDefaults.txt"] = "skill: 1\nperiodlength: 5\npenaltylevel: 2\nfightinglevel: 1\n"
                                  "offside: 1\nicing: 1\ntwolinesoffside: 0\ninjury: 1\n"
                                  "refereetype: 0\nrinktype: 0\ntiebreaker: 2\nminorpenalty: 2\n"
                                  "hero: 2\n";
    // Every tweak: a league game's AI sliders, which a tweak left out would
    // leave at 0, the end of its range (goalies that save a third of the
    // shots). The values are the generated match set-up's (setupgen, seed
    // 1), the match the statistics are measured on, at every level; the
    // game's speed and the shots' power rise with the level.
    tuning["tweaksDefaults.txt"] =
        "gamespeedlevel: 5 6 7 8\npuckcontrollevel: 6 6 6 6\nfatiguelevel: 10 10 10 10\n"
        "injuryoccurencelevel: 6 6 6 6\nfightdifficultylevel: 4 4 4 4\n"
        "burstpercentlevel: 11 11 11 11\nfatiguerecoverylevel: 7 7 7 7\n"
        "playeraccelerationlevel: 8 8 8 8\nhitpowerlevel: 4 4 4 4\n"
        "hitdifficultylevel: 6 6 6 6\nhitstickeffectlevel: 10 10 10 10\n"
        "aggressionlevel: 10 10 10 10\npokeeffectlevel: 4 4 4 4\nshotaccuracylevel: 4 4 4 4\n"
        "shotpowerlevel: 1 2 3 4\npassassistlevel: 10 10 10 10\npassspeedlevel: 8 8 8 8\n"
        "saucerpassspeedlevel: 10 10 10 10\npassinterceptionlevel: 11 11 11 11\n"
        "passfrequencylevel: 11 11 11 11\ndumpspeedlevel: 4 4 4 4\ndumpheightlevel: 11 11 11 11\n"
        "softdumpspeedlevel: 9 9 9 9\nsoftdumpheightlevel: 9 9 9 9\n"
        "dumpfrequencylevel: 5 5 5 5\npuckfrictionlevel: 4 4 4 4\n"
        "glassbreakagelevel: 6 6 6 6\npuckelasticitylevel: 3 3 3 3\n"
        "puckgravitylevel: 6 6 6 6\nshotblockinglevel: 7 7 7 7\nhookeffectlevel: 4 4 4 4\n";
    tuning["gmDefaults.txt"] = "";
    tuning["gmHallOfFame.txt"] = "";
    tuning["tunePracticeDefaults.txt"] = "small: 40\nmedium: 40\nlong: 40\n";
    FranchiseTuning(&tuning);
}

namespace {

// Tables whose layout the database manager's own code writes and reads.
const char* const kManagerLayout[] = {"SPBT", "DPBT", "SPAI", "DPAI", "SGAI",
                                      "DGAI", "SARE", "ROST", "RULE", "TWKS",
                                      "GMDA", "GMHF", "LDP_", "LPRA", "FREE"};

// Picks the number of slots for a table that leaguetables() creates. The default size has 30 * 4 +
// 2 = 122 players, so LPLA gets 186 slots, while LSCH and LGST get 40 + 105 = 145. Counts are cut
// to 16 bits and only LGPS is limited first, so the others have to stay under 65536.
std::uint16_t capacity(const std::string& tag, const LeagueDbSize& z) {
    const int players = StockPlayers(z) + z.customPlayers;
    const int games = z.scheduleGames + z.playoffRoom;
    if (tag == "LPLA" || tag == "LROS" || tag == "PLAY" || tag == "LFRE")
        return std::uint16_t(players + 64);
    // Sized by the created players alone: up to 48 of them fit the minimum of 64 slots, and beyond
    // that 16 slots are kept spare.
    if (tag == "CPBT" || tag == "CPAI" || tag == "CGAI" || tag == "LCPT" || tag == "LPAI" ||
        tag == "LGAI")
        return std::uint16_t(std::max(64, z.customPlayers + 16));
    if (tag == "LSCH" || tag == "LGST")
        return std::uint16_t(games);
    if (tag == "LGPS") // a line for each of the 20 players a side dresses
        return std::uint16_t(std::min(games * 40, 0xFFFF));
    if (tag == "LTSS" || tag == "LTPS")
        return 30 * 4;
    if (tag == "LPSS")
        return 1200;
    if (tag == "LPPS")
        return 640;
    if (tag == "LRBT" || tag == "LRPA" || tag == "LRGA")
        return 150;
    if (tag == "LRUL")
        return 1;
    if (tag == "LTWK")
        return 4;
    if (tag[0] == 'S' || tag[0] == 'D')
        return 64;
    return 64;
}

// Makes an empty table with the fields the league's catalogue lists under the tag. A tag without
// fields throws, so a misspelt name fails at once instead of giving a table without columns.
tdbw::Table catalogued(const char* tag, std::uint16_t rows) {
    LeagueField fields[128];
    const std::size_t n = LEAGUE_TableFields(tag, fields, std::size(fields));
    if (n == 0)
        throw std::invalid_argument("leaguetables - no catalogue entry");
    std::vector<FieldSpec> specs;
    for (std::size_t i = 0; i < n; ++i) {
        const LeagueField& f = fields[i];
        const std::uint32_t name = LEAGUE_TagCode(f.tag);
        // Catalogue sizes are in bytes and become bits here, so a size of 4 gives 32. Types other
        // than text, U8 and U32 end up signed, so a further unsigned type needs a case of its own.
        switch (f.type) {
        case LeagueFieldType::Text:
            specs.push_back({T, name, std::uint32_t(f.size) * 8});
            break;
        case LeagueFieldType::U8:
        case LeagueFieldType::U32:
            specs.push_back({U, name, std::uint32_t(f.size) * 8});
            break;
        default:
            specs.push_back({S, name, std::uint32_t(f.size) * 8});
            break;
        }
    }
    return tdbw::Table(LEAGUE_TagCode(tag), specs, rows);
}

void setfield(tdbw::Table& t, std::uint16_t slot, const char* tag, std::uint32_t value) {
    t.set(slot, LEAGUE_TagCode(tag), value);
}

// Builds the season's games and leaves playoffRoom slots free behind them. Each team meets its
// successor and the last one meets team 0, so z.teams must be at least 2: with 0 the remainder is
// undefined, and with 1 the team meets itself.
tdbw::Table leagueschedule(const LeagueDbSize& z) {
    tdbw::Table t = catalogued("LSCH", std::uint16_t(z.scheduleGames + z.playoffRoom));
    for (int i = 0; i < z.scheduleGames; ++i) {
        const std::uint16_t s = t.add();
        setfield(t, s, "INDX", std::uint32_t(i));
        setfield(t, s, "HOME", std::uint32_t(i % z.teams));
        setfield(t, s, "AWAY", std::uint32_t((i + 1) % z.teams));
        const int months = z.scheduleMonths > 0 ? z.scheduleMonths : 1;
        // Months count from 0 and wrap after December, with one game a day. Over six months game
        // 100 gives 9 + 3 = 12, wrapped to month 0, on day 16; over three months it is back in
        // month 9. Dates repeat once the games outnumber 28 * months.
        setfield(t, s, "MON_", std::uint32_t((9 + (i / 28) % months) % 12));
        setfield(t, s, "DAY_", std::uint32_t(i % 28));
    }
    return t;
}

} // namespace

void GameDbWriter::leaguetables(const LeagueDbSize& z) {
    std::size_t count = 0;
    const LeagueTable* list = LEAGUE_Tables(&count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string tag = list[i].tag;
        // These tables keep the layout and rows they have in this loop; further down only ROST may
        // be enlarged, and stockrosters() fills or replaces some of them.
        if (std::find(std::begin(kManagerLayout), std::end(kManagerLayout), tag) !=
            std::end(kManagerLayout))
            continue;
        // LSCH comes with its games already in it. The other tables start empty, so the
        // constructor's rows are gone once the new table is assigned below.
        tdbw::Table fresh =
            tag == "LSCH" ? leagueschedule(z) : catalogued(tag.c_str(), capacity(tag, z));
        // Stock statistics and awards live in their own files, merged on demand.
        const bool stats = tag == "SCSP" || tag == "SCPP" || tag == "SCSG" || tag == "SCPG" ||
                           tag == "S3ST" || tag == "S3PT";
        std::vector<tdbw::Table>& tables = stats           ? aux["zrvstats.tdb"].tables
                                           : tag == "SAWA" ? aux["zrvawards.tdb"].tables
                                                           : master.tables;
        bool replaced = false;
        for (tdbw::Table& t : tables)
            if (t.name == fresh.name) {
                t = fresh;
                replaced = true;
            }
        if (!replaced)
            tables.push_back(fresh);
    }
    // The references handed out are good only while master.tables does not grow. Nothing below
    // appends to it before stockrosters(), which comes after their last use.
    auto fill = [&](const char* tag) -> tdbw::Table& { return table(LEAGUE_TagCode(tag)); };
    // Room for a roster row of every player (the manager's own table, sized here).
    tdbw::Table& rosters = fill("ROST");
    const std::uint16_t rosterRoom = std::uint16_t(StockPlayers(z) + z.customPlayers + 16);
    // Resized only while empty, so rows a caller has put into ROST are not lost. The default size
    // needs 122 + 16 = 138 slots against the constructor's 16.
    if (rosters.capacity < rosterRoom && rosters.slotsinuse == 0)
        rosters = catalogued("ROST", rosterRoom);

    tdbw::Table& teams = fill("STEA");
    tdbw::Table& teammap = fill("TEAM");
    tdbw::Table& arenas = fill("AREN");
    for (int i = 0; i < z.teams; ++i) {
        std::uint16_t s = teams.add();
        setfield(teams, s, "INDX", std::uint32_t(i));
        teams.setbytes(s, LEAGUE_TagCode("FNME"), "Team " + std::to_string(i));
        char abbr[16]; // formatted, not concatenated: GCC 12 misreports "T" + string
        std::snprintf(abbr, sizeof abbr, "T%d", i);
        teams.setbytes(s, LEAGUE_TagCode("ABBR"), std::string(abbr));
        teams.setbytes(s, LEAGUE_TagCode("SNME"), "Club " + std::to_string(i));
        setfield(teams, s, "ART_", std::uint32_t(i));
        setfield(teams, s, "AUDI", spokennames::TeamSpeechId(i));
        // In both maps the league index and the id are the same number. s is used anew for each
        // map row, so the STEA fields must be finished by now.
        for (tdbw::Table* map : {&teammap, &arenas}) {
            s = map->add();
            setfield(*map, s, "INDX", std::uint32_t(i));
            setfield(*map, s, "ID__", std::uint32_t(i));
            setfield(*map, s, "TBLE", 0);
        }
    }
    tdbw::Table& players = fill("PLAY");
    const int stock = StockPlayers(z);
    // The index runs on through stock and created players, while the id starts again at 0 for the
    // created ones. With 120 stock players, index 120 has TBLE 1 and ID__ 0, which is the first
    // CPBT row written below.
    for (int i = 0; i < stock + z.customPlayers; ++i) {
        const std::uint16_t s = players.add();
        const bool custom = i >= stock;
        setfield(players, s, "INDX", std::uint32_t(i));
        setfield(players, s, "ID__", std::uint32_t(custom ? i - stock : i));
        setfield(players, s, "TBLE", custom ? 1 : 0);
    }
    tdbw::Table& created = fill("CPBT");
    for (int i = 0; i < z.customPlayers; ++i) {
        const std::uint16_t s = created.add();
        setfield(created, s, "INDX", std::uint32_t(i));
        created.setbytes(s, LEAGUE_TagCode("FNME"), "Created");
        created.setbytes(s, LEAGUE_TagCode("LNME"), "Player" + std::to_string(i));
    }
    if (z.stockRosters)
        stockrosters(z);
    // rfind(prefix, 0) == 0 tests for a leading prefix. The names zrvrost, zrvstats and zrvawards
    // do not match and keep their tables; the matching files all get the same season.
    for (auto& [file, content] : aux)
        if (file.rfind("zrvsch", 0) == 0 || file.rfind("zrv_", 0) == 0) {
            content.tables.clear();
            content.tables.push_back(leagueschedule(z));
        }
}

// The index i ties the tables together: it is the XDNI of biography and rating and the INDX of the
// roster row. leaguetables() calls this after enlarging ROST, and the roster rows added here need
// that room.
void GameDbWriter::stockrosters(const LeagueDbSize& z) {
    const int rostered = z.teams * z.playersPerTeam;
    const int count = StockPlayers(z);
    // Swaps in a whole table under its name or appends it. Appending can move master.tables, so
    // the rosters reference below is used only before the first call.
    const auto replace = [&](tdbw::Table fresh) {
        for (tdbw::Table& t : master.tables)
            if (t.name == fresh.name) {
                t = std::move(fresh);
                return;
            }
        master.tables.push_back(std::move(fresh));
    };
    tdbw::Table bios = players("TBPS", true, std::uint16_t(count + 16));
    std::vector<std::uint32_t> skaters, goalies;
    tdbw::Table& rosters = table(LEAGUE_TagCode("ROST"));
    for (int i = 0; i < count; ++i) {
        // k is the player's place in the team, or in the pool for a free agent, and positions
        // repeat every 20 places. With 20 a team, player 45 has k 5 in team 2; with 600 rostered,
        // player 618 has k 18 in the pool.
        const int k = i < rostered ? i % z.playersPerTeam : i - rostered, place = k % 20;
        // Places 0 to 11 cycle through positions 0, 1 and 2, places 12 to 17 are 3, and places 18
        // and 19 are 4, the goalies. A team of fewer than 19 players therefore has no goalie.
        const int position = place < 12 ? place % 3 : place < 18 ? 3 : 4;
        char first[16];
        std::snprintf(first, sizeof first, "P%d", i);
        player(bios, std::uint32_t(i), first, true);
        // player() returns nothing, so the row it added is taken to be the last one in use.
        const std::uint16_t s = std::uint16_t(bios.slotsinuse - 1);
        bios.set(s, name4("_SOP"), std::uint32_t(position));
        // Heights of 5'9" to 6'6" and weights to match, as the rookie
        // classes have them, in the tables' stored form. The match sizes
        // each figure by them: with the fixture's one bio (9'8", 340 lb)
        // every goalie stopped about a third of the shots.
        const int inches = 69 + (i * 7) % 10;
        // Player 3 is 70 inches tall and weighs 181 + 5 + 9 = 195 pounds. Over all players the
        // weight runs from 181 to 227.
        const int pounds = 181 + 5 * (inches - 69) + (i * 3) % 10;
        bios.set(s, name4("GIEH"), std::uint32_t(inches - LEAGUE_HEIGHTBASE));
        bios.set(s, name4("GIEW"), std::uint32_t(pounds - LEAGUE_WEIGHTBASE));
        bios.set(s, name4("SREJ"), std::uint32_t(k % 99 + 1));
        (position == 4 ? goalies : skaters).push_back(std::uint32_t(i));
        // Free agents keep their biography and their rating row but get no roster row.
        if (i >= rostered)
            continue;
        const std::uint16_t r = rosters.add();
        setfield(rosters, r, "TEAM", std::uint32_t(i / z.playersPerTeam));
        setfield(rosters, r, "INDX", std::uint32_t(i));
        setfield(rosters, r, "JERS", std::uint32_t(k + 1));
        setfield(rosters, r, "DRES", 1);
    }
    replace(std::move(bios));
    // A default row takes the place of the stock player of its index: the
    // fixture's defaults (12 and 100) would each put a goalie into a
    // roster in place of a skater.
    replace(players("TBPD", false));
    replace(ratings("IAPD", kSkaterRatings, {}));
    replace(ratings("IAGD", kGoalieRatings, {}));
    // Ratings 15..44 spread over players and attributes.
    const auto rated = [](const char* name, const auto& list,
                          const std::vector<std::uint32_t>& ids) {
        std::vector<FieldSpec> f = {{U, name4("XDNI"), 16}};
        for (const char* r : list)
            f.push_back({S, code(r), 8});
        tdbw::Table t(code(name), f, std::uint16_t(ids.size() + 16));
        for (std::uint32_t id : ids) {
            const std::uint16_t s = t.add();
            t.set(s, name4("XDNI"), id);
            // Steps of 7 per id and 11 per column keep neighbours apart. Id 45 gets 15 + (315 +
            // 22) % 30 = 22 in its third column.
            for (std::size_t a = 0; a < std::size(list); ++a)
                t.set(s, code(list[a]), 15 + (id * 7 + std::uint32_t(a) * 11) % 30);
        }
        return t;
    };
    replace(rated("IAPS", kSkaterRatings, skaters));
    replace(rated("IAGS", kGoalieRatings, goalies));

    tdbw::Table eras = arenas(std::uint16_t(z.teams + 8));
    // Arena indexes equal team numbers, matching the ID__ that leaguetables() writes into the AREN
    // map. The kArenaBytes columns stay as add() leaves them.
    for (int t = 0; t < z.teams; ++t) {
        const std::uint16_t s = eras.add();
        eras.set(s, name4("XDNI"), std::uint32_t(t));
        eras.setbytes(s, name4("EMAN"), "Arena " + std::to_string(t));
        eras.setbytes(s, name4("YTIC"), "City " + std::to_string(t));
        eras.set(s, name4("AXAM"), 15000 + std::uint32_t(t));
    }
    replace(std::move(eras));
}

// Returns the first match in file order. The reference lasts only until a table is appended to
// master.tables.
tdbw::Table& GameDbWriter::table(std::uint32_t name) {
    for (tdbw::Table& t : master.tables)
        if (t.name == name)
            return t;
    throw std::invalid_argument("GameDbWriter::table - no such table");
}

// Changes to the members must come before this call to be included. The master goes first and the
// other files follow in name order, as std::map yields them. Both pointers are written to and must
// not be null.
void GameDbWriter::archives(std::vector<std::uint8_t>* dbOut,
                            std::vector<std::uint8_t>* tuningOut) const {
    ArchiveWriter d;
    d.add("ZRV2004PC.tdb", tdbw::write(master));
    for (const auto& [name, file] : aux)
        d.add(name, tdbw::write(file));
    ArchiveWriter t;
    for (const auto& [name, text] : tuning)
        t.add(name, std::string_view(text));
    *dbOut = d.build();
    *tuningOut = t.build();
}

bool GameDbWriter::write(const std::string& root) const {
    std::filesystem::create_directories(root + "/db");
    // Both archives are complete in memory before a file is opened, so an exception while building
    // them leaves existing files as they were.
    std::vector<std::uint8_t> db, tune;
    archives(&db, &tune);
    // Binary mode keeps the platform from translating newline bytes inside the archive.
    auto save = [](const std::string& path, const std::vector<std::uint8_t>& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return bool(out);
    };
    // The second file is not attempted when the first one fails.
    return save(root + "/db/db.viv", db) && save(root + "/db/tuning.viv", tune);
}

} // namespace gamedbwrite
