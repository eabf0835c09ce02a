/*
 * Turns posted overlay events into slot changes and keeps the overlay screens in step with the
 * slots. Events gather in a fixed queue through QueueEvent; Update first counts down the timed
 * slots, then hands the queued events in order to Handle, which mostly calls AddOverlay, HideSlot
 * or the clock screen's message functions. Hiding does not wait for Update: HideSlot, HideAll and
 * DisableSlot act at once. Slots 0 to 3 share the screen, while slot 4 clears them when it is
 * filled and is itself cleared when another slot is filled. The live manager comes from Create and
 * goes with Destroy; outside that span Get hands out a disabled one.
 */
#include "cmn/overlays/overlaymgr.h"

#include "cmn/ai/clockstate.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/events/cues.h"
#include "cmn/ai/fightrecord.h"
#include "cmn/ai/flowstate.h"
#include "cmn/ai/matchstate.h"
#include "cmn/overlays/clockscreen.h"
#include "cmn/overlays/fightscreen.h"
#include "cmn/overlays/overlayart.h"
#include "cmn/overlays/overlayfonts.h"
#include "cmn/overlays/overlayscreen.h"
#include "cmn/overlays/overlaysetup.h"
#include "cmn/overlays/statscreens.h"
#include "cmn/overlays/stoppage.h"
#include "cmn/overlays/ugipanel.h"
#include "cmn/render_zqgl/r2d.h"
#include "cmn/render_zqgl/rensys.h"
#include "cmn/replay/autoreplay.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/memory/mem.h"
#include "lib/platform/text/wordapi.h"
#include "lib/platform/threads/timer.h"

#include <new>

std::int32_t gOverlayUpdateCount = 0;

namespace {

// Rows 1 to 8 and 25 exist but no event shows them.
constexpr OverlayItemKind kTimed{0, 0, -1, -1, false, 3, 0};
constexpr OverlayItemKind kUnused{0, 0, 0, 0, false, 3, 0};

// Picks the row by item kind: 0, 24 and 34 have rectangles of their own, 9 to 23 and 26 to 33
// share the timed row, and what is left (1 to 8 and 25) gets the unused one. The width of row 17
// is only a starting value, since event 31 overwrites it.
OverlayItemKind MakeRow(int kind) {
    if (kind == 0)
        return {10, 10, 144, 69, false, -1, 0};
    if (kind == 24)
        return {30, 35, 550, 400, false, 3, 0};
    if (kind == 34)
        return {150, 300, 340, 62, true, -1, 0};
    if ((kind >= 9 && kind <= 23) || (kind >= 26 && kind <= 33))
        return kTimed;
    return kUnused;
}

// Fills the item table from its constructor, so the rows are in place once this file's static
// objects have been built. Before that they read as zero, so another static constructor must not
// rely on them.
struct ItemTable {
    ItemTable() {
        for (int k = 0; k < kOverlayItemKinds; ++k)
            gOverlayItemTable[k] = MakeRow(k);
    }
};

class PlatformTimer final : public IOverlayTimer {
public:
    std::int32_t Now() override { return TIMER_getcount(); }
};
PlatformTimer gPlatformTimer;
// Never null, because OVERLAY_SetTimer puts the platform timer back when given null. The
// clock-display and menu pointers below follow the same rule, so they are used without a check.
IOverlayTimer* gTimer = &gPlatformTimer;

class ClockDisplayOn final : public IClockDisplaySetting {
public:
    bool ClockDisplay() override { return true; }
};
ClockDisplayOn gClockDisplayOn;
IClockDisplaySetting* gClockDisplay = &gClockDisplayOn;

IOverlayMenus gNoMenus;
IOverlayMenus* gMenus = &gNoMenus;

// Owned here. The object is built inside a MEM_alloc block, so Destroy has to run the destructor
// by hand and return the block with MEM_freebuffer; a plain delete would not match.
COverlayManager* gManager = nullptr;
// What callers reach before Create and after Destroy: disabled, and its
// queue refuses nothing it could later show (it is never updated).
COverlayManager gInert;

// Draw callback of the one item kind whose row has messageBox set. It acts on the draw operation
// alone and ignores the others.
int MessageBoxDraw(int op, int slot, std::intptr_t) {
    if (op == R2D_OP_DRAW)
        OVERLAY_DrawMessageBox(slot);
    return 0;
}

bool AutoReplayPlaying() {
    return CAutoReplayManager::Get().playing != 0;
}

constexpr int kFrontSet = 0, kGameSet = 1;

// Slot 0 of the text tables with the set, from the localized-text archive.
void LoadTextSlot0(int set) {
    WordApiState* words = WORDAPI_get();
    if (!words || !FILELOC_isready())
        return;
    // Remembers whether somebody already holds the archive. If so, the existence test and the hold
    // are skipped and the archive stays held afterwards; otherwise this function takes the hold
    // and gives it back itself.
    const bool held = words->archiveheld;
    if (held || (FILELOC_existsresolved("FE/local.viv") != 0 && WORDAPI_holdarchive())) {
        WORDAPI_loadset(0, set);
        if (!held)
            WORDAPI_releasearchive();
    }
}

void ShowClockScreen() {
    CClockScreen::SetState(CClockScreen::kAppear);
}
void HideClockScreen() {
    CClockScreen::SetState(CClockScreen::kHide);
}

// The screens slot 3 and event 1 clear together.
void HideSlot3Screens() {
    for (OverlayScreenId id :
         {OverlayScreenId::PlayerStats, OverlayScreenId::GameStar, OverlayScreenId::TeamStats,
          OverlayScreenId::Master, OverlayScreenId::FightHome, OverlayScreenId::FightAway,
          OverlayScreenId::QuickPlayHome, OverlayScreenId::QuickPlayAway})
        OVERLAY_HideScreen(id);
}
void HideShootoutScreens() {
    OVERLAY_HideScreen(OverlayScreenId::ShootoutLines);
    OVERLAY_HideScreen(OverlayScreenId::ShootoutScore);
}

} // namespace

