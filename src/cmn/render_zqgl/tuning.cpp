/*
 * Holds the renderer's switches as static tables and serves their values by position or by name.
 * TUNING_Create builds the registry over the static items, sets every value from its default, and
 * then runs the callbacks, so a callback can already read any item. The lookups all go through
 * sRegistry and give null or 0 while it does not exist. Readers choose TUNING_GetInt or
 * TUNING_GetFloat by the entry's type flag, since a value is stored only in the field of its own
 * type.
 */
#include "cmn/render_zqgl/tuning.h"

#include "cmn/render_zqgl/arenalights.h"
#include "cmn/render_zqgl/charlod.h"
#include "cmn/render_zqgl/glassreflect.h"
#include "cmn/render_zqgl/playerlight.h"

#include <cstring>
#include <new>

namespace {

constexpr std::int32_t F = 1; // float entry
constexpr std::int32_t I = 0; // integer entry

// The renderers that take these items read the values when they are built;
// until then their callbacks have nothing to hand the values to. The
// indicators' callback does nothing by design: the indicators read entries.
void applyGlassReflections(int, int, int) {
    GlassReflections::ApplySwitches();
}
void applyShadows(int, int, int) {
    SHADOW_LoadSettings();
}
// Three items share this callback (the irradiance item and its Main and Face sets), so one
// TUNING_ApplyAll pass calls PLAYERLIGHT_Setup three times.
void applyIrradiance(int, int, int) {
    PLAYERLIGHT_Setup();
}
void applyLight(int, int, int) {
    RenderLight::ApplySwitches();
}
void applyArenaLight(int, int, int) {
    ArenaLightSets::ApplySwitches();
}
void applyBillboards(int, int, int) {}
void applyCrowd(int, int, int) {}
void applyPlayer(int, int, int) {
    RenderPlayer_ApplySwitches();
}
void applyIndicators(int, int, int) {}

// Gives the actions a function that can be called, so their pointers are not null.
void nothing() {}

TuningEntry sScene[] = {{"Update/Draw split level", 0, 1, 0, I}};
// The number of actions is written by hand in sItems, unlike the entry counts, so a new line here
// needs the count there raised as well.
const TuningAction sSceneActions[] = {{"Print Entire Scene", nothing},
                                      {"Print Visible Scene", nothing}};

// Positions in a table are what TUNING_GetEntry takes. Inserting an entry in the middle shifts the
// ones after it for callers that read by number, while callers that read by name are unaffected.
TuningEntry sGlass[] = {{"Cutoff Distance", 0, 100, 50, I}, {"Max Reflections", 0, 50, 50, I},
                        {"Refl Col Alpha", 0, 1, 0.5f, F},  {"Refl Col Red", 0, 1, 0, F},
                        {"Refl Col Green", 0, 1, 0, F},     {"Refl Col Blue", 0, 1, 0, F},
                        {"Reflection Quality", 0, 2, 2, I}, {"Corner Detail", 1, 4, 1, I},
                        {"Debug Reflections", 0, 1, 0, I},  {"Do Stenciling", 0, 1, 1, I},
                        {"Do Culling", 0, 1, 1, I}};

// Integer and float entries are mixed, so the reader must match the flag: entry 1 (Intensity) is
// 0.25 through TUNING_GetFloat but 0 through TUNING_GetInt, and entry 5 (Cutoff Distance) is 168
// through TUNING_GetInt only.
TuningEntry sShadows[] = {{"Number of Shadows", 0, 4, 4, I},
                          {"Intensity", 0, 1, 0.25f, F},
                          {"Shad Col Red", 0, 1, 0, F},
                          {"Shad Col Green", 0, 1, 0, F},
                          {"Shad Col Blue", 0, 1, 0.3f, F},
                          {"Cutoff Distance", 0, 500, 168, I},
                          {"Width Light Offset", 0, 50, 50, I},
                          {"Length Light Offset", 0, 100, 49, I},
                          {"Height Light Offset", 0, 200, 100, I},
                          {"PC Shadow Cache", 0, 1, 1, I}};

TuningEntry sIrradiance[] = {{"Final Scale", 0, 2, 1, F},
                             {"Final Tint Red", 0, 2, 1, F},
                             {"Final Tint Green", 0, 2, 1, F},
                             {"Final Tint Blue", 0, 2, 1, F},
                             {"Reflection Scale", 0, 2, 1, F}};

// The 18 entries that the Main and Face tables share. Each expansion makes its own array, so the
// two sets start equal but hold separate values, and an entry name alone does not tell them apart:
// the item must be given too.
#define HOCKEY_IRRADIANCE_SET                                                                      \
    {"Lower Scale", 0, 2, 0.58f, F}, {"Middle Scale", 0, 2, 0.11f, F},                             \
        {"Upper Scale", 0, 2, 1.5f, F}, {"Lower Tint Red", 0, 2, 1.0f, F},                         \
        {"Lower Tint Green", 0, 2, 1.0f, F}, {"Lower Tint Blue", 0, 2, 1.03f, F},                  \
        {"Middle Tint Red", 0, 2, 0.96f, F}, {"Middle Tint Green", 0, 2, 1.25f, F},                \
        {"Middle Tint Blue", 0, 2, 1.0f, F}, {"Upper Tint Red", 0, 2, 0.874f, F},                  \
        {"Upper Tint Green", 0, 2, 0.877f, F}, {"Upper Tint Blue", 0, 2, 1.117f, F},               \
        {"Total Scale", 0, 2, 1.25f, F}, {"Total Tint Red", 0, 2, 1.03f, F},                       \
        {"Total Tint Green", 0, 2, 0.97f, F}, {"Total Tint Blue", 0, 2, 1.0f, F},                  \
        {"Use Brisel Irradiance", 0, 1, 0, I}, {                                                   \
        "Brisel Irrad Index", 0, 3, 1, I                                                           \
    }

TuningEntry sIrradianceMain[] = {HOCKEY_IRRADIANCE_SET};
TuningEntry sIrradianceFace[] = {HOCKEY_IRRADIANCE_SET};
#undef HOCKEY_IRRADIANCE_SET

// The ice colours here are integers from 0 to 255, while the arena light colours below are floats
// from 0 to 1.
TuningEntry sLight[] = {{"Glass EnvMapScale", 0, 255, 61, I}, {"LowIce Red", 0, 255, 238, I},
                        {"LowIce Green", 0, 255, 238, I},     {"LowIce Blue", 0, 255, 238, I},
                        {"LowIce Alpha", 0, 255, 0, I},       {"HighIce Red", 0, 255, 238, I},
                        {"HighIce Green", 0, 255, 238, I},    {"HighIce Blue", 0, 255, 238, I},
                        {"HighIce Alpha", 0, 255, 0, I},      {"Reflect Scale", 0, 1, 1, F},
                        {"Reflect Fade", -200, 200, 0, F}};

// Joins the set's name to a suffix by string literal concatenation, so set must be a literal:
// "House" gives "House_R" to "House_A". Each set takes four places, so set k starts at entry 4k;
// the seventh ends at entry 27 with its alpha of 0.25, and Goal Light Scale is entry 28.
#define HOCKEY_LIGHT_SET(set, alpha)                                                               \
    {set "_R", 0, 1, 1, F}, {set "_G", 0, 1, 1, F}, {set "_B", 0, 1, 1, F}, {                      \
        set "_A", 0, 1, alpha, F                                                                   \
    }
TuningEntry sArenaLight[] = {HOCKEY_LIGHT_SET("House", 1),
                             HOCKEY_LIGHT_SET("Ads", 1),
                             HOCKEY_LIGHT_SET("Ice", 1),
                             HOCKEY_LIGHT_SET("Boards", 1),
                             HOCKEY_LIGHT_SET("Seats", 1),
                             HOCKEY_LIGHT_SET("Crowd", 1),
                             HOCKEY_LIGHT_SET("BackBoardsIce", 0.25f),
                             {"Goal Light Scale", 0, 2, 1, F}};
#undef HOCKEY_LIGHT_SET

TuningEntry sBillboards[] = {{"Size scale", 0, 11, 4, F}, {"Radius scale", 0, 5, 1, F},
                             {"Colour Red", 0, 1, 1, F},  {"Colour Green", 0, 1, 1, F},
                             {"Colour Blue", 0, 1, 1, F}, {"Colour Alpha", 0, 1, 1, F}};

TuningEntry sPerformance[] = {{"Show_Frame_Rate", 0, 3, 0, I},
                              {"Show_Cycle_Counts", 0, 1, 0, I},
                              {"Lock Frame Rate", 1, 120, 60, I},
                              {"Cycles/mS/hist", 0, 2, 1, I}};
const TuningAction sPerformanceActions[] = {{"Dump_Platform_Info", nothing}};

// The first three entries are floats although their defaults are whole numbers; the last two are
// integers.
TuningEntry sCrowd[] = {{"LOD 0 To 1(Pixels)", 0, 400, 50, F},
                        {"LOD 0 To 1(Broadcast)", 0, 400, 50, F},
                        {"LOD 1 To 2(Pixels)", 0, 400, 100, F},
                        {"Force Everyone High", 0, 1, 0, I},
                        {"Draw AABBs(debug only)", 0, 1, 0, I}};

// Entries 0 to 8 are integer switches and entries 9 to 11 are floats.
TuningEntry sPlayer[] = {{"Draw_Players", 0, 1, 1, I},
                         {"Animate_Players", 0, 1, 1, I},
                         {"Draw_Overlays", 0, 1, 1, I},
                         {"Draw_Player_Shadows", 0, 1, 1, I},
                         {"Draw_Player_Ice_Reflections", 0, 1, 1, I},
                         {"Draw_Player_Glass_Reflections", 0, 1, 1, I},
                         {"Draw_Collision_Geometry", 0, 1, 0, I},
                         {"Draw_Collision_Acq", 0, 1, 0, I},
                         {"Draw_Bench_Players", 0, 1, 1, I},
                         {"OnPlay_0to1", 0, 1000, 158, F},
                         {"OffPlay_0to1", 0, 1000, 158, F},
                         {"OffPlay_1to2", 0, 1000, 317, F}};

// This item has no callback in sItems, so a change to its values reaches only code that looks the
// entries up.
TuningEntry sIce[] = {{"Draw_Scratch_Layer", 0, 1, 1, I}, {"Draw_Reflection_Layer", 0, 1, 1, I}};

TuningEntry sIndicators[] = {
    {"Draw Global", 0, 1, 1, I},        {"Draw Replay", 0, 1, 1, I},
    {"New Passmeter", 0, 1, 0, I},      {"Passmeter override", 0, 1, 0, I},
    {"Passmeter level", 0, 1, 0.5f, F}, {"Base passmeter alpha", 1, 255, 1, I}};

// Takes the array by reference, so the length comes from the table itself and passing a bare
// pointer does not compile.
template <std::size_t N> constexpr int count(const TuningEntry (&)[N]) {
    return int(N);
}

// The order must be that of TuningItemId, because the ids index this array directly. The compiler
// rejects a wrong number of items, as CTuningItem has no default constructor, but it cannot notice
// two items swapped.
CTuningItem sItems[TUNING_ITEMS] = {
    {"Render/Scene", sScene, count(sScene), sSceneActions, 2, nullptr},
    {"Render/Glass Reflections", sGlass, count(sGlass), nullptr, 0, applyGlassReflections},
    {"Render/Shadows", sShadows, count(sShadows), nullptr, 0, applyShadows},
    {"Render/Irradiance", sIrradiance, count(sIrradiance), nullptr, 0, applyIrradiance},
    {"Render/Irradiance/Main", sIrradianceMain, count(sIrradianceMain), nullptr, 0,
     applyIrradiance},
    {"Render/Irradiance/Face", sIrradianceFace, count(sIrradianceFace), nullptr, 0,
     applyIrradiance},
    {"Render/Light", sLight, count(sLight), nullptr, 0, applyLight},
    {"Render/Light/ArenaLight", sArenaLight, count(sArenaLight), nullptr, 0, applyArenaLight},
    {"Render/Light/Billboards", sBillboards, count(sBillboards), nullptr, 0, applyBillboards},
    {"Render/Performance", sPerformance, count(sPerformance), sPerformanceActions, 1, nullptr},
    {"Crowd", sCrowd, count(sCrowd), nullptr, 0, applyCrowd},
    {"Render/Player", sPlayer, count(sPlayer), nullptr, 0, applyPlayer},
    {"Render/Ice", sIce, count(sIce), nullptr, 0, nullptr},
    {"Render/Indicators", sIndicators, count(sIndicators), nullptr, 0, applyIndicators}};

CTuningRegistry* sRegistry = nullptr;

} // namespace

