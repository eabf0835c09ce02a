// The generated arena drawn on Mesa's software driver (SDL's offscreen
// video): loaded by "RMLoad" like a match's, one frame from a fixed camera
// above centre ice, the ice, the centre line and the boards read back in the
// generator's colours; then the crowd in the stands and the roof over the
// bowl from the ice; and the view across the rink in live play, where the
// stands fill the picture to its top with spectators at the far level of
// detail and the advertising reads from its left. The frames are kept as
// "arena_frame.ppm", "arena_stands.ppm", "arena_roof.ppm" and
// "arena_play.ppm" beside the test program.
#include "arena_gl_fixture.h"

#include "arenawrite/arenagen.h"
#include "cmn/ai/core/puckphys.h"
#include "cmn/ai/flowstate.h"
#include "cmn/render_zqgl/arenaeffects.h"
#include "cmn/render_zqgl/arenaparts.h"
#include "cmn/render_zqgl/crowdtree.h"
#include "cmn/render_zqgl/glass.h"
#include "cmn/render_zqgl/glassreflect.h"
#include "cmn/render_zqgl/hockeyscene.h"
#include "cmn/render_zqgl/hrinterface.h"
#include "cmn/render_zqgl/hrscene.h"
#include "cmn/render_zqgl/renderinit.h"
#include "cmn/render_zqgl/rensys.h"
#include "cmn/render_zqgl/tuning.h"
#include "cmn/replay/replay.h"
#include "lib/anim/anim.h"
#include "lib/cmn/render_zqgl/viewport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

namespace {

class GeneratedArenaOnOpenGL : public ArenaOnOpenGL {
protected:
    std::int32_t HeapSize() const override { return 96 << 20; }
    std::vector<std::uint8_t> ArenaArchive() override {
        arenawrite::ArenaWriter arena;
        arenawrite::AddGeneratedArena(arena, {0});
        return arena.Build();
    }
    static void HideGlass() {
        auto* glass = dynamic_cast<GlassComponent*>(ArenaComponents::Get()->component[3]);
        ASSERT_TRUE(glass && glass->Glass());
        glass->Glass()->visible = false;
    }
    // The screen pixel of a world point in the scene's view; 0xDEADBEEF off screen.
    std::uint32_t PixelAt(const CFVector4& world) {
        CFVector4 screen;
        RENDER_GetScene()->viewPort->GetVPHelper()->ProjectPoints(1, &world, &screen, nullptr, 1,
                                                                  false);
        const int x = int(std::lround(screen.x)), y = int(std::lround(screen.y));
        if (x < 0 || x >= 800 || y < 0 || y >= 600)
            return 0xDEADBEEF;
        return Pixel(x, y);
    }
};

::testing::AssertionResult Near(std::uint32_t pixel, std::uint32_t expected) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int got = int(pixel >> shift & 0xFF), want = int(expected >> shift & 0xFF);
        if (std::abs(got - want) > 6)
            return ::testing::AssertionFailure()
                   << std::hex << "pixel " << pixel << " is not " << (expected & 0xFFFFFF);
    }
    return ::testing::AssertionSuccess();
}

