/*
 * Resolves names to bone numbers, materials or part ids for BODYCOLL_ResolveName. Materials and
 * parts are found by a linear, case-sensitive search of two constant tables, while bones are asked
 * of a lookup installed from outside. That lookup is a shared pointer that starts at a default
 * which finds nothing, so SetBoneLookup must be called before a bone name can resolve.
 */
#include "lib/geomlib/resolver.h"

#include <cstring>

namespace GEOMLIB {

namespace {

// Entry 0 is also the answer for unknown names, so it must stay first.
const CMaterial g_materials[kMaterialCount] = {
    {"test", 0.05f, 0.02f},        {"Skate", 0.05f, 0.25f},      {"Helmet", 0.05f, 0.3f},
    {"Cage", 0.05f, 0.2f},         {"HardPadding", 0.2f, 0.45f}, {"MediumPadding", 0.3f, 0.35f},
    {"SoftPadding", 0.4f, 0.25f},  {"Trapper", 0.25f, 0.07f},    {"Blocker", 0.1f, 0.25f},
    {"GStickShaft", 0.15f, 0.25f}, {"GStickBlade", 0.3f, 0.25f}, {"GStickPaddle", 0.15f, 0.25f},
    {"ThighPad", 0.15f, 0.1f},     {"KneePad", 0.15f, 0.15f},    {"LegPad", 0.15f, 0.2f},
    {"FootPad", 0.15f, 0.25f},     {"GPants", 0.15f, 0.08f},     {"Glove", 0.375f, 0.07f},
    {"PStickShaft", 0.15f, 0.35f}, {"PStickBlade", 0.3f, 0.3f},  {"Puck", 1.0f, 1.0f},
    {"Ice", 0.316f, 0.5f},         {"Glass", 0.1f, 0.8f},        {"Boards", 0.1f, 0.8f},
    {"NetBar", 0.1f, 0.35f},       {"NetMesh", 0.3f, 0.06f},     {"NetBottom", 0.1f, 0.1f},
};

// Ids are neither row numbers nor unique: "_mask" and "_cage" share 1, both posts share 35, and
// "_trapBack" (33) precedes "_trapPalm" (32).
const CollisionPart g_parts[kPartCount] = {
    {"_helmet", 0},      {"_mask", 1},          {"_cage", 1},        {"_chest", 2},
    {"_stomach", 3},     {"_hips", 4},          {"_lUpArm", 5},      {"_rUpArm", 6},
    {"_lLoArm", 7},      {"_rLoArm", 8},        {"_lUpLeg", 9},      {"_rUpLeg", 10},
    {"_lLoLeg", 11},     {"_rLoLeg", 12},       {"_lPadTop", 13},    {"_rPadTop", 14},
    {"_lPadKnee", 15},   {"_rPadKnee", 16},     {"_lPadShin", 17},   {"_rPadShin", 18},
    {"_lPadFoot", 19},   {"_rPadFoot", 20},     {"_lBlade", 21},     {"_rBlade", 22},
    {"_lSkate", 23},     {"_rSkate", 24},       {"_stickShaft", 25}, {"_stickPaddle", 26},
    {"_stickBlade", 27}, {"_BlockerGlove", 28}, {"_Blocker", 29},    {"_BlockerLip", 30},
    {"_trapWrist", 31},  {"_trapBack", 33},     {"_trapPalm", 32},   {"_trapMesh", 34},
    {"_leftpost", 35},   {"_rightpost", 35},    {"_crossbar", 36},   {"_insidenet", 37},
    {"_outsidenet", 38},
};

class NoBones final : public IBoneLookup {
public:
    int FindBone(const char*) const override { return -1; }
};

const NoBones g_noBones;
const IBoneLookup* g_bones = &g_noBones;

} // namespace

const CMaterial* CollisionMaterials() {
    return g_materials;
}

const CollisionPart* CollisionParts() {
    return g_parts;
}

// Only the pointer is kept, so the lookup must outlive its use here; null restores the default,
// which keeps BoneLookup's reference valid.
void SetBoneLookup(const IBoneLookup* lookup) {
    g_bones = lookup ? lookup : &g_noBones;
}

const IBoneLookup& BoneLookup() {
    return *g_bones;
}

} // namespace GEOMLIB

// Either output may be null. Kinds 0 and 2 write only number, kind 1 only material, and an unknown
// kind writes nothing and fails.
bool BODYCOLL_ResolveName(int kind, const char* name, int* number,
                          const GEOMLIB::CMaterial** material) {
    using namespace GEOMLIB;
    if (!name)
        name = "";
    switch (kind) {
    case 0: {
        const int bone = BoneLookup().FindBone(name);
        if (number)
            *number = bone;
        return bone >= 0;
    }
    case 1: {
        // An unknown material still succeeds, with entry 0, so the result cannot reveal a misspelt
        // name.
        const CMaterial* found = &g_materials[0];
        for (const CMaterial& m : g_materials)
            if (std::strcmp(m.name, name) == 0) {
                found = &m;
                break;
            }
        if (material)
            *material = found;
        return true;
    }
    case 2:
        // Set before the search so that a failed one leaves -1, not the caller's old value.
        if (number)
            *number = -1;
        for (const CollisionPart& p : g_parts)
            if (std::strcmp(p.name, name) == 0) {
                if (number)
                    *number = p.id;
                return true;
            }
        return false;
    default:
        return false;
    }
}
