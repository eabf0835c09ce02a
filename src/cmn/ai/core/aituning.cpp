/*
 * Fills one shared block of tuning numbers for the AI and answers queries on it. AITUNE_Init
 * clears the block, then writes fixed values, values looked up from packed slider settings and
 * values looked up by skill level. The team getters pick one entry of a pair by whether a person
 * plays against the computer, and some scale it by a slider or side multiplier. AITUNE_Init has to
 * run before the getters; AITUNE_ApplySliders later renews only the game speed and side
 * multipliers. The block can also be read by word number, so its layout is checked at compile
 * time.
 */
#include "cmn/ai/core/aituning.h"

#include "cmn/ai/core/aistate.h"
#include "cmn/ai/gameopt.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/shell/ctrlqueue.h"

#include <cstddef>
#include <cstring>

static_assert(sizeof(AITuning) == 4 * AITUNE_WORDS);
#define AT(field, position) static_assert(offsetof(AITuning, field) == 4 * (position))
AT(burst, 1);
AT(gameSpeed, 2);
AT(baseTopSpeed, 3);
AT(topSpeedRange, 4);
AT(baseAcceleration, 5);
AT(accelerationRange, 6);
AT(fixed7, 7);
AT(minEnergyFraction, 10);
AT(sprintAcceleration, 11);
AT(steerDegrees, 12);
AT(fixed13, 13);
AT(sideBoardFeet, 17);
AT(endBoardFeet, 18);
AT(fixed19, 19);
AT(goaldelay, 23);
AT(stoppagedelay, 24);
AT(stoppageitems, 25);
AT(stoppageposition, 26);
AT(goallinez, 29);
AT(defensivegap, 30);
AT(pursuitfeet, 31);
AT(foulstep, 32);
AT(foulbase, 33);
AT(stanceleadtime, 34);
AT(goaliefightchance, 35);
AT(instigatorchance, 36);
AT(instigatorticks, 37);
AT(skill38, 38);
AT(punchguard, 40);
AT(goalieholdlimit, 41);
AT(teamSpeedValue, 44);
AT(rushtime, 46);
AT(cpulinechanges, 47);
AT(fatigue, 48);
AT(shotlines, 49);
AT(skaterNearFeet, 61);
AT(skaterFarFeet, 62);
AT(goalieNearFeet, 63);
AT(goalieFarFeet, 64);
AT(glassbreak, 93);
AT(hitstickeffect, 95);
AT(hitpower, 114);
AT(PairLeadTime, 126);
AT(PairBoardMargin, 127);
AT(fightpunch, 128);
AT(fightdefence, 129);
AT(fightcounter, 130);
AT(skill143, 143);
AT(skill144, 144);
AT(shotpower, 145);
AT(skill160, 160);
AT(aggression, 169);
AT(shotaccuracy, 175);
AT(shotblocking, 176);
AT(fatiguerate, 177);
AT(recoveryrate, 178);
AT(TumbleSpeedLimit, 182);
AT(softdumpspeed, 185);
AT(dumpspeed, 186);
AT(softdumpheight, 187);
AT(dumpheight, 188);
AT(dumpheight2, 190);
AT(oneTimerWindow, 191);
AT(puckcontrol, 193);
AT(passassist, 194);
AT(passspeed, 200);
AT(saucerpassspeed, 202);
AT(injurychance, 220);
AT(PuckFallRate, 221);
AT(GlassBreakSpeed, 222);
AT(GlassBreakChance, 223);
AT(LobMaxRise, 224);
AT(IceFriction, 225);
AT(IceRestitution, 226);
AT(BoardRestitution, 227);
AT(BoardFriction, 229);
AT(BodyRestitution, 230);
AT(puckReachFeet, 231);
AT(StickReachHeight, 233);
AT(HandReach, 234);
AT(StickReach, 235);
AT(SureControlSpeed, 236);
AT(MaxControlSpeed, 237);
AT(controlchance, 238);
AT(ReceptionSlack, 242);
AT(PickupSpeedMargin, 243);
AT(ControlRatingFloor, 245);
AT(ControlTeamWeight, 246);
AT(passinterceptions, 247);
AT(pokeeffect, 250);
AT(ReboundControlScale, 259);
AT(BodyMaxSpeed, 262);
AT(BodyMaxRise, 263);
AT(ReboundSpeedFactor, 265);
// The team pairs take two words each, entry 0 for the person side and entry 1 for the other:
// teamint fills 284 and 285, and teamaggression starts at 286.
AT(teamint, 284);
AT(teamaggression, 286);
AT(teamsavefactor, 288);
AT(teaminterception, 290);
AT(teamburst, 292);
AT(teamvalueb, 294);
AT(teamvaluec, 296);
AT(teamvalued, 298);
AT(teamvaluee, 300);
AT(teamvaluef, 302);
AT(teamvalueg, 304);
AT(teamvalueh, 306);
AT(defendNetFeet, 324);
AT(stoppageEndTime, 347);
AT(skill351, 351);
AT(puckcontrol2, 359);
AT(skill360, 360);
AT(GoalieStealRadius, 372);
AT(stoppageDriveMargin, 375);
AT(stoppageSlowdown, 376);
AT(hitdifficulty, 381);
AT(actionEndTime, 388);
AT(counters, 392);
AT(teamSpeed, 396);
AT(teamSave, 398);
#undef AT