// Copies the defaults without clamping them to minimum and maximum, so a table default has to lie
// within its own range.
void CTuningItem::Prepare(int i) {
    index = i;
    cachedCount = entryCount_;
    cachedEntries = entries_;
    // From the static default each time, so preparing twice changes nothing.
    for (int e = 0; e < entryCount_; ++e) {
        // Only the field of the entry's type is written; the cast drops any fraction, so an
        // integer entry with default 0.5 would become 0.
        TuningEntry& entry = entries_[e];
        if (entry.isFloat)
            entry.floatValue = entry.initial;
        else
            entry.intValue = static_cast<std::int32_t>(entry.initial);
    }
}

// Returns false both when the registry exists and when memory runs out; TUNING_Get tells the two
// apart, being null only in the second case.
bool TUNING_Create() {
    if (sRegistry)
        return false;
    sRegistry = new (std::nothrow) CTuningRegistry;
    if (!sRegistry)
        return false;
    sRegistry->count = TUNING_ITEMS;
    for (int i = 0; i < TUNING_ITEMS; ++i) {
        // The items are static and outlive the registry, so after a destroy and a new create the
        // callback count and the values have to be set back here.
        CTuningItem& item = sItems[i];
        sRegistry->items[i] = &item;
        item.applied = 0;
        item.Initialise();
        item.Prepare(i);
    }
    // Comes after the whole loop: sRegistry and its count must be set for the callbacks' lookups
    // to work, and a callback may read items later in the order than its own.
    TUNING_ApplyAll();
    return true;
}

