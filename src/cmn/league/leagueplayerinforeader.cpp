/*
 * Builds complete player records from two kinds of source: packed rows of a stock table held in
 * the database cache, and query tables holding created players. The bio is read first, because its
 * position decides whether skater or goalie ratings are read; the overall is computed after that,
 * and the bio's stored offsets are turned into real values last. An active season switches created
 * players to the league's own tables. The list readers share the reader's one cursor, so each
 * frees it before it returns. The remaining functions rate, price and convert a filled record, or
 * look up birthplaces.
 */
#include "cmn/league/leagueplayerinforeader.h"

#include "cmn/db_/dbcachedtable.h"
#include "cmn/db_/dbmanager.h"
#include "cmn/league/leaguereaderwritermixin.h"
#include "cmn/league/playermodifiereffect.h"
#include "lib/tdb/query_language.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <iterator>

// Entry i is the element of ratings that receives column i of the skater selects, so this order
// and the order of the columns must change together. The fourth column from the end goes to
// element 22 and the last to 21. Element 7 is missing because skaters have no column for it.
const std::uint8_t LEAGUE_skaterelements[LEAGUE_SKATERRATINGS] = {
    1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 22, 23, 20, 21};
// The same mapping for the goalie selects. A goalie does use element 7, and his last column goes
// back to element 3, so a given element number does not mean the same rating for both kinds of
// player.
const std::uint8_t LEAGUE_goalieelements[LEAGUE_GOALIERATINGS] = {
    1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 3};

