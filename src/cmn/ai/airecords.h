// The least of the AI core and the player/team AI that the match flow reads
// and calls. The AI modules grow these records; the match flow only names the
// fields it uses.
#pragma once

#include "cmn/ai/gamerandom.h"

#include <cstddef>
#include <cstdint>

constexpr int AI_SKATERS_PER_TEAM = 20;
constexpr int AI_SKATER_HANDLES = 41; // 0..40

struct Skater;
struct TeamLineup;
struct FieldTable;
struct GamePlayerStats;
class tCanSkate;
class CPlayerRole;
class CStateVisitor;

// A team's strategy in force, decoded from its strategy word (28 bytes,
// saved raw).
struct StrategyBlock {
    std::uint8_t offensivePressure = 0; // 0..4
    std::uint8_t defensivePressure = 0; // 0..4
    std::uint8_t reserved[2] = {0, 0};
    std::int32_t lineStrategy[5] = {0, 0, 0, 0, 0};
    std::int32_t powerPlayStrategy = 0;
};
static_assert(sizeof(StrategyBlock) == 28);

// Per-team record (one per side): the team brain, then what the match flow
// keeps per team.
struct Coach {
    Coach* opponent = nullptr;
    TeamLineup* lineup = nullptr;
    Skater* goalie = nullptr;      // the goalie placed in position 0
    Skater* goalieInNet = nullptr; // null while the goalie is pulled
    std::uint8_t* teamStats = nullptr;
    std::int32_t bigHits = 0; // big body checks thrown by the team; cleared at reset
    // Goals in the match and in the shoot-out; the match flow's names for
    // the same words are score and shootoutgoals.
    union {
        std::int16_t goals = 0;
        std::int16_t score;
    };
    union {
        std::int16_t shootoutGoals = 0;
        std::int16_t shootoutgoals;
    };
    Skater* faceoffRefs[3] = {nullptr, nullptr, nullptr};
    std::int32_t lineTable[5][7] = {}; // per line: 0 goalie, 1..5 skaters, 6 extra attacker
    StrategyBlock activeStrategy;
    std::int16_t faceoffWord = 0;     // skaters at their face-off spot, counted by the AI
    std::int16_t faceoffSpotCode = 0; // face-off formation kind 0..20
    std::uint8_t intentFlags[2] = {0, 0};
    std::uint8_t skatersAllowed = 5; // lowered by penalties
    std::uint8_t byte = 0;           // no reader
    std::uint8_t lineOnIce = 0;
    std::uint8_t pullRequestPending = 0;
    std::uint8_t pullGoalieOption = 0;
    Skater* pairA = nullptr;
    Skater* pairB = nullptr;
    std::int32_t pairTimer = 0;
    std::int32_t oneTimerRequest = 0;
    StrategyBlock pendingStrategy;
    std::int8_t oneTimerTimer = 0;
    std::int8_t oneTimerTarget = -1;
    std::uint8_t team = 0;
    std::int32_t rushTimer = 0;
    std::int32_t offencePhase = 0;
    const FieldTable* fieldTable = nullptr;

    // Kept by the match flow.
    std::uint8_t extraattacker = 0;     // extra-attacker rule active for the side
    std::uint8_t skatercount = 0;       // skaters dressed now
    std::uint8_t normalskatercount = 0; // skaters of the normal line-up
    std::int32_t storyteam = 0;         // story values of event 103
    std::int32_t storyplayer[2] = {0, 0};
    std::int32_t matchend = 0; // non-zero: the game-over state quits instead
    // The on-ice line record: words 2..9 hold player handles (word 2 the
    // goalie, word 6 the centre), -1 empty; words 12 and 13 name the players
    // of the face-off line-up event.
    std::int32_t line[14] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    std::int32_t touchers[3] = {-1, -1, -1}; // last puck toucher, then the two before
    std::int32_t onice[8] = {-1, -1, -1, -1, -1, -1, -1, -1}; // by distance to the puck
    std::uint8_t skatersonice = 5;
    std::uint8_t goaliepulled = 0;
    // The team's two rating modifiers (signed), weighed into every player's
    // current ratings.
    std::int8_t teamModifiers[2] = {0, 0};

