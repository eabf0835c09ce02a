/*
 * Edits the match set-up record in place, through bytes and bit fields in little-endian words.
 * Local changes go through ApplyLocal, which alters the record and fires named events; changes
 * from other terminals go through GAMESETUP_ApplyRemoteChange, which hands back notices to send
 * instead. Both ask GAMESETUP_IsValidChange first and then share the same setters, so one set of
 * ranges holds for either route. GAMESETUP_ControlsToMatch gives the low half of the controls word
 * another meaning, so it must run after the last use of the ready bits.
 */
#include "cmn/online/gamesetup.h"

#include "cmn/gameinterface/gamedata.h"
#include "cmn/shell/fehost.h"
#include "lib/platform/core/lebytes.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>

namespace {

struct HostEvents final : OnlineSetupEvents {
    void Fire(const char* name) override { FEHOST_FireEvent(name); }
};
HostEvents s_hostevents;
OnlineSetupEvents* s_events = &s_hostevents;

// Offsets in the controls block: controller plus one by slot (0 is free), terminal by slot, a
// 32-bit word, then controller by slot. In the word, bits 0 to 15 are ready bits by terminal and
// bits 16 to 27 flags by slot. Slots 0 to 5 belong to side 0, slots 6 to 11 to side 1.
constexpr int kCtlPlusOne = 0, kCtlTerminal = 12, kCtlWord = 24, kCtlController = 28;
constexpr std::uint8_t kFree = 6;

std::uint8_t* Controls(std::uint8_t* record) {
    return record + GAMESETUP_CONTROLS;
}

bool Fits(int value, int width) {
    return value >= 0 && value < (1 << width);
}

// The value is masked after the shift, so surplus bits cannot spill into neighbouring fields. With
// low 6 and width 3 the mask is 0x1C0, and value 5 is stored as 0x140.
std::uint32_t SetField(std::uint32_t word, int low, int width, int value) {
    std::uint32_t mask = ((1u << width) - 1) << low;
    return (word & ~mask) | ((std::uint32_t(value) << low) & mask);
}

// Drops the slot's flag as well, but leaves the terminal's ready bit, since that terminal may hold
// other slots.
void FreeSlot(std::uint8_t* c, int s) {
    c[kCtlPlusOne + s] = 0;
    c[kCtlTerminal + s] = 0;
    c[kCtlController + s] = kFree;
    LE_store32(c + kCtlWord, LE_load32(c + kCtlWord) & ~(1u << (16 + s)));
}

// The first test matters because a freed slot has terminal 0 and would otherwise look held by
// terminal 0.
bool HeldBy(const std::uint8_t* c, int s, int terminal) {
    return c[kCtlPlusOne + s] != 0 && c[kCtlTerminal + s] == terminal;
}

struct Field {
    int low, width;
    const char* event;
};

// Rules word fields by rule number.
constexpr Field kRules[] = {
    {2, 4, "ClockSpeedChanged"}, {6, 3, "PenaltiesChanged"},     {23, 2, "FightingChanged"},
    {9, 1, "OffsidesChanged"},   {10, 1, "IcingChanged"},        {11, 1, "TwoLinePassChanged"},
    {12, 1, "InjuriesChanged"},  {25, 2, "RefTypeChanged"},      {17, 2, "RinkTypeChanged"},
    {19, 3, "TieBreakChanged"},  {22, 1, "MinorPenaltyChanged"}, {15, 1, "PreGameChanged"},
    {16, 1, "SpeedGameChanged"}, {13, 2, "UseHeroChanged"},
};

// AI options: word, field, event, and the other spelling some pages listen for.
struct Option {
    // Each word packs eight 4-bit fields, so field 2 covers bits 8 to 11.
    int word, field;
    const char* event;
    const char* alias;
};
// Indexed by option number. Options 21 to 23 map to fields 7, 6 and 5 of word 2, so a field cannot
// be computed from its option number.
constexpr Option kOptions[31] = {
    {0, 0, "GameSpeedChanged", nullptr},
    {0, 1, "PuckControlChanged", nullptr},
    {0, 2, "FatigueChanged", nullptr},
    {0, 3, "InjuriesLevelChanged", nullptr},
    {0, 4, "FightDifficultyChanged", nullptr},
    {0, 5, "BurstPercentChanged", nullptr},
    {0, 6, "FatigueRecoveryChanged", nullptr},
    {0, 7, "PlayerAccelerationChanged", "AccelerationChanged"},
    {1, 0, "HitPowerChanged", nullptr},
    {1, 1, "HitDifficultyChanged", nullptr},
    {1, 2, "HitStickEffectChanged", "HitstickEffectChanged"},
    {1, 3, "AggressionChanged", nullptr},
    {1, 4, "PokeEffectChanged", nullptr},
    {1, 5, "ShotAccuracyChanged", nullptr},
    {1, 6, "ShotPowerChanged", nullptr},
    {1, 7, "PassAssistChanged", nullptr},
    {2, 0, "PassSpeedChanged", nullptr},
    {2, 1, "SaucerPassSpeedChanged", nullptr},
    {2, 2, "PassInterceptionsChanged", nullptr},
    {2, 3, "PassFrequencyChanged", nullptr},
    {2, 4, "DumpSpeedChanged", nullptr},
    {2, 7, "SoftDumpHeightChanged", nullptr},
    {2, 6, "SoftDumpSpeedChanged", nullptr},
    {2, 5, "DumpHeightChanged", nullptr},
    {3, 0, "DumpFrequencyChanged", nullptr},
    {3, 1, "PuckFrictionChanged", nullptr},
    {3, 2, "GlassBreakageChanged", "GlassBreakChanged"},
    {3, 3, "PuckElasticityChanged", nullptr},
    {3, 4, "PuckGravityChanged", nullptr},
    {3, 5, "ShotBlockingChanged", nullptr},
    {3, 6, "HookEffectChanged", nullptr},
};

// Team rules: field of the side's team-rules word, event ("%s" the side).
constexpr Field kTeamRules[] = {
    {17, 3, "%sStartLineChanged"}, {12, 4, "%sJerseyChanged"},     {0, 4, "PlayerBiasChanged"},
    {4, 4, "GoalieBiasChanged"},   {8, 2, "%sLineChangesChanged"}, {10, 1, "%sShotAimChanged"},
};

} // namespace

