/*
 * Turns league news, games and standings into ticker text. Build tries the kinds through
 * BuildItem, keeps those that have content, and Deal shuffles them into a playing sequence;
 * GetItemText later builds the text of one entry afresh from the current season. BuildItem
 * refreshes the season state and sets the output buffer that Piece appends to, so the section
 * methods write text only while it runs. The news list has one shared filter, which a section must
 * set before it reads items.
 */
#include "cmn/leaguelogic/newsticker.h"

#include "cmn/league/holder.h"
#include "cmn/league/leaguegamereader.h"
#include "cmn/league/leaguegamestatreader.h"
#include "cmn/league/leaguegminfo.h"
#include "cmn/league/leaguenews.h"
#include "cmn/league/leagueplayerinforeader.h"
#include "cmn/league/leaguerookies.h"
#include "cmn/league/leaguerules.h"
#include "cmn/league/leagueseason.h"
#include "cmn/league/leagueteaminforeader.h"
#include "cmn/leaguelogic/leaguetext.h"
#include "cmn/leaguelogic/statsbrain.h"
#include "lib/platform/core/calendar.h"
#include "lib/platform/math/random.h"
#include "lib/platform/text/fehash.h"
#include "lib/platform/text/wordapi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Separators count towards the buffer: 40 characters before the first piece and 20 before a later
// one.
constexpr const char kFirstSeparator[] = "&nbsp&nbsp&nbsp&nbsp&nbsp&nbsp&nbsp&nbsp";
constexpr const char kSeparator[] = "&nbsp&nbsp&nbsp&nbsp";

// Values of the news list's type field, passed to SetFilter, so they must match what is stored
// there.
enum NewsType : std::uint8_t {
    NEWS_GAME = 1,
    NEWS_INJURY = 2,
    NEWS_SIGNING = 3,
    NEWS_TRADE = 5,
    NEWS_DRAFT = 6,
};

// The localized text of a name when the tables hold one.
const char* FindText(const char* name) {
    // An unloaded text comes back as a placeholder string rather than null, so both are tested.
    // Null from here tells the caller to try a fallback.
    const char* text = WORDAPI_findstring(FEHashUpper(name));
    return text && std::strcmp(text, WORDAPI_UNLOADED) != 0 ? text : nullptr;
}

void PlayerLastName(std::int32_t player, char* out, std::size_t size) {
    CLeaguePlayerRecord p{};
    CLeaguePlayerInfoReader reader;
    if (reader.ReadPlayer(player, &p))
        std::snprintf(out, size, "%s", p.lastName);
    else if (size > 0)
        out[0] = 0;
}

// The texts of an injury are numbered from 0 to variants - 1, as in INJURY_FOOT0 to INJURY_FOOT5.
struct InjuryName {
    const char* name;
    int variants;
};
// Injury types 7..23.
constexpr InjuryName kInjuries[] = {
    {"FOOT", 6},    {"ANKLE", 4}, {"KNEE", 12}, {"LEG", 11},     {"GROIN", 3},      {"HIP", 6},
    {"ABDOMEN", 5}, {"RIB", 5},   {"BACK", 9},  {"SHOULDER", 7}, {"ARM", 6},        {"ELBOW", 4},
    {"WRIST", 6},   {"HAND", 16}, {"NECK", 6},  {"HEAD", 7},     {"CONCUSSION", 4},
};
// The table is indexed by type minus this, so its order matters: type 9 is entry 2, KNEE.
constexpr int kFirstInjury = 7;

// Indexed by the player record's position, 0 to 4.
constexpr const char* kPositionAbbreviations[5] = {"AB_CENTRE", "AB_LEFT_WING", "AB_RIGHT_WING",
                                                   "AB_DEFENCE", "AB_GOALIE"};

// Shuffles in place. With n at 0 the loop does not run, so the modulo is not reached.
void Permute(std::uint8_t* kinds, int n) {
    for (int i = 0; i < n; ++i)
        std::swap(kinds[i], kinds[RAND_Next() % n]);
}

// A cell of another type than integer reads as 0, so a wrong column gives a plausible number, not
// an error.
std::int32_t Cell(const CStatsBrain& table, std::int32_t row, std::int32_t column) {
    StatsCell cell;
    table.GetRow(row, column, &cell);
    return cell.type == STATSCELL_INT ? cell.i : 0;
}