TEST_F(GeneratedArenaOnOpenGL, TheIceTheCentreLineAndTheBoardsShowInTheirColours) {
    StartUp();
    ASSERT_TRUE(RMLoad(prefs)) << Printed();
    // Every object finds its variation and every loaded file is used.
    EXPECT_EQ(Printed().find("has no variation"), std::string::npos) << Printed();
    EXPECT_EQ(Printed().find("NEVER USED"), std::string::npos) << Printed();
    LookFrom({0, 3400, -2600}, {0, 0, 0}, 0.6f);
    CTimeSource clock;
    clock.SetRate(1000, 1);
    RENDER_SetFrameClock(&clock);
    for (int frame = 0; frame < 2; ++frame) {
        clock.SetTime(frame * 16);
        RENDER_Frame();
    }
    std::error_code error;
    const std::filesystem::path artefact =
        std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / "arena_frame.ppm";
    EXPECT_TRUE(SaveBackBuffer(CRender::GetGfxDevice(), artefact.string()));

    const struct {
        const char* what;
        CFVector4 at;
        std::uint32_t colour;
    } points[] = {
        {"bare ice", {900, 0, -500, 1}, arenawrite::kIceColour},
        {"bare ice, other side", {-900, 0, 500, 1}, arenawrite::kIceColour},
        {"centre line", {1400, 0, 0, 1}, arenawrite::kRedLineColour},
        {"centre line, other side", {-1300, 0, 0, 1}, arenawrite::kRedLineColour},
        {"boards, penalty side", {-2040, 100, -1000, 1}, arenawrite::kBoardColour},
        {"boards, bench side", {2040, 100, 1000, 1}, arenawrite::kBoardColour},
    };
    for (const auto& p : points) {
        const std::uint32_t pixel = PixelAt(p.at);
        ASSERT_NE(pixel, 0xDEADBEEFu) << p.what << " is off screen";
        EXPECT_TRUE(Near(pixel, p.colour)) << p.what;
    }

    // From the ice towards the penalty-side stands: every spectator in
    // the middle of the view wears one of the crowd's looks (their own
    // colours: the glass in front of them, which tints them, is left out).
    auto* crowd = dynamic_cast<CrowdComponent*>(ArenaComponents::Get()->component[6]);
    ASSERT_TRUE(crowd && crowd->Tree()) << "no crowd";
    HideGlass();
    LookFrom({0, 500, 0}, {-3300, 400, 0}, 0.9f);
    clock.SetTime(64);
    RENDER_Frame();
    EXPECT_TRUE(SaveBackBuffer(CRender::GetGfxDevice(),
                               (artefact.parent_path() / "arena_stands.ppm").string()));
    int seen = 0, dressed = 0;
    std::set<std::uint32_t> looks; // the look colours worn
    const CrowdTreeContainer& tree = *crowd->Tree();
    for (int i = 0; i < tree.SpectatorCount(); ++i) {
        const CFMatrix4& m = *tree.Members()[i].matrix;
        // Chest height, near the middle of the stand.
        if (m.m[3][0] > 0 || std::fabs(m.m[3][2]) > 600)
            continue;
        const std::uint32_t pixel = PixelAt({m.m[3][0], m.m[3][1] + 40, m.m[3][2], 1});
        if (pixel == 0xDEADBEEF)
            continue;
        ++seen;
        for (std::uint32_t look : arenawrite::CrowdLookColours())
            if (Near(pixel, look)) {
                ++dressed;
                looks.insert(look);
                break;
            }
    }
    EXPECT_GT(seen, 50);
    // A figure's chest can hide behind the one in the row before it.
    EXPECT_GE(dressed * 10, seen * 8) << dressed << " of " << seen;
    // Each figure shows its own cell of the look sheet, not all the first.
    EXPECT_GE(looks.size(), 3u);

    // At scene detail 102 or less no spectator is drawn: the same view shows
    // none of them.
    ARENA_ViewOptions().detailOther = ARENA_ViewOptions().detailLive = 102;
    clock.SetTime(72);
    RENDER_Frame();
    for (int level = 0; level < CrowdTreeContainer::kLevels; ++level)
        EXPECT_EQ(crowd->Tree()->LevelGroup(level).childCount, 0) << level;
    int still = 0;
    for (int i = 0; i < tree.SpectatorCount(); ++i) {
        const CFMatrix4& m = *tree.Members()[i].matrix;
        if (m.m[3][0] > 0 || std::fabs(m.m[3][2]) > 600)
            continue;
        const std::uint32_t pixel = PixelAt({m.m[3][0], m.m[3][1] + 40, m.m[3][2], 1});
        still += pixel != 0xDEADBEEF && Near(pixel, arenawrite::CrowdLookColours()[0]);
    }
    EXPECT_EQ(still, 0);
    ARENA_ViewOptions().detailOther = ARENA_ViewOptions().detailLive = 255;

    // The roof over the bowl, shown by the camera option that asks for it.
    ARENA_ViewOptions().cameraWord[5] = 1;
    LookFrom({0, 600, 0}, {2500, 2900, 3500}, 0.9f);
    clock.SetTime(80);
    RENDER_Frame();
    EXPECT_TRUE(SaveBackBuffer(CRender::GetGfxDevice(),
                               (artefact.parent_path() / "arena_roof.ppm").string()));
    for (const CFVector4& at : {CFVector4(2500, 2900, 3500, 1), CFVector4(1500, 2900, 3000, 1),
                                CFVector4(3000, 2900, 2500, 1)}) {
        const std::uint32_t pixel = PixelAt(at);
        ASSERT_NE(pixel, 0xDEADBEEFu) << at.x << "," << at.z << " is off screen";
        EXPECT_TRUE(Near(pixel, arenawrite::kRoofColour)) << at.x << "," << at.z;
    }
    ARENA_ViewOptions().cameraWord[5] = 0;
}

