// The render-method set of the content tree, linked by the layer at its first
// mode and run on the null device.
#include "lib/cmn/render_zqgl/render.h"
#include "lib/zqgl/effect.h"
#include "lib/zqgl/geo_prim_state.h"
#include "lib/zqgl/hooks.h"
#include "lib/zqgl/render_method.h"
#include "render_layer_fixture.h"
#include "rmwrite/rmset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

// Links the whole render-method set into the render layer and runs each method once on the null
// device, checking the device calls it logs. Setup writes the set into the temp folder and opens
// the first mode, which links it. The test then looks each method up by name, builds a parameter
// block in arena memory, executes it between BeginFrame and EndFrame, and compares the filtered
// log with the method's golden list. Blocks made by Words stay allocated until teardown.
class MethodSetTest : public RenderLayerTest {
protected:
    void SetUp() override {
        RenderLayerTest::SetUp();
        OpenWith(rmwrite::BuildRenderMethodSet().Write());
    }
    void TearDown() override {
        // Freed before the base teardown, while the graphics library is still up. Free takes the
        // size as well as the pointer, so each pair keeps both.
        for (auto& [p, n] : blocks)
            ZQGL::Free(p, n);
        RenderLayerTest::TearDown();
    }
    ZQGL::RenderMethod* Method(const std::string& name) {
        Addr32 a = 0;
        DynamicLoader* loader = CRender::GetRenderMethods();
        // The checks run in this order because the address is only filled in by a successful
        // lookup. A missing loader, an unknown name and an object that is not live all give null.
        if (loader == nullptr || !loader->GetAddr("RenderMethod", name.c_str(), &a) ||
            !ZQGL::RenderMethod::IsLive(a))
            return nullptr;
        return static_cast<ZQGL::RenderMethod*>(ARENA_toptr(a));
    }
    Addr32 Words(std::size_t count, std::uint32_t fill = 0) {
        const std::size_t bytes = 4 * count;
        auto* p = static_cast<std::uint32_t*>(ZQGL::Alloc(bytes, "test"));
        for (std::size_t i = 0; i < count; ++i)
            p[i] = fill;
        // Recorded here so that callers never free a block themselves, even one they stop using.
        blocks.push_back({p, bytes});
        return ARENA_toaddr(p);
    }
    std::vector<std::pair<void*, std::size_t>> blocks;
};

// Per method: the stream, constant (register, count) and draw calls of one
// execution over the fixture's block (a one-entry palette, no textures).
std::vector<std::string> Golden(const std::string& method) {
    // The matrix takes registers 0 to 3 and the light block 4 to 10, so a method's own constants
    // start at 11.
    const std::vector<std::string> common = {"SetStreamSource 0", "SetVertexShaderConstant 0 4",
                                             "SetVertexShaderConstant 4 7"};
    const std::vector<std::pair<std::string, std::vector<std::string>>> own = {
        {"LitStatic", {}},
        {"Unlit", {}},
        {"Ice", {"SetVertexShaderConstant 11 1"}},
        {"Glass", {"SetVertexShaderConstant 11 1"}},
        {"Skinned", {"SetStreamSource 1", "SetVertexShaderConstant 16 4"}},
        {"SkinnedGlass",
         {"SetStreamSource 1", "SetVertexShaderConstant 16 4", "SetVertexShaderConstant 11 1"}},
        {"SkinnedShadow",
         {"SetStreamSource 1", "SetVertexShaderConstant 16 4", "SetVertexShaderConstant 12 4",
          "SetVertexShaderConstant 11 1"}},
        {"Instanced", {"SetVertexShaderConstant 11 1", "SetVertexShaderConstant 12 1"}},
        // The irradiance set past the light block, or past a 16-entry palette.
        {"LitIrradiance", {"SetVertexShaderConstant 16 10"}},
        {"SkinnedIrradiance",
         {"SetStreamSource 1", "SetVertexShaderConstant 16 4", "SetVertexShaderConstant 80 10"}},
    };
    // The order matters: common calls, then the method's own, then the draw. SkinnedShadow, for
    // example, expects register 12 before register 11.
    for (const auto& [name, calls] : own)
        if (name == method) {
            std::vector<std::string> all = common;
            all.insert(all.end(), calls.begin(), calls.end());
            all.push_back("DrawPrimitive 4 0 1");
            return all;
        }
    // An unknown name yields a line no device call can equal, so a method added to the set without
    // a list here fails with its name shown.
    return {"no golden list for " + method};
}

