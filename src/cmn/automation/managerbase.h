// The members every league kind's manager shares: the end of a played match
// (the league records what the active executor carries and is saved), the
// settings copy and application, a team's strategies, lines, captains,
// jerseys and names, and the option lists; and the manager objects of the
// scheduled, match and elite-team kinds over them.
#pragma once

#include "cmn/gameinterface/gamedata.h"
#include "sys/automation.h"

#include <cstdint>
#include <string>

class CZRVManagerBase {
public:
    virtual ~CZRVManagerBase() = default;

    // The members every manager answers alike (strategies, option lists, the
    // kind flags), for a manager's own dispatch: their ids lie from
    // kSharedFirst on; DISP_E_UNKNOWNNAME for another name.
    static constexpr std::int32_t kSharedFirst = 1000;
    static sys::HRESULT FindShared(const char* name, std::int32_t* id);
    sys::HRESULT InvokeShared(std::int32_t id, sys::InvokeKind kind, const sys::Variant* args,
                              int count, sys::Variant* result);
    virtual std::int32_t IsInPlayoffs() const { return 0; }
    virtual std::int32_t IsElite() const { return 0; }
    virtual std::int32_t IsZQSO() const { return 0; }
    // The set-up's settings into the settings object, by name, in the
    // order that puts the sliders into the tweaks of the copied level.
    static void CopySettings(sys::IDispatch* gameData, sys::IDispatch* settings);
    // The settings object's rules and sliders into a match set-up record.
    static void ApplySettings(sys::IDispatch* settings, std::uint8_t* record);
    // The shared members that an elite team's manager answers with S_OK
    // and nothing done (member counted from kSharedFirst).
    static bool SharedMemberDoesNothingForEliteTeam(std::int32_t member);

    // gameStat is not used (the executor's own result is). S_FALSE when the
    // active executor holds no result (nothing recorded) or the save fails.
    virtual sys::HRESULT ReportGame(sys::IDispatch* gameStat);
    // Saves the current league; S_OK also without one, S_FALSE when the
    // league cannot be written.
    virtual sys::HRESULT Save();
    // The trade page object's proposal, carried out when it is accepted;
    // the result is the trade's code (0 done, 1 and 2 too few skaters or
    // goalies left, 5 a full roster, 7 refused, 9 not a trade).
    sys::HRESULT ProposeTrade(sys::IDispatch* page, bool season, sys::Variant* result);
    // The exhibition managers' own members (highlights, the demonstration,
    // custom teams), numbered from 0.
    static sys::HRESULT FindExhibition(const char* name, std::int32_t* id);
    // The statistics grids and their saves, ids from kGridsFirst.
    static constexpr std::int32_t kGridsFirst = 1500, kGridsEnd = 1600;
    static sys::HRESULT FindGrid(const char* name, std::int32_t* id);
    sys::HRESULT InvokeGrid(std::int32_t id, const sys::Variant* args, int count,
                            sys::Variant* result);
};

class CZRVSettingsObject;
class CZRVCreatePlayerObject;
class CZRVCreateTeamObject;

// A league kind's manager object: its settings object, the save, the report
// of a played game and the members every manager shares; each kind answers
// its own team lists and trades.
class CZRVManagerObject : public CZRVManagerBase, public sys::IDispatch {
public:
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    sys::HRESULT GetIDsOfNames(const char* name, std::int32_t* id) override;
    sys::HRESULT Invoke(std::int32_t id, sys::InvokeKind kind, const sys::Variant* args, int count,
                        sys::Variant* result) override;

protected:
    CZRVManagerObject() = default;
    ~CZRVManagerObject() override;
    bool Init(); // makes the settings object
    virtual bool OwnsEliteTeam() const { return false; }
    virtual bool HasExhibitionMembers() const { return false; }
    // SaveGameSettings copies a set-up's settings (and saves the league).
    virtual bool CopiesSetupSettings() const { return false; }
    // LoadGameSettings applies the kept settings to the match's set-up.
    virtual bool AppliesSettings() const { return false; }
    enum TeamListKind {
        kTeams,            // GetTeamList
        kManageableTeams,  // GetManageableTeamList
        kPlayerStatsTeams, // GetPlayerStatsTeamList
        kTradeCreators,    // GetTradeCreatorTeamList
        kTradePartners,    // GetTradePartnerTeamList (originator)
        kStatsModes,       // GetStatsModeList
    };
    // An empty list unless the kind has one; the player-statistics teams
    // are the kind's teams.
    virtual sys::HRESULT TeamList(TeamListKind which, std::int32_t originator,
                                  sys::Variant* result);
    // TeamCanTrade and ProposeTrade; E_NOTIMPL where the kind has no trades.
    virtual bool Trades() const { return false; }
    virtual sys::HRESULT InvokeElite(int member, const sys::Variant* args, int count,
                                     sys::Variant* result);
    sys::HRESULT InvokeExhibition(int member, sys::InvokeKind kind, const sys::Variant* args,
                                  int count, sys::Variant* result);

private:
    std::int32_t refs_ = 1;
    CZRVSettingsObject* settings_ = nullptr;
    CZRVCreatePlayerObject* createPlayer_ = nullptr;
    CZRVCreateTeamObject* createTeam_ = nullptr;
};

// The exhibition kinds' (on this machine and online): the settings object
// keeps a set-up's settings, the lists are of the stock league's teams, and
// its own members (highlights, the demonstration, custom teams) follow.
class CZRVExhManager : public CZRVManagerObject {
public:
    static CZRVExhManager* Create();

protected:
    CZRVExhManager() = default;
    bool HasExhibitionMembers() const override { return true; }
    bool CopiesSetupSettings() const override { return true; }
    sys::HRESULT TeamList(TeamListKind which, std::int32_t originator,
                          sys::Variant* result) override;
    bool Trades() const override { return true; }
};

// The networked match league's: an exhibition manager that keeps no set-up
// settings and lists no teams.
class CZRVMatchManager final : public CZRVExhManager {
public:
    static CZRVMatchManager* Create();
    std::int32_t IsZQSO() const override { return 1; }

private:
    CZRVMatchManager() = default;
    bool CopiesSetupSettings() const override { return false; }
    sys::HRESULT TeamList(TeamListKind which, std::int32_t originator,
                          sys::Variant* result) override;
};

// The elite-team league's: its team is assembled by the pages into a team
// area of the set-up record's form, which never becomes valid here.
class CZRVEliteTeamManager final : public CZRVManagerObject {
public:
    static CZRVEliteTeamManager* Create();
    std::int32_t IsElite() const override { return 1; }
    std::int32_t IsZQSO() const override { return 1; }
    sys::HRESULT Invoke(std::int32_t id, sys::InvokeKind kind, const sys::Variant* args, int count,
                        sys::Variant* result) override;
    const GameTeamRecord& Block() const { return block_; }

private:
    CZRVEliteTeamManager() = default;
    bool OwnsEliteTeam() const override { return true; }
    sys::HRESULT InvokeElite(int member, const sys::Variant* args, int count,
                             sys::Variant* result) override;
    bool valid_ = false;
    GameTeamRecord block_{};
    std::int32_t city_ = -1;
    std::string error_;
};