// Copies the raw bytes, so position 2 returns gameSpeed from byte 8. A position outside the block
// gives 0. Nothing is converted: a word stored as an integer has to be read through I.
float AITuning::F(int position) const {
    float v = 0;
    if (position >= 0 && position < AITUNE_WORDS)
        std::memcpy(&v, reinterpret_cast<const unsigned char*>(this) + 4 * position, 4);
    return v;
}

// The integer counterpart of F; a float word read here comes back as its bit pattern, not as a
// rounded value.
std::int32_t AITuning::I(int position) const {
    std::int32_t v = 0;
    if (position >= 0 && position < AITUNE_WORDS)
        std::memcpy(&v, reinterpret_cast<const unsigned char*>(this) + 4 * position, 4);
    return v;
}

namespace {

// Values chosen here where no reader states one (see the chosen table).
struct Chosen {
    float baseTopSpeed = 60.0f;  // with the range, 80 at a full speed rating
    float topSpeedRange = 20.0f; // x 0.68 x 1.0110 = the 55.0 reference at neutral settings
    float teamSpeedValue = 55.0f / (80.0f * 0.68f);
    float baseAcceleration = 1.2f;
    // The minimum-energy fraction and the sprint acceleration factor are the
    // first block's 0.66 and 1.015 (positions 10 and 11).
    std::int32_t rushtime = 100;
    std::int32_t cpulinechanges = 1;
    std::int32_t fatigue = 1;
    std::int32_t goalieholdlimit = 80;
    // Power curves of the power classes 1..3 in miles per hour: (speed,
    // factor, reference, divisor). A shooter of rating g (0.6..1.0) shoots
    // reference x g without charge and speed x factor x g at a charge of the
    // divisor (9, a full wind-up): at g 0.8, 60..88, 52..76 and 44..64 mph.
    // The shoot machine's arming draws (ranges 100 and 110) are measured
    // against these values.
    float shotlines[3][4] = {
        {110.0f, 1.0f, 75.0f, 9.0f}, {95.0f, 1.0f, 65.0f, 9.0f}, {80.0f, 1.0f, 55.0f, 9.0f}};
    // The match flow's values.
    std::int32_t goaldelay = 90, stoppagedelay = 60, stoppageitems = 0;
    // The referee calls a contact when its call chance (0.23..0.28, plus or
    // minus the noise of 0.04) reaches 1 - level x step - base: level 1
    // calls the odd hardest contact, 2 about a quarter, 7 every one.
    float foulstep = 0.02f, foulbase = 0.69f, stanceleadtime = 3.0f;
    std::int32_t goaliefightchance = 10, instigatorchance = 50, instigatorticks = 30;
    std::int32_t punchguard = 3;
    float pursuitfeet = 22.0f;
};
constexpr Chosen kChosen{};

// Fills words 7 to 22 in block order: entry 5 (4.5) lands in steerDegrees at word 12 and entry 10
// (5.0) in sideBoardFeet at 17. Reordering either the list or the fields would put values in the
// wrong place.
constexpr float kFixed7[16] = {40.0f,  20.0f, 1.8f, 0.66f, 1.015f, 4.5f, 0.992f, 1.045f,
                               0.996f, 1.08f, 5.0f, 4.0f,  6.0f,   6.0f, 0.3f,   10.0f};

// Slider tables by settings word and shift.
constexpr float kGameSpeed[8] = {0.62f, 0.65f, 0.67f, 0.68f, 0.71f, 0.74f, 0.77f, 0.82f};
constexpr float kPuckControl[8] = {1.22f, 1.16f, 1.08f, 1.0f, 0.95f, 0.9f, 0.8f, 0.6f};
constexpr float kPuckControl2[8] = {0.28f, 0.23f, 0.2f, 0.18f, 0.12f, 0.05f, 0.0f, 0.0f};
// Serves both the fatigue rate and the recovery rate, so equal settings of those two sliders give
// equal numbers.
constexpr std::int32_t kFatigue[8] = {0, 3, 6, 9, 12, 15, 18, 21};
// Runs downwards: a higher slider gives a smaller number, from 350 at 0 to 50 at 7.
constexpr std::uint32_t kInjuries[8] = {350, 300, 250, 200, 150, 100, 75, 50};
constexpr std::int32_t kFight128[8] = {5, 10, 13, 15, 20, 30, 45, 50};
constexpr std::int32_t kFight129[8] = {15, 20, 25, 30, 55, 63, 70, 80};
constexpr std::int32_t kFight130[8] = {5, 10, 13, 15, 60, 70, 80, 95};
constexpr float kBurst[8] = {1.25f, 1.32f, 1.41f, 1.47f, 1.52f, 1.55f, 1.58f, 1.62f};
constexpr float kAccel[8] = {0.25f, 0.3f, 0.35f, 0.4f, 0.45f, 0.5f, 0.55f, 0.6f};
constexpr float kHitPower[8] = {0.86f, 0.91f, 0.95f, 0.98f, 1.0f, 1.03f, 1.06f, 1.1f};
constexpr float kHitDifficulty[8] = {100000, 129600, 135000, 147456,
                                     186000, 230000, 270000, 300000};
constexpr float kHitstick[8] = {0, 25, 45, 65, 75, 83, 92, 100};
constexpr float kPoke250[8] = {54, 58, 62, 66, 72, 77, 82, 85};
constexpr float kPoke251[8] = {24, 32, 36, 40, 44, 48, 58, 62};
constexpr std::int32_t kShotAccuracy[8] = {10, 7, 4, 2, 0, -2, -6, -10};
constexpr float kShotPower[8] = {0.88f, 0.92f, 0.95f, 1.0f, 1.03f, 1.06f, 1.09f, 1.12f};
constexpr float kPassSpeed[8] = {92, 95, 100, 104, 108, 112, 116, 120};
constexpr float kSaucer[8] = {60, 64, 68, 74, 78, 82, 86, 90};
constexpr float kInterceptions[8] = {0.8f, 0.7f, 0.65f, 0.6f, 0.55f, 0.45f, 0.35f, 0.2f};
constexpr float kDumpSpeed[8] = {0.87f, 0.89f, 0.92f, 0.94f, 0.96f, 0.98f, 1.0f, 1.02f};
constexpr float kDumpHeight[8] = {12, 14, 15, 16.2f, 17, 17.6f, 18.4f, 19};
constexpr float kSoftDumpSpeed[8] = {0.76f, 0.79f, 0.82f, 0.84f, 0.86f, 0.88f, 0.9f, 0.92f};
constexpr float kSoftDumpHeight[8] = {1.2f, 1.25f, 1.3f, 1.33f, 1.35f, 1.37f, 1.39f, 1.41f};
constexpr float kIceFriction[8] = {2, 2.6f, 3, 3.5f, 4, 4.7f, 5.5f, 6.3f};
constexpr float kIceRestitution[8] = {0.05f, 0.1f, 0.25f, 0.35f, 0.45f, 0.6f, 0.75f, 0.95f};
constexpr float kBoardRestitution[8] = {0.1f, 0.022f, 0.25f, 0.28f, 0.32f, 0.35f, 0.5f, 0.65f};
constexpr float kBoardFriction[8] = {0.95f, 0.97f, 0.975f, 0.98f, 0.985f, 0.99f, 0.995f, 1.0f};
constexpr float kShotBlocking[8] = {0.5f, 0.7f, 0.9f, 1.0f, 1.1f, 1.2f, 1.3f, 1.5f};

// Skill tables by level 0..3.
constexpr std::int32_t kSkill38[4] = {15, 11, 8, 7};
constexpr std::int32_t kSkill143[4] = {89, 86, 83, 80};
constexpr std::int32_t kSkill144[4] = {90, 90, 86, 83};
// Rows are the five words from 160 on, columns the skill levels: level 2 takes 0.09, 0.05, 0.25,
// 0.34 and 0.27.
constexpr float kSkill160[5][4] = {{0.07f, 0.08f, 0.09f, 0.1f},
                                   {0.2f, 0.1f, 0.05f, 0.05f},
                                   {0.23f, 0.24f, 0.25f, 0.26f},
                                   {0.3f, 0.34f, 0.34f, 0.34f},
                                   {0.2f, 0.24f, 0.27f, 0.25f}};
constexpr float kSkill351[4] = {0.04f, 0.09f, 0.11f, 0.13f};
constexpr float kSkill352[4] = {0.25f, 0.33f, 0.48f, 0.65f};
constexpr float kSkill360[4] = {0.12f, 0.16f, 0.24f, 0.32f};
constexpr std::int32_t kSkillValue[4] = {25, 10, 0, 0};

// Team pairs: the person value, then the other value, by level.
constexpr std::int32_t kTeamInt[4] = {20, 15, 12, 10};
constexpr float kSavePerson[4] = {93.5f, 92.5f, 92.0f, 92.3f};
constexpr float kSaveOther[4] = {87.0f, 89.0f, 92.0f, 92.5f};
// This table and the value tables below cover only the other side; AITUNE_Init gives the person
// side one constant for each, whatever the level.
constexpr float kInterceptOther[4] = {1.1f, 1.05f, 1.0f, 0.98f};
constexpr float kValueBOther[4] = {5, 7, 10, 16};
constexpr float kValueCOther[4] = {20, 20, 20, 15};
constexpr float kValueDOther[4] = {0.5f, 0.4f, 0.33f, 0.3f};
constexpr float kValueEOther[4] = {15, 15, 20, 25};
constexpr float kValueFOther[4] = {3.5f, 5, 7.8f, 7.8f};
constexpr float kValueGOther[4] = {2.5f, 4, 6.8f, 6.5f};
constexpr float kValueHOther[4] = {5, 10, 25, 35};
constexpr float kBurstPerson[4] = {1.03f, 1.0f, 1.0f, 1.0f};
constexpr float kBurstOther[4] = {0.95f, 0.98f, 1.0f, 1.0f};
constexpr float kAggressionPerson[4] = {1.3f, 0.9f, 0.9f, 0.9f};
constexpr float kAggressionOther[4] = {0.05f, 0.5f, 0.9f, 1.3f};
// Save-factor rise for match types 5..8, by level.
constexpr float kSaveMatchRise[4] = {0.2f, 0.3f, 0.5f, 0.5f};

// Maps anything but 1 to side 0, so the result can index the two-entry arrays and 1 - Team(team)
// is the opponent.
int Team(int team) {
    return team == 1 ? 1 : 0;
}

// Person value when the team has a controller and its opponent none.
bool PersonSide(int team) {
    return AITUNE_IsPersonAgainstComputer(team);
}
// The other value only for a computer team against a person's team.
bool OtherSide(int team) {
    // Asks about the opponent. With people on both sides or on neither, this and PersonSide are
    // both false, so the test a getter uses decides which entry serves as its default.
    return AITUNE_IsPersonAgainstComputer(1 - Team(team));
}

float RoundNearest(float v) {
    // The cast truncates toward zero, so the half takes the sign of v: 2.5 gives 3 and -2.5 gives
    // -3.
    return v >= 0 ? static_cast<float>(static_cast<std::int32_t>(v + 0.5f))
                  : static_cast<float>(static_cast<std::int32_t>(v - 0.5f));
}

// The side multipliers come from g_GameData, not from s0, which supplies only the game speed in
// its lowest four bits.
void ApplySlidersFrom(std::uint32_t s0) {
    AITuning& t = AI_GetTuning();
    for (int team = 0; team < 2; ++team) {
        t.teamSpeed[team] = AITUNE_MultiplierA(g_GameData.sideSettings[team]);
        t.teamSave[team] = AITUNE_MultiplierB(g_GameData.sideSettings[team]);
    }
    t.gameSpeed = kGameSpeed[AITUNE_SliderField(s0, 0)];
    CAISkateState::SetSpeedConstants();
}

} // namespace