namespace {

// The column order must match the pointer list in ReadCreatedBio, and the digit after each %d is
// the size in bytes of the field written: %d1 for the 8-bit fields, %d2 for the 16-bit ones, %d4
// for the 32-bit ones. Widening a field of the record means changing both bio selects.
constexpr const char kCustomBio[] =
    "select 'TBPC'.'EMNF' into %s and 'TBPC'.'EMNL' into %s and 'TBPC'.'DAEY' into %d2 and "
    "'TBPC'.'DSOP' into %d2 and 'TBPC'.'RAEY' into %d2 and 'TBPC'.'TNOM' into %d1 and "
    "'TBPC'.'_YAD' into %d1 and 'TBPC'.'GIEH' into %d1 and 'TBPC'.'GIEW' into %d2 and "
    "'TBPC'.'DNAH' into %d1 and 'TBPC'.'_SOP' into %d1 and 'TBPC'.'YTIC' into %s and 'TBPC'.'TATS' "
    "into %d2 and 'TBPC'.'_TRA' into %d4 and 'TBPC'.'IDUA' into %d4 and 'TBPC'.'TROP' into %d1 and "
    "'TBPC'.'SREJ' into %d1 and 'TBPC'.'KCEN' into %d1 and 'TBPC'.'CITS' into %d1 and "
    "'TBPC'.'ARBH' into %d1 and 'TBPC'.'TAKS' into %d1 and 'TBPC'.'NIKS' into %d1 and "
    "'TBPC'.'MLEH' into %d1 from 'TBPC' where 'TBPC'.'XDNI' = %d4\n";
// The 22 columns follow LEAGUE_skaterelements. Each is one byte wide, because ReadRatings passes
// the addresses of single rating bytes.
constexpr const char kCustomSkater[] =
    "select 'IAPC'.'EEPS' into %d1 and 'IAPC'.'ECCA' into %d1 and 'IAPC'.'LIGA' into %d1 and "
    "'IAPC'.'ALAB' into %d1 and 'IAPC'.'WPHS' into %d1 and 'IAPC'.'UCCA' into %d1 and "
    "'IAPC'.'SSAP' into %d1 and 'IAPC'.'GKED' into %d1 and 'IAPC'.'ECAF' into %d1 and "
    "'IAPC'.'ANEP' into %d1 and 'IAPC'.'IBPS' into %d1 and 'IAPC'.'IBCP' into %d1 and "
    "'IAPC'.'RGGA' into %d1 and 'IAPC'.'GKHC' into %d1 and 'IAPC'.'UDNE' into %d1 and "
    "'IAPC'.'GUOT' into %d1 and 'IAPC'.'KCUP' into %d1 and 'IAPC'.'UJNI' into %d1 and "
    "'IAPC'.'IBDO' into %d1 and 'IAPC'.'HGIF' into %d1 and 'IAPC'.'ETOP' into %d1 and "
    "'IAPC'.'OREH' into %d1 from 'IAPC' where 'IAPC'.'XDNI' = %d4\n";
// The 20 columns follow LEAGUE_goalieelements in the same way.
constexpr const char kCustomGoalie[] =
    "select 'IAGC'.'EEPS' into %d1 and 'IAGC'.'LIGA' into %d1 and 'IAGC'.'CERS' into %d1 and "
    "'IAGC'.'_HSG' into %d1 and 'IAGC'.'_LSG' into %d1 and 'IAGC'.'LDAP' into %d1 and "
    "'IAGC'.'_HSS' into %d1 and 'IAGC'.'_LSS' into %d1 and 'IAGC'.'LOH5' into %d1 and "
    "'IAGC'.'CBER' into %d1 and 'IAGC'.'SSAP' into %d1 and 'IAGC'.'SNOC' into %d1 and "
    "'IAGC'.'EKOP' into %d1 and 'IAGC'.'UDNE' into %d1 and 'IAGC'.'ETNI' into %d1 and "
    "'IAGC'.'ISOP' into %d1 and 'IAGC'.'POLF' into %d1 and 'IAGC'.'LYTS' into %d1 and "
    "'IAGC'.'AKRB' into %d1 and 'IAGC'.'ETOP' into %d1 from 'IAGC' where 'IAGC'.'XDNI' = %d4\n";
// The bound is 0 to list stock and created players alike, or 1 to leave out the rows whose ELBT is
// 0.
constexpr const char kLeaguePlayers[] =
    "declare %c cursor for select * from 'ALPL' where 'ALPL'.'ELBT' >= %d4\n";
constexpr const char kGlobalPlayers[] =
    "declare %c cursor for select * from 'YALP' where 'YALP'.'ELBT' >= %d4\n";
constexpr const char kFetchLeaguePlayer[] = "fetch from %c 'ALPL'.'XDNI' into %d4\n";
constexpr const char kFetchGlobalPlayer[] = "fetch from %c 'YALP'.'XDNI' into %d4\n";
// The first bound works as in the player lists; the second is passed as 0, so only rows with a
// positive PYTI are kept.
constexpr const char kInjured[] = "declare %c cursor for select * from 'ALPL' where 'ALPL'.'ELBT' "
                                  ">= %d4 and 'ALPL'.'PYTI' > %d4\n";
constexpr const char kFetchInjured[] =
    "fetch from %c 'ALPL'.'XDNI' into %d4 and 'ALPL'.'PYTI' into %d4 and 'ALPL'.'NELI' into %d4\n";
// This cursor names its destination when it is declared, unlike the others here. The later fetches
// therefore name no column, and each writes to the variable given at the declaration.
constexpr const char kStockContracts[] =
    "declare %c fastcursor for select 'VRZS'.'XDNI' into %d4 from 'VRZS'\n";
constexpr const char kFindCreated[] =
    "select 'TBPC'.'XDNI' into %d4 from 'TBPC' where 'TBPC'.'EMNF' = %s and 'TBPC'.'EMNL' = %s\n";
// Same columns in the same order as kCustomBio, but from the league's table, which lets
// ReadCreatedBio run either text with one argument list.
constexpr const char kLeagueCustomBio[] =
    "select 'TPCL'.'EMNF' into %s and 'TPCL'.'EMNL' into %s and 'TPCL'.'DAEY' into %d2 and "
    "'TPCL'.'DSOP' into %d2 and 'TPCL'.'RAEY' into %d2 and 'TPCL'.'TNOM' into %d1 and "
    "'TPCL'.'_YAD' into %d1 and 'TPCL'.'GIEH' into %d1 and 'TPCL'.'GIEW' into %d2 and "
    "'TPCL'.'DNAH' into %d1 and 'TPCL'.'_SOP' into %d1 and 'TPCL'.'YTIC' into %s and 'TPCL'.'TATS' "
    "into %d2 and 'TPCL'.'_TRA' into %d4 and 'TPCL'.'IDUA' into %d4 and 'TPCL'.'TROP' into %d1 and "
    "'TPCL'.'SREJ' into %d1 and 'TPCL'.'KCEN' into %d1 and 'TPCL'.'CITS' into %d1 and "
    "'TPCL'.'ARBH' into %d1 and 'TPCL'.'TAKS' into %d1 and 'TPCL'.'NIKS' into %d1 and "
    "'TPCL'.'MLEH' into %d1 from 'TPCL' where 'TPCL'.'XDNI' = %d4\n";
// Same columns as kCustomSkater, but the key is the league's player index and not the created
// player's id.
constexpr const char kLeagueSkater[] =
    "select 'IAPL'.'EEPS' into %d1 and 'IAPL'.'ECCA' into %d1 and 'IAPL'.'LIGA' into %d1 and "
    "'IAPL'.'ALAB' into %d1 and 'IAPL'.'WPHS' into %d1 and 'IAPL'.'UCCA' into %d1 and "
    "'IAPL'.'SSAP' into %d1 and 'IAPL'.'GKED' into %d1 and 'IAPL'.'ECAF' into %d1 and "
    "'IAPL'.'ANEP' into %d1 and 'IAPL'.'IBPS' into %d1 and 'IAPL'.'IBCP' into %d1 and "
    "'IAPL'.'RGGA' into %d1 and 'IAPL'.'GKHC' into %d1 and 'IAPL'.'UDNE' into %d1 and "
    "'IAPL'.'GUOT' into %d1 and 'IAPL'.'KCUP' into %d1 and 'IAPL'.'UJNI' into %d1 and "
    "'IAPL'.'IBDO' into %d1 and 'IAPL'.'HGIF' into %d1 and 'IAPL'.'ETOP' into %d1 and "
    "'IAPL'.'OREH' into %d1 from 'IAPL' where 'IAPL'.'XDNI' = %d4\n";
constexpr const char kLeagueGoalie[] =
    "select 'IAGL'.'EEPS' into %d1 and 'IAGL'.'LIGA' into %d1 and 'IAGL'.'CERS' into %d1 and "
    "'IAGL'.'_HSG' into %d1 and 'IAGL'.'_LSG' into %d1 and 'IAGL'.'LDAP' into %d1 and "
    "'IAGL'.'_HSS' into %d1 and 'IAGL'.'_LSS' into %d1 and 'IAGL'.'LOH5' into %d1 and "
    "'IAGL'.'CBER' into %d1 and 'IAGL'.'SSAP' into %d1 and 'IAGL'.'SNOC' into %d1 and "
    "'IAGL'.'EKOP' into %d1 and 'IAGL'.'UDNE' into %d1 and 'IAGL'.'ETNI' into %d1 and "
    "'IAGL'.'ISOP' into %d1 and 'IAGL'.'POLF' into %d1 and 'IAGL'.'LYTS' into %d1 and "
    "'IAGL'.'AKRB' into %d1 and 'IAGL'.'ETOP' into %d1 from 'IAGL' where 'IAGL'.'XDNI' = %d4\n";

// Pairs the birthplace code kept in a player record with its text. The code is the lasting value;
// the position in the table is only an entry number for lists.
struct Country {
    std::int32_t code;
    const char* text;
};
// Codes do not follow the order of the table: entry 4 has code 82 and entry 5 has code 4. Moving a
// row changes entry numbers but not what a player's code means, while changing a code alters the
// birthplace of players who already have it. The two removed rows keep codes 52 and 10 resolving
// to a text of their own.
const Country kCountries[CUSTOMDATA_COUNTRIES] = {{0, "CP_COUNTRY_ALASKA"},
                                                  {1, "CP_COUNTRY_ALBERTA"},
                                                  {2, "CP_COUNTRY_AUSTRIA"},
                                                  {3, "CP_COUNTRY_BELARUS"},
                                                  {82, "CP_COUNTRY_BELGIUM"},
                                                  {4, "CP_COUNTRY_BRAZIL"},
                                                  {5, "CP_COUNTRY_BRITISH_COLUMBIA"},
                                                  {6, "CP_COUNTRY_CALIFORNIA"},
                                                  {7, "CP_COUNTRY_CZECH_REPUBLIC"},
                                                  {8, "CP_COUNTRY_CHINA"},
                                                  {9, "CP_COUNTRY_COLORADO"},
                                                  {12, "CP_COUNTRY_CONNECTICUT"},
                                                  {14, "CP_COUNTRY_DC"},
                                                  {15, "CP_COUNTRY_DELAWARE"},
                                                  {80, "CP_COUNTRY_DENMARK"},
                                                  {16, "CP_COUNTRY_ENGLAND"},
                                                  {84, "CP_COUNTRY_ESTONIA"},
                                                  {17, "CP_COUNTRY_FIJI_ISLANDS"},
                                                  {18, "CP_COUNTRY_FINLAND"},
                                                  {19, "CP_COUNTRY_FLORIDA"},
                                                  {20, "CP_COUNTRY_FRANCE"},
                                                  {21, "CP_COUNTRY_GEORGIA"},
                                                  {22, "CP_COUNTRY_GERMANY"},
                                                  {81, "CP_COUNTRY_HUNGARY"},
                                                  {24, "CP_COUNTRY_ILLINOIS"},
                                                  {25, "CP_COUNTRY_INDIANA"},
                                                  {26, "CP_COUNTRY_IOWA"},
                                                  {27, "CP_COUNTRY_ITALY"},
                                                  {28, "CP_COUNTRY_JAPAN"},
                                                  {29, "CP_COUNTRY_KAZAKSTAN"},
                                                  {30, "CP_COUNTRY_NORTH_KOREA"},
                                                  {31, "CP_COUNTRY_LATVIA"},
                                                  {32, "CP_COUNTRY_LITHUANIA"},
                                                  {33, "CP_COUNTRY_MAINE"},
                                                  {34, "CP_COUNTRY_MANITOBA"},
                                                  {35, "CP_COUNTRY_MARYLAND"},
                                                  {36, "CP_COUNTRY_MASSACHUSETTS"},
                                                  {37, "CP_COUNTRY_MICHIGAN"},
                                                  {38, "CP_COUNTRY_MINNESOTA"},
                                                  {39, "CP_COUNTRY_MISSOURI"},
                                                  {40, "CP_COUNTRY_MONTANA"},
                                                  {41, "CP_COUNTRY_NEW_BRUNSWICK"},
                                                  {11, "CITY_NEW_ENGLAND"},
                                                  {42, "CP_COUNTRY_NEW_HAMPSHIRE"},
                                                  {43, "CP_COUNTRY_NEW_JERSEY"},
                                                  {44, "CP_COUNTRY_NEW_YORK"},
                                                  {45, "CP_COUNTRY_NEWFOUNDLAND"},
                                                  {46, "CP_COUNTRY_NIGERIA"},
                                                  {47, "CP_COUNTRY_NORTH_DAKOTA"},
                                                  {48, "CP_COUNTRY_NORTHERN_IRELAND"},
                                                  {49, "CP_COUNTRY_NORTHWEST_TERRITORIES"},
                                                  {50, "CP_COUNTRY_NORWAY"},
                                                  {51, "CP_COUNTRY_NOVA_SCOTIA"},
                                                  {53, "CP_COUNTRY_NEW_YORK"},
                                                  {54, "CP_COUNTRY_OHIO"},
                                                  {55, "CP_COUNTRY_OKLAHOMA"},
                                                  {56, "CP_COUNTRY_ONTARIO"},
                                                  {13, "CP_COUNTRY_OREGON"},
                                                  {57, "CP_COUNTRY_PENNSYLVANIA"},
                                                  {58, "CP_COUNTRY_PHILIPPINES"},
                                                  {59, "CP_COUNTRY_POLAND"},
                                                  {60, "CP_COUNTRY_PRINCE_EDWARD_ISLAND"},
                                                  {61, "CP_COUNTRY_QUEBEC"},
                                                  {62, "CP_COUNTRY_RHODE_ISLAND"},
                                                  {63, "CP_COUNTRY_RUSSIA"},
                                                  {64, "CP_COUNTRY_SASKATCHEWAN"},
                                                  {65, "CP_COUNTRY_SCOTLAND"},
                                                  {66, "CP_COUNTRY_SLOVAKIA"},
                                                  {67, "CP_COUNTRY_SOUTH_AFRICA"},
                                                  {68, "CP_COUNTRY_SOUTH_CAROLINA"},
                                                  {69, "CP_COUNTRY_SOUTH_KOREA"},
                                                  {70, "CP_COUNTRY_SWEDEN"},
                                                  {71, "CP_COUNTRY_SWITZERLAND"},
                                                  {72, "CP_COUNTRY_TANZANIA"},
                                                  {73, "CP_COUNTRY_TEXAS"},
                                                  {74, "CP_COUNTRY_UKRAINE"},
                                                  {75, "CP_COUNTRY_UTAH"},
                                                  {76, "CP_COUNTRY_VERMONT"},
                                                  {77, "CP_COUNTRY_VIRGINIA"},
                                                  {78, "CP_COUNTRY_WASHINGTON"},
                                                  {79, "CP_COUNTRY_WISCONSIN"},
                                                  {83, "CP_COUNTRY_YUKON"},
                                                  {52, "-Removed-"},
                                                  {10, "-Removed-"}};

// Widths of the text fields in a cached player row: first name at byte 0, last name at 16, city at
// 32. Together they fill 52 bytes, and the packed words start there.
constexpr std::size_t kStockName = 16;
constexpr std::size_t kStockCity = 20;

// Puts four bytes together with the lowest first, so the result does not depend on the machine's
// byte order or on the alignment of the row. The row must reach at least offset + 3.
std::uint32_t word(const std::uint8_t* row, int offset) {
    return std::uint32_t(row[offset]) | std::uint32_t(row[offset + 1]) << 8 |
           std::uint32_t(row[offset + 2]) << 16 | std::uint32_t(row[offset + 3]) << 24;
}

// Takes count bits starting at bit first, counted from the lowest. For w = 0x00A50000, first 16
// and count 4 give 5, and first 20 and count 5 give 10. The count must stay below 32, since
// shifting 1u by 32 is undefined.
std::uint32_t bits(std::uint32_t w, int first, int count) {
    return (w >> first) & ((1u << count) - 1);
}

// Limits a text to n characters, but only if the buffer has a byte at position n; a buffer of n
// bytes or fewer is left alone.
void cut(char* text, std::size_t room, std::size_t n) {
    if (n < room)
        text[n] = 0;
}

// HELM 1 a visor, 3 the goalie mask variant, 0 and 2 neither; other values
// leave both as they were.
void helmet(std::int32_t helm, CLeaguePlayerRecord* out) {
    switch (helm) {
    case 0:
    case 2:
        out->visor = 0;
        out->maskVariant = 0;
        break;
    case 1:
        out->visor = 1;
        out->maskVariant = 0;
        break;
    case 3:
        out->visor = 0;
        out->maskVariant = 1;
        break;
    // The stock field is three bits wide, so 4 to 7 can arrive here as well as the 4 that
    // ReadCreatedBio starts with.
    default:
        break;
    }
}

// Null when there is no database manager. Callers treat that as a stock player who cannot be
// found, not as an error.
dbCachedTable* stockcache() {
    dbManager* m = dbManager::Get();
    return m ? m->Cache() : nullptr;
}

} // namespace

