/*
 * Builds one input packet per call from the controllers assigned to a side, and posts menu and key
 * events noticed on the way. GMENU_FillInputPacket holds the state's lockB, polls the pads, turns
 * each controller into an 8-byte record at its position, then appends a waiting command chain and
 * sets the side bits. Presses and releases are found by comparing with latches kept between calls,
 * and the repeat delays count calls, so the call rate sets their length. GMENU_ResetPacketLatches
 * forgets that history.
 */
#include "cmn/gameinterface/gamedata.h"
#include "cmn/ingame_ui/controllers.h"
#include "cmn/ingame_ui/inputdevices.h"
#include "cmn/ingame_ui/inputstate.h"
#include "cmn/ingame_ui/menustate.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/core/print.h"
#include "lib/platform/math/intangle.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// The records fill the bytes before this: 8 bytes of header plus 12 positions of 8 bytes each make
// 104.
constexpr int kCommandArea = CTRL_STATESIZE; // 104
constexpr int kRepeat = 4;                   // packets between menu moves and special presses

// Slots of the button maps.
enum { SLOT_UP = 0, SLOT_DOWN = 1, SLOT_LEFT = 2, SLOT_RIGHT = 3, SLOT_PAUSE = 8, SLOT_LINE = 15 };

struct ControllerLatch {
    std::uint8_t countdown; // menu repeat
    std::uint8_t stick;     // last stick flags
    std::uint8_t select;    // last select (bit 0) and back (bit 1)
    std::uint8_t dpad;      // last direction-pad bits
};
struct SpecialLatch {
    std::int16_t countdown;
    std::int16_t latched;
};

ControllerLatch g_latch[GMENU_CONTROLLERS];
SpecialLatch g_special[GMENU_POSITIONS][2]; // 0 line change, 1 pause
// These three keys act on release: the latch is set while the key is down, and the first packet
// that finds it up acts and clears it.
bool g_printlatch = false, g_escapelatch = false, g_enterlatch = false;
// The key presses counted at the last packet; none yet after a reset.
std::uint32_t g_presses[256];
bool g_pressesTaken = false;
// Atomic because GMENU_TakeScreenshotRequest reads it without taking lockB.
std::atomic<bool> g_screenshot{false};

struct Reading {
    std::uint32_t w0, w1;
    std::int32_t dir, level, dir2, level2;
};

// Direction (256 steps per turn, counter-clockwise from up) and level of a
// deflection from the centre.
void stick(std::int32_t dx, std::int32_t dy, std::int32_t* dir, std::int32_t* level) {
    const std::int32_t hx = dx >> 1, hy = dy >> 1;
    const std::int64_t g = std::int64_t(hy) * hy + std::int64_t(hx) * hx;
    // The offsets were halved, so the limits are 10922 and 21844 in pad units. A deflection of
    // 12000 along one axis becomes 6000, whose square 36000000 lies between the two limits and
    // gives level 1.
    if (g < 5461 * 5461) {
        *dir = 0;
        *level = 0;
        return;
    }
    *level = g < 10922 * 10922 ? 1 : 2;
    *dir = ((MATH_atan2i(hy, -hx) + 256) >> 2) & 0xFF;
}

// A mask with several bits is a combination and needs all of them held. 0 and -1 mean unassigned;
// other negative values are ordinary masks using bit 15.
bool mapheld(std::int16_t mask, std::uint32_t held) {
    const std::uint32_t m = std::uint16_t(mask);
    return mask != -1 && m != 0 && (held & m) == m;
}

bool keyheld(std::int16_t key, const std::uint8_t* keys) {
    return key >= 0 && key < 256 && keys && keys[key] != 0;
}

// Slot n lands in bit n + 15, so slots 4 to 16 fill bits 19 to 31. Without a key table the map
// entries are read as pad masks instead of key numbers.
std::uint32_t actionbits(const std::int16_t* map, std::uint32_t held, const std::uint8_t* keys) {
    std::uint32_t bits = 0;
    for (int slot = 4; slot <= 16; ++slot) { // slot 17's bit falls off the word
        const bool down = keys ? keyheld(map[slot], keys) : mapheld(map[slot], held);
        if (down)
            bits |= 1u << (slot - 4 + 19);
    }
    return bits;
}

