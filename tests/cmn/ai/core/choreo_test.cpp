// The choreography records: the stored layout, reading damaged records, and
// the record of a live match.
#include "cmn/ai/core/choreo.h"

#include "cmn/ai/core/aiobject.h"
#include "lib/anim/player_request.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/math/angle.h"
#include "support/ai_motion.h"
#include "support/player_figures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

std::vector<std::uint8_t> Encode(const ChoreoFrame& f) {
    std::vector<std::uint8_t> out(CHOREO_MAX_RECORD);
    const std::int32_t n = CHOREO_Encode(f, out.data(), std::int32_t(out.size()));
    out.resize(n < 0 ? 0 : std::size_t(n));
    return out;
}

std::uint32_t Word(const std::vector<std::uint8_t>& r, std::size_t at) {
    return LE_load32(r.data() + at);
}

// Every recordable figure animated without layers or bones, the nets, the puck.
ChoreoFrame FullFrame() {
    ChoreoFrame f;
    for (int h = 0; h < CHOREO_HANDLES; ++h) {
        ChoreoEntry& e = f.actor[h];
        e.type = h == AI_HANDLE_PUCK                                ? CHOREO_PUCK
                 : h == AI_HANDLE_NET_NEG || h == AI_HANDLE_NET_POS ? CHOREO_NET
                                                                    : CHOREO_ANIMATED;
        e.x = float(h * 10);
        e.z = float(-h * 7);
    }
    return f;
}

