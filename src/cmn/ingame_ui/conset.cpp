/*
 * Lets the players move the keyboard and pads between an away column, a middle and a home column,
 * and lock their positions. CONSET_Open copies the live record into one global screen state and
 * ties this machine's positions to its controllers. CONSET_PollInput then turns changed inputs
 * into CONSET_Act calls, which edit only that copy and redraw the rows. CONSET_OnDone posts the
 * copy as a command when it differs from the live record and returns to the pause menu. The
 * working record, the controller table and the per-position controller numbers describe one
 * assignment and must change together.
 */
#include "cmn/ingame_ui/conset.h"

#include "cmn/audio/soundevent.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/ingame_ui/controllers.h"
#include "cmn/ingame_ui/controls.h"
#include "cmn/ingame_ui/gameinput.h"
#include "cmn/ingame_ui/gmpage.h"
#include "cmn/ingame_ui/inputdevices.h"
#include "cmn/ingame_ui/inputstate.h"
#include "cmn/ingame_ui/listscreen.h"
#include "cmn/ingame_ui/pauseflow.h"
#include "cmn/ingame_ui/pausepanel.h"
#include "cmn/ingame_ui/pausestate.h"
#include "cmn/overlays/clockscreen.h"
#include "cmn/overlays/overlayart.h"
#include "cmn/overlays/pausebg.h"
#include "lib/platform/core/lebytes.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>

// The set-up holds the record as three neighbouring fields.
static_assert(offsetof(GameData, activeControllers) + 4 - offsetof(GameData, slotFlags) == 28);

ConsetAssignment CONSET_CopyLive() {
    ConsetAssignment work{};
    std::memcpy(work.profile, g_GameData.slotFlags, sizeof work.profile);
    std::memcpy(work.session, g_GameData.slotBytes, sizeof work.session);
    work.flags = g_GameData.activeControllers;
    return work;
}

// CONSET_PostChanges compares two of these encodings, so the layout must cover the whole record:
// profiles at 0, session bytes at 12, flags at 24.
void CONSET_Encode(const ConsetAssignment& work, std::uint8_t (&bytes)[28]) {
    std::memcpy(bytes, work.profile, 12);
    std::memcpy(bytes + 12, work.session, 12);
    LE_store32(bytes + 24, work.flags);
}

// An edit that was undone, such as a lock set and released, encodes to the same bytes and posts
// nothing. A post whose result is not positive also returns 0, so 0 alone does not prove the
// records are equal.
std::int32_t CONSET_PostChanges(const ConsetAssignment& work) {
    std::uint8_t now[28], live[28];
    CONSET_Encode(work, now);
    CONSET_Encode(CONSET_CopyLive(), live);
    if (std::memcmp(now, live, sizeof now) == 0)
        return 0;
    return GMENU_PostCommand(0, 23, now, sizeof now) > 0 ? 1 : 0;
}

// ---- the screen ----