OverlayItemKind gOverlayItemTable[kOverlayItemKinds];
static ItemTable sItemTable;

void OVERLAY_SetTimer(IOverlayTimer* timer) {
    gTimer = timer ? timer : &gPlatformTimer;
}

void OVERLAY_SetClockDisplaySetting(IClockDisplaySetting* setting) {
    gClockDisplay = setting ? setting : &gClockDisplayOn;
}

bool OVERLAY_ClockDisplayOn() {
    return gClockDisplay->ClockDisplay();
}

IOverlayMenus& OVERLAY_Menus() {
    return *gMenus;
}

void OVERLAY_SetMenus(IOverlayMenus* menus) {
    gMenus = menus ? menus : &gNoMenus;
}

COverlayManager& COverlayManager::Get() {
    return gManager ? *gManager : gInert;
}

bool COverlayManager::Exists() {
    return gManager != nullptr;
}

// The constructor leaves the manager disabled; Reset is what switches it on. A failed allocation
// also returns false, so false does not prove that a manager exists; ask Exists for that.
bool COverlayManager::Create() {
    if (gManager)
        return false;
    void* block = MEM_alloc("COverlayManager", sizeof(COverlayManager), 0);
    if (!block)
        return false;
    gManager = new (block) COverlayManager();
    gManager->Reset();
    // Without its art the manager still runs its slots; the caller decides
    // whether a match may start (OVERLAYART_Loaded).
    OVERLAYART_Load();
    gOverlayUpdateCount = 0;
    OVERLAY_InitLazyScreens();
    STOPPAGE_Reset();
    PENALTYKILL_Reset();
    return true;
}

void COverlayManager::Destroy() {
    if (!gManager)
        return;
    OVERLAYART_Free();
    // The front end's tables outlive the match: slot 0 gets its own set
    // back (tables the match made go with the overlay step).
    if (OVERLAY_FrontEndTexts())
        LoadTextSlot0(kFrontSet);
    // Update subscribes only once the broadcaster exists, so a manager destroyed before then has
    // nothing to undo.
    if (gManager->subscribed_) {
        UGI_Subscribe(false);
        STOPPAGE_Subscribe(false);
        PENALTYKILL_Subscribe(false);
    }
    gManager->enabled = 0;
    for (std::uint8_t& e : gManager->slotEnabled)
        e = 0;
    gManager->~COverlayManager();
    MEM_freebuffer(gManager);
    gManager = nullptr;
}

