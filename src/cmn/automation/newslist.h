// The season page's news items: a random tip, today's games and yesterday's
// scores of the league, and the recent player moves and trades of its news
// list, written one item per element of the page object's "aItem" array with
// the count of items offered in "NumItems".
#pragma once

#include "sys/automation.h"

#include <cstddef>
#include <cstdint>
#include <string>

class CLeagueNews;
struct CLeagueNewsItem;
struct CLeagueGameRecord;

class CZRVNewsListBuilder {
public:
    CZRVNewsListBuilder(CLeagueNews* news, std::int32_t team) : news_(news), team_(team) {}
    virtual ~CZRVNewsListBuilder() = default;

    // Needs a current season; without one only "NumItems" = 0 is written.
    void Build(sys::IDispatch* page);

    // Each writes one item at the current item number and advances it (a
    // ticker without games writes nothing and does not advance).
    void AddTip();
    void AddMove(const CLeagueNewsItem& item);
    void AddTrade(const CLeagueNewsItem& item);
    void AddGamesTicker(bool today);

    static std::string TeamAbbreviation(std::int32_t team);
    // "F. Last"; empty for a player the league does not know.
    static std::string PlayerShortName(std::int32_t player);
    // A played game without a box score gives an empty line.
    static std::string GameLine(const CLeagueGameRecord& game, bool played);

private:
    void WriteItem(const char* text, std::int32_t type, std::int32_t date, std::int32_t team,
                   const char* title, bool tip);

    CLeagueNews* news_;
    std::int32_t team_;
    std::int32_t year_ = 0;
    std::uint16_t today_ = 0;
    sys::IDispatch* page_ = nullptr;
    std::int32_t n_ = 0;
};
