// Render methods, immediate buffers and their fixed-function techniques drawn
// by the OpenGL backend and read back.
#include "gl_device_fixture.h"
#include "lib/zqgl/device_caps.h"
#include "lib/zqgl/effect.h"
#include "lib/zqgl/geo_prim_state.h"
#include "lib/zqgl/hooks.h"
#include "lib/zqgl/immediate_buffer.h"
#include "lib/zqgl/render_method.h"
#include "lib/zqgl/state_cache.h"
#include "lib/zqgl/tar.h"
#include "lib/zqgl/view_port.h"
#include "rmwrite/rmset.h"
#include "rmwrite/rmwrite.h"
#include "shapewrite/shape_writer.h"
#include "support/linked_object.h"

#include <cmath>
#include <cstdlib>
#include <memory>

using namespace sys::gfx;
using ZQGL::RenderMethod;

namespace {

// Gives the bit pattern of a float, as argument blocks and vertex data are built from 32-bit
// words; 1.0f becomes 0x3F800000.
uint32_t Bits(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// Side of the square back buffer. With identity matrices, clip x lands at column 32 + 32x and clip
// y at row 32 - 32y, which is how the pixel positions in the tests are found.
constexpr uint32_t kSize = 64;

// Sets a 64 x 64 windowed mode on the OpenGL device and offers the steps the tests share: link an
// object, find its method, build an argument block, draw a frame and read it back. It owns what
// those steps allocate until TearDown.
class MethodOnOpenGL : public DeviceOnOpenGL {
protected:
    ZQGL::Device* device = nullptr;
    ZQGL::ViewPort* view = nullptr;
    std::vector<std::unique_ptr<LinkedObject>> objects;
    // Each block is kept with its size because ZQGL::Free needs both.
    std::vector<std::pair<void*, std::size_t>> arena;
    // Images outlive the records bound to them: those keep their shared part inside.
    std::vector<std::unique_ptr<ArenaBytes>> images;

    void SetUp() override {
        DeviceOnOpenGL::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked here before the device is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        record->SetWindowed(true);
        ASSERT_TRUE(ZQGL::InitDevice());
        device = record->CreateDevice();
        device->SetDisplaySize(kSize, kSize);
        device->SetColourBits(32);
        device->SetDepthBits(24);
        device->SetWindowMode(1);
        ASSERT_EQ(device->SetMode(), 1);
        view = device->CreateViewPort();
        view->SetRect(0, 0, kSize, kSize, 0, 1);
        const CFMatrix4 identity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
        view->projection = identity;
        view->view = identity;
        // Opaque black: untouched pixels read as 0 once At has masked off the alpha.
        view->clearColour = 0xFF000000;
        ZQGL::SetStreamCopyIndex(0);
        ZQGL::SetMatrixPaletteUpdate(true);
    }
    // Linked objects go before the images their records are bound to, and the base class shuts the
    // device down last. After a skipped SetUp the three lists are empty and only the base class
    // has work to do.
    void TearDown() override {
        objects.clear();
        images.clear();
        for (auto& [p, n] : arena)
            ZQGL::Free(p, n);
        DeviceOnOpenGL::TearDown();
    }

    // The returned reference stays good when more objects are linked, because the vector moves
    // only the owning pointers.
    LinkedObject& Link(const rmwrite::MethodObject& object) {
        objects.push_back(std::make_unique<LinkedObject>(object.Write()));
        return *objects.back();
    }
    // Returns null when the object has no method of that name or the method is not live, so
    // callers assert on the result before using it. The method belongs to the linked object.
    RenderMethod* Method(LinkedObject& object, const char* name) {
        Addr32 a = 0;
        if (!object.loader().GetAddr("RenderMethod", name, &a) || !RenderMethod::IsLive(a))
            return nullptr;
        return static_cast<RenderMethod*>(ARENA_toptr(a));
    }
    uint32_t* ArenaWords(const std::vector<uint32_t>& words) {
        // The four spare bytes keep the request above zero for an empty list.
        const std::size_t bytes = 4 * words.size() + 4;
        auto* p = static_cast<uint32_t*>(ZQGL::Alloc(bytes, "test"));
        std::memcpy(p, words.data(), 4 * words.size());
        arena.push_back({p, bytes});
        return p;
    }
    // An argument block: method word, then (count, data) entries; an entry
    // given as an address keeps it.
    struct Entry {
        uint32_t count;
        std::vector<uint32_t> data;
        // A non-zero address wins over data; with neither, the block gets a null address.
        Addr32 address = 0;
    };
    uint32_t* Block(const std::vector<Entry>& entries) {
        // After the method word, entry i takes words 1 + 2i (count) and 2 + 2i (address). The data
        // is copied into the arena because the block holds 32-bit addresses, and it stays there
        // until TearDown. The second argument of Execute has to match the number of entries.
        std::vector<uint32_t> words{0};
        for (const Entry& e : entries) {
            words.push_back(e.count);
            words.push_back(e.address        ? e.address
                            : e.data.empty() ? 0
                                             : ARENA_toaddr(ArenaWords(e.data)));
        }
        return ArenaWords(words);
    }
    // One frame over the cleared view port; the back buffer afterwards, top row first.
    template <class Draw> std::vector<uint32_t> Frame(Draw draw) {
        // The draw runs after the clear and inside both the frame and the view port. The back
        // buffer is read after EndFrame, when the frame's drawing has been closed.
        device->BeginFrame();
        view->Begin();
        EXPECT_EQ(view->Clear(CLEAR_TARGET | CLEAR_ZBUFFER), OK);
        draw();
        view->End();
        device->EndFrame();
        // Stays all zero if the lock below fails, so a test that expects a colour then fails too.
        std::vector<uint32_t> pixels(kSize * kSize);
        sys::GfxSurface* back = nullptr;
        ZQGL::GetD3DDevice()->GetBackBuffer(0, &back);
        sys::GfxLockedRect locked{};
        if (back->LockRect(&locked, nullptr, LOCK_READONLY) == OK) {
            // Rows are copied one at a time because the surface's pitch may be larger than kSize *
            // 4.
            for (uint32_t y = 0; y < kSize; ++y)
                std::memcpy(&pixels[y * kSize],
                            static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch,
                            kSize * 4);
            back->UnlockRect();
        }
        back->Release();
        return pixels;
    }
};

// Pixels whose channels differ by more than `slack`.
int Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int slack = 3) {
    // A pixel counts once however many channels differ, and alpha is ignored. The two images must
    // have the same size.
    int n = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF)) > slack) {
                ++n;
                break;
            }
    return n;
}