namespace {

// Control indices: 0 the panel, 1-4 images, 5-10 the away rows, 11-16 the home rows, 17-22 the
// unassigned controllers' icons, 23-24 the hint lines, 25 the finish button. CONSET_Open and
// redraw both rely on this order.
constexpr int kControls = 26;
// One past the last controller index, so a plain less-than test tells a real controller from none.
constexpr std::uint8_t kNoController = 6;

struct RowText {
    char name[13];
    char position[20];
};
static_assert(sizeof(RowText) * 6 == 198);

// c holds each controller's place and controllerOf is the reverse look-up per position. place and
// clearPosition update the record and the look-up; whoever clears a position must also correct the
// controller's column and slot.
struct Screen {
    bool open = false;
    bool editable = false;
    ConsetAssignment work{};
    ConsetController c[CONSET_CONTROLLERS] = {};
    // The highest present controller's index plus one, not the number present: the keyboard and a
    // pad at index 3 alone give 4, so loops still test present.
    std::int32_t count = 1;
    // The input seen at the last poll, kept so that a held key or stick acts once.
    std::int32_t last[CONSET_CONTROLLERS] = {};
    std::uint8_t controllerOf[12] = {}; // the set-up's controller per position
    RowText rows[2][6] = {};            // "GMCONSET": 0 the home column, 1 the away
    char title[96] = {};
    char hint[2][34] = {}; // "LOCK_TEXT"
    GmenuControl* controls = nullptr;
};
Screen g_con;

std::uint8_t localSession() {
    return GMENU_SetupStamp();
}

// A nonzero profile is the whole test, so positions of other machines count as taken too. That is
// why no controller may carry profile 0.
bool takenAt(int position) {
    return g_con.work.profile[position] != 0;
}

void setLock(int position, bool on) {
    const std::uint32_t bit = CONSET_LOCKBIT << position;
    g_con.work.flags = on ? g_con.work.flags | bit : g_con.work.flags & ~bit;
}

void clearPosition(int position) {
    g_con.work.profile[position] = 0;
    g_con.work.session[position] = 0;
    g_con.controllerOf[position] = kNoController;
    setLock(position, false);
}

// Controller c takes position side x 6 + slot.
void place(std::int32_t c, std::uint8_t side, std::uint8_t slot) {
    // The target must be free and any old position already cleared, since neither is checked here.
    // Side 1, slot 2 gives position 8.
    ConsetController& k = g_con.c[c];
    const int to = side * 6 + slot;
    g_con.work.profile[to] = k.profile;
    g_con.work.session[to] = localSession();
    g_con.controllerOf[to] = std::uint8_t(c);
    k.column = side;
    k.slot = slot;
    // Slot 5 is locked whatever the controller chose, but k.locked stays as it was, so the
    // player's own choice applies again once the controller moves off that slot.
    setLock(to, slot == 5 || k.locked);
}

// The first free slot of the side from `from` down the column, then up.
int freeSlot(std::uint8_t side, int from) {
    for (int s = from; s < 6; ++s)
        if (!takenAt(side * 6 + s))
            return s;
    for (int s = from - 1; s >= 0; --s)
        if (!takenAt(side * 6 + s))
            return s;
    return -1;
}

// A side takes this machine's controllers: the side's byte, and with the
// set-up's side split (flag bit 0) only the host's machine plays home.
bool sideAccepts(std::uint8_t side) {
    if (!g_GameData.playedHere[side])
        return false;
    if (!(g_GameData.setupFlags & 1))
        return true;
    return side == CONSET_HOME ? g_GameData.localTerminal == 1 : g_GameData.localTerminal != 1;
}

void join(std::int32_t c, std::uint8_t side) {
    if (!sideAccepts(side))
        return;
    // A controller first tries the slot of its own number. With slot 2 taken, controller 2 tries
    // 3, 4 and 5, then 1 and 0.
    const int slot = freeSlot(side, c < 6 ? c : 5);
    if (slot < 0)
        return; // a full column refuses silently
    place(c, side, std::uint8_t(slot));
    AUDIO_PlaySoundEvent(72);
}

void leave(std::int32_t c) {
    ConsetController& k = g_con.c[c];
    // Must come before the column changes: CONSET_MIDDLE times 6 is already 12, past the end of
    // the position arrays.
    clearPosition(k.column * 6 + k.slot);
    k.column = CONSET_MIDDLE;
    k.slot = 0;
}

// Moves to the next free slot in the direction, wrapping round the column and skipping taken ones.
// Returns false, with nothing changed, when the other five are all taken.
bool step(std::int32_t c, int direction) {
    ConsetController& k = g_con.c[c];
    const int from = k.column * 6 + k.slot;
    for (int i = 1; i < 6; ++i) {
        // Adding 6 keeps the remainder from going negative: from slot 0 upwards, i = 1 gives (0 -
        // 1 + 6) % 6 = 5, the bottom slot.
        const int slot = (k.slot + direction * i + 6) % 6;
        const int to = k.column * 6 + slot;
        if (takenAt(to))
            continue;
        clearPosition(from);
        place(c, k.column, std::uint8_t(slot));
        AUDIO_PlaySoundEvent(72);
        return true;
    }
    return false;
}

// Searches by profile number, not by controller index. Null makes redraw fall back to the device's
// text.
const UserRecord* profileRecord(std::uint8_t number) {
    std::int32_t count = 0;
    const UserRecord* profiles = GMENU_GetProfiles(&count);
    for (std::int32_t i = 0; profiles && i < count; ++i)
        if (profiles[i].index == number)
            return &profiles[i];
    return nullptr;
}

// Works in two passes: the row texts are rebuilt from the working record first, then pushed to the
// controls if there are any.
void redraw() {
    static const int kPositions[6] = {289, 290, 291, 530, 531, 293};
    for (int side = 0; side < 2; ++side)
        for (int slot = 0; slot < 6; ++slot) {
            const int p = side * 6 + slot;
            RowText& r = g_con.rows[side][slot];
            std::snprintf(r.name, sizeof r.name, "%s", OVERLAY_String(740));
            std::snprintf(r.position, sizeof r.position, "%s", OVERLAY_String(740));
            if (!takenAt(p))
                continue;
            // The position's text appears only while its lock bit is set. The shift binds tighter
            // than the mask, so this tests the single bit 16 + p.
            if (g_con.work.flags & CONSET_LOCKBIT << p)
                std::snprintf(r.position, sizeof r.position, "%s",
                              OVERLAY_String(kPositions[slot]));
            // Controller numbers mean something only on the machine that owns the position, so
            // another machine's row keeps the placeholder as its name.
            if (g_con.work.session[p] != localSession())
                continue;
            const std::uint8_t c = g_con.controllerOf[p];
            // Numbers 1 to 6 are the ones CONSET_Open falls back on (controller index plus one),
            // so they show the device's text; only 7 and up are looked up as profiles.
            const UserRecord* u =
                g_con.work.profile[p] >= 7 ? profileRecord(g_con.work.profile[p]) : nullptr;
            // The precision ends the read at the field's size, so a name that fills it without a
            // terminator is still handled.
            if (u)
                std::snprintf(r.name, sizeof r.name, "%.*s", int(sizeof u->name), u->name);
            else if (c == 0)
                std::snprintf(r.name, sizeof r.name, "%s", OVERLAY_String(745));
            else if (c < kNoController)
                std::snprintf(r.name, sizeof r.name, "%s %d", OVERLAY_String(746), int(c));
        }
    GmenuControl* k = g_con.controls;
    if (!k)
        return;
    for (int side = 0; side < 2; ++side)
        for (int slot = 0; slot < 6; ++slot) {
            GmenuControl& row = k[(side ? 5 : 11) + slot];
            // Items 1 to 4 are written below, so a row that was set up with fewer than five items
            // is left alone.
            if (row.itemCount < 5)
                continue;
            const int p = side * 6 + slot;
            const std::uint8_t c = g_con.controllerOf[p];
            const bool mine = takenAt(p) && g_con.work.session[p] == localSession();
            GMENU_SetText(&row.items[1], g_con.rows[side][slot].name);
            GMENU_SetText(&row.items[2], g_con.rows[side][slot].position);
            const bool marks[2] = {mine && c == 0, mine && c > 0 && c < kNoController};
            for (int m = 0; m < 2; ++m)
                row.items[3 + m].Flags = marks[m] ? row.items[3 + m].Flags | DITEM_VISIBLE
                                                  : row.items[3 + m].Flags & ~DITEM_VISIBLE;
            GMENU_MarkChanged(&row);
        }
    // A controller's icon shows in the middle only while it is present and on neither side.
    for (int c = 0; c < CONSET_CONTROLLERS; ++c)
        GMENU_SetVisible(&k[17 + c],
                         g_con.c[c].present && g_con.c[c].column == CONSET_MIDDLE ? 1 : 0);
    GMENU_SetVisible(&k[25], CONSET_CanFinish() ? 1 : 0);
}

// Handed to GMPAGE_Open as the page's closing call. Clearing the flag and the pointer makes
// CONSET_Act refuse input and keeps redraw away from the closed page's controls.
void onClosed() {
    GMENU_RemoveFrameTask(0, CONSET_PollInput);
    PMBG_SendMessage("PM_HIDE_BLACK_TITLE_BAR");
    g_con.open = false;
    g_con.controls = nullptr;
}

// A row of the column: its plate, the name and position texts, and the
// keyboard's and a pad's markers.
void initRow(GmenuControl* row, std::int32_t x, std::int32_t y, bool right, const RowText& text) {
    GMENU_InitControl(row, x, y, 5, nullptr);
    if (row->itemCount < 5)
        return;
    row->flags &= ~GMFLAG_ENABLED;
    // A right-hand row's offsets begin at -100, so its 100 wide plate ends at the row's x, where a
    // left-hand plate begins. The 20 wide marker sits on the inner side with a gap of 2 either
    // way: from -122 on the right, from 102 on the left.
    const std::int32_t left = right ? -100 : 0;
    CRenderFont* font = GMENU_MenuFont();
    GMENU_InitRect(&row->items[0], left, 0, 0, 0x100, 1, 100, 19, 0x7F404040);
    GMENU_InitText(&row->items[1], left + 4, 9, 0x10, 0x100, 1, text.name, font, GMCOLOUR_WHITE, 0,
                   1.0f);
    GMENU_SetTextWidth(&row->items[1], 60);
    GMENU_InitText(&row->items[2], left + 96, 9, 0x12, 0x100, 1, text.position, font,
                   GMCOLOUR_WHITE, 0, 1.0f);
    GMENU_InitSizedShape(&row->items[3], right ? left - 22 : 102, 0, 0, 0x100, 0,
                         OVERLAYART_Get(61), 20, 19, 0);
    GMENU_InitSizedShape(&row->items[4], right ? left - 22 : 102, 0, 0, 0x100, 0,
                         OVERLAYART_Get(60), 20, 19, 0);
}

// Text 747 wrapped at a blank into lines of at most 33 characters.
void wrapHint() {
    const char* text = OVERLAY_String(747);
    text = text ? text : "";
    std::size_t n = std::strlen(text);
    std::size_t cut = n;
    // Looks back from index 33, so a blank right there still allows a full line of 33. With no
    // blank to cut at, the text is split hard at 33; whatever exceeds 33 characters on the second
    // line is dropped.
    if (n > 33) {
        cut = 33;
        while (cut > 0 && text[cut] != ' ')
            --cut;
        if (cut == 0)
            cut = 33;
    }
    std::snprintf(g_con.hint[0], sizeof g_con.hint[0], "%.*s", int(cut), text);
    const char* rest = text + cut;
    while (*rest == ' ')
        ++rest;
    std::snprintf(g_con.hint[1], sizeof g_con.hint[1], "%.33s", rest);
}

// Yields one value per frame, so the order of the tests is the priority: lock beats every
// direction, and left or right beats up or down.
std::int32_t keyboardInput() {
    const std::uint8_t* keys = GMENU_Devices().KeyState();
    if (!keys)
        return CONSET_NONE;
    if (keys[28] || keys[57] || keys[156])
        return CONSET_LOCK;
    if (keys[203])
        return CONSET_LEFT;
    if (keys[205])
        return CONSET_RIGHT;
    if (keys[200])
        return CONSET_UP;
    if (keys[208])
        return CONSET_DOWN;
    return CONSET_NONE;
}

std::int32_t padInput(std::int32_t c) {
    // Pads count from 0, while controller 0 is the keyboard, so controller 1 reads pad 0.
    const std::int32_t pad = c - 1;
    if (!GMENU_IsPadConnected(pad))
        return CONSET_NONE; // gone while the screen is open: absent
    const GmenuPad* p = GMENU_GetPad(pad);
    if (!p)
        return CONSET_NONE;
    // The select buttons come back as 0 for a controller that is on no side, and one still in the
    // middle needs a usable button here, so bit 0 stands in.
    std::uint32_t select = std::uint32_t(GMENU_GetSelectButtons(c));
    if (select == 0)
        select = 1;
    if (p->held & select)
        return CONSET_LOCK;
    // Deflection is measured from the pad's own centre, and exactly 8192 still counts as rest. The
    // vertical axis is tested first: dx = 20000 with dy = -9000 is up, not right.
    const std::int32_t dx = p->x - p->cx, dy = p->y - p->cy;
    if (dy < -8192)
        return CONSET_UP;
    if (dy > 8192)
        return CONSET_DOWN;
    if (dx < -8192)
        return CONSET_LEFT;
    if (dx > 8192)
        return CONSET_RIGHT;
    return CONSET_NONE;
}

} // namespace