// The layout, byte for byte, of one entry of each type.
TEST(ChoreoRecord, EachEntryTypeHasItsStoredLayout) {
    ChoreoFrame f;
    ChoreoEntry& a = f.actor[5];
    a.type = CHOREO_ANIMATED;
    a.x = 100.6f;
    a.z = -200.6f;
    a.facing = kAnglePi;
    a.ctrlMode = 2;
    a.partMirrored = true;
    a.base = {.anim = 300,
              .length = 40,
              .frame = 12.5f,
              .speed = 1.5f,
              .mirrored = true,
              .looping = true};
    a.layerCount = 1;
    a.layers[0] = {.anim = 77,
                   .length = 20,
                   .frame = 3.25f,
                   .speed = 0.5f,
                   .blendLength = 6,
                   .blendWeight = 0.6f,
                   .held = true};
    a.hasBone = true;
    a.boneRotation[3] = 1.0f;
    a.boneTranslation[1] = 36.0f;
    ChoreoEntry& o = f.actor[22];
    o.type = CHOREO_OFFICE;
    o.z = -1804;
    o.ctrlMode = 5;
    o.flagClear = true;
    o.negativeSide = true;
    ChoreoEntry& n = f.actor[AI_HANDLE_NET_POS];
    n.type = CHOREO_NET;
    n.x = -3;
    n.z = 4920;
    n.facing = kAnglePi / 2;
    ChoreoEntry& p = f.actor[AI_HANDLE_PUCK];
    p.type = CHOREO_PUCK;
    p.visible = true;
    p.height = 4.4f;
    p.orientation[0] = -1.0f;
    p.orientation[3] = 0.5f;
    p.x = 12;
    p.z = -34;
    p.contactWeight = 1.0f;
    p.contact[0] = 1;
    p.contact[1] = -2;
    p.contact[2] = 3;

    const std::vector<std::uint8_t> r = Encode(f);
    ASSERT_EQ(r.size(), std::size_t(24 + 12 + 36 + 8 + 12 + 16 + 12 + 8));
    // Type 3: handle 5, mirrored, looping, anim 300, mode 2, a bone follows,
    // the part mirrored; speed 1.5; facing code 512, one layer, length 40.
    EXPECT_EQ(Word(r, 0), 3u);
    EXPECT_EQ(Word(r, 4), 5u | 1u << 7 | 1u << 8 | 300u << 10 | 2u << 22 | 1u << 26);
    EXPECT_EQ(Word(r, 8), 0x18000u);
    EXPECT_EQ(Word(r, 12), 512u | 1u << 10 | 40u << 14);
    EXPECT_EQ(Word(r, 16), 3200u);
    EXPECT_EQ(std::int16_t(LE_load16(&r[20])), 101);
    EXPECT_EQ(std::int16_t(LE_load16(&r[22])), -201);
    // Its layer: held, so no speed.
    EXPECT_EQ(Word(r, 24), 4u | 77u << 8 | 20u << 20 | 1u << 31);
    EXPECT_EQ(Word(r, 28), 832u | 6u << 18 | 153u << 24);
    EXPECT_EQ(Word(r, 32), 0u);
    // Its bone entry.
    EXPECT_EQ(Word(r, 36), 8u);
    EXPECT_EQ(Word(r, 40), 0u);
    float w, ty;
    std::memcpy(&w, &r[56], 4);
    std::memcpy(&ty, &r[64], 4);
    EXPECT_EQ(w, 1.0f);
    EXPECT_EQ(ty, 36.0f);
    // Type 2: off the ice, flag clear, z -1804, mode 5, the x <= 0 side.
    EXPECT_EQ(Word(r, 72), 2u);
    EXPECT_EQ(Word(r, 76), 22u | 1u << 6 | 1u << 7 | std::uint32_t(std::uint16_t(-1804)) << 8 |
                               5u << 24 | 1u << 27);
    // Type 7: the net, facing code 256.
    EXPECT_EQ(Word(r, 80), 7u);
    EXPECT_EQ(Word(r, 84), 45u | 256u << 6);
    EXPECT_EQ(std::int16_t(LE_load16(&r[88])), -3);
    EXPECT_EQ(std::int16_t(LE_load16(&r[90])), 4920);
    // Type 5 and its contact entry 6.
    EXPECT_EQ(Word(r, 92), 5u);
    EXPECT_EQ(LE_load16(&r[96]), 46u | 1u << 7 | 1u << 8);
    EXPECT_EQ(std::int16_t(LE_load16(&r[98])), 4);
    EXPECT_EQ(std::int8_t(r[100]), -127);
    EXPECT_EQ(std::int8_t(r[103]), 64);
    EXPECT_EQ(std::int16_t(LE_load16(&r[104])), 12);
    EXPECT_EQ(std::int16_t(LE_load16(&r[106])), -34);
    EXPECT_EQ(Word(r, 108), 6u);
    EXPECT_EQ(std::int16_t(LE_load16(&r[112])), 127);
    EXPECT_EQ(std::int16_t(LE_load16(&r[116])), -2);
    // The end.
    EXPECT_EQ(Word(r, 120), 1u);
    EXPECT_EQ(Word(r, 124), 63u);

    // And back.
    ChoreoFrame g;
    ASSERT_TRUE(CHOREO_Decode(r.data(), std::int32_t(r.size()), &g));
    const ChoreoEntry& b = g.actor[5];
    EXPECT_EQ(b.type, CHOREO_ANIMATED);
    EXPECT_EQ(b.x, 101);
    EXPECT_FLOAT_EQ(b.facing, kAnglePi);
    EXPECT_EQ(b.base.anim, 300);
    EXPECT_EQ(b.base.frame, 12.5f);
    EXPECT_EQ(b.base.speed, 1.5f);
    EXPECT_TRUE(b.base.mirrored && b.base.looping && !b.base.held);
    EXPECT_TRUE(b.partMirrored && b.hasBone);
    EXPECT_EQ(b.layerCount, 1);
    EXPECT_EQ(b.layers[0].frame, 3.25f);
    EXPECT_TRUE(b.layers[0].held);
    EXPECT_NEAR(b.layers[0].blendWeight, 0.6f, 1.0f / 255);
    EXPECT_EQ(b.boneTranslation[1], 36.0f);
    EXPECT_EQ(g.actor[22].type, CHOREO_OFFICE);
    EXPECT_EQ(g.actor[22].z, -1804);
    EXPECT_TRUE(g.actor[22].negativeSide && g.actor[22].flagClear);
    EXPECT_EQ(g.actor[AI_HANDLE_NET_POS].z, 4920);
    EXPECT_TRUE(g.actor[AI_HANDLE_PUCK].visible);
    EXPECT_EQ(g.actor[AI_HANDLE_PUCK].orientation[0], -1.0f);
    EXPECT_EQ(g.actor[AI_HANDLE_PUCK].contact[2], 3);
    for (int h : {0, 4, 6, 41, 44})
        EXPECT_EQ(g.actor[h].type, CHOREO_NONE) << h;
}

