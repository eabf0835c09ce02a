// The league server the pages pick a league kind through: the exhibition
// kind's league object with its manager, whose settings object the settings
// pages use, and its provider, through which the exhibition page sets a
// match up; the other kinds' league objects, the scheduled ones with their
// creation objects; the pages' lists of saved leagues and their deletion.
// The scheduled kinds have their providers and a least form of their manager.
#pragma once

#include "cmn/automation/schedmanager.h"
#include "sys/automation.h"

#include <cstdint>

class CZRVSettingsObject;
class CZRVProviderBase;
class IPageGrid;

// IZRVLeague: states 0 idle, 1 creating, 2 joining, 3 in use; the manager
// and the provider are handed out in state 3 only, a scheduled kind's
// creation object in state 1.
class CZRVLeagueBase : public sys::IDispatch {
public:
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    sys::HRESULT GetIDsOfNames(const char* name, std::int32_t* id) override;
    sys::HRESULT Invoke(std::int32_t id, sys::InvokeKind kind, const sys::Variant* args, int count,
                        sys::Variant* result) override;

    // Loads the kind's league into the holder; in use whether or not it
    // loaded.
    virtual void Load(const char* id) = 0;
    // Closes the holder's league; idle.
    virtual void Restore();
    // Idle to creating (or joining); false, changing nothing, from another state.
    bool Create();
    bool Join();
    std::int32_t State() const { return state_; }
    void SetState(std::int32_t state) { state_ = state; }

protected:
    CZRVLeagueBase() = default;
    virtual ~CZRVLeagueBase() = default;
    virtual void Delete(const char* id);
    virtual sys::IDispatch* Manager() const { return nullptr; }
    virtual sys::IDispatch* Provider() const { return nullptr; }
    virtual sys::IDispatch* Creation() const { return nullptr; }
    // A scheduled kind's update object (handed out joining and in use).
    virtual sys::IDispatch* Update() const { return nullptr; }
    std::int32_t state_ = 0;

private:
    std::int32_t refs_ = 1;
};

// The unscheduled kinds: 0 exhibition ("ZRV 2004 Exh" in the holder), 1
// online exhibition ("ZRV 2004 OLExh"), 2 match (no name), 6 elite team
// (nothing in the holder).
class CZRVExhLeague final : public CZRVLeagueBase {
public:
    static CZRVExhLeague* Create(std::int32_t kind = 0);
    void Load(const char* id) override;
    void Restore() override;

private:
    explicit CZRVExhLeague(std::int32_t kind) : kind_(kind) {}
    ~CZRVExhLeague() override;
    sys::IDispatch* Manager() const override;
    sys::IDispatch* Provider() const override;
    std::int32_t kind_;
    sys::IDispatch* manager_ = nullptr; // the kind's own manager
    CZRVProviderBase* provider_ = nullptr;
};

class CZRVLeagueCreateBase;
class CZRVLeagueUpdateObject;

// A scheduled kind (3-5, 7-22): its league by id in the holder, its own
// creation object, manager and provider; an online kind's delete removes its
// online files.
class CZRVSchedLeague final : public CZRVLeagueBase {
public:
    static CZRVSchedLeague* Create(std::int32_t kind);
    void Load(const char* id) override;
    void Restore() override;

private:
    explicit CZRVSchedLeague(std::int32_t kind) : kind_(kind) {}
    ~CZRVSchedLeague() override;
    void Delete(const char* id) override;
    sys::IDispatch* Creation() const override;
    sys::IDispatch* Manager() const override;
    sys::IDispatch* Provider() const override;
    sys::IDispatch* Update() const override;
    std::int32_t kind_;
    CZRVLeagueCreateBase* creation_ = nullptr;
    CZRVLeagueUpdateObject* update_ = nullptr;
    CZRVSchedManager* manager_ = nullptr;
    CZRVProviderBase* provider_ = nullptr;
};

// IZRVLeagueServer.
class CZRVLeagueServerObject final : public sys::IDispatch {
public:
    static constexpr std::int32_t kNoLeague = 23;

    static CZRVLeagueServerObject* Create();

    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    sys::HRESULT GetIDsOfNames(const char* name, std::int32_t* id) override;
    sys::HRESULT Invoke(std::int32_t id, sys::InvokeKind kind, const sys::Variant* args, int count,
                        sys::Variant* result) override;

    // Closes the current league, then makes the kind's league current and in
    // use (loading it unless the holder holds one of its kind); a kind
    // outside 0..22 leaves no current league.
    sys::HRESULT LoadLeagueInternal(std::int32_t type, const char* id = nullptr);
    sys::HRESULT CreateLeagueInternal(std::int32_t type);
    sys::HRESULT JoinLeagueInternal(std::int32_t type);
    sys::IDispatch* Current() const { return current_; }
    std::int32_t CurrentType() const { return type_; }

    // The saved leagues of a type into a grid: the local list, or the
    // online list (the family's joined leagues, then its hosted ones).
    static void FillLeagueList(IPageGrid* grid, std::int32_t type, bool online);

private:
    CZRVLeagueServerObject() = default;
    ~CZRVLeagueServerObject();
    void closeCurrent();
    sys::HRESULT initGrid(IPageGrid** slot, const sys::Variant* args, int count, bool online);
    static sys::HRESULT selectedId(IPageGrid* grid, sys::Variant* result);
    IPageGrid* localGrid_ = nullptr;
    IPageGrid* onlineGrid_ = nullptr;
    std::int32_t refs_ = 1;
    // One per kind.
    CZRVLeagueBase* leagues_[kNoLeague] = {};
    CZRVLeagueBase* current_ = nullptr;
    std::int32_t type_ = kNoLeague;
};