// Copies the whole record; an index that has no entry leaves the caller's record unchanged.
void CLeaguePlayerListReader::GetPlayer(std::int32_t i, CLeaguePlayerRecord* out) const {
    const CLeaguePlayerRecord* p = m_players.At(i);
    if (p && out)
        *out = *p;
}

// Unpacks one cached row: three fixed text fields, then five 32-bit words of bit fields. The
// years, height and weight come out as stored offsets, so the caller must run LEAGUE_ConvertBio
// once afterwards. When this answers false, nothing in out has been written.
bool CLeaguePlayerInfoReader::ReadStockBio(std::int32_t stockId, CLeaguePlayerRecord* out) {
    dbCachedTable* cache = stockcache();
    std::uint8_t row[DB_PLAYERRECORD];
    // The sign is tested before the cast, because -1 would otherwise become the index 4294967295.
    if (!out || !cache || stockId < 0 || !cache->PlayerByIndex(std::uint32_t(stockId), row))
        return false;
    LEAGUE_CopyField(out->firstName, sizeof out->firstName, row, kStockName);
    LEAGUE_CopyField(out->lastName, sizeof out->lastName, row + 16, kStockName);
    LEAGUE_CopyField(out->birthCity, sizeof out->birthCity, row + 32, kStockCity);
    const std::uint32_t w0 = word(row, 52), w1 = word(row, 56), w2 = word(row, 60),
                        w3 = word(row, 64), w4 = word(row, 68);
    out->position = std::uint8_t(bits(w1, 0, 8));
    out->skin = std::uint8_t(bits(w1, 8, 2));
    // Six bits hold only 0 to 63, which is why the year is kept as a distance from a base year.
    out->birthYear = std::int16_t(bits(w1, 10, 6));
    out->birthMonth = std::uint8_t(bits(w1, 16, 4));
    out->birthDay = std::uint8_t(bits(w1, 20, 5));
    out->birthplace = std::int16_t(bits(w1, 25, 7));
    // The draft fields take the low 20 bits of this word. The upper 12 hold the player's own
    // index, which FindCreatedPlayer reads from the same word.
    out->draftPosition = std::int16_t(bits(w0, 0, 9));
    out->draftYear = std::int16_t(bits(w0, 9, 11));
    out->hand = std::uint8_t(bits(w2, 0, 1));
    out->neckGuard = std::uint8_t(bits(w2, 1, 1));
    helmet(std::int32_t(bits(w2, 2, 3)), out);
    out->jersey = std::uint8_t(bits(w2, 5, 7));
    out->audioId = std::int32_t(bits(w2, 12, 14));
    out->height = std::uint8_t(bits(w2, 26, 6));
    out->weight = std::int16_t(bits(w3, 0, 8));
    out->hbra = std::uint8_t(bits(w3, 8, 3));
    out->stick = std::uint8_t(bits(w3, 11, 3));
    out->skates = std::uint8_t(bits(w3, 14, 3));
    out->artId = std::int32_t(bits(w3, 17, 14));
    // The top bit of the word. ReadPlayerAs keeps this value outside a season and replaces it
    // during one.
    out->rookie = std::uint8_t(bits(w3, 31, 1));
    out->portrait = std::uint8_t(bits(w4, 0, 1));
    return true;
}

