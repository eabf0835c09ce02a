// The pages' view of one match being set up: the two teams, the rules and
// sliders of this match, each side's line, jersey, line changes, shot aim
// and biases, and the controller slots of the people who play. Every get
// reads the match set-up record of the set-up exchange; no put writes it:
// each sends a set-up change through the exchange, which applies it at once
// offline and through the host online. Outside a set-up (no exchange) the
// members that read or change the record answer an error and change nothing.
//
// Four variants differ in a few members: the exhibition's, the networked
// match's (no line-change mode 0, no biases), the elite team's (the match's,
// with its own pictures and logos) and the league game's (the league's own
// rules: most rule and slider puts are ignored).
#pragma once

#include "cmn/automation/settingsobject.h"
#include "sys/automation.h"

#include <cstdint>

class CZRVGameDataBase : public CZRVPreferences, public sys::IDispatch {
public:
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    sys::HRESULT GetIDsOfNames(const char* name, std::int32_t* id) override;
    sys::HRESULT Invoke(std::int32_t id, sys::InvokeKind kind, const sys::Variant* args, int count,
                        sys::Variant* result) override;

protected:
    CZRVGameDataBase() = default;
    ~CZRVGameDataBase() override = default;

    // What the variants supply.
    virtual sys::HRESULT GetTeamList(std::int32_t side, sys::Variant* result) = 0;
    virtual sys::HRESULT GetAllStarTeamList(sys::Variant* result) = 0;
    virtual sys::HRESULT IsAllStarGame(sys::Variant* result) = 0;
    // And where they differ from the base.
    virtual bool AcceptsLineChange(std::int32_t mode) const { return mode >= 0 && mode <= 2; }
    virtual bool HasBiases() const { return true; }
    virtual std::int32_t CanChangeRules() const { return 1; }
    // A league game plays with the league's rules: its puts of most rules
    // and sliders do nothing.
    virtual bool KeepsLeagueRules() const { return false; }
    virtual bool IsEliteTeam() const { return false; }

private:
    sys::HRESULT invokeOwn(int member, bool put, const sys::Variant* args, int count,
                           sys::Variant* result);
    std::int32_t refs_ = 1;
};

class CZRVExhGameData final : public CZRVGameDataBase {
public:
    static CZRVExhGameData* Create(); // one reference; null when it cannot be made

private:
    CZRVExhGameData() = default;
    sys::HRESULT GetTeamList(std::int32_t side, sys::Variant* result) override;
    sys::HRESULT GetAllStarTeamList(sys::Variant* result) override;
    sys::HRESULT IsAllStarGame(sys::Variant* result) override;
};

class CZRVMatchGameData : public CZRVGameDataBase {
public:
    static CZRVMatchGameData* Create();

protected:
    CZRVMatchGameData() = default;
    sys::HRESULT GetTeamList(std::int32_t side, sys::Variant* result) override;
    sys::HRESULT GetAllStarTeamList(sys::Variant* result) override;
    sys::HRESULT IsAllStarGame(sys::Variant* result) override;
    bool AcceptsLineChange(std::int32_t mode) const override { return mode == 1 || mode == 2; }
    bool HasBiases() const override { return false; }
};

class CZRVEliteTeamGameData final : public CZRVMatchGameData {
public:
    static CZRVEliteTeamGameData* Create();

private:
    CZRVEliteTeamGameData() = default;
    sys::HRESULT GetTeamList(std::int32_t side, sys::Variant* result) override;
    bool IsEliteTeam() const override { return true; }
};

class CZRVLeagueGameData final : public CZRVGameDataBase {
public:
    static CZRVLeagueGameData* Create();

private:
    CZRVLeagueGameData() = default;
    sys::HRESULT GetTeamList(std::int32_t side, sys::Variant* result) override;
    sys::HRESULT GetAllStarTeamList(sys::Variant* result) override;
    sys::HRESULT IsAllStarGame(sys::Variant* result) override;
    std::int32_t CanChangeRules() const override { return 0; }
    bool KeepsLeagueRules() const override { return true; }
};

// Carries nothing the pages can reach; its one program-wide integer is the
// providers' own.
class CZRVGleanDataObject final : public sys::IDispatch {
public:
    static CZRVGleanDataObject* Create();

    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    sys::HRESULT GetIDsOfNames(const char* name, std::int32_t* id) override;
    sys::HRESULT Invoke(std::int32_t id, sys::InvokeKind kind, const sys::Variant* args, int count,
                        sys::Variant* result) override;

    static std::int32_t Value();
    // Adds to the integer and fires "HomeTeamChanged".
    static void Add(std::int32_t amount);

private:
    CZRVGleanDataObject() = default;
    ~CZRVGleanDataObject() = default;
    std::int32_t refs_ = 1;
};

// The game-data objects' real-time penalties word and the glean integer
// back to 0 (tests).
void GAMEDATAOBJ_ResetShared();