// Safe use of a localized format: only "%d" takes the number ("%%" is a
// percent sign); any other conversion is shown as it stands.
void FormatNumber(char* out, std::size_t size, const char* format, std::int32_t value) {
    std::size_t n = 0;
    bool used = false;
    auto put = [&](const char* s) {
        for (; *s && n + 1 < size; ++s)
            out[n++] = *s;
    };
    // The text is scanned by hand and not handed to snprintf as a format, so a bad translation
    // cannot read missing arguments. With value 3, "%d of 5%%" gives "3 of 5%", and a second "%d"
    // stays as written. The n + 1 bound keeps a byte for the terminator.
    for (const char* p = format; *p && n + 1 < size; ++p) {
        if (p[0] == '%' && p[1] == '%') {
            put("%");
            ++p;
        } else if (p[0] == '%' && p[1] == 'd' && !used) {
            char number[16];
            std::snprintf(number, sizeof number, "%d", value);
            put(number);
            used = true;
            ++p;
        } else {
            out[n++] = *p;
        }
    }
    if (size > 0)
        out[n] = 0;
}

} // namespace

void TICKER_TeamName(std::int32_t team, char* out, std::size_t size) {
    if (!out || size == 0)
        return;
    CLeagueTeamRecord t{};
    {
        CLeagueTeamInfoReader reader;
        reader.ReadTeam(team, &t);
    }
    // The precision bounds the read to the field, which need not end in a zero. The abbreviation
    // then serves both as the key of the lookup below and as the result when no text is found.
    std::snprintf(out, size, "%.*s", int(sizeof t.abbreviation), t.abbreviation);
    // A custom team keeps its own abbreviation, even if a localized name exists under the same
    // key.
    if (!t.custom) {
        char name[64];
        std::snprintf(name, sizeof name, "%s_ABBRTEAM_NAME", out);
        if (const char* text = FindText(name))
            std::snprintf(out, size, "%s", text);
    }
}

const char* TICKER_InjuryText(std::int32_t type, std::int32_t player) {
    const int index = type - kFirstInjury;
    if (index >= 0 && index < int(sizeof kInjuries / sizeof kInjuries[0])) {
        const InjuryName& injury = kInjuries[index];
        // The player number picks the variant, so the same player and injury read the same each
        // time the item is built. Type 9 and player 100 give 100 % 12 = 4, INJURY_KNEE4; if that
        // text is missing, 5 and on are tried, wrapping to 0.
        int v = (player < 0 ? -player : player) % injury.variants;
        for (int tries = 0; tries < injury.variants; ++tries) {
            char name[48];
            std::snprintf(name, sizeof name, "INJURY_%s%d", injury.name, v);
            if (const char* text = FindText(name))
                return text;
            v = (v + 1) % injury.variants;
        }
    }
    // Reached for a type outside the table or when no variant has a text.
    return TEXT_GetWord("INJURY_FOOT0");
}

// Reads the season state but deals no sequence; Build does that.
CNewsTicker::CNewsTicker() {
    Refresh();
}

void CNewsTicker::Reset() {
    m_pieces = 0;
    m_available = 0;
    m_length = 0;
}

void CNewsTicker::Refresh() {
    // Everything is cleared before the season is looked up, so with no open season the sections
    // see null pointers and zeros, not values from an earlier one.
    m_news = nullptr;
    m_structure = nullptr;
    m_year = 0;
    m_phase = 0;
    m_type = 0;
    m_inSeason = m_playoffs = false;
    m_today = 0;
    CLeagueHolder* holder = LEAGUE_GetHolder();
    CLeagueSeason* season = holder ? holder->GetSeason() : nullptr;
    if (!season)
        return;
    m_year = season->Year();
    m_news = season->News();
    m_phase = season->Phase();
    m_type = season->GetLeagueType();
    m_inSeason = m_phase >= 1 && m_phase <= 3;
    m_playoffs = m_phase == 3;
    // A negative playoff round is raised to 0, so outside the playoffs the node of round 0 is
    // used.
    m_structure = season->GetStructureNode(std::max(season->PlayoffRound(), 0));
    m_today = season->CurrentDay();
}