    // 1 when the team attacks the net at positive z in the current period.
    static int AttackDirection(const Coach* c);
    // Into / out of the team's line-up (the on-ice table's operations).
    void PutOnIce(Skater* s, int position);
    void UndressPlayer(Skater* s);
    // The team brain (cmn/ai/team/coach.cpp). Reset: a new game for the
    // team 0 or 1 (its roles are reset by the caller).
    void Reset(int team);
    // The set-up's starting goalie (byte 52; a bad byte names goalie 18).
    Skater* GetStartingGoalie() const;
    void Update();
    void UpdateSides();
    bool WantsLineChange() const;
    static void DecodeStrategyWord(std::uint32_t word, StrategyBlock* block);
    void ApplyStrategyWord(const std::uint32_t* word);
    void AdjustPressure(int kind);
    void SetOneTimerRequest(int on);
    void ChoosePuckChaser();
    // The face-off's references: all cleared with the spot count, or the
    // player of line-up slot 4 latched into the first.
    void ClearFaceoffState();
    void LatchSlotFour();
};

constexpr int COACH_LINE_SLOT0 = 2; // word of line-up slot 0

// The handle of the goalie in a team's net, -1 none.
std::int32_t COACH_GoalieInNetHandle(const Coach* c);

// A head of one of a team's order lists: the first player's handle and the
// players in it.
struct TeamListHead {
    std::int32_t first = -1;
    std::int32_t count = 0;
};

// A team's on-ice group (one per team).
struct TeamLineup {
    const float* ownPuck = nullptr;   // the puck (x, z) in this team's attack frame
    const float* otherPuck = nullptr; // in the other team's frame
    Skater* slot[7] = {};             // 0 goalie, 1..5 skaters, 6 extra attacker
    Skater* strategyPositions[7] = {};
    Skater* onIceChain = nullptr;
    TeamListHead lists[3];
    Skater* puckChaser = nullptr;
    std::int16_t shiftTicks = 0;
    std::uint8_t flags = 0; // 1 defending, 2 goalie-pull watch, 8 frozen, 16 no chaser choice
    std::uint8_t occupied = 0;
    std::uint8_t goalieFar = 0;
    const FieldTable* fieldTable = nullptr;

    // After a restore: cleared but for the field table, the chaser choice
    // suspended (flags 16) until the match flow clears it.
    void ReinitAfterRestore();
    // The seven slots (the on-ice table's operations).
    void ClearSlot(int i);
    void ClearSlots();
    void SetSlot(int i, Skater* s);
};
TeamLineup* TEAMLINEUP_Get(int team); // 0 or 1; null otherwise

// A node of a team order list, by handle.
struct TeamListNode {
    std::int32_t next = -1;
    std::int32_t previous = -1;
    std::int32_t index = 0;
    float distance = 0;
    float distanceSq = 0;
};

// Per-player record, by handle 0..40 (team x 20 + index): the AI's record,
// then what the match flow keeps per player.
struct Skater {
    tCanSkate* actor = nullptr;
    Coach* ownCoach = nullptr; // null for the referee
    Coach* otherCoach = nullptr;
    TeamLineup* ownLineup = nullptr;
    TeamLineup* otherLineup = nullptr;
    CPlayerRole* role = nullptr;
    Skater* next = nullptr; // the team's chain of players with status 2
    Skater* link2 = nullptr;
    GamePlayerStats* stats = nullptr;
    std::int32_t word0 = 0;
    std::int32_t status = 0;    // 1 after Init, 2 dressed for the shift
    std::int32_t sizeClass = 0; // weight / 16; 10 for the referee
    std::int32_t hand = 0;      // shooting-side flag from the set-up; mirrors octants
    std::int32_t servesPenalty = 0;
    std::int32_t handle = 0;
    std::int32_t extraA = 0;
    std::int32_t extraB = 0;
    std::int32_t extraFlag = 0;
    std::int32_t leaveState = 0; // 0 in play, 1 sent off, 2 to the box, 3 out of the game
    std::int32_t place = 0;      // 0 on the ice, 1-2 bench, 3 penalty box, 4 out of the game
    std::int32_t words11[2] = {0, 0};
    std::int32_t outOfGame = 0;
    std::int32_t words14[6] = {};
    std::uint8_t flag = 0;
    float value = 0;
    std::uint8_t current[17] = {}; // ratings as recomputed
    std::uint8_t base[17] = {};    // ratings as set up
    std::uint8_t modifiers[11] = {};
    std::uint8_t modbytes[2] = {1, 0};
    TeamListNode nodes[3]; // node 1's distances are to the puck
    std::int32_t words2[2] = {0, 0};
    const FieldTable* fieldTable = nullptr;
    std::int32_t energy = 4096; // 0..4096
    std::int32_t drainPhase = 0;
    std::int32_t shiftTicks = 0;
    bool targetChanged = false;
    std::int32_t receptionTick = -1; // tick a one-timer reception touched the puck, -1 not yet
    std::int32_t shiftSeconds = 0;   // clock seconds on the ice, counted by the offence coach

