/*
 * Gives the game's sound code numbered access to the audio module's events and parameters. One
 * index space covers both: events come first, then parameters, and the same index picks the name
 * in AUDIO_Names, the handle in gHandles and, for events, the argument ranges in kRanges. Handles
 * start unbound; they are resolved all together by AUDIO_BindAllHandles, or singly when a start or
 * a parameter write fails, after which the call is tried once more. A started event is represented
 * by a record from the library's allocator, which its holder has to give back.
 */
#include "cmn/audio/audionames.h"

#include <algorithm>
#include <cstddef>
#include <new>

namespace {

// Every row of AUDIO_Names carries this one hash, so all names are looked up in the same module.
constexpr std::uint16_t kModule = AUDIO_MODULEHASH;

struct ArgRange {
    std::int32_t lo, hi;
};
// The ranges an event's starter clamps its arguments to; count -1: a block
// its owner fills (stored as given).
struct EventRanges {
    // Zero or more is the exact number of words the event is started with, whatever number the
    // caller passes.
    int count;
    // Only the first count entries are read. An entry left out of a row is {0, 0}, which would
    // force its argument to 0, so count and the ranges listed have to agree.
    ArgRange range[4];
};

// Row order is index order and has to match the event part of AUDIO_Names line by line; a row out
// of place clamps one event's arguments with another's limits, and the compiler does not notice. A
// row missing at the end becomes count 0, so that event would start without arguments. The order
// of arguments differs between events: the 0..65535 word is third for Sfx_SlapShot, second for
// Sfx_SkateStroke and first for Sfx_HeelToeTurn.
constexpr EventRanges kRanges[AUDIO_EVENTCOUNT] = {
    {0, {}},                                         // Global_Pause
    {-1, {}},                                        // CM_DuckerEvent
    {-1, {}},                                        // C_CrowdsEvents
    {1, {{0, 1000}}},                                // C_OHLow_Event
    {1, {{0, 1000}}},                                // C_OHhigh_event
    {-1, {}},                                        // C_AhhEvent
    {0, {}},                                         // C_breakaway
    {0, {}},                                         // C_ShootEvent
    {-1, {}},                                        // C_GoalEvent
    {0, {}},                                         // C_BooEvent
    {0, {}},                                         // C_CheerHighEvent
    {0, {}},                                         // C_CheerMed_Event
    {0, {}},                                         // C_CheerLowEvent
    {0, {}},                                         // C_IntroEvent
    {-1, {}},                                        // C_Applause
    {-1, {}},                                        // C_ChantEvent
    {0, {}},                                         // C_Countdown
    {-1, {}},                                        // C_Wave
    {-1, {}},                                        // C_ReactionsEnd
    {0, {}},                                         // CseAmb_GlobalScriptEnd
    {0, {}},                                         // CAmb_IntroTune1
    {0, {}},                                         // CAmb_IntroTune2
    {0, {}},                                         // CAmb_IntroTune3
    {0, {}},                                         // CAmb_IntroTune4
    {0, {}},                                         // CAmb_IntroTune5
    {0, {}},                                         // CAmb_IntroTune6
    {1, {{0, 19}}},                                  // CAmb_Anthems
    {-1, {}},                                        // Sfx_Grunts
    {1, {{0, 100}}},                                 // Sfx_FeSlider
    {0, {}},                                         // Sfx_FeTyping
    {0, {}},                                         // Sfx_MenuSelect
    {0, {}},                                         // Sfx_MenuMove
    {-1, {}},                                        // Sfx_MatrixCam
    {3, {{0, 1000}, {0, 1000}, {0, 65535}}},         // Sfx_Whistle
    {2, {{0, 1000}, {0, 65535}}},                    // Sfx_StickSlap
    {3, {{0, 1000}, {0, 1000}, {0, 65535}}},         // Sfx_StickSave
    {3, {{0, 1000}, {0, 1000}, {0, 65535}}},         // Sfx_StickHitPost
    {2, {{0, 1000}, {0, 65535}}},                    // Sfx_StickHitGoaliePad
    {3, {{0, 1000}, {0, 1000}, {0, 65535}}},         // Sfx_WristShot
    {2, {{0, 1000}, {0, 65535}}},                    // Sfx_StickDrop
    {4, {{0, 1000}, {0, 1000}, {0, 65535}, {0, 1}}}, // Sfx_SlapShot
    {3, {{0, 1000}, {0, 65535}, {0, 1000}}},         // Sfx_SkateStroke
    {3, {{0, 1000}, {0, 65535}, {0, 127}}},          // Sfx_SkateStops
    {3, {{0, 1000}, {0, 65535}, {0, 1000}}},         // Sfx_SkateScrape
    {3, {{0, 1000}, {0, 1000}, {0, 65535}}},         // Sfx_SkateSave
    {3, {{0, 1000}, {0, 127}, {0, 65535}}},          // Sfx_SkateLand
    {3, {{0, 1000}, {0, 65535}, {0, 1000}}},         // Sfx_SkateCarvs
    {3, {{0, 1000}, {0, 1000}, {0, 65535}}},         // Sfx_PuckHitPost
    {3, {{0, 1000}, {0, 1000}, {0, 65535}}},         // Sfx_PuckHitNet
    {3, {{0, 1000}, {0, 1000}, {0, 65535}}},         // Sfx_PuckHitIce
    {3, {{0, 1000}, {0, 1000}, {0, 65535}}},         // Sfx_PuckHitGlass
    {4, {{0, 1000}, {0, 1000}, {0, 65535}, {0, 2}}}, // Sfx_PuckHitBoards
    {1, {{0, 89}}},                                  // Sfx_PeriodlHorn
    {3, {{0, 1000}, {0, 1000}, {0, 65535}}},         // Sfx_Pass
    {4, {{0, 1000}, {0, 1000}, {0, 65535}, {0, 1}}}, // Sfx_PassReceive
    {3, {{0, 1000}, {0, 1000}, {0, 65535}}},         // Sfx_PadSave
    {2, {{0, 1000}, {0, 65535}}},                    // Sfx_GoalieSkateScrape
    {1, {{0, 97}}},                                  // Sfx_GoalHorn
    {3, {{0, 1000}, {0, 1000}, {0, 65535}}},         // Sfx_GloveSave
    {2, {{0, 1000}, {0, 65535}}},                    // Sfx_GlassBreak
    {-1, {}},                                        // Sfx_Fireworks
    {2, {{0, 1000}, {0, 65535}}},                    // Sfx_FaceOffPuckDrop
    {2, {{0, 1000}, {0, 65535}}},                    // Sfx_FaceOffJostle
    {3, {{0, 1000}, {0, 127}, {0, 65535}}},          // Sfx_EOPComing
    {1, {{0, 1}}},                                   // Sfx_Door
    {3, {{0, 1000}, {0, 1000}, {0, 65535}}},         // Sfx_ChestSave
    {3, {{0, 1000}, {0, 1000}, {0, 65535}}},         // Sfx_BlockerSave
    {0, {}},                                         // Sfx_Warning
    {2, {{0, 65535}, {0, 1000}}},                    // Sfx_HeelToeTurn
    {3, {{0, 1000}, {0, 1000}, {0, 65535}}},         // SFX_PuckHitGolieMask
    {2, {{0, 1000}, {0, 65535}}},                    // Sfx_StickHit
    {0, {}},                                         // Sfx_StoryUgiStart
    {-1, {}},                                        // Sfx_StoryUgiColapse
    {-1, {}},                                        // Sfx_Woosh
    {1, {{0, 65535}}},                               // Sfx_GoalieStickSlap
    {0, {}},                                         // Sfx_DropGloves
    {1, {{0, 65535}}},                               // SFX_STICKDROPGOALIE
    {4, {{0, 6}, {0, 1000}, {0, 65535}, {0, 1000}}}, // sfx_playercollisions
    {-1, {}},                                        // int_grunts
    {3, {{0, 1000}, {0, 65535}, {0, 100}}},          // sfx_expultions
    {3, {{0, 1000}, {0, 65535}, {0, 100}}},          // sfx_punchthrow
    {4, {{0, 4}, {0, 65535}, {0, 100}, {0, 1000}}},  // sfx_punchimpact
    {-1, {}},                                        // int_fightinggrunts
    {-1, {}},                                        // C_Whistles
    {0, {}},                                         // FESFX_Select
    {0, {}},                                         // FESFX_Toggle
    {0, {}},                                         // FESFX_Random
    {0, {}},                                         // FESFX_Switch
    {0, {}},                                         // FESFX_OK
    {0, {}},                                         // FESFX_Type
    {0, {}},                                         // FESFX_Slider
    {0, {}},                                         // FESFX_Warning
    {0, {}},                                         // FESFX_Play
    {0, {}},                                         // FESFX_LeftRight
    {0, {}},                                         // FESFX_Back
    {0, {}},                                         // FESFX_C_FlyInA
    {0, {}},                                         // FESFX_C_FlyOutA
    {0, {}},                                         // FESFX_C_FlyInB
    {0, {}},                                         // FESFX_C_FlyOutB
    {0, {}},                                         // FESFX_C_FlyInC
    {0, {}},                                         // FESFX_C_FlyOutC
    {0, {}},                                         // FESFX_C_FlyInD
    {0, {}},                                         // FESFX_C_FlyOutD
    {0, {}},                                         // FESFX_C_FlyInE
    {0, {}},                                         // FESFX_C_FlyOutE
    {0, {}},                                         // FESFX_C_FlyInF
    {0, {}},                                         // FESFX_C_FlyInG
    {0, {}},                                         // FESFX_C_CrashIn
    {0, {}},                                         // FESFX_C_SlideInA
    {0, {}},                                         // FESFX_C_SlideOutA
    {0, {}},                                         // FESFX_C_PopUp
    {0, {}},                                         // FESFX_C_SlideInB
    {0, {}},                                         // FESFX_C_SlideOutB
    {0, {}},                                         // FESFX_PC_NewLink
    {0, {}},                                         // FESFX_PC_GridSelect
    {0, {}},                                         // FESFX_PC_DropListOpen
    {0, {}},                                         // FESFX_PC_DropListClose
    {0, {}},                                         // FESFX_PC_ChatMessage
    {0, {}},                                         // FESFX_PC_MessageWaiting
    {0, {}},                                         // FESFX_PC_Button
    {0, {}},                                         // FESFX_PC_DeleteLink
    {0, {}},                                         // FESFX_PC_JoinGame
    {0, {}},                                         // FESFX_PC_LogIn
    {0, {}},                                         // FESFX_PC_TradePlyer
    {0, {}},                                         // FESFX_PC_SendMessage
    {0, {}},                                         // FESFX_PC_Tab
    {1, {{0, 1}}},                                   // FESFX_PC_Lock
    {1, {{0, 1}}},                                   // FESFX_PC_DragDrop
    {-1, {}},                                        // FESFX_MenuLoops
    {0, {}},                                         // SFX_VelmontCup
    {0, {}},                                         // SFX_GoldMedal
    {-1, {}},                                        // SFX_Victory
    {-1, {}},                                        // SFX_Photo
    {1, {{0, 102}}},                                 // SFX_MenuChant
    {0, {}},                                         // SFX_Bell
    {1, {{0, 97}}},                                  // SFX_MenuGoalHorn
    {1, {{0, 89}}},                                  // SFX_MenuPeriodHorn
    {-1, {}},                                        // FESFX_OfficeAmbOn
    {-1, {}},                                        // FESFX_OfficeAmbOff
    {0, {}},                                         // C_FightStart
    {0, {}},                                         // C_FightWin
    {0, {}},                                         // C_FightLose
};

// One handle per name, in the order of AUDIO_Names. AUDIO_Handle gives out pointers into this
// array, so it must stay in one place; the contents change when handles are bound or unbound.
PlinHandle gHandles[AUDIO_NAMECOUNT];
bool gHandlesReady = false;

void ensureHandles() {
    // Without this early return each call would wipe the handles already resolved, and every event
    // start would need a new lookup by name.
    if (gHandlesReady)
        return;
    // Writes the library's own unbound mark, so that a handle not yet resolved does not rest on
    // whatever value static storage gave it. Nothing is looked up here.
    std::fill(gHandles, gHandles + AUDIO_NAMECOUNT, PLIN_UNBOUND);
    gHandlesReady = true;
}

// Looks one name up in the library, which is given the handle to fill. The index is not checked
// here: AUDIO_BindAllHandles stays within the array by its loop, and AUDIO_StartEvent and
// AUDIO_SetParamRaw test it before they call.
int resolve(int index) {
    // AUDIO_EVENTCOUNT is the border between the two kinds: index 0, Global_Pause, is looked up as
    // an event, and index AUDIO_EVENTCOUNT is the first looked up as a parameter. A new event
    // therefore belongs before that border, with a row in kRanges, and a new parameter after it.
    return index < AUDIO_EVENTCOUNT ? PLIN_resolveevent(&gHandles[index], AUDIO_Names[index])
                                    : PLIN_resolveparam(&gHandles[index], AUDIO_Names[index]);
}

} // namespace

