/*
 * Holds the league's table catalogue as constant text and turns it into field records on request.
 * Each entry of kTables pairs a tag with a role and a field list in a small notation, and tables
 * of the same layout share one list. LEAGUE_TableFields finds the entry through LEAGUE_FindTable,
 * splits its list at the spaces and has parsetype decode each type. Nothing is cached or changed,
 * so the lookups need no setup and no order of calls. LEAGUE_TagCode stands apart: it works on the
 * characters of a tag and doesn't consult the catalogue.
 */
#include "cmn/league/leaguetables.h"

#include "cmn/db_/dbdefaults.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

// Shared by the stock, default, created, league-copy and rookie skater tables, so an edit here
// changes all five. The ratings are signed single bytes; only INDX is four bytes wide.
constexpr const char* kSkaterRatings =
    "SPEE:d1 ACCE:d1 AGIL:d1 BALA:d1 SHPW:d1 ACCU:d1 PASS:d1 DEKG:d1 FACE:d1 PENA:d1 SPBI:d1 "
    "PCBI:d1 AGGR:d1 CHKG:d1 ENDU:d1 TOUG:d1 PUCK:d1 INJU:d1 ODBI:d1 FIGH:d1 POTE:d1 HERO:d1 "
    "INDX:d4";
// A different set from the skaters', though some tags such as SPEE and PASS occur in both. Five
// goalie tables share it.
constexpr const char* kGoalieRatings =
    "SPEE:d1 AGIL:d1 SREC:d1 GSH_:d1 GSL_:d1 PADL:d1 SSH_:d1 SSL_:d1 5HOL:d1 REBC:d1 PASS:d1 "
    "CONS:d1 POKE:d1 ENDU:d1 INTE:d1 POSI:d1 FLOP:d1 STYL:d1 BRKA:d1 POTE:d1 INDX:d4";
// The layout of the three global maps and of the league arena map. LPLA and LTEA begin with the
// same three fields but add more, so they have lists of their own.
constexpr const char* kMap = "INDX:d4 ID__:d4 TBLE:d4";
// Used only for created players and their league copy. The stock, default and rookie biographies
// differ in order, in fields and in the width of STAT, which is two bytes here and four there.
constexpr const char* kBio =
    "FNME:s:16 LNME:s:16 YEAD:d2 POSD:d2 YEAR:d2 MONT:d1 DAY_:d1 HEIG:d1 WEIG:d2 HAND:d1 "
    "POS_:d1 CITY:s:20 STAT:d2 ART_:d4 AUDI:d4 PORT:d1 JERS:d1 NECK:d1 STIC:d1 HBRA:d1 SKAT:d1 "
    "SKIN:d1 HELM:d1 INDX:d4";
constexpr const char* kCustomTeam =
    "FNME:s:40 ABBR:s:10 SNME:s:30 LEAG:d1 ART_:u1 HBAK:d1 ABAK:d1 AUDI:u1 INDX:d4";
constexpr const char* kStrategy =
    "OFF1:d4 OFF2:d4 OFF3:d4 OFF4:d4 DEFE:d4 PP__:d4 PK__:d4 FORE:d4 OPRE:d4 DPRE:d4 INDX:d4";
// Not interchangeable with the stock arena list: the one-byte fields here are unsigned where SARE
// has them signed, and INDX is four bytes instead of one.
constexpr const char* kCustomArena =
    "NAME:s:40 CITY:s:31 MAXA:d2 AVGA:u1 PUCK:u1 TRIM:u1 BADD:u1 LINE:u1 LOGO:u1 DOOR:u1 "
    "AD1_:u1 AD2_:u1 AD3_:u1 LOW_:u1 MED_:u1 HIGH:u1 STEP:u1 ROOF:u1 TRON:u1 TYPE:u1 WALL:u1 "
    "RAIL:u1 PHOR:u1 GHOR:u1 ACID:u1 AAID:u1 CAID:u1 INDX:d4";
