/*
 * Fills and times the boxes that show match and season figures at stoppages. A constructor looks
 * up the package's objects and records the screen in a file-level pointer that Get returns; Show
 * then wakes the package through Appear and writes texts and pictures, and Update, where a screen
 * has one, counts the seconds until the box leaves. Game figures come from g_GameData and the
 * coaches, season figures through gSeason. PLAYERSTAT_Show and PENALTYKILL_Show ask for their
 * package to be loaded before they call the screen. The penalty-kill box is driven by match events
 * 0 and 1, with gPenaltyKillDone and lastKind carried from one event to the next.
 */
#include "cmn/overlays/statscreens.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/match/matchend.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/team/offence/offcoach.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/overlays/clockscreen.h"
#include "cmn/overlays/masteroverlay.h"
#include "cmn/overlays/overlayart.h"
#include "cmn/overlays/overlaymgr.h"
#include "cmn/overlays/overlaytext.h"
#include "cmn/overlays/ugipanel.h"
#include "lib/cmn/feng/feobject.h"
#include "lib/platform/text/wordapi.h"

#include <cstring>

namespace {

// Answers while no league has set a source, so gSeason is never null and the screens use it
// without a check.
IOverlaySeasonStats gNoSeason;
IOverlaySeasonStats* gSeason = &gNoSeason;

// Set by the constructors and cleared by the destructors. Null means no such screen exists at the
// moment, so whatever Get returns has to be tested.
CShootoutScoreScreen* gShootoutScore = nullptr;
CShootoutLinesScreen* gShootoutLines = nullptr;
CGameStarScreen* gGameStar = nullptr;
CTeamStatScreen* gTeamStat = nullptr;
CPlayerStatScreen* gPlayerStat = nullptr;
CPenaltyKillScreen* gPenaltyKill = nullptr;
// One panel per uneven-strength spell; set at the start so that the first
// spell waits for even strength first.
bool gPenaltyKillDone = true;

bool MasterShown() {
    const CMasterOverlayScreen* m = CMasterOverlayScreen::Get();
    return m && m->shown;
}

bool SeasonGame() {
    return g_GameData.gameMode >= 3;
}

// A result of 0 is taken as the match being over. The season figures below then count this game's
// result as well.
bool Decided() {
    return GAMEFLOW_CheckPeriodEnd(0) == 0;
}

std::int32_t Score(int team) {
    const Coach* c = COACH_Get(team);
    return c ? c->goals : 0;
}

TeamStatsRecord TeamRecord(int team) {
    TeamStatsRecord r{};
    if (team == 0 || team == 1)
        std::memcpy(&r, g_GameData.teamStats[team], sizeof r);
    return r;
}

// The player's game statistic by the executor's ids (skaters: 1 goals, 2
// assists, 4 penalty minutes, 5 plus/minus; goalies: 4 goals against, 5
// shots against, 6 the decision), read from the records the match keeps.
std::int32_t GameStat(int team, int player, int id) {
    // An invalid player gives 0, as does an id his group does not have, so the result can be added
    // to a season figure without a check.
    if (!OVERLAY_ValidPlayer(team, player))
        return 0;
    const GamePlayerStats& s = g_GameData.playerStats[team][player];
    if (player >= 18) {
        switch (id) {
        case 4:
            return s.goalsAgainst;
        // The assists field is the high byte: goals 44 and assists 1 give 44 + 256 = 300 shots.
        case 5:
            // The word over goals and assists: every shot on him, the goals
            // among them.
            return s.goals | (s.assists << 8);
        case 6:
            return s.bytes8[0]; // 1 while he is the goalie of record
        default:
            return 0;
        }
    }
    switch (id) {
    case 1:
        return UGI_GameGoals(team, player);
    case 2:
        return UGI_GameAssists(team, player);
    case 4:
        return s.byte4;
    case 5:
        return s.plusMinus;
    default:
        return 0;
    }
}

void SetNumber(FEObject* object, int team, int player) {
    char text[16];
    OVERLAY_NumberText(OVERLAY_PlayerNumber(team, player), text, sizeof text);
    OVERLAY_SetText(object, text);
}

// The length of the array decides how many objects are looked up, and the names count from 1 with
// two digits: a six-entry array with prefix "HOME" takes "HOME 01" to "HOME 06". Changing an
// array's size in the header therefore changes which names are asked for.
template <std::size_t N>
void FindNumbered(const COverlayScreen& s, FEObject* (&out)[N], const char* prefix) {
    char name[32];
    for (std::size_t i = 0; i < N; ++i) {
        std::snprintf(name, sizeof name, "%s %02d", prefix, int(i + 1));
        out[i] = s.FindObject(name);
    }
}

} // namespace

