/*
 * Exercises the stacks behind CRender: render states, colours, lights, irradiance sets and shader
 * constants. A push or pop changes the top entry, and the tests read the effect back through the
 * immediate state, the float registers, the copied light block or the words of a linked object.
 * Linked objects take the stack tops at load time, so the order of pushes, links and pops matters
 * there. Stack contents belong to the layer opened by Open(), while the stencil reference outlasts
 * it. The colour arithmetic at the end needs no device.
 */
#include "lib/cmn/render_zqgl/render_states.h"
#include "lib/platform/math/vector.h"
#include "lib/zqgl/device.h"
#include "lib/zqgl/geo_prim_state.h"
#include "lib/zqgl/irradiance.h"
#include "render_layer_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Unpacks a colour whose alpha is in the top byte into the register order red, green, blue, alpha.
// For 0x80FF4020 the four floats are 255/255, 64/255, 32/255 and 128/255.
void ExpectFloats(const float* actual, std::uint32_t colour) {
    const float expected[4] = {float((colour >> 16) & 0xFF) / 255,
                               float((colour >> 8) & 0xFF) / 255, float(colour & 0xFF) / 255,
                               float(colour >> 24) / 255};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(actual[i], expected[i]) << i;
}

TEST_F(RenderLayerTest, StateValuesMapToDepthTestsAndBlendModes) {
    Open();
    struct Case {
        int value;
        std::uint32_t depth;
    };
    // Several values share a result: 0 and 3 both give 8, 1 and 6 both give 4, and 5 and 10 both
    // give 2. The mapping can't be inverted to recover the state value.
    for (const Case c : {Case{0, 8}, Case{1, 4}, Case{2, 1}, Case{3, 8}, Case{4, 6}, Case{5, 2},
                         Case{6, 4}, Case{7, 3}, Case{8, 7}, Case{9, 5}, Case{10, 2}}) {
        CRender::SetRenderState(1, c.value);
        EXPECT_EQ(CRender::GetImmediateState(false, false)->depthTestMethod, c.depth) << c.value;
    }
    struct Blend {
        int value;
        std::uint32_t mode, transparency;
    };
    // The blend numbers are not the state values: 3, 4 and 5 become modes 5, 3 and 4. The value 9
    // has no blend of its own and falls back to mode 0, yet still counts as transparent because
    // only 0 turns transparency off.
    for (const Blend b : {Blend{0, 0, 0}, Blend{1, 1, 1}, Blend{2, 2, 1}, Blend{3, 5, 1},
                          Blend{4, 3, 1}, Blend{5, 4, 1}, Blend{9, 0, 1}}) {
        CRender::SetRenderState(2, b.value);
        const ZQGL::GeoPrimState* s = CRender::GetImmediateState(true, true);
        EXPECT_EQ(s->alphaBlendMode, b.mode) << b.value;
        EXPECT_EQ(s->transparencyMethod, b.transparency) << b.value;
        EXPECT_EQ(s->primitiveType, 5);
    }
    // State 2 starts at 4, which would give blend mode 3. The 0 pushed over it is the value
    // ApplyDefaultStates has to read, so a result of 3 would mean it looked below the top.
    CRender::SetRenderState(2, 4);
    ZQGL::GeoPrimState copy;
    RENDERSTATE_Push(6, 1);
    RENDERSTATE_Push(7, 99);
    RENDERSTATE_Push(8, 1);
    RENDERSTATE_Push(2, 0);
    CRender::ApplyDefaultStates(&copy);
    EXPECT_EQ(copy.alphaTestEnable, 1u);
    EXPECT_EQ(copy.alphaCompareValue, 99u);
    EXPECT_EQ(copy.alphaTestMethod, 7u);
    EXPECT_EQ(copy.cullEnable, 1u);
    EXPECT_EQ(copy.transparencyMethod, 0u) << "state 2 at 0: no transparency";
    EXPECT_EQ(copy.alphaBlendMode, 0u);
}

