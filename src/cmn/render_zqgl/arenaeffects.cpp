/*
 * Keeps the live state of doors, goal lamps, nets, glass and ice, and ties each to a replay
 * provider made of three callbacks. The record callback packs the state into bytes, the play
 * callback unpacks and applies them, and the notify callback puts the live state aside (mode 2 and
 * up) or gives it back (mode 1). RENDER_InitArenaEffects has to run first: it registers the
 * providers and hands the simulation the objects that answer its door and glass queries. Timed
 * effects read the render clock through RENDER_Now, or get a time passed in. Ripples and the break
 * request live in the render interface when there is one, otherwise in spare copies here.
 */
#include "cmn/render_zqgl/arenaeffects.h"
#include "cmn/render_zqgl/spray.h"

#include "cmn/ai/core/puckphys.h"
#include "cmn/ai/team/bench.h"
#include "cmn/render_zqgl/arenaparts.h"
#include "cmn/render_zqgl/hrinterface.h"
#include "cmn/render_zqgl/rensys.h"
#include "cmn/replay/replay.h"
#include "cmn/shell/gametimer.h"
#include "lib/platform/math/euler.h"
#include "lib/platform/threads/timesource.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 2 * kPi;

ArenaEffectState s_effects;

// Everything a replay puts aside and gives back.
struct SavedEffects {
    std::int32_t lampState = 0;
    std::int32_t lampSwitchOn = 0;
    std::uint8_t lampOn[RENDER_LAMPS] = {};
    float iceWear = 0;
    DoorState doors[RENDER_DOORS];
    NetImpact nets[RENDER_NETS];
    GlassRipple ripples[3];
    GlassBreakRequest glassBreak{{0, 0, 0, 0}, -1.0f};
};
// Written by the notify callbacks in mode 2 and up, read in mode 1. A restore with no save before
// it brings in the defaults above, null door slots included.
SavedEffects s_saved;
DoorState s_doors[RENDER_DOORS];
NetImpact s_nets[RENDER_NETS];
// Where the ripples and the break request live without a render interface.
GlassRipple s_spareRipples[3];
GlassBreakRequest s_spareBreak;

// Null before the Init steps and again after shutdown; submit() drops records for a null provider.
DataProvider* s_lampProvider = nullptr;
DataProvider* s_iceProvider = nullptr;
DataProvider* s_doorProvider = nullptr;
DataProvider* s_netProvider = nullptr;
DataProvider* s_glassProvider = nullptr;
DataProvider* s_breakProvider = nullptr;

// Asks for the interface on each call, so callers should not hold the pointer across its creation
// or removal: the slots in use change with it.
GlassRipple* ripples() {
    CHRInterface* hr = CHRInterface::Get();
    return hr ? hr->ripples : s_spareRipples;
}
GlassBreakRequest& glassBreak() {
    CHRInterface* hr = CHRInterface::Get();
    return hr ? hr->glassBreak : s_spareBreak;
}
bool haveArena() {
    return ArenaComponents::Get() != nullptr;
}

// Low byte first whatever the machine's own order, so a record's layout does not depend on the
// host.
void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t get32(const std::uint8_t* p) {
    // The top byte is widened to unsigned before the shift, since a value of 128 or more shifted
    // by 24 does not fit a signed int.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
// Stores the float's bit pattern, so getF returns exactly the value that was recorded.
void putF(std::uint8_t* p, float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    put32(p, v);
}
float getF(const std::uint8_t* p) {
    const std::uint32_t v = get32(p);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}
void put16(std::uint8_t* p, std::int16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8);
}
std::int16_t get16(const std::uint8_t* p) {
    return static_cast<std::int16_t>(p[0] | p[1] << 8);
}
std::int16_t rounded16(float v) {
    // The clamp comes before the cast, because casting a float outside the 16-bit range is
    // undefined.
    const float r = std::round(std::clamp(v, -32768.0f, 32767.0f));
    return static_cast<std::int16_t>(r);
}

