#include "cmn/automation/gamedata.h"

#include "cmn/automation/comutil.h"
#include "cmn/db_/dbjob.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/league/leaguerules.h"
#include "cmn/league/leagueteaminforeader.h"
#include "cmn/leaguelogic/teamratings.h"
#include "cmn/online/gamesetup.h"
#include "cmn/shell/fehost.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/findfile.h"
#include "lib/platform/text/wordapi.h"
#include "lib/platform/threads/synctask.h"
#include "sys/diskfile.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

// Appends one item to a comma-separated list (no comma before the first).
void AppendItem(std::string& list, const std::string& item) {
    if (!list.empty())
        list += ',';
    list += item;
}

std::int32_t gRealTimePenalties = 0;
std::int32_t gGlean = 0;

constexpr int kArea = int(sizeof(GameTeamRecord));
constexpr int kPlayerEntries = 168;
constexpr int kPlayerSize = int(sizeof(GamePlayerRecord));

enum class Kind {
    ResolutionList,
    Preference, // index: CZRVPreferences::Preference
    Save,       // nothing
    RestoreRules,
    RestoreSliders,
    RealTime,
    SpeedGame,
    Unstored, // get 0; a put of 0-7 does nothing, another fires the event
    Level,
    Rule,   // index: the rule of the rules word
    Slider, // index: the slider 0..30
    Own,    // index: OwnMember
};

enum OwnMember {
    kHomeTeam,
    kAwayTeam,
    kHomeLeague,
    kAwayLeague,
    kGetLeagueList,
    kGetTeamList,
    kGetLeagueTeamList,
    kGetLeagueTeamListOnline,
    kGetAllStarTeamList,
    kGetTeamInfo,
    kGetPlayerInfo,
    kSwapTeams,
    kReloadTeams,
    kGetSlotControllers,
    kSetControllerToSlot,
    kRemoveControllerFromSlot,
    kSetSlotLockStatus,
    kStartingLine,
    kLineChange,
    kShotAim,
    kTeamJersey,
    kPlayerBias,
    kGoalieBias,
    kGetLineInfo,
    kGetJerseyNumber,
    kGetJerseyNames,
    kGetJerseyLogos,
    kIsAllStarGame,
    kCanSelectSide,
    kCanAlterSide,
    kCanChangeRules,
    kGetLineChangeList,
    kGetShotAimList,
    kGetKeyPlayers,
    kReadyGame,
    kUnReadyGame,
    kGetChangeRosterList,
    kExecuteChangeRoster,
    kSetZQSOGameParams,
};

struct Member {
    const char* name;
    Kind kind;
    int index;
    std::int32_t lo, hi;  // the put's check (lo > hi: none)
    const char* badEvent; // fired when the check fails
    bool leagueFixed;     // a league game ignores the put
};

using P = CZRVPreferences;

