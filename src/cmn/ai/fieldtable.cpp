/*
 * Turns a stored skater handle into its record, passing -1 quietly as "no skater" and reporting
 * other out-of-range values.
 */
#include "cmn/ai/fieldtable.h"

#include "cmn/ai/airecords.h"
#include "lib/platform/core/print.h"

Skater* HandleToSkaterPtr(std::int32_t handle) {
    if (handle == -1)
        return nullptr;
    if (handle < 0 || handle >= AI_SKATER_HANDLES) {
        PRINT(PRINT_ALERT, "HandleToSkaterPtr: Error, handle = %d\n", handle);
        return nullptr;
    }
    return SKATER_Get(handle);
}