void submit(DataProvider* p, const void* data, std::int32_t size, std::int32_t tag) {
    if (p)
        p->Submit(data, size, tag);
}

// --- doors -------------------------------------------------------------------
void recordDoors() {
    // Six doors at four bytes each; playDoors accepts no other size.
    std::uint8_t r[24];
    bool any = false;
    for (int i = 0; i < RENDER_DOORS; ++i) {
        putF(r + 4 * i, s_doors[i].current);
        any = any || s_doors[i].current != s_doors[i].closed;
    }
    // With every door shut an empty record with tag 0 is enough, as playDoors reads that as all
    // closed.
    if (any)
        submit(s_doorProvider, r, sizeof r, 1);
    else
        submit(s_doorProvider, nullptr, 0, 0);
}

void playDoors(const ReplayPlaybackInfo* info) {
    const std::int32_t now = RENDER_Now();
    const bool data = info->aTag != 0 && info->aData && info->aSize == 24;
    for (int i = 0; i < RENDER_DOORS; ++i) {
        DoorState& d = s_doors[i];
        if (data) {
            d.current = getF(info->aData + 4 * i);
        } else {
            if (d.slot)
                d.slot->open = 0;
            d.current = d.closed;
            d.moving = 0;
            d.last = now;
        }
        // The angle comes from the record, so the swing is stopped: with speed 0 the update below
        // adds nothing and only writes the angle and open flag to the slot.
        d.speed = 0;
        DOOR_Update(d, now);
    }
}

// Every door closed on its slot in the render interface.
void closeDoors() {
    CHRInterface* hr = CHRInterface::Get();
    for (int i = 0; i < RENDER_DOORS; ++i) {
        // Closed is half a turn for each door. Even doors open a quarter turn up to 1.5 pi and odd
        // ones a quarter turn down to 0.5 pi, so the two kinds swing in opposite directions.
        DOOR_Init(s_doors[i], i, kPi, i % 2 == 0 ? 1.5f * kPi : 0.5f * kPi);
        if (hr)
            s_doors[i].slot = hr->GetDoorSlot(i);
    }
}

void notifyDoors(std::int32_t mode) {
    if (mode == 1) {
        std::copy(std::begin(s_saved.doors), std::end(s_saved.doors), s_doors);
        for (DoorState& d : s_doors)
            if (d.slot)
                DOOR_Update(d, d.last); // the slot shows the restored angle
    } else if (mode >= 2) {
        // Save before closing: closeDoors overwrites s_doors, and the replay is to start from shut
        // doors.
        std::copy(std::begin(s_doors), std::end(s_doors), s_saved.doors);
        closeDoors();
    }
}

// --- goal lamps --------------------------------------------------------------
void recordLamps() {
    // Layout: state at byte 0, switch-on time at 4, one on/off byte for each of the four lamps
    // from 8.
    std::uint8_t r[12];
    put32(r, static_cast<std::uint32_t>(s_effects.lampState));
    put32(r + 4, static_cast<std::uint32_t>(s_effects.lampSwitchOn));
    std::memcpy(r + 8, s_effects.lampOn, 4);
    submit(s_lampProvider, r, sizeof r, 1);
}

void playLamps(const ReplayPlaybackInfo* info) {
    if (!info->aData || info->aSize != 12) {
        s_effects.lampState = 0;
        std::memset(s_effects.lampOn, 0, sizeof s_effects.lampOn);
        return;
    }
    s_effects.lampState = static_cast<std::int32_t>(get32(info->aData));
    std::memcpy(s_effects.lampOn, info->aData + 8, 4);
    // The switch-on time is the clock at playback; the one stored at bytes 4 to 7 is not read.
    s_effects.lampSwitchOn = RENDER_Now();
}