// Four bits can hold up to 15, so the result is capped at 7 to stay inside the eight-entry tables:
// word 0x93 gives 3 at shift 0, and 9 capped to 7 at shift 4.
int AITUNE_SliderField(std::uint32_t word, int shift) {
    const int v = static_cast<int>((word >> shift) & 0xF);
    return v > 7 ? 7 : v;
}

// The two lowest bits give 0..3, which fits the four-entry skill tables, so their users need no
// range check.
int AITUNE_GetSkillLevel() {
    return static_cast<int>(GAMEOPT_GetWord() & 3);
}

std::int32_t AITUNE_GetSkillValue() {
    return kSkillValue[AITUNE_GetSkillLevel()];
}

// Uses the lowest four bits without the cap of 7: 0 gives 0.60, 8 gives 1.00 and 15 gives 1.35.
float AITUNE_MultiplierA(std::uint32_t teamword) {
    return 0.60f + 0.05f * static_cast<float>(teamword & 0xF);
}

// Uses the next four bits and can only raise: 0 to 8 give 1.0, 12 gives 1.20 and 15 gives 1.35.
float AITUNE_MultiplierB(std::uint32_t teamword) {
    const std::uint32_t b = (teamword >> 4) & 0xF;
    return b <= 8 ? 1.0f : 1.0f + 0.05f * static_cast<float>(b - 8);
}