    // Kept by the match flow.
    std::int32_t team = 0;
    std::uint32_t setupflags = 0;     // word 0 of the player's set-up
    float position[3] = {0, 0, 0};    // x, y, z in quarter inches
    std::int32_t identifier = 0;      // roster identifier (events 44, 107)
    std::int32_t controllerslot = -1; // controller slot 0..11 (side x 6 + position), -1 none
    std::int32_t injuryresult = 0;
    std::int32_t injuryoutcome = 0;
    std::uint8_t attackdirection = 0; // copy of the team's Coach::AttackDirection
    std::uint8_t faceoffrole = 0;     // 0 none, 1-2 centre, 3-6 other skaters
    std::uint8_t faceoffmode = 0;
    std::uint8_t faceoffflags = 0; // 0x40: busy with a face-off animation
    std::uint8_t lock = 0;         // face-off lock: bit 0 human, bit 1 computer
    std::uint8_t statusByte = 0;   // copied into the injury event
    std::int32_t aifield = 0;      // AI action: 6 released from the face-off, 10 lost the draw
    std::int32_t recovery = 0;     // recovery ticks after a foul
    std::int32_t penaltycount = 0; // calls against him in this game
    std::int32_t rolestate = 0;    // 3 leave the play
    std::uint8_t rolepending = 0;
    std::int32_t injurytimer = 0;        // counted down every 10 clock seconds
    std::int32_t injurylocation = 0;     // 1..17
    float speed = 0;                     // quarter inches per tick
    std::int32_t fightcount = 0;         // fights in this game
    std::int32_t fightoutcome = 0;       // after a fight: 8 won, 2 lost, 4 draw
    std::uint8_t rostershootingside = 0; // the same flag as the roster gives it
    std::uint8_t fightlock = 0;          // AI locked for a fight
    std::uint8_t humancontrol = 0;       // the AI follows a human controller
    std::uint8_t switched = 0;           // marked as switched to a controller
    std::uint8_t busy = 0;               // in an action that must not be interrupted
    std::int32_t humangoalie = 0;        // a goalie's human-goalie word
    std::int32_t behaviourstate = 0;
    float gauge = 0;       // the indicator gauge, 0..1
    float puckcontrol = 0; // the puck-control meter of a carrier
    // Not read by the reception: the doubling bit of its meter is the role's
    // zone flag 0x1000 (CPlayerRole::zoneFlags).
    std::uint32_t classflags = 0;
    float skate[2][3] = {}; // world positions of the skate bones 5 and 6
    float heading = 0;      // radians in [0, 2pi)
    std::uint32_t behaviourflags = 0;
    std::uint8_t rosterbyte2 = 0; // byte 2 of the roster entry (the set-up record)
    std::int32_t animrequest = 0; // a value of the current animation request

    // A new game's record for handle h: cleared, linked to its teams and
    // statistics, fresh (energy 4096), status 1, hand and size from the
    // set-up. The actor and role links are the AI's (AI_BindSkaterLinks).
    void Init(int h);
    // The links among the records only: handle, team, coaches, line-ups,
    // statistics, field table.
    void BindRecordLinks(int h);

    // The current rating (the base one with useBase), and times 0.01.
    void SetEnergy(std::int32_t v) { energy = v < 0 ? 0 : v > 4096 ? 4096 : v; }
    // Wide: a restored snapshot can hold any energy.
    void AddEnergy(std::int32_t d) {
        const std::int64_t v = std::int64_t{energy} + d;
        energy = v < 0 ? 0 : v > 4096 ? 4096 : static_cast<std::int32_t>(v);
    }
    static int GetRating(const Skater* s, int index, int useBase);
    static float GetRatingScaled(const Skater* s, int index, int useBase);
    // An elite player by the sum of four of his base ratings (a goalie's differ).
    static bool IsElite(const Skater* s);
    static bool HasModifier(const Skater* s, int index);
    // Sets (replace) or adds to modifier index, then recomputes the ratings.
    static void SetModifier(Skater* s, int index, int value, int replace);
};

