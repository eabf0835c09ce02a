// The providers through which the pages set one match up: entering the
// set-up prepares the match executor's set-up record from the league and
// opens the set-up exchange over it (offline for an exhibition, online for
// the networked kinds); the game data object then shows and changes the
// set-up, and leaving it hands the set-up to the match. Each provider owns
// its game data object and a glean data object for its life.
#pragma once

#include "sys/automation.h"

#include <cstdint>
#include <new>

class CZRVGameDataBase;
class CZRVGleanDataObject;

class CZRVProviderBase : public sys::IDispatch {
public:
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    sys::HRESULT GetIDsOfNames(const char* name, std::int32_t* id) override;
    sys::HRESULT Invoke(std::int32_t id, sys::InvokeKind kind, const sys::Variant* args, int count,
                        sys::Variant* result) override;

    // S_OK once in set-up; S_FALSE when it cannot be entered (an exchange
    // of another set-up is open, or a networked kind has no session).
    virtual sys::HRESULT EnterSetup() = 0;
    virtual sys::HRESULT ExitSetup(std::int32_t purgeComm);
    bool InSetup() const { return inSetup_; }
    CZRVGameDataBase* GameData() const { return gameData_; }

protected:
    CZRVProviderBase() = default;
    virtual ~CZRVProviderBase();
    // Takes the game data object (one reference) and makes the glean object.
    bool Init(CZRVGameDataBase* gameData);
    // A provider of its game data's kind; null when either cannot be made.
    template <class Provider, class Data> static Provider* Make() {
        auto* provider = new (std::nothrow) Provider;
        if (provider != nullptr && !provider->Init(Data::Create())) {
            provider->Release();
            return nullptr;
        }
        return provider;
    }
    virtual std::int32_t IsOnlineSetup() const = 0;
    virtual bool TakesSide() const { return false; }

    bool inSetup_ = false;
    std::int32_t side_ = 0; // the side this machine plays (match kinds)

private:
    std::int32_t refs_ = 1;
    CZRVGameDataBase* gameData_ = nullptr;
    CZRVGleanDataObject* glean_ = nullptr;
};

// The exhibition on this machine.
class CZRVExhProvider final : public CZRVProviderBase {
public:
    static CZRVExhProvider* Create(); // one reference; null when it cannot be made
    sys::HRESULT EnterSetup() override;

private:
    friend class CZRVProviderBase; // Make
    CZRVExhProvider() = default;
    std::int32_t IsOnlineSetup() const override { return 0; }
};

// An exhibition inside a hosted or joined session: the host plays home (and
// away too unless the session locks the sides), a client away (and home too
// unless locked).
class CZRVOnlineExhProvider final : public CZRVProviderBase {
public:
    static CZRVOnlineExhProvider* Create();
    sys::HRESULT EnterSetup() override;

private:
    friend class CZRVProviderBase; // Make
    CZRVOnlineExhProvider() = default;
    std::int32_t IsOnlineSetup() const override { return 1; }
};

// The scheduled kinds' provider: today's unplayed game in which a person
// plays is set up in a new front-end match executor; offline the set-up is
// this machine's, inside a session it goes through the host.
class CZRVSchedProvider final : public CZRVProviderBase {
public:
    static CZRVSchedProvider* Create();
    // S_FALSE without a current scheduled league; without a game of a
    // person today the executor is still made anew, with no game in it.
    sys::HRESULT EnterSetup() override;
    sys::HRESULT ExitSetup(std::int32_t purgeComm) override;

private:
    friend class CZRVProviderBase; // Make
    CZRVSchedProvider() = default;
    std::int32_t IsOnlineSetup() const override { return online_ ? 1 : 0; }
    bool online_ = false;
};

// A game of the networked match league: this machine plays the side given
// by SetTeamSide inside a hosted or joined session.
class CZRVMatchProvider final : public CZRVProviderBase {
public:
    static CZRVMatchProvider* Create();
    sys::HRESULT EnterSetup() override;

private:
    friend class CZRVProviderBase; // Make
    CZRVMatchProvider() = default;
    std::int32_t IsOnlineSetup() const override { return 1; }
    bool TakesSide() const override { return true; }
};

// A game of the elite-team league with a user-assembled team.
class CZRVEliteTeamProvider final : public CZRVProviderBase {
public:
    static CZRVEliteTeamProvider* Create();
    sys::HRESULT EnterSetup() override;
    // Leaves the set-up as it is (and the provider in it).
    sys::HRESULT ExitSetup(std::int32_t purgeComm) override;

private:
    friend class CZRVProviderBase; // Make
    CZRVEliteTeamProvider() = default;
    std::int32_t IsOnlineSetup() const override { return 1; }
    bool TakesSide() const override { return true; }
};