const ConsetAssignment& CONSET_Working() {
    return g_con.work;
}

const ConsetController& CONSET_Controller(std::int32_t controller) {
    static const ConsetController none{};
    // An index out of range gets an all-zero record whose column reads as CONSET_HOME, so callers
    // should look at present before trusting the column.
    return controller >= 0 && controller < CONSET_CONTROLLERS ? g_con.c[controller] : none;
}

const char* CONSET_RowName(std::int32_t column, std::int32_t slot) {
    return column >= 0 && column < 2 && slot >= 0 && slot < 6 ? g_con.rows[column][slot].name : "";
}

const char* CONSET_RowPosition(std::int32_t column, std::int32_t slot) {
    return column >= 0 && column < 2 && slot >= 0 && slot < 6 ? g_con.rows[column][slot].position
                                                              : "";
}

// Only an online service game can hold the screen open. If one side is played here, a present
// controller must stand in that side's column; if both are, there is no demand.
bool CONSET_CanFinish() {
    if (!GMENU_Online().OnlineServiceGame())
        return true;
    const bool home = g_GameData.playedHere[0] != 0, away = g_GameData.playedHere[1] != 0;
    if (home && away)
        return true;
    // With neither side played here the column looked for is the middle, so a present controller
    // left unassigned is enough.
    const std::uint8_t column = home ? CONSET_HOME : away ? CONSET_AWAY : CONSET_MIDDLE;
    for (int c = 0; c < CONSET_CONTROLLERS; ++c)
        if (g_con.c[c].present && g_con.c[c].column == column)
            return true;
    return false;
}