// Appends at the end of the text so far. A piece that does not fit is cut and the text stays
// terminated; once the buffer is full, later pieces are dropped but still counted.
void CNewsTicker::Piece(const char* text) {
    if (!m_out || m_size == 0)
        return;
    if (m_pieces == 0)
        m_out[0] = 0;
    // The length is measured anew because snprintf returns the length it wanted, not the length it
    // wrote.
    const std::size_t used = std::strlen(m_out);
    if (used + 1 < m_size)
        std::snprintf(m_out + used, m_size - used, "%s%s",
                      m_pieces == 0 ? kFirstSeparator : kSeparator, text ? text : "");
    ++m_pieces;
}

void CNewsTicker::Header(const char* name) {
    Piece(TEXT_GetWord(name));
}

bool CNewsTicker::BuildItem(int kind, char* out, std::size_t size) {
    Refresh();
    // Without an output buffer the text goes here and is thrown away; Build uses this to learn
    // whether a kind has content.
    char scratch[kTextSize];
    m_out = out ? out : scratch;
    m_size = std::min(out ? size : sizeof scratch, kTextSize);
    if (m_size > 0)
        m_out[0] = 0;
    // Also makes the next piece the first one, with the long separator.
    m_pieces = 0;
    bool content = false;
    switch (kind) {
    case TICKER_YESTERDAYSTRADES:
        content = Trades(false);
        break;
    case TICKER_YESTERDAYSSCORES:
        content = Scores();
        break;
    case TICKER_TODAYSTRADES:
        content = Trades(true);
        break;
    case TICKER_TODAYSGAMES:
        content = TodaysGames();
        break;
    case TICKER_TODAYSFREEAGENTS:
        content = Signings(true, false);
        break;
    case TICKER_TODAYSCONTRACTS:
        content = Signings(true, true);
        break;
    case TICKER_YESTERDAYSFREEAGENTS:
        content = Signings(false, false);
        break;
    case TICKER_YESTERDAYSCONTRACTS:
        content = Signings(false, true);
        break;
    case TICKER_UPGRADEPOINTS:
        content = UpgradePoints();
        break;
    case TICKER_STANDINGS0:
        content = Standings(0);
        break;
    case TICKER_STANDINGS1:
        content = Standings(1);
        break;
    case TICKER_INJURIES:
        content = Injuries();
        break;
    case TICKER_PLAYOFFS:
        content = Playoffs();
        break;
    case TICKER_DRAFTORDER:
        content = DraftOrder();
        break;
    case TICKER_DRAFTSUMMARY:
        content = DraftSummary();
        break;
    default:
        break;
    }
    // m_out may point at the local scratch buffer, which ends with this call. A null pointer makes
    // a later Piece do nothing.
    m_out = nullptr;
    m_size = 0;
    return content;
}

bool CNewsTicker::Trades(bool today) {
    if (!m_news)
        return false;
    // The day is kept in 16 bits, so the day before 0 is 65535, not -1.
    const std::uint16_t day = today ? m_today : std::uint16_t(m_today - 1);
    m_news->SetFilter(LNEWS_TYPE, 0, NEWS_TRADE, 0, 0);
    bool any = false;
    for (std::int32_t i = 0; i < m_news->FilteredCount(); ++i) {
        CLeagueNewsItem item{};
        if (!m_news->GetItem(i, &item) || item.date != day)
            continue;
        TextTradeItem sides[2][3] = {};
        int counts[2] = {0, 0};
        for (int side = 0; side < 2; ++side)
            for (int j = 0; j < 3; ++j) {
                // A side has three assets followed by their three kinds. Side 0 uses params 2 to 4
                // and 5 to 7, side 1 uses 8 to 10 and 11 to 13.
                const std::int32_t asset = item.params[2 + 6 * side + j];
                const std::int32_t kind = item.params[5 + 6 * side + j];
                TextTradeItem& t = sides[side][counts[side]];
                if (kind == 1) {
                    t.kind = TEXT_TRADEPLAYER;
                    PlayerLastName(asset, t.name, sizeof t.name);
                } else if (kind >= 2 && kind <= 6) {
                    // Kind 2 becomes 0 for a first-round pick and kind 6 becomes 4 for the fifth.
                    // The pick is shown as next year's, and its asset number is not used.
                    t.kind = kind - 2; // a pick of round kind - 1
                    t.year = m_year + 1;
                } else {
                    // The first unknown kind ends the side, so the filled entries stay in one run
                    // from index 0.
                    break;
                }
                ++counts[side];
            }
        // A trade that names nothing in return is not shown.
        if (counts[1] == 0)
            continue;
        // The header waits for the first trade that passes the checks above, so a day without one
        // yields no text at all.
        if (!any)
            Header(today ? "TICKER_TODAYS_TRADES" : "TICKER_YESTERDAYS_TRADES");
        any = true;
        char a[64], b[64], sentence[kTextSize];
        TICKER_TeamName(item.params[0], a, sizeof a);
        TICKER_TeamName(item.params[1], b, sizeof b);
        TEXT_FormatTradeSentence(sentence, sizeof sentence, a, counts[0], sides[0], b, counts[1],
                                 sides[1]);
        Piece(sentence);
    }
    return any;
}