// Compares the three colour channels one by one and ignores alpha; the slack absorbs rounding in
// lighting and blending.
bool Near(uint32_t got, uint32_t want, int slack = 3) {
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > slack)
            return false;
    return true;
}

uint32_t At(const std::vector<uint32_t>& pixels, uint32_t x, uint32_t y) {
    return pixels[y * kSize + x] & 0xFFFFFF;
}

// A 4 x 4 paletted image: top half one colour, bottom half another.
std::unique_ptr<ArenaBytes> TwoColourImage(uint32_t top, uint32_t bottom) {
    shapewrite::ShapeImage i;
    i.code = 0x7B;
    i.width = i.height = 4;
    i.hasinfo = true;
    i.info.assign(64, 0);
    // One palette index for each pixel, row by row: rows 0 and 1 use entry 0, rows 2 and 3 entry
    // 1. Each palette entry takes four bytes.
    i.pixels = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1};
    i.haspalette = true;
    i.paletteentries = 256;
    i.palette.assign(256 * 4, 0);
    std::memcpy(&i.palette[0], &top, 4);
    std::memcpy(&i.palette[4], &bottom, 4);
    return std::make_unique<ArenaBytes>(shapewrite::build_shape(i));
}

TEST_F(MethodOnOpenGL, LitTexturedTriangleReadsBackAlikeThroughGlslAndFixedFunction) {
    // Position, normal toward the viewer, white, texture coordinates; wound
    // clockwise on the screen.
    struct Vertex {
        float x, y, z, nx, ny, nz;
        uint32_t colour;
        float u, v;
    } triangle[3] = {{-0.8f, -0.8f, 0.5f, 0, 0, -1, 0xFFFFFFFF, 0, 1},
                     {0.0f, 0.8f, 0.5f, 0, 0, -1, 0xFFFFFFFF, 0.5f, 0},
                     {0.8f, -0.8f, 0.5f, 0, 0, -1, 0xFFFFFFFF, 1, 1}};
    // The stream commands below give 36 as the stride, so the struct must have no padding: six
    // floats, a colour and two floats.
    static_assert(sizeof(Vertex) == 36);
    rmwrite::MethodObject object;
    const uint32_t vertices = object.AddData(triangle, sizeof triangle);
    // Only a blank record goes into the object; the real picture is bound to it after linking,
    // when its address is known.
    std::vector<uint8_t> tar(48, 0);
    std::memcpy(&tar[4], "fail", 4);
    const uint32_t tarOffset = object.AddData(tar.data(), tar.size());
    object.AddTyped("ZQGL::TAR", "picture", tarOffset, 48);

    // The shader path lights in its own code from constants c4 (toward the
    // light), c5 (its colour) and c6 (ambient).
    const std::string vertexGlsl =
        "void main() {\n"
        "    vec4 p = vec4(v0.xyz, 1.0);\n"
        "    oPos = vec4(dot(p, c[0]), dot(p, c[1]), dot(p, c[2]), dot(p, c[3]));\n"
        "    float d = max(dot(v3.xyz, c[4].xyz), 0.0);\n"
        "    oD0 = vec4(v5.rgb * clamp(c[6].rgb + c[5].rgb * d, 0.0, 1.0), v5.a);\n"
        "    oT0 = v7;\n"
        "}\n";
    rmwrite::Technique glsl;
    glsl.slotKey = 0;
    glsl.assignments = {rmwrite::TextureBind(0, 0)};
    glsl.passes.push_back(
        {{rmwrite::VertexShader(ShaderTokens(VertexShaderVersion(1, 1), vertexGlsl)),
          rmwrite::PixelShader(ShaderTokens(
              PixelShaderVersion(1, 1), "void main() { oC0 = texture(s0, oT0.xy) * oD0; }\n"))}});
    rmwrite::Technique fixed;
    fixed.assignments = {rmwrite::TextureBind(0, 0)};
    fixed.passes.push_back({{rmwrite::FixedFunction(0x152)}}); // XYZ | NORMAL | DIFFUSE | TEX1
    rmwrite::Technique fixedSlot1 = fixed;
    fixedSlot1.slotKey = 1;
    rmwrite::Effect effect;
    effect.slots = 2;
    // v0 position, v3 normal, v5 colour, v7 texture coordinates.
    effect.declaration = {0x20000000, 0x40020000, 0x40020003, 0x40040005, 0x40010007, 0xFFFFFFFF};
    // Slot 0 can be served by the GLSL technique or by the fixed one after it, slot 1 by the last.
    // The selected indexes checked below, 0 and 2, are positions in this list, so its order
    // matters.
    effect.techniques = {glsl, fixed, fixedSlot1};

    // Entries: 0 header, 1 version, 2 stream, 3 picture, 4 matrix or lights,
    // 5 constants or world, 6 view, 7 projection, 8 the slot.
    rmwrite::Program p;
    auto stream = [&] {
        // Stream 0, stride 36, the vertex format and three vertices. Point then ties the command
        // to the vertex data, whose final address is not known before linking.
        const uint32_t at = p.Add(4, {0, 36, 0x152, 0, 0, 0, 3, 1, 0});
        p.Point(at + 6, vertices);
    };
    p.Add(0); // shader path
    p.Add(1);
    stream();
    p.Add(9, {0, 0});
    p.Add(12, {0});
    // Twelve floats starting at c4, which fills c4, c5 and c6 from entry 5 of the block.
    p.Add(2, {4, 12});
    p.Draw(16);
    // The program has one section for each technique, in the order of the effect's list. The two
    // fixed techniques have the same pass and so get the same commands.
    for (int i = 0; i < 2; ++i) { // fixed-function path (slots 0 and 1)
        p.Add(0);
        p.Add(1);
        stream();
        p.Add(9, {0, 0});
        p.Add(50, {4, 1});
        p.Add(51, {5});
        p.Add(52, {6});
        p.Add(61, {7});
        p.Draw(16);
    }
    p.End();
    rmwrite::MethodOptions options;
    options.streams = true;
    // The last entry of the block carries the slot, which is how one method draws through either
    // path.
    options.slotArgument = 8;
    object.AddMethod("lit", &p, rmwrite::Serialise(effect), options);
    LinkedObject& linked = Link(object);
    RenderMethod* m = Method(linked, "lit");
    ASSERT_NE(m, nullptr) << Printed();
    EXPECT_EQ(m->GetEffect()->GetSelectedIndex(0), 0); // GLSL runs here
    EXPECT_EQ(m->GetEffect()->GetSelectedIndex(1), 2);
    Addr32 tarAddress = 0;
    ASSERT_TRUE(linked.loader().GetAddr("ZQGL::TAR", "picture", &tarAddress));
    images.push_back(TwoColourImage(0xFFFF8040, 0xFF4080FF));
    auto* picture = static_cast<ZQGL::TAR*>(ARENA_toptr(tarAddress));
    // The image was moved into the fixture's list first, because the record keeps using it for as
    // long as the object lives.
    picture->Bind(reinterpret_cast<const SHAPE*>(images.back()->data()));
    picture->filterMode = 1, picture->mipMode = 0;

    // A light from the right and in front: 0.8 of it falls on the triangle.
    const float toward[3] = {0.6f, 0.0f, -0.8f};
    std::vector<uint32_t> identity(16, 0);
    for (int i = 0; i < 4; ++i)
        identity[5 * i] = Bits(1.0f);
    // Both paths get the same light: ambient 0.1 plus 1.0 times the dot product 0.8 makes 0.9. The
    // top colour FF8040 thus becomes about E67339: 255 x 0.9 = 229.5, 128 x 0.9 = 115.2 and 64 x
    // 0.9 = 57.6.
    std::vector<uint32_t> constants = {
        Bits(toward[0]), Bits(toward[1]), Bits(toward[2]), 0,          Bits(1.0f), Bits(1.0f),
        Bits(1.0f),      Bits(1.0f),      Bits(0.1f),      Bits(0.1f), Bits(0.1f), Bits(1.0f)};
    std::vector<uint32_t> lights = {
        Bits(0.1f),      Bits(0.1f),      Bits(0.1f),      Bits(1.0f), // ambient
        Bits(1.0f),      Bits(1.0f),      Bits(1.0f),      Bits(1.0f), // colour
        Bits(toward[0]), Bits(toward[1]), Bits(toward[2]), 0};
    auto draw = [&](uint32_t slot) {
        return Frame([&] {
            // Entries 4 and 5 change meaning with the path: matrix and constants for the shader,
            // lights and world matrix for fixed function. Passing the wrong pair would feed a
            // matrix to the lighting.
            const bool shader = slot == 0;
            m->Execute(Block({{0, {0, 3, 1, 0}},
                              {0, {1}},
                              {0, {}},
                              {0, {}, tarAddress},
                              {shader ? 1u : 1u, shader ? identity : lights},
                              {3, shader ? constants : identity},
                              {0, identity},
                              {0, identity},
                              {0, {slot}}}),
                       9);
        });
    };
    const std::vector<uint32_t> shader = draw(0), fixedPath = draw(1);
    // 0.9 of the picture: its top colour near the apex, its bottom one below.
    EXPECT_TRUE(Near(At(shader, 32, 20), 0xE67339)) << std::hex << At(shader, 32, 20);
    // The triangle spans rows 6 to 58, so row 52 has v near 0.9, in the lower half of the picture,
    // and row 20 has v near 0.28, in the upper half.
    EXPECT_TRUE(Near(At(shader, 32, 52), 0x3973E6)) << std::hex << At(shader, 32, 52);
    EXPECT_EQ(At(shader, 4, 4), 0u);
    EXPECT_TRUE(Near(At(fixedPath, 32, 20), 0xE67339)) << std::hex << At(fixedPath, 32, 20);
    // Leaves room for a few pixels on the edges or on the picture's colour border, where the two
    // paths may round differently.
    EXPECT_LE(Differing(shader, fixedPath), 4);
}