TEST_F(RenderLayerTest, FullStacksAndBottomPopsAreRefusedWithAMessageStateUnchanged) {
    Open();
    CRender::BeginFrame(true);
    // Refusals are reported on standard output, so the capture has to start before the first push
    // and end after the last pop.
    testing::internal::CaptureStdout();
    for (int i = 0; i < 5; ++i)
        RENDERSTATE_Push(2, i + 1);
    // The pushes with i = 0, 1 and 2 fit above the initial entry. Those with i = 3 and 4 are
    // refused, which leaves 0xFF000002 on top.
    for (int i = 0; i < 5; ++i)
        CRender::PushColour(1, 0xFF000000u | std::uint32_t(i));
    // Nothing has been pushed on these four stacks by this test. Each pop must print its message
    // and leave the initial value readable, as the checks on colour 3 and the colour scale show.
    CRender::PopColour(3);
    CRender::PopIrradiance(0);
    CRender::PopShaderConstant(kConstColourScale);
    CRender::PopShaderConstant(kConstSpecTexture);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(RENDERSTATE_Depth(2), kRenderStateDepth);
    EXPECT_EQ(RENDERSTATE_Get(2), 3);
    EXPECT_EQ(CRender::GetColour(1), 0xFF000002u) << "three pushed over the initial entry";
    EXPECT_EQ(CRender::GetColour(3), kRenderWhite);
    EXPECT_NE(CRender::GetShaderConstant(kConstColourScale), 0u);
    for (const char* name :
         {"RENDERSTATE_Push - ", "CRender::PushColour - ", "CRender::PopColour - ",
          "CRender::PopIrradiance - ", "CRender::PopShaderConstant - "})
        EXPECT_NE(printed.find(name), std::string::npos) << name << " in " << printed;
    CRender::EndFrame(true);
}

TEST_F(RenderLayerTest, ColourSlotsDriveTheirRegistersAndTopsSurviveTheFrameReset) {
    Open();
    ExpectFloats(CRender::GetShadowRegister(), 0x33000000); // (0, 0, 0, 0.2) as bytes
    // Slot 2 drives the shadow register directly: the push is visible at once, and the pop writes
    // the previous colour back without any draw call.
    CRender::PushColour(2, 0x80FF4020);
    ExpectFloats(CRender::GetShadowRegister(), 0x80FF4020);
    CRender::PopColour(2);
    ExpectFloats(CRender::GetShadowRegister(), 0x33000000);

    // Twelve floats of directions are followed by four colours of four floats, 12 + 4 x 4 = 28.
    // The colour at 24 is the one driven by slot 0.
    float lights[28];
    CRender::PushColour(0, kRenderRed);
    CRender::PushColour(3, 0xFF102030);
    // The reset drops the entries underneath but keeps the top as the new bottom. Red therefore
    // stays current, and the pop that follows has nothing beneath it to return to.
    CRender::ResetRenderStates();
    EXPECT_EQ(CRender::GetColour(0), kRenderRed) << "red is the only material entry";
    EXPECT_EQ(CRender::GetColour(3), 0xFF102030u);
    testing::internal::CaptureStdout();
    CRender::PopColour(0);
    EXPECT_FALSE(testing::internal::GetCapturedStdout().empty());
    // Read after the refused pop, so red here also shows that the refusal left the register alone.
    CRender::CopyLights(lights);
    ExpectFloats(&lights[24], kRenderRed);
    ExpectFloats(CRender::GetColourScaleRegister(), 0xFF102030);
}

