#include "cmn/leaguelogic/leaguetuning.h"

#include <gtest/gtest.h>

TEST(TuningKeys, CaseAndATrailingColonDoNotMatter) {
    const struct {
        const char* word;
        const char* key;
        bool match;
    } cases[] = {
        {"TeamPointsThresholds", "TeamPointsThresholds:", true},
        {"teampointsthresholds:", "TeamPointsThresholds:", true},
        {"LastSeasonModifier:", "LastSeasonModifier", true},
        {"EUROPE", "europe", true},
        {"TeamPointsThreshold", "TeamPointsThresholds:", false},
        {"TeamPointsThresholds::", "TeamPointsThresholds:", false},
        {":", "", true},
        {"Round1:", "Round2:", false},
        {nullptr, "Round1:", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TUNE_KeyMatches(c.word, c.key), c.match)
            << (c.word ? c.word : "(null)") << " / " << c.key;
}
