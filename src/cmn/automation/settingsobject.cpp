/*
 * Exposes game settings to scripted pages by member name. GetIDsOfNames and Invoke share the
 * kMembers table: a member's row position is its id, and the row's kind tells Invoke which store
 * to reach. Rules and sliders live in league records, which are read whole, changed in one word
 * and written back; preferences live in the shell settings record and are scaled through
 * kPreferences. The sliders are kept per difficulty level, so reading or writing one first looks
 * up the Level rule. Most puts end by firing a named event, often even when the value was refused,
 * so a listener should read the member back and not assume its value was kept.
 */
#include "cmn/automation/settingsobject.h"

#include "cmn/audio/streamchan.h"
#include "cmn/automation/comutil.h"
#include "cmn/league/holder.h"
#include "cmn/league/league.h"
#include "cmn/league/leaguerules.h"
#include "cmn/shell/display.h"
#include "cmn/shell/fehost.h"
#include "cmn/shell/settings.h"
#include "lib/platform/math/numeric.h"

#include <new>
#include <string>

namespace {

// One word for the whole process, shared by all settings objects. It is not part of the league
// rules, so restoring the default rules leaves it alone; only a put or
// SETTINGS_ResetRealTimePenalties changes it.
std::int32_t gRealTimePenalties = 0;

// How a preference is kept in the settings record.
enum class Scale { Plain, Camera, Detail, Volume, Mode };

// Ties a preference to its word in ShellSettings, the conversion between page value and stored
// value, and the event to fire. The range applies to the page's value, before scaling.
struct PreferenceInfo {
    // A pointer to member, so one get and one put routine can serve each row; the object is
    // supplied by SHELL_Settings() at the time of use.
    std::uint32_t ShellSettings::*field;
    Scale scale;
    std::int32_t lo, hi; // lo > hi: any value
    // Need not be unique: the names and attributeIcon rows both fire ControlIndicatorChanged, so a
    // listener has to read both values to learn which one moved.
    const char* event;
};

// Indexed directly by the Preference enum, so the rows must stay in the enum's order. A swapped
// pair would still compile but would read and write the wrong setting.
constexpr PreferenceInfo kPreferences[CZRVPreferences::PreferenceCount] = {
    {&ShellSettings::camera, Scale::Camera, 1, 0, "CameraTypeChanged"},
    {&ShellSettings::autoZoom, Scale::Plain, 1, 0, "AutoZoomChanged"},
    {&ShellSettings::breakAwayCam, Scale::Plain, 1, 0, "BreakawayCamChanged"},
    {&ShellSettings::onPlayCams, Scale::Plain, 0, 4, "PlayCamChanged"},
    {&ShellSettings::names, Scale::Plain, 1, 0, "ControlIndicatorChanged"},
    {&ShellSettings::attributeIcon, Scale::Plain, 1, 0, "ControlIndicatorChanged"},
    {&ShellSettings::clock, Scale::Plain, 1, 0, "ClockDisplayChanged"},
    {&ShellSettings::momentum, Scale::Plain, 1, 0, "EmotionMeterChanged"},
    {&ShellSettings::shotMeter, Scale::Plain, 1, 0, "ShotMeterChanged"},
    {&ShellSettings::puckShadow, Scale::Plain, 1, 0, "PuckShadowChanged"},
    {&ShellSettings::gfxMode, Scale::Mode, 0, 4, "ResolutionChanged"},
    {&ShellSettings::onplayPlayer, Scale::Detail, 0, 15, "OnPlayerDetailChanged"},
    {&ShellSettings::offplayPlayer, Scale::Detail, 0, 15, "OffPlayerDetailChanged"},
    {&ShellSettings::onplayArena, Scale::Detail, 0, 15, "OnArenaDetailChanged"},
    {&ShellSettings::offplayArena, Scale::Detail, 0, 15, "OffArenaDetailChanged"},
    {&ShellSettings::musicVolume, Scale::Volume, 0, 10, "MusicVolumeChanged"},
    {&ShellSettings::soundVolume, Scale::Volume, 0, 10, "SFXVolumeChanged"},
    {&ShellSettings::crowdVolume, Scale::Volume, 0, 10, "CrowdVolumeChanged"},
    {&ShellSettings::pbpVolume, Scale::Volume, 0, 10, "PlayByPlayVolumeChanged"},
    {&ShellSettings::rinkSpeechVolume, Scale::Volume, 0, 10, "SpeechVolumeChanged"},
    {&ShellSettings::colour, Scale::Plain, 1, 0, "ColorCommentaryChanged"},
    {&ShellSettings::audioQuality, Scale::Plain, 1, 0, "AudioDetailChanged"},
    {&ShellSettings::speakerMode, Scale::Plain, 1, 0, "SpeakersChanged"},
    {&ShellSettings::ditties, Scale::Plain, 1, 0, "InGameMusicChanged"},
};

// Selects the branch in Invoke, and with it what Member::index means and who fires the event.
enum class Kind {
    ResolutionList,
    Rule,        // index: the rules word
    RealTime,    // the process-wide word, no event
    Preference,  // index: CZRVPreferences::Preference
    Slider,      // index: the slider 0..30
    Unstored,    // get 0, put only fires
    UnstoredPut, // get leaves the result alone, put only fires
    RestoreRules,
    RestoreSliders,
    Save,
};

// One scriptable member. Preference rows leave both events null and the range open because
// PutPreference takes its limits and its event from kPreferences; filling them in here would have
// no effect.
struct Member {
    const char* name;
    Kind kind;
    // Slider indexes count from 0, while the tweaks record keeps slider n in word n + 1.
    int index;
    const char* event;    // after a put in range (or any put)
    // Used by rule rows only. Level is the one row where it differs from event: a good put fires
    // AIOptionsChanged, since a new level brings a different set of slider values, while a refused
    // one fires just LevelChanged.
    const char* badEvent; // after a put out of range
    std::int32_t lo, hi;  // lo > hi: any value
};

using P = CZRVPreferences;

// IZRVSettings in interface order.
constexpr Member kMembers[] = {
    {"GetResolutionList", Kind::ResolutionList, 0, nullptr, nullptr, 1, 0},
    {"Level", Kind::Rule, LRULE_LEVEL, "AIOptionsChanged", "LevelChanged", 0, 3},
    {"ClockSpeed", Kind::Rule, LRULE_CLOCKSPEED, "ClockSpeedChanged", "ClockSpeedChanged", 5, 20},
    {"Penalties", Kind::Rule, LRULE_PENALTIES, "PenaltiesChanged", "PenaltiesChanged", 0, 5},
    {"Fighting", Kind::Rule, LRULE_FIGHTING, "FightingChanged", "FightingChanged", 0, 3},
    {"Offsides", Kind::Rule, LRULE_OFFSIDES, "OffsidesChanged", nullptr, 1, 0},
    {"Icing", Kind::Rule, LRULE_ICING, "IcingChanged", nullptr, 1, 0},
    {"RealTimePenalties", Kind::RealTime, 0, nullptr, nullptr, 1, 0},
    {"TwoLinePass", Kind::Rule, LRULE_TWOLINEPASS, "TwoLinePassChanged", nullptr, 1, 0},
    {"Injuries", Kind::Rule, LRULE_INJURIES, "InjuriesChanged", nullptr, 1, 0},
    {"RefType", Kind::Rule, LRULE_REFTYPE, "RefTypeChanged", nullptr, 1, 0},
    {"RinkType", Kind::Rule, LRULE_RINKTYPE, "RinkTypeChanged", nullptr, 1, 0},
    {"TieBreak", Kind::Rule, LRULE_TIEBREAK, "TieBreakChanged", nullptr, 1, 0},
    {"MinorPenalty", Kind::Rule, LRULE_MINORPENALTY, "MinorPenaltyChanged", nullptr, 1, 0},
    {"UseHero", Kind::Rule, LRULE_USEHERO, "UseHeroChanged", nullptr, 1, 0},
    {"CameraType", Kind::Preference, P::CameraType, nullptr, nullptr, 1, 0},
    {"AutoZoom", Kind::Preference, P::AutoZoom, nullptr, nullptr, 1, 0},
    {"BreakawayCam", Kind::Preference, P::BreakawayCam, nullptr, nullptr, 1, 0},
    {"OnPlayCam", Kind::Preference, P::OnPlayCam, nullptr, nullptr, 1, 0},
    {"ControlIndicator", Kind::Preference, P::ControlIndicator, nullptr, nullptr, 1, 0},
    {"AttributeIndicator", Kind::Preference, P::AttributeIndicator, nullptr, nullptr, 1, 0},
    {"ClockDisplay", Kind::Preference, P::ClockDisplay, nullptr, nullptr, 1, 0},
    {"EmotionMeter", Kind::Preference, P::EmotionMeter, nullptr, nullptr, 1, 0},
    {"ShotMeter", Kind::Preference, P::ShotMeter, nullptr, nullptr, 1, 0},
    {"PreGame", Kind::UnstoredPut, 0, "PreGameChanged", nullptr, 1, 0},
    {"SpeedGame", Kind::UnstoredPut, 0, "SpeedGameChanged", nullptr, 1, 0},
    {"PuckShadow", Kind::Preference, P::PuckShadow, nullptr, nullptr, 1, 0},
    {"EmotionEffect", Kind::Unstored, 0, "EmotionEffectChanged", nullptr, 1, 0},
    {"GameSpeed", Kind::Slider, 0, "GameSpeedChanged", nullptr, 0, 7},
    {"BurstLength", Kind::Unstored, 0, "BurstLengthChanged", nullptr, 1, 0},
    {"BurstPercent", Kind::Slider, 5, "BurstPercentChanged", nullptr, 0, 7},
    {"Fatigue", Kind::Slider, 2, "FatigueChanged", nullptr, 0, 7},
    {"FatigueRecovery", Kind::Slider, 6, "FatigueRecoveryChanged", nullptr, 0, 7},
    {"Aggression", Kind::Slider, 11, "AggressionChanged", nullptr, 0, 7},
    {"InjuriesLevel", Kind::Slider, 3, "InjuriesLevelChanged", nullptr, 0, 7},
    {"HitPower", Kind::Slider, 8, "HitPowerChanged", nullptr, 0, 7},
    {"FallRecovery", Kind::Unstored, 0, "FallRecoveryChanged", nullptr, 1, 0},
    {"ShotBlocking", Kind::Slider, 29, "ShotBlockingChanged", nullptr, 0, 7},
    {"PassInterceptions", Kind::Slider, 18, "PassInterceptionsChanged", nullptr, 0, 7},
    {"PassAccuracy", Kind::Unstored, 0, "PassAccuracyChanged", nullptr, 1, 0},
    {"PassSpeed", Kind::Slider, 16, "PassSpeedChanged", nullptr, 0, 7},
    {"ShotAccuracy", Kind::Slider, 13, "ShotAccuracyChanged", nullptr, 0, 7},
    {"PuckElasticity", Kind::Slider, 27, "PuckElasticityChanged", nullptr, 0, 7},
    {"PuckFriction", Kind::Slider, 25, "PuckFrictionChanged", nullptr, 0, 7},
    {"RetainPuck", Kind::Unstored, 0, "RetainPuckChanged", nullptr, 1, 0},
    {"GoalieRebounds", Kind::Unstored, 0, "GoalieReboundsChanged", nullptr, 1, 0},
    {"PuckControl", Kind::Slider, 1, "PuckControlChanged", nullptr, 0, 7},
    {"FightDifficulty", Kind::Slider, 4, "FightDifficultyChanged", nullptr, 0, 7},
    {"Acceleration", Kind::Slider, 7, "AccelerationChanged", nullptr, 0, 7},
    {"HitDifficulty", Kind::Slider, 9, "HitDifficultyChanged", nullptr, 0, 7},
    {"HitstickEffect", Kind::Slider, 10, "HitstickEffectChanged", nullptr, 0, 7},
    {"PokeEffect", Kind::Slider, 12, "PokeEffectChanged", nullptr, 0, 7},
    {"ShotPower", Kind::Slider, 14, "ShotPowerChanged", nullptr, 0, 7},
    {"PassAssist", Kind::Slider, 15, "PassAssistChanged", nullptr, 0, 7},
    // The pages listen for this one without the word Changed.
    {"SaucerPassSpeed", Kind::Slider, 17, "SaucerPassSpeed", nullptr, 0, 7},
    {"PassFrequency", Kind::Slider, 19, "PassFrequencyChanged", nullptr, 0, 7},
    {"DumpSpeed", Kind::Slider, 20, "DumpSpeedChanged", nullptr, 0, 7},
    {"SoftDumpHeight", Kind::Slider, 21, "SoftDumpHeightChanged", nullptr, 0, 7},
    {"SoftDumpSpeed", Kind::Slider, 22, "SoftDumpSpeedChanged", nullptr, 0, 7},
    {"DumpHeight", Kind::Slider, 23, "DumpHeightChanged", nullptr, 0, 7},
    {"DumpFrequency", Kind::Slider, 24, "DumpFrequencyChanged", nullptr, 0, 7},
    {"GlassBreak", Kind::Slider, 26, "GlassBreakChanged", nullptr, 0, 7},
    {"PuckGravity", Kind::Slider, 28, "PuckGravityChanged", nullptr, 0, 7},
    {"HookEffect", Kind::Slider, 30, "HookEffectChanged", nullptr, 0, 7},
    {"Resolution", Kind::Preference, P::Resolution, nullptr, nullptr, 1, 0},
    {"OnPlayerDetail", Kind::Preference, P::OnPlayerDetail, nullptr, nullptr, 1, 0},
    {"OffPlayerDetail", Kind::Preference, P::OffPlayerDetail, nullptr, nullptr, 1, 0},
    {"OnArenaDetail", Kind::Preference, P::OnArenaDetail, nullptr, nullptr, 1, 0},
    {"OffArenaDetail", Kind::Preference, P::OffArenaDetail, nullptr, nullptr, 1, 0},
    {"MusicVolume", Kind::Preference, P::MusicVolume, nullptr, nullptr, 1, 0},
    {"SFXVolume", Kind::Preference, P::SFXVolume, nullptr, nullptr, 1, 0},
    {"CrowdVolume", Kind::Preference, P::CrowdVolume, nullptr, nullptr, 1, 0},
    {"PlayByPlayVolume", Kind::Preference, P::PlayByPlayVolume, nullptr, nullptr, 1, 0},
    {"SpeechVolume", Kind::Preference, P::SpeechVolume, nullptr, nullptr, 1, 0},
    {"ColorCommentary", Kind::Preference, P::ColorCommentary, nullptr, nullptr, 1, 0},
    {"AudioDetail", Kind::Preference, P::AudioDetail, nullptr, nullptr, 1, 0},
    {"Speakers", Kind::Preference, P::Speakers, nullptr, nullptr, 1, 0},
    {"InGameMusic", Kind::Preference, P::InGameMusic, nullptr, nullptr, 1, 0},
    {"RestoreDefaultRules", Kind::RestoreRules, 0, "GameRulesChanged", nullptr, 1, 0},
    {"RestoreDefaultAIOptions", Kind::RestoreSliders, 0, "AIOptionsChanged", nullptr, 1, 0},
    {"SaveSettings", Kind::Save, 0, nullptr, nullptr, 1, 0},
};
// Valid ids run from 0 to this count less one.
constexpr int kMemberCount = int(sizeof kMembers / sizeof kMembers[0]);
// The sum follows the interface's sections, 81 in all. It catches a row added or dropped, but not
// two rows swapped, which would silently change their ids.
static_assert(kMemberCount == 1 + 14 + 13 + 36 + 14 + 3);

// Both ends are included: 5 to 20 accepts 5 and 20. A reversed pair such as 1, 0 accepts any
// integer, so toggles are not held to 0 and 1.
bool inRange(std::int32_t value, std::int32_t lo, std::int32_t hi) {
    return lo > hi || (value >= lo && value <= hi);
}

// Accepts null so that rows without an event need no test at the call site.
void fire(const char* event) {
    if (event != nullptr)
        FEHOST_FireEvent(event);
}

// The rules words; false (all zero) when they cannot be read.
bool readRules(std::int32_t* rules) {
    // Cleared first so that callers which ignore the result, such as getRule, don't use
    // uninitialised words.
    for (int i = 0; i < LEAGUE_RULEWORDS; ++i)
        rules[i] = 0;
    CLeagueRulesReader reader;
    return reader.ReadRules(rules);
}

// Returns the page's form of a rule. The clock speed is stored 5 lower than it is shown, so a
// stored 7 reads as 12. With unreadable rules the words are zero, which gives level 0 and clock
// speed 5.
std::int32_t getRule(int word) {
    std::int32_t rules[LEAGUE_RULEWORDS];
    readRules(rules);
    return rules[word] + (word == LRULE_CLOCKSPEED ? 5 : 0);
}

// Changes one rule by rewriting the whole record. An out-of-range value writes nothing and fires
// only badEvent. In range, the event fires even when the rules could not be read and nothing was
// written.
void putRule(const Member& m, std::int32_t value) {
    if (!inRange(value, m.lo, m.hi)) {
        fire(m.badEvent);
        return;
    }
    std::int32_t rules[LEAGUE_RULEWORDS];
    // Writing rules that could not be read would zero the others.
    if (readRules(rules)) {
        // Undoes the offset getRule adds: the accepted 5 to 20 is stored as 0 to 15. The two must
        // change together.
        rules[m.index] = value - (m.index == LRULE_CLOCKSPEED ? 5 : 0);
        CLeagueRulesWriter writer;
        writer.WriteRules(rules);
    }
    fire(m.event);
}

// Overwrites all rules with defaults, from the current league's type if there is a league,
// otherwise from the database. If neither source delivers, nothing is written, though Invoke still
// fires the event.
void restoreRules() {
    std::int32_t rules[LEAGUE_RULEWORDS] = {};
    CLeagueHolder* holder = LEAGUE_GetHolder();
    CLeague* league = holder ? holder->GetLeague() : nullptr;
    bool have = false;
    if (league != nullptr) {
        // The holder fills the array from its second word on, so word 0 keeps the zero from the
        // initialiser. ReadDefaultRules below is given the array from its start.
        holder->GetDefaultRules(league->GetLeagueType(), rules + 1);
        have = true;
    } else {
        // Without a league the database's own defaults serve.
        CLeagueRulesReader reader;
        have = reader.ReadDefaultRules(rules);
    }
    if (have) {
        CLeagueRulesWriter writer;
        writer.WriteRules(rules);
    }
}

// Resets the sliders of all four levels, 0 to 3, not just the one in play. A level whose defaults
// cannot be read is skipped and keeps its values, while the others are still restored.
void restoreSliders() {
    for (int level = 0; level < 4; ++level) {
        // Declared inside the loop so that each level starts from zeros and no word carries over
        // from the level before.
        std::int32_t tweaks[LEAGUE_TWEAKWORDS] = {};
        CLeagueTweaksReader reader;
        if (!reader.ReadDefaultTweaks(level, tweaks))
            continue;
        CLeagueTweaksWriter writer;
        writer.WriteTweaks(level, tweaks);
    }
}

// Common ending for the integer gets. The value is already computed by then, so a null result
// pointer costs a read but yields E_POINTER.
sys::HRESULT intResult(std::int32_t value, sys::Variant* result) {
    if (result == nullptr)
        return sys::E_POINTER;
    *result = sys::Variant::Int(value);
    return sys::S_OK;
}

} // namespace