TEST_F(RenderLayerTest, LightsStartColumnWiseAndPopBackToTheEntryBelow) {
    Open();
    float lights[28];
    CRender::CopyLights(lights);
    // Light i's direction at floats i, i + 4, i + 8; colours from 12.
    const float directions[3][3] = {{0, 0, 0.8f}, {0, 0.8f, 0}, {1, 0, 0}};
    for (int i = 0; i < 3; ++i)
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_FLOAT_EQ(lights[i + 4 * axis], directions[i][axis]) << i << axis;
    // Colours take four floats per light, so 12, 16 and 20 are the red channels of lights 0, 1 and
    // 2, and 15 is the alpha of light 0.
    EXPECT_FLOAT_EQ(lights[12], 128.0f / 255);
    EXPECT_FLOAT_EQ(lights[16], 1.0f);
    EXPECT_FLOAT_EQ(lights[20], 0.0f);
    EXPECT_FLOAT_EQ(lights[15], 0.0f) << "a light colour's alpha is 0";

    // Light 2 has its y at 2 + 4 = 6 and its colour at 12 + 4 x 2 = 20, which puts blue at 22. A
    // direction of length 2 shows whether the push rescales it.
    CRender::PushLight(2, CFVector3{0, -2, 0}, kRenderBlue);
    CRender::CopyLights(lights);
    EXPECT_FLOAT_EQ(lights[6], -2.0f) << "stored as given, not normalised";
    EXPECT_FLOAT_EQ(lights[22], 1.0f);
    // The pop must bring back both halves of the entry: the direction, with x = 1 at float 2, and
    // the colour, with no blue at float 22.
    CRender::PopLight(2);
    CRender::CopyLights(lights);
    EXPECT_FLOAT_EQ(lights[2], 1.0f);
    EXPECT_FLOAT_EQ(lights[22], 0.0f);
}

TEST_F(RenderLayerTest, IrradianceSetsSaveAndRestore) {
    Open();
    ASSERT_NE(CRender::GetIrradiance(2), nullptr);
    EXPECT_FLOAT_EQ(CRender::GetIrradiance(2)[0], 0.5f);
    EXPECT_FLOAT_EQ(CRender::GetIrradiance(2)[3], 0.0f);
    float mine[40];
    // Each float holds its own index, so a shifted or shortened copy fails the byte comparison of
    // all 40.
    for (int i = 0; i < 40; ++i)
        mine[i] = float(i);
    CRender::PushIrradiance(2, mine);
    EXPECT_EQ(std::memcmp(CRender::GetIrradiance(2), mine, sizeof mine), 0);
    EXPECT_FLOAT_EQ(CRender::GetIrradiance(1)[0], 0.5f) << "other sets untouched";
    CRender::PopIrradiance(2);
    // Float 4 was 4.0 in the pushed set, so 0.5 proves that the earlier contents returned.
    EXPECT_FLOAT_EQ(CRender::GetIrradiance(2)[4], 0.5f);
    // Objects link to sets 0 and 1 through stacks F and G.
    EXPECT_EQ(CRender::GetShaderConstant(kConstIrradiance),
              ARENA_toaddr(CRender::GetIrradiance(0)));
    EXPECT_EQ(CRender::GetShaderConstant(kConstFaceIrradiance),
              ARENA_toaddr(CRender::GetIrradiance(1)));
}