// One spectator alone (the others hidden), seen close from the ice: his
// clip's frame picks the figure's pose. Seated his head is below the height
// of a standing head; standing clapping it is there and his arms are
// forward; cheering an arm is raised beside his head.
TEST_F(GeneratedArenaOnOpenGL, ASpectatorsFramePicksHisPose) {
    StartUp();
    ASSERT_TRUE(RMLoad(prefs)) << Printed();
    auto* crowd = dynamic_cast<CrowdComponent*>(ArenaComponents::Get()->component[6]);
    ASSERT_TRUE(crowd && crowd->Tree() && crowd->Clips()) << "no crowd";
    HideGlass();
    // A seated front-row spectator of the penalty-side stand near centre ice.
    CrowdMember* members = crowd->Tree()->Members();
    const int count = crowd->Tree()->SpectatorCount();
    CrowdMember* him = nullptr;
    for (int i = 0; i < count; ++i) {
        const CFMatrix4& m = *members[i].matrix;
        if (members[i].state->visible && m.m[3][0] < 0 && std::fabs(m.m[3][2]) < 400 &&
            (!him || m.m[3][1] < him->matrix->m[3][1]))
            him = &members[i];
    }
    ASSERT_NE(him, nullptr);
    for (int i = 0; i < count; ++i)
        members[i].state->visible = &members[i] == him;
    const CFMatrix4& m = *him->matrix;
    // A point of his figure (x to his side, y up from the seat, z ahead).
    auto on = [&](float x, float y, float z) {
        return CFVector4(x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + m.m[3][0],
                         x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + m.m[3][1],
                         x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2] + m.m[3][2], 1);
    };
    const CFVector4 at = on(0, 130, 0);
    LookFrom({at.x + 600, at.y + 40, at.z}, {at.x, at.y, at.z}, 0.6f);
    CTimeSource clock;
    clock.SetRate(1000, 1);
    RENDER_SetFrameClock(&clock);
    int time = 0;
    auto drawAt = [&](int state) {
        him->state->copyIndex = std::uint16_t(crowd->Clips()->Clip(state)->first);
        clock.SetTime(time += 16);
        RENDER_Frame();
    };

    drawAt(0);                                         // sitting idle
    const std::uint32_t look = PixelAt(on(0, 100, 0)); // his chest, seated
    bool dressed = false;
    for (std::uint32_t colour : arenawrite::CrowdLookColours())
        dressed = dressed || Near(look, colour);
    ASSERT_TRUE(dressed) << std::hex << look;
    const CFVector4 standingHead = on(0, 150, 0), raisedArm = on(35, 165, 8);
    const struct {
        int state;
        const char* what;
        bool head, arm; // his look at a standing head's height, and beside it
    } poses[] = {
        {0, "sitting", false, false},
        {3, "standing clapping", true, false},
        {4, "standing cheering", true, true},
        {8, "getting back down", true, false},
    };
    for (const auto& p : poses) {
        drawAt(p.state);
        SCOPED_TRACE(p.what);
        EXPECT_EQ(bool(Near(PixelAt(standingHead), look)), p.head);
        EXPECT_EQ(bool(Near(PixelAt(raisedArm), look)), p.arm);
    }
    std::error_code error;
    EXPECT_TRUE(
        SaveBackBuffer(CRender::GetGfxDevice(),
                       (std::filesystem::read_symlink("/proc/self/exe", error).parent_path() /
                        "arena_spectator.ppm")
                           .string()));
}

