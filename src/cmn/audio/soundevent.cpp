/*
 * Turns a sound number with arguments into audio events. A table built on first use sorts each
 * number into one of three kinds: a plain event with reordered arguments, a special case with its
 * own steps, or a number that only runs the closing mix. The event work and the mix happen under
 * the sound lock, while the song preset and music cues that special cases ask for are held back
 * until it is released. Looped or replaceable sounds live in slots, which are released before they
 * are filled again.
 */
#include "cmn/audio/soundevent.h"

#include "cmn/audio/audiomgr.h"
#include "cmn/audio/audionames.h"
#include "cmn/audio/audiopan.h"
#include "cmn/audio/crowdamb.h"
#include "cmn/audio/ditty.h"
#include "cmn/audio/streamchan.h"
#include "cmn/shell/settings.h"
#include "lib/platform/math/numeric.h"
#include "lib/platform/math/random.h"
#include "lib/sound/snd.h"

#include <algorithm>
#include <array>

namespace {

// Sizes the lookup table. The table is filled without a bounds check, so a number added to the
// lists below must not exceed this value.
constexpr std::uint32_t kLastNumber = 1123;
// These three limit number 96 when its fourth argument is 1: hits less than 25 clock units apart
// form a run, a run may count up to 4, and going over that silences further such hits for 100
// units.
constexpr int kBoardHits = 4;
constexpr std::int32_t kBoardWindow = 25;
constexpr std::int32_t kBoardBlock = 100;

// A plain entry: the event and the call's argument numbers (1-based) in the
// event's order; -1 stands for a full strength of 1000.
struct Plain {
    std::uint32_t number;
    int event;
    int count;
    // Number 144 has {4, 2, 3, 1}, so the event's first value is the call's fourth argument and
    // its last is the first. Number 123 fires the same event as 82 but sends 1000 in place of
    // argument 2.
    int args[4];
};
const Plain kPlain[] = {
    {1, AUDIO_NAME("FESFX_OK"), 0, {}},
    {1068, AUDIO_NAME("FESFX_OK"), 0, {}},
    {3, AUDIO_NAME("FESFX_OK"), 0, {}},
    {5, AUDIO_NAME("FESFX_Back"), 0, {}},
    {9, AUDIO_NAME("FESFX_Random"), 0, {}},
    {1066, AUDIO_NAME("FESFX_Random"), 0, {}},
    {17, AUDIO_NAME("FESFX_Warning"), 0, {}},
    {1071, AUDIO_NAME("FESFX_Warning"), 0, {}},
    {31, AUDIO_NAME("C_ShootEvent"), 0, {}},
    {32, AUDIO_NAME("C_breakaway"), 0, {}},
    {36, AUDIO_NAME("C_BooEvent"), 0, {}},
    {39, AUDIO_NAME("C_IntroEvent"), 0, {}},
    {48, AUDIO_NAME("CseAmb_GlobalScriptEnd"), 0, {}},
    {67, AUDIO_NAME("Sfx_FeSlider"), 1, {1}},
    {1001, AUDIO_NAME("Sfx_FeSlider"), 1, {1}},
    {69, AUDIO_NAME("Sfx_FeTyping"), 0, {}},
    {1002, AUDIO_NAME("Sfx_FeTyping"), 0, {}},
    {71, AUDIO_NAME("Sfx_MenuSelect"), 0, {}},
    {1003, AUDIO_NAME("Sfx_MenuSelect"), 0, {}},
    {72, AUDIO_NAME("Sfx_MenuMove"), 0, {}},
    {1004, AUDIO_NAME("Sfx_MenuMove"), 0, {}},
    {74, AUDIO_NAME("Sfx_Whistle"), 3, {1, 2, 3}},
    {1006, AUDIO_NAME("Sfx_Whistle"), 3, {1, 2, 3}},
    {77, AUDIO_NAME("Sfx_StickSave"), 3, {1, 2, 3}},
    {1008, AUDIO_NAME("Sfx_StickSave"), 3, {1, 2, 3}},
    {78, AUDIO_NAME("Sfx_StickHitPost"), 3, {1, 2, 3}},
    {1009, AUDIO_NAME("Sfx_StickHitPost"), 3, {1, 2, 3}},
    {79, AUDIO_NAME("Sfx_StickHitGoaliePad"), 2, {1, 2}},
    {1010, AUDIO_NAME("Sfx_StickHitGoaliePad"), 2, {1, 2}},
    {80, AUDIO_NAME("Sfx_WristShot"), 3, {1, 2, 3}},
    {1011, AUDIO_NAME("Sfx_WristShot"), 3, {1, 2, 3}},
    {81, AUDIO_NAME("Sfx_StickDrop"), 2, {1, 2}},
    {1012, AUDIO_NAME("Sfx_StickDrop"), 2, {1, 2}},
    {82, AUDIO_NAME("Sfx_SlapShot"), 4, {1, 2, 3, 4}},
    {1013, AUDIO_NAME("Sfx_SlapShot"), 4, {1, 2, 3, 4}},
    {83, AUDIO_NAME("Sfx_SkateStroke"), 3, {1, 2, 3}},
    {1014, AUDIO_NAME("Sfx_SkateStroke"), 3, {1, 2, 3}},
    {84, AUDIO_NAME("Sfx_SkateStops"), 3, {1, 2, 3}},
    {1015, AUDIO_NAME("Sfx_SkateStops"), 3, {1, 2, 3}},
    {85, AUDIO_NAME("Sfx_SkateScrape"), 3, {1, 2, 3}},
    {1016, AUDIO_NAME("Sfx_SkateScrape"), 3, {1, 2, 3}},
    {86, AUDIO_NAME("Sfx_SkateSave"), 3, {1, 2, 3}},
    {1017, AUDIO_NAME("Sfx_SkateSave"), 3, {1, 2, 3}},
    {87, AUDIO_NAME("Sfx_SkateLand"), 3, {1, 2, 3}},
    {1018, AUDIO_NAME("Sfx_SkateLand"), 3, {1, 2, 3}},
    {88, AUDIO_NAME("Sfx_SkateCarvs"), 3, {1, 2, 3}},
    {1019, AUDIO_NAME("Sfx_SkateCarvs"), 3, {1, 2, 3}},
    {91, AUDIO_NAME("Sfx_PuckHitPost"), 3, {1, 2, 3}},
    {1022, AUDIO_NAME("Sfx_PuckHitPost"), 3, {1, 2, 3}},
    {93, AUDIO_NAME("Sfx_PuckHitNet"), 3, {1, 2, 3}},
    {1024, AUDIO_NAME("Sfx_PuckHitNet"), 3, {1, 2, 3}},
    {94, AUDIO_NAME("Sfx_PuckHitIce"), 3, {1, 2, 3}},
    {1025, AUDIO_NAME("Sfx_PuckHitIce"), 3, {1, 2, 3}},
    {95, AUDIO_NAME("Sfx_PuckHitGlass"), 3, {1, 2, 3}},
    {1026, AUDIO_NAME("Sfx_PuckHitGlass"), 3, {1, 2, 3}},
    {96, AUDIO_NAME("Sfx_PuckHitBoards"), 4, {1, 2, 3, 4}},
    {1027, AUDIO_NAME("Sfx_PuckHitBoards"), 4, {1, 2, 3, 4}},
    {103, AUDIO_NAME("Sfx_PeriodlHorn"), 1, {1}},
    {1032, AUDIO_NAME("Sfx_PeriodlHorn"), 1, {1}},
    {104, AUDIO_NAME("Sfx_Pass"), 3, {1, 2, 3}},
    {1033, AUDIO_NAME("Sfx_Pass"), 3, {1, 2, 3}},
    {105, AUDIO_NAME("Sfx_PassReceive"), 4, {1, 2, 3, 4}},
    {1034, AUDIO_NAME("Sfx_PassReceive"), 4, {1, 2, 3, 4}},
    {106, AUDIO_NAME("Sfx_PadSave"), 3, {1, 2, 3}},
    {1035, AUDIO_NAME("Sfx_PadSave"), 3, {1, 2, 3}},
    {108, AUDIO_NAME("Sfx_GoalieSkateScrape"), 2, {1, 2}},
    {1036, AUDIO_NAME("Sfx_GoalieSkateScrape"), 2, {1, 2}},
    {109, AUDIO_NAME("Sfx_GoalHorn"), 1, {1}},
    {1037, AUDIO_NAME("Sfx_GoalHorn"), 1, {1}},
    {110, AUDIO_NAME("Sfx_GloveSave"), 3, {1, 2, 3}},
    {1038, AUDIO_NAME("Sfx_GloveSave"), 3, {1, 2, 3}},
    {111, AUDIO_NAME("Sfx_GlassBreak"), 2, {1, 2}},
    {1039, AUDIO_NAME("Sfx_GlassBreak"), 2, {1, 2}},
    {114, AUDIO_NAME("Sfx_FaceOffJostle"), 2, {1, 2}},
    {1042, AUDIO_NAME("Sfx_FaceOffJostle"), 2, {1, 2}},
    {115, AUDIO_NAME("Sfx_EOPComing"), 3, {1, 2, 3}},
    {1043, AUDIO_NAME("Sfx_EOPComing"), 3, {1, 2, 3}},
    {116, AUDIO_NAME("Sfx_Door"), 1, {1}},
    {1044, AUDIO_NAME("Sfx_Door"), 1, {1}},
    {117, AUDIO_NAME("Sfx_ChestSave"), 3, {1, 2, 3}},
    {1045, AUDIO_NAME("Sfx_ChestSave"), 3, {1, 2, 3}},
    {118, AUDIO_NAME("Sfx_BlockerSave"), 3, {1, 2, 3}},
    {1046, AUDIO_NAME("Sfx_BlockerSave"), 3, {1, 2, 3}},
    {120, AUDIO_NAME("Sfx_Warning"), 0, {}},
    {1047, AUDIO_NAME("Sfx_Warning"), 0, {}},
    {121, AUDIO_NAME("Sfx_HeelToeTurn"), 2, {1, 2}},
    {1048, AUDIO_NAME("Sfx_HeelToeTurn"), 2, {1, 2}},
    {122, AUDIO_NAME("SFX_PuckHitGolieMask"), 3, {1, 2, 3}},
    {1049, AUDIO_NAME("SFX_PuckHitGolieMask"), 3, {1, 2, 3}},
    {123, AUDIO_NAME("Sfx_SlapShot"), 4, {1, -1, 3, 4}},
    {128, AUDIO_NAME("Sfx_StickHit"), 2, {1, 2}},
    {1052, AUDIO_NAME("Sfx_StickHit"), 2, {1, 2}},
    {132, AUDIO_NAME("Sfx_StoryUgiStart"), 0, {}},
    {1053, AUDIO_NAME("Sfx_StoryUgiStart"), 0, {}},
    {137, AUDIO_NAME("Sfx_GoalieStickSlap"), 1, {1}},
    {1057, AUDIO_NAME("Sfx_GoalieStickSlap"), 1, {1}},
    {138, AUDIO_NAME("Sfx_DropGloves"), 0, {}},
    {1058, AUDIO_NAME("Sfx_DropGloves"), 0, {}},
    {139, AUDIO_NAME("SFX_STICKDROPGOALIE"), 1, {1}},
    {1059, AUDIO_NAME("SFX_STICKDROPGOALIE"), 1, {1}},
    {144, AUDIO_NAME("sfx_playercollisions"), 4, {4, 2, 3, 1}},
    {1060, AUDIO_NAME("sfx_playercollisions"), 4, {4, 2, 3, 1}},
    {147, AUDIO_NAME("sfx_punchthrow"), 3, {1, 2, 3}},
    {1062, AUDIO_NAME("sfx_punchthrow"), 3, {1, 2, 3}},
    {1064, AUDIO_NAME("FESFX_Select"), 0, {}},
    {1065, AUDIO_NAME("FESFX_Toggle"), 0, {}},
    {1067, AUDIO_NAME("FESFX_Switch"), 0, {}},
    {1069, AUDIO_NAME("FESFX_Type"), 0, {}},
    {1070, AUDIO_NAME("FESFX_Slider"), 0, {}},
    {1073, AUDIO_NAME("FESFX_LeftRight"), 0, {}},
    {1074, AUDIO_NAME("FESFX_Warning"), 0, {}},
    {1106, AUDIO_NAME("FESFX_PC_Lock"), 1, {1}},
    {1107, AUDIO_NAME("FESFX_PC_DragDrop"), 1, {1}},
    {1108, AUDIO_NAME("C_Countdown"), 0, {}},
    {1109, AUDIO_NAME("SFX_MenuChant"), 1, {1}},
    {1110, AUDIO_NAME("SFX_VelmontCup"), 0, {}},
    {1111, AUDIO_NAME("SFX_GoldMedal"), 0, {}},
    {1118, AUDIO_NAME("SFX_MenuGoalHorn"), 1, {1}},
    {1119, AUDIO_NAME("SFX_MenuPeriodHorn"), 1, {1}},
    {1120, AUDIO_NAME("SFX_Bell"), 0, {}},
    {1075, AUDIO_NAME("FESFX_C_FlyInA"), 0, {}},
    {1076, AUDIO_NAME("FESFX_C_FlyOutA"), 0, {}},
    {1077, AUDIO_NAME("FESFX_C_FlyInB"), 0, {}},
    {1078, AUDIO_NAME("FESFX_C_FlyOutB"), 0, {}},
    {1079, AUDIO_NAME("FESFX_C_FlyInC"), 0, {}},
    {1080, AUDIO_NAME("FESFX_C_FlyOutC"), 0, {}},
    {1081, AUDIO_NAME("FESFX_C_FlyInD"), 0, {}},
    {1082, AUDIO_NAME("FESFX_C_FlyOutD"), 0, {}},
    {1083, AUDIO_NAME("FESFX_C_FlyInE"), 0, {}},
    {1084, AUDIO_NAME("FESFX_C_FlyOutE"), 0, {}},
    {1085, AUDIO_NAME("FESFX_C_FlyInF"), 0, {}},
    {1086, AUDIO_NAME("FESFX_C_FlyInG"), 0, {}},
    {1087, AUDIO_NAME("FESFX_C_CrashIn"), 0, {}},
    {1088, AUDIO_NAME("FESFX_C_SlideInA"), 0, {}},
    {1089, AUDIO_NAME("FESFX_C_SlideOutA"), 0, {}},
    {1090, AUDIO_NAME("FESFX_C_PopUp"), 0, {}},
    {1091, AUDIO_NAME("FESFX_C_SlideInB"), 0, {}},
    {1092, AUDIO_NAME("FESFX_C_SlideOutB"), 0, {}},
    {1093, AUDIO_NAME("FESFX_PC_NewLink"), 0, {}},
    {1094, AUDIO_NAME("FESFX_PC_GridSelect"), 0, {}},
    {1095, AUDIO_NAME("FESFX_PC_DropListOpen"), 0, {}},
    {1096, AUDIO_NAME("FESFX_PC_DropListClose"), 0, {}},
    {1097, AUDIO_NAME("FESFX_PC_ChatMessage"), 0, {}},
    {1098, AUDIO_NAME("FESFX_PC_MessageWaiting"), 0, {}},
    {1099, AUDIO_NAME("FESFX_PC_Button"), 0, {}},
    {1100, AUDIO_NAME("FESFX_PC_DeleteLink"), 0, {}},
    {1101, AUDIO_NAME("FESFX_PC_JoinGame"), 0, {}},
    {1102, AUDIO_NAME("FESFX_PC_LogIn"), 0, {}},
    {1103, AUDIO_NAME("FESFX_PC_TradePlyer"), 0, {}},
    {1104, AUDIO_NAME("FESFX_PC_SendMessage"), 0, {}},
    {1105, AUDIO_NAME("FESFX_PC_Tab"), 0, {}},
    {76, AUDIO_NAME("Sfx_StickSlap"), 2, {1, 2}},
    {1007, AUDIO_NAME("Sfx_StickSlap"), 2, {1, 2}},
};

// These numbers fire nothing of their own; they only reapply the music and effect mix.
constexpr std::uint32_t kCloseOnly[] = {
    25,   27,   28,   34,   35,   37,   40,   41,   42,   43,   44,   45,   46,   47,  50,  51,
    52,   54,   59,   66,   75,   89,   90,   92,   97,   98,   99,   100,  101,  102, 107, 112,
    124,  125,  126,  127,  130,  131,  133,  134,  135,  136,  140,  141,  143,  145, 149, 1000,
    1020, 1021, 1023, 1028, 1029, 1030, 1031, 1040, 1050, 1051, 1054, 1055, 1056,
};
// Numbers whose steps are written out in special(); each one listed here needs a case there to
// have an effect beyond the closing steps.
constexpr std::uint32_t kSpecial[] = {29,   33,   113,  1041, 61,   62,   63,   64,  65,   167,
                                      142,  146,  1061, 148,  1063, 164,  165,  166, 1072, 1112,
                                      1113, 1114, 1115, 1116, 1117, 1121, 1122, 1123};

// NONE is the default of an Entry, so a number found in none of the lists ends without a sound or
// a mix update.
enum Kind : std::uint8_t { NONE, CLOSE, PLAIN, SPECIAL };
struct Entry {
    Kind kind = NONE;
    // Set only for PLAIN entries, and the one kind for which it is read.
    const Plain* plain = nullptr;
};

// Built once, on the first call, and then shared. A plain entry overrides a close-only one, and a
// special number is entered only where nothing stands yet. The entries point into kPlain, which
// lives as long as the program.
const std::array<Entry, kLastNumber + 1>& table() {
    static const auto t = [] {
        std::array<Entry, kLastNumber + 1> t{};
        for (std::uint32_t n : kCloseOnly)
            t[n].kind = CLOSE;
        for (const Plain& p : kPlain)
            t[p.number] = Entry{PLAIN, &p};
        for (std::uint32_t n : kSpecial)
            if (t[n].kind == NONE)
                t[n].kind = SPECIAL;
        return t;
    }();
    return t;
}

class NoMatch final : public IAudioMatchQuery {
public:
    int AnthemTeamId() override { return -1; }
};
NoMatch gNoMatch;
IAudioMatchQuery* gMatch = &gNoMatch;

// Holds the first 20 calls since the last reset; later ones are not recorded.
AudioSoundEventLog gLog{};
struct BoardHits {
    std::int32_t count = 0;
    std::int32_t last = -kBoardWindow; // the first hit starts a fresh count
    std::int32_t blockUntil = 0;
};
BoardHits gBoard;
// A song preset chosen by a special number, -1 for none. It is set under the sound lock, and shown
// and cleared after the lock is released.
int gPendingPreset = -1;

void restart(AudioSlot slot, int event, const std::int32_t* args = nullptr, int n = 0) {
    // Releasing comes first because the assignment below overwrites the slot's old handle, and the
    // running sound could then no longer be released through it.
    AUDIO_ReleaseSlot(AUDIO_Slot(slot));
    AUDIO_Slot(slot) = AUDIO_StartEvent(event, args, n);
}

// Returns false when the call ends without the closing steps.
bool special(std::uint32_t number, const std::int32_t* a, bool& cue43, bool& cue31) {
    switch (number) {
    case 29:
        AUDIO_PlayCrowdOh(1, 0, 0);
        break;
    case 33:
        AUDIO_StartGoalCheer();
        break;
    case 113:
    case 1041:
        // The puck drop ends a goal cheer that is still running.
        AUDIO_ReleaseSlot(AUDIO_Slot(AUDIOSLOT_GOALCHEER));
        AUDIO_FireEvent(AUDIO_NAME("Sfx_FaceOffPuckDrop"), a, 2);
        break;
    case 61:
    case 62:
    case 63:
    case 64:
    case 65:
    case 167: {
        static const int kTunes[] = {
            AUDIO_NAME("CAmb_IntroTune1"), AUDIO_NAME("CAmb_IntroTune2"),
            AUDIO_NAME("CAmb_IntroTune3"), AUDIO_NAME("CAmb_IntroTune4"),
            AUDIO_NAME("CAmb_IntroTune5"), AUDIO_NAME("CAmb_IntroTune6"),
        };
        // Numbers 61 to 65 map to tunes 0 to 4, and 167 to tune 5.
        const int tune = number == 167 ? 5 : int(number) - 61;
        AUDIO_ReleaseSlot(AUDIO_Slot(AUDIOSLOT_INTROTUNE));
        AUDIO_FireEvent(kTunes[tune], nullptr, 0);
        // Number 167 plays its tune without showing song information; the other five announce the
        // preset of the same index.
        if (number != 167)
            gPendingPreset = tune;
        break;
    }
    case 142:
        // Changes the crowd's state and adds a medium cheer instead of firing an event named for
        // this number.
        CCrowdAudioState::SetState(17);
        AUDIO_StartCheerLevel(165);
        break;
    case 146:
    case 1061:
        // Plays in about half of the calls; the closing steps run either way.
        if (RAND_NextPresentation() % 100 < 50)
            AUDIO_FireEvent(AUDIO_NAME("sfx_expultions"), a, 3);
        break;
    case 148:
    case 1063:
        AUDIO_FireEvent(AUDIO_NAME("sfx_punchimpact"), a, 4);
        // The impact sounds each time, the crowd joins in about a quarter of the calls. A second
        // draw splits those, so roughly 19 in 100 impacts bring an "oh" and 6 in 100 a medium
        // cheer.
        if (RAND_NextPresentation() % 100 < 25) {
            if (RAND_NextPresentation() % 100 < 75)
                AUDIO_PlayCrowdOh(1, 0, 0);
            else
                AUDIO_StartCheerLevel(165);
        }
        break;
    case 164:
    case 165:
    case 166:
        AUDIO_StartCheerLevel(int(number));
        break;
    case 1072:
        AUDIO_FireEvent(AUDIO_NAME("FESFX_Play"), nullptr, 0);
        // With the flag set, the call ends here without mix, preset or cues. Clearing the flag
        // makes the next call with this number finish normally unless it has been set again.
        if (AUDIO_FrontEndBanksLoaded()) {
            AUDIO_ClearFrontEndBanksLoaded();
            return false;
        }
        break;
    case 1112:
        // Only notes the wish; the cue itself starts in the caller once the sound lock is
        // released.
        cue43 = true;
        break;
    case 1113:
        // The anthem ends before cue 31 is asked for.
        AUDIO_ReleaseSlot(AUDIO_Slot(AUDIOSLOT_ANTHEM));
        cue31 = true;
        break;
    case 1114: {
        // Team ids 34 to 53 map to anthem indexes 0 to 19; an id outside that range plays none.
        const std::int32_t anthem = gMatch->AnthemTeamId() - 34;
        // An anthem already in the slot is left running, unlike the sounds that go through
        // restart().
        if (anthem >= 0 && anthem <= 19 && !AUDIO_Slot(AUDIOSLOT_ANTHEM))
            AUDIO_Slot(AUDIOSLOT_ANTHEM) = AUDIO_StartEvent(AUDIO_NAME("CAmb_Anthems"), &anthem, 1);
        break;
    }
    case 1115:
        restart(AUDIOSLOT_FIGHTSTART, AUDIO_NAME("C_FightStart"));
        break;
    case 1116:
        restart(AUDIOSLOT_FIGHTWIN, AUDIO_NAME("C_FightWin"));
        break;
    case 1117:
        restart(AUDIOSLOT_FIGHTLOSE, AUDIO_NAME("C_FightLose"));
        break;
    case 1121:
        // Numbers 1121 to 1123 fire no event and only choose a preset to show; note that 1122
        // gives 7 and 1123 gives 6.
        gPendingPreset = 5;
        break;
    case 1122:
        gPendingPreset = 7;
        break;
    case 1123:
        gPendingPreset = 6;
        break;
    default:
        break;
    }
    return true;
}

void musicCue(int cue, bool wanted) {
    // A reference to the stored flag, so setting it below makes the cue play once until that flag
    // is cleared elsewhere.
    bool& played = AUDIO_MusicCuePlayed(cue);
    if (!wanted || played)
        return;
    AUDIO_PlayMusicCue(cue);
    // Cues run at 45 percent of the music setting: a setting of 80 gives 36.
    AUDIO_SetStreamVolume(2, MATH_roundtoint(float(SHELL_Settings()->musicVolume) * 0.45f));
    played = true;
}

} // namespace