// The spelling of each name is data: the hash is taken from the exact text, so tidying an odd one
// such as "send_tesion_sum" or "Sfx_PeriodlHorn" would change the hash that is looked up. Each row
// repeats its name in the text and in PLIN_hash, and the two have to be changed together. Position
// matters as much, since callers reach a row by its index; the events run from Global_Pause to
// C_FightLose and the parameters from CrowdVolume_ram_ to the end.
const PlinNameDescriptor AUDIO_Names[AUDIO_NAMECOUNT] = {
    {"Global_Pause", kModule, PLIN_hash("Global_Pause")},
    {"CM_DuckerEvent", kModule, PLIN_hash("CM_DuckerEvent")},
    {"C_CrowdsEvents", kModule, PLIN_hash("C_CrowdsEvents")},
    {"C_OHLow_Event", kModule, PLIN_hash("C_OHLow_Event")},
    {"C_OHhigh_event", kModule, PLIN_hash("C_OHhigh_event")},
    {"C_AhhEvent", kModule, PLIN_hash("C_AhhEvent")},
    {"C_breakaway", kModule, PLIN_hash("C_breakaway")},
    {"C_ShootEvent", kModule, PLIN_hash("C_ShootEvent")},
    {"C_GoalEvent", kModule, PLIN_hash("C_GoalEvent")},
    {"C_BooEvent", kModule, PLIN_hash("C_BooEvent")},
    {"C_CheerHighEvent", kModule, PLIN_hash("C_CheerHighEvent")},
    {"C_CheerMed_Event", kModule, PLIN_hash("C_CheerMed_Event")},
    {"C_CheerLowEvent", kModule, PLIN_hash("C_CheerLowEvent")},
    {"C_IntroEvent", kModule, PLIN_hash("C_IntroEvent")},
    {"C_Applause", kModule, PLIN_hash("C_Applause")},
    {"C_ChantEvent", kModule, PLIN_hash("C_ChantEvent")},
    {"C_Countdown", kModule, PLIN_hash("C_Countdown")},
    {"C_Wave", kModule, PLIN_hash("C_Wave")},
    {"C_ReactionsEnd", kModule, PLIN_hash("C_ReactionsEnd")},
    {"CseAmb_GlobalScriptEnd", kModule, PLIN_hash("CseAmb_GlobalScriptEnd")},
    {"CAmb_IntroTune1", kModule, PLIN_hash("CAmb_IntroTune1")},
    {"CAmb_IntroTune2", kModule, PLIN_hash("CAmb_IntroTune2")},
    {"CAmb_IntroTune3", kModule, PLIN_hash("CAmb_IntroTune3")},
    {"CAmb_IntroTune4", kModule, PLIN_hash("CAmb_IntroTune4")},
    {"CAmb_IntroTune5", kModule, PLIN_hash("CAmb_IntroTune5")},
    {"CAmb_IntroTune6", kModule, PLIN_hash("CAmb_IntroTune6")},
    {"CAmb_Anthems", kModule, PLIN_hash("CAmb_Anthems")},
    {"Sfx_Grunts", kModule, PLIN_hash("Sfx_Grunts")},
    {"Sfx_FeSlider", kModule, PLIN_hash("Sfx_FeSlider")},
    {"Sfx_FeTyping", kModule, PLIN_hash("Sfx_FeTyping")},
    {"Sfx_MenuSelect", kModule, PLIN_hash("Sfx_MenuSelect")},
    {"Sfx_MenuMove", kModule, PLIN_hash("Sfx_MenuMove")},
    {"Sfx_MatrixCam", kModule, PLIN_hash("Sfx_MatrixCam")},
    {"Sfx_Whistle", kModule, PLIN_hash("Sfx_Whistle")},
    {"Sfx_StickSlap", kModule, PLIN_hash("Sfx_StickSlap")},
    {"Sfx_StickSave", kModule, PLIN_hash("Sfx_StickSave")},
    {"Sfx_StickHitPost", kModule, PLIN_hash("Sfx_StickHitPost")},
    {"Sfx_StickHitGoaliePad", kModule, PLIN_hash("Sfx_StickHitGoaliePad")},
    {"Sfx_WristShot", kModule, PLIN_hash("Sfx_WristShot")},
    {"Sfx_StickDrop", kModule, PLIN_hash("Sfx_StickDrop")},
    {"Sfx_SlapShot", kModule, PLIN_hash("Sfx_SlapShot")},
    {"Sfx_SkateStroke", kModule, PLIN_hash("Sfx_SkateStroke")},
    {"Sfx_SkateStops", kModule, PLIN_hash("Sfx_SkateStops")},
    {"Sfx_SkateScrape", kModule, PLIN_hash("Sfx_SkateScrape")},
    {"Sfx_SkateSave", kModule, PLIN_hash("Sfx_SkateSave")},
    {"Sfx_SkateLand", kModule, PLIN_hash("Sfx_SkateLand")},
    {"Sfx_SkateCarvs", kModule, PLIN_hash("Sfx_SkateCarvs")},
    {"Sfx_PuckHitPost", kModule, PLIN_hash("Sfx_PuckHitPost")},
    {"Sfx_PuckHitNet", kModule, PLIN_hash("Sfx_PuckHitNet")},
    {"Sfx_PuckHitIce", kModule, PLIN_hash("Sfx_PuckHitIce")},
    {"Sfx_PuckHitGlass", kModule, PLIN_hash("Sfx_PuckHitGlass")},
    {"Sfx_PuckHitBoards", kModule, PLIN_hash("Sfx_PuckHitBoards")},
    {"Sfx_PeriodlHorn", kModule, PLIN_hash("Sfx_PeriodlHorn")},
    {"Sfx_Pass", kModule, PLIN_hash("Sfx_Pass")},
    {"Sfx_PassReceive", kModule, PLIN_hash("Sfx_PassReceive")},
    {"Sfx_PadSave", kModule, PLIN_hash("Sfx_PadSave")},
    {"Sfx_GoalieSkateScrape", kModule, PLIN_hash("Sfx_GoalieSkateScrape")},
    {"Sfx_GoalHorn", kModule, PLIN_hash("Sfx_GoalHorn")},
    {"Sfx_GloveSave", kModule, PLIN_hash("Sfx_GloveSave")},
    {"Sfx_GlassBreak", kModule, PLIN_hash("Sfx_GlassBreak")},
    {"Sfx_Fireworks", kModule, PLIN_hash("Sfx_Fireworks")},
    {"Sfx_FaceOffPuckDrop", kModule, PLIN_hash("Sfx_FaceOffPuckDrop")},
    {"Sfx_FaceOffJostle", kModule, PLIN_hash("Sfx_FaceOffJostle")},
    {"Sfx_EOPComing", kModule, PLIN_hash("Sfx_EOPComing")},
    {"Sfx_Door", kModule, PLIN_hash("Sfx_Door")},
    {"Sfx_ChestSave", kModule, PLIN_hash("Sfx_ChestSave")},
    {"Sfx_BlockerSave", kModule, PLIN_hash("Sfx_BlockerSave")},
    {"Sfx_Warning", kModule, PLIN_hash("Sfx_Warning")},
    {"Sfx_HeelToeTurn", kModule, PLIN_hash("Sfx_HeelToeTurn")},
    {"SFX_PuckHitGolieMask", kModule, PLIN_hash("SFX_PuckHitGolieMask")},
    {"Sfx_StickHit", kModule, PLIN_hash("Sfx_StickHit")},
    {"Sfx_StoryUgiStart", kModule, PLIN_hash("Sfx_StoryUgiStart")},
    {"Sfx_StoryUgiColapse", kModule, PLIN_hash("Sfx_StoryUgiColapse")},
    {"Sfx_Woosh", kModule, PLIN_hash("Sfx_Woosh")},
    {"Sfx_GoalieStickSlap", kModule, PLIN_hash("Sfx_GoalieStickSlap")},
    {"Sfx_DropGloves", kModule, PLIN_hash("Sfx_DropGloves")},
    {"SFX_STICKDROPGOALIE", kModule, PLIN_hash("SFX_STICKDROPGOALIE")},
    {"sfx_playercollisions", kModule, PLIN_hash("sfx_playercollisions")},
    {"int_grunts", kModule, PLIN_hash("int_grunts")},
    {"sfx_expultions", kModule, PLIN_hash("sfx_expultions")},
    {"sfx_punchthrow", kModule, PLIN_hash("sfx_punchthrow")},
    {"sfx_punchimpact", kModule, PLIN_hash("sfx_punchimpact")},
    {"int_fightinggrunts", kModule, PLIN_hash("int_fightinggrunts")},
    {"C_Whistles", kModule, PLIN_hash("C_Whistles")},
    {"FESFX_Select", kModule, PLIN_hash("FESFX_Select")},
    {"FESFX_Toggle", kModule, PLIN_hash("FESFX_Toggle")},
    {"FESFX_Random", kModule, PLIN_hash("FESFX_Random")},
    {"FESFX_Switch", kModule, PLIN_hash("FESFX_Switch")},
    {"FESFX_OK", kModule, PLIN_hash("FESFX_OK")},
    {"FESFX_Type", kModule, PLIN_hash("FESFX_Type")},
    {"FESFX_Slider", kModule, PLIN_hash("FESFX_Slider")},
    {"FESFX_Warning", kModule, PLIN_hash("FESFX_Warning")},
    {"FESFX_Play", kModule, PLIN_hash("FESFX_Play")},
    {"FESFX_LeftRight", kModule, PLIN_hash("FESFX_LeftRight")},
    {"FESFX_Back", kModule, PLIN_hash("FESFX_Back")},
    {"FESFX_C_FlyInA", kModule, PLIN_hash("FESFX_C_FlyInA")},
    {"FESFX_C_FlyOutA", kModule, PLIN_hash("FESFX_C_FlyOutA")},
    {"FESFX_C_FlyInB", kModule, PLIN_hash("FESFX_C_FlyInB")},
    {"FESFX_C_FlyOutB", kModule, PLIN_hash("FESFX_C_FlyOutB")},
    {"FESFX_C_FlyInC", kModule, PLIN_hash("FESFX_C_FlyInC")},
    {"FESFX_C_FlyOutC", kModule, PLIN_hash("FESFX_C_FlyOutC")},
    {"FESFX_C_FlyInD", kModule, PLIN_hash("FESFX_C_FlyInD")},
    {"FESFX_C_FlyOutD", kModule, PLIN_hash("FESFX_C_FlyOutD")},
    {"FESFX_C_FlyInE", kModule, PLIN_hash("FESFX_C_FlyInE")},
    {"FESFX_C_FlyOutE", kModule, PLIN_hash("FESFX_C_FlyOutE")},
    {"FESFX_C_FlyInF", kModule, PLIN_hash("FESFX_C_FlyInF")},
    {"FESFX_C_FlyInG", kModule, PLIN_hash("FESFX_C_FlyInG")},
    {"FESFX_C_CrashIn", kModule, PLIN_hash("FESFX_C_CrashIn")},
    {"FESFX_C_SlideInA", kModule, PLIN_hash("FESFX_C_SlideInA")},
    {"FESFX_C_SlideOutA", kModule, PLIN_hash("FESFX_C_SlideOutA")},
    {"FESFX_C_PopUp", kModule, PLIN_hash("FESFX_C_PopUp")},
    {"FESFX_C_SlideInB", kModule, PLIN_hash("FESFX_C_SlideInB")},
    {"FESFX_C_SlideOutB", kModule, PLIN_hash("FESFX_C_SlideOutB")},
    {"FESFX_PC_NewLink", kModule, PLIN_hash("FESFX_PC_NewLink")},
    {"FESFX_PC_GridSelect", kModule, PLIN_hash("FESFX_PC_GridSelect")},
    {"FESFX_PC_DropListOpen", kModule, PLIN_hash("FESFX_PC_DropListOpen")},
    {"FESFX_PC_DropListClose", kModule, PLIN_hash("FESFX_PC_DropListClose")},
    {"FESFX_PC_ChatMessage", kModule, PLIN_hash("FESFX_PC_ChatMessage")},
    {"FESFX_PC_MessageWaiting", kModule, PLIN_hash("FESFX_PC_MessageWaiting")},
    {"FESFX_PC_Button", kModule, PLIN_hash("FESFX_PC_Button")},
    {"FESFX_PC_DeleteLink", kModule, PLIN_hash("FESFX_PC_DeleteLink")},
    {"FESFX_PC_JoinGame", kModule, PLIN_hash("FESFX_PC_JoinGame")},
    {"FESFX_PC_LogIn", kModule, PLIN_hash("FESFX_PC_LogIn")},
    {"FESFX_PC_TradePlyer", kModule, PLIN_hash("FESFX_PC_TradePlyer")},
    {"FESFX_PC_SendMessage", kModule, PLIN_hash("FESFX_PC_SendMessage")},
    {"FESFX_PC_Tab", kModule, PLIN_hash("FESFX_PC_Tab")},
    {"FESFX_PC_Lock", kModule, PLIN_hash("FESFX_PC_Lock")},
    {"FESFX_PC_DragDrop", kModule, PLIN_hash("FESFX_PC_DragDrop")},
    {"FESFX_MenuLoops", kModule, PLIN_hash("FESFX_MenuLoops")},
    {"SFX_VelmontCup", kModule, PLIN_hash("SFX_VelmontCup")},
    {"SFX_GoldMedal", kModule, PLIN_hash("SFX_GoldMedal")},
    {"SFX_Victory", kModule, PLIN_hash("SFX_Victory")},
    {"SFX_Photo", kModule, PLIN_hash("SFX_Photo")},
    {"SFX_MenuChant", kModule, PLIN_hash("SFX_MenuChant")},
    {"SFX_Bell", kModule, PLIN_hash("SFX_Bell")},
    {"SFX_MenuGoalHorn", kModule, PLIN_hash("SFX_MenuGoalHorn")},
    {"SFX_MenuPeriodHorn", kModule, PLIN_hash("SFX_MenuPeriodHorn")},
    {"FESFX_OfficeAmbOn", kModule, PLIN_hash("FESFX_OfficeAmbOn")},
    {"FESFX_OfficeAmbOff", kModule, PLIN_hash("FESFX_OfficeAmbOff")},
    {"C_FightStart", kModule, PLIN_hash("C_FightStart")},
    {"C_FightWin", kModule, PLIN_hash("C_FightWin")},
    {"C_FightLose", kModule, PLIN_hash("C_FightLose")},
    {"CrowdVolume_ram_", kModule, PLIN_hash("CrowdVolume_ram_")},
    {"MusicVolume", kModule, PLIN_hash("MusicVolume")},
    {"CheerVolume", kModule, PLIN_hash("CheerVolume")},
    {"CrowdStrVolume", kModule, PLIN_hash("CrowdStrVolume")},
    {"OhVolume", kModule, PLIN_hash("OhVolume")},
    {"SFx_pich_down", kModule, PLIN_hash("SFx_pich_down")},
    {"BooVolume", kModule, PLIN_hash("BooVolume")},
    {"AhVolume", kModule, PLIN_hash("AhVolume")},
    {"shoot_volume", kModule, PLIN_hash("shoot_volume")},
    {"GoalVolume", kModule, PLIN_hash("GoalVolume")},
    {"ChantVolume", kModule, PLIN_hash("ChantVolume")},
    {"AngryVolume", kModule, PLIN_hash("AngryVolume")},
    {"BreakawayVolume", kModule, PLIN_hash("BreakawayVolume")},
    {"HeckleVolume", kModule, PLIN_hash("HeckleVolume")},
    {"SkatesVolume", kModule, PLIN_hash("SkatesVolume")},
    {"CollisionVolume", kModule, PLIN_hash("CollisionVolume")},
    {"PuckVolume", kModule, PLIN_hash("PuckVolume")},
    {"HornVolume", kModule, PLIN_hash("HornVolume")},
    {"PassShotVolume", kModule, PLIN_hash("PassShotVolume")},
    {"GlassVolume", kModule, PLIN_hash("GlassVolume")},
    {"FireworksVolume", kModule, PLIN_hash("FireworksVolume")},
    {"WhistleVolume", kModule, PLIN_hash("WhistleVolume")},
    {"ApplauseVolume", kModule, PLIN_hash("ApplauseVolume")},
    {"CountdownVolume", kModule, PLIN_hash("CountdownVolume")},
    {"MiscVolume", kModule, PLIN_hash("MiscVolume")},
    {"send_intecity_sum", kModule, PLIN_hash("send_intecity_sum")},
    {"send_tesion_sum", kModule, PLIN_hash("send_tesion_sum")},
    {"send_boo_tension", kModule, PLIN_hash("send_boo_tension")},
    {"send_llr_value", kModule, PLIN_hash("send_llr_value")},
    {"send_chants_intencity", kModule, PLIN_hash("send_chants_intencity")},
    {"send_goal_intencity", kModule, PLIN_hash("send_goal_intencity")},
    {"send_breakaway_intecity", kModule, PLIN_hash("send_breakaway_intecity")},
    {"send_applause_reactions", kModule, PLIN_hash("send_applause_reactions")},
    {"send_time_left_chants", kModule, PLIN_hash("send_time_left_chants")},
    {"send_strm_stauts_high", kModule, PLIN_hash("send_strm_stauts_high")},
    {"send_strm_staus_low", kModule, PLIN_hash("send_strm_staus_low")},
    {"send_strm_staus_chants", kModule, PLIN_hash("send_strm_staus_chants")},
    {"send_strm_satus_music", kModule, PLIN_hash("send_strm_satus_music")},
    {"send_crowd_rm_volume", kModule, PLIN_hash("send_crowd_rm_volume")},
    {"send_alternatingCounter", kModule, PLIN_hash("send_alternatingCounter")},
    {"send_crowd_strm_volme", kModule, PLIN_hash("send_crowd_strm_volme")},
    {"send_music_volume", kModule, PLIN_hash("send_music_volume")},
    {"send_shootvol", kModule, PLIN_hash("send_shootvol")},
    {"send_crowd_cheer_volume", kModule, PLIN_hash("send_crowd_cheer_volume")},
    {"send_crowd_oh_volume", kModule, PLIN_hash("send_crowd_oh_volume")},
    {"send_crowd_ah_volume", kModule, PLIN_hash("send_crowd_ah_volume")},
    {"send_crowd_boo_volume", kModule, PLIN_hash("send_crowd_boo_volume")},
    {"send_crowd_chant_volume", kModule, PLIN_hash("send_crowd_chant_volume")},
    {"send_crowd_goal_volume", kModule, PLIN_hash("send_crowd_goal_volume")},
    {"send_crowd_angry_volume", kModule, PLIN_hash("send_crowd_angry_volume")},
    {"send_crowd_breakaway_volume", kModule, PLIN_hash("send_crowd_breakaway_volume")},
    {"send_pass_volume", kModule, PLIN_hash("send_pass_volume")},
    {"send_crowd_heckel_volume", kModule, PLIN_hash("send_crowd_heckel_volume")},
    {"send_skates_volume", kModule, PLIN_hash("send_skates_volume")},
    {"send_colision_volume", kModule, PLIN_hash("send_colision_volume")},
    {"send_puck_volume", kModule, PLIN_hash("send_puck_volume")},
    {"send_horn_volume", kModule, PLIN_hash("send_horn_volume")},
    {"send_passShot_volume", kModule, PLIN_hash("send_passShot_volume")},
    {"send_glass_volume", kModule, PLIN_hash("send_glass_volume")},
    {"send_whistle_volume", kModule, PLIN_hash("send_whistle_volume")},
    {"send_fireWorks_volume", kModule, PLIN_hash("send_fireWorks_volume")},
    {"send_misc_volume", kModule, PLIN_hash("send_misc_volume")},
    {"send_skatecounter", kModule, PLIN_hash("send_skatecounter")},
    {"send_countdown_volume", kModule, PLIN_hash("send_countdown_volume")},
    {"send_gruntcounter", kModule, PLIN_hash("send_gruntcounter")},
    {"OhIntensityInput", kModule, PLIN_hash("OhIntensityInput")},
    {"send_applause_volume", kModule, PLIN_hash("send_applause_volume")},
    {"FESFXVolume", kModule, PLIN_hash("FESFXVolume")},
    {"In_CrowdIntro", kModule, PLIN_hash("In_CrowdIntro")},
    {"send_menuloop_volume", kModule, PLIN_hash("send_menuloop_volume")},
    {"send_fight_volume", kModule, PLIN_hash("send_fight_volume")},
    {"send_crowd_intensity", kModule, PLIN_hash("send_crowd_intensity")},
    {"sum_of_all", kModule, PLIN_hash("sum_of_all")},
    {"send_photo_volume", kModule, PLIN_hash("send_photo_volume")},
    {"send_victory_volume", kModule, PLIN_hash("send_victory_volume")},
    {"send_intro_volume", kModule, PLIN_hash("send_intro_volume")},
    {"send_anthem_volume", kModule, PLIN_hash("send_anthem_volume")},
    {"send_signal_volume", kModule, PLIN_hash("send_signal_volume")},
    {"send_blocker_volume", kModule, PLIN_hash("send_blocker_volume")},
    {"send_chest_volume", kModule, PLIN_hash("send_chest_volume")},
    {"send_glove_volume", kModule, PLIN_hash("send_glove_volume")},
    {"send_pad_volume", kModule, PLIN_hash("send_pad_volume")},
    {"send_shot_volume", kModule, PLIN_hash("send_shot_volume")},
    {"send_puckglass_volume", kModule, PLIN_hash("send_puckglass_volume")},
    {"send_puckboard_volume", kModule, PLIN_hash("send_puckboard_volume")},
    {"send_Ah_counter", kModule, PLIN_hash("send_Ah_counter")},
    {"send_CheerHigh_counter", kModule, PLIN_hash("send_CheerHigh_counter")},
    {"send_CheerMed_counter", kModule, PLIN_hash("send_CheerMed_counter")},
    {"send_OhLo_counter", kModule, PLIN_hash("send_OhLo_counter")},
    {"send_OhHigh_counter", kModule, PLIN_hash("send_OhHigh_counter")},
    {"send_Shoot_counter", kModule, PLIN_hash("send_Shoot_counter")},
    {"send_collisions_counter", kModule, PLIN_hash("send_collisions_counter")},
    {"send_HiGrunts_counter", kModule, PLIN_hash("send_HiGrunts_counter")},
    {"send_LoGrunts_counter", kModule, PLIN_hash("send_LoGrunts_counter")},
    {"send_skateScrape_counter", kModule, PLIN_hash("send_skateScrape_counter")},
    {"send_heelToe_counter", kModule, PLIN_hash("send_heelToe_counter")},
    {"send_puckBoards_counter", kModule, PLIN_hash("send_puckBoards_counter")},
    {"send_skateCarv_counter", kModule, PLIN_hash("send_skateCarv_counter")},
    {"send_skateStop_counter", kModule, PLIN_hash("send_skateStop_counter")},
    {"send_expultions_counter", kModule, PLIN_hash("send_expultions_counter")},
    {"send_face_counter", kModule, PLIN_hash("send_face_counter")},
    {"send_body_counter", kModule, PLIN_hash("send_body_counter")},
    {"send_helmet_counter", kModule, PLIN_hash("send_helmet_counter")},
    {"send_puckBotBoards_counter", kModule, PLIN_hash("send_puckBotBoards_counter")},
    {"send_fightwin_intensity", kModule, PLIN_hash("send_fightwin_intensity")},
    {"send_velcup_intensity", kModule, PLIN_hash("send_velcup_intensity")},
};

