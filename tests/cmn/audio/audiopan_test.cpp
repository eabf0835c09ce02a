#include "cmn/audio/audiopan.h"

#include "audio_fixture.h"
#include "cmn/audio/audio_startup.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class AudioPanTest : public AudioFixture {
protected:
    void TearDown() override {
        const float origin[3] = {0, 0, 0};
        AUDIO_SetListener(origin, 0);
        AUDIO_SetCameraMode(0, false);
        AudioFixture::TearDown();
    }
};

TEST_F(AudioPanTest, DistanceAndPanAroundTheListener) {
    const float at[3] = {100, 0, 200};
    const struct {
        float heading;
        float x, y, z;
        int distance, pan;
    } cases[] = {
        {0, 100, 0, 200, 0, 0}, // at the listener
        {1.5707964f, 100, 0, 200, 0,
         65536 - 16383},                       // the heading alone: (-h) mod 65536, h truncated
        {0, 100, 0, 5200, 1000, 32768},        // 5000 units ahead
        {0, 100, 0, 6200, 1000, 32768},        // clamped
        {0, 600, 0, 200, 100, 16384},          // 500 units to one side
        {0, -400, 0, 200, 100, 65536 - 16384}, // and to the other
        {0, 100, 500, 200, 100, 0},            // above: height counts in the distance
    };
    for (const auto& c : cases) {
        AUDIO_SetListener(at, c.heading);
        int distance = -1;
        int pan = -1;
        AUDIO_Calc3DPan(c.x, c.y, c.z, &distance, &pan);
        EXPECT_EQ(distance, c.distance) << c.x << "," << c.z;
        EXPECT_EQ(pan, c.pan) << c.x << "," << c.z;
    }
    // Camera modes 2 and 3 halve the distance while play is live.
    AUDIO_SetCameraMode(2, true);
    int distance = -1;
    AUDIO_Calc3DPan(100, 0, 1200, &distance, nullptr);
    EXPECT_EQ(distance, 100);
    AUDIO_SetCameraMode(2, false);
    AUDIO_Calc3DPan(100, 0, 1200, &distance, nullptr);
    EXPECT_EQ(distance, 200);
}

// The camera's eye is the listener and what it looks at sounds ahead.
TEST_F(AudioPanTest, TheCameraIsTheListener) {
    const struct {
        float axis[3]; // where the camera looks
        float x, z;    // a source 500 units that way from the eye at (100, 200)
    } cases[] = {{{0, 0, 1}, 100, 700}, {{1, 0, 0}, 600, 200}, {{0, 0, -1}, 100, -300}};
    for (const auto& c : cases) {
        const float world[4][4] = {{c.axis[2], 0, -c.axis[0], 0},
                                   {0, 1, 0, 0},
                                   {c.axis[0], c.axis[1], c.axis[2], 0},
                                   {100, 0, 200, 1}};
        AUDIO_SetListenerFromCamera(world);
        int distance = -1, pan = -1;
        AUDIO_Calc3DPan(c.x, 0, c.z, &distance, &pan);
        EXPECT_EQ(distance, 100) << c.x << "," << c.z;
        EXPECT_LE(std::min(pan, 65536 - pan), 2) << c.x << "," << c.z << ": ahead";
        AUDIO_Calc3DPan(2 * 100 - c.x, 0, 2 * 200 - c.z, &distance, &pan); // behind
        EXPECT_NEAR(pan, 32768, 2) << c.x << "," << c.z;
    }
}

TEST_F(AudioPanTest, ImpactStrengthByKindLetter) {
    EXPECT_EQ(AUDIO_ImpactVolume(86, 'M'), 0) << "audio not started";
    WriteFiles();
    ASSERT_TRUE(AUDIO_StartupGame());
    const struct {
        int m;
        char kind;
        int strength;
    } cases[] = {
        // 55 x (1/55) lands a hair below 1.0: the conversion truncates to 999.
        {30, 'P', 0},   {90, 'P', 1000}, {86, 'M', 1000}, {21, 'M', 488}, {43, 'V', 1000},
        {50, 'R', 0},   {95, 'R', 1000}, {42, '[', 500},  {1, ']', 1000}, {20, '^', 500},
        {35, '_', 500}, {35, '`', 500},  {15, 'h', 0},    {70, 'i', 999}, {25, 'j', 500},
        {-50, 'n', 0},  {1, 'A', 1000},  {1, '}', 1000},  {1, 'Q', 1000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AUDIO_ImpactVolume(c.m, c.kind), c.strength) << c.m << " " << c.kind;
}

} // namespace
