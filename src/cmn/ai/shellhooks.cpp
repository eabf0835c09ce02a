/*
 * Joins the shell to the match through two hook tables and one services object, which
 * GAMEFLOW_InstallShellHooks hands over and GAMEFLOW_RemoveShellHooks takes back. Controller
 * commands arrive through the hooks and end up in g_GameData, the game options or the practice
 * code. The engine drives the match by operation codes: init steps prepare what a match needs,
 * StartGameplay resets and arms it, the tick operations advance it, and StopGameplay tears it
 * down. Operations and questions with no case of their own go on to ShellEngineServices.
 */
#include "cmn/ai/shellhooks.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/match/clock.h"
#include "cmn/ai/match/ctrlassign.h"
#include "cmn/ai/match/fight.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/match/matchend.h"
#include "cmn/ai/match/puckplay.h"
#include "cmn/ai/match/rules.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/rink.h"
#include "cmn/ai/snapshot/milestone.h"
#include "cmn/ai/tutorial/lessonmgr.h"
#include "cmn/ai/tutorial/practice.h"
#include "cmn/game/quit.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameprefs.h"
#include "cmn/gameinterface/savedgames.h"
#include "cmn/shell/ctrlqueue.h"
#include "cmn/shell/userlog.h"
#include "lib/platform/core/lebytes.h"

#include <bit>
#include <cstddef>
#include <cstring>

namespace {

// Built once by a lambda that is called on the spot, so the table can be const although it is
// filled field by field.
const CtrlGameHooks kCtrlHooks = [] {
    CtrlGameHooks h{};
    h.optionword = GAMEOPT_SetWord;
    // Slots side x 6 .. side x 6 + 5 of the set-up's active-slot mask.
    h.sidecontrollers = [](int side) -> std::int32_t {
        // Any other side would shift the mask by a wrong amount below, so it counts as having no
        // controllers.
        if (side != 0 && side != 1)
            return 0;
        // With a mask of 0xC1, side 0 keeps 0xC1 & 0x3F = 1 and counts one controller; side 1
        // keeps 0xC1 >> 6 = 3 and counts two.
        const std::uint32_t mask = (g_GameData.activeControllers >> (6 * side)) & 0x3F;
        return std::popcount(mask);
    };
    // Returns the live word in g_GameData, so what the caller writes through it takes effect at
    // once. Callers must expect null for a side other than 0 or 1.
    h.controlword = [](int side) -> std::uint32_t* {
        return side == 0 || side == 1 ? &g_GameData.sideSettings[side] : nullptr;
    };
    // Overwrites the first 65 bytes of the side's team record and leaves the rest of the record as
    // it was. The command must supply all 65 bytes.
    h.setuprecord = [](int side, const std::uint8_t* data65) {
        if (side == 0 || side == 1)
            std::memcpy(&g_GameData.team[side], data65, 65);
    };
    h.assignment = [](const std::uint8_t* data28) {
        // One command sets the slot flags and everything up to and including the four bytes of
        // activeControllers. The assertion pins that span to 28 bytes, so moving a field between
        // them stops the build.
        static_assert(offsetof(GameData, activeControllers) + 4 - offsetof(GameData, slotFlags) ==
                      28);
        std::memcpy(g_GameData.slotFlags, data28, 28);
    };
    h.aituning = [](const std::uint8_t* data16) {
        static_assert(sizeof g_GameData.sliders == 16);
        std::memcpy(g_GameData.sliders, data16, 16);
    };
    // The practice command: code, the two teams' player masks and the value,
    // as four words.
    h.tutorial = [](const std::uint8_t* payload, std::int32_t length) {
        // A short payload is ignored as a whole, since the four words take 16 bytes; bytes beyond
        // the sixteenth are not read.
        if (length < 16)
            return;
        PRACTICE_ApplyCommand(static_cast<std::int32_t>(LE_load32(payload)), LE_load32(payload + 4),
                              LE_load32(payload + 8),
                              static_cast<std::int32_t>(LE_load32(payload + 12)));
    };
    return h;
}();

const GameFlowHooks kFlowHooks = [] {
    GameFlowHooks h{};
    // The value is cut to 16 bits on the way, so 65537 would arrive as 1.
    h.setquit = [](std::int32_t value) { GAMEFLOW_SetQuit(static_cast<std::uint16_t>(value)); };
    return h;
}();

MatchEngineServices s_services;

UserRecord* ControllerSlots() {
    // The profile records are packed 284-byte records, so the block's bytes
    // can be taken as records in place.
    return reinterpret_cast<UserRecord*>(g_GameData.controllerProfiles);
}

// Sends the result of the period-end check and the low byte of the period as a two-byte payload,
// and only then signals the infraction, so subscribers hear of the period's end before the rules
// act on it.
void RaisePeriodEnd() {
    const std::uint8_t payload[2] = {static_cast<std::uint8_t>(GAMEFLOW_CheckPeriodEnd(0)),
                                     static_cast<std::uint8_t>(MATCH().period)};
    ZRVBC_DispatchPayload(53, payload);
    // The rules blow the whistle at their step later in this tick.
    RULES_SignalInfraction(nullptr, 3, 0);
}

void SaveUserRecords() {
    GAMEFLOW_CheckPeriodEnd(0);
    // Not while a highlight plays back, nor after the in-game quit.
    if (g_GameData.savedGameMode > 1)
        return;
    UserRecord* slots = ControllerSlots();
    // A slot whose index is 0 is passed over, so only slots with a record in them are written.
    for (int i = 0; i < USERLOG_SLOTS; ++i)
        if (slots[i].index != 0)
            USERLOG_WriteRecord(&slots[i]);
}

} // namespace

