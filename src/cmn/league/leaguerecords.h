// The records through which the league's readers and writers hand rows to the
// seasons, the brains and the pages. Plain values: no record owns memory.
// Layouts are fixed (other code copies them whole), so sizes and the offsets
// that other modules read are checked here.
#pragma once

#include <cstddef>
#include <cstdint>

class CGameExecutor;

// Stored forms of bio values: the tables hold these offsets subtracted.
constexpr int LEAGUE_BIRTHYEARBASE = 1959; // birth and draft years
constexpr int LEAGUE_HEIGHTBASE = 54;
constexpr int LEAGUE_WEIGHTBASE = 150;
constexpr int LEAGUE_RATINGBIAS = 50;       // a stored rating byte of 50 or more reads 50 less
constexpr int LEAGUE_LEAGUEYEARBASE = 2003; // league statistics, standings and awards
constexpr int LEAGUE_CAREERYEARBASE = 1958; // stock career statistics and awards

constexpr int LEAGUE_RATINGS = 30; // overall, 23 ratings, 4 modifiers, morale, injury type
constexpr int LEAGUE_ROSTERPLAYERS = 40;
constexpr int LEAGUE_LINESLOTS = 64;
constexpr int LEAGUE_MAXTEAMS = 30;
constexpr int LEAGUE_MAXNEWS = 64;

// Rating elements of a player record.
enum LeagueRating : int {
    LRAT_OVERALL = 0,
    LRAT_MOD1 = 24, // .. LRAT_MOD1 + 3: the attribute modifiers MOD1..MOD4
    LRAT_MORALE = 28,
    LRAT_INJURYTYPE = 29,
};

struct CLeaguePlayerRecord {
    char firstName[256];        // FNME
    char lastName[256];         // LNME; readers keep at most 16 characters
    char birthCity[64];         // CITY; readers keep at most 20 characters
    std::int16_t birthplace;    // STAT: a country code
    std::int16_t draftYear;     // YEAD, full year
    std::int16_t draftPosition; // POSD
    std::int16_t birthYear;     // YEAR, full year
    std::uint8_t birthMonth;    // MONT
    std::uint8_t birthDay;      // DAY_
    std::int32_t playerIndex;   // index in the active player map (PLAY, or LPLA in a season)
    std::int32_t artId;         // ART_
    std::int32_t audioId;       // AUDI, the spoken name
    std::uint8_t hand;          // HAND
    std::uint8_t height;        // HEIG, full value
    std::int16_t weight;        // WEIG, full value
    std::uint8_t position;      // POS_: 0..3 skater positions, 4 goalie
    std::uint8_t sourceTable;   // TBLE of the map row: 0 stock, 1 created
    std::uint8_t portrait;      // PORT
    std::uint8_t visor;         // 1 when HELM is 1
    std::uint8_t neckGuard;     // NECK
    std::uint8_t skin;          // SKIN
    std::uint8_t maskVariant;   // 1 when HELM is 3
    std::uint8_t rookie;        // ROOK (LPLA ROOK in a season)
    std::uint8_t rosterMark;    // cleared by readers; the roster's own mark
    std::uint8_t jersey;        // JERS
    std::uint8_t captain;       // cleared by readers; set by the roster
    std::uint8_t alternate;     // cleared by readers; set by the roster
    std::uint8_t stick;         // STIC
    std::uint8_t hbra;          // HBRA
    std::uint8_t skates;        // SKAT
    std::uint8_t ratings[LEAGUE_RATINGS]; // see LeagueRating; 1..23 are 0..49 each
    std::int16_t injuryLength;            // ILEN, days
    std::int32_t salary;                  // currency units (LPLA MONE times 10)
    std::uint8_t contractYears;           // YEAR of LPLA
};
static_assert(sizeof(CLeaguePlayerRecord) == 660);
static_assert(offsetof(CLeaguePlayerRecord, birthplace) == 576);
static_assert(offsetof(CLeaguePlayerRecord, playerIndex) == 588);
static_assert(offsetof(CLeaguePlayerRecord, hand) == 600);
static_assert(offsetof(CLeaguePlayerRecord, position) == 604);
static_assert(offsetof(CLeaguePlayerRecord, jersey) == 613);
static_assert(offsetof(CLeaguePlayerRecord, ratings) == 619);
static_assert(offsetof(CLeaguePlayerRecord, injuryLength) == 650);
static_assert(offsetof(CLeaguePlayerRecord, salary) == 652);
static_assert(offsetof(CLeaguePlayerRecord, contractYears) == 656);