bool CNewsTicker::Scores() {
    if (!m_news)
        return false;
    m_news->SetFilter(LNEWS_TYPE, 0, NEWS_GAME, 0, 0);
    bool any = false;
    for (std::int32_t i = 0; i < m_news->FilteredCount(); ++i) {
        CLeagueNewsItem item{};
        if (!m_news->GetItem(i, &item) || item.date != std::uint16_t(m_today - 1))
            continue;
        if (!any)
            Header("TICKER_YESTERDAYS_SCORES");
        any = true;
        char home[64], away[64], sentence[256];
        TICKER_TeamName(item.params[0], home, sizeof home);
        TICKER_TeamName(item.params[1], away, sizeof away);
        TEXT_FormatNewsSentence(sentence, sizeof sentence, home, away, item.params[3],
                                item.params[4]);
        Piece(sentence);
    }
    return any;
}

bool CNewsTicker::TodaysGames() {
    if (!m_news) // no open season
        return false;
    int month = 0, day = 0;
    // The game reader is asked by day and month, so the day number is converted first.
    DATE_toymd(m_today, nullptr, &month, &day, nullptr);
    CLeagueGameReader games;
    games.ReadGamesOfDay(day, month);
    bool any = false;
    for (std::int32_t i = 0; i < games.Count(); ++i) {
        CLeagueGameRecord g;
        if (!games.GetGame(i, &g))
            continue;
        if (!any)
            Header("TICKER_TODAYS_GAMES");
        any = true;
        char home[64], away[64], sentence[256];
        TICKER_TeamName(g.home, home, sizeof home);
        TICKER_TeamName(g.away, away, sizeof away);
        // Passes -1 for both scores, where Scores passes the results.
        TEXT_FormatNewsSentence(sentence, sizeof sentence, home, away, -1, -1);
        Piece(sentence);
    }
    return any;
}

bool CNewsTicker::Signings(bool today, bool contracts) {
    if (!m_news)
        return false;
    const std::uint16_t date = today ? m_today : std::uint16_t(m_today - 1);
    m_news->SetFilter(LNEWS_TYPE, 0, NEWS_SIGNING, 0, 0);
    bool any = false;
    for (std::int32_t i = 0; i < m_news->FilteredCount(); ++i) {
        CLeagueNewsItem item{};
        if (!m_news->GetItem(i, &item) || item.date != date)
            continue;
        const std::int32_t kind = item.params[3];
        // Kinds 1 and 2 count as contract signings and kind 0 as free agents; the two views share
        // no item.
        if (contracts ? (kind != 1 && kind != 2) : kind != 0)
            continue;
        const std::int32_t years = item.params[4];
        // Items with a length outside 0 to 6 years are dropped before the header is written, so
        // they cannot leave a header standing alone.
        if (years < 0 || years > 6)
            continue;
        if (!any)
            Header(today ? (contracts ? "TICKER_TODAYS_CONTRACTSIGNINGS"
                                      : "TICKER_TODAYS_FREEAGENT_SIGNINGS")
                         : (contracts ? "TICKER_YESTERDAYS_CONTRACTSIGNINGS"
                                      : "TICKER_YESTERDAYS_FREEAGENT_SIGNINGS"));
        any = true;
        char team[64], player[64], sentence[512];
        TICKER_TeamName(item.params[0], team, sizeof team);
        PlayerLastName(item.params[2], player, sizeof player);
        TEXT_FormatTransferSentence(sentence, sizeof sentence, team, player, years);
        Piece(sentence);
    }
    return any;
}