// Checks open but not editable; CONSET_PollInput does that for real input. The result compares the
// working record before and after, so a refused join or a step in a full column returns false.
bool CONSET_Act(std::int32_t c, std::int32_t input) {
    if (!g_con.open || c < 0 || c >= CONSET_CONTROLLERS || !g_con.c[c].present)
        return false;
    ConsetController& k = g_con.c[c];
    // The record is 24 bytes plus an aligned 32-bit word, with no padding, so a bytewise
    // comparison with this copy is exact.
    const ConsetAssignment before = g_con.work;
    const bool assigned = k.column != CONSET_MIDDLE;
    switch (input) {
    case CONSET_UP:
        if (assigned)
            step(c, -1);
        break;
    case CONSET_DOWN:
        if (assigned)
            step(c, 1);
        break;
    case CONSET_LEFT:
        // Away is drawn on the left and home on the right, and each press crosses one column:
        // going from home to away takes two, with a stop in the middle.
        if (k.column == CONSET_MIDDLE)
            join(c, CONSET_AWAY);
        else if (k.column == CONSET_HOME)
            leave(c);
        break;
    case CONSET_RIGHT:
        if (k.column == CONSET_MIDDLE)
            join(c, CONSET_HOME);
        else if (k.column == CONSET_AWAY)
            leave(c);
        break;
    case CONSET_LOCK:
        // The goalie's position is always locked.
        if (assigned && k.slot != 5) {
            // Remembered in the controller as well as in the record, so place can carry the lock
            // along to the next position.
            k.locked = k.locked ? 0 : 1;
            setLock(k.column * 6 + k.slot, k.locked != 0);
        }
        break;
    default:
        return false;
    }
    redraw();
    return std::memcmp(&before, &g_con.work, sizeof before) != 0;
}