// In live play the off-play group (the upper stands, the wall, the roof)
// is not drawn, yet the view across the rink from high behind the near
// boards, as the gameplay camera has it, shows stands to the top of the
// picture: not the clear colour, nor the floor beyond the lower stands.
// The spectators are drawn in play, at the far level of detail too (the
// scene's detail at 120 gives every leaf that level). Every advertising
// panel on the far boards shows its mark at its left end, none at its
// right: the words read the right way round.
TEST_F(GeneratedArenaOnOpenGL, InPlayTheStandsFillThePictureAndTheAdsReadFromTheLeft) {
    StartUp();
    ASSERT_TRUE(RMLoad(prefs)) << Printed();
    // Live play: in play, and the replay system live (not playing back).
    const std::int32_t state = g_GameFlow.state;
    g_GameFlow.state = GAME_STATE_LIVE;
    const std::int32_t mode = CReplay::SetMode(1);
    ARENA_ViewOptions().detailOther = ARENA_ViewOptions().detailLive = 120;
    HideGlass(); // the spectators in their own colours, not tinted through it
    LookFrom({4200, 1500, 0}, {-2400, 300, 0}, 0.55f);
    CTimeSource clock;
    clock.SetRate(1000, 1);
    RENDER_SetFrameClock(&clock);
    for (int frame = 0; frame < 2; ++frame) {
        clock.SetTime(frame * 16);
        RENDER_Frame();
    }
    std::error_code error;
    const std::filesystem::path folder =
        std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    const std::string saved = (folder / "arena_play.ppm").string();
    ASSERT_TRUE(SaveBackBuffer(CRender::GetGfxDevice(), saved));
    // The frame read back once (a read of the device per pixel is slow).
    std::ifstream in(saved, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, depth = 0;
    in >> magic >> width >> height >> depth;
    in.get();
    ASSERT_TRUE(magic == "P6" && width == 800 && height == 600);
    std::vector<unsigned char> rgb(std::size_t(width) * std::size_t(height) * 3);
    in.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size()));
    ASSERT_TRUE(in);
    const auto frame = [&](int x, int y) {
        const std::size_t at = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
        return std::uint32_t(rgb[at]) << 16 | std::uint32_t(rgb[at + 1]) << 8 | rgb[at + 2];
    };
    const auto at = [&](const CFVector4& world) {
        CFVector4 screen;
        RENDER_GetScene()->viewPort->GetVPHelper()->ProjectPoints(1, &world, &screen, nullptr, 1,
                                                                  false);
        const int x = int(std::lround(screen.x)), y = int(std::lround(screen.y));
        return x < 0 || x >= width || y < 0 || y >= height ? 0xDEADBEEFu : frame(x, y);
    };

    // The top tenth of the picture.
    int open = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 800; ++x) {
            const std::uint32_t pixel = frame(x, y);
            open += pixel == 0 || Near(pixel, 0x303438);
        }
    EXPECT_LT(open, 800 * 60 / 50) << "the top of the picture shows no stands";

    EXPECT_FALSE(RENDER_GetRootScene()->GetGroup(CHRScene::kOffPlay)->visible)
        << "the off-play group is drawn in live play";
    auto* crowd = dynamic_cast<CrowdComponent*>(ArenaComponents::Get()->component[6]);
    ASSERT_TRUE(crowd && crowd->Tree()) << "no crowd";
    EXPECT_GT(crowd->Tree()->LevelGroup(0).childCount, 0) << "no leaf at the far level";
    int seen = 0, dressed = 0;
    const CrowdTreeContainer& tree = *crowd->Tree();
    for (int i = 0; i < tree.SpectatorCount(); ++i) {
        const CFMatrix4& m = *tree.Members()[i].matrix;
        if (m.m[3][0] > -2300 || std::fabs(m.m[3][2]) > 1500)
            continue; // the far side stand's middle
        const std::uint32_t pixel = at({m.m[3][0], m.m[3][1] + 40, m.m[3][2], 1});
        if (pixel == 0xDEADBEEF)
            continue;
        ++seen;
        for (std::uint32_t look : arenawrite::CrowdLookColours())
            if (Near(pixel, look)) {
                ++dressed;
                break;
            }
    }
    EXPECT_GT(seen, 50);
    EXPECT_GE(dressed * 10, seen * 6) << dressed << " of " << seen << " spectators drawn";

    // The far boards' panels (placed turned, they stand at x < 0), each
    // sampled a sixteenth of its length in from either end, half way up.
    const float x = -(2040 - 1);
    int read = 0;
    for (float s : {1.0f, -1.0f})
        for (float z0 : {1650.0f, 2350.0f, 3050.0f}) {
            SCOPED_TRACE(s * z0);
            const CFVector4 ends[2] = {{x, 95, s * z0, 1}, {x, 95, s * (z0 + 600), 1}};
            CFVector4 screen[2];
            RENDER_GetScene()->viewPort->GetVPHelper()->ProjectPoints(1, ends, screen, nullptr, 2,
                                                                      false);
            const int left = screen[0].x < screen[1].x ? 0 : 1;
            auto inFrom = [&](int end) {
                const CFVector4& a = ends[end];
                const CFVector4& b = ends[1 - end];
                return at({a.x, 95, a.z + (b.z - a.z) / 16, 1});
            };
            const std::uint32_t atLeft = inFrom(left), atRight = inFrom(1 - left);
            ASSERT_NE(atLeft, 0xDEADBEEFu);
            ASSERT_NE(atRight, 0xDEADBEEFu);
            EXPECT_TRUE(Near(atLeft, arenawrite::kAdMark)) << "the mark is not at the left";
            EXPECT_FALSE(Near(atRight, arenawrite::kAdMark)) << "the panel reads mirrored";
            ++read;
        }
    EXPECT_EQ(read, 6);
    g_GameFlow.state = state;
    CReplay::SetMode(mode);
    ARENA_ViewOptions().detailOther = ARENA_ViewOptions().detailLive = 255;
}

} // namespace