// Posts once per press, never repeating while held. After a post in packet 0 the countdown reaches
// 0 in packet 4, the earliest that a released button unlatches, so packet 5 is the earliest for
// the next post. A second press made and kept down before then posts nothing until it is let go.
void specialbuttons(int c, int side, int position, const std::int16_t* map, std::uint32_t held,
                    const std::uint8_t* keys) {
    static const int slots[2] = {SLOT_LINE, SLOT_PAUSE};
    static const int codes[2] = {GMKEYEV_LINECHANGE, GMKEYEV_PAUSE};
    (void)c;
    for (int k = 0; k < 2; ++k) {
        SpecialLatch& l = g_special[side * 6 + position][k];
        const bool down = keys ? keyheld(map[slots[k]], keys) : mapheld(map[slots[k]], held);
        if (l.countdown > 0)
            --l.countdown;
        if (down && !l.latched) {
            l.latched = 1;
            GMENU_PostKeyEvent(side, position, codes[k]);
            l.countdown = kRepeat;
        } else if (!down && l.countdown == 0) {
            l.latched = 0;
        }
    }
}

void menuevents(int c, std::int16_t mode, std::int32_t dx, std::int32_t dy, std::uint32_t held,
                const std::int16_t* map) {
    // The stick and the button half below share one countdown and each lowers it, so it can fall
    // by two per packet. After a stick change in packet 0 the buttons are examined again in packet
    // 2 and the stick in packet 3. A change during the wait is not lost if it lasts, since the
    // latch still holds the old state.
    ControllerLatch& l = g_latch[c];
    std::uint8_t flags = 0;
    if (dy < -0x4000)
        flags |= 1;
    if (dy >= 16386)
        flags |= 2;
    if (dx > 16385)
        flags |= 4;
    if (dx < -0x4000)
        flags |= 8;
    const bool selectheld = mapheld(map[4], held) || mapheld(map[5], held) || mapheld(map[6], held);
    const bool backheld = mapheld(map[7], held);
    // Stick.
    if (l.countdown > 0) {
        --l.countdown;
    } else if (flags != l.stick) {
        const std::uint8_t changed = flags ^ l.stick;
        // bit: up 1, down 2, right 4, left 8
        static const int homeset[4] = {0, 2, 1, 3}, homesetsel[4] = {4, 6, 5, 7},
                         homeclear[4] = {8, 10, 9, 11}, away[4] = {26, 28, 27, 29};
        // Event codes run up, right, down, left, while the flag bits run up, down, right, left;
        // the tables reorder them. In home mode, right posts 1, or 5 with select held, and 9 when
        // it is let go. The other mode posts nothing on letting go.
        for (int b = 0; b < 4; ++b) {
            if (!(changed & (1 << b)))
                continue;
            const bool set = flags & (1 << b);
            if (mode == GMMODE_HOMEMENU)
                GMENU_PostUiEvent(set ? (selectheld ? homesetsel[b] : homeset[b]) : homeclear[b]);
            else if (set)
                GMENU_PostUiEvent(away[b]);
        }
        l.stick = flags;
        l.countdown = kRepeat;
    }
    // Select and back.
    const std::uint8_t buttons = std::uint8_t((selectheld ? 1 : 0) | (backheld ? 2 : 0));
    if (l.countdown > 0) {
        --l.countdown;
    } else if (buttons != l.select) {
        // Select reports both press and release, back only its press.
        if ((buttons ^ l.select) & 1)
            GMENU_PostUiEvent(mode == GMMODE_HOMEMENU ? (selectheld ? 12 : 13)
                                                      : (selectheld ? 30 : 31));
        if ((buttons & 2) && !(l.select & 2))
            GMENU_PostUiEvent(mode == GMMODE_HOMEMENU ? 18 : 32);
        l.select = buttons;
        l.countdown = kRepeat;
    }
}

Reading readpad(const GmenuInputState& s, int c, const std::int16_t* map) {
    Reading r{};
    // Controller 0 is the keyboard, so pads start at controller 1. A missing pad leaves bit 0 of
    // w1 clear, which a successful reading sets.
    const GmenuPad* pad = GMENU_GetPad(c - 1);
    if (!pad)
        return r;
    const std::int32_t dx = pad->x - pad->cx, dy = pad->y - pad->cy;
    stick(dx, dy, &r.dir, &r.level);
    stick(pad->x2 - pad->cx, pad->y2 - pad->cy, &r.dir2, &r.level2);
    r.w1 = 1u | std::uint32_t(pad->dpad & 0xF) << 26;
    const std::int16_t mode = s.mode[c];
    if (mode == GMMODE_HOMEMENU || mode == GMMODE_AWAYMENU)
        menuevents(c, mode, dx, dy, pad->held, map);
    r.w0 = actionbits(map, pad->held, nullptr);
    specialbuttons(c, s.side[c], s.position[c], map, pad->held, nullptr);
    ControllerLatch& l = g_latch[c];
    // At most one direction is posted per packet. If up and right go down together only 9 is
    // posted, and right is latched without an event of its own.
    const std::uint8_t pressed = std::uint8_t(pad->dpad & ~l.dpad & 0xF);
    // up 9, down 11, left 12, right 10, in that order of precedence
    if (pressed & 1)
        GMENU_PostKeyEvent(s.side[c], s.position[c], 9);
    else if (pressed & 4)
        GMENU_PostKeyEvent(s.side[c], s.position[c], 11);
    else if (pressed & 8)
        GMENU_PostKeyEvent(s.side[c], s.position[c], 12);
    else if (pressed & 2)
        GMENU_PostKeyEvent(s.side[c], s.position[c], 10);
    l.dpad = std::uint8_t(pad->dpad & 0xF);
    return r;
}