TEST_F(MethodOnOpenGL, TwoBoneQuadBendsAlikeThroughShaderConstantsAndTheSoftwareStream) {
    // Four 32-byte vertices: position, palette entry, normal, one word. The
    // bottom edge follows bone 0 (still), the top edge bone 1 (moved right
    // by 0.25 and up by 0.5).
    std::vector<uint32_t> quad;
    const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.0f}, {0.5f, 0.0f}};
    for (int v = 0; v < 4; ++v) {
        // Position (three words), palette entry, normal (three words) and a filler word. v / 2
        // gives entry 0 to the two bottom corners and entry 1 to the two top ones.
        const uint32_t words[8] = {Bits(corners[v][0]),
                                   Bits(corners[v][1]),
                                   Bits(0.5f),
                                   uint32_t(v / 2),
                                   0,
                                   0,
                                   Bits(-1),
                                   0};
        quad.insert(quad.end(), words, words + 8);
    }
    const uint16_t indexes[6] = {0, 2, 1, 1, 2, 3}; // clockwise on the screen
    // Two 4 x 4 matrices in a row, bone b starting at word 16b. Steps of five words walk down the
    // diagonal.
    std::vector<uint32_t> bones(32, 0);
    for (int b = 0; b < 2; ++b)
        for (int i = 0; i < 4; ++i)
            bones[16 * b + 5 * i] = Bits(1.0f);
    // Bone 1's move in column 3: the transposed form of animation's skin matrices.
    bones[16 + 3] = Bits(0.25f);
    bones[16 + 7] = Bits(0.5f);
    // Two palette entries of four words each. They differ only in the first word, 0 and 1, which
    // leads each entry to the bone of the same number.
    const std::vector<uint32_t> palette{0, 0, 0, 0, 1, 0, 0, 0};

    rmwrite::MethodObject object;
    const uint32_t data = object.AddWords(quad);
    const uint32_t indexData = object.AddData(indexes, sizeof indexes);
    // Shared by both programs so that they draw the same six indexes; Draw(17) is the indexed
    // form, where the other tests use Draw(16).
    auto indexed = [&](rmwrite::Program& p) {
        const uint32_t index = p.Add(7, {6, 0, 0, 0, 2});
        p.Point(index + 4, indexData);
        p.Draw(17);
    };
    rmwrite::MethodOptions options;
    options.streams = true;

    // Through the constants: the shader picks its palette matrix by the entry.
    rmwrite::Technique glsl;
    // The 16 must agree with the first constant given to command 19 below, and each matrix takes
    // four constants, so entry 1 reads c20 to c23. The shader sums the constants as columns, so
    // the bone's move has to arrive in the fourth of them, although the bone data holds it in
    // column 3.
    glsl.passes.push_back({{rmwrite::VertexShader(ShaderTokens(
                                VertexShaderVersion(1, 1),
                                "void main() {\n"
                                "    int r = 16 + 4 * int(v1.x);\n"
                                "    vec4 p = vec4(v0.xyz, 1.0);\n"
                                "    oPos = p.x * c[r] + p.y * c[r + 1] + p.z * c[r + 2] + "
                                "p.w * c[r + 3];\n"
                                "}\n")),
                            rmwrite::PixelShader(ShaderTokens(
                                PixelShaderVersion(1, 1), "void main() { oC0 = vec4(1.0); }\n"))}});
    rmwrite::Technique fallback;
    // Used twice: as the second choice of the shader effect and as the only technique of the
    // software one.
    fallback.passes.push_back({{rmwrite::FixedFunction(0x16)}});
    rmwrite::Effect shaderEffect;
    // v0 position, v1 the palette entry's bytes, v2 normal, one word skipped.
    shaderEffect.declaration = {0x20000000, 0x40020000, 0x40050001,
                                0x40020002, 0x50010000, 0xFFFFFFFF};
    shaderEffect.techniques = {glsl, fallback};
    rmwrite::Program constantsProgram;
    constantsProgram.Add(0);
    constantsProgram.Add(1);
    constantsProgram.Add(28, {0, 0, 2});
    constantsProgram.Add(19, {16, 32});
    const uint32_t stream = constantsProgram.Add(4, {0, 32, 0x12, 0, 0, 0, 4, 1, 0});
    constantsProgram.Point(stream + 6, data);
    indexed(constantsProgram);
    constantsProgram.Add(0); // the fallback's section, never taken here
    constantsProgram.Add(1);
    constantsProgram.Draw(16);
    constantsProgram.End();
    object.AddMethod("constants", &constantsProgram, rmwrite::Serialise(shaderEffect), options);

    // Through the software stream: bent on the processor, drawn by fixed function
    // as position, one blend weight (the entry, unused) and normal.
    rmwrite::Effect fixedEffect;
    fixedEffect.techniques = {fallback};
    rmwrite::Program softwareProgram;
    softwareProgram.Add(0);
    softwareProgram.Add(1);
    softwareProgram.Add(28, {0, 0, 2});
    // This program differs from the shader's section in two commands: 22 replaces 19 for the
    // palette and 75 replaces 4 for the stream. Their arguments are the same, so both paths start
    // from the same vertices, bones and palette.
    softwareProgram.Add(22, {16, 32});
    const uint32_t software = softwareProgram.Add(75, {0, 32, 0x12, 0, 0, 0, 4, 1, 0});
    softwareProgram.Point(software + 6, data);
    indexed(softwareProgram);
    softwareProgram.End();
    object.AddMethod("software", &softwareProgram, rmwrite::Serialise(fixedEffect), options);

    LinkedObject& linked = Link(object);
    RenderMethod* constants = Method(linked, "constants");
    RenderMethod* processor = Method(linked, "software");
    ASSERT_NE(constants, nullptr) << Printed();
    ASSERT_NE(processor, nullptr) << Printed();
    // Were the fallback chosen here, the comparison would no longer test the shader constants.
    EXPECT_EQ(constants->GetEffect()->GetSelectedIndex(0), 0);

    auto draw = [&](RenderMethod* m) {
        return Frame([&] {
            m->Execute(Block({{6, {6, 4, 2, 0}},
                              {0, {1}},
                              {2, bones},
                              {2, palette},
                              {0, {}},
                              {0, {}},
                              {0, {}}}),
                       7);
        });
    };
    const std::vector<uint32_t> byConstants = draw(constants), bySoftware = draw(processor);
    // The bottom edge stays at row 48, columns 16 to 48; the top edge moves to row 16, columns 24
    // to 56. At row 20 the shape therefore spans about columns 23 to 55, and at row 44 about 17 to
    // 49. The points checked lie on either side of those slanted edges.
    for (const auto* pixels : {&byConstants, &bySoftware}) {
        EXPECT_EQ(At(*pixels, 40, 20), 0xFFFFFFu); // inside the bent upper half
        EXPECT_EQ(At(*pixels, 52, 20), 0xFFFFFFu); // right of where it started
        EXPECT_EQ(At(*pixels, 18, 20), 0u);        // left of the slanted edge
        EXPECT_EQ(At(*pixels, 18, 44), 0xFFFFFFu); // the still bottom edge
        EXPECT_EQ(At(*pixels, 52, 44), 0u);
        EXPECT_EQ(At(*pixels, 32, 10), 0u); // above the moved top edge
    }
    // Bending on the processor and in the shader may round an edge pixel differently, so a handful
    // may disagree.
    EXPECT_LE(Differing(byConstants, bySoftware), 8);
}