// IZRVSettings in interface order, then IZRVGameData's own members.
constexpr Member kMembers[] = {
    {"GetResolutionList", Kind::ResolutionList, 0, 1, 0, nullptr, false},
    {"Level", Kind::Level, 0, 0, 3, "LevelChanged", true},
    {"ClockSpeed", Kind::Rule, 0, 5, 20, "ClockSpeedChanged", true},
    {"Penalties", Kind::Rule, 1, 0, 5, "PenaltiesChanged", true},
    {"Fighting", Kind::Rule, 2, 0, 3, "FightingChanged", true},
    {"Offsides", Kind::Rule, 3, 1, 0, nullptr, true},
    {"Icing", Kind::Rule, 4, 1, 0, nullptr, true},
    {"RealTimePenalties", Kind::RealTime, 0, 1, 0, nullptr, false},
    {"TwoLinePass", Kind::Rule, 5, 1, 0, nullptr, true},
    {"Injuries", Kind::Rule, 6, 1, 0, nullptr, true},
    {"RefType", Kind::Rule, 7, 1, 0, nullptr, true},
    {"RinkType", Kind::Rule, 8, 1, 0, nullptr, true},
    {"TieBreak", Kind::Rule, 9, 1, 0, nullptr, true},
    {"MinorPenalty", Kind::Rule, 10, 1, 0, nullptr, true},
    {"UseHero", Kind::Rule, 13, 1, 0, nullptr, false},
    {"CameraType", Kind::Preference, P::CameraType, 1, 0, nullptr, false},
    {"AutoZoom", Kind::Preference, P::AutoZoom, 1, 0, nullptr, false},
    {"BreakawayCam", Kind::Preference, P::BreakawayCam, 1, 0, nullptr, false},
    {"OnPlayCam", Kind::Preference, P::OnPlayCam, 1, 0, nullptr, false},
    {"ControlIndicator", Kind::Preference, P::ControlIndicator, 1, 0, nullptr, false},
    {"AttributeIndicator", Kind::Preference, P::AttributeIndicator, 1, 0, nullptr, false},
    {"ClockDisplay", Kind::Preference, P::ClockDisplay, 1, 0, nullptr, false},
    {"EmotionMeter", Kind::Preference, P::EmotionMeter, 1, 0, nullptr, false},
    {"ShotMeter", Kind::Preference, P::ShotMeter, 1, 0, nullptr, false},
    {"PreGame", Kind::Rule, 11, 1, 0, nullptr, false},
    {"SpeedGame", Kind::SpeedGame, 0, 1, 0, nullptr, false},
    {"PuckShadow", Kind::Preference, P::PuckShadow, 1, 0, nullptr, false},
    {"EmotionEffect", Kind::Unstored, 0, 0, 7, "EmotionEffectChanged", true},
    {"GameSpeed", Kind::Slider, 0, 0, 7, "GameSpeedChanged", true},
    {"BurstLength", Kind::Unstored, 0, 0, 7, "BurstLengthChanged", true},
    {"BurstPercent", Kind::Slider, 5, 0, 7, "BurstPercentChanged", true},
    {"Fatigue", Kind::Slider, 2, 0, 7, "FatigueChanged", true},
    {"FatigueRecovery", Kind::Slider, 6, 0, 7, "FatigueRecoveryChanged", true},
    {"Aggression", Kind::Slider, 11, 0, 7, "AggressionChanged", true},
    {"InjuriesLevel", Kind::Slider, 3, 0, 7, "InjuriesLevelChanged", true},
    {"HitPower", Kind::Slider, 8, 0, 7, "HitPowerChanged", true},
    {"FallRecovery", Kind::Unstored, 0, 0, 7, "FallRecoveryChanged", true},
    {"ShotBlocking", Kind::Slider, 29, 0, 7, "ShotBlockingChanged", true},
    {"PassInterceptions", Kind::Slider, 18, 0, 7, "PassInterceptionsChanged", true},
    {"PassAccuracy", Kind::Unstored, 0, 0, 7, "PassAccuracyChanged", true},
    {"PassSpeed", Kind::Slider, 16, 0, 7, "PassSpeedChanged", true},
    {"ShotAccuracy", Kind::Slider, 13, 0, 7, "ShotAccuracyChanged", true},
    {"PuckElasticity", Kind::Slider, 27, 0, 7, "PuckElasticityChanged", true},
    {"PuckFriction", Kind::Slider, 25, 0, 7, "PuckFrictionChanged", true},
    {"RetainPuck", Kind::Unstored, 0, 0, 7, "RetainPuckChanged", true},
    {"GoalieRebounds", Kind::Unstored, 0, 0, 7, "GoalieReboundsChanged", true},
    {"PuckControl", Kind::Slider, 1, 0, 7, "PuckControlChanged", true},
    {"FightDifficulty", Kind::Slider, 4, 0, 7, "FightDifficultyChanged", false},
    {"Acceleration", Kind::Slider, 7, 0, 7, "PlayerAccelerationChanged", false},
    {"HitDifficulty", Kind::Slider, 9, 0, 7, "HitDifficultyChanged", false},
    {"HitstickEffect", Kind::Slider, 10, 0, 7, "HitstickEffectChanged", false},
    {"PokeEffect", Kind::Slider, 12, 0, 7, "PokeEffectChanged", false},
    {"ShotPower", Kind::Slider, 14, 0, 7, "ShotPowerChanged", false},
    {"PassAssist", Kind::Slider, 15, 0, 7, "PassAssistChanged", false},
    {"SaucerPassSpeed", Kind::Slider, 17, 0, 7, "SaucerPassSpeedChanged", false},
    {"PassFrequency", Kind::Slider, 19, 0, 7, "PassFrequencyChanged", false},
    {"DumpSpeed", Kind::Slider, 20, 0, 7, "DumpSpeedChanged", false},
    {"SoftDumpHeight", Kind::Slider, 21, 0, 7, "SoftDumpHeightChanged", false},
    {"SoftDumpSpeed", Kind::Slider, 22, 0, 7, "SoftDumpSpeedChanged", false},
    {"DumpHeight", Kind::Slider, 23, 0, 7, "DumpHeightChanged", false},
    {"DumpFrequency", Kind::Slider, 24, 0, 7, "DumpFrequencyChanged", false},
    {"GlassBreak", Kind::Slider, 26, 0, 7, "GlassBreakChanged", false},
    {"PuckGravity", Kind::Slider, 28, 0, 7, "PuckGravityChanged", false},
    {"HookEffect", Kind::Slider, 30, 0, 7, "HookEffectChanged", false},
    {"Resolution", Kind::Preference, P::Resolution, 1, 0, nullptr, false},
    {"OnPlayerDetail", Kind::Preference, P::OnPlayerDetail, 1, 0, nullptr, false},
    {"OffPlayerDetail", Kind::Preference, P::OffPlayerDetail, 1, 0, nullptr, false},
    {"OnArenaDetail", Kind::Preference, P::OnArenaDetail, 1, 0, nullptr, false},
    {"OffArenaDetail", Kind::Preference, P::OffArenaDetail, 1, 0, nullptr, false},
    {"MusicVolume", Kind::Preference, P::MusicVolume, 1, 0, nullptr, false},
    {"SFXVolume", Kind::Preference, P::SFXVolume, 1, 0, nullptr, false},
    {"CrowdVolume", Kind::Preference, P::CrowdVolume, 1, 0, nullptr, false},
    {"PlayByPlayVolume", Kind::Preference, P::PlayByPlayVolume, 1, 0, nullptr, false},
    {"SpeechVolume", Kind::Preference, P::SpeechVolume, 1, 0, nullptr, false},
    {"ColorCommentary", Kind::Preference, P::ColorCommentary, 1, 0, nullptr, false},
    {"AudioDetail", Kind::Preference, P::AudioDetail, 1, 0, nullptr, false},
    {"Speakers", Kind::Preference, P::Speakers, 1, 0, nullptr, false},
    {"InGameMusic", Kind::Preference, P::InGameMusic, 1, 0, nullptr, false},
    {"RestoreDefaultRules", Kind::RestoreRules, 0, 1, 0, nullptr, false},
    {"RestoreDefaultAIOptions", Kind::RestoreSliders, 0, 1, 0, nullptr, false},
    {"SaveSettings", Kind::Save, 0, 1, 0, nullptr, false},
    {"HomeTeam", Kind::Own, kHomeTeam, 1, 0, nullptr, false},
    {"AwayTeam", Kind::Own, kAwayTeam, 1, 0, nullptr, false},
    {"HomeLeague", Kind::Own, kHomeLeague, 1, 0, nullptr, false},
    {"AwayLeague", Kind::Own, kAwayLeague, 1, 0, nullptr, false},
    {"GetLeagueList", Kind::Own, kGetLeagueList, 1, 0, nullptr, false},
    {"GetTeamList", Kind::Own, kGetTeamList, 1, 0, nullptr, false},
    {"GetLeagueTeamList", Kind::Own, kGetLeagueTeamList, 1, 0, nullptr, false},
    {"GetLeagueTeamListOnline", Kind::Own, kGetLeagueTeamListOnline, 1, 0, nullptr, false},
    {"GetAllStarTeamList", Kind::Own, kGetAllStarTeamList, 1, 0, nullptr, false},
    {"GetTeamInfo", Kind::Own, kGetTeamInfo, 1, 0, nullptr, false},
    {"GetPlayerInfo", Kind::Own, kGetPlayerInfo, 1, 0, nullptr, false},
    {"SwapTeams", Kind::Own, kSwapTeams, 1, 0, nullptr, false},
    {"ReloadTeams", Kind::Own, kReloadTeams, 1, 0, nullptr, false},
    {"GetSlotControllers", Kind::Own, kGetSlotControllers, 1, 0, nullptr, false},
    {"SetControllerToSlot", Kind::Own, kSetControllerToSlot, 1, 0, nullptr, false},
    {"RemoveControllerFromSlot", Kind::Own, kRemoveControllerFromSlot, 1, 0, nullptr, false},
    {"SetSlotLockStatus", Kind::Own, kSetSlotLockStatus, 1, 0, nullptr, false},
    {"StartingLine", Kind::Own, kStartingLine, 1, 0, nullptr, false},
    {"LineChange", Kind::Own, kLineChange, 1, 0, nullptr, false},
    {"ShotAim", Kind::Own, kShotAim, 1, 0, nullptr, false},
    {"TeamJersey", Kind::Own, kTeamJersey, 1, 0, nullptr, false},
    {"PlayerBias", Kind::Own, kPlayerBias, 1, 0, nullptr, false},
    {"GoalieBias", Kind::Own, kGoalieBias, 1, 0, nullptr, false},
    {"GetLineInfo", Kind::Own, kGetLineInfo, 1, 0, nullptr, false},
    {"GetJerseyNumber", Kind::Own, kGetJerseyNumber, 1, 0, nullptr, false},
    {"GetJerseyNames", Kind::Own, kGetJerseyNames, 1, 0, nullptr, false},
    {"GetJerseyLogos", Kind::Own, kGetJerseyLogos, 1, 0, nullptr, false},
    {"IsAllStarGame", Kind::Own, kIsAllStarGame, 1, 0, nullptr, false},
    {"CanSelectSide", Kind::Own, kCanSelectSide, 1, 0, nullptr, false},
    {"CanAlterSide", Kind::Own, kCanAlterSide, 1, 0, nullptr, false},
    {"CanChangeRules", Kind::Own, kCanChangeRules, 1, 0, nullptr, false},
    {"GetLineChangeList", Kind::Own, kGetLineChangeList, 1, 0, nullptr, false},
    {"GetShotAimList", Kind::Own, kGetShotAimList, 1, 0, nullptr, false},
    {"GetKeyPlayers", Kind::Own, kGetKeyPlayers, 1, 0, nullptr, false},
    {"ReadyGame", Kind::Own, kReadyGame, 1, 0, nullptr, false},
    {"UnReadyGame", Kind::Own, kUnReadyGame, 1, 0, nullptr, false},
    {"GetChangeRosterList", Kind::Own, kGetChangeRosterList, 1, 0, nullptr, false},
    {"ExecuteChangeRoster", Kind::Own, kExecuteChangeRoster, 1, 0, nullptr, false},
    {"SetZQSOGameParams", Kind::Own, kSetZQSOGameParams, 1, 0, nullptr, false},
};
constexpr int kMemberCount = int(sizeof kMembers / sizeof kMembers[0]);
constexpr int kOwnBase = 81; // the dispatch id of the first own member (IZRVSettings before)
constexpr int kPenaltiesId = 3;
static_assert(kMemberCount == kOwnBase + kSetZQSOGameParams + 1);
static_assert(kMembers[kOwnBase + kLineChange].kind == Kind::Own &&
              kMembers[kOwnBase + kLineChange].index == kLineChange);