// Frees the registry with its detail words, but not the items, which are static. A second call
// does nothing, as deleting null has no effect.
void TUNING_Destroy() {
    delete sRegistry;
    sRegistry = nullptr;
}

CTuningRegistry* TUNING_Get() {
    return sRegistry;
}

void TUNING_ApplyAll() {
    if (!sRegistry)
        return;
    for (int i = 0; i < sRegistry->count; ++i) {
        CTuningItem* item = sRegistry->items[i];
        // The count rises for callbacks with an empty body too, such as the billboards' one; it
        // stays 0 for the scene, performance and ice items, which have none.
        if (TuningApply apply = item->GetApply()) {
            apply(0, 0, 0);
            ++item->applied;
        }
    }
}

// Runs the callbacks on the values as they stand; the defaults are not restored, since no item is
// prepared again.
void TUNING_Reapply() {
    TUNING_ApplyAll();
}

CTuningItem* TUNING_GetItem(int item) {
    // The bounds test covers negative ids and TUNING_ITEMS itself, so a bad id gives null instead
    // of a read past the array.
    return sRegistry && item >= 0 && item < sRegistry->count ? sRegistry->items[item] : nullptr;
}

// Compares the full path with case, as in "Render/Light/ArenaLight"; the last part alone finds
// nothing. A null name ends the loop before the first comparison.
CTuningItem* TUNING_FindItem(const char* name) {
    for (int i = 0; name && sRegistry && i < sRegistry->count; ++i)
        if (std::strcmp(sRegistry->items[i]->GetName(), name) == 0)
            return sRegistry->items[i];
    return nullptr;
}