void AUDIO_PlaySoundEvent(std::uint32_t number, int n, const std::int32_t* args) {
    // Number 30 and calls before audio has started leave no trace, not even in the log.
    if (number == 30 || !AUDIO_IsStarted())
        return;
    std::int32_t a[AUDIO_MAXEVENTARGS] = {};
    // A null args forces n to 0, and a larger count is cut to the array's size, so the copy below
    // stays in bounds.
    n = args ? std::clamp(n, 0, AUDIO_MAXEVENTARGS) : 0;
    std::copy(args, args + n, a);
    // The entry is written before the limit on number 96, so suppressed hits are logged too.
    if (gLog.count < 20) {
        std::int32_t* e = gLog.entries[gLog.count++];
        e[0] = std::int32_t(number);
        // The layout is the number, seven arguments and the count at index 8. Arguments that were
        // not passed show as 0 because a starts zeroed.
        std::copy(a, a + 7, e + 1);
        e[8] = n;
    }
    if (number == 96 && a[3] == 1) {
        const std::int32_t now = AUDIO_Now();
        // A suppressed hit returns before last is updated, so hits during the block neither extend
        // it nor count.
        if (now < gBoard.blockUntil)
            return;
        const std::int32_t since = now - gBoard.last;
        gBoard.last = now;
        // The first hit of a run lands here with count 0. Hits 2 to 5, each less than 25 after the
        // one before, raise the count to 4, and hit 6 makes it 5 and starts the block.
        if (since >= kBoardWindow) {
            gBoard.count = 0;
            gBoard.blockUntil = 0;
        } else if (++gBoard.count > kBoardHits) {
            // The hit that goes over the limit still plays, with 2 as its fourth argument. The
            // block of 100 outlasts the window of 25, so the first hit after it starts a fresh
            // run.
            gBoard.blockUntil = now + kBoardBlock;
            gBoard.count = 0;
            a[3] = 2;
        }
    }

    // Held over the event and both mix updates, so every return from here to the unlock below must
    // release it first.
    SND_lock();
    // A number above the table's range gets an empty entry of kind NONE instead of being used as
    // an index.
    const Entry e = number <= kLastNumber ? table()[number] : Entry{};
    bool cue43 = false;
    bool cue31 = false;
    switch (e.kind) {
    case NONE:
        SND_unlock();
        return;
    case CLOSE:
        break;
    case PLAIN: {
        std::int32_t ordered[4] = {};
        for (int i = 0; i < e.plain->count; ++i) {
            // Positions count from 1, so position 3 reads a[2]; a negative one sends 1000.
            const int k = e.plain->args[i];
            ordered[i] = k < 0 ? 1000 : a[k - 1];
        }
        AUDIO_FireEvent(e.plain->event, ordered, e.plain->count);
        break;
    }
    case SPECIAL:
        // False means the call is finished, so the lock is released here and the closing steps are
        // skipped.
        if (!special(number, a, cue43, cue31)) {
            SND_unlock();
            return;
        }
        break;
    }

    AUDIO_ApplyMusicMix();
    AUDIO_ApplyEffectMix();
    SND_unlock();
    // Runs only after the unlock. The value is reset once shown, so a later sound does not show
    // the same preset again.
    if (gPendingPreset != -1) {
        DITTY_ShowPresetInfo(gPendingPreset);
        gPendingPreset = -1;
    }
    // At most one of the two is wanted per call: number 1112 asks for cue 43 and number 1113 for
    // cue 31.
    musicCue(43, cue43);
    musicCue(31, cue31);
}