static_assert(kMembers[kPenaltiesId].kind == Kind::Rule && kMembers[kPenaltiesId].index == 1);

bool inRange(std::int32_t value, std::int32_t lo, std::int32_t hi) {
    return lo > hi || (value >= lo && value <= hi);
}

sys::HRESULT intResult(std::int32_t value, sys::Variant* result) {
    if (result == nullptr)
        return sys::E_POINTER;
    *result = sys::Variant::Int(value);
    return sys::S_OK;
}

sys::HRESULT textResult(const char* text, sys::Variant* result) {
    if (result == nullptr)
        return sys::E_POINTER;
    COMVARIANT_SetText(result, text);
    return result->type == sys::Variant::Error ? sys::E_OUTOFMEMORY : sys::S_OK;
}

// The roster files of the user's league folder, in the folder search's order.
std::vector<std::string> rosterFiles() {
    std::vector<std::string> names;
    std::string folder;
    FILELOC_getfolder(folder, 1, false);
    if (folder.empty())
        return names;
    FILE_FINDDATA found{};
    for (bool more = FILE_findfirst((folder + "*.ros").c_str(), &found); more;
         more = FILE_findnext(&found)) {
        const std::size_t length = std::strlen(found.name);
        if ((found.attributes & FILEATTR_DIRECTORY) == 0 && length > 4 &&
            std::strcmp(found.name + length - 4, ".ros") == 0)
            names.emplace_back(found.name);
    }
    FILE_findclose(&found);
    return names;
}

// False when the file cannot be opened or read in full.
bool readWhole(const std::string& path, std::vector<std::uint8_t>* out) {
    const int fd = sys::file_open(path.c_str(), {false, sys::FileCreate::OpenExisting, true});
    if (fd < 0)
        return false;
    const std::int64_t size = sys::file_size(fd);
    bool read = size > 0 && size < (std::int64_t(1) << 30);
    if (read) {
        out->resize(std::size_t(size));
        read = sys::file_pread(fd, out->data(), out->size(), 0) == size;
    }
    sys::file_close(fd);
    return read;
}

sys::HRESULT listResult(sys::Bstr list, sys::HRESULT hr, sys::Variant* result) {
    if (result == nullptr || !sys::succeeded(hr)) {
        sys::bstr_free(list);
        return result == nullptr ? sys::E_POINTER : hr;
    }
    *result = sys::Variant::Text(list);
    return sys::S_OK;
}

const char* text0(std::int32_t id) {
    const char* t = WORDAPI_getstring(0, id);
    return t ? t : "";
}

std::uint8_t* record() {
    COnlineGameSetup* setup = COnlineGameSetup::Get();
    return setup ? setup->Record() : nullptr;
}

// Offers the change until the exchange takes it; online the periodic tasks
// run meanwhile (the exchange's own polling among them).
sys::HRESULT send(int kind, std::int32_t a, std::int32_t b, std::int32_t c) {
    const OnlineSetupChange change{kind, a, b, c};
    for (;;) {
        COnlineGameSetup* setup = COnlineGameSetup::Get();
        if (setup == nullptr)
            return sys::E_UNEXPECTED; // the set-up ended meanwhile
        if (setup->ChangeSetting(kind, change))
            return sys::S_OK;
        SYNCTASK_service(0);
    }
}

const char* sideName(int side) {
    return side == 0 ? "Home" : "Away";
}

void fireSide(const char* format, int side) {
    char name[48];
    std::snprintf(name, sizeof name, format, sideName(side));
    FEHOST_FireEvent(name);
}

// A fixed text of the record (at most size bytes, ended within them).
std::string recordText(const std::uint8_t* at, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(at),
                       strnlen(reinterpret_cast<const char*>(at), size));
}

void putInt(sys::IDispatch* page, const char* name, std::int32_t value) {
    COMDISP_PutPropertyByName(page, name, sys::Variant::Int(value));
}

void putText(sys::IDispatch* page, const char* name, const std::string& text) {
    sys::Variant v;
    COMVARIANT_SetText(&v, text.c_str());
    COMDISP_PutPropertyByName(page, name, v);
    sys::variant_clear(&v);
}

const std::uint8_t* player(const std::uint8_t* r, int side, int entry) {
    return r + side * kArea + kPlayerEntries + entry * kPlayerSize;
}

int shooting(const std::uint8_t* p) {
    return int(LE_load32(p + 52) >> 18 & 63);
}
int checking(const std::uint8_t* p) {
    return int(LE_load32(p + 60) >> 6 & 63);
}
bool hero(const std::uint8_t* p) {
    return (LE_load32(p + 68) >> 18 & 1) != 0;
}