// Reads the cached table that Prepare filled in. The pointer leads into the static table, so it
// stays valid after TUNING_Destroy.
const TuningEntry* TUNING_GetEntry(int item, int entry) {
    const CTuningItem* it = TUNING_GetItem(item);
    return it && entry >= 0 && entry < it->cachedCount ? &it->cachedEntries[entry] : nullptr;
}

// Searches one item only, because names repeat between items: "Cutoff Distance" is 50 in the glass
// item and 168 in the shadows item.
const TuningEntry* TUNING_FindEntry(int item, const char* name) {
    const CTuningItem* it = TUNING_GetItem(item);
    for (int e = 0; it && name && e < it->cachedCount; ++e)
        if (std::strcmp(it->cachedEntries[e].name, name) == 0)
            return &it->cachedEntries[e];
    return nullptr;
}

// A result of 0 may also be the entry's real value, so a caller that must know the difference
// should test TUNING_GetEntry.
std::int32_t TUNING_GetInt(int item, int entry) {
    const TuningEntry* e = TUNING_GetEntry(item, entry);
    return e && !e->isFloat ? e->intValue : 0;
}

float TUNING_GetFloat(int item, int entry) {
    const TuningEntry* e = TUNING_GetEntry(item, entry);
    return e && e->isFloat ? e->floatValue : 0.0f;
}
