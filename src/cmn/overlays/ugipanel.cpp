/*
 * Fills one shared info panel with the text of a caption and, for goals, injuries, penalties and
 * player info, passes the same facts to the master overlay screen when it exists. A caption first
 * checks its player, then calls UGI_Begin to reset the panel, then sets the header, title and
 * lines, so a rejected player leaves the previous caption as it was. A goal event arrives through
 * OnGoal, which decodes the record, fills the caption and queues an overlay event. Game goals and
 * assists are not stored here but recounted from the game log on each request.
 */
#include "cmn/overlays/ugipanel.h"

#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/events/eventrecords.h"
#include "cmn/ai/match/injury.h"
#include "cmn/ai/matchstate.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/overlays/clockscreen.h"
#include "cmn/overlays/masteroverlay.h"
#include "cmn/overlays/overlaymgr.h"
#include "cmn/overlays/overlaytext.h"
#include "cmn/overlays/statscreens.h"
#include "lib/platform/memory/mem.h"
#include "lib/platform/text/wordapi.h"

#include <cstddef>
#include <cstring>

namespace {

UGIPanel gPanel;

// Drops each "%" and keeps the character after it, cut to the field.
void CopyDroppingPercent(char (&out)[64], const char* text) {
    // The bound keeps one byte free for the terminator, so at most 63 characters are copied. "50%%
    // up" becomes "50% up", and a null text gives an empty field.
    std::size_t n = 0;
    for (const char* c = text ? text : ""; *c && n + 1 < sizeof out; ++c) {
        if (*c == '%') {
            // A "%" as the last character ends the copy here; otherwise the loop's own step would
            // move past the terminator.
            if (!*++c)
                break;
        }
        out[n++] = *c;
    }
    out[n] = '\0';
}

void Clear(char (&field)[64]) {
    field[0] = '\0';
}

// A team has players 0 to 19, and the last two, 18 and 19, are its goalies.
bool IsGoalie(int player) {
    return player >= 18;
}

struct ScoringEntry {
    int team, scorer, assist1, assist2;
};

// Calls f for the log entries that record a goal, in log order. The count is capped at 256, so a
// larger logCount does not lengthen the walk.
template <class F> void ForEachScoringEntry(F f) {
    const int count = g_GameData.logCount < 256 ? g_GameData.logCount : 256;
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* b = g_GameData.log[i].bytes;
        // Bit 0x20 of byte 3 marks a scoring entry. Bytes 4 to 7 are then the team, scorer and two
        // assists, where 0xFF stands for no assist and becomes -1.
        if (b[3] & 0x20)
            f(ScoringEntry{b[4], b[5], b[6] == 0xFF ? -1 : b[6], b[7] == 0xFF ? -1 : b[7]});
    }
}

void OnGoal(const MatchEvent* e) {
    if (!e->args || !COverlayManager::Exists())
        return;
    // Copied out of the event's untyped arguments, so the record's alignment there does not
    // matter.
    GoalRecord g;
    std::memcpy(&g, e->args, sizeof g);
    // Shoot-out goals and goals not flagged for announcement get no caption.
    if (!g.announce || g.shootout)
        return;
    const int team = g.team & 1;
    // Handles 0 to 39 cover two teams of 20: handle 27 gives index 7. Anything outside becomes -1,
    // which means no player to UGI_ShowGoal. The team is taken from the record, not from the
    // handle.
    auto index = [](std::int32_t h) { return h >= 0 && h < 40 ? int(h % 20) : -1; };
    // Bit 2, the empty net, is passed along, but UGI_ShowGoal masks with 3 and chooses its title
    // from the lower two bits.
    const int kind = (g.powerplay ? 1 : 0) | (g.shorthanded ? 2 : 0) | (g.emptynet ? 4 : 0);
    // The caption is filled before the event is queued, so the panel already describes this goal
    // when the overlay reacts.
    UGI_ShowGoal(team, index(g.scorer), index(g.assist1), index(g.assist2), kind, g.secondsleft);
    COverlayManager::Get().QueueEvent(31, 0, 0);
}

} // namespace