bool CNewsTicker::UpgradePoints() {
    if (m_type != LEAGUE_FRANCHISE)
        return false;
    std::int32_t team = -1;
    if (!CLeagueSettingsReader().GetSetting(LEAGUE_SETTING_USERTEAM, &team))
        return false;
    CLeagueGMRecord gm{};
    {
        CLeagueGMInfoReader reader;
        // This reader answers 0 for success, unlike the readers here that return true.
        if (reader.ReadGM(team, &gm) != 0)
            return false;
    }
    if (gm.upts <= 0)
        return false;
    char text[512];
    FormatNumber(text, sizeof text, TEXT_GetWord("TICKER_UPGRADE_POINT"), gm.upts);
    Piece(text);
    return true;
}

bool CNewsTicker::Standings(int conference) {
    // For other league types, phases or months the section has no content, and Build leaves the
    // kind out.
    const bool types = m_type == 2 || m_type == 3 || m_type == 4 || (m_type >= 9 && m_type <= 12);
    if (!types || (m_phase != 1 && m_phase != 2) || !m_structure)
        return false;
    int month = 0;
    DATE_toymd(m_today, nullptr, &month, nullptr, nullptr);
    if (month != 10 && month != 11)
        return false;
    const CLeagueTeamStructure* node = m_structure->Child(conference);
    if (!node)
        return false;
    CStatsBrain table;
    table.Init(STATS_TEAMS, m_year, 0);
    // The row arithmetic below relies on this order, which must place the teams of conference 0
    // ahead of those of conference 1.
    table.Sort(STATSCOL_CONFERENCEORDER, 0, 0);
    char header[96];
    std::snprintf(header, sizeof header, "TICKER_%s_STANDINGS", node->Name() ? node->Name() : "");
    Header(header);
    const int n = node->CountTeams();
    for (int i = 0; i < n; ++i) {
        // With 15 teams in the conference, conference 1 reads rows 15 to 29. The offset uses this
        // conference's own size, so both need the same number of teams.
        const std::int32_t row = conference * n + i;
        if (row >= table.GetRowCount())
            break;
        char name[64], entry[256];
        // Column 9 is read as the team number.
        TICKER_TeamName(Cell(table, row, 9), name, sizeof name);
        TEXT_FormatStandingsEntry(entry, sizeof entry, name, Cell(table, row, STATSCOL_POINTS));
        Piece(entry);
    }
    return true;
}

bool CNewsTicker::Injuries() {
    if (!m_news || !m_inSeason)
        return false;
    m_news->SetFilter(LNEWS_TYPE, 0, NEWS_INJURY, 0, 0);
    bool any = false;
    for (std::int32_t i = 0; i < m_news->FilteredCount(); ++i) {
        CLeagueNewsItem item{};
        // Keeps yesterday's injuries as well as today's, under the one header.
        if (!m_news->GetItem(i, &item) || item.date < std::uint16_t(m_today - 1))
            continue;
        if (!any)
            Header("TICKER_TODAYS_INJURIES");
        any = true;
        char team[64], player[64], sentence[512];
        TICKER_TeamName(item.params[0], team, sizeof team);
        PlayerLastName(item.params[2], player, sizeof player);
        TEXT_FormatInjurySentence(sentence, sizeof sentence, player, team,
                                  TICKER_InjuryText(item.params[3], item.params[2]),
                                  item.params[4]);
        Piece(sentence);
    }
    return any;
}

