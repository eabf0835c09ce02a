/*
 * Appends infractions to the list inside the match state's AI book, mapping each severity to a
 * single known value on the way in.
 */
#include "cmn/ai/penaltyrecords.h"

#include "cmn/ai/aibook.h"

#include <initializer_list>

int PenaltyList::Add(std::int32_t team, std::int32_t player, std::int32_t reason,
                     std::int32_t flags) {
    // A refused call returns -1, the same as a player's first record.
    if (count >= kCapacity || (team != 0 && team != 1) || player < 0 || player >= 20)
        return -1;
    int earlier = -1;
    for (int i = 0; i < count && earlier < 0; ++i)
        if (records[i].team == team && records[i].player == player)
            earlier = i;
    records[count++] = {static_cast<std::uint8_t>(team), static_cast<std::uint8_t>(player),
                        static_cast<std::uint8_t>(reason), PENALTY_MapSeverity(flags)};
    if (earlier < 0)
        ++teampenalties[team];
    return earlier;
}

PenaltyList& PENALTY_GetList() {
    return PENALTY_Book().infractions;
}

std::uint8_t PENALTY_MapSeverity(std::int32_t severity) {
    if (severity == 0)
        return 0;
    // The highest bit wins: 12 gives 8, while 1 has none of these bits and ends as 2.
    for (std::int32_t bit : {16, 8, 4, 2})
        if (severity & bit)
            return static_cast<std::uint8_t>(bit);
    return 2;
}

PenaltyBook& PENALTY_Book() {
    return AIBOOK_At<PenaltyBook, AIBOOK_PENALTY, AIBOOK_DEKE - AIBOOK_PENALTY>();
}