// The glass on the boards drawn over the stands behind it, from the ice: a
// ripple moves its pieces about the struck point (the same frame time, the
// pixels there change), and a puck into a breakable pane takes the pane out
// once its shards have fallen, while the pane beside it stands; the mask
// that keeps the mirrored players to the glass has the same hole.
TEST_F(GeneratedArenaOnOpenGL, TheGlassRipplesWhereStruckAndABrokenPaneFallsOut) {
    ANIM_Init(); // the shatters' clips, as the engine's start has it
    struct Stop {
        ~Stop() { ANIM_Shutdown(); }
    } stop;
    simClock.m_unitsperdisplay = CHRGlass::kClockPerFrame; // the simulation's tick
    StartUp();
    ASSERT_TRUE(RMLoad(prefs)) << Printed();
    auto* component = dynamic_cast<GlassComponent*>(ArenaComponents::Get()->component[3]);
    CHRGlass* glass = component ? component->Glass() : nullptr;
    ASSERT_NE(glass, nullptr);
    LookFrom({0, 420, 2700}, {2040, 360, 2700}, 0.9f);
    CTimeSource clock;
    clock.SetRate(1000, 1);
    RENDER_SetFrameClock(&clock);
    std::error_code error;
    const std::string saved =
        (std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / "arena_glass.ppm")
            .string();
    // The frame read back whole (a read of the device per pixel is slow).
    auto grab = [&](std::int32_t time) {
        clock.SetTime(time);
        RENDER_Frame();
        std::vector<unsigned char> rgb(800 * 600 * 3);
        EXPECT_TRUE(SaveBackBuffer(CRender::GetGfxDevice(), saved));
        std::ifstream in(saved, std::ios::binary);
        std::string magic;
        int width = 0, height = 0, depth = 0;
        in >> magic >> width >> height >> depth;
        in.get();
        EXPECT_TRUE(magic == "P6" && width == 800 && height == 600);
        in.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size()));
        return rgb;
    };
    auto screen = [](const CFVector4& world) {
        CFVector4 s;
        RENDER_GetScene()->viewPort->GetVPHelper()->ProjectPoints(1, &world, &s, nullptr, 1, false);
        return std::pair<int, int>(int(std::lround(s.x)), int(std::lround(s.y)));
    };
    auto pixel = [&](const std::vector<unsigned char>& rgb, const CFVector4& world) {
        const auto [x, y] = screen(world);
        if (x < 0 || x >= 800 || y < 0 || y >= 600)
            return 0xDEADBEEFu;
        const std::size_t at = (std::size_t(y) * 800 + std::size_t(x)) * 3;
        return std::uint32_t(rgb[at]) << 16 | std::uint32_t(rgb[at + 1]) << 8 | rgb[at + 2];
    };
    // Pixels that differ between two frames within 150 of a screen point.
    auto changed = [](const std::vector<unsigned char>& a, const std::vector<unsigned char>& b,
                      std::pair<int, int> around) {
        int n = 0;
        for (int y = std::max(around.second - 150, 0); y < std::min(around.second + 150, 600); ++y)
            for (int x = std::max(around.first - 150, 0); x < std::min(around.first + 150, 800);
                 ++x) {
                const std::size_t at = (std::size_t(y) * 800 + std::size_t(x)) * 3;
                n += std::memcmp(&a[at], &b[at], 3) != 0;
            }
        return n;
    };
    // The pane a puck at z 2600 breaks (2400 .. 2640) and three panes on,
    // beyond where its falling pieces are seen from here.
    const CFVector4 struck{2040, 400, 2520, 1}, beside{2040, 400, 3240, 1};
    const std::vector<unsigned char> intact = grab(0);
    glass->visible = false;
    const std::vector<unsigned char> bare = grab(0);
    glass->visible = true;
    ASSERT_NE(pixel(intact, struck), 0xDEADBEEFu) << "the pane is off screen";
    EXPECT_FALSE(Near(pixel(intact, struck), pixel(bare, struck))) << "no glass drawn";
    EXPECT_FALSE(Near(pixel(intact, beside), pixel(bare, beside)));
    // The mask the mirrored players are kept to: at a player detail of
    // glass mode 1 the whole glass writes one, which the reflections' debug
    // view draws in colour; the glass itself is left out.
    auto mask = [&] {
        CTuningRegistry* tuning = TUNING_Get();
        const std::uint32_t on = tuning->detail[RENDER_DETAIL_ONPLAYPLAYER],
                            off = tuning->detail[RENDER_DETAIL_OFFPLAYPLAYER];
        auto debug = [](int value) {
            CTuningItem* item = TUNING_GetItem(TUNING_GLASS_REFLECTIONS);
            for (int e = 0; e < item->GetEntryCount(); ++e)
                if (std::string(item->GetEntries()[e].name) == "Debug Reflections")
                    item->GetEntries()[e].intValue = value;
        };
        tuning->detail[RENDER_DETAIL_ONPLAYPLAYER] = 180;
        tuning->detail[RENDER_DETAIL_OFFPLAYPLAYER] = 180;
        debug(1);
        GlassReflections::ApplySwitches();
        EXPECT_EQ(GlassReflections::Settings().mode, 1);
        glass->visible = false;
        std::vector<unsigned char> rgb = grab(0);
        glass->visible = true;
        tuning->detail[RENDER_DETAIL_ONPLAYPLAYER] = on;
        tuning->detail[RENDER_DETAIL_OFFPLAYPLAYER] = off;
        debug(0);
        GlassReflections::ApplySwitches();
        return rgb;
    };
    const std::vector<unsigned char> intactMask = mask();
    EXPECT_FALSE(Near(pixel(intactMask, struck), pixel(bare, struck))) << "no mask on the pane";

    // The glass keeps the render clock (the simulation's); a ripple swings
    // twice a tick, so between ticks it stands out.
    GLASS_AddRipple(CFVector3(2040, 0, 2000), 600, RENDER_Now());
    simClock.AddTime(CHRGlass::kClockPerFrame + 41);
    const std::vector<unsigned char> rippled = grab(0);
    for (GlassRipple& r : CHRInterface::Get()->ripples)
        r.active = 0;
    const std::vector<unsigned char> still = grab(0); // the same time, no ripple
    EXPECT_GT(changed(still, rippled, screen({2040, 360, 2000, 1})), 200) << "no ripple";
    EXPECT_EQ(changed(still, rippled, screen({2040, 360, 3500, 1})), 0) << "beyond its reach";

    ASSERT_TRUE(RENDER_GlassImpact(CFVector3(2040, 288, 2600)));
    // The shatter's first frame: its pieces stand where the pane stood,
    // though the rink's centre (the pieces' own origin) is out of view.
    const std::vector<unsigned char> shattering = grab(0);
    EXPECT_FALSE(Near(pixel(shattering, struck), pixel(bare, struck))) << "no pieces drawn";
    simClock.AddTime(25 * CHRGlass::kClockPerFrame); // past the shatter's 20 frames
    const std::vector<unsigned char> broken = grab(0);
    EXPECT_TRUE(Near(pixel(broken, struck), pixel(bare, struck))) << "the pane still stands";
    EXPECT_TRUE(Near(pixel(broken, beside), pixel(intact, beside))) << "its neighbour fell too";
    // Nothing is mirrored in the hole; the pane beside it still mirrors.
    const std::vector<unsigned char> brokenMask = mask();
    EXPECT_TRUE(Near(pixel(brokenMask, struck), pixel(bare, struck))) << "the hole is masked";
    EXPECT_FALSE(Near(pixel(brokenMask, beside), pixel(bare, beside))) << "no mask beside it";
}

