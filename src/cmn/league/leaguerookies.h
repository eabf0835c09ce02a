// The draft class: rookies' biographies (LRBT) and ratings (LRPA skaters,
// LRGA goalies), always in the league tables.
#pragma once

#include "cmn/league/leagueplayerinforeader.h"

#include <cstdint>

class CLeagueRookieInfoReader : public CLeaguePlayerListReader {
public:
    // False (the record as the statement left it) when the rookie has no row.
    bool ReadRookie(std::int32_t index, CLeaguePlayerRecord* out);
    // Group 1 the skaters, any other group the goalies.
    void ReadByPositionGroup(std::int32_t group);
    // By draft position: the undrafted (position 0) first.
    void ReadByPosition();

private:
    void List(const char* text, bool withPosition);
    bool ReadRatings(std::int32_t index, CLeaguePlayerRecord* out);
};

class CLeagueRookieWriter : public dbQueryGuard {
public:
    // True when a row changed.
    bool SetPosition(std::int32_t index, std::int32_t draftPosition);
    // Under the next free index; the record is left in its stored form.
    // False with nothing written when either row cannot go in.
    bool InsertRookie(CLeaguePlayerRecord* rookie);
};
