/*
 * Turns a line kind and slot into a byte number by adding the slot to the kind's first byte, after
 * a bounds check that guards both tables; kind 16, slot 1 gives 60 + 1 = 61.
 */
#include "cmn/league/leaguelineslots.h"

const int ROSTER_slotcount[ROSTER_LINEKINDS] = {3, 3, 3, 3, 2, 2, 2, 5, 5, 4,
                                                4, 4, 4, 3, 3, 2, 2, 5, 5};

namespace {
// First slot byte of each kind: kinds 0..14 in order, then 18, 17, 16, 15.
constexpr int kFirstByte[ROSTER_LINEKINDS] = {0,  3,  6,  9,  12, 14, 16, 18, 23, 28,
                                              32, 36, 40, 44, 47, 62, 60, 55, 50};
} // namespace

int ROSTER_SlotByte(int kind, int slot) {
    if (kind < 0 || kind >= ROSTER_LINEKINDS || slot < 0 || slot >= ROSTER_slotcount[kind])
        return -1;
    return kFirstByte[kind] + slot;
}
