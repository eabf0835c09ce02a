/*
 * Checks key table channels, which hold values at a few key frames and blend between neighbouring
 * keys. Records are built with the animwrite helpers and loaded into a bank, then a channel is
 * made from record 0 and sampled into a pose. The rotation record embeds a vector record through
 * its link, so one Sample call writes both bone rotations and loose floats of the pose. The last
 * test damages such records and expects creation to fail with a printed message.
 */
#include "channel_fixture.h"
#include "lib/zqgl/anim/key_table_channels.h"

#include <gtest/gtest.h>

#include <cmath>

// The top bit is the sign, the next seven are the exponent and the low eight the mantissa.
// Exponent 127 stands for 2^0, so 0x7E80 is 0.5 * (1 + 128/256) = 0.75 and 0x7FFF is 1 + 255/256,
// the largest value.
TEST_F(Channels, CompactFloatsKeepSignAndEightMantissaBits) {
    struct {
        std::uint16_t code;
        float value;
    } cases[] = {{0, 0.0f},       {0x7F00, 1.0f}, {0xFF00, -1.0f},      {0x7E00, 0.5f},
                 {0x7E80, 0.75f}, {0x7F80, 1.5f}, {0x7FFF, 1.99609375f}};
    for (auto c : cases)
        EXPECT_EQ(CompactFloat(c.code), c.value) << std::hex << c.code;
}

// The first key is implied at frame 0, so the time lists name just the later keys, 10 and 30. The
// length is the last key plus one, 31.
TEST_F(Channels, KeyTablesInterpolateKeysAndTheirEmbeddedRecord) {
    // Rotations on bones 2 and 4 at keys 0, 10, 30; vectors at floats 5 and 20.
    const std::vector<std::vector<float>> rotations = {{0, 0, 0, 1, 0.5f, 0, 0, 0.75f},
                                                       {0, 0.5f, 0, 0.75f, 0.5f, 0.25f, 0, 0.5f},
                                                       {0, 1, 0, 0, -0.5f, 0, 0, 1}};
    const std::vector<std::vector<float>> vectors = {
        {1, 2, 3, -4, 0, 4}, {2, 2, 3, -2, 0, 4}, {4, 0, 3, 0, 0, 4}};
    const std::vector<float> scales = {0.01f, 0.01f, 0.01f, 0.5f, 0.5f, 0.5f};
    const AnimationBank* bank =
        Load({animwrite::KeyRotationRecord(1, {2, 4}, {10, 30}, rotations, 2),
              animwrite::KeyVectorRecord({2, 3}, {5, 20}, scales, {10, 30}, vectors),
              animwrite::PropertyValuesRecord({{1, 30}}),
              animwrite::KeyRotationRecord(-1, {0}, {}, {{0, 0, 0, 1}, {1, 0, 0, 0}})},
             1);
    Channel* c = Make(bank, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Kind(), 22);
    float length = 0;
    EXPECT_TRUE(c->GetNumFrames(&length));
    EXPECT_EQ(length, 31);
    // Each sample names the two keys around t and the fraction between them: 25 lies (25 - 10) /
    // (30 - 10) = 0.75 of the way from key 1 to key 2. Times before the first key or past the last
    // hold the end key.
    struct {
        float t;
        int a, b;
        float m;
    } samples[] = {{0, 0, 0, 0},  {5, 0, 1, 0.5f}, {10, 1, 1, 0}, {25, 1, 2, 0.75f},
                   {30, 2, 2, 0}, {50, 2, 2, 0},   {-3, 0, 0, 0}, {2.5f, 0, 1, 0.25f}};
    for (auto s : samples) {
        SQT pose[5] = {};
        EXPECT_TRUE(c->Sample(0, s.t, pose));
        for (int track = 0; track < 2; ++track) {
            const float* a = &rotations[std::size_t(s.a)][std::size_t(4 * track)];
            const float* b = &rotations[std::size_t(s.b)][std::size_t(4 * track)];
            const float* got = &pose[2 + 2 * track].rotation.x;
            // The expected value is a plain blend per component with no normalising. Bone 4's
            // first key has length 0.9, so a normalised result would miss the tolerance.
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR(got[i], a[i] + (b[i] - a[i]) * s.m, 0.005f) << s.t << " " << i;
        }
        // Vector tracks address the pose by float index rather than by bone field, so it is read
        // as one flat array; i = 4 checks float 21.
        const auto* floats = reinterpret_cast<const float*>(pose);
        for (int i = 0; i < 6; ++i) {
            const float a = vectors[std::size_t(s.a)][std::size_t(i)];
            const float b = vectors[std::size_t(s.b)][std::size_t(i)];
            // One tolerance serves both vectors and leaves room for half a step of the coarser
            // scale, 0.5.
            EXPECT_NEAR(floats[(i < 3 ? 5 : 20) + i % 3], a + (b - a) * s.m, 0.26f) << s.t;
        }
    }
    // A mask without bone 4 and bone 3 leaves those tracks alone.
    BoneMask mask{};
    mask.Set(2, true);
    SQT pose[5] = {};
    EXPECT_TRUE(c->SampleMasked(10, pose, &mask));
    EXPECT_EQ(pose[4].rotation.w, 0);
    EXPECT_EQ(reinterpret_cast<const float*>(pose)[20], 0);
    EXPECT_NEAR(pose[2].rotation.y, 0.5f, 1e-6);
    EXPECT_NEAR(reinterpret_cast<const float*>(pose)[5], 2, 0.01f);

    // Seconds: "FPS" 30 makes 0.5 s frame 15.
    c->SetTimeInSeconds(true);
    EXPECT_EQ(static_cast<KeyTableChannel*>(c)->Rate(), 30);
    EXPECT_TRUE(c->Sample(0, 0.5f, pose));
    EXPECT_NEAR(pose[2].rotation.y, 0.5f + 0.5f * 0.25f, 0.005f);
    c->SetTimeInSeconds(false);
}