void GAMESETUP_FireEvent(const char* name) {
    s_events->Fire(name);
}

// First frees the slot this terminal's controller already holds, so a controller never sits in two
// places. Any side but 0 or 1 therefore just leaves the slot. The place asked for is used if free,
// else the first free one on that side; on a full side the controller ends up with no slot.
void GAMESETUP_TakeSlot(std::uint8_t* record, int side, int controller, int index, int terminal) {
    std::uint8_t* c = Controls(record);
    for (int s = 0; s < GAMESETUP_SLOTS; ++s)
        if (HeldBy(c, s, terminal) && c[kCtlController + s] == controller)
            FreeSlot(c, s);
    if (side != 0 && side != 1)
        return;
    int slot = -1;
    if (index >= 0 && index < 6 && c[kCtlPlusOne + side * 6 + index] == 0)
        slot = side * 6 + index;
    for (int s = side * 6; slot < 0 && s < side * 6 + 6; ++s)
        if (c[kCtlPlusOne + s] == 0)
            slot = s;
    if (slot < 0)
        return;
    c[kCtlController + slot] = std::uint8_t(controller);
    c[kCtlPlusOne + slot] = std::uint8_t(controller + 1);
    c[kCtlTerminal + slot] = std::uint8_t(terminal);
    // The last place of each side always carries its flag when taken, and other places start
    // without it. GAMESETUP_SetSlotFlag keeps to this by refusing slots 5 and 11.
    std::uint32_t word = LE_load32(c + kCtlWord) & ~(1u << (16 + slot));
    if (slot == 5 || slot == 11)
        word |= 1u << (16 + slot);
    LE_store32(c + kCtlWord, word);
}

void GAMESETUP_ReleaseSlot(std::uint8_t* record, int side, int controller, int index,
                           int terminal) {
    if ((side != 0 && side != 1) || index < 0 || index >= 6)
        return;
    std::uint8_t* c = Controls(record);
    int s = side * 6 + index;
    // Terminal and controller must both match, so a terminal cannot free a slot that another one
    // holds.
    if (HeldBy(c, s, terminal) && c[kCtlController + s] == controller)
        FreeSlot(c, s);
}

void GAMESETUP_SetSlotFlag(std::uint8_t* record, int side, int flag, int index, int terminal) {
    if ((side != 0 && side != 1) || index < 0 || index >= 6)
        return;
    std::uint8_t* c = Controls(record);
    int s = side * 6 + index;
    if (s == 5 || s == 11 || !HeldBy(c, s, terminal))
        return;
    std::uint32_t bit = 1u << (16 + s);
    std::uint32_t word = LE_load32(c + kCtlWord);
    LE_store32(c + kCtlWord, flag ? word | bit : word & ~bit);
}

