#include "cmn/leaguelogic/leaguetuning.h"

#include <cctype>
#include <cstring>

TuneUpgradeEffects TUNE_upgradeEffects = {};
TuneMoraleModel TUNE_moraleModel = {};

void TUNE_ResetTables() {
    TUNE_upgradeEffects = {};
    TUNE_moraleModel = {};
}

namespace {
std::size_t KeyLength(const char* text) {
    std::size_t n = std::strlen(text);
    return n > 0 && text[n - 1] == ':' ? n - 1 : n;
}
} // namespace

bool TUNE_KeyMatches(const char* word, const char* key) {
    if (!word || !key)
        return false;
    const std::size_t n = KeyLength(word);
    if (n != KeyLength(key))
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(word[i])) !=
            std::tolower(static_cast<unsigned char>(key[i])))
            return false;
    return true;
}
