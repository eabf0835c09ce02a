// The general managers (GMDA, one row per team): one manager, all of them in
// one of eleven orders, and the writer of a manager.
#pragma once

#include "cmn/db_/dbsession.h"
#include "cmn/league/leaguelist.h"
#include "cmn/league/leaguerecords.h"

#include <cstdint>
#include <vector>

// List orders: 1 first name, 2 last name (ascending); 3 YPTS, 4 EPTS, 5 CUPS,
// 6 ATTE, 7 PROF, 8 SALA, 9 REVE, 10 WIN_ (descending); 11 the sum of the
// upgrade levels (descending, ties in table order); others table order.
class CLeagueGMInfoReader : public dbQueryGuard {
public:
    // The statement's status: 0 when the row was found.
    std::uint32_t ReadGM(std::int32_t index, CLeagueGMRecord* out);
    void ReadAllGMs(std::int32_t order);
    std::int32_t Count() const { return m_gms.Count(); }
    // Copies manager i; nothing past the end.
    void GetGM(std::int32_t i, CLeagueGMRecord* out) const;

private:
    CLeagueList<CLeagueGMRecord> m_gms;
};

class CLeagueGMInfoWriter : public dbQueryGuard {
public:
    // Updates the record's row; never inserts. True when a row changed.
    bool WriteGM(const CLeagueGMRecord& gm);
};

// One row of the general managers' hall of fame (GMHF); rows INDX 0..n-1
// are kept in descending order of the score.
struct CGMHallOfFameEntry {
    char firstName[64];                               // MANF
    char lastName[64];                                // MANL
    char teamName[64];                                // MAET
    std::int32_t index;                               // INDX
    std::int32_t experience, cups, score, skill, art; // EXPE CUPS SCOR SKIL ART_
};

class CLeagueGMHallOfFameReader : public dbQueryGuard {
public:
    // Every row in INDX order.
    void ReadAll();
    std::int32_t Count() const { return std::int32_t(m_entries.size()); }
    // False (entry untouched) past the list.
    bool GetEntry(std::int32_t i, CGMHallOfFameEntry* out) const;

private:
    std::vector<CGMHallOfFameEntry> m_entries;
};

class CLeagueGMHallOfFameWriter : public dbQueryGuard {
public:
    // Rewrites the row of the entry's INDX; true when a row changed.
    bool UpdateEntry(const CGMHallOfFameEntry& entry);
};