void notifyLamps(std::int32_t mode) {
    if (mode == 1) {
        s_effects.lampState = s_saved.lampState;
        s_effects.lampSwitchOn = s_saved.lampSwitchOn;
        std::memcpy(s_effects.lampOn, s_saved.lampOn, 4);
    } else if (mode >= 2) {
        // The live lamps are saved first and then put out, so a replay starts dark until its own
        // records light them.
        s_saved.lampState = s_effects.lampState;
        s_saved.lampSwitchOn = s_effects.lampSwitchOn;
        std::memcpy(s_saved.lampOn, s_effects.lampOn, 4);
        s_effects.lampState = 0;
        s_effects.lampSwitchOn = 0;
        std::memset(s_effects.lampOn, 0, 4);
    }
}

// --- ice ---------------------------------------------------------------------
void recordIce() {
    std::uint8_t r[4];
    putF(r, s_effects.iceWear);
    submit(s_iceProvider, r, sizeof r, 1);
}
void playIce(const ReplayPlaybackInfo* info) {
    // A missing or odd-sized record leaves the wear as it is, unlike the lamps and doors, which
    // fall back to off and closed.
    if (info->aTag != 0 && info->aData && info->aSize == 4)
        ICE_SetWear(getF(info->aData));
}
// Restoring goes through ICE_SetWear so that the surface bytes derived from the wear are rebuilt
// along with the number.
void notifyIce(std::int32_t mode) {
    if (mode == 1)
        ICE_SetWear(s_saved.iceWear);
    else if (mode >= 2)
        s_saved.iceWear = s_effects.iceWear;
}

// --- nets ----------------------------------------------------------------------
void recordNets() {
    if (!haveArena())
        return;
    std::uint8_t r[32 * RENDER_NETS] = {};
    int n = 0;
    for (int i = 0; i < RENDER_NETS; ++i) {
        const NetImpact& m = s_nets[i];
        if (!m.active)
            continue;
        // Active impacts are packed without gaps, so each entry carries its net number in byte 0.
        // If only net 1 is hit, the record is 32 bytes with tag 1 and its single entry starts with
        // 1.
        std::uint8_t* e = r + 32 * n++;
        e[0] = static_cast<std::uint8_t>(i);
        putF(e + 4, m.hit.x);
        putF(e + 8, m.hit.y);
        putF(e + 12, m.hit.z);
        putF(e + 16, m.velocity.x);
        putF(e + 20, m.velocity.y);
        putF(e + 24, m.velocity.z);
        put32(e + 28, static_cast<std::uint32_t>(m.strength));
    }
    submit(s_netProvider, n ? r : nullptr, 32 * n, n);
}

void playNets(const ReplayPlaybackInfo* info) {
    if (!haveArena())
        return;
    // A record whose size and tag disagree is no data.
    const bool data =
        info->aData && (info->aSize == 32 || info->aSize == 64) && info->aTag == info->aSize / 32;
    // No usable data means no impact at this moment, so both nets are released.
    if (!data) {
        for (NetImpact& m : s_nets)
            m.active = 0;
        return;
    }
    for (int k = 0; k * 32 < info->aSize; ++k) {
        const std::uint8_t* e = info->aData + 32 * k;
        // NET_AddImpact leaves a net with a running impact alone, so the same impact repeated in
        // later records does not restart it. It also rejects a net number out of range.
        NET_AddImpact(e[0], CFVector3(getF(e + 4), getF(e + 8), getF(e + 12)),
                      CFVector3(getF(e + 16), getF(e + 20), getF(e + 24)),
                      static_cast<std::int32_t>(get32(e + 28)));
    }
}

void notifyNets(std::int32_t mode) {
    if (!haveArena())
        return;
    if (mode == 1)
        std::copy(std::begin(s_saved.nets), std::end(s_saved.nets), s_nets);
    else if (mode >= 2)
        std::copy(std::begin(s_nets), std::end(s_nets), s_saved.nets);
}

