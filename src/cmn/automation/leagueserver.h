// The league server the pages pick a league kind through, in the least form
// the front end needs so far: the exhibition kind's league object with its
// manager, whose settings object the settings pages use, and its provider,
// through which the exhibition page sets a match up, and the pages' lists of
// saved leagues and their deletion. The other kinds' league objects are not
// built yet: loading, creating and joining them answer E_NOTIMPL.
#pragma once

#include "cmn/automation/managerbase.h"
#include "sys/automation.h"

#include <cstdint>

class CZRVSettingsObject;
class CZRVExhProvider;
class IPageGrid;

// IZRVManager of the exhibition kind: its settings object and the copy of a
// set-up's settings into it.
class CZRVExhManager final : public CZRVManagerBase, public sys::IDispatch {
public:
    static CZRVExhManager* Create(); // one reference for the caller; null when it cannot be made

    // Copies the game data's settings into the settings object by name, then
    // saves the current league.
    sys::HRESULT SaveGameSettings(sys::IDispatch* gameData);

    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    sys::HRESULT GetIDsOfNames(const char* name, std::int32_t* id) override;
    sys::HRESULT Invoke(std::int32_t id, sys::InvokeKind kind, const sys::Variant* args, int count,
                        sys::Variant* result) override;

private:
    CZRVExhManager() = default;
    ~CZRVExhManager() override;
    std::int32_t refs_ = 1;
    CZRVSettingsObject* settings_ = nullptr;
};

// IZRVLeague of the exhibition kind (0): states 0 idle, 1 creating, 2
// joining, 3 in use; the manager and the provider are handed out in state 3
// only.
class CZRVExhLeague final : public sys::IDispatch {
public:
    static CZRVExhLeague* Create();

    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    sys::HRESULT GetIDsOfNames(const char* name, std::int32_t* id) override;
    sys::HRESULT Invoke(std::int32_t id, sys::InvokeKind kind, const sys::Variant* args, int count,
                        sys::Variant* result) override;

    // Loads the kind's league ("ZRV 2004 Exh") into the holder; in use
    // whether or not it loaded.
    void Load();
    // Closes the holder's league; idle.
    void Restore();
    std::int32_t State() const { return state_; }
    void SetState(std::int32_t state) { state_ = state; }

private:
    CZRVExhLeague() = default;
    ~CZRVExhLeague();
    std::int32_t refs_ = 1;
    std::int32_t state_ = 0;
    CZRVExhManager* manager_ = nullptr;
    CZRVExhProvider* provider_ = nullptr;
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
    // use (loading it unless the holder holds one of its kind); E_NOTIMPL for
    // a kind not built yet, which leaves no current league.
    sys::HRESULT LoadLeagueInternal(std::int32_t type);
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
    CZRVExhLeague* exhibition_ = nullptr;
    CZRVExhLeague* current_ = nullptr;
    std::int32_t type_ = kNoLeague;
};