// Runs either bio select with the created player's id as its last argument. The query writes
// straight into the record, apart from the helmet value, which must be split into two flags first.
// Rookie is not among the columns, so the caller has to set it.
bool CLeaguePlayerInfoReader::ReadCreatedBio(const char* text, std::int32_t id,
                                             CLeaguePlayerRecord* out) {
    if (!out)
        return false;
    std::int8_t helm = 4; // leaves the flags alone when the row is missing
    VRDB_QueryResult r{};
    // The pointers stand in the order of the selected columns, so swapping two of the same size
    // would mix up fields with no error.
    VRDB_query(&r, text, out->firstName, out->lastName, &out->draftYear, &out->draftPosition,
               &out->birthYear, &out->birthMonth, &out->birthDay, &out->height, &out->weight,
               &out->hand, &out->position, out->birthCity, &out->birthplace, &out->artId,
               &out->audioId, &out->portrait, &out->jersey, &out->neckGuard, &out->stick,
               &out->hbra, &out->skates, &out->skin, &helm, id, VRDB_ENDMARK);
    // Brings a created player's last name and city down to the lengths a stock row can hold, 16
    // and 20 characters.
    cut(out->lastName, sizeof out->lastName, kStockName);
    cut(out->birthCity, sizeof out->birthCity, kStockCity);
    if (!LEAGUE_Found(r))
        return false;
    helmet(helm, out);
    return true;
}