TEST_F(MethodOnOpenGL, FixedFunctionFogFallsBetweenTheProjectedStartAndEnd) {
    // A black wall 4 units away; linear fog from 2 to 6 toward the device's
    // white fog colour. Without W fog the distances become projected depths,
    // so the wall takes (z(6) - z(4)) / (z(6) - z(2)) = 0.25 of its colour.
    const float n = 1, f = 11;
    // With near 1 and far 11 these are 1.1 and -1.1, so a point at distance d gets the depth 1.1 -
    // 1.1 / d.
    const float p22 = f / (f - n), p32 = -n * f / (f - n);
    std::vector<uint32_t> projection(16, 0);
    projection[0] = projection[5] = Bits(1.0f);
    projection[10] = Bits(p22);
    projection[11] = Bits(1.0f);
    projection[14] = Bits(p32);
    std::vector<uint32_t> identity(16, 0);
    for (int i = 0; i < 4; ++i)
        identity[5 * i] = Bits(1.0f);
    // Sixteen bytes, the stride given to the stream command. At distance 4 the corners at -4 and 4
    // project to -1 and 1, so the wall fills the whole view.
    struct Vertex {
        float x, y, z;
        uint32_t colour;
    } wall[6] = {{-4, -4, 4, 0xFF000000}, {-4, 4, 4, 0xFF000000}, {4, -4, 4, 0xFF000000},
                 {4, -4, 4, 0xFF000000},  {-4, 4, 4, 0xFF000000}, {4, 4, 4, 0xFF000000}};
    rmwrite::MethodObject object;
    const uint32_t vertices = object.AddData(wall, sizeof wall);
    rmwrite::Technique fixed;
    fixed.passes.push_back({{rmwrite::FixedFunction(0x042)}}); // XYZ | DIFFUSE
    rmwrite::Effect effect;
    effect.techniques = {fixed};
    rmwrite::Program p;
    p.Add(0);
    p.Add(69, {1});
    const uint32_t stream = p.Add(4, {0, 16, 0x042, 0, 0, 0, 6, 1, 0});
    p.Point(stream + 6, vertices);
    // World and view both take the identity in entry 5, so the wall's z is its distance from the
    // viewer.
    p.Add(51, {5});
    p.Add(52, {5});
    p.Add(61, {6});
    p.Draw(16);
    p.End();
    rmwrite::MethodOptions options;
    options.streams = true;
    object.AddMethod("fogged", &p, rmwrite::Serialise(effect), options);
    RenderMethod* m = Method(Link(object), "fogged");
    ASSERT_NE(m, nullptr) << Printed();

    // The same matrix as the projection words passed in entry 6. Keep the two alike, since the
    // expected grey is worked out from the same p22 and p32.
    CFMatrix4 perspective(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, p22, 1, 0, 0, p32, 0);
    view->projection = perspective;
    device->fogEnable = true;
    device->fogStart = 2;
    device->fogEnd = 6;
    // Linear fog in Direct3D's numbering.
    device->fogTableMode = 3;
    auto draw = [&] {
        return Frame([&] {
            m->Execute(Block({{0, {0, 6, 2, 0}},
                              {0, {1}},
                              {0, {}},
                              {0, {}},
                              {0, {}},
                              {0, identity},
                              {0, projection}}),
                       7);
        });
    };
    // The depths at 2, 4 and 6 are 0.55, 0.825 and 0.9167, so the wall keeps 0.0917 / 0.3667 =
    // 0.25 of its black. The rest is white fog: 255 x 0.75 gives a grey of 191. Fog by plain
    // distance would give 0.5 instead.
    auto depth = [&](float d) { return (p22 * d + p32) / d; };
    const float fog = (depth(6) - depth(4)) / (depth(6) - depth(2));
    const uint32_t grey = uint32_t(std::lround(255 * (1 - fog)));
    const std::vector<uint32_t> fogged = draw();
    EXPECT_TRUE(Near(At(fogged, 32, 32), grey * 0x010101u))
        << std::hex << At(fogged, 32, 32) << " " << grey;
    // The same draw without fog has to leave the wall black, which shows that the grey came from
    // the fog.
    device->fogEnable = false;
    const std::vector<uint32_t> clear = draw();
    EXPECT_EQ(At(clear, 32, 32), 0u);
}