// "%c. %s" of the first name's initial and the last name.
std::string shortName(const std::uint8_t* p) {
    const std::string first = recordText(p + 16, 16), last = recordText(p + 32, 16);
    return (first.empty() ? std::string() : first.substr(0, 1) + ". ") + last;
}

// The team group of a team: the first reader selector that lists it; -1
// when none does (selector 6 lists every stock and user-made team).
std::int32_t findGroup(std::int32_t team) {
    for (std::int32_t selector = 0; selector <= 6; ++selector) {
        CLeagueTeamInfoReader reader;
        reader.ReadAllTeams(selector, false);
        for (std::int32_t i = 0; i < reader.Count(); ++i) {
            CLeagueTeamRecord t{};
            reader.GetTeam(i, &t);
            if (t.teamIndex == team)
                return selector;
        }
    }
    return -1;
}

CLeagueTeamRecord readTeam(const std::uint8_t* r, int side) {
    CLeagueTeamRecord t{};
    CLeagueTeamInfoReader().ReadTeam(r[GAMESETUP_TEAMINDEX + side], &t);
    return t;
}

// The parameters of an online game as the page holds them ("n" and the
// member's name): the stored rule word, or the slider, each one sets.
struct AgreedParam {
    const char* name;
    int rule;   // LRULE_*, or -1
    int slider; // 0..30, or -1
};
constexpr AgreedParam kAgreedParams[] = {
    {"nLevel", LRULE_LEVEL, -1},
    {"nRefType", LRULE_REFTYPE, -1},
    {"nRinkType", LRULE_RINKTYPE, -1},
    {"nTieBreak", LRULE_TIEBREAK, -1},
    {"nMinorPenalty", LRULE_MINORPENALTY, -1},
    {"nPenalties", LRULE_PENALTIES, -1},
    {"nClockSpeed", LRULE_CLOCKSPEED, -1},
    {"nFighting", LRULE_FIGHTING, -1},
    {"nInjuries", LRULE_INJURIES, -1},
    {"nIcing", LRULE_ICING, -1},
    {"nOffsides", LRULE_OFFSIDES, -1},
    {"nTwoLinePass", LRULE_TWOLINEPASS, -1},
    {"nUseHero", LRULE_USEHERO, -1},
    {"nBurstPercent", -1, 5},
    {"nGameSpeed", -1, 0},
    {"nFatigue", -1, 2},
    {"nFatigueRecovery", -1, 6},
    {"nAggression", -1, 11},
    {"nInjuriesLevel", -1, 3},
    {"nShotBlocking", -1, 29},
    {"nHitPower", -1, 8},
    {"nPassInterceptions", -1, 18},
    {"nPassSpeed", -1, 16},
    {"nShotAccuracy", -1, 13},
    {"nPuckElasticity", -1, 27},
    {"nPuckControl", -1, 1},
    {"nPuckFriction", -1, 25},
    {"nGlassBreak", -1, 26},
    {"nPuckGravity", -1, 28},
    {"nHookEffect", -1, 30},
    {"nFightDifficulty", -1, 4},
    {"nShotPower", -1, 14},
    {"nSaucerPassSpeed", -1, 17},
    {"nDumpSpeed", -1, 20},
    {"nDumpHeight", -1, 23},
    {"nSoftDumpSpeed", -1, 22},
    {"nSoftDumpHeight", -1, 21},
    {"nDumpFrequency", -1, 24},
    {"nHitDifficulty", -1, 9},
    {"nHitstickEffect", -1, 10},
    {"nPokeEffect", -1, 12},
    {"nPassAssist", -1, 15},
    {"nPassFrequency", -1, 19},
    {"nAcceleration", -1, 7},
};
static_assert(std::size(kAgreedParams) == 44);

// Stores an online game's agreed rules and sliders as the league's, the
// sliders as those of the agreed level; the set-up record is not touched. A
// property the page does not hold leaves its setting as stored. False when
// the stored records cannot be read or written.
bool storeAgreedParams(sys::IDispatch* page) {
    std::int32_t rules[LEAGUE_RULEWORDS] = {};
    std::int32_t sliders[LEAGUE_TWEAKWORDS] = {};
    if (!CLeagueRulesReader().ReadRules(rules) ||
        !CLeagueTweaksReader().ReadTweaks(rules[LRULE_LEVEL], sliders))
        return false;
    for (const AgreedParam& p : kAgreedParams) {
        sys::Variant v;
        std::int32_t value = 0;
        const bool read = sys::succeeded(COMDISP_GetPropertyByName(page, p.name, &v)) &&
                          COMVARIANT_ToInt(v, &value);
        sys::variant_clear(&v);
        if (!read)
            continue;
        if (p.rule >= 0)
            rules[p.rule] = p.rule == LRULE_CLOCKSPEED ? value - 5 : value;
        else
            sliders[1 + p.slider] = value;
    }
    return CLeagueRulesWriter().WriteRules(rules) &&
           CLeagueTweaksWriter().WriteTweaks(rules[LRULE_LEVEL], sliders);
}

bool executorFlag() {
    const CGameExecutor* e = GAMEEXEC_GetManager()->GetActiveExecutor();
    return e != nullptr && e->GetTeamValue(0, 10) != 0;
}

} // namespace

void GAMEDATAOBJ_ResetShared() {
    gRealTimePenalties = 0;
    gGlean = 0;
}

std::uint32_t CZRVGameDataBase::AddRef() {
    return std::uint32_t(++refs_);
}

std::uint32_t CZRVGameDataBase::Release() {
    const std::int32_t left = --refs_;
    if (left == 0)
        delete this;
    return std::uint32_t(left);
}

sys::HRESULT CZRVGameDataBase::GetIDsOfNames(const char* name, std::int32_t* id) {
    return sys::dispatch_position(kMembers, kMemberCount, name, id);
}