// --- glass ---------------------------------------------------------------------
void recordGlass() {
    std::uint8_t r[20 * 3] = {};
    int n = 0;
    for (int i = 0; i < 3; ++i) {
        const GlassRipple& g = ripples()[i];
        if (!g.active)
            continue;
        std::uint8_t* e = r + 20 * n++;
        putF(e, g.x);
        putF(e + 4, g.y);
        putF(e + 8, g.z);
        // Divides out the 0.35 that GLASS_AddRipple multiplies in, so playback gets the force
        // back: amplitude 70 is stored as 200, and 0.35 * 200 is 70 again. The two factors must
        // change together.
        putF(e + 12, g.amplitude / 0.35f);
        put32(e + 16, static_cast<std::uint32_t>(g.start));
    }
    submit(s_glassProvider, n ? r : nullptr, 20 * n, n > 0 ? 1 : 0);
}

void playGlass(const ReplayPlaybackInfo* info) {
    // Each record replaces the whole set. Clearing first also guarantees a free slot for each of
    // the at most three entries below.
    for (int i = 0; i < 3; ++i)
        ripples()[i].active = 0;
    if (info->aTag == 0 || !info->aData || info->aSize % 20 != 0 || info->aSize > 60)
        return;
    for (int k = 0; k * 20 < info->aSize; ++k) {
        const std::uint8_t* e = info->aData + 20 * k;
        GLASS_AddRipple(CFVector3(getF(e), getF(e + 4), getF(e + 8)), getF(e + 12),
                        static_cast<std::int32_t>(get32(e + 16)));
    }
}

void notifyGlass(std::int32_t mode) {
    GlassRipple* live = ripples();
    if (mode == 1)
        std::copy(std::begin(s_saved.ripples), std::end(s_saved.ripples), live);
    else if (mode >= 2)
        std::copy(live, live + 3, s_saved.ripples);
}

void recordBreak() {
    const GlassBreakRequest& g = glassBreak();
    // A negative state means there is no request; zero or more means a break is under way.
    if (g.state < 0) {
        submit(s_breakProvider, nullptr, 0, 0);
        return;
    }
    std::uint8_t r[12] = {};
    putF(r, g.state);
    // Coordinates are kept in fifths of a unit: 1234.56 becomes 6172.8, is stored as 6173 and
    // plays back as 1234.6. The 16 bits reach to about 6553 units either way; points beyond are
    // clamped.
    put16(r + 4, rounded16(g.point.x * 5));
    put16(r + 6, rounded16(g.point.y * 5));
    put16(r + 8, rounded16(g.point.z * 5));
    submit(s_breakProvider, r, sizeof r, 0);
}

void playBreak(const ReplayPlaybackInfo* info) {
    GlassBreakRequest& g = glassBreak();
    // Goes by data and size alone, since recordBreak uses tag 0 both with and without a break.
    if (!info->aData || info->aSize != 12) {
        g.state = -1.0f;
        return;
    }
    g.state = getF(info->aData);
    g.point.x = get16(info->aData + 4) * 0.2f;
    g.point.y = get16(info->aData + 6) * 0.2f;
    g.point.z = get16(info->aData + 8) * 0.2f;
}

void notifyBreak(std::int32_t mode) {
    if (mode == 1)
        glassBreak() = s_saved.glassBreak;
    else if (mode >= 2)
        s_saved.glassBreak = glassBreak();
}

// --- the answers to the simulation ---------------------------------------------
// Door lookups and swings; the simulation keeps only the door's number.
class SceneDoors final : public IArenaDoors {
public:
    int FindDoorAt(const CFVector3& p) override { return RENDER_NearestDoor(p.x, p.y, p.z); }
    void SetDoor(int door, int open, int duration) override {
        // Numbers outside the door range give null and the call is dropped.
        DoorState* d = RENDER_GetDoor(door);
        if (!d)
            return;
        if (open)
            DOOR_Open(*d, duration);
        else
            DOOR_Close(*d, duration);
    }
};
SceneDoors s_sceneDoors;