bool CLeaguePlayerInfoReader::ReadCustomBio(std::int32_t id, CLeaguePlayerRecord* out) {
    return ReadCreatedBio(kCustomBio, id, out);
}

bool CLeaguePlayerInfoReader::ReadLeagueCustomBio(std::int32_t id, CLeaguePlayerRecord* out) {
    return ReadCreatedBio(kLeagueCustomBio, id, out);
}

// Takes the bias off elements 0 to last, last included, and never goes past the end of the array.
// A value below the bias counts as already plain and is kept, which also stops the unsigned byte
// from wrapping; a value equal to the bias becomes 0.
void LEAGUE_UnbiasRatings(CLeaguePlayerRecord* player, std::int32_t last) {
    for (std::int32_t e = 0; e <= last && e < LEAGUE_RATINGS; ++e)
        if (player->ratings[e] >= LEAGUE_RATINGBIAS)
            player->ratings[e] = std::uint8_t(player->ratings[e] - LEAGUE_RATINGBIAS);
}

// Builds the argument list at run time, so one function serves all four ratings selects. The text
// must fit the goalie flag, because the flag picks both the element order and the number of
// columns; the key is a created id or a league player index, depending on the text.
bool CLeaguePlayerInfoReader::ReadRatings(const char* text, bool goalie, std::int32_t key,
                                          CLeaguePlayerRecord* out) {
    if (!out)
        return false;
    const std::uint8_t* elements = goalie ? LEAGUE_goalieelements : LEAGUE_skaterelements;
    const int n = goalie ? LEAGUE_GOALIERATINGS : LEAGUE_SKATERRATINGS;
    // Sized for the skater's 22 columns plus the key, which also covers a goalie's 20 plus the
    // key.
    VRDB_Arg args[LEAGUE_SKATERRATINGS + 1];
    for (int i = 0; i < n; ++i)
        args[i] = vrdb_detail::arg(&out->ratings[elements[i]]);
    args[n] = vrdb_detail::arg(key);
    VRDB_QueryResult r{};
    VRDB_queryargs(&r, text, args, std::uint32_t(n + 1));
    // No skater column fills element 7 but a goalie's does, so a record used for a goalie before
    // would otherwise keep his value here.
    if (!goalie)
        out->ratings[7] = 0;
    LEAGUE_UnbiasRatings(out, goalie ? 20 : 23);
    return LEAGUE_Found(r);
}

bool CLeaguePlayerInfoReader::ReadCustomSkaterRatings(std::int32_t id, CLeaguePlayerRecord* out) {
    return ReadRatings(kCustomSkater, false, id, out);
}

// The key is the player's index in the league and not the created id that ReadCustomSkaterRatings
// takes; a season keeps its own ratings for each player.
bool CLeaguePlayerInfoReader::ReadLeagueSkaterRatings(std::int32_t playerIndex,
                                                      CLeaguePlayerRecord* out) {
    return ReadRatings(kLeagueSkater, false, playerIndex, out);
}

bool CLeaguePlayerInfoReader::ReadCustomGoalieRatings(std::int32_t id, CLeaguePlayerRecord* out) {
    return ReadRatings(kCustomGoalie, true, id, out);
}

bool CLeaguePlayerInfoReader::ReadLeagueGoalieRatings(std::int32_t playerIndex,
                                                      CLeaguePlayerRecord* out) {
    return ReadRatings(kLeagueGoalie, true, playerIndex, out);
}

// Reads from the cached skater or goalie table, so the caller must already know the position. The
// elements are in row order here, and the mapping tables used by the queries are not needed.
bool CLeaguePlayerInfoReader::ReadStockRatings(bool goalie, std::int32_t stockId,
                                               CLeaguePlayerRecord* out) {
    dbCachedTable* cache = stockcache();
    std::uint8_t row[DB_RATINGSRECORD];
    if (!out || !cache || stockId < 0)
        return false;
    const bool found = goalie ? cache->GoalieByIndex(std::uint32_t(stockId), row)
                              : cache->SkaterByIndex(std::uint32_t(stockId), row);
    if (!found)
        return false;
    // Element e sits at byte e + 4 of the cached row; a skater's byte 11
    // (element 7) carries nothing.
    const int last = goalie ? 20 : 23;
    // For a skater the loop ends at element 23, byte 27, so the row buffer must hold at least 28
    // bytes. A goalie ends at element 20, byte 24.
    for (int e = 1; e <= last; ++e)
        out->ratings[e] = row[e + 4];
    if (!goalie)
        out->ratings[7] = 0;
    LEAGUE_UnbiasRatings(out, last);
    return true;
}