// "Render/Light" as the tuning hands it over reaches the pixels: the glass's
// environment term grows and shrinks with "Glass EnvMapScale", the ice
// sheet takes the "LowIce" colour, and neither touches the other.
TEST_F(GeneratedArenaOnOpenGL, TheLightTuningTintsTheGlassAndTheIce) {
    StartUp();
    ASSERT_TRUE(RMLoad(prefs)) << Printed();
    CTuningItem* light = TUNING_GetItem(TUNING_LIGHT);
    ASSERT_NE(light, nullptr);
    auto set = [&](const std::vector<std::pair<std::string, int>>& values) {
        for (int e = 0; e < light->GetEntryCount(); ++e)
            for (const auto& [name, value] : values)
                if (name == light->GetEntries()[e].name)
                    light->GetEntries()[e].intValue = value;
        TUNING_Reapply();
    };
    // The house lights up, as in play: no light script holds them (the
    // glass tint follows the house colour).
    if (CTrajectory* house = RENDER_GetLightTraj(4); house && house->controller)
        house->controller->active = 0;
    // Across the ice to the bench-side glass, the stands behind it.
    LookFrom({0, 420, 2700}, {2040, 360, 2700}, 0.9f);
    CTimeSource clock;
    clock.SetRate(1000, 1);
    RENDER_SetFrameClock(&clock);
    const CFVector4 glassAt{2040, 400, 2700, 1}, iceAt{1300, 0, 2700, 1};
    struct Seen {
        std::uint32_t glass, ice;
    };
    auto draw = [&] {
        clock.SetTime(0); // one time: the spectators and the ripples stand still
        RENDER_Frame();
        return Seen{PixelAt(glassAt), PixelAt(iceAt)};
    };
    const Seen plain = draw();
    ASSERT_NE(plain.glass, 0xDEADBEEFu);
    ASSERT_NE(plain.ice, 0xDEADBEEFu);
    auto channel = [](std::uint32_t pixel, int c) { return int(pixel >> (16 - 8 * c) & 0xFF); };
    auto sum = [&](std::uint32_t pixel) {
        return channel(pixel, 0) + channel(pixel, 1) + channel(pixel, 2);
    };

    set({{"Glass EnvMapScale", 255}});
    const Seen bright = draw();
    set({{"Glass EnvMapScale", 0}});
    const Seen clear = draw();
    set({{"Glass EnvMapScale", 61}, {"LowIce Red", 60}, {"LowIce Green", 120}});
    const Seen tinted = draw();
    set({{"LowIce Red", 238}, {"LowIce Green", 238}});
    const Seen back = draw();

    // The lit glass is near white already: the full scale can only saturate it.
    EXPECT_LT(sum(clear.glass) + 10, sum(plain.glass)) << std::hex << clear.glass;
    EXPECT_GE(sum(bright.glass), sum(plain.glass)) << std::hex << bright.glass;
    EXPECT_TRUE(Near(bright.ice, plain.ice)) << "the glass tint reached the ice";
    EXPECT_TRUE(Near(clear.ice, plain.ice));
    // The sheet's red and green fall with the low ice colour, its blue stays.
    EXPECT_LT(channel(tinted.ice, 0) * 2, channel(plain.ice, 0)) << std::hex << tinted.ice;
    EXPECT_LT(channel(tinted.ice, 1) + 60, channel(plain.ice, 1));
    EXPECT_NEAR(channel(tinted.ice, 2), channel(plain.ice, 2), 6);
    EXPECT_TRUE(Near(tinted.glass, plain.glass)) << "the ice colour reached the glass";
    // Back at the defaults, the picture is the first one.
    EXPECT_TRUE(Near(back.glass, plain.glass));
    EXPECT_TRUE(Near(back.ice, plain.ice));
}
