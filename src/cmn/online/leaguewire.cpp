/*
 * Checks a message's shape by its kind before its fields are read, and turns the league's rules
 * and tweaks into bytes and back. The two check functions bound the length and the pointer first,
 * so each case may then rely on both. Packed payloads are judged by the unpacked size they claim.
 * The apply function takes no length, so a rules message has to pass the server check before it
 * gets there.
 */
#include "cmn/online/leaguewire.h"

#include "cmn/league/leaguerules.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/files/pack.h"

#include <cstring>

namespace {

// The terminator has to lie inside the payload; bytes after it are allowed, and so is an empty
// name of one zero byte.
bool Name(const std::uint8_t* data, int length) {
    return length >= 1 && length <= LEAGUEWIRE_NAMEMAX &&
           std::memchr(data, 0, std::size_t(length)) != nullptr;
}

// Zero length passes as zero records, so a kind that needs at least one record tests for that
// itself.
bool Records(int length, int size, int most) {
    return length % size == 0 && length / size <= most;
}

} // namespace

std::uint32_t LEAGUEWIRE_PackedSize(const std::uint8_t* data, int length) {
    if (!data || length <= 0)
        return 0;
    return PACK_rawsize(data, std::size_t(length));
}

bool LEAGUEWIRE_CheckClientMessage(int type, const std::uint8_t* data, int length) {
    if (length < 0 || length > LEAGUEWIRE_MAXMESSAGE || (length > 0 && !data))
        return false;
    switch (type) {
    case LEAGUEMSG_JOIN:
        return Name(data, length);
    case LEAGUEMSG_RESULTSFROM:
    case LEAGUEMSG_CHECKIN:
        return length == 4;
    case LEAGUEMSG_INJURED:
    case LEAGUEMSG_GAMES:
    case LEAGUEMSG_ROSTERS:
    case LEAGUEMSG_FLAGS:
    case LEAGUEMSG_FREEAGENTS:
    case LEAGUEMSG_RULES:
    case LEAGUEMSG_LEAGUE:
        return length == 0;
    case LEAGUEMSG_UPLOAD:
        // At most 7 records fit: 7 * 8720 = 61040 bytes, while an eighth would pass 65536.
        return length > 0 && Records(length, LEAGUEWIRE_UPLOAD, LEAGUEWIRE_UPLOADSPERMESSAGE);
    case LEAGUEMSG_CHECKOUT:
        return length == 12;
    default:
        return false;
    }
}

bool LEAGUEWIRE_CheckServerMessage(int type, const std::uint8_t* data, int length) {
    const int most = type == LEAGUEMSG_FILE ? LEAGUEWIRE_MAXNODE : LEAGUEWIRE_MAXMESSAGE;
    if (length < 0 || length > most || (length > 0 && !data))
        return false;
    switch (type) {
    case LEAGUEMSG_TYPE: {
        if (length != 4)
            return false;
        const std::int32_t t = std::int32_t(LE_load32(data));
        // Accepts 10, 12, 14, 16, 18 and 20; a value with its top bit set turns negative in the
        // cast and fails the lower bound.
        return t >= 10 && t <= 20 && t % 2 == 0;
    }
    case LEAGUEMSG_NAME:
        return Name(data, length);
    case LEAGUEMSG_FILE: {
        const std::uint32_t n = LEAGUEWIRE_PackedSize(data, length);
        return n >= 4 && n <= std::uint32_t(LEAGUEWIRE_MAXLEAGUE);
    }
    case LEAGUEMSG_RESULTS: {
        if (length == 0)
            return true;
        const std::uint32_t n = LEAGUEWIRE_PackedSize(data, length);
        // Zero has to be refused by name: it means the payload is not packed, yet 0 % 2616 is 0
        // and would pass the next test. Only a message of no bytes may stand for no results.
        return n > 0 && n % LEAGUEWIRE_SUMMARY == 0 && n / LEAGUEWIRE_SUMMARY <= 200;
    }
    case LEAGUEMSG_ROSTERDATA: {
        if (length == 0)
            return true;
        const std::uint32_t n = LEAGUEWIRE_PackedSize(data, length);
        return n > 0 && n % LEAGUEWIRE_ROSTER == 0 && n / LEAGUEWIRE_ROSTER <= 50;
    }
    case LEAGUEMSG_GAMELIST:
        return Records(length, LEAGUEWIRE_GAMEENTRY, LEAGUEWIRE_GAMEENTRIES);
    case LEAGUEMSG_FREEAGENTIDS:
        return length % 4 == 0;
    case LEAGUEMSG_RULESDATA:
        return length == 137;
    case LEAGUEMSG_INJUREDDATA:
        return length % 12 == 0;
    case LEAGUEMSG_TEAMFLAGS:
        return length == LEAGUEWIRE_TEAMFLAGS;
    case LEAGUEMSG_CHECKOUTOK:
    case LEAGUEMSG_CHECKOUTREFUSED:
    case LEAGUEMSG_DONE:
    case LEAGUEMSG_MISMATCH:
        return length == 0;
    default:
        return false;
    }
}

// Word 0 of each array is not sent: rules[1] to rules[13] become out[0] to out[12]. Each value is
// cut to its low 8 bits.
void LEAGUEWIRE_PackRulesAndTweaks(std::uint8_t out[LEAGUEWIRE_RULESANDTWEAKS]) {
    std::int32_t rules[LEAGUE_RULEWORDS] = {};
    if (!CLeagueRulesReader().ReadRules(rules))
        CLeagueRulesReader().ReadDefaultRules(rules);
    for (int i = 0; i < 13; ++i)
        out[i] = std::uint8_t(rules[i + 1]);
    for (int level = 0; level < 4; ++level) {
        std::int32_t tweaks[LEAGUE_TWEAKWORDS] = {};
        if (!CLeagueTweaksReader().ReadTweaks(level, tweaks))
            CLeagueTweaksReader().ReadDefaultTweaks(level, tweaks);
        for (int i = 0; i < 31; ++i)
            out[13 + 31 * level + i] = std::uint8_t(tweaks[i + 1]);
    }
}

// Reads exactly 137 bytes in the order the pack function wrote them. Word 0 of each array stays 0,
// and values come back as 0 to 255.
void LEAGUEWIRE_ApplyRulesAndTweaks(const std::uint8_t in[LEAGUEWIRE_RULESANDTWEAKS]) {
    std::int32_t rules[LEAGUE_RULEWORDS] = {};
    for (int i = 0; i < 13; ++i)
        rules[i + 1] = in[i];
    CLeagueRulesWriter().WriteRules(rules);
    for (int level = 0; level < 4; ++level) {
        std::int32_t tweaks[LEAGUE_TWEAKWORDS] = {};
        for (int i = 0; i < 31; ++i)
            tweaks[i + 1] = in[13 + 31 * level + i];
        CLeagueTweaksWriter().WriteTweaks(level, tweaks);
    }
}