sys::HRESULT CZRVGameDataBase::Invoke(std::int32_t id, sys::InvokeKind kind,
                                      const sys::Variant* args, int count, sys::Variant* result) {
    if (id < 0 || id >= kMemberCount)
        return sys::DISP_E_MEMBERNOTFOUND;
    const Member& m = kMembers[id];
    const bool put = COMINVOKE_IsPut(kind);
    std::int32_t value = 0;
    if (put && (args == nullptr || count < 1 || !COMVARIANT_ToInt(args[count - 1], &value)))
        return sys::DISP_E_TYPEMISMATCH;
    if (put && m.leagueFixed && KeepsLeagueRules())
        return sys::S_OK;
    switch (m.kind) {
    case Kind::ResolutionList: {
        sys::Bstr list = nullptr;
        return listResult(list, GetResolutionList(&list), result);
    }
    case Kind::Preference:
        if (!put)
            return intResult(GetPreference(Preference(m.index)), result);
        PutPreference(Preference(m.index), value);
        return sys::S_OK;
    case Kind::Save:
        return sys::S_OK;
    case Kind::RealTime:
        if (!put)
            return intResult(gRealTimePenalties, result);
        gRealTimePenalties = value;
        return sys::S_OK;
    case Kind::Unstored:
        if (!put)
            return intResult(0, result);
        if (!inRange(value, m.lo, m.hi))
            FEHOST_FireEvent(m.badEvent);
        return sys::S_OK;
    case Kind::Own:
        return invokeOwn(m.index, put, args, count, result);
    default:
        break;
    }
    // The rest reads or changes the set-up record.
    const std::uint8_t* r = record();
    if (r == nullptr)
        return sys::E_UNEXPECTED;
    switch (m.kind) {
    case Kind::RestoreRules:
        return send(7, 0, 0, 0);
    case Kind::RestoreSliders:
        return send(8, 0, 0, 0);
    case Kind::SpeedGame:
        return put ? sys::S_OK : intResult(1 - GAMESETUP_GetRule(r, 12), result);
    case Kind::Rule:
        if (!put)
            return intResult(GAMESETUP_GetRule(r, m.index) + (m.index == 0 ? 5 : 0), result);
        if (!inRange(value, m.lo, m.hi)) {
            FEHOST_FireEvent(m.badEvent);
            return sys::S_OK;
        }
        return send(4, m.index, m.index == 0 ? value - 5 : value, 0);
    case Kind::Slider:
        if (!put)
            return intResult(GAMESETUP_GetAIOption(r, m.index), result);
        if (!inRange(value, m.lo, m.hi)) {
            FEHOST_FireEvent(m.badEvent);
            return sys::S_OK;
        }
        return send(6, m.index, value, 0);
    case Kind::Level: {
        if (!put)
            return intResult(int(LE_load32(r + GAMESETUP_RULES) & 3), result);
        if (!inRange(value, m.lo, m.hi)) {
            FEHOST_FireEvent(m.badEvent);
            return sys::S_OK;
        }
        sys::HRESULT hr = send(3, value, 0, 0);
        if (!sys::succeeded(hr))
            return hr;
        // The stored rules take the level, and the match the stored sliders
        // of that level.
        std::int32_t rules[LEAGUE_RULEWORDS] = {};
        if (CLeagueRulesReader().ReadRules(rules)) {
            rules[LRULE_LEVEL] = value;
            CLeagueRulesWriter().WriteRules(rules);
        }
        if (std::uint8_t* w = record())
            GAMESETUP_LoadAIOptions(w);
        // Through the interface, so that a variant's own checks apply.
        sys::Variant a[2] = {sys::Variant::Int(0), sys::Variant::Int(0)};
        const std::int32_t lineChange = kOwnBase + kLineChange;
        if (value == 0) {
            Invoke(lineChange, sys::InvokeKind::PropertyPut, a, 2, nullptr);
            a[0] = sys::Variant::Int(1);
            Invoke(lineChange, sys::InvokeKind::PropertyPut, a, 2, nullptr);
            a[0] = sys::Variant::Int(0);
        } else {
            a[0] = sys::Variant::Int(2);
        }
        return Invoke(kPenaltiesId, sys::InvokeKind::PropertyPut, a, 1, nullptr);
    }
    default:
        return sys::DISP_E_MEMBERNOTFOUND;
    }
}