// A player's map row and league state (outside a season only the source is set).
struct CLeaguePlayerState {
    std::int32_t sourceTable = -1; // -1 when the map has no row
    std::int32_t sourceId = -1;    // -1 when the map has no row
    std::int32_t mod[4] = {};      // MOD1..MOD4
    std::int32_t morale = 0;       // the negation of the stored MORA
    std::int32_t injuryType = 0;   // ITYP
    std::int32_t injuryLength = 0; // ILEN
    std::int32_t salary = 0;       // ten times MONE
    std::int32_t contractYears = 0;
    std::int32_t rookie = 0;
};
static_assert(sizeof(CLeaguePlayerState) == 48);

struct CLeagueTeamRecord {
    std::int32_t strategies[10]; // OFF1..OFF4, DEFE, PP__, PK__, FORE, DPRE, OPRE
    std::uint8_t teamIndex;      // index in the active team map
    std::uint8_t artId;          // ART_
    std::uint8_t audioId;        // AUDI
    char fullName[40];           // FNME
    char abbreviation[10];       // ABBR
    char shortName[30];          // SNME, the nickname
    std::uint8_t homeJersey;     // stock: its art id; custom: HBAK + 100
    std::uint8_t awayJersey;     // as homeJersey, from ABAK
    std::uint8_t jrsy;           // stock JRSY; 2 for a custom team
    std::uint8_t inau;           // stock INAU; 0 for a custom team
    std::uint8_t orig;           // stock ORIG; 1 for a custom team
    std::uint8_t league;         // LEAG
    std::int32_t custom;         // 0 stock, 1 custom
    std::int32_t playoffStatus;  // LTEA CONT in a season, else 0
};
static_assert(sizeof(CLeagueTeamRecord) == 140);
static_assert(offsetof(CLeagueTeamRecord, fullName) == 43);
static_assert(offsetof(CLeagueTeamRecord, homeJersey) == 123);
static_assert(offsetof(CLeagueTeamRecord, custom) == 132);
static_assert(offsetof(CLeagueTeamRecord, playoffStatus) == 136);

struct CLeagueArenaRecord {
    char name[60];         // NAME
    char city[30];         // CITY
    std::int16_t capacity; // MAXA
    std::uint8_t avga, acid, aaid;
    std::uint8_t periodHorn; // PHOR
    std::uint8_t goalHorn;   // GHOR
    std::uint8_t caid, puck, trim, badd, line, logo, door, ad1, ad2, ad3, low, med, high, step,
        roof, tron;
    std::uint8_t type; // TYPE, the arena kind
    std::uint8_t wall, rail;
    std::uint8_t custom;   // 0 stock, 1 custom
    std::uint8_t artIndex; // the stock arena's id; 99 for a custom arena
    std::uint8_t sourceId; // the id in its source table
};
static_assert(sizeof(CLeagueArenaRecord) == 120);
static_assert(offsetof(CLeagueArenaRecord, type) == 113);

struct CLeagueRosterRecord {
    struct Captaincy {
        std::int32_t captain;   // CAPT 1
        std::int32_t alternate; // CAPT 2
    };
    std::int32_t state;      // DRES filter: 0 rows with DRES 0, 1 DRES 1, 2+ DRES below it
    std::int32_t secondWord; // the roster's own
    std::int8_t playerCount; // at most 40
    std::uint16_t players[LEAGUE_ROSTERPLAYERS]; // INDX, ascending
    std::uint8_t dressed[LEAGUE_ROSTERPLAYERS];  // DRES
    std::int8_t jerseys[LEAGUE_ROSTERPLAYERS];   // JERS
    Captaincy captaincy[LEAGUE_ROSTERPLAYERS];
    // Per player: L1LW..32RD in column order (50 bytes), then H1__..H5__,
    // S1__..S5__, G1__, G2__, X1__, X2__.
    std::uint8_t lineSlots[LEAGUE_ROSTERPLAYERS][LEAGUE_LINESLOTS];
};
static_assert(sizeof(CLeagueRosterRecord) == 3052);
static_assert(offsetof(CLeagueRosterRecord, players) == 10);
static_assert(offsetof(CLeagueRosterRecord, dressed) == 90);
static_assert(offsetof(CLeagueRosterRecord, jerseys) == 130);
static_assert(offsetof(CLeagueRosterRecord, captaincy) == 172);
static_assert(offsetof(CLeagueRosterRecord, lineSlots) == 492);

