// League award winners: the record of one award's winner, the reader of
// past winners (the league's own LAWA from 2003, the stock history SAWA
// before), and the writer that stores a season's winners in LAWA.
#pragma once

#include "cmn/db_/dbsession.h"

#include <cstdint>

class CLeagueAwardRecord {
public:
    static constexpr int kIndexField = 4; // the player index, padded with blanks
    static constexpr int kNameLength = 46;

    CLeagueAwardRecord();
    virtual ~CLeagueAwardRecord() = default;

    // The name after the index field.
    const char* GetPlayerName() const { return playerText + kIndexField; }
    // The index field up to its first blank, as a decimal number; a field
    // that begins with a blank reads 0.
    std::int32_t GetPlayerIndex() const;
    // At most 46 characters after the index field.
    void SetPlayerName(const char* name);
    // "%d" padded with blanks to four characters (cut to four), the name kept.
    void SetPlayerIndex(std::int32_t index);

    std::int32_t team;  // team index
    char teamName[52];  // the readers leave it empty
    std::int32_t artId; // -1 for history years before 2002 and the coach award
    char playerText[52];
};

class CLeagueAwardReader : public dbQueryGuard {
public:
    // With notify the stock award history is merged for the reader's life.
    explicit CLeagueAwardReader(bool notify);
    ~CLeagueAwardReader() override;

    // False when the award has no winner that year.
    bool ReadTeamAwards(std::int32_t award, std::int32_t year, CLeagueAwardRecord* record);
    bool ReadPlayerAwards(std::int32_t award, std::int32_t year, CLeagueAwardRecord* record);

private:
    bool m_notified = false;
};

class CLeagueAwardWriter : public dbQueryGuard {
public:
    // True when the row went in.
    bool InsertTeamAward(std::int32_t award, std::int32_t year, std::int32_t team);
    bool InsertPlayerAward(std::int32_t award, std::int32_t year, const CLeagueAwardRecord& record);
};