// A pane hit changes play: the answer comes from the loaded glass only; the
// break request it leaves is for the drawing.
class SceneGlass final : public IPuckGlass {
public:
    bool Impact(const CFVector3& p) override {
        if (!RENDER_GlassPaneTest(p))
            return false;
        GlassBreakRequest& g = glassBreak();
        g.point = CFVector4{p.x, p.y, p.z, 1};
        // State 0 starts the break; another hit on a breakable pane moves the point and starts it
        // over.
        g.state = 0;
        return true;
    }
};
SceneGlass s_sceneGlass;

} // namespace

std::int32_t RENDER_Now() {
    const CHRSystemState* s = CHRSystemState::Get();
    return s && s->clock ? s->clock->GetRaw() : 0;
}

std::int32_t RENDER_DisplayNow() {
    const CHRSystemState* s = CHRSystemState::Get();
    if (!s || !s->clock)
        return 0;
    const std::int32_t now = s->clock->GetRaw();
    // The display clock belongs to the game timer, so it says nothing about any other clock the
    // render system may be running on.
    if (s->clock != &g_ZRVTimer.m_sim)
        return now;
    // The lead is limited to one tick back and four ahead. With 330 units a tick and now at 9900,
    // a display time of 9600 is used as it is, while 9000 is a lead of -900, cut to -330, and
    // gives 9570.
    const std::int32_t lead = g_ZRVTimer.m_display.GetRaw() - now;
    return now + std::clamp(lead, -CGameTimer::kUnitsPerTick, 4 * CGameTimer::kUnitsPerTick);
}

void RENDER_InitArenaEffects(std::int32_t option1, std::int32_t option2, std::int32_t option3) {
    // Both the live and the saved state go back to defaults before any step runs, so a later
    // restore cannot bring back values from an earlier set-up.
    s_effects = ArenaEffectState();
    s_effects.options[0] = option1;
    s_effects.options[1] = option2;
    s_effects.options[2] = option3;
    s_saved = SavedEffects();

    RENDER_InitGoalLamps();
    RENDER_InitIce();
    RENDER_InitDoors();
    RENDER_InitSoftNets();
    RENDER_InitGlass();
    // The answers go in last, once doors and glass are ready to be asked.
    DOOR_SetArena(&s_sceneDoors);
    PUCK_SetGlass(&s_sceneGlass);
}

void RENDER_InitGoalLamps() {
    s_effects.lampState = 0;
    for (std::uint8_t& on : s_effects.lampOn)
        on = 0;
    s_lampProvider =
        CReplay::Providers().AddProvider(recordLamps, playLamps, notifyLamps, "Goal Lamps");
}

void RENDER_InitIce() {
    SCRATCH_Reset();
    ArenaIceSurface& ice = ARENA_IceSurface();
    // Bytes 0 and 1 are the two ends that ICE_SetWear mixes into byte 4, so they have to be set
    // before the wear is.
    ice.bytes[0] = 20;
    ice.bytes[1] = 65;
    ice.bytes[2] = 235;
    ice.bytes[3] = 255;
    s_iceProvider = CReplay::Providers().AddProvider(recordIce, playIce, notifyIce, "Ice");
}

void RENDER_InitDoors() {
    // Takes the door slots from the render interface; with no interface the doors still swing, but
    // nothing shows them.
    closeDoors();
    s_doorProvider = CReplay::Providers().AddProvider(recordDoors, playDoors, notifyDoors, "Doors");
}

void RENDER_InitSoftNets() {
    for (NetImpact& n : s_nets)
        n = NetImpact();
    s_netProvider = CReplay::Providers().AddProvider(recordNets, playNets, notifyNets, "Soft Nets");
}

void RENDER_InitGlass() {
    DataProviderManager& providers = CReplay::Providers();
    for (int i = 0; i < 3; ++i)
        ripples()[i] = GlassRipple();
    // Registered before RENDER_InitGlassBreak adds its own provider, which keeps "Glass" ahead of
    // "GlassBreak".
    s_glassProvider = providers.AddProvider(recordGlass, playGlass, notifyGlass, "Glass");
    RENDER_InitGlassBreak();
}