TEST_F(MethodOnOpenGL, ImmediateTexturedQuadBlendsByItsAlpha) {
    // A picture of half-transparent red over half-transparent green, its
    // vertices grey: blended by the source alpha over the cleared blue.
    auto image = TwoColourImage(0x80FF0000, 0x8000FF00);
    // The image is declared before the picture that points into it, so it is destroyed after it.
    ZQGL::TAR picture(reinterpret_cast<const SHAPE*>(image->data()));
    picture.filterMode = 1, picture.mipMode = 0;
    view->clearColour = 0xFF0000FF;
    ZQGL::ImmediateTexBuffer buffer;
    ASSERT_TRUE(buffer.Init());
    // SetState takes a whole state, so the test starts from the buffer's current one and changes
    // only the fields it needs.
    ZQGL::GeoPrimState state = buffer.GetState();
    state.SetAlphaBlendMode(1);
    state.transparencyMethod = 1;
    state.alphaTestEnable = 0;
    state.depthTestMethod = 8;
    buffer.SetState(state);
    buffer.SetTexture(&picture);
    const std::vector<uint32_t> pixels = Frame([&] {
        buffer.SetPrimitiveType(PT_TRIANGLESTRIP);
        const uint32_t grey = 0xFF808080;
        buffer.AddVertex(-0.5f, 0.5f, 0.5f, 1, 0, 0, 1, grey);
        buffer.AddVertex(0.5f, 0.5f, 0.5f, 1, 1, 0, 1, grey);
        buffer.AddVertex(-0.5f, -0.5f, 0.5f, 1, 0, 1, 1, grey);
        buffer.AddVertex(0.5f, -0.5f, 0.5f, 1, 1, 1, 1, grey);
        buffer.End();
    });
    // Source: the texel times grey, alpha 0x80 x 1.0 (grey's alpha is whole).
    // Result: source x 0.502 + blue x 0.498.
    EXPECT_TRUE(Near(At(pixels, 32, 24), 0x40007F)) << std::hex << At(pixels, 32, 24);
    // The quad covers rows 16 to 48 and the picture changes colour at row 32, so row 24 is red and
    // row 40 green. Green is 255 x 0.502 = 128 after the grey and 128 x 0.502 = 64 (0x40) after
    // the alpha, while blue keeps 255 x 0.498 = 127 (0x7F).
    EXPECT_TRUE(Near(At(pixels, 32, 40), 0x00407F)) << std::hex << At(pixels, 32, 40);
    EXPECT_EQ(At(pixels, 8, 8), 0x0000FFu);
    buffer.Shutdown();
}

