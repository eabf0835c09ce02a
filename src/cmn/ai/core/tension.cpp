/*
 * Keeps a tension meter for each team, read as 0..1000, and moves it by match events.
 * TENSION_OnEvent turns an event into points for both teams, TENSION_Add applies them and reacts
 * when a meter crosses the frequency threshold, and TENSION_Change does the scaling and clamping.
 * The meters live in the shared AI book, while the last event kinds are kept here.
 */
#include "cmn/ai/core/tension.h"
#include "lib/platform/core/fieldtable.h"

#include "cmn/ai/aibook.h"
#include "cmn/ai/airecords.h"
#include "cmn/ai/aitrace.h"
#include "cmn/ai/core/aituning.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/matchstate.h"
#include "cmn/gameinterface/gamedata.h"

namespace {
struct TensionBook {
    std::int32_t meter[2];
};

TensionBook& Book() {
    return AIBOOK_At<TensionBook, AIBOOK_TENSION, 40>();
}

// (points for the named team, points for the other team) by kind.
constexpr std::int32_t kPoints[TENSION_KINDS][2] = {
    {-125, 150}, {-125, 300}, {-125, 125}, {-125, 300}, {-125, 125}, {-125, 150},
    {-125, 150}, {-125, 300}, {0, 50},     {0, 125},    {0, 125},    {0, 150},
    {150, 0},    {300, 0},    {300, 0},    {50, -125},  {0, 50},     {-150, -150}};

std::int32_t s_lastkind[2] = {-1, -1}; // run-time only

bool IsTeam(int team) {
    return team == 0 || team == 1;
}
std::int32_t Clamp(std::int32_t v) {
    return v < 0 ? 0 : v > 1000 ? 1000 : v;
}
} // namespace

std::int32_t TENSION_Scale(std::int32_t n) {
    // A clock speed of 5 turns 100 into 75; the integer division drops fractions towards zero.
    return n * (20 - GAMEOPT_GetClockSpeed()) / 20;
}

void TENSION_Change(int team, std::int32_t n) {
    if (!IsTeam(team))
        return;
    std::int32_t& m = Book().meter[team];
    // The stored value is clamped first as well, because TENSION_Set and the threshold adjustments
    // write without clamping.
    m = Clamp(Clamp(m) + TENSION_Scale(n));
}

void TENSION_Add(int team, std::int32_t n) {
    if (!IsTeam(team))
        return;
    const std::int32_t t = GAMEOPT_GetFrequencyThreshold();
    std::int32_t& m = Book().meter[team];
    const std::int32_t before = m;
    TENSION_Change(team, n);
    const std::int32_t after = m;
    if (n > 0) {
        // With threshold 500 and clock speed 0, 450 plus 100 crosses it and the bonus makes 910; a
        // rival at 900 is set to 860. Falling from 520 to 470 drops the meter to 250.
        if (before < t && t <= after) {
            TENSION_Change(team, 360);
            std::int32_t& other = Book().meter[1 - team];
            if (other > t)
                other = t + 360;
        }
    } else if (before >= t && t > after) {
        m = t / 2;
    }
}

void TENSION_OnEvent(std::int32_t kind, int team) {
    if (!IsTeam(team) || kind < 0 || kind >= TENSION_KINDS)
        return;
    // Recorded before the tests below, so an event that scores nothing still becomes the last
    // kind.
    s_lastkind[team] = kind;
    if (GAME_IsShootout())
        return;
    if (!GAME_IsPlayLive() && kind != 15 && kind != 16 && kind != 17)
        return;
    const std::uint8_t type = g_GameData.gameMode;
    // Divides the table's points but not the skill value. With skill 10, kind 1 and uneven
    // strength, the named team gets 10 - 62 = -52 and the other 10 + 150 = 160.
    const std::int32_t d = (!AI_IsEvenStrength() || (type >= 5 && type <= 8)) ? 2 : 1;
    const std::int32_t s = AITUNE_GetSkillValue();
    TENSION_Add(team, s + kPoints[kind][0] / d);
    TENSION_Add(1 - team, s + kPoints[kind][1] / d);
}

void TENSION_Decay() {
    if (!GAME_IsPlayLive())
        return;
    const std::int32_t t = GAMEOPT_GetFrequencyThreshold();
    for (int team = 0; team < 2; ++team) {
        std::int32_t& m = Book().meter[team];
        // Meters below the threshold do not decay; one that slips under it falls to half the
        // threshold at once.
        if (m < t)
            continue;
        TENSION_Change(team, -1);
        if (m < t)
            m = t / 2;
    }
}

std::int32_t TENSION_Get(int team) {
    return IsTeam(team) ? Clamp(Book().meter[team]) : 0;
}
void TENSION_Reset(int team) {
    if (IsTeam(team))
        Book().meter[team] = 0;
}
void TENSION_Set(int team, std::int32_t value) {
    if (IsTeam(team))
        Book().meter[team] = value;
}
void TENSION_ResetBoth() {
    Book().meter[0] = Book().meter[1] = 0;
    s_lastkind[0] = s_lastkind[1] = -1;
}
std::int32_t TENSION_LastKind(int team) {
    return IsTeam(team) ? s_lastkind[team] : -1;
}

StateBlock TENSION_State(int index) {
    return index == 0 ? StateBlock{&s_lastkind, sizeof s_lastkind} : StateBlock{};
}