void SETTINGS_ResetRealTimePenalties() {
    gRealTimePenalties = 0;
}

// Builds a list of the display modes the machine supports, each text paired with its mode number,
// the same number the Resolution preference takes. With no supported mode it succeeds and leaves
// the string null.
sys::HRESULT CZRVPreferences::GetResolutionList(sys::Bstr* out) {
    static const char* const kModes[5] = {"640 x 480", "800 x 600", "1024 x 768", "1280 x 1024",
                                          "1600 x 1200"};
    if (out == nullptr)
        return sys::E_POINTER;
    // The caller's old string is released here, so *out must hold null or a valid string on entry,
    // never an uninitialised pointer.
    sys::bstr_free(*out);
    *out = nullptr;
    // Supported modes are gathered first because the second loop has to know which item is last.
    // With modes 0, 2 and 3 supported, n is 3 and the final argument runs true, true, false.
    int modes[5], n = 0;
    for (int i = 0; i < 5; ++i)
        if (SHELL_IsDisplayModeSupported(i))
            modes[n++] = i;
    for (int i = 0; i < n; ++i) {
        const sys::HRESULT hr = COMLIST_AddItem(kModes[modes[i]], modes[i], out, i + 1 < n);
        if (!sys::succeeded(hr))
            return hr;
    }
    return sys::S_OK;
}