// Only a terminal holding a slot can change its ready bit, in either direction. The limit of 15
// matters because bit 16 and up are slot flags.
bool GAMESETUP_SetReady(std::uint8_t* record, int terminal, int ready) {
    if (terminal < 0 || terminal > 15)
        return false;
    std::uint8_t* c = Controls(record);
    bool holds = false;
    for (int s = 0; s < GAMESETUP_SLOTS; ++s)
        holds = holds || HeldBy(c, s, terminal);
    if (!holds)
        return false;
    std::uint32_t word = LE_load32(c + kCtlWord);
    LE_store32(c + kCtlWord, ready ? word | (1u << terminal) : word & ~(1u << terminal));
    return true;
}

bool GAMESETUP_IsReady(const std::uint8_t* record, int terminal) {
    return terminal >= 0 && terminal <= 15 &&
           (LE_load32(record + GAMESETUP_CONTROLS + kCtlWord) >> terminal & 1) != 0;
}

bool GAMESETUP_ReleaseTerminalSlots(std::uint8_t* record, int terminal) {
    std::uint8_t* c = Controls(record);
    bool any = false;
    for (int s = 0; s < GAMESETUP_SLOTS; ++s)
        if (HeldBy(c, s, terminal)) {
            FreeSlot(c, s);
            any = true;
        }
    // The ready bit goes even if no slot was held; the result tells only whether a slot was freed.
    if (terminal >= 0 && terminal <= 15)
        LE_store32(c + kCtlWord, LE_load32(c + kCtlWord) & ~(1u << terminal));
    return any;
}

// The level is bits 0 and 1 of the rules word, below the lowest field in kRules. A level out of
// range is cut to two bits, not refused, so 5 is stored as 1.
void GAMESETUP_SetLevel(std::uint8_t* record, int level) {
    LE_store32(record + GAMESETUP_RULES,
               SetField(LE_load32(record + GAMESETUP_RULES), 0, 2, level));
}

bool GAMESETUP_SetRule(std::uint8_t* record, int rule, int value) {
    if (rule < 0 || rule >= int(std::size(kRules)) || !Fits(value, kRules[rule].width))
        return false;
    std::uint8_t* w = record + GAMESETUP_RULES;
    LE_store32(w, SetField(LE_load32(w), kRules[rule].low, kRules[rule].width, value));
    return true;
}

// For rules 2 and 3 the side argument carries the bias and value is ignored; other rules use side
// to choose the word.
bool GAMESETUP_SetTeamRule(std::uint8_t* record, int rule, int side, int value) {
    if (rule < 0 || rule >= int(std::size(kTeamRules)))
        return false;
    const Field& f = kTeamRules[rule];
    std::uint8_t* home = record + GAMESETUP_TEAMRULES;
    std::uint8_t* away = home + 4;
    if (rule == 2 || rule == 3) {
        // One bias for both sides: the home field minus the away field is b.
        int b = side;
        if (b < -15 || b > 15)
            return false;
        // Division rounds toward zero, and the odd step goes to the favoured side. Bias 5 gives
        // half 2, so home 10 and away 6, then home 11: the difference is 5. Bias -5 gives home 6
        // and away 10, then away 11. The 4-bit masks make the sums wrap at 16.
        int half = b / 2;
        int h = (half + 8) & 15, a = (8 - half) & 15;
        if (b > 0)
            h = (h + b % 2) & 15;
        else if (b % 2 != 0)
            a = (a + 1) & 15;
        LE_store32(home, SetField(LE_load32(home), f.low, 4, h));
        LE_store32(away, SetField(LE_load32(away), f.low, 4, a));
        return true;
    }
    if ((side != 0 && side != 1) || !Fits(value, f.width))
        return false;
    std::uint8_t* w = side ? away : home;
    LE_store32(w, SetField(LE_load32(w), f.low, f.width, value));
    return true;
}

bool GAMESETUP_SetAIOption(std::uint8_t* record, int option, int value) {
    if (option < 0 || option >= int(std::size(kOptions)) || !Fits(value, 4))
        return false;
    std::uint8_t* w = record + GAMESETUP_AIOPTIONS + 4 * kOptions[option].word;
    LE_store32(w, SetField(LE_load32(w), 4 * kOptions[option].field, 4, value));
    return true;
}