void OVERLAY_SetSeasonStats(IOverlaySeasonStats* stats) {
    gSeason = stats ? stats : &gNoSeason;
}

IOverlaySeasonStats& OVERLAY_SeasonStats() {
    return *gSeason;
}

// For goals against and shots against, 3 of 30 gives 0.9. With no shots and no goals the result is
// a perfect 1, and no division takes place.
float SAVEPCT_Fraction(std::int32_t a, std::int32_t b) {
    if (b > 0) {
        const float f = float(a) / float(b);
        return f > 1.0f ? 0.0f : 1.0f - f;
    }
    return a > 0 ? 0.0f : 1.0f;
}

// 10 wins, 2 ties and 1 overtime loss make 23 points, or 33 in game types 3 and 5.
std::int32_t TEAMSTAT_Points(std::int32_t wins, std::int32_t ties, std::int32_t otLosses,
                             int gameType) {
    return otLosses + wins * (gameType == 3 || gameType == 5 ? 3 : 2) + ties;
}

// Rank 1 gives 153 and rank 29 gives 181. Callers must test for -1 before they ask for the string.
int ORDINAL_StringId(int rank) {
    return rank >= 1 && rank <= 29 ? 152 + rank : -1;
}

// --- the common frame ---

CStatScreen::CStatScreen(const char* name, const char* group) : COverlayScreen(name) {
    group_ = FindObject(group);
    // Dated far back so that the two-update guard in Hide cannot stop the Hide call at the end of
    // the derived constructors.
    appearCount = gOverlayUpdateCount - 1000;
}

// Every Show that gets past its checks goes through here for a box that is not up. Restarting the
// timer and noting the update count is what the timed leave and the guard in Hide measure from.
void CStatScreen::Appear() {
    OVERLAY_SetAsleep(Package(), false);
    shown = true;
    OVERLAY_RunScript(group_, "APPEAR");
    timer = 0;
    appearCount = gOverlayUpdateCount;
}

// Does nothing for a box that is not up, so the script is not started a second time. Clearing
// shown at once lets a new Show bring the box back even while the leaving script still runs.
void CStatScreen::Leave() {
    if (!shown)
        return;
    shown = false;
    OVERLAY_RunScript(group_, "LEAVE");
    timer = 0;
    appearCount = gOverlayUpdateCount - 1000;
}

void CStatScreen::Hide() {
    // A box that appeared at update 100 ignores this at updates 100 and 101 and hides from 102 on.
    // The caller is not told, so shown may still be true afterwards.
    if (!shown || gOverlayUpdateCount - appearCount < 2)
        return;
    shown = false;
    OVERLAY_RunScript(group_, "HIDE");
    OVERLAY_SetAsleep(Package(), true);
    timer = 0;
}

void CStatScreen::Tick(float seconds, float after, bool atLeast) {
    if (!shown)
        return;
    timer += seconds;
    // With a limit of 4 seconds and a timer at exactly 4.0, the inclusive form leaves now and the
    // other waits for the next update.
    if (atLeast ? timer >= after : timer > after)
        Leave();
}

// --- shoot-out score ---

