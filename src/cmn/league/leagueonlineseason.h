// The twelve online league types: each is its family's season with the
// joined or hosted part appended. They differ from the family only in their
// type, the image number of their table set, the online queries, recording a
// finished game into their part first, and saving and loading the part's
// files beside the tables.
#pragma once

#include "cmn/league/leagueonlinedata.h"
#include "cmn/league/leagueseason.h"

// Joined types 9, 11, .., 19: the image number is the type.
template <class Family>
class LeagueOnlineClient final : public Family, public CLeagueOnlineClientData {
public:
    explicit LeagueOnlineClient(int type) : Family(type, type), CLeagueOnlineClientData(this) {}

    bool IsOnlineClientLeague() const override { return true; }
    CLeagueOnlineClientData* GetOnlineClientData() override { return this; }
    void OnGameFinished(CGameExecutor* executor) override {
        RecordFinishedGame(executor);
        Family::OnGameFinished(executor);
    }
    bool SimulateGame(int game) override {
        const bool simulated = Family::SimulateGame(game);
        return this->GetLeagueType() == 9 ? false : simulated;
    }
    // A history file that is refused leaves the history as it was; the
    // league still opens (the league error says why).
    bool LoadTables(const char* path) override {
        if (!Family::LoadTables(path))
            return false;
        if (!LoadHistory(path))
            LEAGUE_ReportOnlineFileError();
        return true;
    }
    bool SaveTables(const char* path) override {
        return Family::SaveTables(path) && SaveHistory(path);
    }
};

// Hosted types 10, 12, .., 20: the image number is the type less 2.
template <class Family>
class LeagueOnlineHost final : public Family, public CLeagueCommissionerData {
public:
    explicit LeagueOnlineHost(int type) : Family(type, type - 2), CLeagueCommissionerData(this) {}

    bool IsCommissionerLeague() const override { return true; }
    CLeagueCommissionerData* GetCommissionerData() override { return this; }
    void OnGameFinished(CGameExecutor* executor) override {
        RecordGame(executor);
        this->RecordGameResult(executor);
    }
    bool LoadTables(const char* path) override {
        if (!Family::LoadTables(path))
            return false;
        if (!Load(path))
            LEAGUE_ReportOnlineFileError();
        return true;
    }
    bool SaveTables(const char* path) override { return Family::SaveTables(path) && Save(path); }
};

using LeagueOnlineClientSeason = LeagueOnlineClient<LeagueZRVSeason>;
using LeagueOnlineHostSeason = LeagueOnlineHost<LeagueZRVSeason>;
using LeagueOnlineClientPlayoffs = LeagueOnlineClient<LeagueZRVPlayoffs>;
using LeagueOnlineHostPlayoffs = LeagueOnlineHost<LeagueZRVPlayoffs>;
using LeagueOnlineClientTournament = LeagueOnlineClient<LeagueTournament>;
using LeagueOnlineHostTournament = LeagueOnlineHost<LeagueTournament>;
using LeagueOnlineClientElite = LeagueOnlineClient<LeagueEliteSeason>;
using LeagueOnlineHostElite = LeagueOnlineHost<LeagueEliteSeason>;
using LeagueOnlineClientSMLiiga = LeagueOnlineClient<LeagueSMLiigaSeason>;
using LeagueOnlineHostSMLiiga = LeagueOnlineHost<LeagueSMLiigaSeason>;
using LeagueOnlineClientSingleGroup = LeagueOnlineClient<LeagueSingleGroupSeason>;
using LeagueOnlineHostSingleGroup = LeagueOnlineHost<LeagueSingleGroupSeason>;