TEST_F(Channels, DamagedKeyTablesAreRefused) {
    const std::vector<std::vector<float>> two = {{0, 0, 0, 1}, {0, 1, 0, 0}};
    const std::vector<std::vector<float>> vec = {{1, 2, 3}, {2, 3, 4}};
    // Bytes 8 and 9 become a key count of 0x7FFF, low byte first, far more codes than the record
    // holds.
    auto codesOutside = animwrite::KeyRotationRecord(-1, {0}, {}, two);
    codesOutside.bytes[8] = 0xFF; // keys
    codesOutside.bytes[9] = 0x7F;
    auto tableOutside = animwrite::KeyRotationRecord(-1, {0}, {}, two);
    tableOutside.bytes[7] = 0x7F;
    struct {
        const char* what;
        std::vector<RecordSpec> records;
    } damaged[] = {
        {"embedded record of kind 22",
         {animwrite::KeyRotationRecord(1, {0}, {}, two), animwrite::KeyTableRecord(-1)}},
        {"embedded keys differ",
         {animwrite::KeyRotationRecord(1, {0}, {}, two),
          animwrite::KeyVectorRecord({0}, {4}, {1, 1, 1}, {}, {{1, 2, 3}})}},
        {"codes outside", {codesOutside}},
        {"property table outside", {tableOutside}},
        {"times not ascending",
         {animwrite::KeyRotationRecord(-1, {0}, {5, 5}, {two[0], two[1], two[1]})}},
        {"no keys", {animwrite::KeyVectorRecord({0}, {4}, {1, 1, 1}, {}, {})}},
    };
    for (const auto& d : damaged) {
        // Emptied for each case, so that a message left by an earlier one cannot satisfy the
        // search below.
        ClearPrinted();
        const AnimationBank* bank = Load(d.records, 1);
        EXPECT_EQ(GetMemoryManager()->CreateChannel(bank->records.get()[0].get()), nullptr)
            << d.what;
        EXPECT_NE(Printed().find("refused"), std::string::npos) << d.what;
    }
    // The counterpart of the differing-keys case: with two vector keys to match the two rotation
    // keys, the same pair of records is accepted.
    EXPECT_NE(Make(Load({animwrite::KeyRotationRecord(1, {0}, {}, two),
                         animwrite::KeyVectorRecord({0}, {4}, {1, 1, 1}, {}, vec)},
                        1),
                   0),
              nullptr);
}