struct CLeagueDraftPick {
    std::uint8_t pick;   // INDX
    std::int8_t team;    // TEAM: whose pick it is by the draft order
    std::int8_t owner;   // OWN_
    std::int8_t round;   // ROUN
    std::int32_t player; // PLAY, the drafted player
};
static_assert(sizeof(CLeagueDraftPick) == 8);

// Game status (STAT of a schedule row).
enum LeagueGameStatus : std::int32_t {
    LGAME_TOPLAY = 0,
    LGAME_IFNEEDED = 1, // a playoff game played only if its series needs it
    LGAME_UNNEEDED = 2, // a playoff game its decided series no longer needs
};

// One schedule row. A game is played when its LGST row exists.
struct CLeagueGameRecord {
    std::int32_t game = 0;   // INDX
    std::int32_t month = 0;  // MON_, 0..11
    std::int32_t day = 0;    // DAY_, day of the month from 0
    std::int32_t home = 0;   // HOME, league team index
    std::int32_t away = 0;   // AWAY
    std::int32_t spare = 0;  // no table fills it
    std::int32_t status = 0; // STAT, LeagueGameStatus
    std::int32_t round = 0;  // ROUN, the final is round 4
};
static_assert(sizeof(CLeagueGameRecord) == 32);

// One game's team statistics. Values not stored in LGST read as zero.
struct CLeagueBoxScore {
    struct Side {
        std::int32_t score; // HSCO/ASCO
        std::int32_t unstored1[4];
        std::int32_t ppChances; // HPPC/APPC
        std::int32_t ppGoals;   // HPPG/APPG
        std::int32_t shGoals;   // HSHG/ASHG
        std::int32_t emptyNet;  // HENG/AENG
        std::int32_t shots;     // HSHT/ASHT
        std::int32_t unstored2[14];
        std::int32_t penalties;      // HPEN/APEN
        std::int32_t penaltyMinutes; // HPIM/APIM
    };
    static_assert(sizeof(Side) == 26 * 4);
    std::int32_t game = 0;
    std::uint8_t overtime = 0; // OT__
    std::uint8_t shootout = 0; // SOUT
    Side home = {};
    Side away = {};
};
static_assert(sizeof(CLeagueBoxScore) == 216);

// One player's line of a box score (LGPS).
struct CLeaguePlayerGameStats {
    std::int32_t player; // P_ID
    std::int32_t game;   // G_ID
    // Skater: goals S1__, assists S2__, plus/minus S4__ (a byte value, 129..255
    // standing for -127..-1), shots S3__.
    std::int32_t goals, assists, plusMinus, shots;
    // Goalie: goals against S1__, shots against S2__, decision S3__ (0 none,
    // 1..3), minutes S4__.
    std::int32_t goalsAgainst, shotsAgainst, decision, minutes;
};
static_assert(sizeof(CLeaguePlayerGameStats) == 40);

// One player's statistics for a season, a playoff run or a career year.
struct CLeaguePlayerStats {
    std::int32_t kind; // 0 season, 1 playoffs, 2 cleared
    std::int32_t player;
    std::int32_t year;
    std::int32_t games, goals, assists, penaltyMinutes, f017;
    std::int32_t timeOnIce; // seconds
    std::int32_t f008, plusMinus, shots, ppGoals, shGoals, gwGoals, gtGoals, f002, f003, f009, f010;
    std::int32_t goalieTime; // seconds
    std::int32_t goalsAgainst, shotsAgainst, wins, losses, ties, shutouts;

