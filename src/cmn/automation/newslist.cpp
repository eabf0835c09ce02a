/*
 * Fills a page object with news items, each written as named properties of one array element.
 * Build sets the state the rest relies on (the page, the item number, today's day number and its
 * year), then adds the tip, the two game tickers and the moves and trades in turn. The Add methods
 * compose their text from the league readers and the text table and pass it to WriteItem, which
 * advances the shared item number. They need Build to have run first, since page_ starts out null.
 */
#include "cmn/automation/newslist.h"

#include "cmn/automation/comutil.h"
#include "cmn/league/holder.h"
#include "cmn/league/leaguegamereader.h"
#include "cmn/league/leaguegamestatreader.h"
#include "cmn/league/leaguenews.h"
#include "cmn/league/leagueplayerinforeader.h"
#include "cmn/league/leagueseason.h"
#include "cmn/league/leagueteaminforeader.h"
#include "cmn/leaguelogic/leaguetext.h"
#include "lib/platform/core/calendar.h"
#include "lib/platform/math/random.h"
#include "lib/platform/text/fehash.h"
#include "lib/platform/text/wordapi.h"

#include <cstdio>

namespace {

constexpr std::uint8_t kMoveNews = 3, kTradeNews = 5;
constexpr int kMoveDays = 10, kTradeDays = 5;

const char* hashedWord(const char* name) {
    const char* text = WORDAPI_getstringbyid(0, FEHashUpper(name));
    return text ? text : "";
}

const char* word(int id) {
    const char* text = WORDAPI_getstring(0, id);
    return text ? text : "";
}

void putText(sys::IDispatch* object, const char* name, const char* text) {
    sys::Variant v;
    COMVARIANT_SetText(&v, text);
    COMDISP_PutPropertyByName(object, name, v);
    // The variant holds its own string, so it is cleared once the property has been put.
    sys::variant_clear(&v);
}

void putInt(sys::IDispatch* object, const char* name, std::int32_t value) {
    COMDISP_PutPropertyByName(object, name, sys::Variant::Int(value));
}

} // namespace

void CZRVNewsListBuilder::Build(sys::IDispatch* page) {
    page_ = page;
    // Starting again from 0 lets one builder fill a page more than once.
    n_ = 0;
    CLeagueSeason* season = LEAGUE_GetHolder() ? LEAGUE_GetHolder()->GetSeason() : nullptr;
    if (season == nullptr || news_ == nullptr) {
        putInt(page, "NumItems", 0);
        return;
    }
    // Both values must be set before the Add calls: the tickers and the tip use today_, AddTrade
    // uses year_.
    today_ = season->CurrentDay();
    DATE_toymd(today_, &year_, nullptr, nullptr, nullptr);
    // Insertion order: the list without a filter.
    news_->SetFilter(LNEWS_ALL, 0, 0, 0, 0);
    const std::int32_t count = news_->FilteredCount();
    AddTip();
    AddGamesTicker(true);
    AddGamesTicker(false);
    for (std::int32_t i = 0; i < count; ++i) {
        CLeagueNewsItem item{};
        if (!news_->GetItem(i, &item))
            continue;
        // Both windows include their last day: with today_ at 100, a move dated 90 is listed and
        // one dated 89 is not, while a trade must be dated 95 or later. Working in int lets the
        // limit drop below zero for small day numbers instead of wrapping to a large one.
        if (item.type == kMoveNews && int(item.date) >= int(today_) - kMoveDays)
            AddMove(item);
        else if (item.type == kTradeNews && int(item.date) >= int(today_) - kTradeDays)
            AddTrade(item);
    }
    putInt(page, "NumItems", n_);
}

void CZRVNewsListBuilder::WriteItem(const char* text, std::int32_t type, std::int32_t date,
                                    std::int32_t team, const char* title, bool tip) {
    sys::IDispatch* element = nullptr;
    // An element the page does not provide is skipped; the number still counts.
    if (sys::succeeded(COMDISP_GetArrayElementObject(page_, "aItem", n_, &element)) &&
        element != nullptr) {
        putText(element, "Text", text);
        if (tip)
            putInt(element, "nType", type);
        putInt(element, "nDate", date);
        putInt(element, "nTeamID", team);
        if (!tip) {
            putText(element, "Title", title);
            putInt(element, "nType", type);
        } else {
            putText(element, "Title", title);
        }
    }
    ++n_;
}

void CZRVNewsListBuilder::AddTip() {
    // Seven of the numbers 0 to 47 are drawn again until another comes up, which leaves 41
    // possible tips.
    int k = 0;
    do
        k = RAND_Next() % 48;
    while (k == 6 || k == 20 || k == 25 || k == 26 || k == 34 || k == 37 || k == 40);
    char name[16];
    std::snprintf(name, sizeof name, "MCAL_TIP_%02d", k);
    WriteItem(hashedWord(name), 0, today_, team_, word(2153), true);
}