// #LINES is a marker, not a field. LEAGUE_TableFields replaces it with the 64 line-slot columns,
// so this list yields 4 + 64 + 1 = 69 fields.
constexpr const char* kRoster = "TEAM:d4 INDX:d4 JERS:d4 DRES:d4 #LINES CAPT:d4";
constexpr const char* kTeamStats =
    "INDX:d4 YEAR:d4 W___:d4 L___:d4 T___:d4 OTW_:d4 OTL_:d4 GF__:d4 GA__:d4 PPT_:d4 PPGF:d4 "
    "PPGA:d4 SHGF:d4 SHGA:d4 TSH_:d4 HWIN:d4 HLOS:d4 HTIE:d4 AWIN:d4 ALOS:d4 ATIE:d4 G0__:d4 "
    "G1__:d4 G2__:d4 G3__:d4 G4__:d4 G5__:d4 G6__:d4 G7__:d4 G8__:d4 G9__:d4 WSTR:d4 LSTR:d4 "
    "LTST:d4 WTST:d4 LWST:d4 LLST:d4 LLTS:d4 LWTS:d4";
// Has no YEAR field, unlike the league's list above, so a row can't be told apart by season.
constexpr const char* kStockTeamStats =
    "INDX:d4 W___:d4 L___:d4 T___:d4 OTL_:d4 GF__:d4 GA__:d4 PPT_:d4 PPGF:d4 PPGA:d4 TSH_:d4 "
    "SHGF:d4 SHGA:d4";
// One layout for skaters and goalies with neutral column names; the meaning depends on who is
// read. CLeagueStatsReader takes F002 as shots against for a goalie but as f002 for a skater.
constexpr const char* kPlayerStats =
    "INDX:d4 YEAR:d4 F001:d4 F002:d4 F003:d4 F004:d4 F005:d4 F006:d4 F007:d4 F008:d4 F009:d4 "
    "F010:d4 F011:d4 F012:d4 F013:d4 F014:d4 F015:d4 F016:d4 F017:d4";
constexpr const char* kRules = "LEVE:d4 RULE:s:32";
// SALA is unsigned while the other integers here are signed, so it must be bound as U32.
constexpr const char* kGm =
    "INDX:d4 FNME:s:50 LNME:s:50 YPTS:d4 EPTS:d4 CUPS:d4 UPTS:d4 PPTS:d4 TPTS:d4 CONR:d4 "
    "REVE:d4 EXPE:d4 PROF:d4 SUPG:d4 MUPG:d4 CUPG:d4 KUPG:d4 LUPG:d4 EUPG:d4 TUPG:d4 WUPG:d4 "
    "PUPG:d4 RUPG:d4 TVSI:d4 TVLE:d4 TVAM:d4 TPSE:d4 TPPL:d4 CONP:d4 PRUN:d4 TEND:d4 ATTE:d4 "
    "SALA:u4 WIN_:d4 OSTY:d4 MORA:d4 ENDU:d4 ATTR:d4";