bool CLeaguePlayerInfoReader::ReadStockSkaterRatings(std::int32_t stockId,
                                                     CLeaguePlayerRecord* out) {
    return ReadStockRatings(false, stockId, out);
}

bool CLeaguePlayerInfoReader::ReadStockGoalieRatings(std::int32_t stockId,
                                                     CLeaguePlayerRecord* out) {
    return ReadStockRatings(true, stockId, out);
}

// Reads the league's version of the player while a season is active and the global one otherwise.
// ReadGlobalPlayer gives the global version in both cases.
bool CLeaguePlayerInfoReader::ReadPlayer(std::int32_t playerIndex, CLeaguePlayerRecord* out) {
    return ReadPlayerAs(LEAGUE_IsSeasonActive(), playerIndex, out);
}

bool CLeaguePlayerInfoReader::ReadGlobalPlayer(std::int32_t playerIndex, CLeaguePlayerRecord* out) {
    return ReadPlayerAs(false, playerIndex, out);
}

// Looks up where the player comes from, reads his bio and ratings from there, then adds the state
// that changes over time: modifiers, morale, injury and contract. The order matters, because the
// ratings need the position from the bio and the overall needs the ratings.
bool CLeaguePlayerInfoReader::ReadPlayerAs(bool season, std::int32_t playerIndex,
                                           CLeaguePlayerRecord* out) {
    if (!out)
        return false;
    CLeaguePlayerState state =
        season ? ReadPlayerState(playerIndex) : LEAGUE_GetGlobalPlayerSource(playerIndex);
    // A negative source table means there is no such player; out has not been touched yet.
    if (state.sourceTable < 0)
        return false;
    // The created bio does not set rookie, so it starts at 0. A stock bio then overwrites it with
    // its own bit, and a season overwrites both with the state's value further down.
    out->rookie = 0;
    const bool created = state.sourceTable != 0;
    if (created) {
        if (season)
            ReadLeagueCustomBio(state.sourceId, out);
        else
            ReadCustomBio(state.sourceId, out);
    } else {
        ReadStockBio(state.sourceId, out);
    }
    // Valid only after the bio has been read, since the position is one of its fields.
    const bool goalie = out->position == LEAGUE_GOALIEPOSITION;
    // Three cases: a stock player's ratings come from the cache by source id, a created player's
    // in a season from the league table by player index, and a created player's outside a season
    // from the custom table by source id.
    if (!created)
        ReadStockRatings(goalie, state.sourceId, out);
    else if (season)
        ReadRatings(goalie ? kLeagueGoalie : kLeagueSkater, goalie, playerIndex, out);
    else
        ReadRatings(goalie ? kCustomGoalie : kCustomSkater, goalie, state.sourceId, out);
    // Computed once and kept in the record, because the base rating, adjusted rating and salary
    // functions read this element and do not work it out again.
    out->ratings[LRAT_OVERALL] = std::uint8_t(LEAGUE_GetPlayerOverall(out));
    out->sourceTable = std::uint8_t(state.sourceTable);
    // A negative modifier survives the unsigned byte: -3 is stored as 253, and
    // LEAGUE_GetPlayerAdjustedRating casts it back to -3.
    for (int i = 0; i < 4; ++i)
        out->ratings[LRAT_MOD1 + i] = std::uint8_t(state.mod[i]);
    out->ratings[LRAT_MORALE] = std::uint8_t(state.morale);
    out->ratings[LRAT_INJURYTYPE] = std::uint8_t(state.injuryType);
    out->injuryLength = std::int16_t(state.injuryLength);
    out->salary = state.salary;
    out->contractYears = std::uint8_t(state.contractYears);
    if (season)
        out->rookie = std::uint8_t(state.rookie);
    out->playerIndex = playerIndex;
    // None of the sources read above provides these three, so they are cleared to keep a reused
    // record from carrying over another player's marks.
    out->rosterMark = 0;
    out->captain = 0;
    out->alternate = 0;
    // Must run exactly once for each read, since a second call would add the bases again.
    LEAGUE_ConvertBio(false, out);
    return true;
}

// Collects player indexes through a cursor. The row count reported by the declaration sizes the
// array, and each fetch then writes one index into its slot. Whether the league or the global
// table is read is decided once at the start, so the declare and fetch texts name the same table.
void CLeaguePlayerInfoReader::ReadPlayerList(bool createdOnly) {
    const bool season = LEAGUE_IsSeasonActive();
    VRDB_QueryResult r{};
    if (VRDB_query(&r, season ? kLeaguePlayers : kGlobalPlayers, Cursor(), createdOnly ? 1 : 0,
                   VRDB_ENDMARK) != 0) {
        // The cursor is released on this path too, so it is free for the next reader that uses it.
        VRDB_freecursor(Cursor());
        return;
    }
    // Kept in a variable of its own because every fetch below writes its result into r.
    const std::int32_t rows = r.rows;
    if (rows > 0 && m_indexes.Reset(rows, MEM_filelinetag(__FILE__, __LINE__))) {
        std::int32_t n = 0;
        for (; n < rows; ++n) {
            if (VRDB_query(&r, season ? kFetchLeaguePlayer : kFetchGlobalPlayer, Cursor(),
                           m_indexes.Slot(n), VRDB_ENDMARK) != 0 ||
                r.rows == 0)
                break;
        }
        // Only filled slots count. If 5 rows were announced and the third fetch brings nothing, n
        // is 2 and the list holds 2 entries.
        m_indexes.SetCount(n);
    }
    VRDB_freecursor(Cursor());
}

// Answers -1 for a position with no entry, so callers can tell it from player index 0.
std::int32_t CLeaguePlayerInfoReader::GetListEntry(std::int32_t i) const {
    const std::int32_t* p = m_indexes.At(i);
    return p ? *p : -1;
}