// Expects four readable words. The skill level, match type, clock speed and side settings come
// from global state instead, so those have to be set before the call.
void AITUNE_Init(const std::uint32_t settings[4]) {
    AITuning& t = AI_GetTuning();
    // Wipes the whole block, counters included; a field not assigned below keeps what AITuning()
    // gives it.
    t = AITuning();
    const std::uint32_t s0 = settings[0], s1 = settings[1], s2 = settings[2], s3 = settings[3];
    const int L = AITUNE_GetSkillLevel();

    // Fixed and chosen values.
    t.baseTopSpeed = kChosen.baseTopSpeed;
    t.topSpeedRange = kChosen.topSpeedRange;
    t.baseAcceleration = kChosen.baseAcceleration;
    // Writes past fixed7 itself, through the named fields up to the end of fixed19. The two
    // assertions below hold the list at 16 words and the field span at the same size.
    std::memcpy(t.fixed7, kFixed7, sizeof kFixed7);
    static_assert(sizeof kFixed7 == 4 * (22 - 7 + 1));
    static_assert(offsetof(AITuning, fixed19) + sizeof t.fixed19 - offsetof(AITuning, fixed7) ==
                  sizeof kFixed7);
    t.goaldelay = kChosen.goaldelay;
    t.stoppagedelay = kChosen.stoppagedelay;
    t.stoppageitems = kChosen.stoppageitems;
    t.defensivegap = 22.0f;
    t.pursuitfeet = kChosen.pursuitfeet;
    t.foulstep = kChosen.foulstep;
    t.foulbase = kChosen.foulbase;
    t.stanceleadtime = kChosen.stanceleadtime;
    t.goaliefightchance = kChosen.goaliefightchance;
    t.instigatorchance = kChosen.instigatorchance;
    t.instigatorticks = kChosen.instigatorticks;
    t.punchguard = kChosen.punchguard;
    t.goalieholdlimit = kChosen.goalieholdlimit;
    // The limit is held in a second place too; changing the tuning field alone does not update
    // this copy.
    GOALIEHOLD_Get().limit = t.goalieholdlimit;
    t.teamSpeedValue[0] = t.teamSpeedValue[1] = kChosen.teamSpeedValue;
    t.rushtime = kChosen.rushtime;
    t.cpulinechanges = kChosen.cpulinechanges;
    t.fatigue = kChosen.fatigue;
    std::memcpy(t.shotlines, kChosen.shotlines, sizeof t.shotlines);
    t.PairLeadTime = 2.0f;
    t.PairBoardMargin = 10.0f;
    t.TumbleSpeedLimit = 55.0f;
    t.PuckFallRate = 2.5f;
    t.GlassBreakSpeed = 200.0f;
    t.LobMaxRise = 75.0f;
    t.BodyRestitution = 0.24f;
    t.puckReachFeet = 22.0f;
    t.StickReachHeight = 24.0f;
    t.HandReach = 75.0f;
    t.StickReach = 89.5f;
    t.SureControlSpeed = 105.0f;
    t.MaxControlSpeed = 160.0f;
    t.controlchance[0] = 1.0f;
    t.controlchance[1] = 0.99f;
    t.controlchance[2] = 0.97f;
    t.controlchance[3] = 0.95f;
    t.ReceptionSlack = 3.0f;
    t.PickupSpeedMargin = 20.0f;
    t.ControlRatingFloor = 0.9f;
    t.ControlTeamWeight = 0.9f;
    t.ReboundControlScale = 1.0f;
    t.BodyMaxSpeed = 60.0f;
    t.BodyMaxRise = 25.0f;
    t.ReboundSpeedFactor = 1.35f;
    t.GoalieStealRadius = 60.0f;
    t.oneTimerWindow = 10;
    t.skaterNearFeet = 10.0f;
    t.skaterFarFeet = 22.0f;
    t.goalieNearFeet = 15.0f;
    t.goalieFarFeet = 30.0f;
    t.defendNetFeet = 20.0f;
    t.stoppageEndTime = 3.0f;
    t.stoppageDriveMargin = 3.0f;
    t.stoppageSlowdown = 0.99f;
    t.actionEndTime = 3.0f;

    // Sliders.
    t.gameSpeed = kGameSpeed[AITUNE_SliderField(s0, 0)];
    t.puckcontrol = kPuckControl[AITUNE_SliderField(s0, 4)];
    t.puckcontrol2 = kPuckControl2[AITUNE_SliderField(s0, 4)];
    t.fatiguerate = kFatigue[AITUNE_SliderField(s0, 8)];
    t.injurychance = kInjuries[AITUNE_SliderField(s0, 12)];
    // One slider sets all three fight values: at 4 they are 20, 55 and 60.
    t.fightpunch = kFight128[AITUNE_SliderField(s0, 16)];
    t.fightdefence = kFight129[AITUNE_SliderField(s0, 16)];
    t.fightcounter = kFight130[AITUNE_SliderField(s0, 16)];
    t.burst = kBurst[AITUNE_SliderField(s0, 20)];
    t.recoveryrate = kFatigue[AITUNE_SliderField(s0, 24)];
    t.accelerationRange = kAccel[AITUNE_SliderField(s0, 28)];
    t.hitpower = kHitPower[AITUNE_SliderField(s1, 0)];
    t.hitdifficulty = kHitDifficulty[AITUNE_SliderField(s1, 4)];
    t.hitstickeffect = kHitstick[AITUNE_SliderField(s1, 8)];
    // Stored as the plain setting 0..7; AITUNE_GetTeamAggression scales it by side.
    t.aggression = AITUNE_SliderField(s1, 12);
    t.pokeeffect[0] = kPoke250[AITUNE_SliderField(s1, 16)];
    t.pokeeffect[1] = kPoke251[AITUNE_SliderField(s1, 16)];
    t.shotaccuracy = kShotAccuracy[AITUNE_SliderField(s1, 20)];
    t.shotpower = kShotPower[AITUNE_SliderField(s1, 24)];
    t.passassist = AITUNE_SliderField(s1, 28);
    t.passspeed = kPassSpeed[AITUNE_SliderField(s2, 0)];
    t.saucerpassspeed = kSaucer[AITUNE_SliderField(s2, 4)];
    t.passinterceptions = kInterceptions[AITUNE_SliderField(s2, 8)];
    t.dumpspeed = kDumpSpeed[AITUNE_SliderField(s2, 16)];
    t.dumpheight = t.dumpheight2 = kDumpHeight[AITUNE_SliderField(s2, 20)];
    t.softdumpspeed = kSoftDumpSpeed[AITUNE_SliderField(s2, 24)];
    t.softdumpheight = kSoftDumpHeight[AITUNE_SliderField(s2, 28)];
    t.IceFriction = kIceFriction[AITUNE_SliderField(s3, 4)];
    t.glassbreak = t.GlassBreakChance = AITUNE_SliderField(s3, 8);
    // One slider moves three values: at 3 they are 0.35, 0.28 and 0.98.
    t.IceRestitution = kIceRestitution[AITUNE_SliderField(s3, 12)];
    t.BoardRestitution = kBoardRestitution[AITUNE_SliderField(s3, 12)];
    t.BoardFriction = kBoardFriction[AITUNE_SliderField(s3, 12)];
    t.shotblocking = kShotBlocking[AITUNE_SliderField(s3, 20)];

    // Skill values.
    t.skill38[0] = t.skill38[1] = kSkill38[L];
    t.skill143 = kSkill143[L];
    t.skill144 = kSkill144[L];
    for (int i = 0; i < 5; ++i)
        t.skill160[i] = kSkill160[i][L];
    t.skill351[0] = kSkill351[L];
    t.skill351[1] = kSkill352[L];
    t.skill360 = kSkill360[L];

    // Team pairs.
    t.teamint[0] = t.teamint[1] = kTeamInt[L];
    t.teamsavefactor[0] = kSavePerson[L];
    t.teamsavefactor[1] = kSaveOther[L];
    const std::uint32_t type = g_GameData.gameMode;
    // Both entries rise alike: at level 2, 92.0 becomes 92.5.
    if (type >= 5 && type <= 8) {
        t.teamsavefactor[0] += kSaveMatchRise[L];
        t.teamsavefactor[1] += kSaveMatchRise[L];
    }
    const std::int32_t minutes = GAMEOPT_GetClockSpeed() + 5;
    if (minutes > 5) {
        const float m = static_cast<float>(minutes);
        // At 10 minutes levels 0 and 1 add 0.10, while levels 2 and 3 add 0.4 - 0.2 = 0.20; at 20
        // minutes it is 0.20 against 0.60. This comes on top of the match type's rise.
        const float rise = L <= 1 ? m * 0.01f : m * 0.04f - 0.2f;
        t.teamsavefactor[0] += rise;
        t.teamsavefactor[1] += rise;
    }
    // From here to teamvalueh only entry 1 follows the skill level. At level 2 the two entries are
    // equal for interception and values B to F.
    t.teaminterception[0] = 1.0f;
    t.teaminterception[1] = kInterceptOther[L];
    t.teamvalueb[0] = 10.0f;
    t.teamvalueb[1] = kValueBOther[L];
    t.teamvaluec[0] = 20.0f;
    t.teamvaluec[1] = kValueCOther[L];
    t.teamvalued[0] = 0.33f;
    t.teamvalued[1] = kValueDOther[L];
    t.teamvaluee[0] = 20.0f;
    t.teamvaluee[1] = kValueEOther[L];
    t.teamvaluef[0] = 7.8f;
    t.teamvaluef[1] = kValueFOther[L];
    t.teamvalueg[0] = 6.5f;
    t.teamvalueg[1] = kValueGOther[L];
    t.teamvalueh[0] = 20.0f;
    t.teamvalueh[1] = kValueHOther[L];
    t.teamburst[0] = kBurstPerson[L];
    t.teamburst[1] = kBurstOther[L];
    t.teamaggression[0] = kAggressionPerson[L];
    t.teamaggression[1] = kAggressionOther[L];

    // Has to come after the reset above, which discarded the side multipliers; the game speed just
    // gets the same value again.
    ApplySlidersFrom(s0);
}

