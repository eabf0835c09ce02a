// The commentary's handlers of numbered match events: the play-by-play of
// live play, of goals, stoppages and the game's flow, and the rink
// announcer. They are presentation: they read the event's record and the
// match, queue lines and draw only the presentation generator, so a match
// with or without them plays the same. The audio's match init subscribes
// them once the match's broadcaster exists; its end removes them.
#pragma once

#include <cstdint>

struct MatchEvent;

// Subscribes every handler (false without a broadcaster); removes them.
bool PBP_SubscribeHandlers();
void PBP_UnsubscribeHandlers();
// The handlers' memory afresh: at gameplay start, and after a snapshot
// restore (which also clears the audio manager's commentary state).
void PBP_ResetHandlerState();
void PBP_ResetAfterRestore();

// Live play.
void PBP_OnEvent2(const MatchEvent* e);
void PBP_OnEvent18(const MatchEvent* e);
void PBP_OnEvent21(const MatchEvent* e);
void PBP_OnClockMark(const MatchEvent* e);
void PBP_OnEvent25(const MatchEvent* e);
void PBP_OnLineChange(const MatchEvent* e);
void PBP_OnEvent29(const MatchEvent* e);
void PBP_OnEvent30(const MatchEvent* e);
void PBP_OnEvent31(const MatchEvent* e);
void PBP_OnEvent34(const MatchEvent* e);
void PBP_OnEvent35(const MatchEvent* e);
void PBP_OnEvent36(const MatchEvent* e);
void PBP_OnEvent38(const MatchEvent* e);
void PBP_OnEvent40(const MatchEvent* e);
void PBP_OnGoaliePulled(const MatchEvent* e);
void PBP_OnPowerPlayMark(const MatchEvent* e);
void PBP_OnPass(const MatchEvent* e);
void PBP_OnShot(const MatchEvent* e);
void PBP_OnEvent59(const MatchEvent* e);
void PBP_OnEvent66(const MatchEvent* e);
void PBP_OnEvent73(const MatchEvent* e);
void PBP_OnEvent74(const MatchEvent* e);
void PBP_OnEvent75(const MatchEvent* e);
void PBP_OnEvent83(const MatchEvent* e);
void PBP_OnSave(const MatchEvent* e);
void PBP_OnEvent90(const MatchEvent* e);
void PBP_OnEvent95(const MatchEvent* e);
void PBP_OnEvent46(const MatchEvent* e);
// A shot off the net (41) and a dump-in (42): a line 100 ticks later when
// the puck lies loose near the net the shooter attacks.
void PBP_OnEvent41(const MatchEvent* e);
void PBP_OnEvent42(const MatchEvent* e);
// Line 78 after a save: the save's flags (as line 4 took them) and values.
void PBP_SaySaveDetail(std::int32_t flags, std::int32_t shooterValue, std::int32_t saveValue);

// Goals, stoppages and the game's flow.
void PBP_OnFaceoff(const MatchEvent* e);
void PBP_OnGameStart(const MatchEvent* e);
void PBP_OnGoal(const MatchEvent* e);
void PBP_OnEvent32(const MatchEvent* e);
void PBP_OnStoppage(const MatchEvent* e);
void PBP_OnFightStart(const MatchEvent* e);
void PBP_OnFightEnd(const MatchEvent* e);
void PBP_OnEvent89(const MatchEvent* e);
// Line 30 of a fighter and his opponent: 33 while play is stopped, 43 in play.
void PBP_OnEvent33(const MatchEvent* e);
void PBP_OnEvent43(const MatchEvent* e);
void PBP_OnEvent101(const MatchEvent* e);
// The tutorial's lesson lines, which the lesson step's stream hold lets
// through (215 for a tip or a hint, 214 for a completion).
void PBP_OnTutorialStep11(const MatchEvent* e);
void PBP_OnTutorialStep12(const MatchEvent* e);
void PBP_OnTutorialStep13(const MatchEvent* e);
// Line 200 at the game's end (the story's summary cue).
void PBP_SayGameSummary();
// Line 205 of a team (the overlays), with line 243 of its streak in a
// league season game.
void PBP_SayLine205(std::int32_t value, std::int32_t team);
// A once-a-game line: with team -1 one of the two general lines (score or
// clock), else line 76 of the player in that slot, at most once a game.
void PBP_SayOncePerGameLine(std::int32_t team, std::int32_t slot);
// The trait bits of line 76 for a player handle.
std::int32_t PBP_GetPlayerTraitBits(std::int32_t handle);