// Gives back up to two things: the library's instance, and the record's own memory when free is
// true. With free false the record and its argument words stay valid and the caller still owns
// them. With free true the object gives up its own block, so neither the caller nor code added at
// the end of this method may touch it afterwards.
void AudioEventInstance::Release(bool free) {
    // Null after an earlier release, so a second Release(false) does nothing and a Release(true)
    // after it only returns the memory.
    if (instance) {
        PLIN_releaseinstance(instance);
        instance = nullptr;
    }
    if (free)
        AUDIO_FreeInstance(this);
}

// Builds an empty record in memory from the allocator registered with the library, which
// bringUpLibrary points at the pool of the running start-up. The result is null when no allocator
// is registered or the allocation fails; otherwise the caller owns it and returns it with
// AUDIO_FreeInstance or Release(true), not with delete.
AudioEventInstance* AUDIO_AllocInstance() {
    PlinAllocator* allocator = nullptr;
    PLIN_getallocator(&allocator);
    if (!allocator)
        return nullptr;
    // The lock covers the allocator call alone and is given back before the result is tested, so
    // the early return below cannot leave it held.
    PLIN_lock();
    void* block = allocator->allocate(sizeof(AudioEventInstance));
    PLIN_unlock();
    if (!block)
        return nullptr;
    // The block is raw bytes, so placement new is what gives the fields their starting values;
    // without it instance could hold leftover data that Release would pass to the library.
    auto* record = new (block) AudioEventInstance{};
    // Points into the record itself, which ties the payload to this address: a record copied
    // elsewhere would still refer to the args of the first one. Records are therefore handled by
    // pointer.
    record->payload.words = record->args;
    return record;
}