TEST_F(MethodSetTest, EveryMethodLinksWithoutUnresolvedNamesAndDrawsItsTriangles) {
    EXPECT_EQ(Printed().find("unresolved"), std::string::npos) << Printed();
    EXPECT_EQ(Printed().find("refused"), std::string::npos) << Printed();
    for (const rmwrite::SetMethod& info : rmwrite::RenderMethodSet()) {
        SCOPED_TRACE(info.name);
        ZQGL::RenderMethod* m = Method(info.name);
        ASSERT_NE(m, nullptr) << Printed();
        ASSERT_NE(m->GetEffect(), nullptr);
        EXPECT_EQ(m->GetEffect()->GetSelectedIndex(0), 0) << "the shader technique";
        EXPECT_TRUE(m->GetEffect()->IsTechniqueValid(0));

        // Three vertices, one triangle; every other entry generous zeros.
        std::vector<std::uint32_t> block = {ARENA_toaddr(m)};
        // The block is the method's address followed by a count and data pair per entry, so entry
        // e sits at words 1 + 2e and 2 + 2e.
        for (std::uint32_t e = 0; e < info.entries(); ++e) {
            std::uint32_t count = 1;
            Addr32 data = Words(512);
            // The commas keep all three assignments under this one condition. The header replaces
            // the 512-word default, with 3 vertices in word 1 and 1 triangle in word 2.
            if (e == rmwrite::kEntryHeader)
                data = Words(4), static_cast<std::uint32_t*>(ARENA_toptr(data))[1] = 3,
                static_cast<std::uint32_t*>(ARENA_toptr(data))[2] = 1;
            else if (e == rmwrite::kEntryVersion)
                count = 0, data = 0;
            else if (e == rmwrite::kEntryVertices)
                count = 3;
            else if (e == rmwrite::kEntryTexture)
                data = 0;
            else if (e == rmwrite::kEntryState)
                new (ARENA_toptr(data)) ZQGL::GeoPrimState(); // a triangle list
            block.push_back(count);
            block.push_back(data);
        }
        CRender::BeginFrame(true);
        // Cleared after BeginFrame and copied before EndFrame, so the lines hold only what Execute
        // logged.
        gfx->log.clear();
        m->Execute(block.data(), info.entries());
        const std::vector<std::string> lines = gfx->log;
        CRender::EndFrame(true);
        auto count = [&](const std::string& prefix) {
            int n = 0;
            for (const std::string& l : lines)
                n += l.compare(0, prefix.size(), prefix) == 0;
            return n;
        };
        EXPECT_EQ(count("DrawPrimitive 4 0 1"), 1);
        EXPECT_EQ(count("SetStreamSource 0 "), 1);
        EXPECT_EQ(count("SetVertexShaderConstant 0 4"), 1) << "the matrix";
        EXPECT_EQ(count("SetVertexShaderConstant 4 7"), 1) << "the light block";
        const bool skinned = info.name.rfind("Skinned", 0) == 0;
        EXPECT_EQ(count("SetStreamSource 1 "), skinned ? 1 : 0);
        EXPECT_EQ(count("SetVertexShaderConstant 11 1"),
                  int(info.name == "Ice" || info.name == "Glass" || info.name == "SkinnedGlass" ||
                      info.name == "SkinnedShadow" || info.name == "Instanced"));
        // The calls that carry the method's program, in order (buffer
        // handles left out).
        std::vector<std::string> calls;
        // Texture binds are kept although no golden list has one, so an unexpected bind fails the
        // comparison. The cut at " vb#" turns a stream line into "SetStreamSource 0"; lines
        // without it stay whole.
        for (const std::string& l : lines)
            if (l.rfind("SetStreamSource", 0) == 0 || l.rfind("SetVertexShaderConstant", 0) == 0 ||
                l.rfind("SetTexture ", 0) == 0 || l.rfind("DrawPrimitive", 0) == 0)
                calls.push_back(l.substr(0, l.find(" vb#")));
        EXPECT_EQ(calls, Golden(info.name));
    }
}

} // namespace