// The league game's season lines of team 0 (said at the first face-offs).
void PBP_SaySeasonLine237(std::int32_t team);
void PBP_SaySeasonLine242(std::int32_t team);
void PBP_SaySeasonLine239(std::int32_t team);
void PBP_SaySeasonLine245(std::int32_t team);
void PBP_SaySeasonLine240(std::int32_t team);
void PBP_SaySeasonLine244(std::int32_t team);
// 1..3 -> 1, 4..6 -> 2, 7..9 -> 4, 10 -> 8, else 0.
std::int32_t PBP_StreakCode(std::int32_t n);
// >= 0.75 -> 1, > 0.6 -> 2, > 0.45 -> 4, > 0.35 -> 8, else 16.
std::int32_t PBP_RatioCode(float r);
// 1 -> 1, 2..10 -> 2, 11..20 -> 4, 21..29 -> 8, else 16.
std::int32_t PBP_RankCode(std::int32_t rank);
// A league season game: league type 1 and game mode 4.
bool PBP_IsLeagueSeasonGame();
struct GoalRecord;
// Line 77 of a goal (the record as the goal handler copied it).
void PBP_SayGoalDetail(GoalRecord& goal);
// Line 162 at the face-off after a goal.
void PBP_SayScoreRecap();
// Line 201 between periods, unless the game is decided.
void PBP_SayPeriodSummary();
// The crowd and line 68 when a paused match resumes.
void PBP_SayResumeLine();
// The story's and the replay director's lines.
// The bit of an infraction kind 0..45 (0 past the table).
std::int32_t PBP_InfractionBit(std::int32_t kind);
// Line 158 of a replayed penalty's kind (8192 for a kind it does not name).
void PBP_SayPenaltyKind(std::int32_t kind);
// Line 7 (and 163 with colour) of a penalty's record (event 49's 72 bytes).
void PBP_SayStoryLine7(const std::uint8_t* record, std::int32_t length);
// Line 167 of a replayed save's shooter, against the latest goal.
void PBP_SayLine167(std::int32_t shooter, const GoalRecord& latest);
// Line 202 of a replayed injury's player and his team's penalty state.
void PBP_SayStoryLine202(std::int32_t handle);
// Line 208: a player's count (goals, points) as a bit, heard at once.
void PBP_SayStoryLine208(std::int32_t count, std::int32_t handle);
// The penalties of the match's penalty list summed up (line 8, 210, 211 or
// 212, then 160), each heard at once; the next face-off then tells strength.
void PBP_SayPenaltySummary();
// Line 25: the skaters on the ice against those before the summed-up penalties.
void PBP_SayStrength();
// True once after a penalty summary was said (the flag is cleared).
bool PBP_TakeStrengthPending();
// 1 or 2 as the last goal detail wrote it, 0 before any.
std::int32_t PBP_GetRecapKind();
// 1 above 184, 2 below 20, 4 below 76.8, else 8.
std::int32_t PBP_GetPuckHeightCode(float height);

// A presentation task: run once, delay platform ticks from now, by the
// audio's own service (not the shared periodic tasks, whose slots the
// match's own tasks need); true when done.
using PbpTask = std::int32_t (*)();
void PBP_Delay(PbpTask task, std::int32_t delay);
void PBP_ServiceDelayed();

// The pass line of a passer and a receiver (handles): at most one per 100
// ticks.
void PBP_SayPassLine(std::int32_t first, std::int32_t second);
// The pass play's codes: distance, receiver and passer words.
struct PassPlayCodes {
    std::int32_t distance = 1;
    std::int32_t second = 0x80000;
    std::int32_t first = 128;
};
PassPlayCodes PBP_ClassifyPassPlay(std::int32_t first, std::int32_t second, std::int32_t style);

// The rule and penalty calls (lines 0x8000..0x8008 of the player-name
// bank), heard at once; while play is stopped only 0x8005 and 0x8008.
void RINKSPEECH_RuleCall(std::int32_t line, std::int32_t value);

// The rink announcer and the local-language announcer.
void RINKSPEECH_OnEvent20(const MatchEvent* e);
void RINKSPEECH_OnGoal(const MatchEvent* e);
void RINKSPEECH_OnEvent52(const MatchEvent* e);
void RINKSPEECH_OnEvent61(const MatchEvent* e);
void RINKSPEECH_OnEvent70(const MatchEvent* e);
void RINKSPEECH_OnEvent71(const MatchEvent* e);
void RINKSPEECH_OnPenalty(const MatchEvent* e);
void RINKSPEECH_OnPeriodEnd(const MatchEvent* e);
void RINKSPEECH_OnEvent92(const MatchEvent* e);
void PBP_OnGameEnd(const MatchEvent* e);
void RINKSPEECH_SayPeriodEnd();
// The phrase key of an infraction code (21..45) and its severity word; -1
// for none or a key the rink index does not have.
std::int32_t RINKSPEECH_PenaltyPhrase(std::int32_t code, std::int32_t severity);
// One pass: a -1 followed by a key takes the key's place.
void RINKSPEECH_CompactPhrases(std::int32_t (&phrase)[5]);
// The goal lines 0xE001 and 0xE018: team key, count, kind, strength, then
// number and name key of the scorer and the two assistants.
void RINKSPEECH_RequestGoalLine(const std::int32_t (&args)[10]);
void RINKSPEECH_RequestGoalLineAlt(const std::int32_t (&args)[10]);
// Local line 8264 with six words; the caller services the local channel.
void LOCSPEECH_RequestStoryLine(const std::int32_t (&words)[6]);