// Every player's 17 ratings from his set-up record (each field + 50),
// current = base, modifiers cleared; then both coaches' team modifier
// bytes are cleared.
void SKATER_LoadRatings();
// One player's ratings from a set-up record's words 0..5; goalie selects the
// goalie layout.
void SKATER_LoadRatingsFrom(Skater* s, const std::uint32_t w[6], bool goalie);
// current = base + the team's and the modifiers' weighted parts, clamped to
// 50..100.
void SKATER_RecomputeRatings(Skater* s);
// Word 0 of a player's set-up record (bits 0-9 and 10-19 his physique, the
// latter his weight in pounds) for handles 0..39; 0 for anyone else.
std::uint32_t SKATER_SetupWord0(std::int32_t handle);

// The field tables of the records as the snapshot walks them.
const FieldTable& SKATER_FieldTable();
const FieldTable& COACH_FieldTable();
const FieldTable& TEAMLINEUP_FieldTable();

// The puck record: owner handle, -1 loose.
struct tPuck {
    std::int32_t owner = -1;
    std::int32_t outofplay = 0; // ticks; 1000 at a dead puck
    std::uint8_t visible = 1;
    float position[3] = {0, 0, 0}; // x, y, z in quarter inches
    float velocity[3] = {0, 0, 0}; // quarter inches per tick
    std::int32_t tickcounter = 0;  // ticks of the current puck phase
    std::int32_t state = 0; // 3 pass, 4 received, 5 shot, 6 released after a reception, 0 other
    std::int32_t previousstate = 0;
    std::uint8_t breakaway = 0;
    float speed = 0; // quarter inches per tick
};

// The nets (handles 44 and 45).
struct tNet {
    float position[3] = {0, 0, 0};
};

// The referee's part in a stoppage that the match flow reads (his whistle
// flag and state are his actor's and role record's, cmn/ai/team/referee.h).
struct tReferee {
    std::uint8_t takepuck = 0; // set for stoppage reason 10
    std::int32_t delay = 0;    // ticks, read by the puck drop
    float hand[3] = {0, 0, 0}; // the dropping hand's position, quarter inches
};

// The goalie's possession: ticks held and the tuning limit.
struct GoalieHold {
    std::int32_t counter = 0;
    std::int32_t limit = 0;
};