void CONSET_PollInput(std::int32_t*) {
    if (!g_con.open || !g_con.editable)
        return;
    {
        std::lock_guard lock(GMENU_State().lockB);
        // A count of 1 means that the keyboard is the only controller, so there is no pad to poll.
        if (g_con.count > 1)
            GMENU_PollPads();
    }
    for (std::int32_t c = 0; c < g_con.count; ++c) {
        if (!g_con.c[c].present)
            continue;
        const std::int32_t input = c == 0 ? keyboardInput() : padInput(c);
        // Only a change acts. A release is stored too, as CONSET_NONE, which lets the same key act
        // again when it is next pressed.
        if (input == g_con.last[c])
            continue;
        g_con.last[c] = input;
        CONSET_Act(c, input);
    }
}

int CONSET_OnDone(GmenuControl*, std::int32_t event) {
    if (!CONSET_CanFinish())
        return event == GMEV_ACTIVATE || event == GMEV_BACK ? 1 : 0;
    // Enter is the lock key here: only a click or back finishes.
    if (!(event == GMEV_BACK || (event == GMEV_ACTIVATE && GMENU_IsPointerActive())))
        return event == GMEV_ACTIVATE ? 1 : 0;
    // A read-only screen posts nothing and leaves the live controller table alone. Otherwise
    // polling stops first, so the record cannot change after it is posted.
    if (g_con.editable) {
        GMENU_RemoveFrameTask(0, CONSET_PollInput);
        CONSET_PostChanges(g_con.work);
        // The controller per position is this machine's own table.
        std::memcpy(g_GameData.slotControllers, g_con.controllerOf, sizeof g_con.controllerOf);
    }
    GMENU_ReturnToPauseMenu();
    return 1;
}

