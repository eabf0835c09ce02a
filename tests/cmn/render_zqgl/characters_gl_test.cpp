// Dressed players in a windowed frame on Mesa's software driver (SDL's
// offscreen video): the generated match set-up and the character archives
// loaded by "RMLoad", two skaters of each team posed by the skeleton's
// figures and the referee, drawn by RENDER_Frame from a fixed camera over
// centre ice, lit by the player irradiance and casting their shadows; the
// frame is kept as "characters_frame.ppm" beside the test program. The case
// draws in a child process that leaves with _exit: the GL driver never loads
// in the test program, whose leak checker trips over the driver's thread
// storage at exit.
#include "arena_gl_fixture.h"

#include "charwrite/charwrite.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameprefs.h"
#include "cmn/render_zqgl/charlod.h"
#include "cmn/render_zqgl/charrender.h"
#include "cmn/render_zqgl/hockeyscene.h"
#include "cmn/render_zqgl/hrinterface.h"
#include "cmn/render_zqgl/playerlight.h"
#include "cmn/render_zqgl/skeleton/zrvskel.h"
#include "cmn/render_zqgl/tuning.h"
#include "lib/anim/skeleton.h"
#include "lib/cmn/render_zqgl/render_fast_model.h"
#include "lib/cmn/render_zqgl/viewport.h"
#include "lib/zqgl/device.h"
#include "lib/zqgl/matrix_ops.h"
#include "rmwrite/modelwrite.h"
#include "rmwrite/rmset.h"
#include "setupgen/setupgen.h"
#include "support/gl_child.h"
#include "support/gl_driver.h"
#include "sys/gfx_gl.h"
#include "sys/winmsg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace sys::gfx;

namespace {

// Every figure's bones stand in the rest pose moved to the figure's spot,
// so the skins draw their rest shape there; skin matrices (type 0) come
// transposed, as animation makes them.
class SpotPose : public ISkeletonClient {
public:
    CFMatrix4* GetPose(int part, int type, int) override {
        if ((type != 0 && type != 1) || part < 0 || part >= 64)
            return nullptr;
        for (CFMatrix4& m : pose) {
            m = g_IdentityMatrix;
            // Turned about the vertical to face -z, towards the camera.
            m.m[0][0] = m.m[2][2] = -1;
            m.m[3][0] = spot[part].x, m.m[3][1] = spot[part].y, m.m[3][2] = spot[part].z;
            if (type == 0)
                ZQGL::TransposeMatrix(&m);
        }
        return pose;
    }
    int GetPartProperty(int, int) override { return 0; }
    void SetPartProperty(int, int, int) override {}
    CFVector4 spot[64] = {};
    CFMatrix4 pose[64];
};

// Only the chosen players are drawn (not forced: the answer is 2).
class ChosenPlayers : public ILODActorQuery {
public:
    bool Installed() const override { return true; }
    int Query(int handle, int) override {
        return handle >= 0 && handle < 64 && chosen[handle] ? 2 : 0;
    }
    bool chosen[64] = {};
};

class CharactersOnOpenGL : public ArenaOnOpenGL {
protected:
    std::int32_t HeapSize() const override { return 96 << 20; }
    // Everything happens in the drawing child.
    void SetUp() override {}
    void TearDown() override {}
    template <class Body> void InChild(Body body) {
        testsupport::InGlChild([&] {
            Open();
            if (IsSkipped())
                return testsupport::kGlChildSkipped;
            if (!HasFatalFailure())
                body();
            Close();
            return HasFailure() ? 1 : 0;
        });
    }