// The AI tuning record: 400 32-bit slots, floats unless marked, each at the
// position (word index) by which the AI code knows it. Named slots are the
// ones read by name; any slot can be read by position (F, I). AITUNE_Init
// (cmn/ai/core/aituning.h) fills it from the gameplay settings; a default
// record holds only the values the match flow reads.
constexpr int AITUNE_WORDS = 400;
struct AITuning {
    std::uint32_t w0 = 0;
    float burst = 0;                       // 1: BurstPercent slider, the sprint factor's base
    float gameSpeed = 0;                   // 2: GameSpeed slider
    float baseTopSpeed = 0;                // 3: top speed of a 0 speed rating
    float topSpeedRange = 0;               // 4: top speed added by a full speed rating
    float baseAcceleration = 0;            // 5
    float accelerationRange = 0;           // 6: Acceleration slider
    float fixed7[3] = {};                  // 7..9
    float minEnergyFraction = 0;           // 10: speed and push kept at no energy
    float sprintAcceleration = 0;          // 11: acceleration factor of a sprint
    float steerDegrees = 0;                // 12: turn per tick of a steered animation
    float fixed13[4] = {};                 // 13..16
    float sideBoardFeet = 0;               // 17: default margin of the side boards
    float endBoardFeet = 0;                // 18: default margin of the end boards
    float fixed19[4] = {};                 // 19..22
    std::int32_t goaldelay = 90;           // 23: ticks of the stoppage after a goal
    std::int32_t stoppagedelay = 60;       // 24: ticks of any other stoppage
    std::int32_t stoppageitems = 0;        // 25: stoppage-information overlay items
    float stoppageposition[3] = {0, 0, 0}; // 26..28
    float goallinez = 4272;                // 29: z of the goal line at positive z
    float defensivegap = 0;                // 30: feet
    float pursuitfeet = 22.0f;          // 31: loose-puck pursuit radius, feet (x 48 quarter inches)
    float foulstep = 0;                 // 32: call threshold step per Penalties level
    float foulbase = 0;                 // 33: call threshold base
    float stanceleadtime = 0;           // 34: frames before a stance's end at which the next starts
    std::int32_t goaliefightchance = 0; // 35: of 100
    std::int32_t instigatorchance = 0;  // 36: of 100
    std::int32_t instigatorticks = 0;   // 37: possession ticks before an instigator can be named
    std::int32_t skill38[2] = {};       // 38, 39: skill integers
    std::int32_t punchguard = 0;        // 40: frames a repeated punch input is dropped
    std::int32_t goalieholdlimit = 0;   // 41: ticks a goalie may hold the puck
    std::uint32_t w42[2] = {};
    float teamSpeedValue[2] = {};    // 44, 45: each side's speed value
    std::int32_t rushtime = 0;       // 46: ticks of a rush
    std::int32_t cpulinechanges = 0; // 47: switch: the computer changes lines
    std::int32_t fatigue = 0;        // 48: switch: skaters tire
    // 49..60: three shot lines of (speed, factor, reference, divisor).
    float shotlines[3][4] = {};
    // 61..64: radii of the opponent octant masks, feet (x 48 quarter inches).
    float skaterNearFeet = 0;
    float skaterFarFeet = 0;
    float goalieNearFeet = 0;
    float goalieFarFeet = 0;
    std::uint32_t w65[28] = {};
    std::int32_t glassbreak = 0; // 93: GlassBreak slider, integer percent
    std::uint32_t w94 = 0;
    float hitstickeffect = 0; // 95: HitstickEffect slider
    std::uint32_t w96[18] = {};
    float hitpower = 0; // 114: HitPower slider
    std::uint32_t w115[11] = {};
    float PairLeadTime = 0;        // 126: ticks
    float PairBoardMargin = 0;     // 127: feet
    std::int32_t fightpunch = 0;   // 128: the fight AI's chances, of 1600
    std::int32_t fightdefence = 0; // 129
    std::int32_t fightcounter = 0; // 130
    std::uint32_t w131[12] = {};
    std::int32_t skill143 = 0; // 143, 144: skill integers
    std::int32_t skill144 = 0;
    float shotpower = 0; // 145: ShotPower slider
    std::uint32_t w146[14] = {};
    float skill160[5] = {}; // 160..164: skill values
    std::uint32_t w165[4] = {};
    std::int32_t aggression = 0; // 169: Aggression slider, 0..7
    std::uint32_t w170[5] = {};
    std::int32_t shotaccuracy = 0; // 175: ShotAccuracy slider
    float shotblocking = 0;        // 176: ShotBlocking slider
    std::int32_t fatiguerate = 0;  // 177: Fatigue slider
    std::int32_t recoveryrate = 0; // 178: FatigueRecovery slider
    std::uint32_t w179[3] = {};
    float TumbleSpeedLimit = 0; // 182
    std::uint32_t w183[2] = {};
    float softdumpspeed = 0;  // 185: SoftDumpSpeed slider
    float dumpspeed = 0;      // 186: DumpSpeed slider
    float softdumpheight = 0; // 187: SoftDumpHeight slider
    float dumpheight = 0;     // 188: DumpHeight slider
    std::uint32_t w189 = 0;
    float dumpheight2 = 0;           // 190: DumpHeight slider again
    std::int32_t oneTimerWindow = 0; // 191: ticks
    std::uint32_t w192 = 0;
    float puckcontrol = 0;       // 193: PuckControl slider, base of a receiver's puck-control meter
    std::int32_t passassist = 0; // 194: PassAssist slider
    std::uint32_t w195[5] = {};
    float passspeed = 0; // 200: PassSpeed slider
    std::uint32_t w201 = 0;
    float saucerpassspeed = 0; // 202: SaucerPassSpeed slider
    std::uint32_t w203[17] = {};
    std::uint32_t injurychance =
        0;                     // 220: InjuriesLevel slider; lower 16 bits: the injury roll's range
    float PuckFallRate = 0;    // 221
    float GlassBreakSpeed = 0; // 222
    std::int32_t GlassBreakChance = 0; // 223: integer percent
    float LobMaxRise = 0;              // 224
    float IceFriction = 0;             // 225
    float IceRestitution = 0;          // 226
    float BoardRestitution = 0;        // 227
    std::uint32_t w228 = 0;
    float BoardFriction = 0;     // 229
    float BodyRestitution = 0;   // 230
    float puckReachFeet = 22.0f; // 231: a skater reaches for the puck inside this, feet (x 48)
    std::uint32_t w232 = 0;
    float StickReachHeight = 0;  // 233
    float HandReach = 0;         // 234
    float StickReach = 0;        // 235
    float SureControlSpeed = 0;  // 236
    float MaxControlSpeed = 0;   // 237
    float controlchance[4] = {}; // 238..241: AITUNE_GetControlChance
    float ReceptionSlack = 0;    // 242: ticks
    float PickupSpeedMargin = 0; // 243
    std::uint32_t w244 = 0;
    float ControlRatingFloor = 0; // 245
    float ControlTeamWeight = 0;  // 246
    float passinterceptions = 0;  // 247: PassInterceptions slider
    std::uint32_t w248[2] = {};
    float pokeeffect[2] = {}; // 250, 251: PokeEffect slider
    std::uint32_t w252[7] = {};
    float ReboundControlScale = 0; // 259
    std::uint32_t w260[2] = {};
    float BodyMaxSpeed = 0; // 262
    float BodyMaxRise = 0;  // 263
    std::uint32_t w264 = 0;
    float ReboundSpeedFactor = 0; // 265
    std::uint32_t w266[18] = {};
    // 284..307: the team pairs (person value, other value).
    std::int32_t teamint[2] = {};
    float teamaggression[2] = {};
    float teamsavefactor[2] = {};
    float teaminterception[2] = {};
    float teamburst[2] = {};
    float teamvalueb[2] = {};
    float teamvaluec[2] = {};
    float teamvalued[2] = {};
    float teamvaluee[2] = {};
    float teamvaluef[2] = {};
    float teamvalueg[2] = {};
    float teamvalueh[2] = {};
    std::uint32_t w308[16] = {};
    float defendNetFeet = 0; // 324
    std::uint32_t w325[21] = {};
    // The puck-control meter's values (346, 353..358, 361..369) are part of
    // the default record: the meter reads them in every match.
    std::int32_t lostPickupDelay = 7; // 346: ticks before a player who lost the puck may take it
    float stoppageEndTime = 0;        // 347: frames
    std::uint32_t w348[3] = {};
    float skill351[2] = {};      // 351, 352: skill values
    float hitAmount4 = 1.1f;     // 353: meter taken by hit kind 4
    float hitAmount5 = 0.3f;     // 354: meter taken by hit kinds 5..9
    float hitAmount6 = 0.92f;    // 355
    float hitAmount7 = 0.15f;    // 356
    float hitAmount8 = 0.95f;    // 357
    float hitAmount9 = 0.15f;    // 358
    float puckcontrol2 = 0;      // 359: PuckControl slider
    float skill360 = 0;          // 360: skill value
    float hitAmount3 = 0.8f;     // 361: meter taken by hit kind 3
    float hitAmount2 = 0.48f;    // 362: meter taken by hit kind 2
    float hitAmount10 = 0.1f;    // 363: meter taken by hit kind 10
    float receptionBase = 0.3f;  // 364: meter on receiving the puck
    float fullMeter = 1.0f;      // 365
    float pressureOuter = 17.0f; // 366: feet; opponents inside drain the meter
    float pressureInner = 1.0f;  // 367: feet; full drain inside
    float pressureDrain = 0.03f; // 368: per tick at full pressure
    float meterRefill = 0.023f;  // 369: per tick, times the handling rating
    std::uint32_t w370[2] = {};
    float GoalieStealRadius = 0; // 372
    std::uint32_t w373[2] = {};
    float stoppageDriveMargin = 0; // 375
    float stoppageSlowdown = 0;    // 376: per tick
    std::uint32_t w377[4] = {};
    float hitdifficulty = 0; // 381: HitDifficulty slider
    std::uint32_t w382[6] = {};
    float actionEndTime = 0; // 388: frames
    std::uint32_t w389[3] = {};
    std::int32_t counters[4] = {}; // 392..395: the coach AI's counters
    float teamSpeed[2] = {};       // 396, 397: each team's speed multiplier A
    float teamSave[2] = {};        // 398, 399: each team's save-factor multiplier B