// Overwrites the slots without stopping their sprites, so it suits a manager that holds none, as
// in Create. The values stored from cues (stoppage item, prompts, injuries) are not touched.
void COverlayManager::Reset() {
    enabled = 1;
    lastUpdateTime = gTimer->Now();
    pendingCount = 0;
    for (OverlayEvent& e : pending)
        e = {kNoEvent, 0, 0};
    for (OverlaySlot& s : slots)
        s = OverlaySlot{};
    for (std::uint8_t& e : slotEnabled)
        e = 1;
    // The game set goes into slot 0 for the match (the overlays read it by
    // index); without the text archive (a headless tree) the texts read as
    // not loaded.
    LoadTextSlot0(kGameSet);
    // The place in this list is the render text slot: string 293 goes to slot 0 and string 532 to
    // slot 6. It runs after the game set is loaded, so the strings can come from that set.
    static const int kTextSlots[7] = {293, 530, 531, 290, 289, 291, 532};
    for (int i = 0; i < 7; ++i)
        RENDER_SetTextSlot(i, OVERLAY_String(kTextSlots[i]));
}

// The capacity test comes before the write, so the eleventh event of a pass is refused and nothing
// older is overwritten. Handled events keep counting until Update clears the queue at its end.
bool COverlayManager::Queue(std::int32_t kind, std::int32_t a, std::int32_t b, bool fightBlocks) {
    if (!enabled || AutoReplayPlaying() || (fightBlocks && FIGHT_IsActive()) ||
        pendingCount >= kMaxPending)
        return false;
    pending[pendingCount++] = {kind, a, b};
    return true;
}

bool COverlayManager::QueueEvent(std::int32_t kind, std::int32_t a, std::int32_t b) {
    return Queue(kind, a, b, kind != 33 && kind != 34);
}

// Lower level than HideSlot: it stops the sprite and resets the slot but hides no screen, so a
// caller that wants the screens gone must hide them itself. It may be called on an empty slot.
void COverlayManager::EmptySlot(int slot) {
    OverlaySlot& s = slots[slot];
    if (s.itemHandle >= 0)
        R2D_StopSprite(s.itemHandle);
    s = OverlaySlot{};
}

// Puts an item in a slot after clearing what stood there and whatever may not stand beside it. It
// returns false, with nothing changed, for a bad index, a disabled manager or slot, or an item
// kind the slot already holds.
bool COverlayManager::AddOverlay(int slot, int itemKind, std::int32_t duration,
                                 std::int32_t parameter) {
    if (slot < 0 || slot >= kSlots || itemKind < 0 || itemKind >= kOverlayItemKinds)
        return false;
    // An item of the same kind is not restarted: a second event 14 after 300 ticks leaves about
    // 500 on the slot, not 800. Slot 4's flag gates the other slots too, so DisableSlot(4) blocks
    // new items everywhere.
    if (!enabled || !slotEnabled[slot] || !slotEnabled[4] || slots[slot].itemKind == itemKind)
        return false;
    HideSlot(slot);
    HideShootoutScreens();
    // An item in another slot ends the one in slot 4. When slot 4 is the target, HideSlot has
    // already emptied it and this does nothing.
    if (slots[4].itemKind >= 0)
        EmptySlot(4);
    // Slot 4 takes the screen over: slots 0 to 3 are emptied and their screens hidden. Slots 5 and
    // 6 are left alone.
    if (slot == 4) {
        HideClockScreen();
        OVERLAY_HideScreen(OverlayScreenId::AwayChyron);
        OVERLAY_HideScreen(OverlayScreenId::AwayFatigue);
        EmptySlot(0);
        HideClockScreen();
        OVERLAY_HideScreen(OverlayScreenId::HomeChyron);
        OVERLAY_HideScreen(OverlayScreenId::HomeFatigue);
        CClockScreen::HideMessage();
        EmptySlot(1);
        EmptySlot(2);
        HideSlot3Screens();
        EmptySlot(3);
        CClockScreen::HideMessage();
    } else if (slot == 0 && itemKind != 0) {
        // HideSlot above hides the clock only if slot 0 held an item; this covers a clock that is
        // up while the slot is empty.
        HideClockScreen();
    }
    OverlaySlot& s = slots[slot];
    s.itemKind = std::int8_t(itemKind);
    // The field has 16 bits, so a duration must stay within 32767; Handle passes at most 2000.
    // Zero means the slot never runs out by itself.
    s.remaining = std::int16_t(duration);
    // Kind 22 goes into slot 1, so the slot 0 branch above would not take the clock away for it.
    if (itemKind == 0)
        ShowClockScreen();
    else if (itemKind == 21 || itemKind == 22)
        HideClockScreen();
    const OverlayItemKind& row = gOverlayItemTable[itemKind];
    // The handle is kept so that EmptySlot can stop the sprite later. The sprite's lifetime comes
    // from the table row and is separate from the slot's own countdown.
    s.itemHandle = R2D_AddSprite(row.x, row.y, row.width, row.height, nullptr,
                                 row.messageBox ? MessageBoxDraw : nullptr, row.lifetime, parameter,
                                 1, row.last);
    return true;
}