// Returns only the block. It does not end the library's instance, so a caller holding a live one
// goes through Release, which does that first. No destructor runs either, so a field added to the
// record that owns something would need to be cleaned up before this point.
void AUDIO_FreeInstance(AudioEventInstance* record) {
    if (!record)
        return;
    PlinAllocator* allocator = nullptr;
    // Asked anew at each call, not remembered from the allocation, so the allocator registered now
    // has to be able to free the record. bringUpLibrary registers the same gPlinAllocator object
    // at both start-ups, and its release does not depend on the pool.
    PLIN_getallocator(&allocator);
    if (!allocator)
        return;
    PLIN_lock();
    allocator->release(record);
    PLIN_unlock();
}

// Resolves every handle in one pass, which spares the events of a match a failed first try.
// AUDIO_InitManager calls it for mode 0 once the module is linked and the program bound; before
// the link there is no module to find the names in.
int AUDIO_BindAllHandles() {
    ensureHandles();
    int result = 0;
    // Carries on after a failure, so one unknown name does not leave the later ones unbound.
    for (int i = 0; i < AUDIO_NAMECOUNT; ++i)
        result |= resolve(i);
    // The results are joined with a bitwise or: a negative one sets the sign bit, so the total is
    // negative if any lookup gave a negative result. Two different codes mix their bits, for
    // example -2 | -3 is -1, so only the sign can be relied on, not the value.
    return result;
}