    // The slot at a position as a float or an integer; 0 outside the record.
    float F(int position) const;
    std::int32_t I(int position) const;
};

// The practice state (20 bytes, saved with every snapshot). Codes are the
// practice commands that write the fields.
struct CPracticeState {
    std::uint8_t practice[2] = {0, 0};    // per team (code 16)
    std::uint8_t shorthanded[2] = {0, 0}; // per team (code 12)
    std::int32_t counter[2] = {0, 0};     // per team (code 11)
    std::uint8_t unused12[4] = {};        // kept by the reset
    std::uint8_t clockhold = 0;           // 1650 ticks per clock second while set (code 13)
    // Goal-watch flag (code 15) and goal-scored flag; both set end the match.
    std::uint8_t hold[2] = {0, 0};
    std::uint8_t unused19 = 0;
    // A new game and a restart clear everything but bytes 12-15.
    void Reset() {
        std::uint8_t keep[4];
        for (int i = 0; i < 4; ++i)
            keep[i] = unused12[i];
        *this = CPracticeState();
        for (int i = 0; i < 4; ++i)
            unused12[i] = keep[i];
    }
};
static_assert(sizeof(CPracticeState) == 20);
static_assert(offsetof(CPracticeState, counter) == 4);
static_assert(offsetof(CPracticeState, clockhold) == 16);