// Works like ReadPlayerList but keeps three values for each player. The select reads the league's
// player table, so outside a season the list is emptied and no query is run.
void CLeaguePlayerInfoReader::ReadInjuredPlayers(bool createdOnly) {
    if (!LEAGUE_IsSeasonActive()) {
        m_injured.Free();
        return;
    }
    VRDB_QueryResult r{};
    if (VRDB_query(&r, kInjured, Cursor(), createdOnly ? 1 : 0, 0, VRDB_ENDMARK) != 0) {
        VRDB_freecursor(Cursor());
        return;
    }
    const std::int32_t rows = r.rows;
    if (rows > 0 && m_injured.Reset(rows, MEM_filelinetag(__FILE__, __LINE__))) {
        std::int32_t n = 0;
        for (; n < rows; ++n) {
            // The fetch writes directly into the slot, in the order player, type, length of
            // kFetchInjured.
            Injury* e = m_injured.Slot(n);
            if (VRDB_query(&r, kFetchInjured, Cursor(), &e->player, &e->type, &e->length,
                           VRDB_ENDMARK) != 0 ||
                r.rows == 0)
                break;
        }
        m_injured.SetCount(n);
    }
    VRDB_freecursor(Cursor());
}

// Any of the three output pointers may be null when the caller does not need that value. When the
// entry does not exist, none of them is written.
bool CLeaguePlayerInfoReader::GetInjury(std::int32_t i, std::int32_t* player, std::int32_t* type,
                                        std::int32_t* length) const {
    const Injury* e = m_injured.At(i);
    if (!e)
        return false;
    if (player)
        *player = e->player;
    if (type)
        *type = e->type;
    // The mask keeps the low 16 bits as an unsigned number, so a fetched -1 is returned as 65535.
    if (length)
        *length = e->length & 0xFFFF; // a day number stored through a 16-bit value
    return true;
}

// Lists the stock player ids found in the VRZS table, sized and filled like the other lists but
// through a fast cursor.
void CLeaguePlayerInfoReader::ReadStockContracts() {
    // The cursor holds the address of this variable from the declaration on, so it must stay in
    // scope until the last fetch. Each fetch replaces its value, which is copied into the slot
    // straight away.
    std::int32_t index = 0;
    VRDB_QueryResult r{};
    if (VRDB_query(&r, kStockContracts, Cursor(), &index, VRDB_ENDMARK) != 0) {
        VRDB_freecursor(Cursor());
        return;
    }
    const std::int32_t rows = r.rows;
    if (rows > 0 && m_contracts.Reset(rows, MEM_filelinetag(__FILE__, __LINE__))) {
        std::int32_t n = 0;
        for (; n < rows; ++n) {
            if (VRDB_query(&r, "fetch from %c\n", Cursor(), VRDB_ENDMARK) != 0 || r.rows == 0)
                break;
            *m_contracts.Slot(n) = index;
        }
        m_contracts.SetCount(n);
    }
    VRDB_freecursor(Cursor());
}

std::int32_t CLeaguePlayerInfoReader::GetStockContract(std::int32_t i) const {
    const std::int32_t* p = m_contracts.At(i);
    return p ? *p : -1;
}

// Searches the stock players first and the created ones only if none matches, so a stock player
// hides a created one of the same name. With out null it only tells whether the name exists.
// Otherwise it fills the bio, the ratings and the overall; salary, contract years and player index
// keep whatever the record held.
bool CLeaguePlayerInfoReader::FindCreatedPlayer(const char* firstName, const char* lastName,
                                                CLeaguePlayerRecord* out) {
    if (!firstName || !lastName)
        return false;
    // Without a cache the stock search is skipped, and created players can still be found.
    if (dbCachedTable* cache = stockcache()) {
        const std::uint32_t rows = cache->Count(DBCACHE_PLAYERS);
        std::uint8_t row[DB_PLAYERRECORD];
        for (std::uint32_t i = 0; i < rows; ++i) {
            if (!cache->PlayerAt(i, row))
                continue;
            // One byte more than the stored field, so a name that uses all 16 characters still has
            // room for its terminator.
            char first[kStockName + 1], last[kStockName + 1];
            LEAGUE_CopyField(first, sizeof first, row, kStockName);
            LEAGUE_CopyField(last, sizeof last, row + 16, kStockName);
            // Case is ignored in both names. The first name must match as a whole, while the last
            // name is compared over 16 characters only, so a longer one still matches a stock name
            // equal to its first 16.
            if (strcasecmp(firstName, first) != 0 || strncasecmp(lastName, last, kStockName) != 0)
                continue;
            if (out) {
                // The loop counts rows, but the readers below want the player's index, which is
                // the upper 12 bits of this word: 0x00500123 gives 5, and the low 20 bits are the
                // draft fields.
                const std::int32_t id = std::int32_t(word(row, 52) >> 20);
                ReadStockBio(id, out);
                ReadStockRatings(out->position == LEAGUE_GOALIEPOSITION, id, out);
                out->ratings[LRAT_OVERALL] = std::uint8_t(LEAGUE_GetPlayerOverall(out));
                LEAGUE_ConvertBio(false, out);
            }
            return true;
        }
    }
    std::int32_t id = -1;
    VRDB_QueryResult r{};
    VRDB_query(&r, kFindCreated, &id, firstName, lastName, VRDB_ENDMARK);
    if (!LEAGUE_Found(r))
        return false;
    if (!out)
        return true; // the caller only asks whether the player exists
    // The bio comes from the league's copy while a season is active, the same choice ReadPlayerAs
    // makes.
    if (LEAGUE_IsSeasonActive())
        ReadLeagueCustomBio(id, out);
    else
        ReadCustomBio(id, out);
    // His ratings as he was created (a season keeps its own under the
    // player index, which the names do not give).
    const bool goalie = out->position == LEAGUE_GOALIEPOSITION;
    ReadRatings(goalie ? kCustomGoalie : kCustomSkater, goalie, id, out);
    out->ratings[LRAT_OVERALL] = std::uint8_t(LEAGUE_GetPlayerOverall(out));
    LEAGUE_ConvertBio(false, out);
    return true;
}

