#include "cmn/render_zqgl/actors/renderactor.h"
#include "cmn/replay/camdetail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

class CameraDetailTest : public ::testing::Test {
protected:
    void SetUp() override {
        CM_ResetDetail();
        // The render start-up's four features.
        const struct {
            const char* name;
            float base;
        } features[] = {{"Scratch Texture", 0.2f},
                        {"Crowd LOD", 0.2f},
                        {"Arena Reflections", 0.1f},
                        {"Glass Texture", 0.1f}};
        for (int i = 0; i < 4; ++i)
            CM_RegisterDetailFeature(features[i].name, &enable[i], features[i].base, nullptr, 0);
    }
    void TearDown() override { CM_ResetDetail(); }
    int Rank(int i) const { return CM_Detail().feature[i].rank; }
    std::int32_t enable[4] = {-1, -1, -1, -1};
};

TEST_F(CameraDetailTest, FeaturesRankByScoreAndFollowTheSettingThatApplies) {
    DetailSettings settings;
    settings.setting[2] = 150; // third: features without bit 0, in gameplay
    settings.setting[3] = 255;
    CM_SetDetailSettings(settings);
    CM_DetailForGameplay(0, 5);
    CM_RankDetail();
    EXPECT_EQ(Rank(2), 63);
    EXPECT_EQ(Rank(3), 127);
    EXPECT_EQ(Rank(0), 191);
    EXPECT_EQ(Rank(1), 255);
    EXPECT_EQ(enable[2], 1); // "Arena Reflections"
    EXPECT_EQ(enable[3], 1); // "Glass Texture"
    EXPECT_EQ(enable[0], 0); // "Scratch Texture"
    EXPECT_EQ(enable[1], 0); // "Crowd LOD"
    // A replay camera takes the fourth setting: everything on.
    CM_DetailForReplay(0);
    CM_RankDetail();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(enable[i], 1) << i;
}

TEST_F(CameraDetailTest, RegistrationClampsAndStopsAtThirtyTwo) {
    std::int32_t cells[40] = {};
    const float weights[4] = {2, -1, NAN, 0.5f};
    for (int i = 4; i < 40; ++i)
        CM_RegisterDetailFeature("extra", &cells[i], i == 4 ? NAN : 1.5f, weights, 2);
    EXPECT_EQ(CM_Detail().features, CM_MAX_DETAIL_FEATURES);
    const DetailFeature& f = CM_Detail().feature[4];
    EXPECT_EQ(f.base, 0);
    EXPECT_EQ(f.weights[0], 1);
    EXPECT_EQ(f.weights[1], 0);
    EXPECT_EQ(f.weights[2], 0);
    EXPECT_EQ(f.weights[3], 0.5f);
    // Out of the ranking (flag bit 1): the rank is the score x 255.
    CM_RankDetail();
    EXPECT_EQ(Rank(5), 255);
    EXPECT_EQ(Rank(4), 0);
    EXPECT_EQ(Rank(1), 255); // the ranked four keep their spread
}

TEST_F(CameraDetailTest, DetailWordsByCameraKind) {
    const struct {
        int kind; // 0 gameplay, 1 free, 2 replay
        int view;
        DetailSettings settings;
        std::uint32_t word;
        bool mark;
    } cases[] = {
        {0, 5, {{241, 0, 0, 0}}, 12, true},       {0, 5, {{200, 0, 0, 0}}, 8, true},
        {0, 3, {{100, 0, 151, 0}}, 0x100, true},  {0, 3, {{100, 0, 150, 0}}, 0, true},
        {0, 11, {{100, 0, 236, 0}}, 0x100, true}, {0, 7, {{100, 0, 226, 0}}, 0x100, true},
        {1, 0, {{0, 141, 0, 0}}, 15, false},      {1, 0, {{0, 20, 0, 0}}, 3, false},
        {2, 0, {{0, 201, 0, 0}}, 14, false},      {2, 0, {{0, 100, 0, 0}}, 2, false},
    };
    for (const auto& c : cases) {
        CM_SetDetailSettings(c.settings);
        CM_Emphasise(3, 1.0f);
        if (c.kind == 0)
            CM_DetailForGameplay(0, c.view);
        else if (c.kind == 1)
            CM_DetailForFreeCamera(0);
        else
            CM_DetailForReplay(0);
        EXPECT_EQ(CM_Detail().word[0], c.word) << c.kind << " " << c.view;
        EXPECT_EQ(CM_Detail().gameplayMark != 0, c.mark);
        EXPECT_EQ(CM_Detail().emphasised, 0); // row 0's change empties the list
    }
    CM_ClearDetailWord(0);
    EXPECT_EQ(CM_Detail().word[0], 0u);
    EXPECT_EQ(CM_Detail().level[0], 0);
}

