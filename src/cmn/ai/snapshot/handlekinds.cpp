/*
 * Tells the field tables how to turn a stored handle back into a pointer, kind by kind. Each kind
 * gets a handle count and a lookup function, and one shared resolver object sends skater handles
 * through HandleToSkaterPtr instead of the table. CMilestone installs all this before it registers
 * its records.
 */
#include "cmn/ai/snapshot/handlekinds.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/fieldtable.h"

namespace {

void* TeamObject(int side) {
    return COACH_Get(side);
}
void* LineupObject(int side) {
    return TEAMLINEUP_Get(side);
}
void* AIObjectObject(int handle) {
    return AI_GetObject(handle);
}
void* SkaterObject(int handle) {
    return SKATER_Get(handle);
}

// The kind table, with skater handles checked and reported on the way back.
class CAIHandleResolver : public CFieldKindResolver {
public:
    void* ToPointer(std::uint32_t kind, std::int32_t handle) override {
        // Only the low byte of the kind names it, so the higher bits are masked off before the
        // comparison.
        if ((kind & 0xFF) == FIELD_SKATER)
            return HandleToSkaterPtr(handle);
        return CFieldKindResolver::ToPointer(kind, handle);
    }
    void OnBadHandle(std::uint32_t kind, std::int32_t handle) override {
        if ((kind & 0xFF) == FIELD_SKATER)
            HandleToSkaterPtr(handle); // reports it
    }
};

CAIHandleResolver s_resolver;

} // namespace

void FIELDTABLE_InstallHandleKinds() {
    FIELDTABLE_SetHandleKind(FIELD_TEAM, {2, TeamObject});
    FIELDTABLE_SetHandleKind(FIELD_LINEUP, {2, LineupObject});
    FIELDTABLE_SetHandleKind(FIELD_ACTORREC, {AI_SKATER_HANDLES, SkaterObject});
    FIELDTABLE_SetHandleKind(FIELD_SKATER, {AI_SKATER_HANDLES, SkaterObject});
    FIELDTABLE_SetHandleKind(FIELD_AIOBJECT, {AI_HANDLES, AIObjectObject});
    FIELDTABLE_SetHandleResolver(&s_resolver);
}
