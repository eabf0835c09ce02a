#include "lib/zqgl/builtin_methods.h"

#include "lib/zqgl/pcode.h"
#include "lib/zqgl/render_method.h"
#include "lib/zqgl/texture_stage_block.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace ZQGL {

namespace {

using PCode::Command;

// Both techniques bind the seven entries alike; only the start (the
// processing path) and the matrix differ. Command k reads entry k.
constexpr uint32_t kSingleDrawTextureProgram[] = {
    // Technique 0: vertex shader, the matrix in constants c0..c3.
    Command(69, 2), 0,             // shader path
    Command(12, 2), 0,             // entry 1: transposed matrix
    Command(10, 1),                // entry 2: primitive state
    Command(9, 3), 0, 0,           // entry 3: texture slot 0
    Command(5, 6), 0, 16, 0, 0, 0, // entry 4: positions
    Command(5, 6), 1, 4, 0, 0, 0,  // entry 5: colours
    Command(5, 6), 2, 8, 0, 0, 0,  // entry 6: texture coordinates
    Command(16, 1), 0,             // draw
    // Technique 1: fixed function, the matrix as world with identity view
    // and projection.
    Command(69, 2), 1,             //
    Command(62, 2), 1,             //
    Command(10, 1),                //
    Command(9, 3), 0, 0,           //
    Command(5, 6), 0, 16, 0, 0, 0, //
    Command(5, 6), 1, 4, 0, 0, 0,  //
    Command(5, 6), 2, 8, 0, 0, 0,  //
    Command(16, 1), 0,             //
    0, 0};

// Position (4 floats) from stream 0, colour from stream 1, coordinates (2
// floats) from stream 2.
constexpr uint32_t kSingleDrawTextureDeclaration[] = {
    0x20000000, 0x40030000, 0x20000001, 0x40040005, 0x20000002, 0x40010007, 0xFFFFFFFF};

constexpr const char* kSingleDrawTextureVertex =
    "void main() {\n"
    "    oPos = vec4(dot(v0, c[0]), dot(v0, c[1]), dot(v0, c[2]), dot(v0, c[3]));\n"
    "    oD0 = v5;\n"
    "    oT0 = v7;\n"
    "}\n";
constexpr const char* kSingleDrawTexturePixel =
    "void main() { oC0 = texture(s0, oT0.xy) * oD0; }\n";

// Shader function words holding GLSL text (a version word, one comment with
// the source, the end word).
std::vector<uint32_t> GlslTokens(uint32_t version, const char* source) {
    std::string payload = std::string("GLSL330", 8) + source;
    payload.resize((payload.size() + 1 + 3) / 4 * 4, '\0');
    std::vector<uint32_t> tokens = {version, 0xFFFEu | uint32_t(payload.size() / 4) << 16};
    const std::size_t at = tokens.size();
    tokens.resize(at + payload.size() / 4);
    std::memcpy(&tokens[at], payload.data(), payload.size());
    tokens.push_back(0x0000FFFFu);
    return tokens;
}

// Texture times vertex colour, alpha alike, in stage 0 only.
std::vector<uint32_t> ModulateStages() {
    TextureStageBlock block;
    block.SetDefaults();
    block.values[TextureStageBlock::COLOROP][0] = 4;   // modulate
    block.values[TextureStageBlock::COLORARG1][0] = 2; // texture
    block.values[TextureStageBlock::COLORARG2][0] = 0; // diffuse
    block.values[TextureStageBlock::ALPHAOP][0] = 4;
    block.values[TextureStageBlock::ALPHAARG1][0] = 2;
    block.values[TextureStageBlock::ALPHAARG2][0] = 0;
    std::vector<uint32_t> words(sizeof block / 4);
    std::memcpy(words.data(), &block, sizeof block);
    return words;
}

// One technique of slot key 0: texture slot 0 on stage 0, then one pass of
// three assignments: the vertex processing (no tokens: the fixed pipeline
// over the declaration), the pixel shader (none: the stages), and the stage
// block when there is no pixel shader.
void AddTechnique(std::vector<uint32_t>& e, const std::vector<uint32_t>& vertexTokens,
                  const std::vector<uint32_t>& pixelTokens) {
    e.insert(e.end(), {0, 0, 1, 0}); // not read, slot key, counts a and b
    e.insert(e.end(), {3, 0, 0});    // stage 0 takes texture slot 0
    e.push_back(1);                  // passes
    e.insert(e.end(), {0, 0, 0, 0});
    e.push_back(6);
    e.push_back(uint32_t(vertexTokens.size()));
    e.insert(e.end(), vertexTokens.begin(), vertexTokens.end());
    e.push_back(7);
    e.push_back(uint32_t(pixelTokens.size()));
    e.insert(e.end(), pixelTokens.begin(), pixelTokens.end());
    if (pixelTokens.empty()) {
        const std::vector<uint32_t> stages = ModulateStages();
        e.push_back(4);
        e.insert(e.end(), stages.begin(), stages.end());
    } else {
        e.push_back(0); // nothing
    }
}

std::vector<uint32_t> SingleDrawTextureEffect() {
    std::vector<uint32_t> e = {1, 0, uint32_t(std::size(kSingleDrawTextureDeclaration))};
    e.insert(e.end(), std::begin(kSingleDrawTextureDeclaration),
             std::end(kSingleDrawTextureDeclaration));
    e.push_back(2); // techniques
    AddTechnique(e, GlslTokens(0xFFFE0101u, kSingleDrawTextureVertex),
                 GlslTokens(0xFFFF0101u, kSingleDrawTexturePixel));
    AddTechnique(e, {}, {});
    return e;
}

} // namespace

void CreateBuiltInMethods() {
    if (RenderMethod::FindBuiltIn(kSingleDrawTexture))
        return;
    const std::vector<uint32_t> effect = SingleDrawTextureEffect();
    RenderMethod::CreateBuiltIn(kSingleDrawTextureProgram,
                                uint32_t(std::size(kSingleDrawTextureProgram)), effect.data(),
                                uint32_t(effect.size()), false, kSingleDrawTexture);
}

} // namespace ZQGL
