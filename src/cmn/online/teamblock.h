// Team blocks from the league: the league fills a block through the same
// set-up operations with which it fills the match executor, and a block a
// peer sends is checked against this machine's league before it is used.
#pragma once

#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/online/setupwire.h"

#include <memory>

namespace teamblock_detail {
// Constructed before the executor base that writes into it.
struct Scratch {
    std::unique_ptr<GameData> team;
    Scratch();
    ~Scratch();
};
} // namespace teamblock_detail

// The executor's set-up operations over one team: whatever side the league
// names, the block's one team is written; match-wide values have no place
// in a block and are refused.
class CTeamBlockSetup final : private teamblock_detail::Scratch, public CGameExecutor {
public:
    CTeamBlockSetup();
    bool Usable() const { return team != nullptr; }
    // The team written so far as a block of that owner (file ids 0).
    void Finish(int owner, OnlineTeamBlock* block) const;

    void Reset() override;
    bool SetMatchValue(int, std::int32_t) override { return false; }
    void SetReady() override {}
    void ClearReady() override {}
    void PrepareTexts() override {}
    bool SetOption(int, std::int32_t) override { return false; }
    bool SetSlider(int, std::int32_t) override { return false; }
    bool SetMatchText(int, const char*) override { return false; }
    bool SetMatchByte(int, std::int32_t) override { return false; }
    void SetMatchFloat(float) override {}
    bool SetMatchWord(int, std::int32_t) override { return false; }
    bool SetTeamValue(int side, int code, std::int32_t value) override;
    bool SetTeamBits(int side, int code, std::int32_t value) override;
    bool SetTeamText(int side, int index, const char* text) override;
    bool SetPlayerValue(int side, int code, int player, std::int32_t value) override;
    bool SetPlayerText(int side, int index, int player, const char* text) override;
    bool SetPlayerRating(int layout, int side, int code, int player, std::int32_t value) override;
    bool SetLineup(int table, int side, int unit, int position, std::int32_t value) override;
    bool SetLineupByte(int table, int side, int index, std::int32_t value) override;
    void MarkDuplicateNames(int side) override;
};

// The league's team (the exhibition's stock teams without a current league)
// as a block of that owner: false, with the block as it was, for a team the
// database does not list or when the league cannot be read.
bool GAMESETUP_LoadTeam(int team, int owner, OnlineTeamBlock* block);
// Whether a peer's block holds the team this machine's league has: every
// player it names is one the league dresses for that team, with the same
// position and packed ratings, and none is left out or named twice.
bool GAMESETUP_VerifyTeam(const OnlineTeamBlock& block);
