/*
 * Ties this machine's controllers to the match positions it owns and moves profile records between
 * the log, a table per controller and the set-up's copy per position. GMENU_LoadProfiles reads the
 * records and button maps, and GMENU_AssignControllers then writes them into the set-up and
 * records each controller's side and slot. GMENU_ReadProfilesFromSetup copies the other way and
 * depends on those sides. The live position tables are shared with the rest of the menu, so these
 * steps change them under lockB.
 */
#include "cmn/ingame_ui/controllers.h"

#include "cmn/gameinterface/gamedata.h"
#include "cmn/ingame_ui/inputstate.h"

#include <cctype>
#include <cstring>
#include <mutex>

namespace {

UserRecord g_profiles[GMENU_CONTROLLERS];
std::int16_t g_maps[GMENU_CONTROLLERS][USERLOG_ACTIONS];
std::int32_t g_assignedpads = 0;

UserRecord* sidecopy(int position) {
    // The set-up's profile copies are packed 284-byte records.
    return reinterpret_cast<UserRecord*>(g_GameData.controllerProfiles[position]);
}

// A position counts only if it has a profile and carries this set-up's stamp; those with another
// stamp are skipped throughout.
bool positionvalid(int p) {
    return GMENU_PositionProfiles()[p] != 0 && GMENU_PositionStamps()[p] == GMENU_SetupStamp();
}

// Any character that is not a letter starts a new word: "o'NEIL smith" becomes "O'Neil Smith". The
// size includes the terminator, so longer names are cut. The unsigned step keeps characters above
// 127 from reaching the ctype calls as negative values.
void propercase(const char* from, char* to, std::size_t size) {
    bool start = true;
    std::size_t i = 0;
    for (; i + 1 < size && from[i]; ++i) {
        const unsigned char c = static_cast<unsigned char>(from[i]);
        to[i] = char(start ? std::toupper(c) : std::tolower(c));
        start = !std::isalpha(c);
    }
    to[i] = 0;
}

// Pad device entry of controller c (1..5) in the device list.
bool padpresent(const InputDeviceEntry* devices, std::int32_t c) {
    return c >= 1 && c < GMENU_CONTROLLERS && devices[c - 1].pad >= 0;
}

} // namespace

// The position tables live in the set-up's controls block: the profile
// numbers, the stamps, and the controllers (6 at reset, that is none); the
// word between holds the position flags in its low 12 bits and the set-up's
// stamp in bits 28-31, which a reset keeps.
std::uint8_t* GMENU_PositionProfiles() {
    return g_GameData.slotFlags;
}
std::uint8_t* GMENU_PositionStamps() {
    return g_GameData.slotBytes;
}
std::uint8_t* GMENU_PositionControllers() {
    return g_GameData.slotControllers;
}
std::uint8_t GMENU_SetupStamp() {
    return std::uint8_t(g_GameData.activeControllers >> 28);
}
std::uint32_t GMENU_PositionFlags() {
    return g_GameData.activeControllers & 0xFFF;
}

std::int16_t GMENU_GetControllerSide(std::int32_t c) {
    // 0 and 1 are the sides, 2 a present controller without one, and -1 an absent pad or an index
    // out of range.
    return c >= 0 && c < GMENU_CONTROLLERS ? GMENU_State().side[c] : -1;
}
std::int16_t GMENU_GetControllerPosition(std::int32_t c) {
    return c >= 0 && c < GMENU_CONTROLLERS ? GMENU_State().position[c] : 0;
}
std::int32_t GMENU_GetKeyboardSide() {
    // 0 when the keyboard plays on neither side, otherwise its side plus one.
    return GMENU_State().kbside;
}
void GMENU_GetSideControllers(std::int16_t counts[2]) {
    counts[0] = GMENU_State().sidecount[0];
    counts[1] = GMENU_State().sidecount[1];
}
std::int32_t GMENU_GetAssignedPads() {
    return g_assignedpads;
}
const std::int16_t* GMENU_GetButtonMap(std::int32_t c) {
    return c >= 0 && c < GMENU_CONTROLLERS ? g_maps[c] : nullptr;
}

std::int32_t GMENU_GetSelectButtons(std::int32_t c) {
    const GmenuInputState& s = GMENU_State();
    if (!GMENU_ControllerOnSide(s, c))
        return 0;
    // Map entries are signed, so each is widened through 16 unsigned bits; otherwise a mask with
    // bit 15 set would fill the upper half of the result.
    return std::uint16_t(g_maps[c][4]) | std::uint16_t(g_maps[c][5]);
}

UserRecord* GMENU_GetProfiles(std::int32_t* count) {
    if (count)
        *count = GMENU_CONTROLLERS;
    return g_profiles;
}

