// The game's vocabulary of interface names: 142 events and 106 integer
// parameters exported by the audio interface module, one handle per name,
// and the small typed operations through which the game starts an event or
// sets a parameter. A handle that fails is resolved again once, so a module
// linked anew (a new match) rebinds old handles on their first use.
#pragma once

#include "lib/sound/plin.h"

#include <cstdint>
#include <string_view>

constexpr int AUDIO_NAMECOUNT = 248;
constexpr int AUDIO_EVENTCOUNT = 142; // names 0..141 are events, the rest parameters
constexpr std::uint16_t AUDIO_MODULEHASH = 0x261D;
constexpr int AUDIO_MAXARGS = 5; // the longest fixed block ("C_ChantEvent")

extern const PlinNameDescriptor AUDIO_Names[AUDIO_NAMECOUNT];

// The index of a name; -1 when the game has no such name.
constexpr int AUDIO_NameIndex(std::string_view name);

// One started event: the registry's instance (null until started) and the
// arguments its subscribers receive, sent as a PlinPayload over `args`.
struct AudioEventInstance {
    PlinInstance* instance;
    PlinPayload payload;
    std::int32_t args[AUDIO_MAXARGS];

    // Releases the running instance; free also returns the record.
    void Release(bool free);
};

// A record from the registry's allocator under PLIN_lock; null when none.
AudioEventInstance* AUDIO_AllocInstance();
void AUDIO_FreeInstance(AudioEventInstance* record);

// Resolves every handle in index order; the OR of all results (negative when
// any name is missing; the others are bound).
int AUDIO_BindAllHandles();
// Forgets every binding (the module was unlinked).
void AUDIO_UnbindAllHandles();
PlinHandle* AUDIO_Handle(int index);

// Starts event `index` with n arguments, each clamped to the event's range
// (events without ranges take their block as given; n is clamped to 0..5).
// The record, or null when none could be allocated or the index is no event.
AudioEventInstance* AUDIO_StartEvent(int index, const std::int32_t* args, int n);
// Starts and lets go at once: the sound keeps playing inside the library.
void AUDIO_FireEvent(int index, const std::int32_t* args, int n);
// Releases a kept instance and empties its slot.
void AUDIO_ReleaseSlot(AudioEventInstance*& slot);
// Sets parameter `index`, clamped to 0..32767 ("SFx_pich_down" 0..1); the
// registry's result after the one retry.
int AUDIO_SetParam(int index, std::int32_t value);
// Sets without clamping ("send_music_volume" is set directly).
int AUDIO_SetParamRaw(int index, std::int32_t value);

// ----------------------------------------------------------------------------