// Puts all handles back to PLIN_UNBOUND. Clearing the flag is what makes ensureHandles fill the
// array again, as it would otherwise return at once. The names can still be used afterwards: the
// next start or write that fails looks its own handle up again.
void AUDIO_UnbindAllHandles() {
    gHandlesReady = false;
    ensureHandles();
}

// Gives out the address in gHandles, not a copy, so a later bind or unbind shows through a pointer
// that was kept. The handle may still be unbound: it is not resolved here, and a caller that uses
// it directly has no retry like the one in AUDIO_StartEvent.
PlinHandle* AUDIO_Handle(int index) {
    ensureHandles();
    return index >= 0 && index < AUDIO_NAMECOUNT ? &gHandles[index] : nullptr;
}

// Starts an event and returns a record owned by the caller, who keeps it in a slot or ends it with
// Release(true). Null means a bad index or no memory for the record. A record that is not null
// does not prove that the event is sounding, since it is returned whatever the second start
// attempt gave.
AudioEventInstance* AUDIO_StartEvent(int index, const std::int32_t* args, int n) {
    if (index < 0 || index >= AUDIO_EVENTCOUNT)
        return nullptr;
    ensureHandles();
    AudioEventInstance* record = AUDIO_AllocInstance();
    if (!record)
        return nullptr;
    const EventRanges& r = kRanges[index];
    // For an event with ranges the table decides: Sfx_SlapShot is started with 4 words even if n
    // is 2. For a -1 event n decides, and the clamp keeps it from running past AUDIO_MAXARGS or
    // going below zero.
    const int count = r.count >= 0 ? r.count : std::clamp(n, 0, AUDIO_MAXARGS);
    for (int i = 0; i < count; ++i) {
        // Missing values become 0, and a null args counts as all missing. For Sfx_SlapShot, {400,
        // 1200} with n 2 is read as 400, 1200, 0, 0.
        const std::int32_t v = args && i < n ? args[i] : 0;
        // The slap shot's 400, 1200, 0, 0 is stored as 400, 1000, 0, 0. A -1 event such as
        // FESFX_MenuLoops keeps its values unchanged, so a tune number 7 stays 7 and the caller
        // answers for the range.
        record->args[i] = r.count >= 0 ? std::clamp(v, r.range[i].lo, r.range[i].hi) : v;
    }
    record->payload.count = std::uint32_t(count);
    // The first try uses the handle as it is. In a match AUDIO_BindAllHandles has been over it
    // already; in the front end the manager binds nothing in advance, and the failure is what
    // leads to the lookup. There is one retry and no loop.
    if (PLIN_startevent(&gHandles[index], &record->payload, &record->instance) < 0) {
        resolve(index);
        PLIN_startevent(&gHandles[index], &record->payload, &record->instance);
    }
    return record;
}