std::int32_t GMENU_BuildControllerSides(InputDeviceEntry devices[6]) {
    const std::int32_t result = SHELL_BuildInputDeviceList(devices);
    GmenuInputState& s = GMENU_State();
    // Each present controller starts without a side; GMENU_AssignControllers sets 0 or 1
    // afterwards.
    s.side[0] = 2;
    for (int c = 1; c < GMENU_CONTROLLERS; ++c)
        s.side[c] = std::int16_t(padpresent(devices, c) ? 2 : -1);
    // Each controller plays at most one position: a later position that names
    // a controller already taken gets the first free present pad, else the
    // keyboard when free, else no controller.
    std::uint8_t* controllers = GMENU_PositionControllers();
    bool taken[GMENU_CONTROLLERS] = {};
    for (int p = 0; p < GMENU_POSITIONS; ++p) {
        if (!positionvalid(p))
            continue;
        const std::uint8_t c = controllers[p];
        if (c >= GMENU_CONTROLLERS)
            continue;
        // The first position to name a controller keeps it, present or not;
        // GMENU_AssignControllers turns absent pads away later.
        if (!taken[c]) {
            taken[c] = true;
            continue;
        }
        std::uint8_t other = GMENU_NOCONTROLLER;
        // Only a duplicate pad is replaced; a second keyboard position ends up with no controller.
        // If positions 0 and 3 both name pad 2 and pad 1 is free and present, position 3 gets pad
        // 1, and a later position naming pad 1 is then itself the duplicate.
        if (c != 0) {
            for (int q = 1; q < GMENU_CONTROLLERS && other == GMENU_NOCONTROLLER; ++q)
                if (!taken[q] && padpresent(devices, q))
                    other = std::uint8_t(q);
            if (other == GMENU_NOCONTROLLER && !taken[0])
                other = 0;
        }
        controllers[p] = other;
        if (other < GMENU_CONTROLLERS)
            taken[other] = true;
    }
    return result;
}

// Works in three steps: copy the position tables under the lock, read the records without it, then
// take it again to store the results. The reads use the copies, not the live tables.
void GMENU_LoadProfiles() {
    GmenuInputState& s = GMENU_State();
    bool valid[GMENU_POSITIONS];
    std::uint8_t controllers[GMENU_POSITIONS];
    std::uint8_t wanted[GMENU_POSITIONS];
    {
        std::lock_guard lock(s.lockB);
        InputDeviceEntry devices[6];
        GMENU_BuildControllerSides(devices);
        s.sidecount[0] = s.sidecount[1] = 0;
        s.menucount[0] = s.menucount[1] = 0;
        s.keytime[0] = s.keytime[1] = 0;
        for (std::int16_t& m : s.mode)
            m = 0;
        GMENU_ResetPacketLatches();
        for (int p = 0; p < GMENU_POSITIONS; ++p) {
            valid[p] = positionvalid(p);
            controllers[p] = GMENU_PositionControllers()[p];
            wanted[p] = GMENU_PositionProfiles()[p];
        }
    }
    // The records are read without the menu lock: a file wait on the main
    // thread runs the cooperative tasks, and the network's take their own
    // lock before this one.
    static constexpr int kKeep = -1;
    int chosen[GMENU_POSITIONS]; // the position's new profile number, or kKeep
    UserRecord loaded[GMENU_CONTROLLERS] = {};
    for (int p = 0; p < GMENU_POSITIONS; ++p) {
        chosen[p] = kKeep;
        const std::uint8_t c = controllers[p];
        if (!valid[p] || c >= GMENU_CONTROLLERS)
            continue; // no controller: nothing to load into
        // Tries the position's own profile, then the record numbered controller plus one. If both
        // fail, the position is marked 0 and freed below.
        if (USERLOG_ReadRecord(wanted[p], &loaded[c]))
            continue;
        if (USERLOG_ReadRecord(c + 1, &loaded[c])) {
            chosen[p] = c + 1;
            continue;
        }
        std::memset(&loaded[c], 0, sizeof loaded[c]);
        chosen[p] = 0;
    }
    for (int c = 0; c < GMENU_CONTROLLERS; ++c) {
        UserRecord& r = loaded[c];
        // Controllers that no position loaded still get their default record, or a zeroed one when
        // that cannot be read.
        if (r.index == 0 && !USERLOG_ReadRecord(c + 1, &r))
            std::memset(&r, 0, sizeof r);
        // The stored name may fill its field without a terminator, so it is copied into a buffer
        // one byte longer first.
        char name[sizeof r.name + 1];
        std::memcpy(name, r.name, sizeof r.name);
        name[sizeof r.name] = 0;
        propercase(name, r.displayName, sizeof r.displayName);
    }
    std::lock_guard lock(s.lockB);
    std::uint8_t* profiles = GMENU_PositionProfiles();
    std::uint8_t* stamps = GMENU_PositionStamps();
    for (int p = 0; p < GMENU_POSITIONS; ++p) {
        if (chosen[p] == kKeep)
            continue;
        profiles[p] = std::uint8_t(chosen[p]);
        // A freed position loses its stamp together with its profile, so no owner is left on it.
        if (chosen[p] == 0)
            stamps[p] = 0;
    }
    std::memcpy(g_profiles, loaded, sizeof g_profiles);
    for (int c = 0; c < GMENU_CONTROLLERS; ++c)
        std::memcpy(g_maps[c], c == 0 ? g_profiles[c].keys : g_profiles[c].buttons,
                    sizeof g_maps[c]);
}

