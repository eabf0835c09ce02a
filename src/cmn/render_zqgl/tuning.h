// The renderer's tuning registry: 14 named items of numeric switches with
// ranges and defaults, each with an optional apply callback that hands the
// values to the renderer that uses them. Built once per process; no menu
// edits it, so the values are the effective defaults. The registry also
// carries the display-detail words that the game preferences write.
#pragma once

#include <cstdint>

// The display-detail switches, in the order a match start copies them.
enum RenderDetail : int {
    RENDER_DETAIL_REFLECTIONS,
    RENDER_DETAIL_ICETEXTURE,
    RENDER_DETAIL_PUCKSHADOW,
    RENDER_DETAIL_OFFPLAYARENA, // 0..255
    RENDER_DETAIL_OFFPLAYPLAYER,
    RENDER_DETAIL_ONPLAYARENA,
    RENDER_DETAIL_ONPLAYPLAYER,
    RENDER_DETAIL_LIGHTING,
    RENDER_DETAIL_COUNT
};

// The items, in registry order.
enum TuningItemId : int {
    TUNING_SCENE,
    TUNING_GLASS_REFLECTIONS,
    TUNING_SHADOWS,
    TUNING_IRRADIANCE,
    TUNING_IRRADIANCE_MAIN,
    TUNING_IRRADIANCE_FACE,
    TUNING_LIGHT,
    TUNING_ARENA_LIGHT,
    TUNING_BILLBOARDS,
    TUNING_PERFORMANCE,
    TUNING_CROWD,
    TUNING_PLAYER,
    TUNING_ICE,
    TUNING_INDICATORS,
    TUNING_ITEMS
};

// One switch: its static default and, after preparation, its value in the
// storage of its type.
struct TuningEntry {
    const char* name;
    float minimum;
    float maximum;
    float initial;             // the table's default
    std::int32_t isFloat;      // 1 float, 0 integer
    std::int32_t intValue = 0; // integer entries, the default truncated
    float floatValue = 0;      // float entries
};

struct TuningAction {
    const char* name;
    void (*function)();
};

using TuningApply = void (*)(int, int, int);

class CTuningItem {
public:
    CTuningItem(const char* name, TuningEntry* entries, int entryCount, const TuningAction* actions,
                int actionCount, TuningApply apply)
        : name_(name), entries_(entries), entryCount_(entryCount), actions_(actions),
          actionCount_(actionCount), apply_(apply) {}

    void Initialise() {}
    const char* GetName() const { return name_; }
    int GetEntryCount() const { return entryCount_; }
    TuningEntry* GetEntries() const { return entries_; }
    int GetActionCount() const { return actionCount_; }
    const TuningAction* GetActions() const { return actions_; }
    TuningApply GetApply() const { return apply_; }
    // Caches the table and sets each value from its default (integers
    // truncated); a second preparation gives the same values.
    void Prepare(int index);

    std::int32_t index = -1;
    std::int32_t cachedCount = 0;
    TuningEntry* cachedEntries = nullptr;
    std::int32_t applied = 0; // times its callback ran

private:
    const char* name_;
    TuningEntry* entries_;
    int entryCount_;
    const TuningAction* actions_;
    int actionCount_;
    TuningApply apply_;
};

struct CTuningRegistry {
    std::int32_t count = 0;
    CTuningItem* items[TUNING_ITEMS] = {};
    std::uint32_t detail[RENDER_DETAIL_COUNT] = {}; // written by the game preferences
};

// Builds the registry once (false when it exists already), prepares every
// item and applies them all.
bool TUNING_Create();
void TUNING_Destroy();
CTuningRegistry* TUNING_Get(); // null before TUNING_Create
// Calls each item's apply callback with (0, 0, 0); items without one are skipped.
void TUNING_ApplyAll();
void TUNING_Reapply();

// An item by id, or by name; null when absent or before TUNING_Create.
CTuningItem* TUNING_GetItem(int item);
CTuningItem* TUNING_FindItem(const char* name);
// An entry of an item by position, or by name; null when absent.
const TuningEntry* TUNING_GetEntry(int item, int entry);
const TuningEntry* TUNING_FindEntry(int item, const char* name);
// The entry's value in its own type; 0 when the entry is absent or has the
// other type.
std::int32_t TUNING_GetInt(int item, int entry);
float TUNING_GetFloat(int item, int entry);