// A weighted sum scaled to the 0 to 49 range; the position must be set, as the same element means
// different things for goalies and skaters. The factors are 1/13.5 and 1/18.7 while the weights
// add up to 14 and 19.5, so the result lies a little above a plain average: a skater with 40
// everywhere gets 780 / 18.7 = 41.7, which becomes 42.
std::int32_t LEAGUE_GetPlayerOverall(const CLeaguePlayerRecord* p) {
    const std::uint8_t* r = p->ratings;
    float sum;
    if (p->position == LEAGUE_GOALIEPOSITION) {
        // SPEE AGIL SREC 2 GSH_ 2 GSL_ 2 SSH_ 2 SSL_ 5HOL REBC ENDU
        sum = float(r[1] + r[2] + r[4] + 2 * r[5] + 2 * r[6] + 2 * r[8] + 2 * r[9] + r[10] + r[11] +
                    r[15]) *
              0.074074075f;
    } else {
        // 2.5 SPEE ACCE AGIL BALA 2 SHPW 2 ACCU PASS DEKG 2 PUCK AGGR 1.5 CHKG
        // ENDU 1.5 HERO TOUG
        sum = (2.5f * r[1] + r[2] + r[3] + r[4] + 2.0f * r[5] + 2.0f * r[6] + r[8] + r[9] +
               2.0f * r[18] + r[14] + 1.5f * r[15] + r[16] + 1.5f * r[21] + r[17]) *
              0.053475935f;
    }
    // Adding a half before the cast rounds to the nearest whole number. The ratings are unsigned,
    // so the sum cannot be negative and only an upper limit is needed.
    float v = sum + 0.5f;
    if (v > 49.0f)
        v = 49.0f;
    return std::int32_t(v);
}

// Returns the stored overall, so the record must have had it filled in by one of the readers.
std::int32_t LEAGUE_GetPlayerBaseRating(const CLeaguePlayerRecord* p) {
    return p->ratings[LRAT_OVERALL];
}

// Adds the effect of the four modifiers to the stored overall and keeps the result between 0 and
// 49: an overall of 47 with an effect of 5 gives 49. The casts bring back the sign that the
// unsigned bytes hide.
std::int32_t LEAGUE_GetPlayerAdjustedRating(const CLeaguePlayerRecord* p) {
    const std::uint8_t* m = p->ratings + LRAT_MOD1;
    const int r = p->ratings[LRAT_OVERALL] +
                  PLAYER_GetModifierEffect(p->position, 0, std::int8_t(m[0]), std::int8_t(m[1]),
                                           std::int8_t(m[2]), std::int8_t(m[3]));
    return std::clamp(r, 0, 49);
}

// Two straight lines that meet at an overall of 30. The lower runs from 300000 at 0 to 1200000 at
// 30, so 15 gives 750000.
std::int32_t LEAGUE_GetPlayerSalaryValue(const CLeaguePlayerRecord* p) {
    const std::int32_t r = p->ratings[LRAT_OVERALL];
    if (r <= 30)
        return 300000 + std::int32_t(float(r) * 0.033333335f * 900000.0f);
    // The upper line is much steeper, climbing from 1200000 at 30 to 12000000 at 49 in 19 equal
    // steps; an overall of 40 comes to about 6.88 million. Changing the break at 30 means changing
    // both factors.
    return 1200000 + std::int32_t(float(r - 30) * 0.05263158f * 10800000.0f);
}

// Moves years, height and weight between the small stored offsets and real values: false adds the
// bases after reading, true takes them off again. The record does not note which form it is in, so
// the caller must keep track.
void LEAGUE_ConvertBio(bool toStored, CLeaguePlayerRecord* p) {
    const int sign = toStored ? -1 : 1;
    p->birthYear = std::int16_t(p->birthYear + sign * LEAGUE_BIRTHYEARBASE);
    p->draftYear = std::int16_t(p->draftYear + sign * LEAGUE_BIRTHYEARBASE);
    p->height = std::uint8_t(p->height + sign * LEAGUE_HEIGHTBASE);
    p->weight = std::int16_t(p->weight + sign * LEAGUE_WEIGHTBASE);
}

// Searches by code, not by position. A code that no row has, such as 23, gets the text of the
// first entry, so the result is never null.
const char* LEAGUE_GetBirthplaceName(const CLeaguePlayerRecord* p) {
    for (const Country& c : kCountries)
        if (c.code == p->birthplace)
            return c.text;
    return kCountries[0].text;
}

// Takes a position in the table, not a code. Anything out of range is treated as entry 0.
const char* CUSTOMDATA_GetCountryEntryName(std::int32_t entry) {
    if (entry < 0 || entry >= CUSTOMDATA_COUNTRIES)
        entry = 0;
    return kCountries[entry].text;
}

// Turns a list position into the code stored in a player record: entry 4 gives 82. Out of range
// gives -1, which no row uses.
std::int32_t CUSTOMDATA_GetCountryCode(std::int32_t entry) {
    if (entry < 0 || entry >= CUSTOMDATA_COUNTRIES)
        return -1;
    return kCountries[entry].code;
}

// The reverse of CUSTOMDATA_GetCountryCode: code 82 gives entry 4. An unknown code gives
// CUSTOMDATA_COUNTRIES, one past the last entry, which the name function turns into entry 0 and
// the code function into -1.
std::int32_t CUSTOMDATA_FindCountryEntry(std::int32_t code) {
    for (std::int32_t i = 0; i < CUSTOMDATA_COUNTRIES; ++i)
        if (kCountries[i].code == code)
            return i;
    return CUSTOMDATA_COUNTRIES;
}