void AUDIO_PlaySoundEvent(std::uint32_t number, std::initializer_list<std::int32_t> args) {
    AUDIO_PlaySoundEvent(number, int(args.size()), args.begin());
}

void AUDIO_SetMatchQuery(IAudioMatchQuery* query) {
    // The pointer is kept without ownership, so the query must outlive its use here; null brings
    // back the answer of no team.
    gMatch = query ? query : &gNoMatch;
}

void AUDIO_StartGoalCheer() {
    // Uses the slot that numbers 113 and 1041 release, which is how a puck drop cuts the cheer
    // off.
    restart(AUDIOSLOT_GOALCHEER, AUDIO_NAME("C_GoalEvent"));
}

// Each level has a slot of its own: starting a level replaces that level's running cheer and
// leaves the other two alone. Other numbers do nothing.
void AUDIO_StartCheerLevel(int number) {
    switch (number) {
    case 164:
        restart(AUDIOSLOT_CHEERLOW, AUDIO_NAME("C_CheerLowEvent"));
        break;
    case 165:
        restart(AUDIOSLOT_CHEERMED, AUDIO_NAME("C_CheerMed_Event"));
        break;
    case 166:
        restart(AUDIOSLOT_CHEERHIGH, AUDIO_NAME("C_CheerHighEvent"));
        break;
    default:
        break;
    }
}

void AUDIO_StartGrunts() {
    // The grunts stay in their slot so that AUDIO_StopGrunts can end them; a second start replaces
    // the first.
    restart(AUDIOSLOT_GRUNTS, AUDIO_NAME("Sfx_Grunts"));
}

void AUDIO_StopGrunts() {
    AUDIO_ReleaseSlot(AUDIO_Slot(AUDIOSLOT_GRUNTS));
}

const AudioSoundEventLog& AUDIO_SoundEventLog() {
    return gLog;
}

// Clears the log, the board-hit run with any block in force, and a preset not yet shown. Sounds in
// the slots and the flags of cues already played are not touched.
void AUDIO_ResetSoundEvents() {
    gLog = AudioSoundEventLog{};
    gBoard = BoardHits{};
    gPendingPreset = -1;
}