// Hides the screens tied to the slot before looking at whether it is occupied, so a screen shown
// without an item goes as well. Slots 2, 5 and 6 have no screens here.
bool COverlayManager::HideSlot(int slot) {
    if (slot < 0 || slot >= kSlots)
        return false;
    switch (slot) {
    case 0:
        OVERLAY_HideScreen(OverlayScreenId::AwayChyron);
        OVERLAY_HideScreen(OverlayScreenId::AwayFatigue);
        break;
    case 1:
        OVERLAY_HideScreen(OverlayScreenId::HomeChyron);
        OVERLAY_HideScreen(OverlayScreenId::HomeFatigue);
        CClockScreen::HideMessage();
        break;
    case 3:
        HideSlot3Screens();
        break;
    case 4:
        HideShootoutScreens();
        break;
    default:
        break;
    }
    if (slots[slot].itemKind < 0)
        return false;
    EmptySlot(slot);
    // Reached only if slot 0 held an item. Hiding an empty slot 0 therefore leaves the clock as it
    // is.
    if (slot == 0)
        HideClockScreen();
    return true;
}

void COverlayManager::HideKind(int itemKind) {
    for (int slot = 0; slot < kSlots; ++slot)
        if (slots[slot].itemKind == itemKind)
            HideSlot(slot);
}

// Empties the slots at once but leaves the pending queue alone, so events already queued still
// take effect at the next Update.
void COverlayManager::HideAll() {
    for (int slot = 0; slot < kSlots; ++slot)
        HideSlot(slot);
    OVERLAY_Menus().PostSideEvent(0);
    OVERLAY_Menus().PostSideEvent(1);
    OVERLAY_HideScreen(OverlayScreenId::PenaltyKill);
}

// Queues directly with the fight test off. At the next Update event 33 puts item 21 in slot 0 and
// event 34 puts item 22 in slot 1, both without a time limit, and each of them hides the clock.
void COverlayManager::HideAllForFight() {
    HideAll();
    Queue(33, 0, 0, false);
    Queue(34, 0, 0, false);
}

void COverlayManager::ResumeAll() {
    for (std::uint8_t& e : slotEnabled)
        e = 1;
    // Restarts the time base, so a long gap since the last Update is not charged to the slots.
    // After a gap of 500 ticks, an item with 800 left would otherwise drop to 300 in one step.
    lastUpdateTime = gTimer->Now();
    if (OVERLAY_ClockDisplayOn() && !GAMESTATE_IsOutsidePlay() && CLOCK_GetSecondsLeft() > 0)
        QueueEvent(0, 0, 0);
}