// Reads only the game speed from the first slider word. A change to another slider reaches the
// block through AITUNE_Init.
void AITUNE_ApplySliders() {
    ApplySlidersFrom(g_GameData.sliders[0]);
}

// An index outside 0..3 gives 0 instead of reading the neighbouring words.
float AITUNE_GetControlChance(int index) {
    return index >= 0 && index < 4 ? AI_GetTuning().controlchance[index] : 0.0f;
}

void AITUNE_ClearCounters() {
    for (std::int32_t& c : AI_GetTuning().counters)
        c = 0;
}

// Needs a controller on this side and none on the other, so it is false for both sides when two
// people meet or the computer plays itself.
bool AITUNE_IsPersonAgainstComputer(int team) {
    const int t = Team(team);
    return CTRL_GetSideControllerCount(t) > 0 && CTRL_GetSideControllerCount(1 - t) == 0;
}

std::int32_t AITUNE_GetTeamInt(int team) {
    const AITuning& t = AI_GetTuning();
    return PersonSide(team) ? t.teamint[0] : t.teamint[1];
}

float AITUNE_GetTeamSaveFactor(int team) {
    const AITuning& t = AI_GetTuning();
    // The entry depends on the match-up, the multiplier on the side's own setting: a base of 93.5
    // with a multiplier of 1.2 gives 112.2.
    return (PersonSide(team) ? t.teamsavefactor[0] : t.teamsavefactor[1]) * t.teamSave[Team(team)];
}