void RENDER_InitGlassBreak() {
    glassBreak().state = -1.0f;
    if (CHRInterface* hr = CHRInterface::Get())
        if (CHRSystemState* s = CHRSystemState::Get())
            hr->renderClock = s->clock;
    s_breakProvider =
        CReplay::Providers().AddProvider(recordBreak, playBreak, notifyBreak, "GlassBreak");
}

void RENDER_ShutdownArenaEffects() {
    // The simulation's hooks go first so that no query reaches doors or glass that are being
    // reset. The provider pointers are only dropped here, not unregistered, and the doors lose
    // their slots until the next set-up.
    DOOR_SetArena(nullptr);
    PUCK_SetGlass(nullptr);
    s_lampProvider = s_iceProvider = s_doorProvider = nullptr;
    s_netProvider = s_glassProvider = s_breakProvider = nullptr;
    for (DoorState& d : s_doors)
        d = DoorState();
    s_effects = ArenaEffectState();
}

const ArenaEffectState& RENDER_ArenaEffects() {
    return s_effects;
}

int RENDER_NearestDoor(float x, float y, float z) {
    ArenaComponents* set = ArenaComponents::Get();
    // The cast gives null if the slot is empty or holds another kind of part, and the answer is
    // then 0. That is also a valid door number, so callers cannot tell the two apart.
    auto* boards = set ? dynamic_cast<BoardComponent*>(set->component[1]) : nullptr;
    return boards ? boards->NearestDoor(CFVector3{x, y, z}) : 0;
}

bool RENDER_GlassPaneTest(const CFVector3& point) {
    ArenaComponents* set = ArenaComponents::Get();
    auto* glass = set ? dynamic_cast<GlassComponent*>(set->component[3]) : nullptr;
    return glass && glass->CanBreakAt(point);
}

void RENDER_LampOn(int lamp) {
    if (lamp < 0 || lamp >= RENDER_LAMPS)
        return;
    // At most one lamp is lit through this call, since the others are put out first. An invalid
    // number returns earlier and leaves the current lamp burning.
    RENDER_LampsOff();
    s_effects.lampOn[lamp] = 1;
    s_effects.lampState = 1;
    s_effects.lampIndex = lamp;
    s_effects.lampSwitchOn = s_effects.lampStart[lamp] = RENDER_Now();
}

void RENDER_LampsOff() {
    for (std::uint8_t& on : s_effects.lampOn)
        on = 0;
    s_effects.lampState = 0;
}

void RENDER_GlassHitNotice(const void* event, float value) {
    ++s_effects.glassHits;
    // Only the pointer is kept, so the record must live as long as anyone reads glassEvent.
    s_effects.glassEvent = event;
    s_effects.glassValue = value;
    s_effects.glassTime = RENDER_Now();
}

// --- doors -------------------------------------------------------------------
void DOOR_Init(DoorState& door, int index, float closed, float open) {
    // The slot pointer is carried over the reset, so starting a door again does not cut it off
    // from the render interface.
    DoorSlot* slot = door.slot;
    door = DoorState();
    door.index = index;
    door.closed = closed;
    door.open = open;
    door.current = door.target = closed;
    door.slot = slot;
}

void DOOR_Open(DoorState& door, int duration) {
    door.target = door.open;
    // Spreads the angle still to go over duration * 100 clock units, so a half-open door takes
    // just as long, only slower. From pi to 1.5 pi with duration 3 that is 1.571 / 300, about
    // 0.0052 radians a unit. Durations below 1 count as 1, which avoids dividing by zero.
    door.speed = (door.open - door.current) / (static_cast<float>(std::max(duration, 1)) * 100);
    door.moving = 1;
    // Restarts the step from this moment; otherwise the first update would also count the time the
    // door stood still.
    door.last = RENDER_Now();
}