int GAMESETUP_GetAIOption(const std::uint8_t* record, int option) {
    // An unknown option reads as 0, which is also a valid setting, so callers cannot tell the two
    // apart.
    if (option < 0 || option >= int(std::size(kOptions)))
        return 0;
    std::uint32_t w = LE_load32(record + GAMESETUP_AIOPTIONS + 4 * kOptions[option].word);
    return int(w >> (4 * kOptions[option].field) & 15);
}

int GAMESETUP_GetRule(const std::uint8_t* record, int rule) {
    if (rule < 0 || rule >= int(std::size(kRules)))
        return 0;
    const Field& f = kRules[rule];
    return int(LE_load32(record + GAMESETUP_RULES) >> f.low & ((1u << f.width) - 1));
}

int GAMESETUP_GetTeamRule(const std::uint8_t* record, int rule, int side) {
    if (rule < 0 || rule >= int(std::size(kTeamRules)) || (side != 0 && side != 1))
        return 0;
    const Field& f = kTeamRules[rule];
    return int(LE_load32(record + GAMESETUP_TEAMRULES + 4 * side) >> f.low & ((1u << f.width) - 1));
}

// Rewrites the controls word for the match: bits 0 to 15 change from ready bits to a mask of taken
// slots, bits 16 to 27 keep the slot flags, and the top four bits take the local terminal. With
// local terminal 3 and slots 0 and 6 taken, the low half is 0x0041 and the top digit is 3.
// GAMESETUP_IsReady would read slot bits after this.
void GAMESETUP_ControlsToMatch(std::uint8_t* record) {
    std::uint8_t* c = Controls(record);
    std::uint32_t mask = 0;
    for (int s = 0; s < GAMESETUP_SLOTS; ++s)
        if (c[kCtlPlusOne + s] != 0 && c[kCtlController + s] < kFree)
            mask |= 1u << s;
    // Without a person the stamp stays as it was, as in a set-up nobody took
    // a slot in.
    const std::uint32_t old = LE_load32(c + kCtlWord);
    const std::uint32_t stamp =
        mask != 0 ? std::uint32_t(record[GAMESETUP_LOCALTERMINAL] & 0xFu) << 28 : old & 0xF0000000u;
    LE_store32(c + kCtlWord, (old & 0x0FFF0000u) | stamp | mask);
}

// Checks ranges only and does not touch a record. The index is tested before the table is read, so
// a bad rule number never reaches kRules or kTeamRules. Kinds 2, 7, 8, 12 and 13 fall to the
// default, which looks at the kind alone.
bool GAMESETUP_IsValidChange(const OnlineSetupChange& c) {
    auto side = [](int s) { return s == 0 || s == 1; };
    switch (c.kind) {
    case 0:
    case 1:
        // Team 255 is excluded because the record uses it for a side without a team.
        return c.a >= 0 && c.a < 255;
    case 3:
        return Fits(c.a, 2);
    case 4:
        return c.a >= 0 && c.a < int(std::size(kRules)) && Fits(c.b, kRules[c.a].width);
    case 5:
        // These are the bias rules, where b is the bias from -15 to 15 and not a side.
        if (c.a == 2 || c.a == 3)
            return c.b >= -15 && c.b <= 15;
        return c.a >= 0 && c.a < int(std::size(kTeamRules)) && side(c.b) &&
               Fits(c.c, kTeamRules[c.a].width);
    case 6:
        return c.a >= 0 && c.a < int(std::size(kOptions)) && Fits(c.b, 4);
    case 9:
    case 10:
        return side(c.a) && c.b >= 0 && c.b <= 5 && c.c >= 0 && c.c <= 5;
    case 11:
        return side(c.a) && (c.b == 0 || c.b == 1) && c.c >= 0 && c.c <= 5;
    default:
        return c.kind >= 0 && c.kind <= 13;
    }
}