// Linking fixes addresses once. A later push or pop changes what the next object receives and
// leaves objects already linked as they were.
TEST_F(RenderLayerTest, ObjectsLinkToTheStackTopsCurrentAtTheirLoad) {
    Open();
    const std::vector<std::string> names = {
        "ColourScaleFactor", "StadiumDimmer",    "EnvmapColour", "gShadowColour",
        "gFixedZValue",      "ReflectionParams", "gpIrradiance", "gpFaceIrradiance"};
    // Taken before the push, because the second object must get this address again after the pop.
    const Addr32 initialScale = ARENA_toaddr(CRender::GetColourScaleRegister());
    // A caller's own register on stack A while its object loads.
    float* own = static_cast<float*>(MEM_alloc("test register", 16, 0));
    ASSERT_NE(own, nullptr);
    CRender::PushShaderConstant(kConstColourScale, ARENA_toaddr(own));
    const std::vector<std::uint8_t> bytes = ConstantsObject(names);
    // Each load has its own copy of the same image, so the words linked under the pushed register
    // can be compared with those linked after the pop.
    ArenaBytes first(bytes);
    DynamicLoader* mine = CRender::LinkObject(first.data(), int(first.size()));
    ASSERT_NE(mine, nullptr);
    ASSERT_TRUE(mine->IsLoaded()) << Printed();
    CRender::PopShaderConstant(kConstColourScale);
    ArenaBytes second(bytes);
    DynamicLoader* later = CRender::LinkObject(second.data(), int(second.size()));
    ASSERT_NE(later, nullptr);

    EXPECT_EQ(LinkedWord(mine, 0), ARENA_toaddr(own));
    // Word i belongs to names[i]. "StadiumDimmer" resolves to the same register as
    // "ColourScaleFactor", so one push redirects both.
    EXPECT_EQ(LinkedWord(mine, 1), ARENA_toaddr(own));
    EXPECT_EQ(LinkedWord(later, 0), initialScale);
    EXPECT_EQ(LinkedWord(later, 2), ARENA_toaddr(CRender::GetEnvmapRegister()));
    EXPECT_EQ(LinkedWord(later, 3), ARENA_toaddr(CRender::GetShadowRegister()));
    EXPECT_NE(LinkedWord(later, 4), 0u);
    EXPECT_NE(LinkedWord(later, 5), 0u);
    EXPECT_EQ(LinkedWord(later, 6), ARENA_toaddr(CRender::GetIrradiance(0)));
    EXPECT_EQ(LinkedWord(later, 7), ARENA_toaddr(CRender::GetIrradiance(1)));
    const auto* reflection = static_cast<const float*>(ARENA_toptr(LinkedWord(later, 5)));
    EXPECT_FLOAT_EQ(reflection[0], 1.0f);
    EXPECT_FLOAT_EQ(reflection[1], -1.0f);
    EXPECT_FLOAT_EQ(reflection[3], 100.0f);
    // Both objects go before own is freed, since words 0 and 1 of the first still point at it.
    CRender::ReleaseObject(mine, false);
    CRender::ReleaseObject(later, false);
    MEM_deletearray(own);
}

TEST_F(RenderLayerTest, EmptyStacksAndNearNamesAreReportedUnresolved) {
    Open();
    // Set to true before each lookup, so that a false afterwards must have been written by the
    // call.
    bool found = true;
    EXPECT_EQ(CRender::ResolveModelSymbol("spectexture", &found), 0u);
    EXPECT_FALSE(found);
    found = true;
    CRender::ResolveModelSymbol("MultiPassScale", &found);
    EXPECT_FALSE(found);
    found = true;
    CRender::ResolveModelSymbol("EnvmapColou", &found);
    EXPECT_FALSE(found) << "a prefix falls through to the symbol pool";

    ClearPrinted();
    ArenaBytes object(ConstantsObject({"spectexture", "MultiPassScale"}));
    // Unresolved names do not stop the load: a loader still comes back and has to be released, and
    // the names appear only in the printed output.
    DynamicLoader* loader = CRender::LinkObject(object.data(), int(object.size()));
    ASSERT_NE(loader, nullptr);
    EXPECT_NE(Printed().find("spectexture"), std::string::npos) << Printed();
    EXPECT_NE(Printed().find("MultiPassScale"), std::string::npos) << Printed();
    CRender::ReleaseObject(loader, false);
}