UGIPanel* UGIMAN_GetActiveMenu() {
    return gPanel.open ? &gPanel : nullptr;
}

UGIPanel* UGI_GetPanel() {
    return &gPanel;
}

void UGI_SetOpen(bool open) {
    gPanel.open = open ? 1 : 0;
}

void UGIMAN_PollSelection(std::int32_t* selection, std::int32_t* value) {
    if (selection)
        *selection = -1;
    if (value)
        *value = -1;
}

// Starts a new caption by resetting who it is about and opening the panel. With clear false the
// old header, title and lines stay until the caller overwrites them.
void UGI_Begin(int kind, int team, int player, bool clear) {
    gPanel.kind = kind;
    gPanel.team = team;
    gPanel.player = player;
    if (clear) {
        Clear(gPanel.header);
        Clear(gPanel.title);
        for (auto& line : gPanel.lines)
            Clear(line);
    }
    // The menus' drawing made it from the memory layer; a new panel draws
    // afresh.
    if (gPanel.ownedBuffer)
        MEM_freebuffer(gPanel.ownedBuffer);
    // Cleared after the free, so the next call does not free the same buffer again.
    gPanel.ownedBuffer = nullptr;
    gPanel.open = 1;
    // Player -1 gives 2 (team), 0 to 17 give 1 (skater) and 18 or more give 0 (goalie).
    gPanel.mode = player == -1 ? 2 : player < 18 ? 1 : 0;
}

// Player -1 puts the team's name in the header; any other value is taken as a player index, which
// the captions check before calling.
void UGI_SetHeader(int team, int player) {
    char name[kOverlayTextSize];
    if (player == -1) {
        OVERLAY_TeamName(team, name, sizeof name);
        std::snprintf(gPanel.header, sizeof gPanel.header, "%s", name);
        return;
    }
    char first[kOverlayNameSize], last[kOverlayNameSize];
    OVERLAY_FirstName(team, player, first, sizeof first);
    OVERLAY_LastName(team, player, last, sizeof last);
    // Gives "#27 First Last", or the number without "#" in language 3.
    std::snprintf(gPanel.header, sizeof gPanel.header, "%s%d %s %s",
                  WORDAPI_getlanguage() == 3 ? "" : "#", OVERLAY_PlayerNumber(team, player), first,
                  last);
}

void UGI_SetTitle(const char* text) {
    CopyDroppingPercent(gPanel.title, text);
}

void UGI_SetLine(const char* text, int index) {
    if (index >= 0 && index < 6)
        CopyDroppingPercent(gPanel.lines[index], text);
}

int UGI_GameGoals(int team, int player) {
    int goals = 0;
    ForEachScoringEntry(
        [&](const ScoringEntry& s) { goals += s.team == team && s.scorer == player; });
    return goals;
}

// An entry adds at most one, as the two assist fields are joined by an or.
int UGI_GameAssists(int team, int player) {
    int assists = 0;
    ForEachScoringEntry([&](const ScoringEntry& s) {
        assists += s.team == team && (s.assist1 == player || s.assist2 == player);
    });
    return assists;
}

void UGI_ShowPlayerInfo(int team, int player) {
    if (!OVERLAY_ValidPlayer(team, player))
        return;
    // The player is checked before this call, because UGI_Begin would already wipe the caption on
    // show.
    UGI_Begin(2, team, player, true);
    UGI_SetHeader(team, player);
    UGI_SetTitle(OVERLAY_String(529));
    UGI_SetLine(OVERLAY_String(781), 0);
    if (CMasterOverlayScreen* m = CMasterOverlayScreen::Get())
        m->ShowPlayerInfo(team, player, -1, -1);
}