Reading readkeyboard(const GmenuInputState& s, const std::int16_t* map, const std::uint8_t* keys) {
    static const std::uint8_t dirs[16] = {0,  0,  128, 0,  192, 224, 160, 192,
                                          64, 32, 96,  64, 0,   0,   128, 0};
    static const std::uint8_t levels[16] = {0, 2, 2, 0, 2, 2, 2, 2, 2, 2, 2, 2, 0, 2, 2, 0};
    Reading r{};
    // Opposite keys cancel: up with down gives level 0, and adding left gives plain left, 64. Up
    // with right is index 5, direction 224, an eighth of a turn clockwise from up. Keys have no
    // half deflection, so the level is 0 or 2.
    const int bits =
        (keyheld(map[SLOT_UP], keys) ? 1 : 0) | (keyheld(map[SLOT_DOWN], keys) ? 2 : 0) |
        (keyheld(map[SLOT_RIGHT], keys) ? 4 : 0) | (keyheld(map[SLOT_LEFT], keys) ? 8 : 0);
    r.dir = dirs[bits];
    r.level = levels[bits];
    r.w0 = actionbits(map, 0, keys);
    r.w1 = 1;
    specialbuttons(0, s.side[0], s.position[0], map, 0, keys);
    return r;
}

// The state message's side bits tell the queue which sides have records; a
// packet with a command but no records names the home side so that it is
// never taken for an empty one.
void sidebits(std::uint8_t* packet, std::uint32_t filled, bool command) {
    std::uint8_t flags = 0;
    if (filled & 0x3F)
        flags |= CTRL_SIDE0;
    if (filled & 0xFC0)
        flags |= CTRL_SIDE1;
    if (command) {
        flags |= CTRL_CHAIN;
        if (!(flags & (CTRL_SIDE0 | CTRL_SIDE1)))
            flags |= CTRL_SIDE0;
    }
    packet[1] = flags;
}

// The chain is first copied without removing it and leaves the ring only when final is set, so a
// packet that is not final shows the same chain again next time.
bool takecommand(CtrlRing* ring, std::uint8_t* area, std::int32_t final) {
    if (!ring)
        return false;
    for (;;) {
        std::uint8_t chain[CTRL_PACKETSIZE];
        const std::int32_t length = CTRL_PopMessage(ring, chain, CTRL_PACKETSIZE, false);
        if (length == 0)
            return false;
        if (length > CTRL_PACKETSIZE - kCommandArea) {
            // Can never fit behind the state message: drop it so that it does
            // not hold up the chains behind it.
            CTRL_PopMessage(ring, chain, CTRL_PACKETSIZE, true);
            PRINT(PRINT_INPUT, "GMENU_FillInputPacket - command chain of %d bytes dropped\n",
                  int(length));
            continue;
        }
        std::memcpy(area, chain, std::size_t(length));
        if (final)
            CTRL_PopMessage(ring, chain, CTRL_PACKETSIZE, true);
        return true;
    }
}

} // namespace

// A button still held counts as newly pressed afterwards. The first packet after a reset only
// records the key counts, so earlier presses do not appear as taps. A pending screenshot request
// survives.
void GMENU_ResetPacketLatches() {
    std::memset(g_latch, 0, sizeof g_latch);
    std::memset(g_special, 0, sizeof g_special);
    g_printlatch = g_escapelatch = g_enterlatch = false;
    g_pressesTaken = false;
}

bool GMENU_TakeScreenshotRequest() {
    return g_screenshot.exchange(false);
}