bool CNewsTicker::Playoffs() {
    if (!m_playoffs)
        return false;
    Header("TICKER_PLAYOFFS");
    CLeagueHolder* holder = LEAGUE_GetHolder();
    CLeagueSeason* season = holder ? holder->GetSeason() : nullptr;
    // The header is already written, so the item still counts as content without any series.
    if (!season || !m_structure)
        return true;
    const int round = season->PlayoffRound();
    const int teams = m_structure->CountTeams();
    const int children = m_structure->ChildCount();
    const int series = teams / 2;
    // Wins that decide the series: 7 games give (7 + 1) / 2 = 4. With 0 games this is 0, and the
    // test of needed > 0 below keeps the series from showing as over.
    const std::int32_t needed = (season->GetGamesInSeries(round) + 1) / 2;
    for (int s = 0; s < series; ++s) {
        // Best plays last in the node's team order: with 8 teams, series 0 is 0 against 7 and
        // series 1 is 1 against 6.
        int first = s, second = teams - s - 1;
        // With child groups the pairing stays inside a group. For 16 teams in 2 groups, series 5
        // has per 8, pairs 4, g 1 and r 1, so team 9 meets team 14. A node of two teams skips this
        // and pairs 0 with 1.
        if (children > 0 && teams > 2) {
            const int per = teams / children;
            const int pairs = per / 2;
            // A group of fewer than two teams has no pair, and the division below would be by
            // zero.
            if (pairs == 0)
                break;
            const int g = s / pairs, r = s % pairs;
            first = g * per + r;
            second = g * per + per - 1 - r;
        }
        const std::int32_t a = m_structure->GetTeam(first);
        const std::int32_t b = m_structure->GetTeam(second);
        int winsA = 0, winsB = 0;
        CLeagueGameReader games;
        games.ReadTeamGamesOfRound(a, round);
        CLeagueGameStatReader stats;
        for (std::int32_t i = 0; i < games.Count(); ++i) {
            CLeagueGameRecord g;
            CLeagueBoxScore box;
            // A game whose statistics cannot be read counts for neither team.
            if (!games.GetGame(i, &g) || !stats.ReadGameStats(g.game, &box))
                continue;
            const bool homeWon = box.home.score > box.away.score;
            // Team a wins when it is at home and home won, or away and home did not: away at 2 to
            // 3, both sides are false and a gets the win.
            if ((g.home == a) == homeWon)
                ++winsA;
            else
                ++winsB;
        }
        char nameA[64], nameB[64], sentence[512];
        TICKER_TeamName(a, nameA, sizeof nameA);
        TICKER_TeamName(b, nameB, sizeof nameB);
        const bool over = needed > 0 && (winsA >= needed || winsB >= needed);
        TEXT_FormatSeriesSentence(sentence, sizeof sentence, nameA, winsA, nameB, winsB, over);
        Piece(sentence);
    }
    return true;
}

bool CNewsTicker::DraftOrder() {
    if (m_type != LEAGUE_FRANCHISE || m_phase == 6 || !m_news)
        return false;
    int month = 0;
    DATE_toymd(m_today, nullptr, &month, nullptr, nullptr);
    if (month != 10 && month != 11)
        return false;
    CStatsBrain table;
    table.Init(STATS_TEAMS, m_year, 0);
    table.Sort(STATSCOL_POINTS, 0, 0);
    Header("TICKER_DRAFT_ORDER");
    const std::int32_t count = table.GetRowCount();
    for (std::int32_t i = 0; i < count; ++i) {
        char name[64], entry[128];
        // Walks the points table from its last row up: with 30 teams, entry 0 reads row 29. The
        // place passed on starts at 0.
        TICKER_TeamName(Cell(table, count - 1 - i, 9), name, sizeof name);
        TEXT_FormatDraftOrderEntry(entry, sizeof entry, name, i);
        Piece(entry);
    }
    return true;
}