// The start and stop cases mirror each other: what StartGameplay creates, StopGameplay destroys in
// the opposite order. The milestone is the exception, being created in init step 13 and destroyed
// here.
void MatchEngineServices::Call(EngineOp op) {
    switch (op) {
    case EngineOp::MilestoneRequests:
        MILESTONE_HandleRequests();
        break;
    case EngineOp::MatchTickCount:
        ++MATCH().framecounter;
        break;
    case EngineOp::ClockTick:
        CLOCK_Tick();
        break;
    case EngineOp::PeriodEndEvent:
        RaisePeriodEnd();
        break;
    case EngineOp::LessonUpdate:
        LESSONMGR_Update();
        break;
    case EngineOp::FightStep:
        FIGHT_Update();
        break;
    case EngineOp::GameStateUpdate:
        GAMESTATE_Update();
        break;
    case EngineOp::AIObjectsStep:
        CTRLASSIGN_Update();
        break;
    case EngineOp::AIPostStep:
        AI_PostStep();
        break;
    case EngineOp::RuleUpdate:
        RULES_Update();
        break;
    case EngineOp::AttemptEndCheck:
        RULES_CheckAttemptEnd();
        break;
    case EngineOp::PuckPlayDispatch:
        PUCKPLAY_Dispatch();
        break;
    case EngineOp::SeedRandom:
        AIUTIL_SeedRandom();
        break;
    case EngineOp::StartGameplay:
        ZRVBC_RegisterSubscribers();
        MATCHSTATE_Reset();
        FIGHT_Create();
        // The reset clears the generator that game start seeded: seed it again
        // so the match plays with its set-up's seed.
        AIUTIL_SeedRandom();
        GAME_SetStoppage();
        // Read back through EngineAsk::ClockHeld and dropped by ClearClockHold.
        clockhold_ = 1;
        STREAMHOLD_Create();
        LESSONMGR_Create();
        LESSONMGR_UpdateEnabled();
        // The reset cleared the assignment switch: the set-up's controllers
        // take their players from the first tick.
        CTRLASSIGN_LoadFromSetup();
        CTRLASSIGN_SetActive(true);
        break;
    case EngineOp::ResetGameplay:
        GAMEFLOW_NewGame();
        break;
    case EngineOp::StopGameplay:
        LESSONMGR_Destroy();
        STREAMHOLD_Destroy();
        FIGHT_Destroy();
        ZRVBC_Destroy();
        CMilestone::Destroy();
        MILESTONE_ClearRequests();
        break;
    case EngineOp::SaveUserRecords:
        SaveUserRecords();
        break;
    default:
        ShellEngineServices::Call(op);
        break;
    }
}

