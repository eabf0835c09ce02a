// The season's news list: at most 64 items in memory (the oldest dropped
// first), stored in LNWS, seen through a filter in stored order.
#pragma once

#include "cmn/db_/dbsession.h"
#include "cmn/league/leaguerecords.h"

#include <cstdint>

enum LeagueNewsFilter : std::int32_t {
    LNEWS_ALL = 0,
    LNEWS_TYPE = 1,
    LNEWS_DATE = 2,
    LNEWS_PARAMS = 3, // parameter 1 equals value 1 or parameter 2 equals value 2
};

class CLeagueNews : public dbQueryGuard {
public:
    CLeagueNews();

    void AddItem(const CLeagueNewsItem& item);
    void SetFilter(std::int32_t mode, std::uint16_t date, std::uint8_t type, std::int16_t value1,
                   std::int16_t value2);
    std::int32_t Count() const { return m_count; }
    std::int32_t FilteredCount() const { return m_filtered; }
    // The item at a filter position; false (item untouched) past the filter.
    bool GetItem(std::int32_t i, CLeagueNewsItem* out) const;
    void RemoveItem(std::int32_t position);
    // True when every stored row (at most 64) was read.
    bool Load();
    // Replaces the stored rows with the items in memory; true when every
    // statement succeeded.
    bool Save();

private:
    std::int32_t CountRows();

    CLeagueNewsItem m_items[LEAGUE_MAXNEWS] = {};
    std::int32_t m_count = 0;
    std::uint16_t m_filter[LEAGUE_MAXNEWS] = {};
    std::int32_t m_filtered = 0;
};