    void Clear();
    // Adds every counter from games played to shutouts (not kind, player or year).
    void Add(const CLeaguePlayerStats& other);
    // Goals per shot; with no shots 1 when there are goals, else 0.
    float GetShootingPercentage() const;
    float GetF003PerF002() const;
    // Goals against per hour of goalie time.
    float GetGoalsAgainstAverage() const;
    float GetSavePercentage() const;
};
static_assert(sizeof(CLeaguePlayerStats) == 27 * 4);

// A league player's contract (LPLA MONE and YEAR; SZRV for stock contracts).
struct CLeagueContract {
    std::int32_t salary = 0; // whole currency units
    std::int32_t years = 0;
    std::int32_t player = 0; // player index
};

// One general manager (a GMDA row).
struct CLeagueGMRecord {
    std::int32_t index; // INDX
    char firstName[50]; // FNME
    char lastName[50];  // LNME
    std::int32_t ypts, epts, cups, upts, ppts, tpts, conr, reve, expe, prof;
    std::int32_t upgrades[10]; // SUPG MUPG CUPG KUPG LUPG EUPG TUPG WUPG PUPG RUPG
    std::int32_t tvsi, tvle, tvam;
    std::int32_t tpse, tppl, conp, prun, tend, atte;
    std::uint32_t sala;
    std::int32_t win, osty, mora, endu, attr;
};
static_assert(sizeof(CLeagueGMRecord) == 244);
static_assert(offsetof(CLeagueGMRecord, ypts) == 104);
static_assert(offsetof(CLeagueGMRecord, upgrades) == 144);
static_assert(offsetof(CLeagueGMRecord, tvsi) == 184);
static_assert(offsetof(CLeagueGMRecord, sala) == 220);

struct CLeagueNewsItem {
    std::int16_t params[14]; // PA01..PA14
    std::uint16_t date;      // DATE, a day number
    std::uint8_t type;       // TYPE
};
static_assert(sizeof(CLeagueNewsItem) == 32);
static_assert(offsetof(CLeagueNewsItem, date) == 28);
static_assert(offsetof(CLeagueNewsItem, type) == 30);

// A finished game as online leagues store and send it: a file and wire
// format, little-endian, 2616 bytes. Team slot t is the set-up's team t;
// player slot s = 20 t + p.
struct CLeagueGameSummary {
    std::int32_t day;        // league day on which it was recorded
    std::int32_t game;       // schedule row; -1 marks a free record
    std::int16_t gameValue3; // 1..10
    std::int16_t overtime;
    std::int16_t shootout;
    std::int16_t stars[3];   // player slots
    std::int16_t team[2];    // league team index per team slot
    std::int16_t pending[2]; // clients only
    std::int16_t teamResult[26][2];
    std::int16_t playerInfo0[40];
    std::int16_t playerPosition[40]; // information field 1; 5 is a goalie
    std::int16_t playerInfo12[40];
    std::int32_t skaterTime[40];       // skater result 0, seconds
    std::int16_t skaterResult[18][40]; // skater results 1..18
    std::int16_t goalieResult[7][40];
    std::int16_t goalieEndurance[40];
    std::int16_t level; // the Level rule, 0..3
    std::int16_t padding;

    // A free record: zero, its game index -1.
    void Clear();
    // The finished game of the executor, recorded on the given league day;
    // pendingBits is the client's pending-team setting (0 on a commissioner).
    // Only the skater or the goalie arrays of each player slot are written.
    void FillFromExecutor(const CGameExecutor& executor, std::int32_t recordDay,
                          std::int32_t pendingBits);
};
static_assert(sizeof(CLeagueGameSummary) == 2616);
static_assert(offsetof(CLeagueGameSummary, teamResult) == 28);
static_assert(offsetof(CLeagueGameSummary, playerInfo0) == 132);
static_assert(offsetof(CLeagueGameSummary, playerPosition) == 212);
static_assert(offsetof(CLeagueGameSummary, playerInfo12) == 292);
static_assert(offsetof(CLeagueGameSummary, skaterTime) == 372);
static_assert(offsetof(CLeagueGameSummary, skaterResult) == 532);
static_assert(offsetof(CLeagueGameSummary, goalieResult) == 1972);
static_assert(offsetof(CLeagueGameSummary, goalieEndurance) == 2532);
static_assert(offsetof(CLeagueGameSummary, level) == 2612);