// Reads the live settings record and converts to the page's scale. An unknown preference reads as
// 0, which can't be told from a stored 0.
std::int32_t CZRVPreferences::GetPreference(Preference which) {
    if (which < 0 || which >= PreferenceCount)
        return 0;
    const PreferenceInfo& p = kPreferences[which];
    const std::int32_t stored = std::int32_t(SHELL_Settings()->*p.field);
    switch (p.scale) {
    case Scale::Camera:
        return SHELL_CameraModeToListIndex(stored);
    case Scale::Detail:
        // Inverse of the put's factor, 17 for details and 10 for volumes. Integer division drops
        // any remainder: a stored 100 reads as detail 5, and putting 5 back stores 85.
        return stored / 17;
    case Scale::Volume:
        return stored / 10;
    // Plain and Mode values are kept just as the page sees them.
    default:
        return stored;
    }
}

// Checks, scales, stores, then fires the event. A refused value leaves the record unchanged but
// the event still fires; an unknown preference returns with no event at all.
void CZRVPreferences::PutPreference(Preference which, std::int32_t value) {
    if (which < 0 || which >= PreferenceCount)
        return;
    const PreferenceInfo& p = kPreferences[which];
    bool store = inRange(value, p.lo, p.hi);
    std::int32_t stored = value;
    // Scaled only once in range: a page's value may be any integer.
    if (store) {
        switch (p.scale) {
        case Scale::Camera:
            // The camera row has an open range, so this conversion is handed whatever integer the
            // page sent.
            stored = SHELL_CameraListIndexToMode(value);
            break;
        case Scale::Detail:
            // Page values 0 to 15 become 0 to 255.
            stored = value * 17;
            break;
        case Scale::Volume:
            stored = value * 10;
            break;
        case Scale::Mode:
            // Being within 0 to 4 is not enough: a mode the display lacks is refused here, before
            // it reaches the record.
            store = SHELL_IsDisplayModeSupported(value) != 0;
            break;
        case Scale::Plain:
            break;
        }
    }
    if (store) {
        SHELL_Settings()->*p.field = std::uint32_t(stored);
        // Music is the one preference applied at once in this routine. Stream 2 gets the stored
        // volume and stream 1 four tenths of it, rounded: a page value of 7 stores 70 and sets 70
        // and 28.
        if (which == MusicVolume) {
            AUDIO_SetStreamVolume(2, stored);
            AUDIO_SetStreamVolume(1, MATH_roundtoint(float(stored) * 0.4f));
        }
    }
    FEHOST_FireEvent(p.event);
}