// Every emphasised actor's render record carries the value, the 21st too,
// though the list keeps twenty; clearing the list sets every record to 0.
TEST_F(CameraDetailTest, TheEmphasisListKeepsTwentyAndMarksTheRenderRecords) {
    ASSERT_TRUE(RENDER_PreInit());
    CRenderActorList* list = RENDER_GetActorList();
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < 21; ++i)
        CM_Emphasise(i, 0.5f + float(i));
    EXPECT_EQ(CM_Detail().emphasised, CM_MAX_EMPHASIS);
    EXPECT_EQ(CM_EmphasisEntry(19), 19);
    EXPECT_EQ(CM_EmphasisEntry(20), -1);
    EXPECT_EQ(list->Get(3)->emphasis, 3.5f);
    EXPECT_EQ(list->Get(20)->emphasis, 20.5f) << "written though not kept";
    EXPECT_EQ(list->Get(21)->emphasis, 0.0f);
    CM_Emphasise(99, 1.0f); // no such actor: nothing to write
    CM_ClearEmphasis();
    EXPECT_EQ(CM_EmphasisEntry(0), -1);
    for (int i = 0; i < list->count; ++i)
        EXPECT_EQ(list->Get(i)->emphasis, 0.0f) << i;
    RENDER_ReleaseActorList();
}

// Row 0's word as the scene's render flags: bits 0, 1, 4, 5 or 7, 6, 9-14,
// 15, 16 to flags 1..13; bit 17 inverted to flag 14. The actor list's detail
// factor follows the first setting on the gameplay camera, else the second.
TEST_F(CameraDetailTest, TheDetailWordBecomesTheRenderFlags) {
    const struct {
        std::uint32_t word;
        std::vector<int> on; // flags set
    } cases[] = {
        {0, {14}},
        {1u << 17, {}},
        {0x1 | 0x2 | (1u << 17), {1, 2}},
        {1u << 4, {3, 14}},
        {1u << 5, {4, 14}},
        {1u << 7, {4, 14}},
        {1u << 6, {5, 14}},
        {(0x3Fu << 9) | (1u << 17), {6, 7, 8, 9, 10, 11}},
        {(1u << 15) | (1u << 16) | (1u << 17), {12, 13}},
        {(1u << 2) | (1u << 3) | (1u << 8) | (1u << 17), {}}, // bits with no flag
    };
    for (const auto& c : cases) {
        CM_SetDetailWord(0, c.word);
        const DetailFlags d = CM_DetailFlags();
        for (int flag = 1; flag <= 14; ++flag) {
            const bool want = std::find(c.on.begin(), c.on.end(), flag) != c.on.end();
            EXPECT_EQ(d.flag[flag] != 0, want)
                << std::hex << c.word << " flag " << std::dec << flag;
        }
    }
    DetailSettings settings;
    settings.setting[0] = 51;
    settings.setting[1] = 102;
    CM_SetDetailSettings(settings);
    CM_DetailForGameplay(0, 4);
    EXPECT_FLOAT_EQ(CM_DetailFlags().factor, 0.2f);
    CM_DetailForReplay(0);
    EXPECT_FLOAT_EQ(CM_DetailFlags().factor, 0.4f);
}

} // namespace