TEST_F(MethodOnOpenGL, AFixedFunctionTechniqueWithoutShaderTokensDrawsItsDeclaredStreams) {
    // Positions in one stream, colours in another: only a declaration can say
    // so, and the technique hands it to the fixed pipeline.
    rmwrite::Technique fixed;
    // Both token lists are empty, so the pass brings neither shader code nor a vertex format.
    fixed.passes.push_back({{rmwrite::VertexShader({}), rmwrite::PixelShader({})}});
    rmwrite::Effect effect;
    // Stream 0 feeds three floats to register 0, the position; stream 1 feeds a colour to register
    // 5.
    effect.declaration = {0x20000000, 0x40020000, 0x20000001, 0x40040005, 0xFFFFFFFF};
    effect.techniques = {fixed};
    rmwrite::Program p;
    p.Add(69, {1});
    // Strides of 12 and 4 bytes match the two declared streams. No data is linked in with Point;
    // positions and colours come from entries 1 and 2 of the block when it is executed.
    p.Add(5, {0, 12, 0, 0, 0});
    p.Add(5, {1, 4, 0, 0, 0});
    p.Draw(16);
    p.End();
    rmwrite::MethodObject object;
    rmwrite::MethodOptions options;
    options.streams = true;
    object.AddMethod("split", &p, rmwrite::Serialise(effect), options);
    RenderMethod* m = Method(Link(object), "split");
    ASSERT_NE(m, nullptr) << Printed();
    ASSERT_EQ(m->GetEffect()->GetSelectedIndex(0), 0);
    const float triangle[9] = {-0.5f, -0.5f, 0.5f, 0.0f, 0.5f, 0.5f, 0.5f, -0.5f, 0.5f};
    std::vector<uint32_t> positions(9);
    std::memcpy(positions.data(), triangle, sizeof triangle);
    const std::vector<uint32_t> pixels = Frame([&] {
        m->Execute(
            Block({{0, {0, 3, 1, 0}}, {3, positions}, {3, {0xFFFF8000, 0xFFFF8000, 0xFFFF8000}}}),
            3);
    });
    // The triangle runs from row 16 to row 48, so this pixel is well inside. All three vertices
    // have the same colour, so the result does not depend on the exact spot.
    EXPECT_TRUE(Near(At(pixels, 32, 36), 0xFF8000)) << std::hex << At(pixels, 32, 36);
    EXPECT_EQ(At(pixels, 4, 4), 0u);
}

} // namespace