void COverlayManager::EnableSlot(int slot) {
    if (slot >= 0 && slot < kSlots)
        slotEnabled[slot] = 1;
}

// The slot stays closed until EnableSlot, ResumeAll, Reset or event 2 opens it again.
void COverlayManager::DisableSlot(int slot) {
    if (slot < 0 || slot >= kSlots)
        return;
    slotEnabled[slot] = 0;
    HideSlot(slot);
}

// The first Update applies what is queued, so HideAll can clear it too. The second handles events
// queued meanwhile and unloads lazy packages that HideAll has put to sleep.
void COverlayManager::FlushAndHideAll() {
    Update();
    HideAll();
    Update();
}

// Maps an event number to its action. Event numbers and item kinds are separate scales: event 34
// adds item 22, while item 34, the message box, comes from event 47.
void COverlayManager::Handle(const OverlayEvent& e) {
    switch (e.kind) {
    case 0:
        if (GAMESTATE_IsOutsidePlay() || GAME_IsShootout() || FIGHT_IsActive())
            break;
        // With the clock display on, the clock stays without limit; with it off, it shows for 2000
        // ticks, which is 20 seconds, and Update does not bring it back.
        AddOverlay(0, 0, OVERLAY_ClockDisplayOn() ? 0 : 2000, 0);
        // Needed when slot 0 already holds the clock item: AddOverlay then returns early without
        // showing the screen.
        ShowClockScreen();
        break;
    case 1:
        HideShootoutScreens();
        EmptySlot(4);
        HideSlot3Screens();
        EmptySlot(3);
        EmptySlot(2);
        CClockScreen::HideMessage();
        // Event 0 joins the end of the queue now being worked through. It is refused if ten events
        // are already counted in this pass.
        if (OVERLAY_ClockDisplayOn())
            QueueEvent(0, 0, 0);
        break;
    case 2:
        // Slot 5 survives this event. The loop below also reopens slots that DisableSlot had
        // closed.
        for (int slot = 0; slot < kSlots; ++slot)
            if (slot != 5)
                HideSlot(slot);
        for (std::uint8_t& en : slotEnabled)
            en = 1;
        break;
    case 3:
    case 5:
        CClockScreen::ShowMessage(1);
        break;
    case 4:
    case 8:
        CClockScreen::ShowMessage(2);
        break;
    case 6:
        CClockScreen::ShowMessage(3);
        break;
    case 7:
        CClockScreen::ShowMessage(4);
        break;
    case 9:
        CClockScreen::ShowMessage(5);
        break;
    case 10:
        CClockScreen::ShowMessage(6);
        break;
    case 11:
        CClockScreen::ShowMessage(8);
        break;
    case 12:
        CClockScreen::ShowMessage(7);
        break;
    case 13:
        CClockScreen::HideMessage();
        break;
    case 14:
        // AddOverlay must come before the show call, because it hides the chyron and fatigue
        // screens of the slot it fills. Home items use slot 1 and away items slot 0.
        AddOverlay(1, 9, 800, 9);
        OVERLAY_ShowScreen(OverlayScreenId::HomeFatigue);
        break;
    case 15:
        AddOverlay(0, 10, 800, 10);
        OVERLAY_ShowScreen(OverlayScreenId::AwayFatigue);
        break;
    case 16:
        AddOverlay(1, 11, 800, 11);
        OVERLAY_ShowScreen(OverlayScreenId::HomeChyron);
        break;
    case 17:
        AddOverlay(0, 12, 800, 12);
        OVERLAY_ShowScreen(OverlayScreenId::AwayChyron);
        break;
    case 18:
        AddOverlay(1, 15, 600, 15);
        break;
    case 19:
        AddOverlay(0, 16, 600, 16);
        break;
    case 20:
        AddOverlay(3, 13, 600, 13);
        break;
    case 21:
        AddOverlay(3, 14, 600, 14);
        break;
    case 22:
        AddOverlay(3, 28, 400, 28);
        break;
    case 23:
        AddOverlay(3, 29, 400, 29);
        break;
    case 24:
        AddOverlay(1, 30, 400, 30);
        break;
    case 25:
        AddOverlay(0, 31, 400, 31);
        break;
    case 26:
        // Events 26 and 27 share item 18 and differ only in the parameter, so the second is
        // refused while the first still stands. Events 28 and 29 do the same with item 19.
        AddOverlay(4, 18, 1500, 0x101);
        break;
    case 27:
        AddOverlay(4, 18, 1500, 0x201);
        break;
    case 28:
        AddOverlay(4, 19, 1500, 0x102);
        break;
    case 29:
        AddOverlay(4, 19, 1500, 0x202);
        break;
    case 30:
        AddOverlay(4, 20, 1500, 20);
        // The screen exists only once its package is loaded, and OVERLAY_ShowScreen does nothing
        // without a screen, so the load comes first.
        OVERLAY_Lazy(LAZY_SHOOTOUT_LINES).EnsureLoaded();
        OVERLAY_ShowScreen(OverlayScreenId::ShootoutLines);
        break;
    case 31:
        if (const UGIPanel* panel = UGIMAN_GetActiveMenu()) {
            // AddOverlay reads the row when it makes the sprite, so the panel's width must be in
            // the table before the call.
            gOverlayItemTable[17].width = UGI_PanelWidth(panel);
            CClockScreen::HideMessage();
            AddOverlay(3, 17, 1500, 17);
        }
        break;
    case 32:
        AddOverlay(3, 26, 1500, 26);
        OVERLAY_Lazy(LAZY_SHOOTOUT_SCORE).EnsureLoaded();
        OVERLAY_ShowScreen(OverlayScreenId::ShootoutScore);
        break;
    case 33:
        AddOverlay(0, 21, 0, 0x15);
        break;
    case 34:
        AddOverlay(1, 22, 0, 0x16);
        break;
    case 35:
        // Goes further than AddOverlay does for slot 4: slots 5 and 6, the menus' side events and
        // the penalty-kill screen are covered too.
        HideAll();
        AddOverlay(4, 23, 0, 23);
        break;
    case 36:
        HideAll();
        AddOverlay(4, 24, 0, 0);
        break;
    case 37:
        AddOverlay(3, 27, 0, 27);
        break;
    case 38:
        // Ends the unlimited item of event 37. Searching by kind leaves slot 3 alone if something
        // else has replaced it.
        HideKind(27);
        break;
    case 39:
        AddOverlay(3, 32, 0, 32);
        break;
    case 40:
        HideKind(32);
        break;
    case 41:
        // Packs both values into one parameter: the lowest bit of b becomes bit 31 and a fills the
        // bits below. With a = 5 and b = 1 the result is 0x80000005. The shift is done unsigned
        // because bit 31 is the sign bit, and a must stay below 2^31 to keep clear of it.
        AddOverlay(3, 33, 400, std::int32_t((std::uint32_t(e.b) << 31) | std::uint32_t(e.a)));
        break;
    case 47:
        AddOverlay(3, 34, 0, 34);
        break;
    default: // 42 to 46, 48 and unknown kinds: nothing
        break;
    }
}