void UGI_ShowPenalty(int team, int player, int offence, int reason) {
    if (!OVERLAY_ValidPlayer(team, player))
        return;
    UGI_Begin(2, team, player, true);
    UGI_SetHeader(team, player);
    UGI_SetTitle(OVERLAY_String(802));
    char text[kOverlayTextSize];
    // The string numbers are offsets: reason 2 picks string 783 and offence 5 picks 789. Reasons 0
    // to 2 fill the range below 784, where the offences begin; a larger reason would read an
    // offence's text.
    STR_format(text, sizeof text, OVERLAY_CheckedString(781 + reason), nullptr, 0);
    UGI_SetLine(text, 0);
    STR_format(text, sizeof text, OVERLAY_CheckedString(784 + offence), nullptr, 0);
    UGI_SetLine(text, 3);
    if (CMasterOverlayScreen* m = CMasterOverlayScreen::Get())
        m->ShowPlayerInfo(team, player, offence, reason);
}

void UGI_ShowVersus(int team, int player, int goalie) {
    // The goalie is an index in the opposing team: a shooter of team 0 meets a goalie of team 1.
    // Both must be valid before the panel is touched.
    if (!OVERLAY_ValidPlayer(team, player) || !OVERLAY_ValidPlayer(1 - team, goalie))
        return;
    UGI_Begin(2, team, player, true);
    UGI_SetHeader(team, player);
    UGI_SetTitle(OVERLAY_String(13));
    char shooter[kOverlayTextSize], keeper[kOverlayTextSize], text[kOverlayTextSize];
    OVERLAY_LastName(team, player, shooter, sizeof shooter);
    OVERLAY_LastName(1 - team, goalie, keeper, sizeof keeper);
    // The order matters to string 1073: the shooter is its first argument and the goalie its
    // second. This caption fills the panel alone, not the master overlay.
    const StrArg names[2] = {STR_text(shooter), STR_text(keeper)};
    STR_format(text, sizeof text, OVERLAY_String(1073), names, 2);
    UGI_SetLine(text, 0);
}

