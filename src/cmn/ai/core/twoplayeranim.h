// Two-player moves: the fight's calls into the AI.
#pragma once

#include "lib/platform/math/angle.h"
#include "lib/platform/math/vector.h"

#include <cstdint>

class CAIObject;

// A fighter's AI locked (on: his fight flag set) or released, his per-tick
// update, every other player leaving his action, and the fight AI's block
// flag (set by the fight AI while it holds its choices back).
void AI_FightLock(std::int32_t handle, bool on);
void AI_FightUpdate(std::int32_t handle);
void AI_OthersLeaveAction();
extern bool g_FightAIBlocked;
bool AI_IsFightBlocked();

// How a pair stands now, worked out once per query and shared by every move
// of a set.
struct TwoPlayerSituation {
    CAngle bearing{0};        // initiator's predicted place seen from the partner's
    CAngle relativeFacing{0}; // initiator facing minus partner facing
    std::int32_t handPair = 0;
    float boardDistance = 1920.0f; // partner's predicted distance from the boards
    float initiatorSpeed = 0;
    float partnerSpeed = 0;
    CAngle boardAngle{0};       // partner facing against the boards' inward normal
    std::int32_t boardKind = 0; // 1 straight, 2 corner, 4 bench stretch, 0 centre
    std::uint8_t stretch = 0;   // a long stretch of glass behind the partner
    std::int32_t sizeClass = 0; // 1 initiator bigger, 2 smaller, 0 alike
    std::uint8_t nearBoards = 0;
};

// A pair of animations two skaters play together in contact. Angles are
// radians in [0, 2 pi); positions quarter inches; times animation frames.
class CTwoPlayerMove {
public:
    std::int32_t initiatorAnim = 0;
    std::int32_t partnerAnim = 0;
    float leadFrames = 0;
    float partnerStartFrame = 0;
    float initiatorSpeed = 0; // -1 any
    float partnerSpeed = 0;   // -1 any
    std::int32_t handPair = 3;
    std::uint8_t mirrorAllowed = 1;
    float contactDistance = 0;
    float bearing = 0;
    float relativeFacing = 0;
    float facingTolerance = 0;

    virtual ~CTwoPlayerMove() = default;
    // Whether the move fits the pair; the score (lower is better) is written
    // when it fits and score is given.
    virtual bool Evaluate(const TwoPlayerSituation& s, const CAIObject* initiator,
                          const CAIObject* partner, float* score) const;
    // Per-frame additions to the partner's velocity and facing; phase 0
    // computes and stores in his control record, phase 1 hands the stored
    // value out once, other phases compute only.
    virtual CFVector3 GetPositionCorrection(std::int32_t, CAIObject*) const { return {0, 0, 0}; }
    virtual CAngle GetAngleCorrection(std::int32_t, CAIObject*) const { return CAngle(0.0f); }
    virtual float GetBoardFrame() const { return -1.0f; }
    virtual std::int32_t GetBoardMask() const { return 7; }
    virtual std::int32_t GetSizeClass() const { return -1; }
    virtual std::int32_t GetInjuryValue() const { return 0; }

    static void DescribePair(TwoPlayerSituation* s, const CAIObject* initiator,
                             const CAIObject* partner);
    // Where the initiator stands relative to the partner at contact, and his
    // facing relative to the partner's.
    void GetContactOffset(const CAIObject* initiator, const CAIObject* partner, CFVector3* offset,
                          CAngle* facing) const;

protected:
    // The hand, angle and speed part shared by every kind of move.
    bool EvaluateBase(const TwoPlayerSituation& s, const CAIObject* initiator,
                      const CAIObject* partner, float* score) const;
};

class COpenIceMove : public CTwoPlayerMove {
public:
    bool Evaluate(const TwoPlayerSituation& s, const CAIObject* initiator, const CAIObject* partner,
                  float* score) const override;
};

class CBoardMove : public CTwoPlayerMove {
public:
    float boardFrame = -1.0f;
    float partnerBoardDistance = 0;
    float boardDistance = 0;
    float boardAngle = 0;
    float partnerBoardFacing = 0;
    std::int32_t boardMask = 7;
    std::int32_t sizeClass = -1;
    std::int32_t injuryValue = 0;
    std::int32_t hitLevel = 0;
    std::int32_t lockValue = -1;

    bool Evaluate(const TwoPlayerSituation& s, const CAIObject* initiator, const CAIObject* partner,
                  float* score) const override;
    CFVector3 GetPositionCorrection(std::int32_t phase, CAIObject* actor) const override;
    CAngle GetAngleCorrection(std::int32_t phase, CAIObject* actor) const override;
    float GetBoardFrame() const override { return boardFrame; }
    std::int32_t GetBoardMask() const override { return boardMask; }
    std::int32_t GetSizeClass() const override { return sizeClass; }
    std::int32_t GetInjuryValue() const override { return injuryValue; }
};

struct CTwoPlayerMoveSet {
    std::int32_t capacity = 0;
    std::int32_t count = 0;
    CTwoPlayerMove** items = nullptr;

    explicit CTwoPlayerMoveSet(std::int32_t cap);
    ~CTwoPlayerMoveSet();
    CTwoPlayerMoveSet(const CTwoPlayerMoveSet&) = delete;
    CTwoPlayerMoveSet& operator=(const CTwoPlayerMoveSet&) = delete;
    void Add(CTwoPlayerMove* move); // ignored once full
};

// Builds the six sets (again from the defaults when called twice).
void TWOPLAYER_Init();
// Destroys the sets; the moves are static and stay.
void TWOPLAYER_Shutdown();
CTwoPlayerMoveSet* TWOPLAYER_GetCheckSet(std::int32_t k); // 0..3, else null
CTwoPlayerMoveSet* TWOPLAYER_GetLiftSet();
CTwoPlayerMoveSet* TWOPLAYER_GetOpenIceSet();
// The static rows by table: 'K' 0..35, 'L' 0..10, 'O' 0..11; null outside.
CTwoPlayerMove* TWOPLAYER_GetMove(char table, int row);
// The moves of the three tables numbered in one row (K, then L, then O), so
// that a control record names its move by a number a snapshot can hold:
// -1 for null or no table's move, and null for a number of no move.
std::int32_t TWOPLAYER_MoveIndex(const CTwoPlayerMove* move);
const CTwoPlayerMove* TWOPLAYER_MoveAt(std::int32_t index);
// The best-fitting move of the set for the pair (lowest score below 1e8,
// the earlier on a tie), or null.
CTwoPlayerMove* TWOPLAYER_FindBestMove(const CTwoPlayerMoveSet* set, const CAIObject* initiator,
                                       const CAIObject* partner);

// What the moves read of an actor: position, velocity, facing, hand and the
// render actor's body scale (1 when it has none).
CFVector3 TWOPLAYER_Velocity(const CAIObject* actor);
float TWOPLAYER_BodyScale(const CAIObject* actor);
std::int32_t TWOPLAYER_Hand(const CAIObject* actor);

// Whether a point of a straight board region (1, 3, 5, 7) lies more than 240
// inside one of that region's stretches of boards for the present rink; 0 in
// every other region.
std::uint8_t TWOPLAYER_InStretch(std::int32_t region, float x, float z);

// The speed windows of a move (-1: any speed) around the present speeds.
bool TWOPLAYER_InitiatorSpeedFits(float moveSpeed, float speed);
bool TWOPLAYER_PartnerSpeedFits(float moveSpeed, float speed);