sys::HRESULT CZRVGameDataBase::invokeOwn(int member, bool put, const sys::Variant* args, int count,
                                         sys::Variant* result) {
    // Integer argument i; false when it is missing or not a number.
    auto arg = [&](int i, std::int32_t* v) {
        return args != nullptr && i < count && COMVARIANT_ToInt(args[i], v);
    };
    auto object = [&](int i) -> sys::IDispatch* {
        return args != nullptr && i < count && args[i].type == sys::Variant::Dispatch
                   ? args[i].object
                   : nullptr;
    };
    std::int32_t side = 0, value = 0;
    // The members that need no set-up.
    switch (member) {
    case kGetLeagueList: {
        std::string list;
        for (std::int32_t id : {484, 4473, 3582, 3583, 3584})
            AppendItem(list, text0(id));
        return textResult(list.c_str(), result);
    }
    case kGetTeamList:
        if (!arg(0, &side))
            return sys::DISP_E_BADPARAMCOUNT;
        return GetTeamList(side, result);
    case kGetLeagueTeamList:
    case kGetLeagueTeamListOnline: {
        static constexpr std::int32_t kSelectors[6] = {0, 1, 2, 3, 4, 7};
        std::int32_t group = 0;
        if (!arg(0, &group))
            return sys::DISP_E_BADPARAMCOUNT;
        if (group < 0 || group > 5)
            return sys::E_INVALIDARG;
        sys::Bstr list = nullptr;
        const sys::HRESULT hr = COMLIST_TeamList(kSelectors[group], &list, false,
                                                 member == kGetLeagueTeamListOnline, false, -1);
        return listResult(list, hr, result);
    }
    case kGetAllStarTeamList:
        return GetAllStarTeamList(result);
    case kIsAllStarGame:
        return IsAllStarGame(result);
    case kCanChangeRules:
        return intResult(CanChangeRules(), result);
    case kGetLineChangeList: {
        sys::Bstr list = nullptr;
        sys::HRESULT hr = sys::S_OK;
        const bool zero = AcceptsLineChange(0);
        if (zero)
            hr = COMLIST_AddTextItem(943, 0, &list, true);
        if (sys::succeeded(hr))
            hr = COMLIST_AddTextItem(944, 1, &list, true);
        if (sys::succeeded(hr))
            hr = COMLIST_AddTextItem(945, 2, &list, false);
        return listResult(list, hr, result);
    }
    case kGetShotAimList: {
        sys::Bstr list = nullptr;
        sys::HRESULT hr = COMLIST_AddTextItem(1050, 0, &list, true);
        if (sys::succeeded(hr))
            hr = COMLIST_AddTextItem(1051, 1, &list, false);
        return listResult(list, hr, result);
    }
    case kGetChangeRosterList: {
        // Each item, the last included, ends in a comma.
        sys::Bstr list = nullptr;
        sys::HRESULT hr = COMLIST_AddTextItem(16, -1, &list, true);
        if (sys::succeeded(hr))
            hr = COMLIST_AddTextItem(15, 0, &list, true);
        const std::vector<std::string> files = rosterFiles();
        for (std::size_t i = 0; i < files.size() && sys::succeeded(hr); ++i)
            hr = COMLIST_AddItem(files[i].substr(0, files[i].size() - 4).c_str(),
                                 std::int32_t(i + 1), &list, true);
        return listResult(list, hr, result);
    }
    case kExecuteChangeRoster: {
        std::int32_t index = -1;
        if (!arg(0, &index))
            return sys::DISP_E_BADPARAMCOUNT;
        if (index == 0) {
            DB_postjob(DBJOB_STOCKROSTERS, nullptr, 0, false);
        } else if (index > 0) {
            const std::vector<std::string> files = rosterFiles();
            if (std::size_t(index) <= files.size()) {
                std::string folder;
                FILELOC_getfolder(folder, 1, false);
                std::vector<std::uint8_t> image;
                if (!readWhole(folder + files[std::size_t(index) - 1], &image))
                    return sys::S_FALSE;
                // Merged at once: the image is this call's and goes with it.
                const DbRosterSetArg set{image.data(), image.size()};
                DB_postjob(DBJOB_ROSTERSET, &set, sizeof set, true);
            }
        }
        FEHOST_FireEvent("RosterChanged");
        return sys::S_OK;
    }
    case kSetZQSOGameParams: {
        sys::IDispatch* page = object(0);
        if (page == nullptr)
            return sys::E_INVALIDARG;
        return storeAgreedParams(page) ? sys::S_OK : sys::S_FALSE;
    }
    default:
        break;
    }

    std::uint8_t* r = record();
    if (r == nullptr)
        return sys::E_UNEXPECTED;
    COnlineGameSetup* setup = COnlineGameSetup::Get();
    const int local = r[GAMESETUP_LOCALTERMINAL];
    const auto here = [&](int s) { return r[GAMESETUP_PLAYEDHERE + s] != 0; };
    const auto validSide = [](std::int32_t s) { return s == 0 || s == 1; };

    switch (member) {
    case kHomeTeam:
    case kAwayTeam: {
        const int s = member == kHomeTeam ? 0 : 1;
        if (!put)
            return intResult(r[GAMESETUP_TEAMINDEX + s], result);
        arg(0, &value);
        const char* event = s == 0 ? "HomeTeamChanged" : "AwayTeamChanged";
        if (value < 0 || !here(s)) {
            FEHOST_FireEvent(event);
            return sys::S_OK;
        }
        // Only a team the database holds is loaded.
        if (findGroup(value) < 0) {
            FEHOST_FireEvent(event);
            return sys::E_INVALIDARG;
        }
        return send(s, value, local, 0);
    }
    case kHomeLeague:
    case kAwayLeague: {
        const std::int32_t group = findGroup(r[GAMESETUP_TEAMINDEX + (member == kAwayLeague)]);
        return intResult(group < 0 ? 0 : group, result);
    }
    case kSwapTeams:
        return here(0) && here(1) ? send(2, 0, 0, 0) : sys::S_OK;
    case kGetTeamInfo:
    case kGetLineInfo:
    case kGetPlayerInfo: {
        if (!arg(0, &side) || !validSide(side))
            return sys::E_INVALIDARG;
        std::int32_t entry = 0;
        if (member == kGetPlayerInfo && (!arg(1, &entry) || entry < 0 || entry >= 20))
            return sys::E_INVALIDARG;
        sys::IDispatch* page = object(member == kGetPlayerInfo ? 2 : 1);
        if (page == nullptr)
            return sys::E_POINTER;
        const std::uint8_t* area = r + side * kArea;
        if (member == kGetPlayerInfo) {
            const std::uint8_t* p = player(r, side, entry);
            const std::uint32_t word = LE_load32(p);
            const int field = int(word & 7);
            const int position = field >= 1 && field <= 5 ? field - 1 : 4;
            putInt(page, "nPlayerID", entry);
            putText(page, "sFullName", recordText(p + 16, 16) + " " + recordText(p + 32, 16));
            putText(page, "sName", shortName(p));
            putText(page, "sPosition", text0(COMTEXT_PositionTextId(position)));
            putInt(page, "nJersey", std::int32_t(LE_load32(p + 68) >> 1 & 127));
            putInt(page, "bIsHero", hero(p) ? -1 : 0);
            putInt(page, "bIsBigShooter", shooting(p) >= 40 ? -1 : 0);
            putInt(page, "bIsSniper", shooting(p) >= 40 ? -1 : 0);
            putInt(page, "bIsBigHitter", checking(p) >= 40 ? -1 : 0);
            return sys::S_OK;
        }
        if (member == kGetLineInfo) {
            char name[32];
            auto show = [&](const char* nameKey, const char* imageKey, int entryIndex) {
                const std::uint8_t* p = player(r, side, entryIndex < 20 ? entryIndex : 0);
                char image[16];
                std::snprintf(image, sizeof image, "%04u", unsigned(LE_load32(p + 8) % 10000));
                putText(page, nameKey, shortName(p));
                putText(page, imageKey, std::string(image) + ".jpg");
            };
            for (int l = 0; l < 4; ++l)
                for (int p = 0; p < 5; ++p) {
                    const int e = p < 3 ? area[100 + 3 * l + p] : area[112 + 2 * (l % 3) + p - 3];
                    char image[32];
                    std::snprintf(name, sizeof name, "Line%dPos%dName", l, p);
                    std::snprintf(image, sizeof image, "Line%dPos%dImage", l, p);
                    show(name, image, e);
                }
            show("GoalieName", "GoalieImage", area[152]);
            return sys::S_OK;
        }
        if (setup != nullptr)
            putInt(page, "OwnerID", setup->SideTerminal(side));
        char text[64];
        COMTEXT_ExpandSharpS(recordText(area + 56, 22).c_str(), text, 22);
        text[21] = 0;
        putText(page, "Name", text);
        putText(page, "FullName", recordText(area + 20, 28));
        putText(page, "AbbrName", recordText(area + 48, 8));
        putText(page, "ArenaName", recordText(r + 3580, 34));
        putText(page, "CityName", recordText(r + 3614, 20));
        const std::int32_t art = std::int32_t(LE_load32(area + 4));
        char file[32];
        std::snprintf(file, sizeof file, "city%02u.jpg", unsigned(LE_load16(r + 3642)));
        putText(page, "sArenaFile", IsEliteTeam() ? "city54.jpg" : file);
        std::snprintf(file, sizeof file, "logo%02d.gif", int(art));
        putText(page, "sLogoFile", IsEliteTeam() ? "logo99.gif" : file);
        std::snprintf(file, sizeof file, "pog%02d.gif", int(art));
        putText(page, "sPOGFile", IsEliteTeam() ? "pog99.gif" : file);
        putInt(page, "ArtID", art);
        CTeamRatings ratings;
        ratings.Init(r[GAMESETUP_TEAMINDEX + side]);
        ratings.Compute();
        putInt(page, "Overall", ratings.overall);
        putInt(page, "Scoring", ratings.scoring);
        putInt(page, "Defense", ratings.defence);
        putInt(page, "Checking", ratings.checking);
        putInt(page, "Powerplay", ratings.powerPlay);
        putInt(page, "Goaltending", ratings.goaltending);
        return sys::S_OK;
    }
    case kReloadTeams: {
        sys::IDispatch* page = object(0);
        sys::Variant v;
        std::int32_t changed = 0;
        if (page == nullptr ||
            !sys::succeeded(COMDISP_GetPropertyByName(page, "nNumChanged", &v)) ||
            !COMVARIANT_ToInt(v, &changed)) {
            sys::variant_clear(&v);
            return sys::E_INVALIDARG;
        }
        sys::variant_clear(&v);
        for (std::int32_t i = 0; i < changed && i < 64; ++i) {
            sys::Variant element;
            sys::IDispatch* holder = nullptr;
            std::int32_t team = -1;
            char name[16];
            std::snprintf(name, sizeof name, "%d", int(i));
            if (sys::succeeded(COMDISP_GetObjectProperty(page, "aTeams", &holder)) && holder &&
                sys::succeeded(COMDISP_GetPropertyByName(holder, name, &element)))
                COMVARIANT_ToInt(element, &team);
            sys::variant_clear(&element);
            for (int s = 0; s < 2; ++s)
                if (team >= 0 && team == r[GAMESETUP_TEAMINDEX + s] && setup != nullptr &&
                    setup->SideTerminal(s) == local)
                    send(s, team, local, 0);
        }
        return sys::S_OK;
    }
    case kGetSlotControllers: {
        sys::IDispatch* page = object(0);
        if (page == nullptr)
            return sys::E_POINTER;
        std::uint8_t* c = r + GAMESETUP_CONTROLS;
        const std::uint32_t word = LE_load32(c + 24);
        for (int s = 0; s < 2; ++s)
            for (int slot = 0; slot < 6; ++slot) {
                const int k = s * 6 + slot;
                const int owner = c[12 + k];
                if (owner == 0)
                    c[28 + k] = 6;
                const char* prefix = s == 0 ? "home" : "away";
                char name[32];
                std::snprintf(name, sizeof name, "%sSlot%dLocal", prefix, slot);
                putInt(page, name, owner == local ? 1 : 0);
                std::snprintf(name, sizeof name, "%sSlot%dReady", prefix, slot);
                putInt(page, name, owner <= 15 ? std::int32_t(word >> owner & 1) : 0);
                std::string label;
                if (owner == local) {
                    if (c[28 + k] == 0) {
                        label = text0(58);
                    } else {
                        char numbered[64];
                        std::snprintf(numbered, sizeof numbered, "%s %d", text0(57),
                                      int(c[28 + k]));
                        label = numbered;
                    }
                }
                // Another terminal's player is named by the online session,
                // which has no player table yet: the slot shows no name.
                std::snprintf(name, sizeof name, "%sSlot%dName", prefix, slot);
                putText(page, name, label);
                std::snprintf(name, sizeof name, "%sSlot%dControl", prefix, slot);
                putInt(page, name, c[28 + k]);
                std::snprintf(name, sizeof name, "%sSlot%dLocked", prefix, slot);
                putInt(page, name, std::int32_t(word >> (16 + k) & 1));
            }
        return sys::S_OK;
    }
    case kSetControllerToSlot:
    case kRemoveControllerFromSlot:
    case kSetSlotLockStatus: {
        std::int32_t second = 0, slot = 0;
        if (!arg(0, &side) || !arg(1, &second) || !arg(2, &slot))
            return sys::DISP_E_BADPARAMCOUNT;
        const bool controller = member != kSetSlotLockStatus;
        if (!validSide(side) || slot < 0 || slot > 5 ||
            (controller && (second < 0 || second > 6))) {
            FEHOST_FireEvent("ControlsChanged");
            return sys::E_INVALIDARG;
        }
        if (!here(side)) {
            FEHOST_FireEvent("ControlsChanged");
            return sys::S_OK;
        }
        if (member == kSetSlotLockStatus)
            return send(11, side, second != 0 ? 1 : 0, slot);
        return send(member == kSetControllerToSlot ? 9 : 10, side, second, slot);
    }
    case kStartingLine:
    case kLineChange:
    case kShotAim:
    case kTeamJersey: {
        struct Rule {
            int rule;
            const char* event;
        };
        static constexpr Rule kRules[] = {{0, "%sStartLineChanged"},
                                          {4, "%sLineChangesChanged"},
                                          {5, "%sShotAimChanged"},
                                          {1, "%sJerseyChanged"}};
        const Rule& rule = kRules[member - kStartingLine];
        if (!arg(0, &side) || !validSide(side))
            return sys::E_INVALIDARG;
        if (!put)
            return intResult(GAMESETUP_GetTeamRule(r, rule.rule, side), result);
        arg(1, &value);
        bool ok = false;
        switch (member) {
        case kStartingLine:
            ok = value >= 0 && value <= 3;
            break;
        case kLineChange:
            ok = AcceptsLineChange(value);
            break;
        case kShotAim:
            ok = value == 0 || value == 1;
            break;
        default:
            ok = value >= 0 && value < readTeam(r, side).jrsy;
            break;
        }
        if (!ok) {
            fireSide(rule.event, side);
            return sys::S_OK;
        }
        return send(5, rule.rule, side, value);
    }
    case kPlayerBias:
    case kGoalieBias: {
        if (!HasBiases())
            return put ? sys::S_OK : intResult(0, result);
        const int rule = member == kPlayerBias ? 2 : 3;
        const int low = rule == 2 ? 0 : 4;
        if (!put) {
            const int home = int(LE_load32(r + GAMESETUP_TEAMRULES) >> low & 15);
            const int away = int(LE_load32(r + GAMESETUP_TEAMRULES + 4) >> low & 15);
            return intResult(home - away, result);
        }
        arg(0, &value);
        if (value < -14 || value > 14) {
            FEHOST_FireEvent(rule == 2 ? "PlayerBiasChanged" : "GoalieBiasChanged");
            return sys::S_OK;
        }
        return send(5, rule, value, 0);
    }
    case kGetJerseyNumber:
        if (!arg(0, &side) || !validSide(side))
            return sys::E_INVALIDARG;
        return intResult(std::int32_t(LE_load32(r + side * kArea) & 15), result);
    case kGetJerseyNames:
    case kGetJerseyLogos: {
        if (!arg(0, &side) || !validSide(side))
            return sys::E_INVALIDARG;
        const CLeagueTeamRecord team = readTeam(r, side);
        const int jerseys = team.jrsy;
        const bool flag = executorFlag();
        std::string list;
        const std::uint8_t* area = r + side * kArea;
        if (member == kGetJerseyNames) {
            std::uint8_t* first = r + side * kArea;
            LE_store32(first, (LE_load32(first) & ~15u) | std::uint32_t(jerseys & 15));
            std::int32_t next = 4524;
            for (int i = 0; i < jerseys; ++i) {
                std::int32_t id = 0;
                if (i < 2)
                    id = (i == 0) == flag ? 1059 : 1060;
                else
                    id = i == team.inau ? 1061 : next++;
                AppendItem(list, text0(id));
            }
        } else if (IsEliteTeam()) {
            char name[40];
            std::snprintf(name, sizeof name, "torf%04u.gif,torf%04u.gif",
                          unsigned(LE_load16(area + 1696)), unsigned(LE_load16(area + 1698)));
            list = name;
        } else if (LE_load32(area + 4) >= 100) {
            std::int32_t a = std::int32_t(LE_load32(area + 12)),
                         b = std::int32_t(LE_load32(area + 16));
            if (flag)
                std::swap(a, b);
            char name[48];
            std::snprintf(name, sizeof name, "custom\\torf%04d.gif,custom\\torf%04d.gif",
                          int(2 * a - 199), int(2 * b - 200));
            list = name;
        } else {
            const std::uint32_t art = LE_load32(area + 4);
            for (int i = 0; i < jerseys; ++i) {
                char name[24];
                std::snprintf(name, sizeof name, "torf%04u.gif",
                              unsigned(10 * art + (i == 0   ? 1
                                                   : i == 1 ? 0
                                                            : i)));
                AppendItem(list, name);
            }
        }
        if (list.empty())
            return result ? (*result = sys::Variant::Text(nullptr), sys::S_OK) : sys::E_POINTER;
        return textResult(list.c_str(), result);
    }
    case kCanSelectSide:
        if (!arg(0, &side) || !validSide(side))
            return sys::E_INVALIDARG;
        return intResult(r[GAMESETUP_PLAYEDHERE + side], result);
    case kCanAlterSide: {
        if (!arg(0, &side) || !validSide(side))
            return sys::E_INVALIDARG;
        const std::uint8_t* c = r + GAMESETUP_CONTROLS;
        std::int32_t can = 0;
        for (int slot = side * 6; slot < side * 6 + 6; ++slot)
            if (c[12 + slot] == local && c[28 + slot] != 6)
                can = 1;
        return intResult(can, result);
    }
    case kGetKeyPlayers: {
        if (!arg(0, &side) || !validSide(side))
            return sys::E_INVALIDARG;
        int kept[5], score[5], n = 0;
        for (int e = 0; e < 18; ++e) {
            const std::uint8_t* p = player(r, side, e);
            const int s =
                (shooting(p) >= 40 ? 2 : 0) + (checking(p) >= 40 ? 1 : 0) + (hero(p) ? 2 : 0);
            if (s == 0)
                continue;
            int at = 0;
            while (at < n && score[at] >= s)
                ++at;
            if (at >= 5)
                continue;
            for (int k = (n < 5 ? n : 4); k > at; --k) {
                kept[k] = kept[k - 1];
                score[k] = score[k - 1];
            }
            kept[at] = e;
            score[at] = s;
            if (n < 5)
                ++n;
        }
        std::string list;
        for (int k = 0; k < n; ++k)
            AppendItem(list, std::to_string(kept[k]));
        return textResult(list.c_str(), result);
    }
    case kReadyGame:
        return send(12, 0, 0, 0);
    case kUnReadyGame:
        return send(13, 0, 0, 0);
    default:
        return sys::DISP_E_MEMBERNOTFOUND;
    }
}