    void Open() {
        ArenaOnOpenGL::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        saved = g_GameData;
        // The set-up a generated match plays, with its two teams' uniforms.
        ASSERT_TRUE(SETUPGEN_Fill(&g_GameData, SetupGenOptions{}));
        for (int side = 0; side < 2; ++side)
            SETUP_GetUniformNumbers(side, &uniform[side], nullptr);
        const int arts[2] = {int(g_GameData.team[0].code2), int(g_GameData.team[1].code2)};
        WriteFile("gamedata/players.viv", charwrite::BuildPlayersArchive());
        WriteFile("gamedata/jerseys.viv",
                  charwrite::BuildJerseysArchive({uniform[0], uniform[1]}, {}));
        WriteFile("gamedata/masks.viv", charwrite::BuildMasksArchive({arts[0], arts[1]}, {}));
        WriteFile("gamedata/face2004.viv", charwrite::BuildFaceArchive());
        WriteFile("gamedata/actor.viv", charwrite::BuildActorArchive());
        WriteFile("gamedata/NIScrowd.o", charwrite::BuildCrowdFigure());
        WriteFile("gamedata/skel.o", charwrite::FlatPlayerSkeletonFile());
        ASSERT_TRUE(InitZRVSkeletons(nullptr));
        SKELETON_Get()->SetCallbacks(&pose);
        LOD_SetActorQuery(&query);
    }
    void FinishScene() override {
        SKELETON_Release();
        g_GameData = saved;
    }
    void Close() {
        LOD_SetActorQuery(nullptr);
        ArenaOnOpenGL::TearDown();
    }
    // A skater of side 0 or 1 standing at (x, z).
    void Skater(int handle, float x, float z) {
        CRenderActor* a = RENDER_GetActorList()->Get(handle);
        a->handle = handle;
        a->kindWord = std::uint32_t(handle / 20) << 4;
        a->group = handle / 20;
        a->values[0] = 10 + handle;
        a->flags |= 2;
        pose.spot[handle] = {x, 0, z, 1};
        query.chosen[handle] = true;
    }
    // The screen pixel of a world point in the scene's view.
    std::uint32_t PixelAt(const CFVector4& world, int* sx = nullptr, int* sy = nullptr) {
        CFVector4 screen;
        RENDER_GetScene()->viewPort->GetVPHelper()->ProjectPoints(1, &world, &screen, nullptr, 1,
                                                                  false);
        const int x = int(std::lround(screen.x)), y = int(std::lround(screen.y));
        if (sx != nullptr)
            *sx = x, *sy = y;
        if (x < 0 || x >= 800 || y < 0 || y >= 600)
            return 0xDEADBEEF;
        return BackBufferPixel(CRender::GetGfxDevice(), x, y);
    }
    void DrawAndRead();
    GameData saved{};
    std::int32_t uniform[2] = {};
    SpotPose pose;
    ChosenPlayers query;
};

TEST_F(CharactersOnOpenGL, DressedPlayersAndTheRefereeAreDrawnWhereTheyStand) {
    InChild([this] { DrawAndRead(); });
}

void CharactersOnOpenGL::DrawAndRead() {
    StartUp();
    // Two skaters a side, the first pair shoulder to shoulder so their
    // shadows overlap.
    Skater(0, -500, 500);
    Skater(1, -460, 500);
    Skater(20, 500, 500);
    Skater(21, 900, 200);
    // The officials ride on their figures as the players do: the referee
    // behind the centre spot, the coaches and the other actor slots' figures
    // far off to the sides.
    pose.spot[40] = {0, 0, 900, 1};
    const int others[] = {41, 42, 43, 44, 45, 46};
    for (int k = 0; k < 6; ++k)
        pose.spot[others[k]] = {k % 2 ? 2400.0f : -2400.0f, 0, 1200.0f * float(k / 2), 1};
    // The settings' full player detail, as the match's preferences write it.
    for (const int d : {RENDER_DETAIL_OFFPLAYPLAYER, RENDER_DETAIL_ONPLAYPLAYER})
        TUNING_Get()->detail[d] = 255;
    ASSERT_TRUE(RMLoad(prefs)) << Printed();
    // Every object made of a model finds its own variation in the content.
    EXPECT_EQ(Printed().find("has no variation"), std::string::npos) << Printed();
    LookFrom({0, 1400, -3600}, {0, 0, 0}, 0.42f);
    CTimeSource clock;
    clock.SetRate(1000, 1);
    RENDER_SetFrameClock(&clock);
    ArenaComponent* ice = ArenaComponents::Get()->component[0];
    ASSERT_NE(ice->GetInstance(0), nullptr);
    ice->GetInstance(0)->ApplyTextureFile(ice->GetTextureFile(0));
    for (int frame = 0; frame < 2; ++frame) {
        clock.SetTime(frame * 16);
        RENDER_Frame();
    }
    // Beside the test program, in the build tree.
    std::error_code error;
    const std::filesystem::path artefact =
        std::filesystem::read_symlink("/proc/self/exe", error).parent_path() /
        "characters_frame.ppm";
    ASSERT_TRUE(SaveBackBuffer(CRender::GetGfxDevice(), artefact.string()));
    // No part samples a texture it was never given: the fail checker's
    // magenta shows nowhere (the referee's shadow had a texture slot).
    {
        std::ifstream in(artefact, std::ios::binary);
        std::string magic;
        int width = 0, height = 0, depth = 0;
        in >> magic >> width >> height >> depth;
        in.get();
        std::vector<unsigned char> rgb(std::size_t(width) * std::size_t(height) * 3);
        in.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size()));
        ASSERT_TRUE(in && magic == "P6" && width == 800 && height == 600);
        int magenta = 0;
        for (std::size_t i = 0; i < rgb.size(); i += 3)
            magenta += rgb[i] > 200 && rgb[i + 1] < 60 && rgb[i + 2] > 200;
        EXPECT_EQ(magenta, 0) << "pixels of the fail texture";
    }

    // Each figure covers the ice at its chest and at its helmet, which rides
    // the head bone (a rigid part placed by the skin matrices).
    const struct {
        int handle;
        float height;
    } points[] = {{0, 200}, {0, 280}, {1, 280}, {20, 200}, {20, 280}, {21, 200}, {21, 280}};
    for (const auto& p : points) {
        int x = 0, y = 0;
        const CFVector4& at = pose.spot[p.handle];
        const std::uint32_t pixel = PixelAt({at.x, p.height, at.z, 1}, &x, &y);
        EXPECT_NE(pixel, 0xDEADBEEFu) << p.handle;
        EXPECT_NE(pixel, kIceDrawn) << "figure " << p.handle << " at height " << p.height
                                    << " is missing at (" << x << ", " << y << ")";
    }
    // The chests are lit by the body irradiance: each reads its team's
    // jersey colour scaled alike in every channel (white light), neither
    // black nor washed out, and a colour, not a grey. The colour bytes are
    // blue, green, red.
    EXPECT_NE(uniform[0], uniform[1]) << "both sides in one uniform";
    std::uint32_t chest[2] = {};
    for (const int handle : {0, 1, 20, 21}) {
        const CFVector4& at = pose.spot[handle];
        const std::uint32_t pixel = PixelAt({at.x, 200, at.z, 1});
        const int channel[3] = {int(pixel & 0xFF), int(pixel >> 8 & 0xFF), int(pixel >> 16 & 0xFF)};
        EXPECT_GT(std::max({channel[0], channel[1], channel[2]}) -
                      std::min({channel[0], channel[1], channel[2]}),
                  40)
            << "figure " << handle << " in a grey jersey: " << std::hex << pixel;
        chest[handle / 20] = pixel;
        const std::uint32_t jersey = charwrite::JerseyColour(uniform[handle / 20]);
        float ratio[3];
        for (int c = 0; c < 3; ++c)
            ratio[c] = float((pixel >> (8 * c)) & 0xFF) / float((jersey >> (8 * c)) & 0xFF);
        for (int c = 0; c < 3; ++c) {
            EXPECT_GT(ratio[c], 0.4f) << "figure " << handle << " drawn dark: " << std::hex << pixel
                                      << " for jersey " << jersey;
            EXPECT_LT(ratio[c], 1.3f) << "figure " << handle << " washed out: " << std::hex << pixel
                                      << " for jersey " << jersey;
            EXPECT_NEAR(ratio[c], ratio[0], 0.15f)
                << "figure " << handle << " off its hue: " << std::hex << pixel << " for "
                << jersey;
        }
    }
    // The two teams read apart: the home and the away chest differ by far
    // more than lighting moves one.
    int apart = 0;
    for (int c = 0; c < 3; ++c)
        apart += std::abs(int(chest[0] >> (8 * c) & 0xFF) - int(chest[1] >> (8 * c) & 0xFF));
    EXPECT_GT(apart, 120) << std::hex << chest[0] << " against " << chest[1];
    // Shadows fall on the ice away from each overhead light: a point of the
    // ice below the line from a light over a figure's hips reads darker than
    // the bare ice. Lights beyond the figure cast towards the camera, clear
    // of the figure itself.
    const ShadowSettings& shadow = SHADOW_GetSettings();
    auto shadowPoint = [&](const CFVector4& at, const CFVector4& light, float height) {
        const float k = height / (light.y - height);
        return CFVector4{at.x - k * (light.x - at.x), 0, at.z - k * (light.z - at.z), 1};
    };
    auto sum = [](std::uint32_t p) { return (p & 0xFF) + (p >> 8 & 0xFF) + (p >> 16 & 0xFF); };
    std::uint32_t single = 0;
    for (int i = 0; i < shadow.count; ++i) {
        const CFVector4& at = pose.spot[21];
        if (shadow.lights[i].z <= at.z)
            continue;
        single = PixelAt(shadowPoint(at, shadow.lights[i], 200));
        EXPECT_LT(sum(single) + 15, sum(kIceDrawn))
            << "no shadow of light " << i << ": " << std::hex << single;
        // Translucent: the ice shows through (strength 0.25 of the tuning).
        for (int c = 0; c < 3; ++c)
            EXPECT_GT(single >> (8 * c) & 0xFF, (kIceDrawn >> (8 * c) & 0xFF) / 2)
                << "an opaque shadow: " << std::hex << single;
    }
    ASSERT_NE(single, 0u) << "no light beyond the figure";
    // Where the pair's shadows overlap (below the line from each light over
    // the point between their chests), the ice is darkened once: in shadow,
    // and no darker than one shadow.
    int overlapped = 0;
    const CFVector4 between{-480, 0, 500, 1};
    for (int i = 0; i < shadow.count; ++i)
        for (float h = 170; h <= 230; h += 10) {
            const std::uint32_t p = PixelAt(shadowPoint(between, shadow.lights[i], h));
            const int r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
            if (p == 0xDEADBEEF || !(r < g && g < b && b - r < 30))
                continue; // off screen, or the figures themselves
            ++overlapped;
            EXPECT_LT(sum(p) + 15, sum(kIceDrawn))
                << "light " << i << " height " << h << ": no shadow " << std::hex << p;
            EXPECT_GE(sum(p) + 6, sum(single))
                << "light " << i << " height " << h << ": " << std::hex << p
                << " darker than one shadow " << single;
        }
    EXPECT_GT(overlapped, 4) << "too few points where the shadows overlap";
    // The referee stands where his figure is posed, in his light grey: a
    // bright, colourless pixel at his chest.
    {
        const std::uint32_t p = PixelAt({0, 200, 900, 1});
        const int channel[3] = {int(p & 0xFF), int(p >> 8 & 0xFF), int(p >> 16 & 0xFF)};
        EXPECT_NE(p, kIceDrawn) << "the referee";
        EXPECT_LT(std::max({channel[0], channel[1], channel[2]}) -
                      std::min({channel[0], channel[1], channel[2]}),
                  24)
            << "the referee is not grey: " << std::hex << p;
        EXPECT_GT(sum(p), sum(kIceDrawn))
            << "the referee is darker than the ice: " << std::hex << p;
    }
    // Nobody stands at the origin, where unposed models would draw.
    EXPECT_EQ(PixelAt({0, 150, 0, 1}), kIceDrawn) << "something drawn at the rink's origin";
    // Nothing of a figure reaches far above the heads.
    for (const auto& p : points) {
        const CFVector4& at = pose.spot[p.handle];
        EXPECT_EQ(PixelAt({at.x, 700, at.z, 1}), kIceDrawn) << p.handle;
    }
}

} // namespace