void UGI_ShowGoal(int team, int scorer, int assist1, int assist2, int goalType,
                  std::int32_t clockSeconds) {
    if (!OVERLAY_ValidPlayer(team, scorer))
        return;
    // May be null. The panel is filled either way, and each use of the master overlay below tests
    // it.
    CMasterOverlayScreen* m = CMasterOverlayScreen::Get();
    UGI_Begin(0, team, scorer, true);
    UGI_SetHeader(team, scorer);
    // The game log holds this goal already: its count is this goal's number.
    const int count = UGI_GameGoals(team, scorer);
    char first[kOverlayNameSize], last[kOverlayNameSize], text[kOverlayTextSize];
    OVERLAY_FirstName(team, scorer, first, sizeof first);
    OVERLAY_LastName(team, scorer, last, sizeof last);
    // The number is added from the second goal on, as in "First Last (2)".
    if (count > 1)
        std::snprintf(text, sizeof text, "%s %s (%d)", first, last, count);
    else
        std::snprintf(text, sizeof text, "%s %s", first, last);
    if (m) {
        m->SetNumber(OVERLAY_PlayerNumber(team, scorer));
        m->SetLine(1, text);
    }
    // Indexed by the low two bits of goalType. With both set (3) there is no title, and the -1
    // must be caught before it is used as a string number.
    static const int kTitles[4] = {207, 205, 206, -1};
    const char* title = kTitles[goalType & 3] < 0 ? "" : OVERLAY_String(kTitles[goalType & 3]);
    // The third, sixth, ninth goal and so on replaces the title chosen from the goal's kind.
    if (count > 0 && count % 3 == 0)
        title = OVERLAY_String(1009);
    UGI_SetTitle(title);
    if (m)
        m->SetHeadline(title);
    // The assists.
    auto initialAndName = [&](int player, char* out, std::size_t size) {
        char f[kOverlayNameSize], l[kOverlayNameSize];
        OVERLAY_FirstName(team, player, f, sizeof f);
        OVERLAY_LastName(team, player, l, sizeof l);
        std::snprintf(out, size, "%c. %s", f[0], l);
    };
    const bool has1 = OVERLAY_ValidPlayer(team, assist1), has2 = OVERLAY_ValidPlayer(team, assist2);
    char second[kOverlayTextSize] = "";
    // With no valid assist the line is string 208. With one, that player takes the first line
    // whichever field held him: assist1 = -1 and assist2 = 7 put player 7 there and leave the
    // second line empty. With two, the second name reaches the master overlay but not the panel.
    if (!has1 && !has2) {
        std::snprintf(text, sizeof text, "%s", OVERLAY_String(208));
    } else {
        initialAndName(has1 ? assist1 : assist2, text, sizeof text);
        if (has1 && has2)
            initialAndName(assist2, second, sizeof second);
    }
    UGI_SetLine(text, 0);
    if (m) {
        m->SetLine(2, text);
        m->SetLine(3, second);
    }
    // The goal time.
    OVERLAY_GoalTimeText(clockSeconds, text, sizeof text);
    UGI_SetLine(text, 3);
    if (m)
        m->SetGoalTime(clockSeconds);
    // The totals: the league's figures before the game (this season's in a
    // season game outside the shoot-out, else the career's; a goalie's
    // assists and his career none) and the game's.
    const int assists = UGI_GameAssists(team, scorer);
    IOverlaySeasonStats& stats = OVERLAY_SeasonStats();
    const bool season = g_GameData.gameMode >= 3 && !GAME_IsShootout();
    const bool goalie = scorer >= 18;
    std::int32_t seasonGoals = 0, seasonAssists = 0;
    if (season) {
        // The third argument selects season (0) or career (1), and the fourth goals (3) or assists
        // (4).
        seasonGoals = goalie ? stats.Goalie(team, scorer, 0, 3) : stats.Skater(team, scorer, 0, 3);
        seasonAssists = goalie ? 0 : stats.Skater(team, scorer, 0, 4);
    } else if (!goalie) {
        seasonGoals = stats.Skater(team, scorer, 1, 3);
        seasonAssists = stats.Skater(team, scorer, 1, 4);
    }
    // The log already includes this goal, so 12 season goals before the game and a count of 2 show
    // 14, with nothing added for the current one. Outside a season, four zeros leave the text
    // blank; in a season zeros are printed.
    if (!season && count == 0 && assists == 0 && seasonGoals == 0 && seasonAssists == 0)
        text[0] = '\0';
    else
        std::snprintf(text, sizeof text, "%i %s - %i %s", int(seasonGoals + count),
                      OVERLAY_String(53), int(seasonAssists + assists), OVERLAY_String(54));
    // Show comes after all the fields are set, so the screen does not start with the last
    // caption's values.
    if (m) {
        m->SetTotals(text);
        m->SetLogo(team);
        m->SetPortrait(team, scorer);
        m->Show();
    }
}