// ---- the variants ----

CZRVExhGameData* CZRVExhGameData::Create() {
    return new (std::nothrow) CZRVExhGameData;
}

namespace {

// Every team of the exhibitions' selector for either side.
sys::HRESULT exhibitionTeams(sys::Variant* result) {
    sys::Bstr list = nullptr;
    const sys::HRESULT hr = COMLIST_TeamList(0, &list, false, false, false, -1);
    return listResult(list, hr, result);
}

} // namespace

sys::HRESULT CZRVExhGameData::GetTeamList(std::int32_t, sys::Variant* result) {
    return exhibitionTeams(result);
}

// The Part leaves the all-star list and flag of these kinds untouched; the
// pages get an empty list and 0 instead of what their variable held.
sys::HRESULT CZRVExhGameData::GetAllStarTeamList(sys::Variant* result) {
    return textResult("", result);
}

sys::HRESULT CZRVExhGameData::IsAllStarGame(sys::Variant* result) {
    return intResult(0, result);
}

CZRVMatchGameData* CZRVMatchGameData::Create() {
    return new (std::nothrow) CZRVMatchGameData;
}

sys::HRESULT CZRVMatchGameData::GetTeamList(std::int32_t, sys::Variant* result) {
    return exhibitionTeams(result);
}

sys::HRESULT CZRVMatchGameData::GetAllStarTeamList(sys::Variant* result) {
    return textResult("", result);
}

