// The choreography records: how every actor of the match stands and
// animates in one recorded tick, packed into one variable-length record that
// the replay buffers and saved highlights keep (a stored format: every entry
// little-endian and 4-byte aligned, actors in ascending handle order, absent
// actors simply missing, the crowd actor never recorded).
//
// Entry types: 3 animated actor, 2 actor off the ice, 7 net, 5 puck (always
// followed by its contact entry 6), 8 bone entry (after a type 3 whose
// "no bone" bit is clear), 1 end of record.
#pragma once

#include <cstdint>

constexpr int CHOREO_HANDLES = 47;
constexpr int CHOREO_MAX_LAYERS = 4;
constexpr std::int32_t CHOREO_ANIMATED_SIZE = 24;
constexpr std::int32_t CHOREO_LAYER_SIZE = 12;
constexpr std::int32_t CHOREO_BONE_SIZE = 36;
constexpr std::int32_t CHOREO_OFFICE_SIZE = 8;
constexpr std::int32_t CHOREO_NET_SIZE = 12;
constexpr std::int32_t CHOREO_PUCK_SIZE = 16;
constexpr std::int32_t CHOREO_CONTACT_SIZE = 12;
constexpr std::int32_t CHOREO_END_SIZE = 8;
// The longest record: 43 animated actors with four layers and a bone entry
// each, the two nets, the puck with its contact, the end.
constexpr std::int32_t CHOREO_MAX_RECORD =
    43 * (CHOREO_ANIMATED_SIZE + CHOREO_MAX_LAYERS * CHOREO_LAYER_SIZE + CHOREO_BONE_SIZE) +
    2 * CHOREO_NET_SIZE + CHOREO_PUCK_SIZE + CHOREO_CONTACT_SIZE + CHOREO_END_SIZE;

enum ChoreoType : std::uint8_t {
    CHOREO_NONE = 0,
    CHOREO_END = 1,
    CHOREO_OFFICE = 2,
    CHOREO_ANIMATED = 3,
    CHOREO_PUCK = 5,
    CHOREO_CONTACT = 6,
    CHOREO_NET = 7,
    CHOREO_BONE = 8,
};

// One running animation request: the base request of an animated actor or
// one of its layers. Frames and speeds as the controller keeps them.
struct ChoreoRequest {
    std::int32_t anim = 0; // 12 bits
    float length = 0;      // frames, 10 bits
    float frame = 0;       // current frame, kept in 1/256 steps, 18 bits
    float speed = 0;       // 16.16 fixed point; 0 when held still
    float blendLength = 0; // layers only: frames, 6 bits
    float blendWeight = 0; // layers only: 0..1 in 1/255 steps
    bool mirrored = false; // base only
    bool looping = false;
    bool held = false;
};

// One actor's entry as recorded (the fields its type carries).
struct ChoreoEntry {
    ChoreoType type = CHOREO_NONE;
    float x = 0, z = 0; // rounded to whole units in the record
    float facing = 0;   // radians; 1024 steps a turn in the record
    // Animated (3) and off the ice (2): the animation controller's mode.
    std::int32_t ctrlMode = 0;
    // Animated.
    ChoreoRequest base;
    std::int32_t layerCount = 0;
    ChoreoRequest layers[CHOREO_MAX_LAYERS];
    bool partMirrored = false;
    bool hasBone = false;
    float boneRotation[4] = {0, 0, 0, 1};
    float boneTranslation[3] = {0, 0, 0};
    // Off the ice: the per-player flag is clear; the bench on the x <= 0 side.
    bool flagClear = false;
    bool negativeSide = false;
    // Puck.
    bool visible = false;
    float height = 0;
    float orientation[4] = {0, 0, 0, 1}; // x, y, z, w in 1/127 steps
    float contactWeight = 0;             // 1/127 steps
    float contact[3] = {0, 0, 0};        // rounded to whole units
};

struct ChoreoFrame {
    ChoreoEntry actor[CHOREO_HANDLES];
};

// Rounds the way the record does: 0.499999 away from zero, then truncated.
std::int32_t CHOREO_Round(float x);
// A facing in radians as the record's 10-bit code (a turn is 1024).
std::uint32_t CHOREO_FacingCode(float facing);

// Packs a frame into a record: its length, end entry included; -1 when it
// does not fit in capacity (nothing usable is written then). Entries of the
// crowd actor and of types that do not belong to a handle are left out.
std::int32_t CHOREO_Encode(const ChoreoFrame& frame, std::uint8_t* out, std::int32_t capacity);
// Reads a record back; false for a damaged one (an entry cut short, an
// unknown type, handles out of order or out of range, no end entry), and
// `frame` is then empty.
bool CHOREO_Decode(const std::uint8_t* data, std::int32_t size, ChoreoFrame* frame);

// The live match as a frame: every actor's position, facing and animation
// requests, the nets and the puck. Reads the simulation and changes nothing.
void CHOREO_Capture(ChoreoFrame* frame);
// The record callback: the tick's record into out; its size, -1 when it does
// not fit.
std::int32_t CHOREO_RecordFrame(std::uint8_t* out, std::int32_t capacity);
