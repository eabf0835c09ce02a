/*
 * Covers the path from a state's text to the calls the device receives: splitting it into
 * statements, parsing enumeration names, filling a GeoPrimState and sending it with Apply. Device
 * calls are recorded in gfx->log, and States picks out those for render states and textures. Apply
 * compares with caches that outlive a state object, so the expected calls depend on what was
 * applied before; the fixture resets the caches and clears the log at the start. The last test
 * joins this path to DynamicLoader, with the text stored in a symbol name.
 */
#include "null_device_fixture.h"

#include "elfwrite/elfwrite.h"
#include "lib/zqgl/dynamic_loader.h"
#include "lib/zqgl/geo_prim_state.h"
#include "lib/zqgl/state_cache.h"
#include "lib/zqgl/statement_list.h"
#include "lib/zqgl/symbol_pool.h"
#include "lib/zqgl/texture_stage_cache.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace sys::gfx;
using ZQGL::GeoPrimState;

namespace {

// Semicolon, equals sign and comma split the text. A statement needs an equals sign, so "ignored"
// yields none, while "A=" yields A with one empty argument. Delimiters in front of the first name
// are skipped.
TEST_F(ZqglFixture, StatementListSplitsOnlyAtItsThreeDelimiters) {
    struct Case {
        const char* text;
        std::vector<std::vector<std::string>> statements; // name, then arguments
    } cases[] = {
        {"A=1;B=2,3", {{"A", "1"}, {"B", "2", "3"}}},
        {";;,=A = x ,y;", {{"A ", " x ", "y"}}}, // blanks belong to the texts
        {"ignored;C=1;", {{"C", "1"}}},
        {"A=", {{"A", ""}}},
        {"", {}},
        {"no statement at all", {}},
    };
    for (const Case& c : cases) {
        ZQGL::StatementList list;
        // Parse also succeeds when the text holds no statement; count is then 0.
        ASSERT_TRUE(list.Parse(c.text));
        std::vector<std::vector<std::string>> got;
        for (int i = 0; i < list.count; ++i) {
            const ZQGL::Statement& s = list.statements[i];
            got.push_back({s.name});
            for (int k = 0; k < s.argumentCount; ++k)
                got.back().push_back(s.arguments[k]);
        }
        EXPECT_EQ(got, c.statements) << c.text;
        if (list.count) {
            // Is takes the number of arguments as well as the name; the expected row holds the
            // name too, hence the size minus 1.
            EXPECT_TRUE(
                list.statements[0].Is(c.statements[0][0].c_str(), int(c.statements[0].size()) - 1));
        }
        list.Free();
    }
}

TEST_F(ZqglFixture, EnumerationNamesCarryTheNamespace) {
    EXPECT_EQ(ZQGL::ParseEnumValue("ZQGL::PT_TRIANGLEFAN"), 6);
    // -1 is a valid result here and prints nothing, whereas an unknown name gives 0 together with
    // a message.
    EXPECT_EQ(ZQGL::ParseEnumValue("ZQGL::PT_SPRITE"), -1);
    EXPECT_EQ(ZQGL::ParseEnumValue("ZQGL::DTM_GEQUAL"), 7);
    EXPECT_EQ(ZQGL::ParseEnumValue("ZQGL::CD_COUNTERCLOCKWISE"), 3);
    EXPECT_EQ(ZQGL::ParsePCEnumValue("ZQGL::PCBF_BOTHINVSRCALPHA"), 13);
    EXPECT_EQ(Printed(), "");
    EXPECT_EQ(ZQGL::ParseEnumValue("PT_TRIANGLEFAN"), 0);
    EXPECT_EQ(ZQGL::ParseEnumValue("ZQGL::S_PHONG"), 0);
    EXPECT_EQ(ZQGL::ParsePCEnumValue("ZQGL::PT_POINTLIST"), 0);
    EXPECT_EQ(Printed(),
              "INTERNAL ERROR: Invalid GeoPrimState function parameter 'PT_TRIANGLEFAN'\n"
              "INTERNAL ERROR: Invalid GeoPrimState function parameter 'ZQGL::S_PHONG'\n"
              "INTERNAL ERROR: Invalid GeoPrimState value ZQGL::PT_POINTLIST\n");
    EXPECT_EQ(ZQGL::ParseHex("0x1F"), 0x1Fu);
    // Without the 0x prefix the digits are not read and the result is 0.
    EXPECT_EQ(ZQGL::ParseHex("1F"), 0u);
}

class GeoPrimStateTest : public ZqglTest {
protected:
    ZQGL::Device* device = nullptr;
    void SetUp() override {
        ZqglTest::SetUp();
        device = Start();
        device->SetDisplaySize(640, 480);
        device->SetWindowMode(1);
        ASSERT_EQ(device->SetMode(), 1);
        // The caches are emptied after SetMode, so the first Apply of a test sends its states in
        // full, and clearing the log afterwards keeps the setup's own calls out of the
        // comparisons.
        ZQGL::ResetRenderStateCache();
        ZQGL::ResetTextureStageCache();
        gfx->log.clear();
    }
    // Makes a state from text, copies it out and destroys the original at once, handing value back
    // to the destructor; tests work on the copy. The text is passed both as the statements and as
    // the whole name.
    GeoPrimState Build(const char* text, bool* owned = nullptr) {
        bool own = false;
        std::uint32_t value = 0;
        Addr32 a = ZQGL::GeoPrimStateConstructor(text, nullptr, &value, &own, text);
        EXPECT_NE(a, 0u);
        GeoPrimState state = *Ptr32<GeoPrimState>(a);
        ZQGL::GeoPrimStateDestructor(a, value);
        if (owned)
            *owned = own;
        return state;
    }
    // Leaves out the other device calls, so the exact comparisons do not depend on them. rfind
    // with position 0 tests for a prefix.
    std::vector<std::string> States() const {
        std::vector<std::string> lines;
        for (const std::string& line : gfx->log)
            if (line.rfind("SetRenderState ", 0) == 0 || line.rfind("SetTexture ", 0) == 0)
                lines.push_back(line);
        return lines;
    }
    // Edits the device's capability record in place; the bit decides whether PCBO_MAX is taken
    // over or the operation stays 1.
    void SetBlendOpCaps(bool on) {
        ZQGL::DeviceCaps* caps = ZQGL::Device::GetCaps();
        ASSERT_NE(caps, nullptr);
        if (on)
            caps->caps.PrimitiveMiscCaps |= PMISCCAPS_BLENDOP;
        else
            caps->caps.PrimitiveMiscCaps &= ~PMISCCAPS_BLENDOP;
    }
};

// Some rows pin down the limits: "true" must be lower case, 0x10 as an alpha value gives 0 and not
// the default 16, and an extra argument leaves the test method at its default 5.
TEST_F(GeoPrimStateTest, TextStatementsSetTheirFields) {
    const GeoPrimState defaults;
    struct Case {
        const char* text;
        std::uint32_t GeoPrimState::*field;
        std::uint32_t value;
    } cases[] = {
        {"SetCullEnable=TRUE", &GeoPrimState::cullEnable, 0},
        {"SetCullEnable=true", &GeoPrimState::cullEnable, 1},
        {"SetAlphaCompareValue=0x10", &GeoPrimState::alphaCompareValue, 0},
        {"SetAlphaCompareValue=200", &GeoPrimState::alphaCompareValue, 200},
        {"SetShading=ZQGL::S_FLAT", &GeoPrimState::shading, 0},
        {"SetDepthTestMethod=ZQGL::DTM_ALWAYS", &GeoPrimState::depthTestMethod, 8},
        {"SetTransparencyMethod=ZQGL::TM_ALPHA", &GeoPrimState::transparencyMethod, 1},
        {"SetTextureEnable=false", &GeoPrimState::textureEnable, 0},
        {"SetAlphaTestEnable=false", &GeoPrimState::alphaTestEnable, 0},
        {"SetAlphaTestMethod=ZQGL::ATM_ALWAYS", &GeoPrimState::alphaTestMethod, 8},
        {"SetAlphaTestMethod=ZQGL::ATM_ALWAYS,extra", &GeoPrimState::alphaTestMethod, 5},
        {"PCEXTOBJ_SetCullDirection=ZQGL::PCCD_CW", &GeoPrimState::cullDirection, 0},
        {"PCEXTOBJ_SetFillMode=ZQGL::PCFM_WIREFRAME", &GeoPrimState::fillMode, 2},
        {"PCEXTOBJ_SetBlendOperation=ZQGL::PCBO_MAX", &GeoPrimState::blendOperation, 1},
    };
    SetBlendOpCaps(false);
    for (const Case& c : cases) {
        GeoPrimState state = Build(c.text);
        EXPECT_EQ(state.*c.field, c.value) << c.text;
        // With the checked field back at its default, the two states must be equal byte for byte;
        // a difference means that the statement also changed another field.
        state.*c.field = defaults.*c.field;
        EXPECT_EQ(std::memcmp(&state, &defaults, sizeof state), 0) << c.text;
    }
    EXPECT_EQ(Build("SetPrimitiveType=ZQGL::PT_QUADLIST").primitiveType, -1);
    EXPECT_EQ(Build("PCEXTOBJ_SetNumPatchSegments=2.5").patchSegments, 2.5f);
    EXPECT_EQ(Build("PCEXTOBJ_SetZWritesEnable=false").zWriteEnable, 0);
    GeoPrimState none = Build("no statement here");
    EXPECT_EQ(std::memcmp(&none, &defaults, sizeof none), 0);

    SetBlendOpCaps(true);
    EXPECT_EQ(Build("PCEXTOBJ_SetBlendOperation=ZQGL::PCBO_MAX").blendOperation, 5u);
}

TEST_F(GeoPrimStateTest, BlendStatementsApplyInTextOrder) {
    SetBlendOpCaps(false);
    const char* pc = "PCEXTOBJ_SetAlphaBlend=ZQGL::PCBF_ONE,ZQGL::PCBF_ONE,ZQGL::PCBO_ADD";
    GeoPrimState s = Build(pc);
    EXPECT_EQ(s.sourceBlend, 2u);
    EXPECT_EQ(s.destinationBlend, 2u);
    EXPECT_EQ(s.blendOperation, 1u);
    // The later statement decides a field that both set: subtract replaces the operation 1 with 3,
    // even with the capability off.
    s = Build((std::string(pc) + ";SetAlphaBlendMode=ZQGL::ABM_SUBTRACT").c_str());
    EXPECT_EQ(s.alphaBlendMode, 5u);
    EXPECT_EQ(s.blendOperation, 3u);
    // In the reverse order the mode stays 4, while the source factor ends as the 2 from the later
    // statement.
    s = Build((std::string("SetAlphaBlendMode=ZQGL::ABM_MODULATE;") + pc).c_str());
    EXPECT_EQ(s.alphaBlendMode, 4u);
    EXPECT_EQ(s.sourceBlend, 2u);
    // CUSTOM keeps the factors.
    GeoPrimState custom;
    EXPECT_FALSE(custom.SetAlphaBlendMode(6));
    EXPECT_EQ(custom.sourceBlend, 5u);
    bool owned = false;
    // The UID statement is what makes the constructor report the state as owned.
    Build("SetShading=ZQGL::S_FLAT;UID=17", &owned);
    EXPECT_TRUE(owned);
    Build("SetShading=ZQGL::S_FLAT", &owned);
    EXPECT_FALSE(owned);
}

TEST_F(GeoPrimStateTest, ApplySendsTheStatesInTheirFixedOrderAndOnlyChanges) {
    GeoPrimState state;
    EXPECT_TRUE(state.Apply());
    EXPECT_EQ(States(), (std::vector<std::string>{
                            "SetRenderState 8 3",   // fill mode
                            "SetRenderState 171 1", // blend operation
                            "SetRenderState 22 1",  // no culling
                            "SetRenderState 9 2",   // Gouraud
                            "SetRenderState 29 0",  // no specular
                            "SetRenderState 23 4",  // depth compare
                            "SetRenderState 19 5",  // source blend
                            "SetRenderState 20 6",  // destination blend
                            "SetRenderState 15 1",  // alpha test
                            "SetRenderState 24 16", // alpha reference
                            "SetRenderState 25 5",  // alpha compare
                            "SetRenderState 27 0",  // no alpha blending
                        }));
    EXPECT_EQ(ZQGL::GetCurrentPrimitiveType(), PT_TRIANGLELIST);
    gfx->log.clear();
    state.Apply();
    EXPECT_TRUE(States().empty());

    GeoPrimState other;
    other.SetPrimitiveType(-1);
    other.SetCullEnable(true);
    other.cullDirection = 0;
    other.SetShading(2);
    other.SetAlphaBlendMode(2);
    other.SetTransparencyMethod(2); // chroma key sends nothing
    other.patchSegments = 3.5f;
    // Fill mode, blend operation, depth compare and alpha test match what was sent before and are
    // not repeated. States 9 and 19 keep their values, yet are expected again next to 29 and 20,
    // which change.
    other.Apply();
    EXPECT_EQ(States(), (std::vector<std::string>{
                            "SetRenderState 164 1080033280", // 3.5 as float bits
                            "SetRenderState 163 0",
                            "SetRenderState 22 2",
                            "SetRenderState 9 2",
                            "SetRenderState 29 1",
                            "SetRenderState 19 5",
                            "SetRenderState 20 2",
                        }));
    // The primitive type is remembered and does not appear among the sent states; -1 reads back as
    // 0xFFFFFFFF because the value is unsigned.
    EXPECT_EQ(ZQGL::GetCurrentPrimitiveType(), 0xFFFFFFFFu);
}

// A state's words come from content: segment counts past the int range (or
// not numbers) are sent as they are, with no conversion out of range.
TEST_F(GeoPrimStateTest, PatchSegmentsOutsideTheIntRangeAreSent) {
    // Each value differs from the one sent before it, so the cache does not hold it back and
    // exactly one call is expected per round.
    for (float segments : {3.0e30f, -3.0e30f, std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN()}) {
        GeoPrimState state;
        state.patchSegments = segments;
        gfx->log.clear();
        state.Apply();
        std::uint32_t bits = 0;
        // The expected text is built from the bit pattern, which also works for a NaN, a value
        // that never equals itself.
        std::memcpy(&bits, &segments, 4);
        const std::vector<std::string> sent = States();
        EXPECT_EQ(
            std::count(sent.begin(), sent.end(), "SetRenderState 164 " + std::to_string(bits)), 1)
            << segments;
    }
}

TEST_F(GeoPrimStateTest, TexturingOffUnbindsOnlyBoundStages) {
    sys::GfxTexture* texture = nullptr;
    ASSERT_EQ(ZQGL::GetD3DDevice()->CreateTexture(4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &texture),
              OK);
    ZQGL::BindStageTexture(0, texture);
    ZQGL::BindStageTexture(3, texture);
    GeoPrimState state;
    // Sends the default render states first, so that the exact lists below hold texture calls
    // alone.
    state.Apply();
    state.SetTextureEnable(false);
    gfx->log.clear();
    state.Apply();
    EXPECT_EQ(States(), (std::vector<std::string>{"SetTexture 0 null", "SetTexture 3 null"}));
    gfx->log.clear();
    state.Apply();
    EXPECT_TRUE(States().empty());
    // Binding again makes stage 3 known as bound, while stage 0 stays unbound, so the next Apply
    // has one texture to remove.
    ZQGL::BindStageTexture(3, texture);
    gfx->log.clear();
    state.Apply();
    EXPECT_EQ(States(), (std::vector<std::string>{"SetTexture 3 null"}));
    texture->Release();
}

TEST_F(GeoPrimStateTest, TheDevicesOwnDepthWritesComeBackAfterAStateTurnedThemOff) {
    GeoPrimState off;
    off.SetZWriteEnable(false);
    off.Apply();
    EXPECT_EQ(States().front(), "SetRenderState 14 0");
    gfx->log.clear();
    GeoPrimState deviceDefault; // -1: the device's own setting, which is on
    // On fresh caches -1 sends nothing for state 14, as the fixed-order test shows. Here the
    // device's setting is sent because the previous state had overridden it; the other states
    // still match.
    deviceDefault.Apply();
    EXPECT_EQ(States(), (std::vector<std::string>{"SetRenderState 14 1"}));
    bool on = false;
    device->GetZWriteEnable(&on);
    // Turning writes off through a state leaves the device's own stored setting on.
    EXPECT_TRUE(on);
}

TEST_F(GeoPrimStateTest, AnObjectAsksForAStateByItsText) {
    // Must come before the loader is constructed, because this constructor resolves the symbols
    // straight away.
    ZQGL::GetRuntimeAllocRegistry().Register("ZQGL::GeoPrimState", ZQGL::GeoPrimStateConstructor,
                                             ZQGL::GeoPrimStateDestructor);
    elfwrite::ObjectWriter w;
    std::uint16_t data = w.AddSection(".data");
    w.AppendWord(data, 0);
    // The word holds 0, so after the relocation it is the state's address itself. UID=1 makes the
    // loader own the state, so the loader must stay alive while the state is used.
    w.AddRelocation(data, 0,
                    w.AddUndefined("RUNTIME_ALLOC::SetPrimitiveType=ZQGL::PT_LINELIST;"
                                   "SetCullEnable=true;UID=1",
                                   "ZQGL::GeoPrimState"));
    const std::vector<std::uint8_t> object = w.Write();
    ArenaBytes image(object);
    DynamicLoader loader(image.data(), image.size(), nullptr);
    std::uint32_t word;
    std::memcpy(&word, image.data() + elfwrite::ReadSectionHeader(object, data).offset, 4);
    Ptr32<GeoPrimState> state(word);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->primitiveType, 2);
    EXPECT_EQ(state->cullEnable, 1u);
    state->Apply();
    EXPECT_EQ(ZQGL::GetCurrentPrimitiveType(), PT_LINELIST);
    EXPECT_EQ(Printed().find("Failed to resolve"), std::string::npos);
}

} // namespace
