// The statistics screens of stoppages, each a lazily loaded package: a
// team's season record, a player's figures, a star of the game, the
// shoot-out score and shooters, and a team's power-play or penalty-kill
// record. Each appears, leaves by itself after its time (the shoot-out
// shooters stay until the manager clears slot 4) and hides at once when the
// manager's clean-ups ask, but not within two manager updates of appearing.
// The figures are the match's own; the season's come through the league's
// interface (none outside a league).
#pragma once

#include "cmn/overlays/overlayscreen.h"

#include <cstdint>

// The season statistics of the league the match belongs to, kept by the
// league layer above: a team's record of this season, and a player's
// figures of this season (flag 0) or of his career (flag 1). The default
// knows none (every figure 0).
class IOverlaySeasonStats {
public:
    virtual ~IOverlaySeasonStats() = default;
    virtual std::int32_t Team(int team, int id) {
        (void)team, (void)id;
        return 0;
    }
    virtual std::int32_t Skater(int team, int player, int flag, int id) {
        (void)team, (void)player, (void)flag, (void)id;
        return 0;
    }
    virtual std::int32_t Goalie(int team, int player, int flag, int id) {
        (void)team, (void)player, (void)flag, (void)id;
        return 0;
    }
};
// Null restores the default.
void OVERLAY_SetSeasonStats(IOverlaySeasonStats* stats);
IOverlaySeasonStats& OVERLAY_SeasonStats();

// 1 - a / b for b > 0 (0 when a / b > 1); b <= 0: 0 when a > 0, else 1.
float SAVEPCT_Fraction(std::int32_t a, std::int32_t b);
// Points: 3 a win in game types 3 and 5, else 2; ties and overtime losses 1.
std::int32_t TEAMSTAT_Points(std::int32_t wins, std::int32_t ties, std::int32_t otLosses,
                             int gameType);

// The common frame: shown flag, timer, appear count and the group object.
class CStatScreen : public COverlayScreen {
public:
    CStatScreen(const char* name, const char* group);
    bool shown = false;
    float timer = 0;
    std::int32_t appearCount = 0;
    // Runs "LEAVE" (the package's script puts it to sleep at its end).
    void Leave();
    // Runs "HIDE" and puts the package to sleep, unless within two updates
    // of appearing.
    void Hide();

protected:
    void Appear();
    // The timed leave: after `after` seconds (inclusive when `atLeast`).
    void Tick(float seconds, float after, bool atLeast);
    FEObject* group_;
};

class CShootoutScoreScreen : public CStatScreen {
public:
    explicit CShootoutScoreScreen(const char* name);
    ~CShootoutScoreScreen() override;
    static CShootoutScoreScreen* Get();
    void Show();
    void Update(float seconds) override;
    // Per side and round: 1 scored, 2 missed, 0 not taken (not drawn).
    std::uint8_t shown_[2][6] = {};

private:
    FEObject* title_;
    FEObject* logos_[2];
    FEObject* rounds_[2][6];
    std::uintptr_t scored_ = 0, missed_ = 0;
    bool picturesKept_ = false;
};

class CShootoutLinesScreen : public CStatScreen {
public:
    explicit CShootoutLinesScreen(const char* name);
    ~CShootoutLinesScreen() override;
    static CShootoutLinesScreen* Get();
    void Show();

private:
    FEObject* title_;
    FEObject* logos_[2];
    FEObject* players_[10];
};

class CGameStarScreen : public CStatScreen {
public:
    explicit CGameStarScreen(const char* name);
    ~CGameStarScreen() override;
    static CGameStarScreen* Get();
    void Show(int team, int player, int star);
    void Update(float seconds) override;
    // The star last shown (0 first), -1 none.
    int star = -1;

private:
    void Fill(int team, int player);
    FEObject* logo_;
    FEObject* star_;
    FEObject* title_;
    FEObject* number_;
    FEObject* name_;
    FEObject* titles_[3];
    FEObject* stats_[3];
    FEObject* portrait_;
};

class CTeamStatScreen : public CStatScreen {
public:
    explicit CTeamStatScreen(const char* name);
    ~CTeamStatScreen() override;
    static CTeamStatScreen* Get();
    void Show(int team);
    void Update(float seconds) override;

private:
    FEObject* title_;
    FEObject* gameTitle_;
    FEObject* logo_;
    FEObject* titles_[5];
    FEObject* stats_[5];
};

class CPlayerStatScreen : public CStatScreen {
public:
    explicit CPlayerStatScreen(const char* name);
    ~CPlayerStatScreen() override;
    static CPlayerStatScreen* Get();
    // mode 0 this game, 1 with the season (a goalie always 1).
    void Show(int team, int player, int mode);
    void Update(float seconds) override;

private:
    FEObject* title_;
    FEObject* gameTitle_;
    FEObject* number_;
    FEObject* logo_;
    FEObject* portrait_;
    FEObject* titles_[5];
    FEObject* stats_[5];
};

class CPenaltyKillScreen : public CStatScreen {
public:
    explicit CPenaltyKillScreen(const char* name);
    ~CPenaltyKillScreen() override;
    static CPenaltyKillScreen* Get();
    // kind 0 power play, 1 penalty kill.
    void Show(int team, int kind);
    void Update(float seconds) override;
    void HideNow();
    // The kind last shown; the next uneven spell shows the other.
    static int lastKind;

private:
    FEObject* logo_;
    FEObject* underlay_;
    FEObject* title_;
    FEObject* fraction_;
    FEObject* percent_;
    FEObject* list_;
    FEObject* rank_;
};

void PLAYERSTAT_Show(int team, int player, int mode);
void PENALTYKILL_Show(int team, int kind);
// The match's events 0 and 1, subscribed with the captions.
void PENALTYKILL_OnEvent0();
void PENALTYKILL_OnEvent1();
void PENALTYKILL_Reset();
// Subscribes (or drops) the two match events.
void PENALTYKILL_Subscribe(bool on);
// The ordinal's string (153.. for 1..29), -1 beyond.
int ORDINAL_StringId(int rank);
