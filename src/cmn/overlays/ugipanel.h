// The info panel's description and the captions that fill it: what the
// caption shown in slot 3 says. Each caption fills the master overlay and
// the panel at once; the in-game menus draw the panel while it is open.
// The captions only read the match: a goal reaches them as match event 22,
// the stoppage items as the overlays' cues.
#pragma once

#include <cstdint>

struct UGIPanel {
    std::int32_t kind = 2;    // 0 goal, 2 any other caption
    std::int32_t team = 0;    // 0 or 1
    std::int32_t player = -1; // player index, -1 the team itself
    char header[64] = {};
    char title[64] = {};
    char lines[6][64] = {}; // a line is filled when its first character is not NUL
    void* ownedBuffer = nullptr;
    std::int32_t mode = 2; // 2 team, 1 skater, 0 goalie
    std::uint8_t open = 0;
};

// The description while it is open, else null.
UGIPanel* UGIMAN_GetActiveMenu();
UGIPanel* UGI_GetPanel();
void UGI_SetOpen(bool open);
// Writes -1 to both: the panel offers no selection.
void UGIMAN_PollSelection(std::int32_t* selection, std::int32_t* value);

void UGI_Begin(int kind, int team, int player, bool clear);
void UGI_SetHeader(int team, int player);
// Copies the text, dropping each "%" and keeping the character after it.
void UGI_SetTitle(const char* text);
void UGI_SetLine(const char* text, int index);

// The captions (team 0 or 1, players 0..19; anything else shows nothing).
void UGI_ShowPlayerInfo(int team, int player);
void UGI_ShowPenalty(int team, int player, int offence, int reason);
void UGI_ShowVersus(int team, int player, int goalie);
// goalType bits 0-1 the kind (0 even, 1 power play, 2 short-handed);
// clockSeconds the seconds left in the period at the goal.
void UGI_ShowGoal(int team, int scorer, int assist1, int assist2, int goalType,
                  std::int32_t clockSeconds);
void UGI_ShowPlayerStats(int team, int player, int star);
// The match's injury record `index`: nothing for an index past its records,
// a type other than 2, 4, 8 or 16, or a player outside the team.
void UGI_ShowInjury(int index);
void UGI_ShowStarStats(int team, int player, int star);

// The goals and assists of the player in this game so far, from the game
// log's scoring entries.
int UGI_GameGoals(int team, int player);
int UGI_GameAssists(int team, int player);

// Subscribes (or drops) the captions' match events: the goal.
void UGI_Subscribe(bool on);
