// The scene's small drawn things: light glows, flares and the lens-flare
// chain, the puck's marker, the crowd's camera flashes and the props.
#include "draw_fixture.h"

#include "cmn/render_zqgl/actors/playerslots.h"
#include "cmn/render_zqgl/arenacomponent.h"
#include "cmn/render_zqgl/arenaparts.h"
#include "cmn/render_zqgl/crowdbulbs.h"
#include "cmn/render_zqgl/hockeyscene.h"
#include "cmn/render_zqgl/hrinterface.h"
#include "cmn/render_zqgl/lightdraw.h"
#include "cmn/render_zqgl/lighteffects.h"
#include "cmn/render_zqgl/lightmanager.h"
#include "cmn/render_zqgl/matchobjects.h"
#include "cmn/render_zqgl/props.h"
#include "cmn/render_zqgl/tuning.h"
#include "lib/anim/trajectory.h"
#include "lib/cmn/render_zqgl/render_fast_model.h"

#include <gtest/gtest.h>

namespace {

// The fade is the distance to the nearest edge, negative outside the screen, plus the flare's
// size, over 20 and held between 0 and 1. At x 810 on an 800 wide screen that is (-10 + 12) / 20 =
// 0.1; 5 pixels inside with no size it is 5 / 20 = 0.25; at x 830 the sum is -18, so the flare is
// gone.
TEST(LightDrawing, EdgeDistanceFlareFadeAndColourScaling) {
    const struct {
        float x, y, size, fade;
    } flares[] = {{810, 300, 12, 0.1f},  // 10 pixels beyond the right edge
                  {400, -10, 12, 0.1f},  // and beyond the top
                  {400, 300, 12, 1.0f},  // well inside
                  {5, 300, 0, 0.25f},    // 5 pixels inside
                  {830, 300, 12, 0.0f}}; // too far out
    for (const auto& f : flares)
        EXPECT_NEAR(LIGHT_FlareFade(LIGHT_EdgeDistance(f.x, f.y, 800, 600) + f.size), f.fade, 1e-6)
            << f.x << "," << f.y;

    // Alpha passes through unscaled. Up to a factor of 1 each colour channel is multiplied and
    // truncated: 0xFF at 0.5 is 127.5, stored as 0x7F. From 1 to 2 the channel moves towards white
    // by the part above 1, so at 1.5 a channel of 0 becomes 0x7F and 0x80 becomes 0xBF, and at 2
    // every channel is 0xFF. A plain multiply would leave a zero channel at zero and fail the
    // third and fourth rows.
    const struct {
        std::uint32_t colour;
        float f;
        std::uint32_t scaled;
    } colours[] = {{0x80FF8040u, 0.5f, 0x807F4020u},
                   {0x80FF8040u, 1.0f, 0x80FF8040u},
                   {0x40008040u, 2.0f, 0x40FFFFFFu},
                   {0xFF008040u, 1.5f, 0xFF7FBF9Fu},
                   {0xFFFFFFFFu, 0.0f, 0xFF000000u}};
    for (const auto& c : colours)
        EXPECT_EQ(LIGHT_ScaleColour(c.colour, c.f), c.scaled) << c.f;

    // The texture starts as a dummy non-null address, which is only compared and never followed
    // here, so that the null check after LIGHT_Init shows that the call itself clears the field.
    CRenderObjOmniLight light;
    const std::uint8_t bgra[4] = {1, 2, 3, 4};
    light.texture = reinterpret_cast<CTexture*>(&light);
    LIGHT_Init(&light, {1, 2, 3, 1}, {0, -1, 0, 0}, bgra, 50, 0.5f, 1.0f, 7);
    EXPECT_EQ(light.texture, nullptr);
    EXPECT_FLOAT_EQ(light.position.z, 3);
    EXPECT_EQ(light.colour[3], 4);
    EXPECT_FLOAT_EQ(light.range, 50);
    EXPECT_FLOAT_EQ(light.intensity, 0.5f);
    EXPECT_FLOAT_EQ(light.angle, 1.0f);
    EXPECT_FLOAT_EQ(light.size, 7);
}

class SmallObjects : public SceneDraw {};

// Render and LIGHT_LensFlare are counted separately for the same light, because the flare draws
// its own glow besides the stars. All three places go through the same light object, so LIGHT_Init
// has to replace whatever the previous case left in it.
TEST_F(SmallObjects, AnOmniLightGlowsOnlyInFrontAndNearTheScreen) {
    CRenderObjOmniLight light;
    const std::uint8_t red[4] = {0, 0, 255, 255};
    const struct {
        CFVector4 at;
        int glows, stars;
    } cases[] = {{{0, 0, 0, 1}, 1, 8},      // the screen's centre
                 {{0, 0, -6000, 1}, 0, 0},  // behind the camera
                 {{90000, 0, 0, 1}, 0, 0}}; // far beyond the screen's edge
    for (const auto& c : cases) {
        LIGHT_Init(&light, c.at, {0, -1, 0, 0}, red, 600, 1, 3.14159265f, 128);
        EXPECT_EQ(Count(Drawn([&] { light.Render(); }), kTriangles), c.glows) << c.at.x;
        // The lens flare: its glow, then eight stars of a fan and a ring each.
        const std::vector<std::string> flare = Drawn([&] { LIGHT_LensFlare(light, 0); });
        // A star costs two triangle draws, one for the fan and one for the ring. At the screen's
        // centre that makes 1 + 2 * 8 = 17; a light behind the camera or far off the screen must
        // give 0, the glow included.
        EXPECT_EQ(Count(flare, kTriangles), c.glows + 2 * c.stars) << c.at.x;
    }
}

TEST_F(SmallObjects, FlareSpritesAndTheEffectsGroupDrawTheirQuads) {
    // A sprite without a texture (the null argument) goes out as the plain quad, not the textured
    // one.
    EXPECT_EQ(
        Count(Drawn([] { LIGHT_FlareSprite(0.5f, nullptr, 100, 100, 500, 8, ~0u); }), kPlainQuad),
        1);
    CHRLightEffectsGroup* group = CHRLightEffectsGroup::Get();
    ASSERT_NE(group, nullptr);
    // The group belongs to the loaded scene and may already have lights shown. All of them are
    // switched off first so that the counts below come only from the three lights enabled by hand.
    for (HRGelLight& g : group->gel)
        g.shown = 0;
    for (HRSpotLight& s : group->spot)
        s.shown = 0;
    for (HRConeLight& c : group->cone)
        c.shown = 0;
    group->visible = true;
    group->gel[1].shown = 1;
    group->gel[1].range = 400;
    group->spot[2].shown = 1;
    group->spot[2].range = 100;
    group->cone[3].shown = 1;
    group->cone[3].range = 400;
    // The gel light makes two of the strips and the spot one, hence 3. The cone is told apart by
    // its primitive type and count, so the two checks do not overlap.
    const std::vector<std::string> drawn = Drawn([&] { group->Render(); });
    EXPECT_EQ(Count(drawn, "DrawPrimitiveUP 5"), 3) << "two gel squares and a spot square";
    EXPECT_EQ(Count(drawn, "DrawPrimitiveUP 4 32"), 1) << "the cone's disc";
    // The lights keep their shown flags here; the group's own flag alone has to stop the drawing.
    group->visible = false; // live play
    EXPECT_EQ(Count(Drawn([&] { group->Render(); }), "DrawPrimitiveUP"), 0);
    // The group outlives this block's use of it, so its lights are put back to hidden.
    group->gel[1].shown = group->spot[2].shown = group->cone[3].shown = 0;
}

// A spot hangs at its roof place and shines on its target: the actor it
// was placed for, or the puck; it follows the target while shown.
TEST_F(SmallObjects, SpotsAimAtTheirActorOrThePuck) {
    // A spot's direction is its target minus its roof place, left at full length and not
    // normalised. For the actor that is 300 + 1000 = 1300, 0 - 3660 = -3660 and -200 + 1000 = 800;
    // for the puck at (-400, 0, 250) it is 600, -3660 and 1250. A target of -1 selects the puck.
    CHRLightEffectsGroup* group = CHRLightEffectsGroup::Get();
    ASSERT_NE(group, nullptr);
    CTrajectory puck;
    puck.p = {-400, 0, 250, 1};
    // The scene is pointed at a trajectory on this test's stack, so the earlier pointer is kept
    // and must be put back before the test returns, or the scene would hold a dangling one.
    CTrajectory* savedPuck = RENDER_GetPuckTraj();
    RENDER_SetPuckTraj(&puck);
    Place(5, {300, 0, -200});
    const CFVector4 roof{-1000, 3660, -1000, 1};
    CHRInterface* hr = CHRInterface::Get();
    hr->PlaceSpotLight(0, roof, 5, 0x80ffffffu, 0.1f, 192, 0.67f);
    hr->PlaceSpotLight(1, roof, -1, 0x80ffffffu, 0.1f, 48, 0.67f);
    const struct {
        int spot;
        float x, y, z;
    } aims[] = {{0, 1300, -3660, 800}, {1, 600, -3660, 1250}};
    for (const auto& a : aims) {
        const HRSpotLight& s = group->spot[a.spot];
        EXPECT_FLOAT_EQ(s.direction.x, a.x) << a.spot;
        EXPECT_FLOAT_EQ(s.direction.y, a.y) << a.spot;
        EXPECT_FLOAT_EQ(s.direction.z, a.z) << a.spot;
        EXPECT_EQ(s.target, a.spot == 0 ? 5 : -1);
    }
    // The group's update follows them outside live play.
    Place(5, {0, 0, 0});
    puck.p = {0, 0, 1000, 1};
    // These two values put the game outside live play, the state in which the group's update
    // re-aims its spots. With the actor now at the origin spot 0 gets 0 + 1000 on x and z, and the
    // puck at z 1000 gives spot 1 a z of 1000 + 1000 = 2000.
    g_GameFlow.state = 1;
    CHRInterface::Get()->livePlay = 0;
    group->Update();
    EXPECT_FLOAT_EQ(group->spot[0].direction.x, 1000);
    EXPECT_FLOAT_EQ(group->spot[0].direction.z, 1000);
    EXPECT_FLOAT_EQ(group->spot[1].direction.z, 2000);
    // An actor that is not there leaves the aim as it was.
    group->spot[0].target = 60;
    group->Update();
    EXPECT_FLOAT_EQ(group->spot[0].direction.x, 1000);
    // Both spots are hidden and the scene's own puck trajectory is restored, since group and
    // pointer are shared with the rest of the scene.
    group->spot[0].shown = group->spot[1].shown = 0;
    RENDER_SetPuckTraj(savedPuck);
}

// A scriptable light draws from its light-effect record while a script
// holds it: the lens flare's glow and eight stars, or in mode 0 its omni
// light's glow; nothing once let go.
TEST_F(SmallObjects, AScriptableLightDrawsFromItsRecord) {
    // The record counts as held while a controller is attached to it. This one does nothing
    // itself; it exists only to be attached and let go.
    struct Hold final : CSceneColourController {
        void OnDetach() override {}
    } hold;
    CHRLightEffectsGroup* group = CHRLightEffectsGroup::Get();
    ASSERT_NE(group, nullptr);
    CRenderObjScriptableLight* light = group->scriptable[2];
    ASSERT_NE(light, nullptr);
    CLightEffectTrajectory* record = RENDER_GetLightEffectTraj(2);
    ASSERT_NE(record, nullptr);
    // Nothing holds the record yet, so the update must leave the light hidden. This is the
    // baseline for the same check after Detach.
    light->Update();
    EXPECT_FALSE(light->visible);
    hold.SetTrajectory(record);
    record->output = g_IdentityMatrix;
    record->output.m[3][1] = 100; // at centre ice, in front of the camera
    record->colour = {1, 0.5f, 0, 1};
    record->values[0] = 600;
    // Each pair is the light's mode and the triangle draws it should give: 1 for the omni glow
    // alone, 1 + 2 * 8 = 17 for the lens flare with its eight stars.
    for (auto [mode, triangles] : std::vector<std::pair<int, int>>{{0, 1}, {1, 1 + 2 * 8}}) {
        // The record stores the mode the other way round from the light: a record value of 1
        // becomes light mode 0, and 0 becomes mode 1.
        record->mode = std::uint8_t(1 - mode);
        light->Update();
        ASSERT_TRUE(light->visible);
        EXPECT_EQ(light->mode, mode);
        // The light's colour bytes run blue, green, red, so the record's red of 1 lands in index 2
        // as 255. The green of 0.5 gives 127.5, which is truncated to 127.
        EXPECT_EQ(light->colour[2], 255);
        EXPECT_EQ(light->colour[1], 127);
        EXPECT_EQ(Count(Drawn([&] { light->Render(); }), kTriangles), triangles) << mode;
    }
    // The controller is a local, so it has to be detached before the test ends; the next update
    // then hides the light.
    record->Detach();
    light->Update();
    EXPECT_FALSE(light->visible);
}

TEST_F(SmallObjects, ThePucksMarkerFollowsThePuckShadowSetting) {
    auto* component = dynamic_cast<PuckComponent*>(ArenaComponents::Get()->component[5]);
    ASSERT_NE(component, nullptr);
    CHRPuck* puck = component->Puck();
    ASSERT_NE(puck, nullptr);
    CFMatrix4 at = g_IdentityMatrix;
    at.m[3][0] = 300;
    at.m[3][1] = 4;
    at.m[3][2] = -200;
    puck->SetTransform(at);
    CFVector4 corners[4];
    // The marker is a square reaching 50 units from the puck on x and z, at the puck's own height:
    // 300 - 50 = 250 and -200 + 50 = -150, with y staying 4.
    puck->MarkerCorners(corners);
    EXPECT_FLOAT_EQ(corners[0].x, 250);
    EXPECT_FLOAT_EQ(corners[2].z, -150);
    EXPECT_FLOAT_EQ(corners[1].y, 4);
    CTuningRegistry* tuning = TUNING_Get();
    const std::uint32_t saved = tuning->detail[RENDER_DETAIL_PUCKSHADOW];
    tuning->detail[RENDER_DETAIL_PUCKSHADOW] = 0;
    // The quads drawn with the setting off are the baseline, so the test does not depend on how
    // many textured quads the puck draws for other reasons. The marker adds exactly one.
    const int without = Count(Drawn([&] { puck->Render(); }), kTexturedQuad);
    tuning->detail[RENDER_DETAIL_PUCKSHADOW] = 1;
    EXPECT_EQ(Count(Drawn([&] { puck->Render(); }), kTexturedQuad), without + 1);
    // The puck's own flag hides the marker even while the detail setting is on; both must be set
    // for it to draw.
    puck->marker = 0;
    EXPECT_EQ(Count(Drawn([&] { puck->Render(); }), kTexturedQuad), without);
    puck->marker = 1;
    tuning->detail[RENDER_DETAIL_PUCKSHADOW] = saved;
}

TEST_F(SmallObjects, CameraFlashesDrawOneQuadEachWhileShown) {
    LookFrom({0, 20000, -100}, {0, 0, 0}, 0.5f); // every seat in front
    CTimeSource clock;
    clock.SetRate(120, 120);
    CHRCrowdBulbs bulbs(&clock);
    CHRCrowdBulbs::SetFlashRate(0.5f);
    bulbs.Update();
    ASSERT_EQ(bulbs.Count(), 5);
    ASSERT_NE(ARENA_FlashTexture(), nullptr);
    EXPECT_EQ(Count(Drawn([&] { bulbs.Render(); }), kTexturedQuad), 5);
    // The rate is set on the class, not on this object, so zero both ends the flashes at the next
    // update and leaves no rate behind for later users.
    CHRCrowdBulbs::SetFlashRate(0);
    bulbs.Update();
    EXPECT_EQ(Count(Drawn([&] { bulbs.Render(); }), "DrawPrimitiveUP"), 0);
}

// A controller that only marks its slot's trajectory as driven.
class Driven final : public CTrajectoryController {
public:
    void OnDetach() override {}
};

TEST_F(SmallObjects, PropsDrawOnlyAtSlotsInUseAndOnlyWithAModel) {
    CHRPropManager* props = RENDER_GetScene()->props;
    ASSERT_NE(props, nullptr);
    // A prop that draws takes its slot's place first.
    const auto placedAt = [&](int prop) {
        // The result tells three cases apart by the model's x: -1 when the prop has no model, 0
        // when drawing left the identity set just before in place, and 150 when the prop took its
        // slot's position. Resetting the transform each time keeps an earlier case's 150 from
        // passing as a new one.
        CRenderObjFastModel* model = props->props[prop]->model;
        if (!model)
            return -1.0f;
        model->transform = g_IdentityMatrix;
        Drawn([&] { props->Render(); });
        return model->transform.m[3][0];
    };
    Driven driver;
    driver.active = 1;
    // Prop 12 is tried both unused and used to show that the controller decides. Props 17 and 3
    // are in use but have no model, so they report -1.
    const struct {
        int prop;
        bool used;
        float placed;
    } cases[] = {{12, false, 0}, {12, true, 150}, {1, true, 150}, {17, true, -1}, {3, true, -1}};
    for (const auto& c : cases) {
        CTrajectory* slot = RENDER_GetPlayerTraj(c.prop);
        ASSERT_NE(slot, nullptr);
        slot->controller = c.used ? &driver : nullptr;
        slot->output = g_IdentityMatrix;
        slot->output.m[3][0] = 150;
        EXPECT_FLOAT_EQ(placedAt(c.prop), c.placed) << c.prop << " " << c.used;
        // The driver is a local object, so no slot may keep pointing at it after its case.
        slot->controller = nullptr;
    }
    // Held by a player without a posed figure: nothing is placed.
    RenderPlayerSlot* held = RENDER_GetPlayerSlot(12);
    held->actor = 5;
    held->bone = 3;
    EXPECT_FLOAT_EQ(placedAt(12), 0);
    held->actor = -1;
}

} // namespace