CShootoutScoreScreen::CShootoutScoreScreen(const char* name) : CStatScreen(name, "SHOOTOUT GROUP") {
    gShootoutScore = this;
    title_ = FindObject("TITLE");
    logos_[0] = FindObject("HOME LOGO");
    logos_[1] = FindObject("AWAY LOGO");
    FindNumbered(*this, rounds_[0], "HOME");
    FindNumbered(*this, rounds_[1], "AWAY");
    // Hide returns at once unless shown is set, so it is set here just to have the freshly loaded
    // package run its script and go to sleep. The other screens but the penalty-kill one do the
    // same.
    shown = true;
    Hide();
}

CShootoutScoreScreen::~CShootoutScoreScreen() {
    // Clears the pointer only while it is still this screen's, so destroying an old screen does
    // not lose a newer one that has already registered itself.
    if (gShootoutScore == this)
        gShootoutScore = nullptr;
}

CShootoutScoreScreen* CShootoutScoreScreen::Get() {
    return gShootoutScore;
}

void CShootoutScoreScreen::Show() {
    // A box that is already up keeps its marks; results that come in meanwhile are drawn the next
    // time it appears.
    if (shown)
        return;
    // Has to come before the loop below, which overwrites the handles of these same two objects.
    // Read on a later Show, they would give whatever marks the previous score left there.
    if (!picturesKept_) {
        // The package's first round pictures are the missed and scored marks.
        missed_ = rounds_[0][0] ? rounds_[0][0]->resourceHandle : 0;
        scored_ = rounds_[1][0] ? rounds_[1][0]->resourceHandle : 0;
        picturesKept_ = true;
    }
    Appear();
    OVERLAY_SetText(title_, OVERLAY_String(479));
    for (int side = 0; side < 2; ++side) {
        OVERLAY_SetImage(logos_[side], OVERLAY_TeamLogo(side));
        for (int round = 0; round < 6; ++round) {
            FEObject* o = rounds_[side][round];
            const std::uint8_t result = SHOOTOUT_GetResult(side, round);
            // A result other than 1 and 2 is stored as 0, which hides the round's object and
            // leaves its picture as it was.
            shown_[side][round] = result == 1 || result == 2 ? result : 0;
            OVERLAY_SetHidden(o, shown_[side][round] == 0);
            if (o && shown_[side][round])
                o->resourceHandle = shown_[side][round] == 1 ? scored_ : missed_;
        }
    }
}

void CShootoutScoreScreen::Update(float seconds) {
    Tick(seconds, 4.0f, false);
}

// --- shoot-out shooters ---

CShootoutLinesScreen::CShootoutLinesScreen(const char* name) : CStatScreen(name, "MENU GROUP") {
    gShootoutLines = this;
    title_ = FindObject("GAME TITLE");
    logos_[0] = FindObject("HOME LOGO");
    logos_[1] = FindObject("AWAY LOGO");
    FindNumbered(*this, players_, "PLAYER");
    shown = true;
    Hide();
}

CShootoutLinesScreen::~CShootoutLinesScreen() {
    if (gShootoutLines == this)
        gShootoutLines = nullptr;
}

CShootoutLinesScreen* CShootoutLinesScreen::Get() {
    return gShootoutLines;
}

void CShootoutLinesScreen::Show() {
    if (shown)
        return;
    Appear();
    OVERLAY_SetText(title_, OVERLAY_String(761));
    for (int team = 0; team < 2; ++team) {
        OVERLAY_SetImage(logos_[team], OVERLAY_TeamLogo(team));
        for (int i = 0; i < 5; ++i) {
            // Team 0's shooters fill the second column.
            char name[kOverlayTextSize];
            OVERLAY_LastName(team, g_GameData.team[team].bytes5[i], name, sizeof name);
            // Team 1 fills entries 0 to 4 and team 0 entries 5 to 9, so team 0's third shooter
            // goes to players_[7].
            OVERLAY_SetText(players_[(team == 0 ? 5 : 0) + i], name);
        }
    }
}