// Steps without a case do nothing here, and the base class is not called for them.
void MatchEngineServices::InitStep(int step) {
    switch (step) {
    case 13: // "Milestone"
        CMilestone::Create();
        // Requests live outside the milestone object, so a new one must not inherit what was asked
        // of the last.
        MILESTONE_ClearRequests();
        break;
    case 19: // "AIARENA_SetRinkSize"
        AIARENA_SetRinkSize();
        break;
    case 21: // "AI_InitObjects": the controller slots come with the match actors
        CTRLASSIGN_Init();
        break;
    case 23:
        CLOCK_Init();
        break;
    case 24:
        ENGINE_GetGamePrefs();
        break;
    case 48: // "_InitLoop_SavedGames"
        ENGINE_InitSavedGames();
        break;
    case 57:
        ZRVBC_BroadcastEvent(19);
        break;
    case 59:
        // Clears bit 11 and sets bit 20 of both words and keeps the other bits: 0x800 becomes
        // 0x100000.
        for (std::uint32_t& word : g_GameData.sideSettings)
            word = (word & ~(1u << 11)) | (1u << 20);
        break;
    default:
        break;
    }
}

// Yes-or-no questions are answered with 1 or 0, the others with the value itself.
std::int32_t MatchEngineServices::Ask(EngineAsk question) {
    switch (question) {
    case EngineAsk::NetworkMode:
        return g_GameData.connectionMode;
    case EngineAsk::GameType:
        // The engine's "game type" 0..9 is the set-up's game-mode byte.
        return g_GameData.gameMode;
    case EngineAsk::ResumeKind:
        return g_GameData.savedGameMode;
    case EngineAsk::PeriodWord:
        return MATCH().period;
    case EngineAsk::PlayLive:
        return GAME_IsPlayLive() ? 1 : 0;
    case EngineAsk::ClockHeld:
        return clockhold_;
    case EngineAsk::ClockAtZero:
        // Both parts must have run out: 0 seconds with 5 ticks left still answers 0.
        return MATCH().secondsleft == 0 && MATCH().ticksleft == 0 ? 1 : 0;
    case EngineAsk::ShootoutRunning:
        return GAME_IsShootout() ? 1 : 0;
    case EngineAsk::PlayStopped:
        return GAME_IsPlayStopped() ? 1 : 0;
    case EngineAsk::OutOfPlayOrFight: {
        const std::int32_t state = GAMESTATE_Get();
        // The fight states are taken as one unbroken range, both ends included, so a new fight
        // state has to be numbered between them.
        const bool fight = state >= GAME_STATE_FIGHT_START && state <= GAME_STATE_FIGHT_OVER;
        return GAMESTATE_IsOutsidePlay() || fight ? 1 : 0;
    }
    default:
        return ShellEngineServices::Ask(question);
    }
}

// The services go in last here and come out first on removal, so the engine cannot call them while
// the other hooks are not in place.
void GAMEFLOW_InstallShellHooks() {
    CTRL_SetGameHooks(&kCtrlHooks);
    GAMEFLOW_SetHooks(&kFlowHooks);
    USERLOG_setslots(ControllerSlots());
    ENGINE_SetServices(&s_services);
}

void GAMEFLOW_RemoveShellHooks() {
    ENGINE_SetServices(nullptr);
    USERLOG_setslots(nullptr);
    CTRL_SetGameHooks(nullptr);
    GAMEFLOW_SetHooks(nullptr);
}