// Returns null when memory runs out instead of throwing, so the caller must test the pointer.
CZRVSettingsObject* CZRVSettingsObject::Create() {
    return new (std::nothrow) CZRVSettingsObject;
}

std::uint32_t CZRVSettingsObject::AddRef() {
    return std::uint32_t(++refs_);
}

std::uint32_t CZRVSettingsObject::Release() {
    // Kept in a local because refs_ is gone once the object deletes itself, yet the count must
    // still be returned.
    const std::int32_t left = --refs_;
    if (left == 0)
        delete this;
    return std::uint32_t(left);
}

// Reads a slider at the current level, so the same index can give another value after Level
// changes. Indexes outside 0 to 30 give 0.
std::int32_t CZRVSettingsObject::GetTweakValue(int index) {
    if (index < 0 || index > 30)
        return 0;
    std::int32_t tweaks[LEAGUE_TWEAKWORDS] = {};
    CLeagueTweaksReader reader;
    reader.ReadTweaks(getRule(LRULE_LEVEL), tweaks);
    // Word 0 is not a slider, hence the shift: index 30 reads word 31.
    return tweaks[1 + index];
}

// Replaces one slider of the current level and leaves the other levels alone. Only the index is
// checked here; the 0 to 7 limit on the value and the event are handled by Invoke, so a direct
// caller gets neither.
void CZRVSettingsObject::SetTweakValue(int index, std::int32_t value) {
    if (index < 0 || index > 30)
        return;
    const int level = getRule(LRULE_LEVEL);
    std::int32_t tweaks[LEAGUE_TWEAKWORDS] = {};
    CLeagueTweaksReader reader;
    // Writing sliders that could not be read would zero the others.
    if (!reader.ReadTweaks(level, tweaks))
        return;
    tweaks[1 + index] = value;
    CLeagueTweaksWriter writer;
    writer.WriteTweaks(level, tweaks);
}

