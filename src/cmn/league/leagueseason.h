// The season league types 2..20 as the factory makes them. The online types
// 9..20 are their families' classes with the joined or hosted part appended
// (leagueonlineseason.h).
#pragma once

#include "cmn/league/league.h"
#include "cmn/league/leaguecalendar.h"
#include "cmn/league/leaguenews.h"
#include "cmn/league/leagueplayoffbracket.h"
#include "cmn/league/leaguerecords.h"
#include "cmn/league/leagueteamstructure.h"

#include <cstdint>
#include <memory>

class CKeyValueList;

// The franchise's own data; it grows with the franchise part.
struct CLeagueFranchiseData {};
class CLeagueCommissionerData;
class CLeagueOnlineClientData;

class CLeagueSeason : public CLeague, public CLeagueDateInterface {
public:
    CLeagueSeason(int type, int imageNumber);
    ~CLeagueSeason() override;

    bool Create(const char* path, const CLeagueCreateSettings* settings) override;
    int GetLeagueType() const override { return m_type; }
    bool IsSeason() const override { return true; }
    CLeagueSeason* GetSeason() override { return this; }
    bool LoadFromFile(const char* path) override;
    bool SaveToFile() override;
    bool CloseState() override;
    void GetGameSetup(int game, LeagueGameSetup* out) override;
    void GetArenaSetup(CGameExecutor* executor, LeagueArenaSetup* out) override;
    void RecordGameResult(CGameExecutor* executor) override;
    bool BuildGameContext(CGameExecutor* executor) override;

    virtual bool IsFranchise() const { return false; }
    virtual CLeagueFranchiseData* GetFranchise() { return nullptr; }
    virtual bool IsCommissionerLeague() const { return false; }
    virtual CLeagueCommissionerData* GetCommissionerData() { return nullptr; }
    virtual bool IsOnlineClientLeague() const { return false; }
    // The season's set-up test: a season that answers true has its games'
    // set-up marked for the match (bit 7 of the set-up word, bit 8 clear).
    virtual bool MarksGameSetup() const { return false; }
    virtual CLeagueOnlineClientData* GetOnlineClientData() { return nullptr; }

    bool IsCpuTeam(int team) const override { return !IsHumanTeam(team); }
    // A new league's own keys for the database manager's league database.
    virtual void FillDatabaseKeys(const CLeagueCreateSettings* settings, CKeyValueList* keys);
    // The type's own settings of a new league.
    virtual bool ApplyCreateSettings(const CLeagueCreateSettings*) { return true; }
    // Copies the chosen teams, their arenas and players into the new league;
    // false (the league error says why) when a team cannot be added.
    virtual bool FillFromTeams(const CLeagueCreateSettings* settings);
    // The same with the players of a fantasy draft (the pages' or one the
    // computer completes) in rosters whose lines are built afresh.
    virtual bool FillFromFantasyDraft(const CLeagueCreateSettings* settings);
    // A stock or custom team and its arena added to the new league; its
    // league index, -1 when it cannot be added.
    static std::int32_t AddTeam(std::int32_t id);
    // The contract a player takes into a new league (salary and years).
    static void AssignContract(CLeaguePlayerRecord* player, bool peoplesTeam);
    // Settings 0, 19 (dates), 23 (team count), 3 (people's teams), 1 and 2.
    virtual bool SaveSettings();
    virtual bool LoadSettings();
    virtual bool AfterLoad() { return true; }
    virtual bool BeforeSave() { return true; }
    // The type's saved table set under the league's name.
    virtual bool LoadTables(const char* path);
    virtual bool SaveTables(const char* path);
    // Playoff round 0: both 0; rounds 1..4: both 1; otherwise untouched.
    virtual void GetPlayoffFlags(int* a, int* b) const;
    virtual bool UsesContracts() const { return false; }
    // Games of a playoff series: 1, 3, 5 or 7 by the playoff format (league
    // setting 25); 0 without one.
    virtual std::int32_t GetGamesInSeries(int round);
    // Level 0 the league's team structure (the type's own until the season
    // keeps one); 1..4 the playoff bracket's levels, null until a bracket exists.
    virtual CLeagueTeamStructure* GetStructureNode(int level);
    void SaveUserTeams(const LeagueTeamList& list);
    void LoadUserTeams(LeagueTeamList* list);