// Expiry runs before the events, so a slot that ends in this tick can be filled again in the same
// pass. The inert manager returns at once.
void COverlayManager::Update() {
    if (!gManager || this != gManager)
        return;
    if (!subscribed_ && ZRVBC_Get()) {
        UGI_Subscribe(true);
        STOPPAGE_Subscribe(true);
        PENALTYKILL_Subscribe(true);
        subscribed_ = true;
    }
    STOPPAGE_Update();
    const std::int32_t now = gTimer->Now();
    const std::int32_t elapsed = now - lastUpdateTime;
    for (int slot = 0; slot < kSlots; ++slot) {
        OverlaySlot& s = slots[slot];
        if (s.remaining <= 0)
            continue;
        // With 3 ticks left and 2 elapsed, 1 remains; with 2 left and 2 elapsed, the slot expires
        // now.
        if (s.remaining > elapsed) {
            s.remaining = std::int16_t(s.remaining - elapsed);
            continue;
        }
        HideSlot(slot);
        // When a timed item in slot 0 ends, the clock takes its place. HideSlot has just hidden
        // the clock screen, so it is shown again here, and the queued event 0 puts the clock item
        // back in the loop below.
        if (slot == 0 && OVERLAY_ClockDisplayOn() && !GAME_IsStoppageFlagSet() &&
            !FIGHT_IsActive() && CLOCK_GetSecondsLeft() > 0) {
            QueueEvent(0, 0, 0);
            ShowClockScreen();
        }
    }
    // Events queued while handling (kind 0 from kind 1) join this pass.
    for (int i = 0; i < pendingCount; ++i) {
        const OverlayEvent e = pending[i];
        const bool outside = GAMESTATE_IsOutsidePlay();
        // Outside play only event 2 and events 26 to 34 get through. The others are dropped rather
        // than kept, because the queue is emptied after the loop.
        if (outside && !(e.kind == 2 || (e.kind >= 26 && e.kind <= 34)))
            continue;
        Handle(e);
    }
    // Uses the time read before the events were handled, so an item added in this pass keeps its
    // full duration until the next Update.
    lastUpdateTime = now;
    pendingCount = 0;
    ++gOverlayUpdateCount;
    OVERLAY_UnloadAsleepScreens();
}