// --- game star ---

CGameStarScreen::CGameStarScreen(const char* name) : CStatScreen(name, "MENU GROUP") {
    gGameStar = this;
    logo_ = FindObject("LOGO");
    FindObject("Group");
    star_ = FindObject("GAME_STAR");
    title_ = FindObject("TITLE");
    number_ = FindObject("PLAYER NUMBER");
    name_ = FindObject("PLAYER NAME");
    titles_[0] = FindObject("GOAL TITLE");
    titles_[1] = FindObject("ASSIST TITLE");
    titles_[2] = FindObject("PLUS MINUS TITLE");
    stats_[0] = FindObject("GOAL STAT");
    stats_[1] = FindObject("ASSIST STAT");
    stats_[2] = FindObject("PLUS MINUS STAT");
    portrait_ = FE_FindObject(name, "PORTRAIT");
    shown = true;
    Hide();
}

CGameStarScreen::~CGameStarScreen() {
    if (gGameStar == this)
        gGameStar = nullptr;
}

CGameStarScreen* CGameStarScreen::Get() {
    return gGameStar;
}

void CGameStarScreen::Show(int team, int player, int which) {
    if (!OVERLAY_ValidPlayer(team, player))
        return;
    // A box that is already up is refilled in place without running its appearing script again,
    // which lets the next star replace the last one.
    if (!shown)
        Appear();
    OVERLAY_RunScript(star_, which == 1 ? "SET SECOND" : which == 2 ? "SET THIRD" : "SET FIRST");
    Fill(team, player);
    OVERLAY_SetText(title_, OVERLAY_String(which == 1 ? 668 : which == 2 ? 669 : 667));
    // Repeated for the refilled box: the new star gets its full four seconds, and Hide again waits
    // two updates.
    appearCount = gOverlayUpdateCount;
    timer = 0;
    star = which;
}

void CGameStarScreen::Fill(int team, int player) {
    OVERLAY_SetImage(logo_, OVERLAY_TeamLogo(team));
    char text[kOverlayTextSize];
    OVERLAY_LastName(team, player, text, sizeof text);
    OVERLAY_SetText(name_, text);
    SetNumber(number_, team, player);
    // Players from 18 on are goalies. Their three columns are goals against, shots against and the
    // save percentage; skaters get goals, assists and plus/minus.
    if (player >= 18) {
        static const int kTitles[3] = {52, 74, 109};
        const std::int32_t l = GameStat(team, player, 4), c = GameStat(team, player, 5);
        for (int i = 0; i < 3; ++i) {
            OVERLAY_RunScript(titles_[i], "SIZE 2");
            OVERLAY_SetText(titles_[i], OVERLAY_String(kTitles[i]));
        }
        OVERLAY_SetFormatted(stats_[0], "%d", int(l));
        OVERLAY_SetFormatted(stats_[1], "%d", int(c));
        // Whole percent, cut and not rounded: 28 shots with 3 goals give 2500 / 28 = 89. No shots
        // show 0 and avoid a division by zero.
        OVERLAY_SetFormatted(stats_[2], "%d", c == 0 ? 0 : int((c - l) * 100 / c));
    } else {
        static const int kTitles[3] = {53, 54, 56};
        for (int i = 0; i < 3; ++i) {
            OVERLAY_RunScript(titles_[i], "SIZE 1");
            OVERLAY_SetText(titles_[i], OVERLAY_String(kTitles[i]));
        }
        OVERLAY_SetFormatted(stats_[0], "%d", int(GameStat(team, player, 1)));
        OVERLAY_SetFormatted(stats_[1], "%d", int(GameStat(team, player, 2)));
        OVERLAY_SetFormatted(stats_[2], "%+d", int(GameStat(team, player, 5)));
    }
    if (portrait_)
        PORTRAIT_Set(team, player, portrait_);
}