// Tags must be unique, as LEAGUE_FindTable stops at the first match. In a field list each name
// takes exactly four characters, padded with underscores (T___), because the parser expects the
// colon right after them. The order of fields is the catalogue's own and need not match a
// statement's: SCSP lists PLMN before GTG_, while the stock skater statement selects them the
// other way round.
const LeagueTable kTables[] = {
    {"PLAY", "global player map", kMap},
    {"LPLA", "league players",
     "INDX:d4 ID__:d4 TBLE:d4 MOD1:d4 MOD2:d4 MOD3:d4 MOD4:d4 MORA:d4 ITYP:d4 ILEN:d4 MONE:d4 "
     "ROOK:d4 YEAR:d4"},
    {"SPBT", "stock player biographies",
     "FNME:s:16 LNME:s:16 CITY:s:20 STAT:d4 YEAD:d2 POSD:d2 YEAR:d2 MONT:d1 DAY_:d1 HEIG:d1 "
     "WEIG:d2 HAND:d1 POS_:d1 ART_:d4 AUDI:d4 JERS:d1 NECK:d1 STIC:d1 HBRA:d1 SKAT:d1 SKIN:d1 "
     "HELM:d1 ROOK:d1 PORT:d1 INDX:d4"},
    {"DPBT", "default player biographies",
     "FNME:s:16 LNME:s:16 CITY:s:20 STAT:d4 YEAD:d2 POSD:d2 YEAR:d2 MONT:d1 DAY_:d1 HEIG:d1 "
     "WEIG:d2 HAND:d1 POS_:d1 ART_:d4 AUDI:d4 JERS:d1 NECK:d1 STIC:d1 HBRA:d1 SKAT:d1 SKIN:d1 "
     "HELM:d1 INDX:d4"},
    {"CPBT", "created players' biographies", kBio},
    {"LCPT", "league copy of created players' biographies", kBio},
    {"LRBT", "league rookie biographies",
     "INDX:d4 FNME:s:16 LNME:s:16 YEAD:d2 POSD:d2 YEAR:d2 MONT:d1 DAY_:d1 HEIG:d1 WEIG:d2 "
     "HAND:d1 POS_:d1 AUDI:d4 ART_:d4 STAT:d4 CITY:s:20"},
    {"SPAI", "stock skater ratings", kSkaterRatings},
    {"SGAI", "stock goalie ratings", kGoalieRatings},
    {"DPAI", "default skater ratings", kSkaterRatings},
    {"DGAI", "default goalie ratings", kGoalieRatings},
    {"CPAI", "created skater ratings", kSkaterRatings},
    {"CGAI", "created goalie ratings", kGoalieRatings},
    {"LPAI", "league copy of created skater ratings", kSkaterRatings},
    {"LGAI", "league copy of created goalie ratings", kGoalieRatings},
    {"LRPA", "league rookie skater ratings", kSkaterRatings},
    {"LRGA", "league rookie goalie ratings", kGoalieRatings},
    {"TEAM", "global team map", kMap},
    {"LTEA", "league teams", "INDX:d4 ID__:d4 TBLE:d4 CONT:d4"},
    {"STEA", "stock teams",
     "FNME:s:40 ABBR:s:10 SNME:s:30 LEAG:d1 JRSY:d1 INAU:d1 ORIG:d1 ART_:u1 AUDI:u1 TRAD:d1 "
     "INDX:d4"},
    {"CTEA", "custom teams", kCustomTeam},
    {"LCTT", "league copy of custom teams", kCustomTeam},
    {"ETST", "team strategies outside a season", kStrategy},
    {"LTST", "league team strategies", kStrategy},
    {"AREN", "global arena map", kMap},
    {"LARE", "league arena map", kMap},
    {"SARE", "stock arenas",
     "NAME:s:40 CITY:s:31 MAXA:d2 AVGA:d1 PUCK:d1 TRIM:d1 BADD:d1 LINE:d1 LOGO:d1 DOOR:d1 "
     "AD1_:d1 AD2_:d1 AD3_:d1 LOW_:d1 MED_:d1 HIGH:d1 STEP:d1 ROOF:d1 TRON:d1 CREA:d1 TYPE:d1 "
     "WALL:d1 RAIL:d1 ICON:d1 BAON:d1 ICE_:d1 PHOR:d1 GHOR:d1 CROW:d1 CAID:d1 ACID:d1 AAID:d1 "
     "INDX:d1"},
    {"CARE", "custom arenas", kCustomArena},
    {"LCAT", "league copy of custom arenas", kCustomArena},
    {"ROST", "stock and custom rosters", kRoster},
    {"LROS", "league rosters", kRoster},
    {"LDP_", "league draft picks", "INDX:d4 TEAM:d4 OWN_:d4 ROUN:d4 PLAY:d4"},
    {"FREE", "free agents outside a league", "INDX:d4"},
    {"LFRE", "league free agents", "INDX:d4"},
    {"SZRV", "stock contracts", "INDX:d4 MONE:d4 YEAR:d4"},
    {"LSCH", "league schedule", "INDX:d4 MON_:d4 DAY_:d4 HOME:d4 AWAY:d4 STAT:d4 ROUN:d4"},
    {"LGST", "per-game team statistics",
     "INDX:d4 HSCO:d4 ASCO:d4 HSHT:d4 ASHT:d4 HPIM:d4 APIM:d4 HPEN:d4 APEN:d4 HPPC:d4 APPC:d4 "
     "HPPG:d4 APPG:d4 HSHG:d4 ASHG:d4 HENG:d4 AENG:d4 OT__:d1 SOUT:d1"},
    {"LGPS", "per-game player statistics", "P_ID:d4 G_ID:d4 S1__:d4 S2__:d4 S3__:d4 S4__:d4"},
    {"LTSK", "league calendar tasks", "TYPE:d1 STRT:d2 END_:d2"},
    {"LPRA", "league practice setting", "PRAC:s:366"},
    {"LTSS", "league team season statistics", kTeamStats},
    {"LTPS", "league team playoff statistics", kTeamStats},
    {"S3ST", "stock team season statistics", kStockTeamStats},
    {"S3PT", "stock team playoff statistics", kStockTeamStats},
    {"LPSS", "league player season statistics", kPlayerStats},
    {"LPPS", "league player playoff statistics", kPlayerStats},
    {"SCSP", "stock career skater season statistics",
     "INDX:d4 YEAR:d4 PIM_:d4 GP__:d4 G___:d4 A___:d4 SHOT:d4 PPG_:d4 SHG_:d4 GWG_:d4 PLMN:d4 "
     "GTG_:d4"},
    {"SCPP", "stock career skater playoff statistics",
     "INDX:d4 YEAR:d4 PIM_:d4 GP__:d4 G___:d4 A___:d4 SHOT:d4 PPG_:d4 SHG_:d4 GWG_:d4 PLMN:d4"},
    {"SCSG", "stock career goalie season statistics",
     "INDX:d4 YEAR:d4 MIN_:d4 GA__:d4 SA__:d4 PIM_:d4 GP__:d4 G___:d4 A___:d4 W___:d4 L___:d4 "
     "SO__:d4 T___:d4"},
    {"SCPG", "stock career goalie playoff statistics",
     "INDX:d4 YEAR:d4 MIN_:d4 GA__:d4 SA__:d4 PIM_:d4 GP__:d4 G___:d4 A___:d4 W___:d4 L___:d4 "
     "SO__:d4"},
    {"GMDA", "general managers", kGm},
    {"GMHF", "general managers' hall of fame",
     "INDX:d4 FNAM:s:30 LNAM:s:30 TEAM:s:30 EXPE:d4 SKIL:d4 CUPS:d4 SCOR:d4 ART_:d4"},
    {"LNWS", "league news",
     "INDX:d4 TYPE:d1 DATE:d2 PA01:d2 PA02:d2 PA03:d2 PA04:d2 PA05:d2 PA06:d2 PA07:d2 PA08:d2 "
     "PA09:d2 PA10:d2 PA11:d2 PA12:d2 PA13:d2 PA14:d2"},
    {"LAWA", "league award winners", "TEAM:d4 ID__:d4 YEAR:d4 PID_:d4 PLAY:s:40"},
    {"SAWA", "stock award history", "TEAM:d4 ID__:d4 YEAR:d4 PLAY:s:40"},
    {"RULE", "game rules outside a league", kRules},
    {"LRUL", "game rules inside a league", kRules},
    {"TWKS", "gameplay tweaks outside a league", kRules},
    {"LTWK", "gameplay tweaks inside a league", kRules},
    {"LSTA", "league settings", "INDX:d1 TYPE:d1 VAL_:d4"},
};