// Every text must have its terminator inside its own field, or later string calls would run on
// into the next one. Line places must be below 20 because they index the twenty players of the
// side.
bool GAMESETUP_ValidateRecord(const std::uint8_t* record) {
    auto terminated = [&](int at, int size) {
        return std::memchr(record + at, 0, std::size_t(size)) != nullptr;
    };
    for (int side = 0; side < 2; ++side) {
        const int t = side * int(sizeof(GameTeamRecord));
        // 255 is an empty line place; the goalie bytes (152, 153) name one.
        for (int at = 100; at < 154; ++at)
            if (record[t + at] >= 20 && (at >= 152 || record[t + at] != 255))
                return false;
        if (!terminated(t + 20, 28) || !terminated(t + 48, 8) || !terminated(t + 56, 22) ||
            !terminated(t + 78, 20))
            return false;
        // Player blocks are 76 bytes from offset 168, each with texts at 16 and 32. For player 1
        // of side 0 these lie at 260 and 276.
        for (int p = 0; p < 20; ++p)
            if (!terminated(t + 168 + 76 * p + 16, 16) || !terminated(t + 168 + 76 * p + 32, 16))
                return false;
        int team = record[GAMESETUP_TEAMINDEX + side];
        if (team > 53 && team != 255)
            return false;
    }
    int local = record[GAMESETUP_LOCALTERMINAL];
    int peer = record[GAMESETUP_PEERKIND];
    // Terminal numbers stop at 13, so the local one fits the four bits it gets in
    // GAMESETUP_ControlsToMatch.
    if (local < 1 || local > 13 || peer < 1 || peer > 4)
        return false;
    if (!GAMESETUP_ValidateControls(record + GAMESETUP_CONTROLS))
        return false;
    return terminated(int(offsetof(GameData, saveText)), 40) &&
           terminated(int(offsetof(GameData, matchText0)), 34) &&
           terminated(int(offsetof(GameData, matchText1)), 20);
}

namespace {

// The copy has no bound of its own, so length must fit the payload.
void Notice(OnlineNotice& n, int type, const std::uint8_t* from, int length, int to = -1) {
    n.type = type;
    n.to = to;
    n.length = length;
    std::memcpy(n.payload, from, std::size_t(length));
}

void Change4(OnlineNotice& n, int type, std::int32_t a, std::int32_t b, std::int32_t c,
             std::int32_t d, int to = -1) {
    std::uint8_t bytes[16];
    LE_store32(bytes, std::uint32_t(a));
    LE_store32(bytes + 4, std::uint32_t(b));
    LE_store32(bytes + 8, std::uint32_t(c));
    LE_store32(bytes + 12, std::uint32_t(d));
    Notice(n, type, bytes, 16, to);
}

} // namespace

// Returns how many entries of out are filled, 0 for a refused change. Slot and ready changes use
// from, given by the caller, and no terminal number out of the change, so a terminal can alter
// only its own slots and ready bit.
int GAMESETUP_ApplyRemoteChange(std::uint8_t* record, int from, const OnlineSetupChange& c,
                                OnlineNotice out[2]) {
    out[0] = OnlineNotice{};
    out[1] = OnlineNotice{};
    if (from < 1 || from > 13 || !GAMESETUP_IsValidChange(c))
        return 0;
    switch (c.kind) {
    case 0:
    case 1:
        // The asker supplies the team it asked for; nobody asks for another.
        if (c.b != from)
            return 0;
        // Asking for a team leaves the record alone. The only result is a notice of type 10 or 11,
        // addressed to the asker.
        Change4(out[0], 10 + c.kind, c.kind, c.a, from, 0, from);
        return 1;
    case 3:
        GAMESETUP_SetLevel(record, c.a);
        Change4(out[0], 0, 3, c.a, 0, 0);
        Notice(out[1], 7, record + GAMESETUP_AIOPTIONS, 16);
        return 2;
    case 4:
        GAMESETUP_SetRule(record, c.a, c.b);
        Notice(out[0], 8, record + GAMESETUP_RULES, 4);
        return 1;
    case 5:
        GAMESETUP_SetTeamRule(record, c.a, c.b, c.c);
        Notice(out[0], 9, record + GAMESETUP_TEAMRULES, 8);
        return 1;
    case 6:
        GAMESETUP_SetAIOption(record, c.a, c.b);
        Notice(out[0], 7, record + GAMESETUP_AIOPTIONS, 16);
        return 1;
    case 7:
        GAMESETUP_ResetRules(record);
        Notice(out[0], 8, record + GAMESETUP_RULES, 4);
        return 1;
    case 8:
        GAMESETUP_ResetAIOptions(record);
        Notice(out[0], 7, record + GAMESETUP_AIOPTIONS, 16);
        return 1;
    case 9:
        GAMESETUP_TakeSlot(record, c.a, c.b, c.c, from);
        break;
    case 10:
        GAMESETUP_ReleaseSlot(record, c.a, c.b, c.c, from);
        break;
    case 11:
        GAMESETUP_SetSlotFlag(record, c.a, c.b, c.c, from);
        break;
    case 12:
    case 13:
        GAMESETUP_SetReady(record, from, c.kind == 12);
        break;
    default:
        // Kind 2, the swap of teams, passes the validity check but is refused here; only
        // ApplyLocal performs it.
        return 0;
    }
    // Slot and ready changes share this notice of the whole controls block. It goes out even if
    // the setter changed nothing, so a terminal that asked for a place on a full side still learns
    // the present state.
    Notice(out[0], 3, record + GAMESETUP_CONTROLS, GAMESETUP_CONTROLSSIZE);
    return 1;
}