    int GetNumHumanTeams() const;
    bool IsHumanTeam(int team) const;
    // The team of the n-th entry a person controls; -1 when there is none.
    int GetHumanTeam(int n) const;
    // False when the game cannot be read or already has a box score.
    bool SimulateGameIfUnplayed(int game);
    // A condition that lasts `days` is news; one of kind 0..6 ends the
    // player's injury news instead.
    void PostInjuryNews(std::uint16_t day, std::int32_t team, std::int32_t player,
                        std::int32_t kind, std::int32_t days);
    // The type's playoff bookkeeping after a recorded game.
    virtual void OnPlayoffGameRecorded(CGameExecutor*) {}
    // The type's own values of a game's context, after the common ones.
    virtual void AdjustGameContext(CGameExecutor*) {}
    static void ClearStatValues(std::int32_t* block);

    std::int32_t Phase() const { return m_phase; }
    std::int32_t PlayoffRound() const { return m_playoffRound; }
    void SetPhase(std::int32_t phase) { m_phase = phase; }
    void SetPlayoffRound(std::int32_t round) { m_playoffRound = round; }
    // Inside a league the entries are the league team indexes 0..count-1.
    LeagueTeamList& Teams() { return m_teams; }
    CLeagueNews* News() { return m_news.get(); }

    // Plays the game by quick simulation and records its result; false
    // (nothing recorded) without an executor or for a game whose teams the
    // league does not hold.
    virtual bool SimulateGame(int game);
    bool TeamInLeague(std::int32_t team) const;
    // The local kind of the type (an online type's kind is its local one's).
    int Kind() const;
    // Each season type acts on its own subset of the calendar's tasks.
    virtual bool RunCalendarTask(int type);
    void QueueDayJobs(const std::uint16_t* day, CJobList* list) override {
        QueueCommonDayJobs(this, *day, list);
    }

    // The number this type hands to the table image store.
    int ImageNumber() const { return m_imageNumber; }

private:
    int m_type;
    int m_imageNumber;
    std::int32_t m_phase = 0;
    std::int32_t m_playoffRound = -1;
    std::unique_ptr<CLeagueNews> m_news;
    LeagueTeamList m_teams;
    std::unique_ptr<CLeagueTeamStructure> m_structure; // made on first use
    bool m_holdsDraft = false; // a reference to the fantasy draft while the league is made
};

// The current league's name, one for the process: set by Create and
// LoadFromFile, used by SaveToFile.
const char* LEAGUE_GetCurrentPath();

// Context value 10 of both sides: the regular-season games still to play.
void LEAGUESEASON_WriteGamesLeft(CGameExecutor* executor, std::int32_t gamesPerTeam);
// Context value 12 of both sides in the playoffs: 1 for a team of the
// bracket's first conference, else 2.
void LEAGUESEASON_WriteBracketHalf(CGameExecutor* executor, const CLeagueTeamStructure* level1);
void LEAGUESEASON_PostPlayoffsWin(std::int32_t result);
// The trade deadline (11) and the computer general managers' moves (21) of
// the seasons that trade; false for any other task.
bool LEAGUESEASON_RunTradeTask(const CLeagueSeason& season, int type);

// The seasons of the four-round bracket (types 2 and 3): it is kept in
// league settings 10-17 across a save; a win and an overtime win are worth 2.
class CLeagueFourRoundSeason : public CLeagueSeason {
public:
    using CLeagueSeason::CLeagueSeason;
    bool AfterLoad() override;
    bool BeforeSave() override;

protected:
    // A finished round of the bracket: the next round starts, or after the
    // final the champion is posted; true only then.
    bool FinishPlayoffRound();