void CGameStarScreen::Update(float seconds) {
    Tick(seconds, 4.0f, true);
}

// --- team statistics ---

CTeamStatScreen::CTeamStatScreen(const char* name) : CStatScreen(name, "MENU GROUP") {
    gTeamStat = this;
    title_ = FindObject("TITLE");
    gameTitle_ = FindObject("GAME TITLE");
    logo_ = FindObject("LOGO");
    FindNumbered(*this, titles_, "TITLE");
    FindNumbered(*this, stats_, "STAT");
    shown = true;
    Hide();
}

CTeamStatScreen::~CTeamStatScreen() {
    if (gTeamStat == this)
        gTeamStat = nullptr;
}

CTeamStatScreen* CTeamStatScreen::Get() {
    return gTeamStat;
}

void CTeamStatScreen::Show(int team) {
    if (MasterShown() || shown || (team != 0 && team != 1))
        return;
    Appear();
    OVERLAY_SetText(gameTitle_, OVERLAY_String(45));
    char text[kOverlayTextSize];
    OVERLAY_TeamName(team, text, sizeof text);
    OVERLAY_SetText(title_, text);
    OVERLAY_SetImage(logo_, OVERLAY_TeamLogo(team));
    // The column titles are characters of one string ("W L T OTL").
    const char* letters = OVERLAY_String(904);
    // The length guards the fixed positions used below: a translated string shorter than nine
    // characters gives blanks and is not read past its end.
    const std::size_t n = std::strlen(letters);
    auto at = [&](std::size_t i) { return i < n ? letters[i] : ' '; };
    OVERLAY_SetFormatted(titles_[0], "%c", at(0));
    OVERLAY_SetFormatted(titles_[1], "%c", at(2));
    OVERLAY_SetFormatted(titles_[2], "%c", at(4));
    OVERLAY_SetFormatted(titles_[3], "%c%c%c", at(6), at(7), at(8));
    OVERLAY_SetText(titles_[4], OVERLAY_String(55));
    IOverlaySeasonStats& s = OVERLAY_SeasonStats();
    std::int32_t w = s.Team(team, 0);
    // Adds this game's win once the match is over. The other three columns are shown as the season
    // source gives them.
    if (Decided() && Score(team) > Score(1 - team))
        ++w;
    const std::int32_t l = s.Team(team, 1), t = s.Team(team, 2), o = s.Team(team, 3);
    // The points are worked out from the raised win count, so 10 season wins and one tonight, with
    // 2 ties and 1 overtime loss, show 25 points in a two-point game type.
    const std::int32_t figures[5] = {w, l, t, o, TEAMSTAT_Points(w, t, o, g_GameData.gameType)};
    for (int i = 0; i < 5; ++i)
        OVERLAY_SetFormatted(stats_[i], "%d", int(figures[i]));
}

void CTeamStatScreen::Update(float seconds) {
    if (!shown)
        return;
    // If Hide refuses because the box has just appeared, shown stays true and Tick goes on
    // counting; otherwise Tick finds the box gone and returns.
    if (MasterShown())
        Hide();
    Tick(seconds, 3.5f, false);
}

// --- player statistics ---

CPlayerStatScreen::CPlayerStatScreen(const char* name) : CStatScreen(name, "MENU GROUP") {
    gPlayerStat = this;
    title_ = FindObject("TITLE");
    gameTitle_ = FindObject("GAME TITLE");
    number_ = FindObject("PLAYER NUMBER");
    logo_ = FindObject("LOGO");
    portrait_ = FindObject("PORTRAIT");
    FindNumbered(*this, titles_, "TITLE");
    FindNumbered(*this, stats_, "STAT");
    shown = true;
    Hide();
}

CPlayerStatScreen::~CPlayerStatScreen() {
    if (gPlayerStat == this)
        gPlayerStat = nullptr;
}

CPlayerStatScreen* CPlayerStatScreen::Get() {
    return gPlayerStat;
}

