/*
 * Turns stoppage cues and match events into overlay captions and statistics boxes. STOPPAGE_OnCue
 * first deals with shoot-outs, penalty shots and the end of a period or match, and only then picks
 * by code: a queued caption, or through ShowSituation a team, skater, goalie or star box. At the
 * end of the match STOPPAGE_StartEndCaptions sets gEnd going, and STOPPAGE_Update, which has to be
 * called on every update, feeds the three stars through the same cue path.
 */
#include "cmn/overlays/stoppage.h"

#include "cmn/ai/clockstate.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/match/matchend.h"
#include "cmn/ai/match/situation.h"
#include "cmn/ai/matchstate.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/overlays/overlaymgr.h"
#include "cmn/overlays/overlayscreen.h"
#include "cmn/overlays/statscreens.h"
#include "cmn/overlays/ugipanel.h"

namespace {

// Updates between two end-of-game captions: the match ends less than a
// second after it names its stars.
constexpr std::int32_t kStarTicks = 6;

struct EndCaptions {
    std::int32_t step = -1; // the next star's stoppage value 2..4, -1 none
    std::int32_t wait = 0;
};
EndCaptions gEnd;
StoppageAudio gSilent;
// Never null, so the calls below need no check.
StoppageAudio* gAudio = &gSilent;

void Queue(std::int32_t kind) {
    COverlayManager::Get().QueueEvent(kind, 0, 0);
}

bool PenaltyShotTaken() {
    return MATCH().shooter >= 0;
}

void ShowSituation(std::int32_t value) {
    COverlayManager& m = COverlayManager::Get();
    m.HideSlot(3);
    // The stars' entries are the match's own decision.
    const std::int32_t s = value >= 2 && value <= 4 ? std::int32_t(g_GameData.stars[value - 2])
                                                    : SITUATION_GetValue(value);
    if (s < 0)
        return;
    // These two values stand for a whole team and must be caught before the split below, where 42
    // / 20 = 2 would be thrown out as no team.
    if (s == 42 || s == 43) {
        m.HideSlot(3);
        OVERLAY_Lazy(LAZY_TEAM_STAT).EnsureLoaded();
        if (CTeamStatScreen* t = CTeamStatScreen::Get())
            t->Show(s - 42);
        gAudio->TeamStatsShown(s - 42);
        return;
    }
    // One number holds team and player: 27 is player 7 of team 1, and 38 is player 18, that team's
    // first goalie. Values that give a team above 1 show nothing.
    const int team = s / 20, player = s % 20;
    if (team != 0 && team != 1)
        return;
    if (value >= 2 && value <= 4) {
        UGI_ShowStarStats(team, player, value - 2);
        OVERLAY_Lazy(LAZY_GAME_STAR).EnsureLoaded();
        if (CGameStarScreen* g = CGameStarScreen::Get())
            g->Show(team, player, value - 2);
    } else if (player >= 18) {
        UGI_ShowGoalieStats(team, player - 18);
    } else {
        UGI_ShowSkaterStats(team, player);
        gAudio->SkaterStatsShown(team, player);
    }
}

void OnStars(const MatchEvent*) {
    STOPPAGE_StartEndCaptions();
}

void OnShootoutAttempt(const MatchEvent*) {
    // Between the attempts: the score so far.
    if (MATCH().attempts > 0)
        Queue(32);
}

} // namespace

void STOPPAGE_SetAudio(StoppageAudio* audio) {
    gAudio = audio ? audio : &gSilent;
}

int UGI_ShowGoalieStats(int team, int goalie) {
    if (g_GameData.gameMode >= 3)
        PLAYERSTAT_Show(team, 18 + goalie, 1);
    return 1;
}

int UGI_ShowSkaterStats(int team, int player) {
    PLAYERSTAT_Show(team, player, g_GameData.gameMode >= 3 ? 1 : 0);
    return 1;
}

void STOPPAGE_OnCue(std::int32_t code, std::int32_t value) {
    if (code == 10)
        return;
    // While the match goes on, a shoot-out or penalty shot takes precedence over the ordinary cue.
    // The goalie named against the shooter is the other team's first one.
    if (GAMEFLOW_CheckPeriodEnd(0) != 0) {
        if (GAME_IsShootout()) {
            Queue(32);
            if (PenaltyShotTaken())
                return;
        } else if (PenaltyShotTaken()) {
            if (value != 0)
                return;
            const std::int32_t shooter = MATCH().shooter;
            const int team = shooter / 20;
            if (team == 0 || team == 1) {
                const std::uint8_t goalie = g_GameData.team[1 - team].goalies[0];
                UGI_ShowVersus(team, shooter % 20, goalie);
                Queue(31);
            }
            return;
        }
    }
    const bool decided = GAMEFLOW_CheckPeriodEnd(0) == 0;
    const bool periodOver = CLOCK_GetSecondsLeft() == 0 && CLOCK_GetTicks() == 0;
    if (decided || periodOver) {
        // Only value 0 becomes the end caption. The stars come in with values 2 to 4 and pass on
        // to the switch, so they still show after the match.
        if (value == 0) {
            Queue(decided ? 39 : 35);
            return;
        }
    }
    switch (code) {
    case 3:
        Queue(26);
        break;
    case 4:
        Queue(28);
        break;
    case 5:
        Queue(27);
        break;
    case 6:
        Queue(29);
        break;
    case 9:
        Queue(31);
        break;
    case 0:
        ShowSituation(value);
        break;
    default:
        break;
    }
}

void STOPPAGE_StartEndCaptions() {
    // The shoot-out's score (in its own slot) and the first star at once.
    if (MATCH().shootoutstarted != 0 || GAME_IsShootout())
        Queue(32);
    // With a wait of 0 the update below shows the first star immediately.
    gEnd.step = 2;
    gEnd.wait = 0;
    STOPPAGE_Update();
}

void STOPPAGE_Update() {
    // The wait is counted down only while a star is due. The stars appear at the starting call and
    // at the 6th and 12th updates after it; then step returns to -1.
    if (gEnd.step < 0 || --gEnd.wait > 0)
        return;
    gEnd.wait = kStarTicks;
    STOPPAGE_OnCue(0, gEnd.step);
    gEnd.step = gEnd.step < 4 ? gEnd.step + 1 : -1;
}

void STOPPAGE_Reset() {
    // Drops any stars still waiting.
    gEnd = EndCaptions{};
}

void STOPPAGE_Subscribe(bool on) {
    ZRVBC_Unsubscribe(EV_STARS, OnStars);
    ZRVBC_Unsubscribe(EV_SHOOTOUT_ATTEMPT, OnShootoutAttempt);
    if (!on)
        return;
    ZRVBC_Subscribe(EV_STARS, OnStars);
    ZRVBC_Subscribe(EV_SHOOTOUT_ATTEMPT, OnShootoutAttempt);
}