float AITUNE_GetTeamInterception(int team) {
    const AITuning& t = AI_GetTuning();
    // At level 0 with the slider at 3, the computer facing a person gets 1.1 x 0.6 = 0.66 and the
    // person 0.6.
    return (PersonSide(team) ? t.teaminterception[0] : t.teaminterception[1]) * t.passinterceptions;
}

// Entry 1 is also the answer when both sides or neither have a controller, since PersonSide is
// false then.
#define PAIR(name, field)                                                                          \
    float name(int team) {                                                                         \
        const AITuning& t = AI_GetTuning();                                                        \
        return PersonSide(team) ? t.field[0] : t.field[1];                                         \
    }
PAIR(AITUNE_GetTeamValueB, teamvalueb)
PAIR(AITUNE_GetTeamValueC, teamvaluec)
PAIR(AITUNE_GetTeamValueD, teamvalued)
PAIR(AITUNE_GetTeamValueE, teamvaluee)
PAIR(AITUNE_GetTeamValueF, teamvaluef)
PAIR(AITUNE_GetTeamValueG, teamvalueg)
PAIR(AITUNE_GetTeamValueH, teamvalueh)
#undef PAIR

float AITUNE_GetTeamBurst(int team) {
    const AITuning& t = AI_GetTuning();
    // Defaults to entry 0 when no person faces the computer, the reverse of the PAIR getters. At
    // level 0 with the slider at 3, a computer facing a person gets 0.95 x 1.47, about 1.40.
    return (OtherSide(team) ? t.teamburst[1] : t.teamburst[0]) * t.burst;
}

// Rounding can wipe out a small product: at level 0 with the slider at 7, the person gets 1.3 x 7
// = 9.1, so 9, and the computer facing him 0.05 x 7 = 0.35, so 0.
std::int32_t AITUNE_GetTeamAggression(int team) {
    const AITuning& t = AI_GetTuning();
    const float a = OtherSide(team) ? t.teamaggression[1] : t.teamaggression[0];
    return static_cast<std::int32_t>(RoundNearest(a * static_cast<float>(t.aggression)));
}

float AITUNE_GetSideTopSpeed(int team) {
    const AITuning& t = AI_GetTuning();
    const int s = Team(team);
    return (t.baseTopSpeed + t.topSpeedRange) * t.gameSpeed * t.teamSpeed[s] * t.teamSpeedValue[s];
}