void CPlayerStatScreen::Show(int team, int player, int mode) {
    if (!OVERLAY_ValidPlayer(team, player))
        return;
    // A box for another player is taken down first. If it appeared less than two updates ago Hide
    // does nothing, and Appear simply starts it over with the new player.
    if (shown)
        Hide();
    const bool goalie = player >= 18;
    if (goalie)
        mode = 1;
    Appear();
    char first[kOverlayNameSize], last[kOverlayNameSize];
    OVERLAY_FirstName(team, player, first, sizeof first);
    OVERLAY_LastName(team, player, last, sizeof last);
    OVERLAY_SetFormatted(title_, "%s %s", first, last);
    SetNumber(number_, team, player);
    OVERLAY_SetImage(logo_, OVERLAY_TeamLogo(team));
    static const int kSkaterTitles[5] = {53, 54, 55, 56, 537};
    static const int kGoalieTitles[5] = {94, 220, 106, 109, 105};
    for (int i = 0; i < 5; ++i)
        OVERLAY_SetText(titles_[i], OVERLAY_String((goalie ? kGoalieTitles : kSkaterTitles)[i]));
    OVERLAY_SetText(gameTitle_, OVERLAY_String(goalie ? 692 : 43));
    IOverlaySeasonStats& s = OVERLAY_SeasonStats();
    if (!goalie) {
        std::int32_t g = GameStat(team, player, 1), a = GameStat(team, player, 2),
                     pm = GameStat(team, player, 5), pim = GameStat(team, player, 4);
        // Season figures are added to tonight's, so a skater with 20 season goals and 2 in this
        // game shows 22. Mode 0 leaves the game's figures alone.
        if (mode == 1) {
            g += s.Skater(team, player, 0, 3);
            a += s.Skater(team, player, 0, 4);
            pm += s.Skater(team, player, 0, 8);
            pim += s.Skater(team, player, 0, 7);
        }
        OVERLAY_SetFormatted(stats_[0], "%d", int(g));
        OVERLAY_SetFormatted(stats_[1], "%d", int(a));
        OVERLAY_SetFormatted(stats_[2], "%d", int(g + a));
        OVERLAY_SetFormatted(stats_[3], "%+d", int(pm));
        OVERLAY_SetFormatted(stats_[4], "%d", int(pim));
    } else {
        std::int32_t gp = s.Goalie(team, player, 0, 1), w = s.Goalie(team, player, 0, 8),
                     x = s.Goalie(team, player, 0, 11);
        // Kept in hundredths and shown as the season gives it, without this game: 245 is written
        // as 2.45.
        const std::int32_t gaa = s.Goalie(team, player, 0, 12);
        // This game counts only when it is over and he is the goalie of record, so a goalie who is
        // not gets no game or win added.
        if (Decided() && GameStat(team, player, 6) != 0) {
            ++gp;
            if (Score(team) > Score(1 - team))
                ++w;
            if (GAME_IsShootout())
                ++x;
        }
        // Goals and shots of season and game are summed before dividing, which weights each game
        // by its shots; averaging two percentages would not.
        const float fraction =
            SAVEPCT_Fraction(s.Goalie(team, player, 0, 6) + GameStat(team, player, 4),
                             s.Goalie(team, player, 0, 7) + GameStat(team, player, 5));
        // Cut to thousandths before formatting, since the format alone would round: 3 goals on 28
        // shots are 0.89285 and show as 0.892, not 0.893.
        const int thousandths = int(fraction * 1000.0f);
        OVERLAY_SetFormatted(stats_[0], "%d", int(gp));
        OVERLAY_SetFormatted(stats_[1], "%d", int(w));
        OVERLAY_SetFormatted(stats_[2], "%2.2f", double(gaa) * 0.01);
        OVERLAY_SetFormatted(stats_[3], "%1.3f", double(thousandths) * 0.001);
        OVERLAY_SetFormatted(stats_[4], "%d", int(x));
    }
    if (portrait_)
        PORTRAIT_Set(team, player, portrait_);
}