sys::HRESULT CZRVMatchGameData::IsAllStarGame(sys::Variant* result) {
    return intResult(0, result);
}

CZRVEliteTeamGameData* CZRVEliteTeamGameData::Create() {
    return new (std::nothrow) CZRVEliteTeamGameData;
}

sys::HRESULT CZRVEliteTeamGameData::GetTeamList(std::int32_t, sys::Variant* result) {
    return textResult("", result);
}

CZRVLeagueGameData* CZRVLeagueGameData::Create() {
    return new (std::nothrow) CZRVLeagueGameData;
}

sys::HRESULT CZRVLeagueGameData::GetTeamList(std::int32_t, sys::Variant* result) {
    return textResult("", result);
}

sys::HRESULT CZRVLeagueGameData::GetAllStarTeamList(sys::Variant* result) {
    return textResult("", result);
}

sys::HRESULT CZRVLeagueGameData::IsAllStarGame(sys::Variant* result) {
    return intResult(0, result);
}

// ---- the glean data object ----

CZRVGleanDataObject* CZRVGleanDataObject::Create() {
    return new (std::nothrow) CZRVGleanDataObject;
}

std::uint32_t CZRVGleanDataObject::AddRef() {
    return std::uint32_t(++refs_);
}

std::uint32_t CZRVGleanDataObject::Release() {
    const std::int32_t left = --refs_;
    if (left == 0)
        delete this;
    return std::uint32_t(left);
}

sys::HRESULT CZRVGleanDataObject::GetIDsOfNames(const char*, std::int32_t*) {
    return sys::DISP_E_UNKNOWNNAME;
}

sys::HRESULT CZRVGleanDataObject::Invoke(std::int32_t, sys::InvokeKind, const sys::Variant*, int,
                                         sys::Variant*) {
    return sys::DISP_E_MEMBERNOTFOUND;
}

std::int32_t CZRVGleanDataObject::Value() {
    return gGlean;
}

void CZRVGleanDataObject::Add(std::int32_t amount) {
    gGlean += amount;
    FEHOST_FireEvent("HomeTeamChanged");
}