void DOOR_Close(DoorState& door, int duration) {
    if (duration != 0) {
        door.target = door.closed;
        door.speed = (door.closed - door.current) / (static_cast<float>(duration) * 100);
    } else {
        // Duration 0 shuts the door at once. The slot's open flag is cleared here, while its
        // matrix follows with the next DOOR_Update.
        if (door.slot)
            door.slot->open = 0;
        door.moving = 0;
        door.current = door.closed;
        door.speed = 0;
    }
    // Settles the flag for both branches: a door that was already closed has nothing to swing.
    door.moving = door.current != door.closed;
    door.last = RENDER_Now();
}

bool DOOR_Update(DoorState& door, std::int32_t now) {
    // Measured from the previous call, so calling twice with the same time moves nothing;
    // notifyDoors relies on this to redraw a restored door.
    const float step = static_cast<float>(now - door.last) * door.speed;
    // Into [0, 2pi] before the step (a remainder, so far angles end too).
    if (door.current > kTwoPi)
        door.current = std::fmod(door.current, kTwoPi);
    else if (door.current < 0)
        door.current = std::fmod(door.current, kTwoPi) + kTwoPi;
    if (door.current == door.target) {
        door.moving = 0;
    } else {
        door.current += step;
        // A step that passes the target in the direction of travel is pulled back onto it exactly,
        // which makes the equality tests on current, target and closed dependable. With speed 0
        // neither case holds and the door stays put.
        if ((door.speed > 0 && door.current >= door.target) ||
            (door.speed < 0 && door.current <= door.target)) {
            door.current = door.target;
            door.speed = 0;
            door.moving = 0;
        }
    }
    const bool open = door.current != door.closed;
    if (door.slot) {
        CEulerAngles{0, door.current, 0, 0}.ToMatrix(door.slot->matrix);
        // The slot matrix holds a turn only; the translation row is cleared.
        door.slot->matrix.m[3][0] = door.slot->matrix.m[3][1] = door.slot->matrix.m[3][2] = 0;
        door.slot->open = open;
    }
    door.last = now;
    return open;
}

DoorState* RENDER_GetDoor(int door) {
    return door >= 0 && door < RENDER_DOORS ? &s_doors[door] : nullptr;
}

// --- glass ---------------------------------------------------------------------
const GlassBreakRequest& RENDER_GetGlassBreak() {
    return glassBreak();
}

void RENDER_ClearGlassBreak() {
    glassBreak().state = -1.0f;
}

void GLASS_AddRipple(const CFVector3& point, float force, std::int32_t time) {
    // Looks first for a free slot, then for a running ripple whose offset is currently within 24
    // of rest, which is replaced. If all three are swinging wider than that, the new ripple is
    // dropped.
    GlassRipple* slots = ripples();
    GlassRipple* slot = nullptr;
    for (int i = 0; i < 3 && !slot; ++i)
        if (!slots[i].active)
            slot = &slots[i];
    for (int i = 0; i < 3 && !slot; ++i)
        if (std::fabs(slots[i].offset) < 24)
            slot = &slots[i];
    if (!slot)
        return;
    // The cap is met at a force of about 686: a force of 200 gives 70, and 1000 would give 350 but
    // is held at 240.
    slot->amplitude = std::min(0.35f * force, 240.0f);
    slot->offset = slot->amplitude;
    slot->x = point.x;
    slot->y = 0;
    slot->z = point.z;
    slot->radius = 500;
    slot->start = time;
    slot->active = 1;
}

namespace {
// Two full waves for each display interval of the clock. At 330 units that is 2 / 330, one wave
// every 165 units; an interval below 1 counts as 1 to keep the division valid.
float rippleFrequency() {
    const CHRSystemState* s = CHRSystemState::Get();
    const std::int32_t rate = s && s->clock ? std::max(s->clock->m_unitsperdisplay, 1) : 330;
    return 2.0f / static_cast<float>(rate);
}
} // namespace