void CZRVNewsListBuilder::AddMove(const CLeagueNewsItem& item) {
    char text[512];
    TEXT_FormatTransferSentence(text, sizeof text, TeamAbbreviation(item.params[0]).c_str(),
                                PlayerShortName(item.params[2]).c_str(), item.params[4]);
    WriteItem(text, 2, item.date, item.params[0], word(1321), false);
}

void CZRVNewsListBuilder::AddTrade(const CLeagueNewsItem& item) {
    TextTradeItem entries[2][3] = {};
    std::int32_t counts[2] = {0, 0};
    for (int side = 0; side < 2; ++side)
        for (int k = 0; k < 3; ++k) {
            // Side A's values at bytes 4 + 2k and kinds at 10 + 2k; side B's
            // at 16 + 2k and 22 + 2k.
            const std::int32_t value = item.params[(side == 0 ? 2 : 8) + k];
            const std::int32_t kind = item.params[(side == 0 ? 5 : 11) + k];
            // The break ends this side only, at its first kind outside 1 to 6, so entries after a
            // gap are not looked at. Kinds 1, 3, 0 give two entries, and counts tells the
            // formatter how many of the three are filled.
            if (kind < 1 || kind > 6)
                break;
            TextTradeItem& e = entries[side][counts[side]++];
            if (kind == 1) {
                e.kind = TEXT_TRADEPLAYER;
                std::snprintf(e.name, sizeof e.name, "%s", PlayerShortName(value).c_str());
            } else {
                // Kinds 2 to 6 become 0 to 4, so a 3 is stored as 1. These entries carry the year
                // after the current one instead of a name.
                e.kind = kind - 2;
                e.year = year_ + 1;
            }
        }
    char text[1024];
    TEXT_FormatTradeSentence(text, sizeof text, TeamAbbreviation(item.params[0]).c_str(), counts[0],
                             entries[0], TeamAbbreviation(item.params[1]).c_str(), counts[1],
                             entries[1]);
    WriteItem(text, 1, item.date, item.params[0], word(44), false);
}

void CZRVNewsListBuilder::AddGamesTicker(bool today) {
    const std::uint16_t day = today ? today_ : std::uint16_t(today_ - 1);
    const char* title = hashedWord(today ? "TICKER_TODAYS_GAMES" : "TICKER_YESTERDAYS_SCORES");
    std::string text = std::string(title) + "<BR>";
    int month = 0, dayOfMonth = 0;
    DATE_toymd(day, nullptr, &month, &dayOfMonth, nullptr);
    CLeagueGameReader games;
    games.ReadGamesOfDay(dayOfMonth, month);
    int appended = 0;
    CLeagueGameRecord game{};
    for (std::int32_t i = 0; games.GetGame(i, &game); ++i) {
        if (game.status == 2)
            continue;
        // The title already ends in a break, so only the second and later games add one: two games
        // give title, break, line, break, line. A game whose line comes back empty is still
        // counted and leaves a blank line.
        if (appended++ > 0)
            text += "<BR>";
        text += GameLine(game, !today);
    }
    if (appended > 0)
        WriteItem(text.c_str(), 1, day, team_, title, false);
}

std::string CZRVNewsListBuilder::TeamAbbreviation(std::int32_t team) {
    CLeagueTeamInfoReader reader;
    CLeagueTeamRecord record{};
    reader.ReadTeam(team, &record);
    // The precision below stops the read at the field's size, so an abbreviation that fills the
    // field needs no terminator; the extra byte here leaves room for the closing zero.
    char text[sizeof record.abbreviation + 1];
    std::snprintf(text, sizeof text, "%.*s", int(sizeof record.abbreviation), record.abbreviation);
    return text;
}

std::string CZRVNewsListBuilder::PlayerShortName(std::int32_t player) {
    CLeaguePlayerRecord p{};
    if (!CLeaguePlayerInfoReader().ReadPlayer(player, &p))
        return {};
    char text[64];
    std::snprintf(text, sizeof text, "%c. %.32s", p.firstName[0], p.lastName);
    return text;
}

std::string CZRVNewsListBuilder::GameLine(const CLeagueGameRecord& game, bool played) {
    char text[256] = "";
    // An unplayed game keeps -1 for both scores when it reaches the formatter; only a box score
    // replaces them.
    std::int32_t home = -1, away = -1;
    if (played) {
        CLeagueBoxScore box{};
        // No box score: an empty line rather than a score that is not there.
        if (!CLeagueGameStatReader().ReadGameStats(game.game, &box))
            return {};
        home = box.home.score;
        away = box.away.score;
    }
    TEXT_FormatNewsSentence(text, sizeof text, TeamAbbreviation(game.home).c_str(),
                            TeamAbbreviation(game.away).c_str(), home, away);
    return text;
}
