// The game's name resolver of shape files: the collision material table,
// the collision part table and the bone names of the registered player
// skeleton.
#pragma once

#include "lib/geomlib/contact.h"

namespace GEOMLIB {

inline constexpr int kMaterialCount = 27;
inline constexpr int kPartCount = 41;

// The 27 collision materials in table order ("test" first).
const CMaterial* CollisionMaterials();

struct CollisionPart {
    const char* name;
    int id;
};
// The 41 collision parts in search order.
const CollisionPart* CollisionParts();

// Bone names of the player skeleton. The animation runtime sits above this
// library, so it installs its skeleton's lookup at start-up; until then the
// installed lookup knows no bone.
class IBoneLookup {
public:
    virtual ~IBoneLookup() = default;
    // The bone's index, or a negative number when the skeleton lacks it.
    virtual int FindBone(const char* name) const = 0;
};
void SetBoneLookup(const IBoneLookup* lookup); // null: the default that knows none
const IBoneLookup& BoneLookup();

} // namespace GEOMLIB

// Kind 0: bone name to bone index (success when 0 or more); kind 1: material
// name to record, "test" when unknown (always succeeds); kind 2: part name to
// part id (-1 and failure when unknown). Names compare exactly.
bool BODYCOLL_ResolveName(int kind, const char* name, int* number,
                          const GEOMLIB::CMaterial** material);