bool CNewsTicker::DraftSummary() {
    if (m_type != LEAGUE_FRANCHISE || m_phase != 6 || !m_news)
        return false;
    // Written before any pick is read, so the section has content throughout phase 6, even with an
    // empty list.
    Header("TICKER_DRAFT_SUMMARY");
    m_news->SetFilter(LNEWS_TYPE, 0, NEWS_DRAFT, 0, 0);
    CLeagueRookieInfoReader rookies;
    for (std::int32_t i = 0; i < m_news->FilteredCount(); ++i) {
        CLeagueNewsItem item{};
        if (!m_news->GetItem(i, &item))
            continue;
        // The first parameter counts the picks that follow it. The clamp to 13 keeps 1 + j within
        // params 1 to 13, whatever count the item holds.
        const int picks = std::clamp(int(item.params[0]), 0, 13); // PA02..PA14
        for (int j = 0; j < picks; ++j) {
            // One value packs two numbers, the rookie index in the low byte and the team in the
            // high byte: 0x0512 is rookie 18 of team 5.
            const std::uint16_t pick = std::uint16_t(item.params[1 + j]);
            CLeaguePlayerRecord rookie{};
            if (!rookies.ReadRookie(pick & 0xFF, &rookie))
                continue;
            char team[64], entry[256];
            TICKER_TeamName(pick >> 8, team, sizeof team);
            const char* position =
                rookie.position < 5 ? TEXT_GetWord(kPositionAbbreviations[rookie.position]) : "";
            TEXT_FormatDraftPickEntry(entry, sizeof entry, rookie.lastName, team, position);
            Piece(entry);
        }
    }
    return true;
}

// Must run before GetItemText has anything to give, and again when new kinds of news should join
// the sequence.
void CNewsTicker::Build() {
    Reset();
    for (int kind = 0; kind < TICKER_KINDS && m_available < kMaxAvailable; ++kind)
        if (BuildItem(kind, nullptr))
            m_kinds[m_available++] = std::uint8_t(kind);
    Deal();
}

// Splits the kinds into standings and playoffs on one side and the rest on the other, then mixes
// the two so that the standings and playoffs come more often towards the end.
void CNewsTicker::Deal() {
    std::uint8_t first[kMaxAvailable], second[kMaxAvailable];
    int n1 = 0, n2 = 0;
    for (int i = 0; i < m_available; ++i) {
        const int kind = m_kinds[i];
        if (kind == TICKER_STANDINGS0 || kind == TICKER_STANDINGS1 || kind == TICKER_PLAYOFFS)
            second[n2++] = m_kinds[i];
        else
            first[n1++] = m_kinds[i];
    }
    m_length = 0;
    if (n1 == 0 || n2 == 0) {
        std::uint8_t* group = n1 ? first : second;
        const int n = n1 ? n1 : n2;
        if (n == 0)
            return;
        // With one group alone, whole shuffled rounds repeat until the sequence is full; a kind
        // returns only after the others of its round.
        while (m_length < kSequence) {
            Permute(group, n);
            for (int i = 0; i < n && m_length < kSequence; ++i)
                m_sequence[m_length++] = group[i];
        }
        return;
    }
    Permute(first, n1);
    Permute(second, n2);
    int next = 0; // the next second-group kind
    // Before a first-group kind, a second-group one is put in with a chance of 1 in weight, drawn
    // again after each hit. That averages 1/9 of an item at weight 10 and one item at weight 2.
    // After five rounds the sequence may be shorter than kSequence, so readers must go by
    // m_length.
    for (int weight : {10, 8, 6, 4, 2}) {
        for (int i = 0; i < n1; ++i) {
            for (;;) {
                if (m_length >= kSequence)
                    return;
                if (RAND_Next() % weight == 0) {
                    // The second group is used up before it is shuffled again, so its kinds take
                    // turns.
                    m_sequence[m_length++] = second[next++];
                    if (next == n2) {
                        Permute(second, n2);
                        next = 0;
                    }
                    continue; // draw again for the same first-group kind
                }
                m_sequence[m_length++] = first[i];
                break;
            }
        }
        Permute(first, n1);
    }
}

bool CNewsTicker::GetItemText(int n, char* out, std::size_t size) {
    if (!out || size == 0)
        return false;
    if (m_length == 0) {
        out[0] = 0;
        return false;
    }
    // Wraps any n into the sequence, negative ones too: with 20 entries, 20 gives 0 and -1 gives
    // 19.
    const int at = ((n % m_length) + m_length) % m_length;
    // The text is built from the season as it is now. A kind that has lost its content since Build
    // can leave out empty, and the call still returns true.
    BuildItem(m_sequence[at], out, size);
    return true;
}