// 43 figures without layers or bones (the crowd actor is never recorded),
// two nets, the puck with its contact and the end: 1092 bytes.
TEST(ChoreoRecord, AFullRecordWithoutLayersIs1092Bytes) {
    const std::vector<std::uint8_t> r = Encode(FullFrame());
    EXPECT_EQ(r.size(), 1092u);
    ChoreoFrame g;
    ASSERT_TRUE(CHOREO_Decode(r.data(), std::int32_t(r.size()), &g));
    EXPECT_EQ(g.actor[AI_HANDLE_CROWD].type, CHOREO_NONE);
    EXPECT_EQ(g.actor[43].z, -301);
    // A record one byte short of its size does not fit.
    std::vector<std::uint8_t> small(1091);
    EXPECT_EQ(CHOREO_Encode(FullFrame(), small.data(), 1091), -1);
    // The longest record fits its bound exactly.
    ChoreoFrame big = FullFrame();
    for (ChoreoEntry& e : big.actor)
        if (e.type == CHOREO_ANIMATED) {
            e.layerCount = 9; // more than four are cut to four
            e.hasBone = true;
        }
    EXPECT_EQ(Encode(big).size(), std::size_t(CHOREO_MAX_RECORD));
}

TEST(ChoreoRecord, FacingsAreCodedInTurnsOf1024) {
    const struct {
        float facing;
        std::uint32_t code;
    } cases[] = {{0, 0},
                 {kAnglePi, 512},
                 {kAnglePi / 2, 256},
                 {-kAnglePi / 2, 768},
                 {kAngleTwoPi - 0.001f, 0},
                 {kAngleTwoPi / 1024 * 0.51f, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(CHOREO_FacingCode(c.facing), c.code) << c.facing;
    // Values are moved 0.499999 away from zero and truncated: an exact half
    // goes away from zero only where the float cannot hold the difference.
    const struct {
        float x;
        std::int32_t rounded;
    } rounding[] = {{2.6f, 3},
                    {-2.6f, -3},
                    {-2.4f, -2},
                    {2.5f, 2},
                    {-2.5f, -2},
                    {1000.5f, 1001},
                    // Beyond the 32-bit range the nearest end; a NaN is 0.
                    {3e9f, INT32_MAX},
                    {-3e9f, INT32_MIN},
                    {std::nanf(""), 0}};
    for (const auto& c : rounding)
        EXPECT_EQ(CHOREO_Round(c.x), c.rounded) << c.x;
}

// Damaged records are refused whole: any record cut short, an unknown type,
// a handle where its type does not belong, handles out of order, a record
// without its end, a layer or contact or bone entry that is not one.
TEST(ChoreoRecord, DamagedRecordsAreRefused) {
    ChoreoFrame f = FullFrame();
    f.actor[3].layerCount = 2;
    f.actor[3].hasBone = true;
    f.actor[9].type = CHOREO_OFFICE;
    const std::vector<std::uint8_t> good = Encode(f);
    ChoreoFrame g;
    ASSERT_TRUE(CHOREO_Decode(good.data(), std::int32_t(good.size()), &g));
    for (std::size_t n = 0; n < good.size(); ++n) {
        EXPECT_FALSE(CHOREO_Decode(good.data(), std::int32_t(n), &g)) << n;
        EXPECT_EQ(g.actor[0].type, CHOREO_NONE) << n;
    }
    const std::size_t at3 = 3 * 24, layer = at3 + 24, bone = layer + 24, at9 = 9 * 24 + 24 + 36;
    const struct {
        std::size_t at;
        std::uint32_t word;
    } damage[] = {
        {0, 9},                  // an unknown type
        {4, 44},                 // an animated net
        {4 + 24, 0},             // handle 0 again after handle 0
        {at3 + 4, 3u | 1u << 6}, // an animated entry with the off-ice bit
        {at3 + 12, 5u << 10},    // five layers
        {layer, 5},              // a layer that is not one
        {bone, 3},               // no bone entry where one was announced
        {at9 + 4, 9},            // an off-ice entry without its bit
        {good.size() - 4, 62},   // the end entry with a handle
        {good.size() - 36, 6},   // a contact entry without its puck
        {good.size() - 20, 7},   // the puck without its contact entry
    };
    for (const auto& d : damage) {
        std::vector<std::uint8_t> bad = good;
        LE_store32(&bad[d.at], d.word);
        EXPECT_FALSE(CHOREO_Decode(bad.data(), std::int32_t(bad.size()), &g)) << d.at;
    }
    // Bytes after the end are not the record's.
    std::vector<std::uint8_t> longer = good;
    longer.resize(good.size() + 5, 0xFF);
    EXPECT_TRUE(CHOREO_Decode(longer.data(), std::int32_t(longer.size()), &g));
    EXPECT_FALSE(CHOREO_Decode(nullptr, 8, &g));
}

// The record of the live actors: their figures' modes decide their entries,
// the animation controllers their requests.
class ChoreoCapture : public AIMotionFixture {
protected:
    void SetUp() override {
        AIMotionFixture::SetUp();
        ASSERT_TRUE(figures.Start());
    }
    void TearDown() override {
        figures.Stop();
        AIMotionFixture::TearDown();
    }
    static void Mode(int h, int mode) { PlayerFigures::SetMode(h, mode); }
    ChoreoFrame Record() {
        std::vector<std::uint8_t> r(CHOREO_MAX_RECORD);
        const std::int32_t n = CHOREO_RecordFrame(r.data(), std::int32_t(r.size()));
        ChoreoFrame f;
        EXPECT_TRUE(n > 0 && CHOREO_Decode(r.data(), n, &f));
        return f;
    }
    PlayerFigures figures;
    CAnimCtrl chain[5];
};

TEST_F(ChoreoCapture, TheFiguresModesDecideTheirEntries) {
    Put(3, 120.4f, -640.6f, 0, kAnglePi);
    Mode(3, 2);
    Put(25, 900, 30);
    Mode(25, 1);
    AI_GetObject(25)->offIce = 0;
    Put(26, -900, -30);
    Mode(26, 1);
    AI_GetObject(26)->offIce = 1;
    Mode(7, 0);
    Mode(AI_HANDLE_CROWD, 2); // never recorded
    Mode(AI_HANDLE_REFEREE, 2);
    PutPuck(55, -66);
    const ChoreoFrame f = Record();
    EXPECT_EQ(f.actor[3].type, CHOREO_ANIMATED);
    EXPECT_EQ(f.actor[3].x, 120);
    EXPECT_EQ(f.actor[3].z, -641);
    EXPECT_FLOAT_EQ(f.actor[3].facing, kAnglePi);
    EXPECT_EQ(f.actor[3].layerCount, 0);
    EXPECT_EQ(f.actor[25].type, CHOREO_OFFICE);
    EXPECT_FALSE(f.actor[25].negativeSide);
    EXPECT_TRUE(f.actor[25].flagClear);
    EXPECT_TRUE(f.actor[26].negativeSide);
    EXPECT_FALSE(f.actor[26].flagClear);
    EXPECT_EQ(f.actor[26].z, -30);
    EXPECT_EQ(f.actor[7].type, CHOREO_NONE);
    EXPECT_EQ(f.actor[AI_HANDLE_CROWD].type, CHOREO_NONE);
    EXPECT_EQ(f.actor[AI_HANDLE_REFEREE].type, CHOREO_ANIMATED);
    EXPECT_EQ(f.actor[AI_HANDLE_NET_NEG].type, CHOREO_NET);
    EXPECT_EQ(f.actor[AI_HANDLE_PUCK].type, CHOREO_PUCK);
    EXPECT_EQ(f.actor[AI_HANDLE_PUCK].x, 55);
    EXPECT_EQ(f.actor[AI_HANDLE_PUCK].z, -66);
}

// The base request is the controller playing now; the four after it in the
// chain become layers and a fifth is left out.
TEST_F(ChoreoCapture, AFigurePlayingFiveRequestsRecordsTheBaseAndFourLayers) {
    Mode(12, 2);
    for (int i = 0; i < 5; ++i) {
        chain[i].tag = std::uint32_t(100 + i);
        chain[i].frameCount = float(30 + i);
        chain[i].currentFrame = float(i) + 0.5f;
        chain[i].rate = 1.0f;
        chain[i].next = i < 4 ? &chain[i + 1] : nullptr;
    }
    chain[0].flags = ANIM_MIRRORED | ANIM_LOOPING;
    chain[2].flags = ANIM_HELD;
    PLAYERANIM_GetRequest(12)->active = &chain[0];
    PLAYERANIM_GetRequest(12)->lookAt.mode = 2;
    const ChoreoFrame f = Record();
    const ChoreoEntry& e = f.actor[12];
    ASSERT_EQ(e.type, CHOREO_ANIMATED);
    EXPECT_EQ(e.ctrlMode, 2);
    EXPECT_EQ(e.base.anim, 100);
    EXPECT_EQ(e.base.length, 30);
    EXPECT_EQ(e.base.frame, 0.5f);
    EXPECT_TRUE(e.base.mirrored && e.base.looping);
    ASSERT_EQ(e.layerCount, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(e.layers[i].anim, 101 + i) << i;
        EXPECT_EQ(e.layers[i].frame, float(i + 1) + 0.5f) << i;
    }
    EXPECT_TRUE(e.layers[1].held);
    EXPECT_EQ(e.layers[1].speed, 0.0f); // held still: no speed
    EXPECT_EQ(e.layers[0].speed, 1.0f);
}

TEST_F(ChoreoCapture, ACaptureReplacesEverythingTheFrameHeld) {
    Put(3, 120, -640);
    Mode(3, 2);
    Mode(7, 0);
    PutPuck(55, -66);
    ChoreoFrame used;
    for (ChoreoEntry& e : used.actor) {
        e.type = CHOREO_ANIMATED;
        e.x = 77;
        e.layerCount = 3;
        e.hasBone = true;
    }
    CHOREO_Capture(&used);
    ChoreoFrame fresh;
    CHOREO_Capture(&fresh);
    EXPECT_EQ(used.actor[7].type, CHOREO_NONE);
    std::vector<std::uint8_t> a(CHOREO_MAX_RECORD), b(CHOREO_MAX_RECORD), r(CHOREO_MAX_RECORD);
    const std::int32_t n = CHOREO_Encode(used, a.data(), std::int32_t(a.size()));
    ASSERT_GT(n, 0);
    ASSERT_EQ(CHOREO_Encode(fresh, b.data(), std::int32_t(b.size())), n);
    EXPECT_EQ(a, b);
    ASSERT_EQ(CHOREO_RecordFrame(r.data(), std::int32_t(r.size())), n);
    EXPECT_EQ(r, a) << "the tick's record is the capture's";
}

// The tick's record written entry by entry fits exactly its length: cut
// short at the end entry, inside the last actor's or to nothing, it gives -1.
TEST_F(ChoreoCapture, TheTicksRecordCutShortDoesNotFit) {
    Put(3, 120, -640);
    Mode(3, 2);
    PutPuck(55, -66);
    std::vector<std::uint8_t> r(CHOREO_MAX_RECORD);
    const std::int32_t n = CHOREO_RecordFrame(r.data(), std::int32_t(r.size()));
    ASSERT_GT(n, CHOREO_END_SIZE + CHOREO_PUCK_SIZE + CHOREO_CONTACT_SIZE);
    EXPECT_EQ(CHOREO_RecordFrame(r.data(), n), n);
    for (const std::int32_t cut : {n - 1, n - CHOREO_END_SIZE - 1, 0})
        EXPECT_EQ(CHOREO_RecordFrame(r.data(), cut), -1) << cut;
    EXPECT_EQ(CHOREO_RecordFrame(nullptr, n), -1);
}

} // namespace