void CPlayerStatScreen::Update(float seconds) {
    if (!shown)
        return;
    if (MasterShown())
        Hide();
    Tick(seconds, 4.0f, false);
}

void PLAYERSTAT_Show(int team, int player, int mode) {
    // Tested before loading, so the package is not brought in for a box that would be hidden at
    // once.
    if (MasterShown())
        return;
    OVERLAY_Lazy(LAZY_PLAYER_STAT).EnsureLoaded();
    if (CPlayerStatScreen* s = CPlayerStatScreen::Get())
        s->Show(team, player, mode);
}

// --- power play and penalty kill ---

int CPenaltyKillScreen::lastKind = 0;

CPenaltyKillScreen::CPenaltyKillScreen(const char* name) : CStatScreen(name, "MENU GROUP") {
    gPenaltyKill = this;
    logo_ = FindObject("LOGO");
    underlay_ = FindObject("UNDERLAY");
    title_ = FindObject("TITLE");
    fraction_ = FindObject("FRACTION");
    percent_ = FindObject("PERCENT");
    list_ = FindObject("LIST");
    rank_ = FindObject("RANK");
    // This screen starts as not shown and runs no script on loading; the first Show wakes it.
    shown = false;
}

CPenaltyKillScreen::~CPenaltyKillScreen() {
    if (gPenaltyKill == this)
        gPenaltyKill = nullptr;
}

CPenaltyKillScreen* CPenaltyKillScreen::Get() {
    return gPenaltyKill;
}

void CPenaltyKillScreen::Show(int team, int kind) {
    if (shown || (team != 0 && team != 1))
        return;
    const TeamStatsRecord game = TeamRecord(team);
    // A team without a chance of this kind tonight gets no box. The return comes before lastKind
    // is set, so the next spell tries the same kind again.
    if (kind == 0 ? game.powerPlayOpportunities == 0 : game.timesShortHanded == 0)
        return;
    lastKind = kind;
    Appear();
    OVERLAY_RunScript(underlay_, kind == 0 ? "POWERPLAY" : "PENALTYKILL");
    OVERLAY_SetImage(logo_, OVERLAY_TeamLogo(team));
    char text[kOverlayTextSize];
    OVERLAY_TeamName(team, text, sizeof text);
    OVERLAY_SetText(list_, text);
    IOverlaySeasonStats& s = OVERLAY_SeasonStats();
    std::int32_t s1 = 0, s2 = 0;
    int label = 373;
    const int type = g_GameData.gameType;
    // In other modes and in game types 3 to 5 the season parts stay 0, and the box shows this game
    // alone under its own label.
    if (SeasonGame() && type != 3 && type != 4 && type != 5) {
        s1 = s.Team(team, kind == 0 ? 12 : 16);
        s2 = s.Team(team, kind == 0 ? 13 : 17);
        label = 1293;
    }
    std::snprintf(text, sizeof text, "%s - %s", OVERLAY_String(kind == 0 ? 343 : 486),
                  OVERLAY_String(label));
    OVERLAY_SetText(title_, text);
    std::int32_t chances, goals;
    if (kind == 0) {
        chances = s2 + game.powerPlayOpportunities;
        goals = s1 + game.powerPlayGoals;
    } else {
        chances = game.timesShortHanded + s2;
        // For the penalty kill the first figure is the kills, not the goals. 4 times short-handed
        // with 1 goal against tonight, and 50 with 8 in the season, give 54 chances and 54 - 1 - 8
        // = 45 kills, shown as 45/54 and 83%.
        goals = chances - game.powerPlayGoalsAgainst - s1;
    }
    OVERLAY_SetFormatted(fraction_, "%d/%d", int(goals), int(chances));
    OVERLAY_SetFormatted(percent_, "%d%c", int(goals * 100 / (chances ? chances : 1)), '%');
    // Rank 0 is unknown and leaves the text empty. Ranks 1 to 29 put their ordinal into the
    // sentence, others the plain number, so 30 appears as "30".
    const std::int32_t r = s.Team(team, kind == 0 ? 21 : 22);
    if (r == 0) {
        OVERLAY_SetText(rank_, "");
    } else if (ORDINAL_StringId(r) >= 0) {
        const StrArg ordinal = STR_text(OVERLAY_String(ORDINAL_StringId(r)));
        STR_format(text, sizeof text, OVERLAY_String(1167), &ordinal, 1);
        OVERLAY_SetText(rank_, text);
    } else {
        char number[16];
        std::snprintf(number, sizeof number, "%d", int(r));
        const StrArg rank = STR_text(number);
        STR_format(text, sizeof text, OVERLAY_String(1167), &rank, 1);
        OVERLAY_SetText(rank_, text);
    }
}