    CLeaguePlayoffBracket m_bracket;
};

// Type 2: only the four-round playoffs of 16 teams, from 13 April 2004.
class LeagueZRVPlayoffs : public CLeagueFourRoundSeason {
public:
    // The online variants pass their own type and image number.
    explicit LeagueZRVPlayoffs(int type = LEAGUE_PLAYOFFS, int imageNumber = 1);
    // The year-end reload brings the 30-team schedule, not one of this
    // league's: the league ends at its first season boundary.
    std::int32_t GetSeasonLimit() override { return 0; }
    CLeagueTeamStructure* GetStructureNode(int level) override;
    bool ApplyCreateSettings(const CLeagueCreateSettings* settings) override;
    bool RunCalendarTask(int type) override;
    void GetArenaSetup(CGameExecutor* executor, LeagueArenaSetup* out) override;
    void OnPlayoffGameRecorded(CGameExecutor* executor) override;
    void AdjustGameContext(CGameExecutor* executor) override;
    void OnNewYear(std::int32_t year, CJobList* list) override;
    void OnPlayoffRoundFinished();

private:
    CLeagueTeamStructure m_league;
};

// Type 3: the full season of two conferences and its four-round playoffs.
class LeagueZRVSeason : public CLeagueFourRoundSeason {
public:
    explicit LeagueZRVSeason(int type = LEAGUE_SEASON, int imageNumber = 2);
    CLeagueTeamStructure* GetStructureNode(int level) override;
    void FillDatabaseKeys(const CLeagueCreateSettings* settings, CKeyValueList* keys) override;
    bool ApplyCreateSettings(const CLeagueCreateSettings* settings) override;
    bool RunCalendarTask(int type) override;
    void OnPlayoffGameRecorded(CGameExecutor* executor) override;
    void AdjustGameContext(CGameExecutor* executor) override;
    // A new season: the regular season's phase and round, and its calendar.
    void OnNewYear(std::int32_t year, CJobList* list) override;
    void StartPlayoffs();
    void AdvancePeriod();
    void OnPlayoffRoundFinished();

private:
    CLeagueSeasonCommon m_common;
};

// Type 4: the franchise, twenty seasons of the full season with general
// managers, contracts, money, a draft class each year and its draft.
class LeagueZRVFranchiseSeason : public CLeagueFourRoundSeason {
public:
    LeagueZRVFranchiseSeason();
    bool IsFranchise() const override { return true; }
    CLeagueFranchiseData* GetFranchise() override { return &m_franchise; }
    bool UsesContracts() const override { return true; }
    std::int32_t GetSeasonLimit() override { return kSeasons; }
    void FillDatabaseKeys(const CLeagueCreateSettings* settings, CKeyValueList* keys) override;
    CLeagueTeamStructure* GetStructureNode(int level) override;
    void GetGameSetup(int game, LeagueGameSetup* out) override;
    void GetArenaSetup(CGameExecutor* executor, LeagueArenaSetup* out) override;
    bool AfterLoad() override;
    bool BeforeSave() override;
    bool ApplyCreateSettings(const CLeagueCreateSettings* settings) override;
    bool RunCalendarTask(int type) override;
    void OnPlayoffGameRecorded(CGameExecutor* executor) override;
    void AdjustGameContext(CGameExecutor* executor) override;
    void OnDayEnd(const std::uint16_t* day, CJobList* list) override;
    void OnYearEnd(std::int32_t year, CJobList* list) override;
    void OnNewYear(std::int32_t year, CJobList* list) override;

    // The new season's phase, its task calendar and the teams' statuses.
    void BeginNewSeason();
    void RandomCpuGMMoves();
    void RunCpuGMsDaily();
    // All teams (task 18), or the first computer team with picks (task 22).
    void SignDraftPicks(bool allTeams);
    void ScheduleNextTasks();
    void SeedPlayoffs();
    void EndSeason();
    void GMReview();