void GLASS_UpdateRipples(std::int32_t now) {
    // A ripple ends when its wave has died out, and also when now lies before its start, as
    // GLASS_Oscillate returns false for both.
    const float frequency = rippleFrequency();
    GlassRipple* slots = ripples();
    for (int i = 0; i < 3; ++i)
        if (slots[i].active)
            slots[i].active = GLASS_Oscillate(slots[i].amplitude, frequency, 0.7f,
                                              now - slots[i].start, &slots[i].offset);
}

void GLASS_ShowRipples(std::int32_t shown) {
    // Writes offsets only and leaves the active flags alone. Times before the start are raised to
    // 0, where the sine is 0 and the glass is at rest.
    const float frequency = rippleFrequency();
    GlassRipple* slots = ripples();
    for (int i = 0; i < 3; ++i)
        if (slots[i].active &&
            !GLASS_Oscillate(slots[i].amplitude, frequency, 0.7f,
                             std::max(shown - slots[i].start, 0), &slots[i].offset))
            slots[i].offset = 0;
}

bool GLASS_Oscillate(float amplitude, float frequency, float damping, std::int32_t t, float* out) {
    if (t < 0)
        return false;
    const float phase = kTwoPi * frequency * static_cast<float>(t);
    // The amplitude drops by the damping factor at each completed half wave, and the swing counts
    // as dead below 1. Amplitude 70 with damping 0.7 is about 1.38 after 11 halves and 0.97 after
    // 12, so at 165 units a wave it ends after about 990 units.
    const long halves = static_cast<long>(phase / kPi);
    float a = amplitude;
    // Stops as soon as the swing is dead, so a very late t costs no more than the ripple's own
    // life.
    for (long n = 0; n < halves && a >= 1; ++n)
        a *= damping;
    if (a < 1) {
        *out = 0;
        return false;
    }
    *out = std::sin(phase) * a;
    return true;
}

// --- nets ----------------------------------------------------------------------
void NET_AddImpact(int net, const CFVector3& hit, const CFVector3& velocity,
                   std::int32_t strength) {
    if (!haveArena() || net < 0 || net >= RENDER_NETS || s_nets[net].active)
        return;
    NetImpact& m = s_nets[net];
    m.active = 1;
    m.hit = CFVector4{hit.x, hit.y, hit.z, 1};
    m.velocity = CFVector4{velocity.x, velocity.y, velocity.z, 1};
    m.strength = strength;
}

void RENDER_ResetNets() {
    // The impacts end; their other fields stay for the net's last pose.
    for (NetImpact& m : s_nets)
        m.active = 0;
}

const NetImpact* RENDER_GetNetImpact(int net) {
    return haveArena() && net >= 0 && net < RENDER_NETS ? &s_nets[net] : nullptr;
}

// --- ice ---------------------------------------------------------------------
void RENDER_SetCrowdFlashRate(float rate) {
    if (CHRInterface* hr = CHRInterface::Get())
        hr->SetCrowdFlashRate(rate);
}

void ICE_SetWear(float wear) {
    // The wear is stored as given; only the value used for the colours is clamped to 0..1.
    s_effects.iceWear = wear;
    // The square root makes early wear show quickly: wear 0.25 already gives s = 0.5. Byte 2 is
    // then 218, byte 3 is 162, byte 4 is 42 (midway between 20 and 65) and the snow 127, fractions
    // being cut off.
    const float s = std::sqrt(std::clamp(wear, 0.0f, 1.0f));
    auto byte = [](float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f)); };
    ArenaIceSurface& ice = ARENA_IceSurface();
    constexpr float kC0 = 202, kC1 = 235;
    ice.bytes[2] = byte(kC1 * (1 - s) + kC0 * s);
    ice.bytes[3] = byte(200 * (1 - s) + 125 * s);
    ice.bytes[5] = 1;
    ice.bytes[4] = byte(ice.bytes[1] * s + ice.bytes[0] * (1 - s));
    ice.snow = byte(255 * s);
    // Zero wear, or anything below, is fresh ice, so the scratches go too.
    if (s == 0)
        SCRATCH_Reset();
}