void CONSET_Open(std::int32_t* request) {
    g_con = Screen{};
    // A null request opens the screen read-only.
    g_con.editable = request && request[1] != 0;
    g_con.work = CONSET_CopyLive();
    std::memcpy(g_con.controllerOf, g_GameData.slotControllers, sizeof g_con.controllerOf);
    InputDeviceEntry devices[6] = {};
    SHELL_BuildInputDeviceList(devices);
    std::int32_t profileCount = 0;
    const UserRecord* profiles = GMENU_GetProfiles(&profileCount);
    for (int c = 0; c < CONSET_CONTROLLERS; ++c) {
        ConsetController& k = g_con.c[c];
        k.present = c == 0 || devices[c - 1].pad >= 0 ? 1 : 0;
        if (k.present)
            g_con.count = c + 1;
        k.column = CONSET_MIDDLE;
        const std::int32_t index = profiles && c < profileCount ? profiles[c].index : 0;
        // The number must fit a byte and must not be 0, which marks a free position. Index 300 on
        // controller 2 therefore becomes 3.
        k.profile = std::uint8_t(index > 0 && index < 256 ? index : c + 1);
    }
    // With both low option bits clear, the controllers start out unlocked. The record keeps its
    // lock bits until a controller moves and place writes them anew.
    const bool locks = (g_GameData.optionWord & 3) != 0;
    for (int p = 0; p < 12; ++p) {
        const std::uint8_t c = g_con.controllerOf[p];
        // Positions of other machines or of absent controllers get no controller here, but they
        // stay in the record and go on blocking their slots.
        if (!takenAt(p) || g_con.work.session[p] != localSession() || c >= CONSET_CONTROLLERS ||
            !g_con.c[c].present)
            continue;
        ConsetController& k = g_con.c[c];
        k.profile = g_con.work.profile[p];
        k.column = std::uint8_t(p / 6);
        k.slot = std::uint8_t(p % 6);
        if (locks)
            k.locked = g_con.work.flags & CONSET_LOCKBIT << p ? 1 : 0;
    }
    // The frame's inputs held as the screen opens count as old.
    g_con.last[0] = keyboardInput();

    GmenuControl* k = GMENU_AllocControls(kControls, 0, 0);
    // Open is still false at this point, so after a failed allocation CONSET_Act and
    // CONSET_PollInput do nothing.
    if (!k)
        return;
    g_con.open = true;
    g_con.controls = k;
    if (g_con.editable)
        std::snprintf(g_con.title, sizeof g_con.title, "%s", OVERLAY_String(372));
    else
        std::snprintf(g_con.title, sizeof g_con.title, "%s (%s)", OVERLAY_String(372),
                      OVERLAY_String(739));
    GMENU_InitPanel(&k[0], 0, 0, 550, 400, g_con.title, nullptr, 0, 1, 1);
    PMBG_SendMessage("PM_CALL_BLACK_TITLE_BAR");
    GMENU_InitSizedImage(&k[1], 80, 35, 0, OVERLAYART_Get(28), 50, 42);
    GMENU_InitSizedImage(&k[2], 470, 35, 2, OVERLAYART_Get(26), 50, 42);
    GMENU_InitImage(&k[3], 50, 51, 0, OVERLAYART_Get(62));
    GMENU_InitImage(&k[4], 500, 51, 0, OVERLAYART_Get(62));
    for (int r = 0; r < 6; ++r) {
        initRow(&k[5 + r], 40, 100 + 28 * r, false, g_con.rows[1][r]);
        initRow(&k[11 + r], 515, 100 + 28 * r, true, g_con.rows[0][r]);
    }
    for (int c = 0; c < CONSET_CONTROLLERS; ++c)
        GMENU_InitImage(&k[17 + c], 277, 100 + 28 * c, 0x01, OVERLAYART_Get(c == 0 ? 61 : 60));
    for (int i = 1; i <= 4; ++i)
        k[i].flags &= ~GMFLAG_ENABLED;
    for (int i = 17; i < 23; ++i)
        k[i].flags &= ~GMFLAG_ENABLED;
    wrapHint();
    for (int i = 0; i < 2; ++i) {
        GMENU_InitLabel(&k[23 + i], 275, 306 + 21 * i, 0x01, g_con.hint[i], GMENU_MenuFont(),
                        GMCOLOUR_PRESSED, 0);
        k[23 + i].flags &= ~GMFLAG_ENABLED;
    }
    GMENU_InitTextButton(&k[25], 275, 355, 0x11, 300, 20, OVERLAY_String(341), CONSET_OnDone, 0);
    // The rows were set up with empty texts, so they are filled, and the markers and icons shown
    // or hidden, before the page opens.
    redraw();
    GMPAGE_Open(k, kControls, &k[25], onClosed, true);
    if (g_con.editable)
        GMENU_AddFrameTask(CONSET_PollInput, 0, 0, 0, 0);
}