// For sounds whose caller does not want to keep hold of them: the record lives only inside this
// call. The arguments go with it, so the library must have taken what it needs from the payload by
// the time AUDIO_StartEvent returns.
void AUDIO_FireEvent(int index, const std::int32_t* args, int n) {
    if (AudioEventInstance* record = AUDIO_StartEvent(index, args, n))
        record->Release(true);
}

// Takes the slot by reference so that the owner's own pointer is cleared. The owner can then test
// it for null to see if the slot is free, as AUDIO_Pause does before it starts Global_Pause.
void AUDIO_ReleaseSlot(AudioEventInstance*& slot) {
    if (slot)
        slot->Release(true);
    // The record's memory is gone by now; a pointer left here would make the next release work on
    // freed memory. An empty slot just stays empty, so releaseAllSlots can pass over the whole
    // table without tests.
    slot = nullptr;
}

// Writes the value as given, with no range check, for callers that have bounded it already, as
// musicBase does with its clamp to 0..32767. Returns the library's result, or PLIN_ERR_NAME for an
// index that is no parameter.
int AUDIO_SetParamRaw(int index, std::int32_t value) {
    // Event indexes are refused here, the mirror of the check in AUDIO_StartEvent: the two kinds
    // share one numbering, and this keeps an event's handle from being used as a parameter's.
    if (index < AUDIO_EVENTCOUNT || index >= AUDIO_NAMECOUNT)
        return PLIN_ERR_NAME;
    ensureHandles();
    int result = PLIN_setparam(&gHandles[index], &value);
    // A negative result is treated as a handle that is unbound or out of date, whatever the real
    // cause. If the lookup does not help, the code of the second call is the one returned.
    if (result < 0) {
        resolve(index);
        result = PLIN_setparam(&gHandles[index], &value);
    }
    return result;
}

// Holds the value to the parameter's range before writing it: for a volume, -5 becomes 0 and 40000
// becomes 32767. The index is not tested here, because AUDIO_SetParamRaw refuses one that is no
// parameter.
int AUDIO_SetParam(int index, std::int32_t value) {
    // SFx_pich_down is the one parameter limited to 0 and 1: AUDIO_SetVolumeSetting(6, 500) in a
    // match reaches the library as 1, although the manager's cache keeps 500.
    const std::int32_t top = index == AUDIO_NAME("SFx_pich_down") ? 1 : 32767;
    return AUDIO_SetParamRaw(index, std::clamp(value, 0, top));
}