// Counts for itself and does not go through Tick. The timer keeps its value after the leave; the
// next Appear sets it back to 0.
void CPenaltyKillScreen::Update(float seconds) {
    if (!shown)
        return;
    timer += seconds;
    if (timer >= 4.0f) {
        OVERLAY_RunScript(group_, "LEAVE");
        shown = false;
    }
}

// Unlike Hide it has no two-update guard, so it also takes down a box that has only just appeared.
void CPenaltyKillScreen::HideNow() {
    if (!shown)
        return;
    OVERLAY_RunScript(group_, "HIDE");
    shown = false;
    OVERLAY_SetAsleep(Package(), true);
}

void PENALTYKILL_Show(int team, int kind) {
    OVERLAY_Lazy(LAZY_PENALTY_KILL).EnsureLoaded();
    if (CPenaltyKillScreen* s = CPenaltyKillScreen::Get())
        s->Show(team, kind);
}

// Leaves the state as at program start: the first spell needs even strength before it, and the
// first box is a penalty kill.
void PENALTYKILL_Reset() {
    gPenaltyKillDone = true;
    CPenaltyKillScreen::lastKind = 0;
}

void PENALTYKILL_OnEvent0() {
    const Coach* a = COACH_Get(0);
    const Coach* b = COACH_Get(1);
    // Even strength, or a missing coach, arms the panel for the next uneven spell.
    if (!a || !b || a->skatersAllowed == b->skatersAllowed) {
        gPenaltyKillDone = false;
        return;
    }
    if (gPenaltyKillDone)
        return;
    // Set before showing, so the spell's one try is used up even when Show declines because the
    // team has no such chance on record.
    gPenaltyKillDone = true;
    // The kinds alternate. With five skaters for team 0 and four for team 1, the first spell shows
    // team 1's penalty kill and the next one team 0's power play.
    if (CPenaltyKillScreen::lastKind == 1)
        PENALTYKILL_Show(a->skatersAllowed > b->skatersAllowed ? 0 : 1, 0);
    else
        PENALTYKILL_Show(a->skatersAllowed < b->skatersAllowed ? 0 : 1, 1);
}

void PENALTYKILL_OnEvent1() {
    // Moves the timer near its end, so the box leaves after another half second and is not cut off
    // at once.
    if (CPenaltyKillScreen* s = CPenaltyKillScreen::Get(); s && s->shown)
        s->timer = 3.5f;
}

namespace {
void OnEvent0(const MatchEvent*) {
    PENALTYKILL_OnEvent0();
}
void OnEvent1(const MatchEvent*) {
    PENALTYKILL_OnEvent1();
}
} // namespace

void PENALTYKILL_Subscribe(bool on) {
    // Dropping both handlers first keeps repeated calls with true from registering them twice.
    ZRVBC_Unsubscribe(0, OnEvent0);
    ZRVBC_Unsubscribe(1, OnEvent1);
    if (!on)
        return;
    ZRVBC_Subscribe(0, OnEvent0);
    ZRVBC_Subscribe(1, OnEvent1);
}