// packet must have room for CTRL_PACKETSIZE bytes. final affects only the command chain: every
// call posts events and moves the latches and countdowns on.
void GMENU_FillInputPacket(std::uint8_t* packet, std::int32_t final) {
    if (!packet)
        return;
    GmenuInputState& s = GMENU_State();
    std::lock_guard lock(s.lockB);
    std::memset(packet, 0, CTRL_PACKETSIZE);
    packet[0] = kCommandArea;
    if (GMENU_GetAssignedPads() > 0)
        GMENU_PollPads();
    GmenuInputDevices& dev = GMENU_Devices();
    const std::uint8_t* keys = dev.KeyState();
    // A key pressed and let go since the last packet (a quick tap, both
    // events taken between two ticks) is down in this one, as if held.
    std::uint8_t tapped[256];
    if (std::uint32_t counts[256]; keys && dev.KeyPresses(counts)) {
        std::memcpy(tapped, keys, sizeof tapped);
        for (int k = 0; k < 256; ++k)
            if (g_pressesTaken && counts[k] != g_presses[k])
                tapped[k] |= 0x80;
        std::memcpy(g_presses, counts, sizeof g_presses);
        g_pressesTaken = true;
        keys = tapped;
    }
    const std::int32_t heading = GMENU_CameraHeading();
    const std::uint32_t flags = GMENU_PositionFlags();
    std::uint32_t active = 0, filled = 0;
    // A keyboard that plays a side with Esc as its pause key has posted the
    // pause key on Esc's press: its release must not post a second one,
    // which would close the menu the first one opened.
    bool escPauses = false;
    for (int c = 0; c < GMENU_CONTROLLERS; ++c) {
        if (!GMENU_ControllerOnSide(s, c))
            continue;
        const int p = s.position[c] + 6 * s.side[c];
        const std::int16_t* map = GMENU_GetButtonMap(c);
        if (c == 0 && map && map[SLOT_PAUSE] == 1)
            escPauses = true;
        Reading r = c == 0 ? readkeyboard(s, map, keys) : readpad(s, c, map);
        // w0 holds the view-relative direction in bits 0-7, the raw one in 8-15, the level in
        // 16-17 and actions from 19. w1 holds the second stick's directions in bits 2-9 and 10-17,
        // its level in 18-19 and the direction pad in 26-29.
        std::uint32_t w0 = r.w0 | std::uint32_t(r.level & 3) << 16;
        std::uint32_t w1 =
            r.w1 | std::uint32_t(r.level2 & 3) << 18 | std::uint32_t(r.dir2 & 0xFF) << 10;
        std::uint8_t raw = std::uint8_t(r.dir);
        if (s.mode[c] == GMMODE_PLAY) {
            active |= 1u << p;
            // The mask wraps the difference: direction 0 at heading 200 gives -72, stored as 184.
            // A centred stick also gets a value here, so only the level tells whether it is
            // deflected.
            w0 |= std::uint32_t((r.dir - heading + 128) & 0xFF);
            w1 |= std::uint32_t((r.dir2 - heading + 128) & 0xFF) << 2;
            if (flags & (1u << p))
                w1 |= 2;
            // True for headings within a quarter turn of 0. Negating mirrors left and right but
            // keeps up and down: at heading 0, h is 128 and left, 64, becomes 192.
            const std::int32_t h = (heading - 128) & 0xFF;
            if (r.level != 0 && h >= 64 && h <= 191)
                raw = std::uint8_t(-raw);
        }
        w0 |= std::uint32_t(raw) << 8;
        LE_store32(packet + 8 + 8 * p, w0);
        LE_store32(packet + 12 + 8 * p, w1);
        filled |= 1u << p;
    }
    LE_store16(packet + 4, std::uint16_t(active));
    if (keys) {
        if (keys[183]) {
            g_printlatch = true;
        } else if (g_printlatch) {
            g_printlatch = false;
            g_screenshot.store(true);
        }
        if (g_GameData.gameMode != 9) {
            if (keys[1]) {
                g_escapelatch = true;
            } else if (g_escapelatch) {
                g_escapelatch = false;
                if (!escPauses)
                    GMENU_PostKeyEvent(0, GMKEYEV_FUNCTIONKEY, GMKEYEV_PAUSE);
            }
        }
        // Either Enter key works as select for the side that owns the keyboard, posting the same
        // codes, 13 and 31, as a pad's select release.
        if (GMENU_IsMenuActive()) {
            if (keys[28] || keys[156]) {
                g_enterlatch = true;
            } else if (g_enterlatch) {
                g_enterlatch = false;
                if (s.menucount[0] > 0 && s.kbowner == 1)
                    GMENU_PostUiEvent(13);
                else if (s.menucount[1] > 0 && s.kbowner == 2)
                    GMENU_PostUiEvent(31);
            }
        }
    }
    const bool command = takecommand(s.ring, packet + kCommandArea, final);
    sidebits(packet, filled, command);
}
