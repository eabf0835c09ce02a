/*
 * Reads tuning texts, turns them into arrays and writes those arrays as rows through query
 * statements, keeping the rules, tweaks and practice calendar in the object as well. Table and
 * column tags appear reversed in the statements, and the static helpers build that spelling. The
 * order of each command list matters, because a command's position becomes an array index and
 * often a row key. Methods that query hold a session guard while they do so. The practice calendar
 * is built from schedule rows, so these must be in place first, and kept rosters go back only
 * after an earlier keep.
 */
#include "cmn/db_/dbdefaults.h"

#include "cmn/db_/dbmanager.h"
#include "cmn/db_/dbname.h"
#include "cmn/db_/dbsession.h"
#include "cmn/db_/dbtable.h"
#include "lib/platform/math/random.h"
#include "lib/platform/text/parser.h"
#include "lib/tdb/errors.h"
#include "lib/tdb/query_language.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kTuning = "db/tuning.viv";

// The position here is the index into m_rules and also the character position in the encoded
// string, so reordering the list changes the meaning of stored rows.
const char* const kRuleCommands[DB_RULES] = {
    "skill:",      "periodlength:",    "penaltylevel:", "fightinglevel:", "offside:",
    "icing:",      "twolinesoffside:", "injury:",       "refereetype:",   "rinktype:",
    "tiebreaker:", "minorpenalty:",    "hero:"};

// Same contract as the rule list: the position is the tweak index in m_tweaks and in the encoded
// string.
const char* const kTweakCommands[DB_TWEAKS] = {
    "gamespeedlevel:",        "puckcontrollevel:",        "fatiguelevel:",
    "injuryoccurencelevel:",  "fightdifficultylevel:",    "burstpercentlevel:",
    "fatiguerecoverylevel:",  "playeraccelerationlevel:", "hitpowerlevel:",
    "hitdifficultylevel:",    "hitstickeffectlevel:",     "aggressionlevel:",
    "pokeeffectlevel:",       "shotaccuracylevel:",       "shotpowerlevel:",
    "passassistlevel:",       "passspeedlevel:",          "saucerpassspeedlevel:",
    "passinterceptionlevel:", "passfrequencylevel:",      "dumpspeedlevel:",
    "dumpheightlevel:",       "softdumpspeedlevel:",      "softdumpheightlevel:",
    "dumpfrequencylevel:",    "puckfrictionlevel:",       "glassbreakagelevel:",
    "puckelasticitylevel:",   "puckgravitylevel:",        "shotblockinglevel:",
    "hookeffectlevel:"};

// The position is the club number written to 'XDNI', so "ana:" is club 0 and "wsh:" is club 29.
const char* const kClubCommands[DB_CLUBS] = {
    "ana:", "atl:", "bos:", "buf:", "cgy:", "car:", "chi:", "col:", "cbj:", "dal:",
    "det:", "edm:", "fla:", "la:",  "min:", "mtl:", "nsh:", "nj:",  "nyi:", "nyr:",
    "ott:", "phi:", "phx:", "pit:", "sj:",  "stl:", "tb:",  "tor:", "van:", "wsh:"};

const char* const kHallCommands[10] = {
    "one:", "two:", "three:", "four:", "five:", "six:", "seven:", "eight:", "nine:", "ten:"};

// 'ADMG' fields after 'XDNI' that take the arguments 1 to 20.
const char* const kGmFields[20] = {"STPE", "STPU", "STPP", "EVER", "EPXE", "GPUS", "GPUM",
                                   "GPUC", "GPUK", "GPUL", "GPUE", "GPUT", "GPUW", "GPUP",
                                   "GPUR", "ISVT", "ELVT", "MAVT", "ESPT", "LPPT"};
const char* const kGmZero[6] = {"AROM", "UDNE", "RTTA", "ETTA", "_NIW", "FORP"};

// Matches without regard to case and returns the list position. A null or unlisted command gives
// -1, which callers use to skip text they don't know.
int find(const char* command, const char* const* list, int count) {
    for (int i = 0; command && i < count; ++i)
        if (strcasecmp(command, list[i]) == 0)
            return i;
    return -1;
}

