#include "rmwrite/rmset.h"

#include <cstring>

namespace rmwrite {

namespace {

// Constant registers: c0-c3 the matrix, c4-c10 the light block (light
// directions column-wise, three light colours, the material colour), c11 and
// c12 a method's own, c12-c15 the shadow projection, c16-c95 the palette.
const char* const kCommon =
    "vec4 P(vec4 p) { return vec4(dot(p, c[0]), dot(p, c[1]), dot(p, c[2]), dot(p, c[3])); }\n"
    "vec3 L(vec3 n) {\n"
    "    vec3 d = max(n.x * c[4].xyz + n.y * c[5].xyz + n.z * c[6].xyz, vec3(0.0));\n"
    "    return (c[7].rgb * d.x + c[8].rgb * d.y + c[9].rgb * d.z) * c[10].rgb;\n"
    "}\n"
    // A skin vertex by its palette matrix, p x M. The skinning source holds
    // animation's skin matrices, which come transposed; the palette turns
    // them back, so c16 on hold M's rows.
    "vec4 S(vec4 p) {\n"
    "    int i = 16 + 4 * int(v2.x);\n"
    "    return p.x * c[i] + p.y * c[i + 1] + p.z * c[i + 2] + p.w * c[i + 3];\n"
    "}\n"
    // The irradiance set at c[b] (ten coefficient rows) for a unit normal:
    // the quadratic polynomial of the graphics library's irradiance sets.
    "vec3 E(vec3 n, int b) {\n"
    "    vec3 e = c[b].rgb + c[b + 1].rgb * (n.x * n.x) + c[b + 2].rgb * (n.y * n.y)\n"
    "           + c[b + 3].rgb * (n.z * n.z) + c[b + 4].rgb * (n.x * n.y)\n"
    "           + c[b + 5].rgb * (n.x * n.z) + c[b + 6].rgb * (n.y * n.z)\n"
    "           + c[b + 7].rgb * n.x + c[b + 8].rgb * n.y + c[b + 9].rgb * n.z;\n"
    "    return max(e, vec3(0.0));\n"
    "}\n";

const char* const kTexturedPixel = "void main() { oC0 = texture(s0, oT0.xy) * oD0; }\n";

struct Definition {
    SetMethod method;
    std::vector<std::uint32_t> declaration;
    std::uint32_t fixedFormat;
    std::string vertex;
    std::string pixel;
    bool secondTexture;
    // Commands for the extra entries: shader technique, fixed technique.
    std::vector<std::vector<std::uint32_t>> shaderExtras, fixedExtras;
};

// Position, normal and texture coordinates in one 32-byte stream.
const std::vector<std::uint32_t> kStaticDeclaration = {0x20000000, 0x40020000, 0x40020003,
                                                       0x40010007, 0xFFFFFFFF};
// Skin vertices (position, palette byte, normal, a spare word) in stream 0,
// texture coordinates in stream 1.
const std::vector<std::uint32_t> kSkinDeclaration = {
    0x20000000, 0x40020000, 0x40050002, 0x40020003, 0x50010000, 0x20000001, 0x40010007, 0xFFFFFFFF};

std::vector<Definition> Definitions() {
    const std::vector<std::uint32_t> nop = {1};
    auto constants = [](std::uint32_t reg) { return std::vector<std::uint32_t>{2, reg, 4}; };
    const std::vector<std::uint32_t> uvStream = {5, 1, 8, 0, 0, 0};
    const std::vector<std::uint32_t> bones = {28, 0, 0, 20};
    std::vector<Definition> d;
    d.push_back({{"LitStatic", 32, {}},
                 kStaticDeclaration,
                 0x112,
                 "void main() {\n"
                 "    oPos = P(vec4(v0.xyz, 1.0));\n"
                 "    oD0 = vec4(L(v3.xyz), c[10].a);\n"
                 "    oT0 = v7;\n"
                 "}\n",
                 kTexturedPixel,
                 false,
                 {},
                 {}});
    d.push_back({{"Unlit", 32, {}},
                 kStaticDeclaration,
                 0x112,
                 "void main() {\n"
                 "    oPos = P(vec4(v0.xyz, 1.0));\n"
                 "    oD0 = c[10];\n"
                 "    oT0 = v7;\n"
                 "}\n",
                 kTexturedPixel,
                 false,
                 {},
                 {}});
    d.push_back({{"Ice", 32, {"tint: colour register 3 (4 floats)"}},
                 kStaticDeclaration,
                 0x112,
                 "void main() {\n"
                 "    oPos = P(vec4(v0.xyz, 1.0));\n"
                 "    oD0 = vec4(L(v3.xyz) * c[11].rgb, c[10].a * c[11].a);\n"
                 "    oT0 = v7;\n"
                 "}\n",
                 kTexturedPixel,
                 false,
                 {constants(11)},
                 {{77, 7}}});
    d.push_back({{"Glass", 32, {"EnvmapColour (4 floats)", "spectexture: TAR of texture slot 1"}},
                 kStaticDeclaration,
                 0x112,
                 "void main() {\n"
                 "    oPos = P(vec4(v0.xyz, 1.0));\n"
                 "    oD0 = vec4(L(v3.xyz), c[10].a);\n"
                 "    oD1 = c[11];\n"
                 "    oT0 = v7;\n"
                 "    oT1 = vec4(v3.xy * 0.5 + 0.5, 0.0, 1.0);\n"
                 "}\n",
                 "void main() {\n"
                 "    vec4 base = texture(s0, oT0.xy) * oD0;\n"
                 "    oC0 = vec4(base.rgb + texture(s1, oT1.xy).rgb * oD1.rgb, base.a);\n"
                 "}\n",
                 true,
                 {constants(11), {9, 1, 0}},
                 {nop, {9, 1, 0}}});
    d.push_back({{"Skinned",
                  32,
                  {"texture coordinates (2 floats a vertex, stream 1)", "bone matrices",
                   "palette (at most 20 entries)"}},
                 kSkinDeclaration,
                 0x016, // position, a weight standing for the palette word, normal
                 "void main() {\n"
                 "    vec4 w = S(vec4(v0.xyz, 1.0));\n"
                 "    vec3 n = S(vec4(v3.xyz, 0.0)).xyz;\n"
                 "    oPos = P(w);\n"
                 "    oD0 = vec4(L(length(n) > 0.0 ? normalize(n) : n), c[10].a);\n"
                 "    oT0 = v7;\n"
                 "}\n",
                 kTexturedPixel,
                 false,
                 {uvStream, bones, {19, 16, 320}},
                 {uvStream, bones, {22, 16, 320}}});
    d.push_back({{"SkinnedShadow",
                  32,
                  {"texture coordinates (2 floats a vertex, stream 1)", "bone matrices",
                   "palette (at most 20 entries)", "gShadowProjectionMatrix", "gShadowColour"}},
                 kSkinDeclaration,
                 0x016,
                 "void main() {\n"
                 "    vec4 w = S(vec4(v0.xyz, 1.0));\n"
                 "    oPos = P(vec4(dot(w, c[12]), dot(w, c[13]), dot(w, c[14]), dot(w, c[15])));\n"
                 "    oD0 = c[11];\n"
                 "}\n",
                 "void main() { oC0 = oD0; }\n",
                 false,
                 {uvStream, bones, {19, 16, 320}, {12, 12}, constants(11)},
                 {uvStream, bones, {22, 16, 320}, nop, nop}});
    // Characters: lit by the irradiance set their "gpIrradiance" names (the
    // slot on the layer's stack when the model loaded) times the material
    // colour. A static part's set sits after the light block; a skin's after
    // a palette of at most kIrradiancePaletteEntries.
    d.push_back({{"LitIrradiance", 32, {"gpIrradiance: an irradiance set (40 floats, c16-c25)"}},
                 kStaticDeclaration,
                 0x112,
                 "void main() {\n"
                 "    oPos = P(vec4(v0.xyz, 1.0));\n"
                 "    vec3 n = length(v3.xyz) > 0.0 ? normalize(v3.xyz) : v3.xyz;\n"
                 "    oD0 = vec4(E(n, 16) * c[10].rgb, c[10].a);\n"
                 "    oT0 = v7;\n"
                 "}\n",
                 kTexturedPixel,
                 false,
                 {{2, 16, 40}},
                 {nop}});
    d.push_back(
        {{"SkinnedIrradiance",
          32,
          {"texture coordinates (2 floats a vertex, stream 1)", "bone matrices",
           "palette (at most 16 entries)", "gpIrradiance: an irradiance set (40 floats, c80-c89)"}},
         kSkinDeclaration,
         0x016,
         "void main() {\n"
         "    vec4 w = S(vec4(v0.xyz, 1.0));\n"
         "    vec3 n = S(vec4(v3.xyz, 0.0)).xyz;\n"
         "    oPos = P(w);\n"
         "    oD0 = vec4(E(length(n) > 0.0 ? normalize(n) : n, 80) * c[10].rgb, c[10].a);\n"
         "    oT0 = v7;\n"
         "}\n",
         kTexturedPixel,
         false,
         {uvStream, bones, {19, 16, 256}, {2, 80, 40}},
         {uvStream, bones, {22, 16, 256}, nop}});
    d.push_back({{"Instanced",
                  32,
                  {"Coordinate4::ColourScale (4 floats)", "Coordinate4::UVOffset (4 floats)"}},
                 kStaticDeclaration,
                 0x112,
                 "void main() {\n"
                 "    oPos = P(vec4(v0.xyz, 1.0));\n"
                 "    oD0 = c[10] * c[11];\n"
                 "    oT0 = v7 + vec4(c[12].xy, 0.0, 0.0);\n"
                 "}\n",
                 kTexturedPixel,
                 false,
                 {constants(11), constants(12)},
                 {nop, nop}});
    // The glass on the boards, moved by its bones: the skinned draw plus the
    // environment term of "Glass" (the glass tint in colour register 1).
    d.push_back({{"SkinnedGlass",
                  32,
                  {"texture coordinates (2 floats a vertex, stream 1)", "bone matrices",
                   "palette (at most 20 entries)", "EnvmapColour (4 floats)",
                   "spectexture: TAR of texture slot 1"}},
                 kSkinDeclaration,
                 0x016,
                 "void main() {\n"
                 "    vec4 w = S(vec4(v0.xyz, 1.0));\n"
                 "    vec3 n = S(vec4(v3.xyz, 0.0)).xyz;\n"
                 "    n = length(n) > 0.0 ? normalize(n) : n;\n"
                 "    oPos = P(w);\n"
                 "    oD0 = vec4(L(n), c[10].a);\n"
                 "    oD1 = c[11];\n"
                 "    oT0 = v7;\n"
                 "    oT1 = vec4(n.xy * 0.5 + 0.5, 0.0, 1.0);\n"
                 "}\n",
                 "void main() {\n"
                 "    vec4 base = texture(s0, oT0.xy) * oD0;\n"
                 "    oC0 = vec4(base.rgb + texture(s1, oT1.xy).rgb * oD1.rgb, base.a);\n"
                 "}\n",
                 true,
                 {uvStream, bones, {19, 16, 320}, constants(11), {9, 1, 0}},
                 {uvStream, bones, {22, 16, 320}, nop, {9, 1, 0}}});
    return d;
}

// One technique's section; entry 2 is a dynamic stream, or the static
// vertices at `staticVertices` (a data offset) when that is not negative,
// drawn through the static indexes at `staticIndices` when that is not
// negative.
void AddSection(Program& p, bool shader, std::uint32_t stride,
                const std::vector<std::vector<std::uint32_t>>& extras, std::int64_t staticVertices,
                std::uint32_t vertexCount, std::int64_t staticIndices, std::uint32_t indexCount,
                std::uint32_t copies) {
    p.Add(69, {shader ? 0u : 1u});
    p.Add(1);
    const bool indexed = staticVertices >= 0 && staticIndices >= 0;
    if (staticVertices >= 0) {
        const std::uint32_t at = p.Add(4, {0, stride, 0, 0, 0, 0, vertexCount, copies, 0});
        p.Point(at + 6, std::uint32_t(staticVertices));
    } else {
        p.Add(5, {0, stride, 0, 0, 0});
    }
    p.Add(9, {0, 0});
    p.Add(10);
    if (shader)
        p.Add(12, {0});
    else
        p.Add(62, {kEntryMatrix});
    if (shader)
        p.Add(2, {4, 28});
    else
        p.Add(1);
    for (const std::vector<std::uint32_t>& c : extras)
        p.Add(c[0], std::vector<std::uint32_t>(c.begin() + 1, c.end()));
    // Last, so that the entries keep their commands: it reads its own operands.
    if (indexed) {
        const std::uint32_t at = p.Add(7, {indexCount, 0, 0, 0, 2});
        p.Point(at + 4, std::uint32_t(staticIndices));
    }
    p.Draw(indexed ? 17 : 16);
}

std::vector<std::uint32_t> EffectOf(const Definition& d) {
    Technique shader;
    shader.assignments = {TextureBind(0, 0)};
    if (d.secondTexture)
        shader.assignments.push_back(TextureBind(1, 1));
    shader.passes.push_back({{VertexShader(GlslTokens(0xFFFE0101u, kCommon + d.vertex)),
                              PixelShader(GlslTokens(0xFFFF0101u, d.pixel))}});
    Technique fixed;
    fixed.assignments = {TextureBind(0, 0)};
    fixed.passes.push_back({{FixedFunction(d.fixedFormat), PixelShader({})}});
    Effect effect;
    effect.declaration = d.declaration;
    effect.techniques = {shader, fixed};
    return Serialise(effect);
}

} // namespace

std::vector<std::uint32_t> GlslTokens(std::uint32_t version, const std::string& source) {
    std::string payload = std::string("GLSL330", 8) + source;
    payload.resize((payload.size() + 1 + 3) / 4 * 4, '\0');
    std::vector<std::uint32_t> tokens = {version, 0xFFFEu | std::uint32_t(payload.size() / 4)
                                                                << 16};
    const std::size_t at = tokens.size();
    tokens.resize(at + payload.size() / 4);
    std::memcpy(&tokens[at], payload.data(), payload.size());
    tokens.push_back(0x0000FFFFu);
    return tokens;
}

const std::vector<SetMethod>& RenderMethodSet() {
    static const std::vector<SetMethod> set = [] {
        std::vector<SetMethod> out;
        for (const Definition& d : Definitions())
            out.push_back(d.method);
        return out;
    }();
    return set;
}

const SetMethod* FindSetMethod(const std::string& name) {
    for (const SetMethod& m : RenderMethodSet())
        if (m.name == name)
            return &m;
    return nullptr;
}

bool SetMethodParts(const std::string& name, std::int64_t staticVertices, std::uint32_t vertexCount,
                    Program* program, std::vector<std::uint32_t>* effect,
                    std::int64_t staticIndices, std::uint32_t indexCount, std::uint32_t copies) {
    for (const Definition& d : Definitions()) {
        if (d.method.name != name)
            continue;
        AddSection(*program, true, d.method.stride, d.shaderExtras, staticVertices, vertexCount,
                   staticIndices, indexCount, copies);
        AddSection(*program, false, d.method.stride, d.fixedExtras, staticVertices, vertexCount,
                   staticIndices, indexCount, copies);
        program->End();
        *effect = EffectOf(d);
        return true;
    }
    return false;
}

MethodObject BuildRenderMethodSet() {
    MethodObject object;
    for (const SetMethod& m : RenderMethodSet()) {
        Program p;
        std::vector<std::uint32_t> effect;
        SetMethodParts(m.name, -1, 0, &p, &effect);
        object.AddMethod(m.name, &p, effect);
    }
    // Words naming the layer's shader constants, which the layer binds to
    // its registers when it links the set.
    const std::uint32_t words = object.AddWords({0, 0, 0});
    const char* const constants[] = {"ColourScaleFactor", "gShadowColour", "EnvmapColour"};
    for (std::uint32_t i = 0; i < 3; ++i)
        object.RelocateTo(words + 4 * i, constants[i]);
    return object;
}

} // namespace rmwrite
