/*
 * Finds the attached game controllers, keeps a record for each and turns raw readings into held
 * buttons, two sticks and d-pad bits. GMENU_InitPads has to run first: it fills g_pads from the
 * front without gaps, and g_padcount bounds the valid indexes. GMENU_PollPads then refreshes those
 * records through the same conversion, and the getters check the index against that count.
 */
#include "cmn/ingame_ui/controllers.h"
#include "cmn/ingame_ui/inputdevices.h"

#include <bit>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

GmenuPad g_pads[GMENU_MAXPADS];
std::int32_t g_padcount = 0;

constexpr std::int32_t kCentre = 0x8000;
// Both radii are kept squared; 10922 * 10922 is 119290084, which still fits 32 bits.
constexpr std::int32_t kDeadZone = 5461 * 5461;
constexpr std::int32_t kOuter = 10922 * 10922;

std::uint32_t heldbuttons(const sys::PadState& st, std::uint32_t present) {
    std::uint32_t held = 0;
    for (int b = 0; b < 16; ++b)
        if (st.buttons[b])
            held |= 1u << b;
    // Bits for buttons the device does not report are dropped.
    return held & present;
}

// The second stick sits on different axes from pad to pad. Except for the dual action kind, a
// reading of 0 counts as an axis that is not there, and without a usable pair the stick rests at
// its centre.
void secondstick(GmenuPad& p, const sys::PadState& st) {
    const std::int32_t z = st.axes[2], rz = st.axes[5], slider = st.sliders[0];
    if (p.kind == GMPAD_DUALACTION) {
        p.x2 = z;
        p.y2 = rz;
    } else if (rz == 0) {
        p.x2 = p.cx;
        p.y2 = p.cy;
    } else if (slider != 0) {
        p.x2 = rz;
        p.y2 = slider;
    } else if (z != 0) {
        p.x2 = rz;
        p.y2 = z;
    } else {
        p.x2 = p.cx;
        p.y2 = p.cy;
    }
}

// One bit per quarter turn, in hundredths of a degree: 9000 gives 2 and 18000 gives 4. Up wraps
// around zero, so 31500 and above give 1 like 0 to 4499. A centred hat reads as negative and gives
// 0.
std::int32_t dpadbits(std::uint32_t pov) {
    const std::int32_t v = std::int32_t(pov);
    if (v < 0)
        return 0;
    if (v <= 4499)
        return 1;
    if (v <= 13499)
        return 2;
    if (v <= 22499)
        return 4;
    if (v < 31500)
        return 8;
    return 1;
}

void takestate(GmenuPad& p, const sys::PadState& st) {
    p.held = heldbuttons(st, p.buttonmask);
    p.x = st.axes[0];
    p.y = st.axes[1];
    secondstick(p, st);
    p.dpad = dpadbits(st.pov[0]);
}

bool validpad(std::int32_t pad) {
    return pad >= 0 && pad < g_padcount;
}

// Asking the log table for the count rebuilds the records.
int enumeratepads() {
    return GMENU_InitPads();
}
std::uint32_t padkind(int pad) {
    return validpad(pad) ? std::uint32_t(g_pads[pad].kind) : 0;
}
bool padpresent(int pad) {
    return GMENU_IsPadConnected(pad);
}
const char* padname(int pad) {
    return GMENU_GetPadName(pad);
}

const UserLogPads kUserLogPads = {enumeratepads, padkind, padpresent, padname};

} // namespace

std::int32_t GMENU_PadKindFromName(const char* name) {
    if (!name)
        return GMPAD_OTHER;
    char upper[260];
    std::size_t n = 0;
    // Names are cut at 259 characters. The cast matters because toupper is undefined for negative
    // char values.
    for (; name[n] && n + 1 < sizeof upper; ++n)
        upper[n] = char(std::toupper(static_cast<unsigned char>(name[n])));
    upper[n] = 0;
    if (std::strstr(upper, "WINGMAN RUMBLE PAD"))
        return GMPAD_WINGMAN;
    if (std::strstr(upper, "LOGITECH DUAL ACTION"))
        return GMPAD_DUALACTION;
    if (std::strstr(upper, "SIDEWINDER"))
        return GMPAD_SIDEWINDER;
    return GMPAD_OTHER;
}

std::int32_t GMENU_InitPads() {
    GmenuInputDevices& dev = GMENU_Devices();
    dev.StartDevices();
    std::memset(g_pads, 0, sizeof g_pads);
    g_padcount = 0;
    const std::int32_t devices = dev.DeviceCount();
    for (std::int32_t d = 0; d < devices && g_padcount < GMENU_MAXPADS; ++d) {
        const InputCaps* caps = dev.DeviceCaps(d);
        // Bit 1 is force feedback on this platform, not a usability bit:
        // an attached game controller is enough.
        if (!caps || (caps->type & 0xFF) != INPUT_TYPE_JOYSTICK || !(caps->flags & 1))
            continue;
        // A device that cannot be read takes no record, so the next one fills the place.
        sys::PadState st;
        if (!dev.ReadPad(d, &st))
            continue;
        GmenuPad& p = g_pads[g_padcount];
        p.devclass = caps->type & 0xFF;
        p.flags = caps->flags;
        p.buttonmask = caps->buttonMask & 0xFFFF;
        std::snprintf(p.name, sizeof p.name, "%s", caps->productName);
        p.kind = GMENU_PadKindFromName(p.name);
        p.device = d;
        p.buttoncount = std::popcount(p.buttonmask);
        p.minx = p.miny = 0;
        p.maxx = p.maxy = 0xFFFF;
        p.cx = p.cy = kCentre;
        p.deadzone = kDeadZone;
        p.outer = kOuter;
        takestate(p, st);
        ++g_padcount;
    }
    return g_padcount;
}

void GMENU_PollPads() {
    GmenuInputDevices& dev = GMENU_Devices();
    for (std::int32_t i = 0; i < g_padcount; ++i) {
        GmenuPad& p = g_pads[i];
        sys::PadState st;
        if (!dev.ReadPad(p.device, &st)) {
            // Nothing in the poll sets this bit again; GMENU_InitPads does.
            p.flags &= ~1u; // the record keeps its last values
            continue;
        }
        takestate(p, st);
    }
}

std::int32_t GMENU_GetPadCount() {
    return g_padcount;
}
const GmenuPad* GMENU_GetPad(std::int32_t pad) {
    return validpad(pad) ? &g_pads[pad] : nullptr;
}
std::int32_t GMENU_GetPadButtonCount(std::int32_t pad) {
    return validpad(pad) ? g_pads[pad].buttoncount : 0;
}
bool GMENU_IsPadConnected(std::int32_t pad) {
    return validpad(pad) && (g_pads[pad].flags & 1);
}
const char* GMENU_GetPadName(std::int32_t pad) {
    return GMENU_IsPadConnected(pad) ? g_pads[pad].name : nullptr;
}
const UserLogPads* GMENU_UserLogPads() {
    return &kUserLogPads;
}