// The id is a position in kMembers, which Invoke then uses as its index; both must work from the
// same table.
sys::HRESULT CZRVSettingsObject::GetIDsOfNames(const char* name, std::int32_t* id) {
    return sys::dispatch_position(kMembers, kMemberCount, name, id);
}

// Runs one member by id. Anything that is not a put is treated as a get, or for the restore and
// save members as a plain call.
sys::HRESULT CZRVSettingsObject::Invoke(std::int32_t id, sys::InvokeKind kind,
                                        const sys::Variant* args, int count, sys::Variant* result) {
    if (id < 0 || id >= kMemberCount)
        return sys::DISP_E_MEMBERNOTFOUND;
    const Member& m = kMembers[id];
    std::int32_t value = 0;
    const bool put = COMINVOKE_IsPut(kind);
    // A get needs no argument, so a failed conversion matters only for puts. Those are turned away
    // before the switch, ahead of any write or event.
    const bool hasValue = args != nullptr && count >= 1 && COMVARIANT_ToInt(args[0], &value);
    if (put && !hasValue)
        return sys::DISP_E_TYPEMISMATCH;
    switch (m.kind) {
    case Kind::ResolutionList: {
        if (result == nullptr)
            return sys::E_POINTER;
        sys::Bstr list = nullptr;
        const sys::HRESULT hr = GetResolutionList(&list);
        if (sys::succeeded(hr))
            *result = sys::Variant::Text(list);
        return hr;
    }
    case Kind::Rule:
        if (!put)
            return intResult(getRule(m.index), result);
        putRule(m, value);
        return sys::S_OK;
    case Kind::RealTime:
        if (!put)
            return intResult(gRealTimePenalties, result);
        gRealTimePenalties = value;
        return sys::S_OK;
    case Kind::Preference:
        if (!put)
            return intResult(GetPreference(Preference(m.index)), result);
        PutPreference(Preference(m.index), value);
        return sys::S_OK;
    case Kind::Slider:
        if (!put)
            return intResult(GetTweakValue(m.index), result);
        // A value outside the range is dropped without an error: putting 9 stores nothing, yet the
        // event fires and the call returns S_OK.
        if (inRange(value, m.lo, m.hi))
            SetTweakValue(m.index, value);
        fire(m.event);
        return sys::S_OK;
    case Kind::Unstored:
    case Kind::UnstoredPut:
        // For UnstoredPut a get succeeds without touching result, so even a null pointer passes;
        // for Unstored it must be valid to receive the 0.
        if (!put)
            return m.kind == Kind::Unstored ? intResult(0, result) : sys::S_OK;
        fire(m.event);
        return sys::S_OK;
    case Kind::RestoreRules:
        // The defaults are written before the event fires, so a listener that reads the rules in
        // response finds the new values.
        restoreRules();
        fire(m.event);
        return sys::S_OK;
    case Kind::RestoreSliders:
        restoreSliders();
        fire(m.event);
        return sys::S_OK;
    case Kind::Save: {
        CLeagueHolder* holder = LEAGUE_GetHolder();
        // Saving applies only while a season exists; otherwise the call does nothing and still
        // reports success.
        if (holder != nullptr && holder->GetSeason() != nullptr)
            holder->GetLeague()->Save();
        return sys::S_OK;
    }
    }
    return sys::DISP_E_MEMBERNOTFOUND;
}