TEST_F(RenderLayerTest, StencilReferencesRunOneTo255AndMarksSetTheDeviceStates) {
    Open();
    // The reference lives as long as the process; earlier tests may have moved it.
    const std::uint8_t start = CRender::NextStencilReference();
    EXPECT_EQ(CRender::NextStencilReference(), start) << "no stencil bits: unchanged";
    CRender::GetContext()->stencilBits = 8;
    int wraps = 0;
    // From any start, 255 steps visit each of 1 to 255 once. Starting at 250, they give 251 to 255
    // and then 1 to 250, so the value 1 turns up exactly once and 0 must not appear.
    for (int i = 0; i < 255; ++i) {
        const std::uint8_t ref = CRender::NextStencilReference();
        EXPECT_NE(ref, 0);
        wraps += ref == 1;
    }
    EXPECT_EQ(wraps, 1);
    const std::uint8_t next = start == 255 ? 1 : std::uint8_t(start + 1);
    EXPECT_EQ(CRender::NextStencilReference(), next) << "255 calls came back to the start";

    CRender::BeginFrame(true);
    gfx->log.clear();
    CRender::BeginStencilMarkIfAvailable();
    EXPECT_EQ(RENDERSTATE_Get(0), 0) << "no depth writes inside a mark";
    for (const char* line : {"SetRenderState 52 1", "SetRenderState 56 6", "SetRenderState 53 1",
                             "SetRenderState 54 1", "SetRenderState 55 3", "SetRenderState 58 255"})
        EXPECT_GE(gfx->Find(line), 0) << line;
    // The mark uses the reference handed out last and does not advance it, so a caller takes a new
    // one with NextStencilReference() first.
    EXPECT_GE(gfx->Find("SetRenderState 57 " + std::to_string(next)), 0) << "the reference";
    CRender::EndStencilMarkIfAvailable();
    EXPECT_GE(gfx->Find("SetRenderState 52 0"), 0);
    // Begin pushes state 0 and End pops it, so the stack is back to its single entry. An unmatched
    // Begin would leave depth writes off.
    EXPECT_EQ(RENDERSTATE_Depth(0), 1);
    CRender::EndFrame(true);
}

TEST(RenderColourOps, BytesScaleModulateAndMoveTowardWhite) {
    std::uint32_t c = 0x80402010;
    CRender::ScaleColourBytes(c, 0.5f);
    EXPECT_EQ(c, 0x40201008u);
    // 0x80 x 3 and 0xC0 x 3 pass 255 and are clamped, while 0x10 x 3 = 0x30 fits. Alpha is scaled
    // like the other channels.
    c = 0x80C0FF10;
    CRender::ScaleColourBytes(c, 3.0f);
    EXPECT_EQ(c, 0xFFFFFF30u) << "channels clamp at 255";
    // Products are divided by 255: 255 x 128 / 255 = 128 and 128 x 128 / 255 = 64.25, stored as
    // 64. Dividing by 256 would turn the full channels into 127.
    c = 0xFFFF8000;
    CRender::ModulateColour(c, 0x80808080);
    EXPECT_EQ(c, 0x80804000u);
    c = 0x10646464;
    CRender::ScaleColourRGB(c, 1.5f);
    EXPECT_EQ(c, 0x10B1B1B1u) << "100 + 0.5 x 155 truncated is 177, alpha kept";
    // Below 1 the factor is a plain multiplication, 100 x 0.5 = 50 = 0x32; only factors above 1
    // move toward white.
    c = 0x10646464;
    CRender::ScaleColourRGB(c, 0.5f);
    EXPECT_EQ(c, 0x10323232u);
    CFVector3 f{0.5f, 0.0f, 1.0f};
    // The float form follows the same rule: 0.5 + 0.5 x 0.5 = 0.75, 0 rises to 0.5, and 1 has no
    // room left.
    CRender::ScaleColour(f, 1.5f);
    EXPECT_FLOAT_EQ(f.x, 0.75f);
    EXPECT_FLOAT_EQ(f.y, 0.5f);
    EXPECT_FLOAT_EQ(f.z, 1.0f);
    CFVector4 sum;
    CRender::AddColours(sum, CFVector4{0.25f, 0.5f, 0.0f, 1.0f},
                        CFVector4{0.5f, 0.25f, 1.0f, 0.0f});
    EXPECT_FLOAT_EQ(sum.x, 0.75f);
    EXPECT_FLOAT_EQ(sum.z, 1.0f);
    // The fourth component is not a plain sum: 1 and 0 give 0.5, whereas x, y and z are added.
    EXPECT_FLOAT_EQ(sum.w, 0.5f);
}

} // namespace