namespace audionames_detail {
constexpr std::string_view kNames[AUDIO_NAMECOUNT] = {
    "Global_Pause",
    "CM_DuckerEvent",
    "C_CrowdsEvents",
    "C_OHLow_Event",
    "C_OHhigh_event",
    "C_AhhEvent",
    "C_breakaway",
    "C_ShootEvent",
    "C_GoalEvent",
    "C_BooEvent",
    "C_CheerHighEvent",
    "C_CheerMed_Event",
    "C_CheerLowEvent",
    "C_IntroEvent",
    "C_Applause",
    "C_ChantEvent",
    "C_Countdown",
    "C_Wave",
    "C_ReactionsEnd",
    "CseAmb_GlobalScriptEnd",
    "CAmb_IntroTune1",
    "CAmb_IntroTune2",
    "CAmb_IntroTune3",
    "CAmb_IntroTune4",
    "CAmb_IntroTune5",
    "CAmb_IntroTune6",
    "CAmb_Anthems",
    "Sfx_Grunts",
    "Sfx_FeSlider",
    "Sfx_FeTyping",
    "Sfx_MenuSelect",
    "Sfx_MenuMove",
    "Sfx_MatrixCam",
    "Sfx_Whistle",
    "Sfx_StickSlap",
    "Sfx_StickSave",
    "Sfx_StickHitPost",
    "Sfx_StickHitGoaliePad",
    "Sfx_WristShot",
    "Sfx_StickDrop",
    "Sfx_SlapShot",
    "Sfx_SkateStroke",
    "Sfx_SkateStops",
    "Sfx_SkateScrape",
    "Sfx_SkateSave",
    "Sfx_SkateLand",
    "Sfx_SkateCarvs",
    "Sfx_PuckHitPost",
    "Sfx_PuckHitNet",
    "Sfx_PuckHitIce",
    "Sfx_PuckHitGlass",
    "Sfx_PuckHitBoards",
    "Sfx_PeriodlHorn",
    "Sfx_Pass",
    "Sfx_PassReceive",
    "Sfx_PadSave",
    "Sfx_GoalieSkateScrape",
    "Sfx_GoalHorn",
    "Sfx_GloveSave",
    "Sfx_GlassBreak",
    "Sfx_Fireworks",
    "Sfx_FaceOffPuckDrop",
    "Sfx_FaceOffJostle",
    "Sfx_EOPComing",
    "Sfx_Door",
    "Sfx_ChestSave",
    "Sfx_BlockerSave",
    "Sfx_Warning",
    "Sfx_HeelToeTurn",
    "SFX_PuckHitGolieMask",
    "Sfx_StickHit",
    "Sfx_StoryUgiStart",
    "Sfx_StoryUgiColapse",
    "Sfx_Woosh",
    "Sfx_GoalieStickSlap",
    "Sfx_DropGloves",
    "SFX_STICKDROPGOALIE",
    "sfx_playercollisions",
    "int_grunts",
    "sfx_expultions",
    "sfx_punchthrow",
    "sfx_punchimpact",
    "int_fightinggrunts",
    "C_Whistles",
    "FESFX_Select",
    "FESFX_Toggle",
    "FESFX_Random",
    "FESFX_Switch",
    "FESFX_OK",
    "FESFX_Type",
    "FESFX_Slider",
    "FESFX_Warning",
    "FESFX_Play",
    "FESFX_LeftRight",
    "FESFX_Back",
    "FESFX_C_FlyInA",
    "FESFX_C_FlyOutA",
    "FESFX_C_FlyInB",
    "FESFX_C_FlyOutB",
    "FESFX_C_FlyInC",
    "FESFX_C_FlyOutC",
    "FESFX_C_FlyInD",
    "FESFX_C_FlyOutD",
    "FESFX_C_FlyInE",
    "FESFX_C_FlyOutE",
    "FESFX_C_FlyInF",
    "FESFX_C_FlyInG",
    "FESFX_C_CrashIn",
    "FESFX_C_SlideInA",
    "FESFX_C_SlideOutA",
    "FESFX_C_PopUp",
    "FESFX_C_SlideInB",
    "FESFX_C_SlideOutB",
    "FESFX_PC_NewLink",
    "FESFX_PC_GridSelect",
    "FESFX_PC_DropListOpen",
    "FESFX_PC_DropListClose",
    "FESFX_PC_ChatMessage",
    "FESFX_PC_MessageWaiting",
    "FESFX_PC_Button",
    "FESFX_PC_DeleteLink",
    "FESFX_PC_JoinGame",
    "FESFX_PC_LogIn",
    "FESFX_PC_TradePlyer",
    "FESFX_PC_SendMessage",
    "FESFX_PC_Tab",
    "FESFX_PC_Lock",
    "FESFX_PC_DragDrop",
    "FESFX_MenuLoops",
    "SFX_VelmontCup",
    "SFX_GoldMedal",
    "SFX_Victory",
    "SFX_Photo",
    "SFX_MenuChant",
    "SFX_Bell",
    "SFX_MenuGoalHorn",
    "SFX_MenuPeriodHorn",
    "FESFX_OfficeAmbOn",
    "FESFX_OfficeAmbOff",
    "C_FightStart",
    "C_FightWin",
    "C_FightLose",
    "CrowdVolume_ram_",
    "MusicVolume",
    "CheerVolume",
    "CrowdStrVolume",
    "OhVolume",
    "SFx_pich_down",
    "BooVolume",
    "AhVolume",
    "shoot_volume",
    "GoalVolume",
    "ChantVolume",
    "AngryVolume",
    "BreakawayVolume",
    "HeckleVolume",
    "SkatesVolume",
    "CollisionVolume",
    "PuckVolume",
    "HornVolume",
    "PassShotVolume",
    "GlassVolume",
    "FireworksVolume",
    "WhistleVolume",
    "ApplauseVolume",
    "CountdownVolume",
    "MiscVolume",
    "send_intecity_sum",
    "send_tesion_sum",
    "send_boo_tension",
    "send_llr_value",
    "send_chants_intencity",
    "send_goal_intencity",
    "send_breakaway_intecity",
    "send_applause_reactions",
    "send_time_left_chants",
    "send_strm_stauts_high",
    "send_strm_staus_low",
    "send_strm_staus_chants",
    "send_strm_satus_music",
    "send_crowd_rm_volume",
    "send_alternatingCounter",
    "send_crowd_strm_volme",
    "send_music_volume",
    "send_shootvol",
    "send_crowd_cheer_volume",
    "send_crowd_oh_volume",
    "send_crowd_ah_volume",
    "send_crowd_boo_volume",
    "send_crowd_chant_volume",
    "send_crowd_goal_volume",
    "send_crowd_angry_volume",
    "send_crowd_breakaway_volume",
    "send_pass_volume",
    "send_crowd_heckel_volume",
    "send_skates_volume",
    "send_colision_volume",
    "send_puck_volume",
    "send_horn_volume",
    "send_passShot_volume",
    "send_glass_volume",
    "send_whistle_volume",
    "send_fireWorks_volume",
    "send_misc_volume",
    "send_skatecounter",
    "send_countdown_volume",
    "send_gruntcounter",
    "OhIntensityInput",
    "send_applause_volume",
    "FESFXVolume",
    "In_CrowdIntro",
    "send_menuloop_volume",
    "send_fight_volume",
    "send_crowd_intensity",
    "sum_of_all",
    "send_photo_volume",
    "send_victory_volume",
    "send_intro_volume",
    "send_anthem_volume",
    "send_signal_volume",
    "send_blocker_volume",
    "send_chest_volume",
    "send_glove_volume",
    "send_pad_volume",
    "send_shot_volume",
    "send_puckglass_volume",
    "send_puckboard_volume",
    "send_Ah_counter",
    "send_CheerHigh_counter",
    "send_CheerMed_counter",
    "send_OhLo_counter",
    "send_OhHigh_counter",
    "send_Shoot_counter",
    "send_collisions_counter",
    "send_HiGrunts_counter",
    "send_LoGrunts_counter",
    "send_skateScrape_counter",
    "send_heelToe_counter",
    "send_puckBoards_counter",
    "send_skateCarv_counter",
    "send_skateStop_counter",
    "send_expultions_counter",
    "send_face_counter",
    "send_body_counter",
    "send_helmet_counter",
    "send_puckBotBoards_counter",
    "send_fightwin_intensity",
    "send_velcup_intensity",
};
} // namespace audionames_detail

constexpr int AUDIO_NameIndex(std::string_view name) {
    for (int i = 0; i < AUDIO_NAMECOUNT; ++i)
        if (audionames_detail::kNames[i] == name)
            return i;
    return -1;
}

// A name's index, checked at compile time.
#define AUDIO_NAME(text)                                                                           \
    ([] {                                                                                          \
        constexpr int i_ = AUDIO_NameIndex(text);                                                  \
        static_assert(i_ >= 0, "unknown audio name");                                              \
        return i_;                                                                                 \
    }())