namespace {

TEST_F(MethodOnOpenGL, TheContentMethodSetCompilesItsShadersAndDrawsUnlitTexture) {
    LinkedObject& linked = Link(rmwrite::BuildRenderMethodSet());
    // Every method of the set has to be found and have its first two techniques valid. The printed
    // output is added to a failure to show why.
    for (const rmwrite::SetMethod& info : rmwrite::RenderMethodSet()) {
        RenderMethod* m = Method(linked, info.name.c_str());
        ASSERT_NE(m, nullptr) << info.name << Printed();
        EXPECT_TRUE(m->GetEffect()->IsTechniqueValid(0)) << info.name << Printed();
        EXPECT_TRUE(m->GetEffect()->IsTechniqueValid(1)) << info.name << Printed();
    }
    RenderMethod* unlit = Method(linked, "Unlit");
    ASSERT_NE(unlit, nullptr);
    // Both halves are the same red, so the check below holds wherever the picture is sampled.
    images.push_back(TwoColourImage(0xFFFF0000, 0xFFFF0000));
    // In the arena, as the method takes it by address.
    std::unique_ptr<ZQGL::TAR> picture(
        new ZQGL::TAR(reinterpret_cast<const SHAPE*>(images.back()->data())));
    picture->filterMode = 1, picture->mipMode = 0;
    // A triangle: position, normal, texture coordinates.
    const float triangle[3][8] = {{-0.8f, -0.8f, 0.5f, 0, 0, -1, 0, 1},
                                  {0.0f, 0.8f, 0.5f, 0, 0, -1, 0.5f, 0},
                                  {0.8f, -0.8f, 0.5f, 0, 0, -1, 1, 1}};
    // Three vertices of eight words, a matrix and a light block of 28 words. All light words but
    // the last four stay zero, yet full red is expected, so the method must not darken the texture
    // by them.
    std::vector<uint32_t> vertices(24), identity(16, 0), light(28, 0);
    std::memcpy(vertices.data(), triangle, sizeof triangle);
    for (int i = 0; i < 4; ++i)
        identity[5 * i] = Bits(1.0f);
    for (int i = 24; i < 28; ++i)
        light[i] = Bits(1.0f); // white material
    ZQGL::GeoPrimState state;
    state.alphaTestEnable = 0;
    // Without culling the triangle shows whichever way it is wound.
    state.cullEnable = 0;
    // The state's size has to be a multiple of four, or the copy below would write past the words.
    std::vector<uint32_t> stateWords(sizeof state / 4);
    std::memcpy(stateWords.data(), &state, sizeof state);
    const std::vector<uint32_t> pixels = Frame([&] {
        unlit->Execute(Block({{0, {0, 3, 1, 0}},
                              {0, {}},
                              {3, vertices},
                              {0, {}, ARENA_toaddr(picture.get())},
                              {1, stateWords},
                              {1, identity},
                              {1, light}}),
                       7);
    });
    EXPECT_TRUE(Near(At(pixels, 32, 40), 0xFF0000)) << std::hex << At(pixels, 32, 40);
    EXPECT_EQ(At(pixels, 4, 4), 0u);
}

} // namespace
