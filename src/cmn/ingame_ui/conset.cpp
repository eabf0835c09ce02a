#include "cmn/ingame_ui/conset.h"

#include "cmn/gameinterface/gamedata.h"
#include "cmn/ingame_ui/gameinput.h"
#include "lib/platform/core/lebytes.h"

#include <cstddef>
#include <cstring>

// The set-up holds the record as three neighbouring fields.
static_assert(offsetof(GameData, activeControllers) + 4 - offsetof(GameData, slotFlags) == 28);

ConsetAssignment CONSET_CopyLive() {
    ConsetAssignment work{};
    std::memcpy(work.profile, g_GameData.slotFlags, sizeof work.profile);
    std::memcpy(work.session, g_GameData.slotBytes, sizeof work.session);
    work.flags = g_GameData.activeControllers;
    return work;
}

void CONSET_Encode(const ConsetAssignment& work, std::uint8_t (&bytes)[28]) {
    std::memcpy(bytes, work.profile, 12);
    std::memcpy(bytes + 12, work.session, 12);
    LE_store32(bytes + 24, work.flags);
}

std::int32_t CONSET_PostChanges(const ConsetAssignment& work) {
    std::uint8_t now[28], live[28];
    CONSET_Encode(work, now);
    CONSET_Encode(CONSET_CopyLive(), live);
    if (std::memcmp(now, live, sizeof now) == 0)
        return 0;
    return GMENU_PostCommand(0, 23, now, sizeof now) > 0 ? 1 : 0;
}