void OVERLAY_StoppageInfo(std::int32_t item) {
    if (!COverlayManager::Exists())
        return;
    COverlayManager::Get().stoppageitem = item;
    STOPPAGE_OnCue(0, item);
}

// Works in separate passes: overlay, hide and stoppage cues first, in the order they were posted,
// then fight prompts, then injuries. Queued events wait for Update, while hiding acts immediately.
void OVERLAY_TakeCues(const TickCues& cues) {
    if (!COverlayManager::Exists())
        return;
    COverlayManager& m = COverlayManager::Get();
    for (const CueRef& ref : cues.Order()) {
        // Hiding and queueing keep their order within the tick.
        if (const CueOverlay* c = cues.At<CueOverlay>(ref)) {
            // Numbers outside 0 to 48 are ignored here, so they take no place in the queue.
            if (c->event >= 0 && c->event <= kOverlayLastEvent)
                m.QueueEvent(c->event, c->a, c->b);
        } else if (cues.At<CueHideOverlays>(ref)) {
            m.HideAll();
        } else if (const CueOverlayItem* c = cues.At<CueOverlayItem>(ref)) {
            OVERLAY_StoppageInfo(c->item);
        }
    }
    // The fight code asks again every tick while a fight stands offered: a
    // side it no longer asks loses its prompt.
    bool asked[2] = {false, false};
    CFightScreen* fight = CFightScreen::Get();
    for (const CueFightPrompt& c : cues.Of<CueFightPrompt>())
        if (c.team == 0 || c.team == 1) {
            // Stored even when there is no fight screen, so that readers of the manager still see
            // the prompt. If a team has two cues in a tick, the later one wins.
            m.prompt[c.team][0] = c.candidate;
            m.prompt[c.team][1] = c.accepted;
            asked[c.team] = true;
            if (!fight || c.candidate < 0)
                continue;
            // The remainder turns the candidate handle into a number from 0 to 19: handle 27 gives
            // 7. Negative handles have been skipped above.
            fight->SetFighter(c.team, c.candidate % 20);
            if (c.accepted)
                fight->Confirm(c.team);
            else
                fight->ShowSide(c.team);
        }
    for (int side = 0; side < 2; ++side)
        if (fight && !asked[side])
            fight->HideSide(side);
    for (const CueInjuryOverlay& c : cues.Of<CueInjuryOverlay>())
        if (c.team == 0 || c.team == 1) {
            m.injuryOverlay[0] = c.team;
            m.injuryOverlay[1] = c.player;
        }
    for (const CueInjuryReport& c : cues.Of<CueInjuryReport>())
        if (c.team == 0 || c.team == 1) {
            const std::int32_t record[4] = {c.team, c.player, c.location, c.result};
            for (int i = 0; i < 4; ++i)
                m.injury[i] = record[i];
        }
}