// Decodes the n characters at p, which need not end in a null. The outputs may already be written
// when it returns false, so they count only on true.
bool parsetype(const char* p, std::size_t n, LeagueFieldType* type, std::uint16_t* size) {
    // Text gets size 0 here because its length stands after a second colon, which the caller
    // reads.
    if (n == 1 && p[0] == 's') {
        *type = LeagueFieldType::Text;
        *size = 0;
        return true;
    }
    if (n != 2 || (p[0] != 'd' && p[0] != 'u'))
        return false;
    const bool sign = p[0] == 'd';
    switch (p[1]) {
    case '1':
        *type = sign ? LeagueFieldType::I8 : LeagueFieldType::U8;
        *size = 1;
        return true;
    case '2':
        *type = LeagueFieldType::I16;
        *size = 2;
        // There is no unsigned two-byte type, so d2 is accepted and u2 refused.
        return sign;
    case '4':
        *type = sign ? LeagueFieldType::I32 : LeagueFieldType::U32;
        *size = 4;
        return true;
    default:
        return false;
    }
}

} // namespace

// Another name for the database layer's array, not a copy. The length is part of the reference's
// type, so an array of any other length would fail to compile.
const char* const (&LEAGUE_lineslotcolumns)[64] = DB_lineslotcolumns;