    static constexpr int kSeasons = 20;
    static constexpr int kRookieClass = 150;

private:
    // Whether each team-list position is a person's team.
    int PersonFlags(bool* out) const;

    CLeagueSeasonCommon m_common;
    CLeagueFranchiseData m_franchise;
};

// Type 5: two pools play a round robin, then a knockout of single games
// (rounds up to 4, the final; a third-place game beside it).
class LeagueTournament : public CLeagueSeason {
public:
    explicit LeagueTournament(int type = LEAGUE_TOURNAMENT, int imageNumber = 4);
    // The year-end reload brings the 30-team schedule, not one of this
    // league's: the league ends at its first season boundary.
    std::int32_t GetSeasonLimit() override { return 0; }
    std::int32_t GetGamesInSeries(int) override { return 1; }
    // Level 0 the tournament, levels from the knockout's first round up to 4
    // its rounds; null below the first round.
    CLeagueTeamStructure* GetStructureNode(int level) override;
    void GetPlayoffFlags(int* a, int* b) const override { *a = *b = 1; }
    void GetGameSetup(int game, LeagueGameSetup* out) override;
    bool AfterLoad() override;
    bool BeforeSave() override;
    bool ApplyCreateSettings(const CLeagueCreateSettings* settings) override;
    bool RunCalendarTask(int type) override;
    void OnPlayoffGameRecorded(CGameExecutor* executor) override;
    void OnNewYear(std::int32_t year, CJobList* list) override;
    // Writes the pools' round robin into the schedule; the last match day.
    void GenerateSchedule(const CLeagueCreateSettings* settings, std::uint16_t* lastDay);
    void StartKnockout();
    void OnKnockoutRound();
    // 3 for four teams, 2 for eight or sixteen, else 0.
    int StartLevel();

private:
    void BuildLevels(int count);

    CLeagueTeamStructure m_levels[5];
};

// Types 6, 7 and 8: a regular season of one group, then three playoff rounds
// (2 to 4) of its best eight.
class CLeagueEuroSeason : public CLeagueSeason {
public:
    struct Constants {
        const char* name;
        std::int32_t gamesPerTeam; // league setting 24
        int lengths[3];            // series of rounds 2, 3, 4
        int winPoints;             // 3, or 2 in the SM_LIIGA league
        bool pointsAtConstruction;
    };
    CLeagueEuroSeason(int type, int imageNumber, const Constants& constants);
    // The year-end reload brings the 30-team schedule, not one of this
    // league's: the league ends at its first season boundary.
    std::int32_t GetSeasonLimit() override { return 0; }
    std::int32_t GetGamesInSeries(int round) override;
    // Level 0 the group; levels 2..4 the bracket's nodes of those rounds.
    CLeagueTeamStructure* GetStructureNode(int level) override;
    bool AfterLoad() override;
    bool BeforeSave() override;
    bool ApplyCreateSettings(const CLeagueCreateSettings* settings) override;
    bool RunCalendarTask(int type) override;
    void OnPlayoffGameRecorded(CGameExecutor* executor) override;
    void AdjustGameContext(CGameExecutor* executor) override;
    void OnNewYear(std::int32_t year, CJobList* list) override;
    void StartEuropeanPlayoffs();
    void OnEuropeanRoundFinished();

private:
    Constants m_constants;
    CEuroPlayoffBracket m_bracket;
    CLeagueSeasonCommon m_common;
};

class LeagueEliteSeason : public CLeagueEuroSeason {
public:
    explicit LeagueEliteSeason(int type = LEAGUE_ELITE, int imageNumber = 5);
};

class LeagueSMLiigaSeason : public CLeagueEuroSeason {
public:
    explicit LeagueSMLiigaSeason(int type = LEAGUE_SMLIIGA, int imageNumber = 6);
};

class LeagueSingleGroupSeason : public CLeagueEuroSeason {
public:
    explicit LeagueSingleGroupSeason(int type = LEAGUE_DEL, int imageNumber = 7);
};
