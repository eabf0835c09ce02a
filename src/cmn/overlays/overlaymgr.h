// The overlay manager decides which in-match overlays are on screen. The
// match's cues, the director and the menus post numbered overlay events; once
// per simulation tick the manager applies them to its seven slots, counts the
// timed slots down (in platform-timer ticks, 100 a second) and shows or hides
// the overlay screens that belong to each slot. A slot holds one timed 2D item
// that draws nothing (but the message box of kind 34): the slots only arbitrate
// which screen may show, and a slot's expiry or replacement runs its clean-up.
// The manager reads the simulation and never writes it.
#pragma once

#include <cstdint>

class TickCues;

struct OverlayEvent {
    std::int32_t kind;
    std::int32_t a, b;
};

struct OverlaySlot {
    std::int32_t itemHandle = -1; // the 2D layer's item, -1 none
    std::int8_t itemKind = -1;    // row of the item table, -1 empty
    std::int16_t remaining = 0;   // platform-timer ticks left; 0 no limit
};

// One row of the overlay item table.
struct OverlayItemKind {
    std::int32_t x, y;          // sprite position in the 2D layer
    std::int32_t width, height; // the item's two client parameters
    bool messageBox;            // draws the message box (row 34)
    std::int32_t lifetime;      // handed to the 2D item; -1 persistent
    std::int32_t last;          // the item's third client parameter
};
constexpr int kOverlayItemKinds = 35;
extern OverlayItemKind gOverlayItemTable[kOverlayItemKinds];

// Counts the manager's updates; screens hide only 2 updates after appearing.
extern std::int32_t gOverlayUpdateCount;

// The platform timer the slots count in; tests install their own.
class IOverlayTimer {
public:
    virtual ~IOverlayTimer() = default;
    virtual std::int32_t Now() = 0;
};
// Null restores the default (TIMER_getcount).
void OVERLAY_SetTimer(IOverlayTimer* timer);

// The user's clock-display preference, kept by the automation layer above.
class IClockDisplaySetting {
public:
    virtual ~IClockDisplaySetting() = default;
    virtual bool ClockDisplay() = 0;
};
// Null restores the default, which answers "on".
void OVERLAY_SetClockDisplaySetting(IClockDisplaySetting* setting);
bool OVERLAY_ClockDisplayOn();

// The in-game menus, a layer above: told of each side when the overlays hide.
class IOverlayMenus {
public:
    virtual ~IOverlayMenus() = default;
    virtual void PostSideEvent(int side) { (void)side; }
    // The side's in-game menu is open: its chyron and warning stay away.
    virtual bool SideMenuOpen(int side) {
        (void)side;
        return false;
    }
};
IOverlayMenus& OVERLAY_Menus();
// Null restores the default, which does nothing.
void OVERLAY_SetMenus(IOverlayMenus* menus);

// The highest event kind the manager's table has.
constexpr std::int32_t kOverlayLastEvent = 48;

class COverlayManager {
public:
    static constexpr int kMaxPending = 10;
    static constexpr int kSlots = 7;
    static constexpr std::int32_t kNoEvent = 50; // what an empty pending entry reads

    std::uint8_t enabled = 0;
    std::uint8_t slotEnabled[kSlots] = {};
    std::int32_t lastUpdateTime = 0;
    std::int32_t pendingCount = 0;
    OverlayEvent pending[kMaxPending] = {};
    OverlaySlot slots[kSlots];

    // What the cues tell the screens of later parts (the stoppage picker,
    // the fight prompt, the injury report).
    std::int32_t stoppageitem = -1;                 // the stoppage information's item, -1 none
    std::int32_t prompt[2][2] = {{-1, 0}, {-1, 0}}; // per team: candidate handle, accepted
    std::int32_t injury[4] = {-1, -1, -1, -1};      // team, player, location, result
    std::int32_t injuryOverlay[2] = {-1, -1};       // team, player of the last injury overlay

    // The singleton; an inert manager (disabled, queue refused) before
    // Create and after Destroy.
    static COverlayManager& Get();
    static bool Exists();
    // True when it made the manager, false when one existed.
    static bool Create();
    static void Destroy();

    void Reset();
    // Dropped during an automatic replay, while a fight runs (but kinds 33
    // and 34), and when 10 events are pending; false when dropped.
    bool QueueEvent(std::int32_t kind, std::int32_t a, std::int32_t b);
    bool AddOverlay(int slot, int itemKind, std::int32_t duration, std::int32_t parameter);
    // False when the slot was empty (its clean-up runs anyway).
    bool HideSlot(int slot);
    void HideKind(int itemKind);
    void HideAll();
    void HideAllForFight();
    void ResumeAll();
    void EnableSlot(int slot);
    void DisableSlot(int slot);
    void FlushAndHideAll();
    // Once per simulation tick.
    void Update();

private:
    bool Queue(std::int32_t kind, std::int32_t a, std::int32_t b, bool fightBlocks);
    void Handle(const OverlayEvent& e);
    void EmptySlot(int slot);
    // The captions' match events are subscribed at the first update: the
    // broadcaster is made after the manager.
    bool subscribed_ = false;
};

// The overlays' reader of each tick's cues (the shell's drain step calls it).
void OVERLAY_TakeCues(const TickCues& cues);
// The stoppage-information overlay: item k of the current stoppage.
void OVERLAY_StoppageInfo(std::int32_t item);