// count is written without a null test, so it must point to something. The returned array is
// static and is not to be freed.
const LeagueTable* LEAGUE_Tables(std::size_t* count) {
    *count = std::size(kTables);
    return kTables;
}

const LeagueTable* LEAGUE_FindTable(const char* tag) {
    if (!tag)
        return nullptr;
    // A linear scan with an exact, case-sensitive comparison. The tag has to be in reading order:
    // LPLA is found, ALPL is not.
    for (const LeagueTable& t : kTables)
        if (std::strcmp(t.tag, tag) == 0)
            return &t;
    return nullptr;
}

// A result of 0 also covers a null out and a list that doesn't parse. Entries written before a
// failure stay in out, so its contents count only up to the returned number.
std::size_t LEAGUE_TableFields(const char* tag, LeagueField* out, std::size_t room) {
    const LeagueTable* t = LEAGUE_FindTable(tag);
    if (!t || !out)
        return 0;
    std::size_t n = 0;
    // Appends one field, or returns false once out is full. It copies four characters and adds the
    // terminator itself, since a name inside a list is followed by a colon and not by a null.
    auto add = [&](const char* name, LeagueFieldType type, std::uint16_t size) {
        if (n >= room)
            return false;
        LeagueField& f = out[n++];
        std::memcpy(f.tag, name, 4);
        f.tag[4] = 0;
        f.type = type;
        f.size = size;
        return true;
    };
    for (const char* p = t->fields; *p;) {
        while (*p == ' ')
            ++p;
        // Ends the loop when only trailing spaces were left.
        if (!*p)
            break;
        const char* end = p;
        while (*end && *end != ' ')
            ++end;
        // Must be tested before the general case: the marker has no colon after four characters
        // and would be rejected there.
        if (std::strncmp(p, "#LINES", 6) == 0) {
            for (const char* column : LEAGUE_lineslotcolumns)
                if (!add(column, LeagueFieldType::I8, 1))
                    return 0;
        } else {
            // TAG:type or TAG:s:size
            const char* colon = p + 4;
            // For FNME:s:16, second stops at the colon after s and the type is one character long.
            // For YEAD:d2 it runs to end and the type is d2.
            const char* second = colon + 1;
            while (second < end && *second != ':')
                ++second;
            LeagueFieldType type{};
            std::uint16_t size = 0;
            if (*colon != ':' ||
                !parsetype(colon + 1, std::size_t(second - colon - 1), &type, &size))
                return 0;
            // atoi stops at the space after the digits, so FNME:s:16 gives 16 even though the list
            // goes on. A text field without a size gets 32.
            if (type == LeagueFieldType::Text)
                size = second < end ? std::uint16_t(std::atoi(second + 1)) : 32;
            if (!add(p, type, size))
                return 0;
        }
        p = end;
    }
    return n;
}

// The result for LPLA is 0x414C504C, the bytes of ALPL from the highest down. A null tag or one
// not exactly four characters long gives 0; a tag missing from the catalogue still gets a code.
std::uint32_t LEAGUE_TagCode(const char* tag) {
    if (!tag || std::strlen(tag) != 4)
        return 0;
    // Statements write the tag reversed; the engine's code is that text's
    // first character in the most significant byte.
    return (std::uint32_t(std::uint8_t(tag[3])) << 24) |
           (std::uint32_t(std::uint8_t(tag[2])) << 16) |
           (std::uint32_t(std::uint8_t(tag[1])) << 8) | std::uint32_t(std::uint8_t(tag[0]));
}