// Takes the controls block itself, not the record, so a block can be checked on its own.
bool GAMESETUP_ValidateControls(const std::uint8_t* c) {
    for (int s = 0; s < GAMESETUP_SLOTS; ++s)
        if (c[kCtlPlusOne + s] > 7 || c[kCtlTerminal + s] > 13 || c[kCtlController + s] > 6)
            return false;
    return true;
}

void GAMESETUP_SetEvents(OnlineSetupEvents* events) {
    s_events = events ? events : &s_hostevents;
}

bool COnlineGameSetup::ApplyLocal(int kind, const OnlineSetupChange& change) {
    OnlineSetupChange c = change;
    // The kind argument overrides the one in the change, so the check below judges the kind that
    // is applied.
    c.kind = kind;
    // A value out of range changes nothing; the caller fires its own event.
    if (!GAMESETUP_IsValidChange(c))
        return true;
    std::uint8_t* r = m_record;
    // Local slot changes are made in the name of the record's own terminal.
    int local = r[GAMESETUP_LOCALTERMINAL];
    switch (kind) {
    case 3:
        GAMESETUP_SetLevel(r, c.a);
        Fire("AIOptionsChanged");
        Fire("LevelChanged");
        break;
    case 4:
        GAMESETUP_SetRule(r, c.a, c.b);
        Fire(kRules[c.a].event);
        break;
    case 5: {
        GAMESETUP_SetTeamRule(r, c.a, c.b, c.c);
        char name[48];
        // Rule 0 with side 1 fires "AwayStartLineChanged". The bias events have no "%s", so the
        // extra argument is ignored there and it does not matter that b holds the bias.
        std::snprintf(name, sizeof name, kTeamRules[c.a].event, c.b ? "Away" : "Home");
        Fire(name);
        break;
    }
    case 6:
        GAMESETUP_SetAIOption(r, c.a, c.b);
        Fire(kOptions[c.a].event);
        if (kOptions[c.a].alias)
            Fire(kOptions[c.a].alias);
        break;
    case 9:
        GAMESETUP_TakeSlot(r, c.a, c.b, c.c, local);
        Fire("ControlsChanged");
        break;
    case 10:
        GAMESETUP_ReleaseSlot(r, c.a, c.b, c.c, local);
        Fire("ControlsChanged");
        break;
    case 11:
        GAMESETUP_SetSlotFlag(r, c.a, c.b, c.c, local);
        Fire("ControlsChanged");
        break;
    case 7:
        GAMESETUP_ResetRules(r);
        Fire("GameRulesChanged");
        break;
    case 8:
        GAMESETUP_ResetAIOptions(r);
        Fire("AIOptionsChanged");
        break;
    case 0:
    case 1:
        // A team the league cannot set up leaves the side as it was.
        if (GAMESETUP_LoadTeam(r, kind, c.a))
            Fire(kind == 0 ? "HomeTeamChanged" : "AwayTeamChanged");
        break;
    case 2: {
        // Both indexes are read before anything is loaded, since the second load still needs the
        // old home team. If away does not load into side 0, side 1 is not tried; if home then
        // fails on side 1, side 0 is loaded with home again. Both events fire in every case.
        const int home = r[GAMESETUP_TEAMINDEX], away = r[GAMESETUP_TEAMINDEX + 1];
        if (home != 255 && away != 255 && GAMESETUP_LoadTeam(r, 0, away) &&
            !GAMESETUP_LoadTeam(r, 1, home))
            GAMESETUP_LoadTeam(r, 0, home); // both or neither
        Fire("HomeTeamChanged");
        Fire("AwayTeamChanged");
        break;
    }
    case 12:
        // A local start only fires events; unlike the remote kind 12, it sets no ready bit.
        Fire("StartGame");
        Fire("ExecuteGame");
        break;
    default:
        break;
    }
    return true;
}