// Run after GMENU_LoadProfiles, whose table it copies from. The sides are rebuilt first, so
// duplicates are settled and old assignments gone before positions are handed out.
void GMENU_AssignControllers() {
    GmenuInputState& s = GMENU_State();
    std::lock_guard lock(s.lockB);
    InputDeviceEntry devices[6];
    GMENU_BuildControllerSides(devices);
    g_assignedpads = 0;
    s.sidecount[0] = s.sidecount[1] = 0;
    s.kbside = 0;
    std::uint8_t* profiles = GMENU_PositionProfiles();
    const std::uint8_t* controllers = GMENU_PositionControllers();
    bool keyboardused = false;
    for (int p = 0; p < GMENU_POSITIONS; ++p) {
        if (!positionvalid(p))
            continue;
        const std::uint8_t b = controllers[p];
        UserRecord* copy = sidecopy(p);
        // Counted before the check below, so a position naming an absent pad is included.
        if (b >= 1 && b < GMENU_CONTROLLERS)
            ++g_assignedpads;
        const bool rejected = b >= GMENU_CONTROLLERS || (b == 0 && keyboardused) ||
                              (b != 0 && !padpresent(devices, b));
        // A rejected position has only its record copy zeroed; its profile number and stamp stay.
        if (rejected) {
            std::memset(copy, 0, sizeof *copy);
            continue;
        }
        std::memcpy(copy, &g_profiles[b], sizeof *copy);
        profiles[p] = std::uint8_t(g_profiles[b].index & 0xFF);
        // Position 9 gives side 1 and slot 3, and kbside 2 if the keyboard plays there.
        const int side = p / 6;
        ++s.sidecount[side];
        s.side[b] = std::int16_t(side);
        s.position[b] = std::int16_t(p % 6);
        if (b == 0) {
            keyboardused = true;
            s.kbside = side + 1;
        }
    }
}

// Finds each controller's copy through its side and position, so the assignment must have been
// made first. Controllers on no side keep their record.
void GMENU_ReadProfilesFromSetup() {
    GmenuInputState& s = GMENU_State();
    std::lock_guard lock(s.lockB);
    for (int c = 0; c < GMENU_CONTROLLERS; ++c)
        if (GMENU_ControllerOnSide(s, c))
            std::memcpy(&g_profiles[c], sidecopy(s.side[c] * 6 + s.position[c]),
                        sizeof g_profiles[c]);
}

void GMENU_RestoreProfiles() {
    // The set-up's saved-game mode word is the match's exit status.
    if (g_GameData.savedGameMode != 1)
        return;
    GmenuInputState& s = GMENU_State();
    std::lock_guard lock(s.lockB);
    std::uint8_t* profiles = GMENU_PositionProfiles();
    std::uint8_t* stamps = GMENU_PositionStamps();
    const std::uint8_t* controllers = GMENU_PositionControllers();
    for (int p = 0; p < GMENU_POSITIONS; ++p) {
        if (!positionvalid(p))
            continue;
        const std::uint8_t c = controllers[p];
        // No controller, or a pad marked absent, frees the position.
        if (c >= GMENU_CONTROLLERS || s.side[c] < 0) {
            profiles[p] = 0;
            stamps[p] = 0;
            continue;
        }
        UserRecord* copy = sidecopy(p);
        const UserRecord& w = g_profiles[c];
        // A copy that agrees in number, kind and display name is left as it is, even if other
        // fields differ; anything else is overwritten with the controller's record.
        if (copy->index == w.index && copy->kind == 1 &&
            std::memcmp(copy->displayName, w.displayName, sizeof w.displayName) == 0)
            continue;
        std::memcpy(copy, &w, sizeof *copy);
    }
}