void UGI_ShowInjury(int index) {
    InjuryCaptionRecord r;
    if (index < 0 || index >= INJURY_CaptionCount() || !INJURY_CaptionRecord(index, &r) ||
        !OVERLAY_ValidPlayer(r.team, r.player))
        return;
    // The type selects the sentence that the injury's name is put into. An unknown type returns
    // before UGI_Begin, so the current caption survives.
    int format = -1;
    switch (r.type) {
    case 2:
        format = 661;
        break;
    case 4:
        format = 662;
        break;
    case 8:
        format = 663;
        break;
    case 16:
        format = 444;
        break;
    default:
        return;
    }
    UGI_Begin(2, r.team, r.player, true);
    UGI_SetHeader(r.team, r.player);
    const char* title = OVERLAY_String(152);
    UGI_SetTitle(title);
    char first[kOverlayNameSize], last[kOverlayNameSize], text[kOverlayTextSize];
    OVERLAY_FirstName(r.team, r.player, first, sizeof first);
    OVERLAY_LastName(r.team, r.player, last, sizeof last);
    // The code is a string number raised by 20: code 120 reads string 100.
    const StrArg what[1] = {STR_text(OVERLAY_CheckedString(r.code - 20))};
    STR_format(text, sizeof text, OVERLAY_CheckedString(format), what, 1);
    UGI_SetLine(text, 0);
    CMasterOverlayScreen* m = CMasterOverlayScreen::Get();
    if (m) {
        char name[kOverlayTextSize];
        std::snprintf(name, sizeof name, "%s %s", first, last);
        m->SetLine(1, name);
        m->SetNumber(OVERLAY_PlayerNumber(r.team, r.player));
        m->SetPortrait(r.team, r.player);
        m->SetLogo(r.team);
        // This is the match clock at the moment the caption is made, not a time from the injury
        // record.
        m->SetGoalTime(MATCH().secondsleft);
        m->SetHeadline(title);
        m->SetLine(2, text);
        // Emptied explicitly, because a goal caption may have left its second assist on this line.
        m->SetLine(3, "");
        m->ShowLong();
    }
    if (r.second != 255 && OVERLAY_ValidPlayer(r.team, r.second)) {
        char f2[kOverlayNameSize], l2[kOverlayNameSize];
        OVERLAY_FirstName(r.team, r.second, f2, sizeof f2);
        OVERLAY_LastName(r.team, r.second, l2, sizeof l2);
        std::snprintf(text, sizeof text, "%s %s %s", OVERLAY_CheckedString(666), f2, l2);
        UGI_SetLine(text, 3);
    }
}

void UGI_ShowPlayerStats(int team, int player, int star) {
    if (!OVERLAY_ValidPlayer(team, player))
        return;
    UGI_Begin(2, team, player, true);
    UGI_SetHeader(team, player);
    // Consecutive strings from 667 on hold the titles, so star 1 picks 668.
    UGI_SetTitle(OVERLAY_CheckedString(667 + star));
    char text[kOverlayTextSize];
    const GamePlayerStats& s = g_GameData.playerStats[team][player];
    if (IsGoalie(player)) {
        // The saves word and the goals against.
        const int saves = s.goals | (s.assists << 8);
        UGI_SetLine(OVERLAY_String(266), 0);
        UGI_SetLine(OVERLAY_String(1075), 1);
        std::snprintf(text, sizeof text, "%d", int(s.goalsAgainst));
        UGI_SetLine(text, 3);
        std::snprintf(text, sizeof text, "%d", saves);
        UGI_SetLine(text, 4);
        return;
    }
    UGI_SetLine(OVERLAY_String(272), 0);
    UGI_SetLine(OVERLAY_String(273), 1);
    UGI_SetLine(OVERLAY_String(275), 2);
    // Goals and assists come from the log, like those of the goal caption, while the plus-minus
    // comes from the player's record.
    std::snprintf(text, sizeof text, "%d", UGI_GameGoals(team, player));
    UGI_SetLine(text, 3);
    std::snprintf(text, sizeof text, "%d", UGI_GameAssists(team, player));
    UGI_SetLine(text, 4);
    std::snprintf(text, sizeof text, "%d", int(s.plusMinus));
    UGI_SetLine(text, 5);
}

void UGI_ShowStarStats(int team, int player, int star) {
    // The stars' match events are raised by the match where it decides them.
    UGI_ShowPlayerStats(team, player, star);
    COverlayManager::Get().QueueEvent(31, 0, 0);
}

void UGI_Subscribe(bool on) {
    // Dropping the handler first keeps a repeated call with on set from subscribing it twice.
    ZRVBC_Unsubscribe(EV_GOAL, OnGoal);
    if (on)
        ZRVBC_Subscribe(EV_GOAL, OnGoal);
}