// Goalies are players 18 and 19 of each team.
inline bool AI_IsGoalie(const Skater* s) {
    return s && s->handle < 40 && s->handle % 20 >= 18;
}
// A rink point read in a team's attack frame, where z grows toward the net the
// team attacks: direction 1 reads (x, z) as (-x, z), direction 0 as (x, -z).
inline void AI_ToAttackFrame(int direction, float x, float z, float* fx, float* fz) {
    *fx = direction ? -x : x;
    *fz = direction ? z : -z;
}
// True when more than 13 of the team's 20 players are neither in the penalty
// box nor out of the game.
bool AI_IsTeamAvailable(int team);
// Marks the player's role to leave the play at the next chance.
void AI_MarkLeavePlay(Skater* s);

Coach* COACH_Get(int side); // 0 or 1; null otherwise
tNet* NET_Get(int handle);  // 44 or 45; null otherwise
tReferee& REFEREE_Get();
GoalieHold& GOALIEHOLD_Get();
// The player's attack-direction flag, and its refresh from the teams' when
// the ends switch.
int SKATER_AttackDirection(const Skater* s);
void AI_RefreshAttackDirections();
// (x, z) of the skater in his own team's attack frame, or in the other team's.
void SKATER_FramePosition(const Skater* s, bool ownframe, float* x, float* z);
// Squared distance on the ice plane.
float AIUTIL_DistSq(const float* a, const float* b);
// The skater records and the puck, which the tick looks up thousands of
// times: inline, over the records airecords.cpp keeps.
namespace airecords_tables {
extern Skater skaters[AI_SKATER_HANDLES];
extern tPuck puck;
extern bool puckExists;
} // namespace airecords_tables
inline Skater* SKATER_Get(int handle) { // 0..40; null otherwise
    return handle >= 0 && handle < AI_SKATER_HANDLES ? &airecords_tables::skaters[handle] : nullptr;
}
inline tPuck* PUCK_Get() { // null when no puck exists
    return airecords_tables::puckExists ? &airecords_tables::puck : nullptr;
}
void PUCK_Create(bool exists);
AITuning& AI_GetTuning();
CPracticeState& PRACTICE_Get();
// At gameplay start: both teams' coach and line-up records made afresh.
void COACH_CreateAll();
// At the match's end: the puck, nets, goalie hold, tuning, practice and
// referee records as the process started with them (gameplay start makes
// only the skaters', coaches' and line-ups' afresh), so a next match starts
// as the first did. The nets stand nowhere until a match start places them.
void AI_ReleaseRecords();
// The records above and the skaters', coaches' and line-ups' back to their
// initial values (the whole match world is reset by AI_ResetWorld,
// cmn/ai/match/matchworld.h).
void AI_ResetRecords();

// Squared distance on the ice plane (x and z); 0 for the same record.
float AIUTIL_DistSq(const Skater* a, const Skater* b);
inline bool SKATER_IsGoalie(std::int32_t handle) {
    return handle >= 0 && handle % AI_SKATERS_PER_TEAM >= 18;
}
// Both teams may dress the same number of skaters.
bool AI_IsEvenStrength();