// One character per value: the value plus 1, then a zero byte.
void encode(const std::int32_t* values, int count, char* out) {
    // Adding 1 keeps a value of 0 from ending the string: the values 0, 3, 1 become the bytes 1,
    // 4, 2. A value of -1 would become the terminator, so values have to lie in 0 to 254. The
    // output needs count + 1 bytes.
    for (int i = 0; i < count; ++i)
        out[i] = char(std::uint8_t(values[i] + 1));
    out[count] = 0;
}

// The cast lets a plain pointer reach DB_name, which takes a five-character array, so the name
// must be exactly four characters and a zero byte.
void emptyatload(const char* name) {
    dbTable* t = dbTable::Find(DB_name(*reinterpret_cast<const char(*)[5]>(name)));
    if (t && t->RecordsAtLoad() > 0)
        t->ResetCapacity();
}

void setcapacity(std::uint32_t name, std::uint16_t n) {
    if (dbTable* t = dbTable::Find(name))
        t->SetCapacity(n);
}

// Packs the first character into the highest byte. The string must have at least four characters.
std::uint32_t code(const std::string& s) {
    return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
           (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

// A reading-order tag as statements write it.
std::string reversed(const char* tag) {
    return std::string{tag[3], tag[2], tag[1], tag[0]};
}

// The roster fields in fetch and insert order.
std::vector<std::string> rosterfields() {
    // Gives 4 + 64 + 1 = 69 names, matching DB_ROSTERFIELDS. Line slot s sits at position 4 + s
    // and 'TPAC' at 68. Keeping and restoring both take this order, so a kept row's columns line
    // up on the way back.
    std::vector<std::string> f = {"MAET", "XDNI", "SREJ", "SERD"};
    for (const char* column : DB_lineslotcolumns)
        f.push_back(reversed(column));
    f.push_back("TPAC");
    return f;
}

// Tells which roster fields travel as four-byte values: the first four and the last. The line
// slots between them travel as single signed bytes.
bool wide(std::size_t i) {
    return i < 4 || i == DB_ROSTERFIELDS - 1;
}

} // namespace

// The order sets both the slot number taken by DB_rosterslot and the column of a kept roster row.
const char* const DB_lineslotcolumns[DB_LINESLOTS] = {
    "L1LW", "L1C_", "L1RW", "L2LW", "L2C_", "L2RW", "L3LW", "L3C_", "L3RW", "L4LW", "L4C_",
    "L4RW", "L1LD", "L1RD", "L2LD", "L2RD", "L3LD", "L3RD", "P1LW", "P1C_", "P1RW", "P1LD",
    "P1RD", "P2LW", "P2C_", "P2RW", "P2LD", "P2RD", "41LW", "41C_", "41LD", "41RD", "42LW",
    "42C_", "42LD", "42RD", "K1LW", "K1C_", "K1LD", "K1RD", "K2LW", "K2C_", "K2LD", "K2RD",
    "31C_", "31LD", "31RD", "32C_", "32LD", "32RD", "X1__", "X2__", "G1__", "G2__", "S1__",
    "S2__", "S3__", "S4__", "S5__", "H1__", "H2__", "H3__", "H4__", "H5__"};

std::uint32_t DB_rosterslot(int slot) {
    // An out-of-range slot yields 0 instead of a name code. Slot 0 is "L1LW", which is reversed to
    // "WL1L" and then packed.
    if (slot < 0 || slot >= DB_LINESLOTS)
        return 0;
    return code(reversed(DB_lineslotcolumns[slot]));
}

// Frees rows that were kept but not restored.
dbDefaults::~dbDefaults() {
    MEM_freebuffer(m_kept);
}

// The caller's array must hold DB_RULES values. They are all zero until Rules has run.
void dbDefaults::GetRulesDefaults(std::int32_t* out) const {
    std::memcpy(out, m_rules, sizeof m_rules);
}

bool dbDefaults::GetTweaksDefaults(int level, std::int32_t* out) const {
    if (level < 0 || level >= DB_LEVELS)
        return false;
    std::memcpy(out, m_tweaks[level], sizeof m_tweaks[level]);
    return true;
}

void dbDefaults::Rules() {
    CParser parser(kTuning, "rulesDefaults.txt", 0, 0);
    while (const char* command = parser.FindCommand()) {
        const int i = find(command, kRuleCommands, DB_RULES);
        // A rule the text doesn't mention keeps the value it had, which is 0 on a new object.
        if (i >= 0)
            m_rules[i] = parser.GetShort();
    }
    dbQueryGuard session;
    emptyatload("ELUR");
    char text[DB_RULES + 1];
    encode(m_rules, DB_RULES, text);
    VRDB_QueryResult r{};
    VRDB_query(&r, "insert into 'ELUR' set 'ELUR'.'EVEL' = %d4 and 'ELUR'.'ELUR' = %s\n", 0, text,
               VRDB_ENDMARK);
}

void dbDefaults::Tweaks() {
    dbQueryGuard session;
    if (dbTable* t = dbTable::Find(DB_name("SKWT")); t && t->RecordsAtLoad() > 0)
        t->SetCapacity(4);
    // The text is parsed afresh for each level. Each command carries four values, one per level,
    // and a pass keeps only its own.
    for (int level = 0; level < DB_LEVELS; ++level) {
        CParser parser(kTuning, "tweaksDefaults.txt", 0, 0);
        while (const char* command = parser.FindCommand()) {
            const int i = find(command, kTweakCommands, DB_TWEAKS);
            if (i < 0)
                continue;
            std::int32_t v[DB_LEVELS];
            // All four values are read even though one is kept, so that the parser moves past the
            // whole command.
            for (std::int32_t& x : v)
                x = parser.GetShort();
            m_tweaks[level][i] = v[level];
        }
        char text[DB_TWEAKS + 1];
        encode(m_tweaks[level], DB_TWEAKS, text);
        VRDB_QueryResult r{};
        VRDB_query(&r, "insert into 'SKWT' set 'SKWT'.'EVEL' = %d4 and 'SKWT'.'ELUR' = %s\n", level,
                   text, VRDB_ENDMARK);
    }
}

void dbDefaults::GeneralManagers() {
    dbQueryGuard session;
    setcapacity(DB_name("ADMG"), 30);
    // Element 0 of each row stays unused so that indexes match the argument numbers 1 to 22. A
    // club missing from the text keeps zeros and still gets its row.
    std::int32_t args[DB_CLUBS][23] = {};
    CParser parser(kTuning, "gmDefaults.txt", 0, 0);
    while (const char* command = parser.FindCommand()) {
        const int club = find(command, kClubCommands, DB_CLUBS);
        if (club >= 0)
            for (int a = 1; a <= 22; ++a)
                args[club][a] = parser.GetShort();
    }
    // The statement is built once and reused for every club. It has 1 + 20 + 3 + 6 = 30
    // placeholders, and the argument list below must supply the values in the same order.
    std::string text = "insert into 'ADMG' set 'ADMG'.'XDNI' = %d4";
    for (const char* f : kGmFields)
        text += std::string(" and 'ADMG'.'") + f + "' = %d4";
    text += " and 'ADMG'.'PNOC' = %d4 and 'ADMG'.'RNOC' = %d4 and 'ADMG'.'NURP' = %d4";
    for (const char* f : kGmZero)
        text += std::string(" and 'ADMG'.'") + f + "' = %d4";
    text += "\n";
    for (int club = 0; club < DB_CLUBS; ++club) {
        std::vector<VRDB_Arg> list;
        list.push_back(vrdb_detail::arg(club));
        for (int a = 1; a <= 20; ++a)
            list.push_back(vrdb_detail::arg(args[club][a]));
        // Arguments 21 and 22 go to 'PNOC' and 'NURP', with a constant 0 for 'RNOC' between them.
        list.push_back(vrdb_detail::arg(args[club][21]));
        list.push_back(vrdb_detail::arg(0));
        list.push_back(vrdb_detail::arg(args[club][22]));
        for (int z = 0; z < 6; ++z)
            list.push_back(vrdb_detail::arg(0));
        VRDB_QueryResult r{};
        VRDB_queryargs(&r, text.c_str(), list.data(), std::uint32_t(list.size()));
    }
}

void dbDefaults::HallOfFame() {
    dbQueryGuard session;
    setcapacity(DB_name("FHMG"), 10);
    // Zero-filled, so a place missing from the text is still inserted, with empty strings and
    // zeros.
    struct Entry {
        char text[3][30];
        std::int32_t number[5];
    } entries[10] = {};
    CParser parser(kTuning, "gmHallOfFame.txt", 0, 0);
    while (const char* command = parser.FindCommand()) {
        const int i = find(command, kHallCommands, 10);
        if (i < 0)
            continue;
        for (auto& t : entries[i].text) {
            const char* s = parser.GetString();
            // Copies each string into the entry before the next parser call, cutting it at 29
            // characters and turning null into an empty string.
            std::snprintf(t, sizeof t, "%s", s ? s : "");
        }
        for (std::int32_t& n : entries[i].number)
            n = parser.GetShort();
    }
    for (int i = 0; i < 10; ++i) {
        const Entry& e = entries[i];
        VRDB_QueryResult r{};
        VRDB_query(&r,
                   "insert into 'FHMG' set 'FHMG'.'XDNI' = %d4 and 'FHMG'.'MANL' = %s and "
                   "'FHMG'.'MANF' = %s and 'FHMG'.'MAET' = %s and 'FHMG'.'EPXE' = %d4 and "
                   "'FHMG'.'LIKS' = %d4 and 'FHMG'.'SPUC' = %d4 and 'FHMG'.'ROCS' = %d4 and "
                   "'FHMG'.'_TRA' = %d4\n",
                   i, e.text[0], e.text[1], e.text[2], e.number[0], e.number[1], e.number[2],
                   e.number[3], e.number[4], VRDB_ENDMARK);
    }
}

void dbDefaults::DraftPicks() {
    dbQueryGuard session;
    setcapacity(DB_name("_PDL"), 150);
    // Thirty clubs with five rounds fill the capacity of 150 exactly. The key is club * 5 + round,
    // so club 7 in round 2 gets 37. Both club columns start out with the same club.
    for (int club = 0; club < DB_CLUBS; ++club)
        for (int round = 0; round < 5; ++round) {
            VRDB_QueryResult r{};
            VRDB_query(&r,
                       "insert into '_PDL' set '_PDL'.'XDNI' = %d4 and '_PDL'.'MAET' = %d4 and "
                       "'_PDL'.'_NWO' = %d4 and '_PDL'.'NUOR' = %d4 and '_PDL'.'YALP' = %d4\n",
                       club * 5 + round, club, club, round, 255, VRDB_ENDMARK);
        }
}

// Merges only the 'HCSL' table from the given file. Returns false when there is no manager or the
// merge fails.
bool dbDefaults::Schedule(const char* file) {
    dbManager* m = dbManager::Get();
    const std::uint32_t table = DB_name("HCSL");
    return m && m->Merge(file, &table, 1);
}

void dbDefaults::PracticeCalendar(std::uint32_t club, bool leapautumn, bool leapspring) {
    // Numbers of practices of each kind, used when the text doesn't give its own.
    int counts[3] = {40, 40, 40};
    {
        CParser parser(kTuning, "tunePracticeDefaults.txt", 0, 0);
        const char* const names[3] = {"small:", "medium:", "long:"};
        while (const char* command = parser.FindCommand()) {
            const int i = find(command, names, 3);
            if (i >= 0)
                counts[i] = parser.GetInt();
        }
    }
    // Negative counts would upset the total and the search for a kind that still has practices
    // left, which relies on a positive sum meaning that some count is positive.
    for (int& c : counts)
        c = c < 0 ? 0 : c;
    dbQueryGuard session;
    emptyatload("ARPL");
    std::memset(m_calendar, 0, sizeof m_calendar);
    // Turns a zero-based month and a day into a day of the year. Month 2, day 4 gives 31 + 28 + 4
    // = 63, or 64 when leapspring is set. Months from 7 on take leapautumn, because a season spans
    // two calendar years.
    auto dayindex = [&](std::int32_t month, std::int32_t day) {
        static const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool leap = month > 6 ? leapautumn : leapspring;
        int index = 0;
        for (int m = 0; m < month && m < 12; ++m)
            index += lengths[m] + (m == 1 && leap ? 1 : 0);
        return index + day;
    };
    VRDB_Cursor cursor;
    VRDB_QueryResult r{};
    int first = 0, last = 0, games = 0;
    if (VRDB_query(&r,
                   "declare %c cursor for select * from 'HCSL' where 'HCSL'.'EMOH' = %d4 or "
                   "'HCSL'.'YAWA' = %d4 order by 'HCSL'.'XDNI' asc\n",
                   &cursor, club, club, VRDB_ENDMARK) == VRDB_OK) {
        std::int32_t month = 0, day = 0;
        while (VRDB_query(&r, "fetch from %c 'HCSL'.'_NOM' into %d4 and 'HCSL'.'_YAD' into %d4\n",
                          &cursor, &month, &day, VRDB_ENDMARK) == VRDB_OK &&
               r.rows) {
            const int index = dayindex(month, day);
            // A day beyond the year is not a calendar day.
            if (index < 0 || index >= DB_CALENDARDAYS)
                continue;
            // While the calendar is being built, 255 marks a day that can't take a practice. The
            // first and last indexes follow the cursor's 'XDNI' order, not the size of the index.
            m_calendar[index] = 255;
            if (games == 0)
                first = index;
            last = index;
            ++games;
        }
        VRDB_freecursor(&cursor);
    }
    // With fewer than two games there is no span between them, so the walk runs from the first
    // game to the end of the year, or not at all if first is 0.
    if (games < 2)
        last = 0;
    // These three days are blocked in the same way as game days.
    for (int d : {38, 357, 358})
        m_calendar[d] = 255;
    int free = 0;
    // The modulo lets the span cross the turn of the year: from 280 to 100 it visits 280 to 364,
    // then 0 to 99. The last game's day is not visited.
    for (int d = first; d % DB_CALENDARDAYS != last; ++d)
        free += m_calendar[d % DB_CALENDARDAYS] != 255;
    const int total = counts[0] + counts[1] + counts[2];
    // Free days beyond the practices become rest days: 150 free days and 120 practices leave 30.
    // With too few free days, rest is 0 and some practices go unused.
    int rest = free - total > 0 ? free - total : 0;
    for (int d = first; d % DB_CALENDARDAYS != last; ++d) {
        std::uint8_t& day = m_calendar[d % DB_CALENDARDAYS];
        // Drawn for blocked days too, so each visited day takes at least one number from the
        // random sequence. Moving this call would change the calendar a given sequence produces.
        const int draw = RAND_Next();
        if (day == 255) {
            day = 0;
        } else if (rest >= 1 && draw % 5 == 0) {
            day = 0;
            --rest;
        } else if (counts[0] + counts[1] + counts[2] > 0) {
            int kind = RAND_Next() % 3;
            // Moves on to the next kind that has practices left. The positive sum checked above
            // guarantees that the loop ends.
            while (counts[kind] == 0)
                kind = (kind + 1) % 3;
            // Stores 1 to 3 for the kind, since 0 stands for a day without practice.
            day = std::uint8_t(kind + 1);
            --counts[kind];
        } else {
            // All practices are placed, so the free days still to come are exactly the remaining
            // rest days.
            day = 0;
            --rest;
        }
    }
    char text[DB_CALENDARDAYS + 1];
    std::memcpy(text, m_calendar, DB_CALENDARDAYS);
    text[DB_CALENDARDAYS] = 0;
    // The calendar contains zero bytes, so it goes in with an explicit length; a string argument
    // would end at the first zero.
    VRDB_query(&r, "insert into 'ARPL' set 'ARPL'.'CARP' = %b\n", VRDB_Bytes{text, DB_CALENDARDAYS},
               VRDB_ENDMARK);
}

// Takes the row count reported when the cursor is declared, without fetching. Opens no session
// itself, as its callers already hold one. Returns 0 if the declaration fails.
std::uint32_t dbDefaults::StockClubs() {
    VRDB_Cursor cursor;
    VRDB_QueryResult r{};
    std::uint32_t n = 0;
    if (VRDB_query(&r, "declare %c cursor for select * from 'AETS' order by 'AETS'.'XDNI'\n",
                   &cursor, VRDB_ENDMARK) == VRDB_OK) {
        n = r.rows;
        VRDB_freecursor(&cursor);
    }
    return n;
}

void dbDefaults::KeepRosters() {
    // Drops rows from an earlier call first, so that an early return leaves an empty set and not a
    // stale one.
    MEM_freebuffer(m_kept);
    m_kept = nullptr;
    m_keptcount = 0;
    dbQueryGuard session;
    const std::uint32_t stock = StockClubs();
    VRDB_Cursor cursor;
    VRDB_QueryResult r{};
    if (VRDB_query(&r, "declare %c cursor for select * from 'TSOR' where 'TSOR'.'MAET' >= %d4\n",
                   &cursor, stock, VRDB_ENDMARK) != VRDB_OK)
        return;
    // Saved now because every fetch below overwrites r.
    const std::uint32_t rows = r.rows;
    const std::vector<std::string> fields = rosterfields();
    std::string text = "fetch from %c";
    for (std::size_t i = 0; i < fields.size(); ++i)
        text += std::string(i ? " and " : " ") + "'TSOR'.'" + fields[i] + "' into " +
                (wide(i) ? "%d4" : "%d1");
    text += "\n";
    if (rows)
        m_kept = static_cast<std::int32_t(*)[DB_ROSTERFIELDS]>(
            MEM_alloc("dbDefaults", std::size_t(rows) * sizeof *m_kept, 0));
    for (std::uint32_t row = 0; m_kept && row < rows; ++row) {
        // The two arrays give each placeholder a destination of its own width, four bytes or one.
        // Both are indexed by field, so each leaves the other's positions unused.
        std::int32_t v4[DB_ROSTERFIELDS] = {};
        std::int8_t v1[DB_ROSTERFIELDS] = {};
        std::vector<VRDB_Arg> args;
        args.push_back(vrdb_detail::arg(&cursor));
        for (std::size_t i = 0; i < fields.size(); ++i)
            args.push_back(wide(i) ? vrdb_detail::arg(&v4[i]) : vrdb_detail::arg(&v1[i]));
        if (VRDB_queryargs(&r, text.c_str(), args.data(), std::uint32_t(args.size())) != VRDB_OK ||
            r.rows == 0)
            break;
        for (std::size_t i = 0; i < fields.size(); ++i)
            m_kept[row][i] = wide(i) ? v4[i] : v1[i];
        // Raised only once a row is complete, so if fetching stops early, only whole rows are
        // restored. It stays 0 when the allocation fails.
        m_keptcount = row + 1;
    }
    VRDB_freecursor(&cursor);
}

void dbDefaults::RestoreRosters() {
    dbQueryGuard session;
    const std::vector<std::string> fields = rosterfields();
    std::string text = "insert into 'TSOR' set";
    for (std::size_t i = 0; i < fields.size(); ++i)
        text += std::string(i ? " and " : " ") + "'TSOR'.'" + fields[i] +
                "' = " + (wide(i) ? "%d4" : "%d1");
    text += "\n";
    for (std::uint32_t row = 0; row < m_keptcount; ++row) {
        std::vector<VRDB_Arg> args;
        // Uses the same field order as KeepRosters. Single-byte fields were widened with their
        // sign when kept, so negative slot values survive.
        for (std::size_t i = 0; i < fields.size(); ++i)
            args.push_back(vrdb_detail::arg(m_kept[row][i]));
        VRDB_QueryResult r{};
        VRDB_queryargs(&r, text.c_str(), args.data(), std::uint32_t(args.size()));
    }
    // Releasing the rows makes a second call insert nothing.
    MEM_freebuffer(m_kept);
    m_kept = nullptr;
    m_keptcount = 0;
}

void dbDefaults::FreeAgents() {
    dbQueryGuard session;
    const std::uint32_t stock = StockClubs();
    VRDB_Cursor cursor;
    VRDB_QueryResult r{};
    std::int32_t player = 0;
    // The destination is bound in the declaration, so each plain fetch below refills player. The
    // variable must stay alive as long as the cursor is in use.
    if (VRDB_query(&r,
                   "declare %c fastcursor for select 'YALP'.'XDNI' into %d4 from 'YALP' where "
                   "'YALP'.'ELBT' = %d4\n",
                   &cursor, &player, 1, VRDB_ENDMARK) != VRDB_OK)
        return;
    const std::uint32_t rows = r.rows;
    for (std::uint32_t i = 0; i < rows; ++i) {
        if (VRDB_query(&r, "fetch from %c\n", &cursor, VRDB_ENDMARK) != VRDB_OK || r.rows == 0)
            break;
        // Starts at -1 so that a player without a roster row can't pass for a member of club 0.
        std::int32_t club = -1;
        VRDB_QueryResult s{};
        VRDB_query(&s, "select 'TSOR'.'MAET' into %d4 from 'TSOR' where 'TSOR'.'XDNI' = %d4\n",
                   &club, player, VRDB_ENDMARK);
        // A player counts as free without a roster row or with a club outside the stock range.
        // With 30 stock clubs, a player of club 31 is inserted and one of club 5 is not.
        if (s.rows == 0 || club < 0 || std::uint32_t(club) >= stock)
            VRDB_query(&s, "insert into 'EERF' set 'EERF'.'XDNI' = %d4\n", player, VRDB_ENDMARK);
    }
    VRDB_freecursor(&cursor);
}
