/*
 * Builds GLSL text for vertices and pixels that would otherwise go through fixed-function
 * processing. A vertex format is first tested with TakesFormat, LayoutOf turns it into byte
 * offsets, and VertexSource uses that layout with the rest of its key to emit the vertex body.
 * PixelSource emits the pixel body, asking Arg for each operand and Op for the expression that
 * joins them. The two bodies meet in the names they share: the vertex side writes oD0, oD1 and the
 * oT coordinates, which the pixel side reads. The generators keep no state, so equal keys give
 * equal text.
 */
#include "sys/gfx_gl_fixed.h"

namespace sys::glfixed {

namespace {

// Bits 1 to 3 of a format are a number naming the position kind, not three separate flags, so they
// must be masked and compared as a whole. The other constants are single flags, and bits 8 to 11
// hold the count of texture coordinate sets.
constexpr uint32_t kPositionMask = 0x00E, kXYZRHW = 0x004, kNormal = 0x010, kPointSize = 0x020,
                   kDiffuse = 0x040, kSpecular = 0x080, kLastBetaUByte4 = 0x1000;

// Named because PixelSource treats these operations specially: their effect reaches into the next
// stage's texture.
constexpr uint32_t kPremodulate = 17, kBumpMap = 22, kBumpMapLuminance = 23;

// Operations by number: 1 disable .. 26 lerp.
bool TakesOp(uint32_t op) {
    return op >= 1 && op <= 26;
}

// A bump operation yields no colour of its own. PixelSource passes the earlier colour through and
// applies the effect to the lookup of the following stage.
bool IsBump(uint32_t op) {
    return op == kBumpMap || op == kBumpMapLuminance;
}

std::string N(uint32_t i) {
    return std::to_string(i);
}

// A name and a number; built by appending, which some compilers warn less about
// than a literal in front of a temporary.
std::string Named(const char* prefix, uint32_t i) {
    std::string name(prefix);
    name += std::to_string(i);
    return name;
}

// An argument of stage s as a vec4.
std::string Arg(uint32_t arg, uint32_t s) {
    // The low four bits choose the source and two higher bits modify it. The result is always a
    // name, a constructor call or a parenthesised expression, so Op can put operators or a swizzle
    // next to it without changing precedence.
    std::string x;
    switch (arg & 0xF) {
    case 0:
        x = "oD0";
        break;
    case 1:
        // The first stage has no earlier result, so its current value is the diffuse colour.
        x = s == 0 ? "oD0" : "cur";
        break;
    case 2:
        x = Named("t", s);
        break;
    case 3:
        x = "zqTFactor";
        break;
    case 4:
        x = "oD1";
        break;
    case 5:
        x = "tmp";
        break;
    default:
        x = "vec4(0.0)";
    }
    // The complement comes before the alpha spread. With both bits set on source 0 the text
    // becomes vec4((vec4(1.0) - oD0).a), one minus the alpha in all four channels.
    if (arg & 0x10)
        x = "(vec4(1.0) - " + x + ")";
    if (arg & 0x20)
        x = "vec4(" + x + ".a)";
    return x;
}

// The value of operation `op` on the stage's three arguments, as a vec4.
std::string Op(uint32_t op, const std::string& a0, const std::string& a1, const std::string& a2,
               uint32_t s) {
    // The returned expression is neither clamped nor parenthesised; PixelSource wraps it and
    // clamps the finished stage. It is written for a full vec4, from which the caller takes either
    // the rgb or the alpha part.
    const std::string tex = Named("t", s), cur = s == 0 ? "oD0" : "cur";
    switch (op) {
    case 2:
        return a1;
    case 3:
        return a2;
    case 4:
        return a1 + " * " + a2;
    case 5:
        return "2.0 * " + a1 + " * " + a2;
    case 6:
        return "4.0 * " + a1 + " * " + a2;
    case 7:
        return a1 + " + " + a2;
    case 8:
        return a1 + " + " + a2 + " - vec4(0.5)";
    case 9:
        return "2.0 * (" + a1 + " + " + a2 + " - vec4(0.5))";
    case 10:
        return a1 + " - " + a2;
    case 11:
        // Adds without passing 1 for inputs between 0 and 1: 0.5 and 0.5 give 0.5 + 0.5 - 0.25 =
        // 0.75.
        return a1 + " + " + a2 + " - " + a1 + " * " + a2;
    case 12:
        // GLSL's mix returns its first operand at factor 0 and its second at 1, so a2 stands
        // first: an alpha of 1 must select a1. The other blends by an alpha follow the same order.
        return "mix(" + a2 + ", " + a1 + ", oD0.a)";
    case 13:
        return "mix(" + a2 + ", " + a1 + ", " + tex + ".a)";
    case 14:
        return "mix(" + a2 + ", " + a1 + ", zqTFactor.a)";
    case 15:
        return a1 + " + " + a2 + " * (1.0 - " + tex + ".a)";
    case 16:
        return "mix(" + a2 + ", " + a1 + ", " + cur + ".a)";
    case kPremodulate: // the next stage's texture takes the product
        return a1;
    case 18:
        return a1 + " + " + a1 + ".a * " + a2;
    case 19:
        return a1 + " * " + a2 + " + vec4(" + a1 + ".a)";
    case 20:
        return "(1.0 - " + a1 + ".a) * " + a2 + " + " + a1;
    case 21:
        return "(vec4(1.0) - " + a1 + ") * " + a2 + " + vec4(" + a1 + ".a)";
    case 24:
        // Both operands are colours whose 0..1 channels stand for signed values around 0.5. The
        // factor 4 undoes the halving of each: (1, 0.5, 0.5) against itself gives 4 * 0.25 = 1,
        // spread to all channels.
        return "vec4(4.0 * dot(" + a1 + ".rgb - vec3(0.5), " + a2 + ".rgb - vec3(0.5)))";
    case 25:
        return a0 + " + " + a1 + " * " + a2;
    case 26:
        // The first argument is a separate blend factor for each channel, unlike the mix cases,
        // where one alpha serves all four.
        return a0 + " * " + a1 + " + (vec4(1.0) - " + a0 + ") * " + a2;
    default:
        // An operation without a formula here leaves the running colour as it was.
        return cur;
    }
}

} // namespace

bool TakesFormat(uint32_t format) {
    // This mask still contains bit 0 and the point-size bit, which is why the return expression
    // has to reject those two by name.
    constexpr uint32_t kKnown = 0xFFF & ~kPositionMask;
    const uint32_t position = format & kPositionMask;
    // Index bytes need a blend weight to stand in for.
    const uint32_t extra = position > kXYZRHW ? kLastBetaUByte4 : 0;
    // A format passes with a position kind, at most eight texture sets and no bits outside the
    // known ones. For example 0x152 (position 2, normal, diffuse, one set) is taken, while 0x1112
    // is not, because index bytes need a position kind above 4.
    return position != 0 && (format & 0xFFFF0000u) == 0 && ((format >> 8) & 0xF) <= 8 &&
           (format & ~(kKnown | position | 0xF00 | extra)) == 0 && !(format & kPointSize) &&
           !(format & 0x001);
}

FormatLayout LayoutOf(uint32_t format) {
    // Expects a format that TakesFormat accepts. The parts lie in a fixed order: position, blend
    // weights, normal, diffuse, specular, texture sets. For 0x152 the normal is at 12, the diffuse
    // colour at 24, the coordinates at 28, and the stride is 36.
    FormatLayout l{};
    const uint32_t position = format & kPositionMask;
    l.position = 0;
    // XYZ, XYZRHW, then XYZ with one to five blend weights, the last of which
    // may be four index bytes.
    l.positionFloats = position == kXYZRHW ? 4 : 3;
    // Position kinds above 4 go up in twos, one more weight each: 6 gives one weight and 14 gives
    // five.
    const uint32_t betas = position > kXYZRHW ? (position - 4) / 2 : 0;
    uint32_t offset = position == kXYZRHW ? 16 : 12 + 4 * betas;
    l.weights = betas ? 12 : ~0u;
    l.weightCount = betas;
    l.blendIndices = ~0u;
    // The index bytes occupy the place of the last weight, so the offset of what follows stays the
    // same and only the count of float weights drops. Kind 8 with this flag has one weight at 12,
    // indices at 16 and the next part at 20.
    if (betas && (format & kLastBetaUByte4)) {
        l.blendIndices = 12 + 4 * (betas - 1);
        l.weightCount = betas - 1;
        if (!l.weightCount)
            l.weights = ~0u;
    }
    l.normal = l.diffuse = l.specular = ~0u;
    // The comma keeps both assignments under the if, so the offset advances only when the part is
    // present. The order of these tests is the order of the parts in memory.
    if (format & kNormal)
        l.normal = offset, offset += 12;
    if (format & kDiffuse)
        l.diffuse = offset, offset += 4;
    if (format & kSpecular)
        l.specular = offset, offset += 4;
    l.textures = (format >> 8) & 0xF;
    l.texture0 = offset;
    // Each coordinate set is counted as two floats, eight bytes.
    l.stride = offset + 8 * l.textures;
    return l;
}

std::string VertexSource(const VertexKey& k) {
    const FormatLayout layout = LayoutOf(k.format);
    // Pre-transformed vertices skip matrices, blending, lighting and generated coordinates further
    // down.
    const bool pre = (k.format & kPositionMask) == kXYZRHW;
    const bool hasNormal = layout.normal != ~0u, hasDiffuse = layout.diffuse != ~0u,
               hasSpecular = layout.specular != ~0u;
    std::string s = "uniform mat4 zqWorldViewProjection;\n"
                    "uniform mat4 zqWorldView;\n"
                    "uniform mat4 zqNormalMatrix;\n"
                    "uniform mat4 zqProjection;\n"
                    "uniform vec4 zqViewport;\n"
                    "uniform vec4 zqMaterial[4];\n" // diffuse, ambient, specular, emissive
                    "uniform float zqPower;\n"
                    "uniform vec4 zqAmbient;\n"
                    "uniform int zqLights;\n";
    // Per light, in eye space: colours; the position (w 0 for a directional
    // light); toward the light (directional) or along its beam (spot);
    // attenuation factors and range; the cone's cosines, falloff and type.
    const std::string lights = "[" + N(kLights) + "];\n";
    s += "uniform vec4 zqLightDiffuse" + lights + "uniform vec4 zqLightSpecular" + lights +
         "uniform vec4 zqLightAmbient" + lights + "uniform vec4 zqLightPosition" + lights +
         "uniform vec4 zqLightToward" + lights + "uniform vec4 zqLightAttenuation" + lights +
         "uniform vec4 zqLightCone" + lights;
    // Mode 3 is linear: with start 100 and end 300, an eye distance of 150 gives (300 - 150) / 200
    // = 0.75. Modes 1 and 2 use the density alone.
    s += "uniform vec4 zqFogVertex;\n" // mode, start, end, density
         "uniform mat4 zqTexMatrix[8];\n";
    // The blend matrices are declared only when the body uses them, and their array is longer for
    // indexed blending. The clamp on the index below must agree with the size chosen here.
    const bool blend = k.blendMatrices != 0 && !pre;
    if (blend)
        s += "uniform mat4 zqBlendWorldView[" +
             N(k.blendIndexed ? kIndexedBlendMatrices : kBlendMatrices) + "];\n";
    s += "void main() {\n";
    // Parts that the format lacks get constants, so the code after this can use the three
    // variables without asking again.
    s += std::string("    vec4 vDiffuse = ") + (hasDiffuse ? "v5" : "vec4(1.0)") + ";\n";
    s += std::string("    vec4 vSpecular = ") + (hasSpecular ? "v6" : "vec4(0.0)") + ";\n";
    s += std::string("    vec3 nModel = ") + (hasNormal ? "v3.xyz" : "vec3(0.0)") + ";\n";
    // The fourth position component is a reciprocal w. The position is multiplied by w so that the
    // hardware's divide restores the screen place while interpolation stays perspective-correct.
    // With a viewport 640 wide at 0, x = 319.5 maps to 320 / 640 * 2 - 1 = 0.
    if (pre) {
        // Edges on pixel centres: GL takes the lower one in y, the device the
        // upper, so rows move up by a sliver.
        s += "    float w = v0.w != 0.0 ? 1.0 / v0.w : 1.0;\n"
             "    vec2 ndc = vec2((v0.x - zqViewport.x + 0.5) / zqViewport.z * 2.0 - 1.0,\n"
             "                    1.0 - (v0.y - zqViewport.y + 0.484375) / zqViewport.w * 2.0);\n"
             "    oPos = vec4(ndc * w, v0.z * w, w);\n"
             "    vec3 eye = vec3(0.0);\n"
             "    vec3 n = vec3(0.0);\n";
    } else if (blend) {
        // The weighted sum of the vertex through each matrix; the last weight
        // is what the others leave. Weights the format lacks count as 0.
        s += "    vec4 p = vec4(v0.xyz, 1.0), eye4 = vec4(0.0);\n"
             "    vec3 n = vec3(0.0);\n"
             "    float left = 1.0;\n";
        // Index bytes come from vertex data and can reach 255, so they are clamped to the last
        // matrix; indexing a uniform array out of bounds is undefined in GLSL.
        const uint32_t limit = (k.blendIndexed ? kIndexedBlendMatrices : kBlendMatrices) - 1;
        for (uint32_t i = 0; i < k.blendMatrices; ++i) {
            // With three matrices and weights of 0.5 and 0.3, the last matrix gets the remaining
            // 0.2. With a single matrix the remainder is the whole 1.0, so no weight is read.
            const std::string weight = i + 1 == k.blendMatrices ? "left"
                                       : i < layout.weightCount ? "v1[" + N(i) + "]"
                                                                : "0.0";
            const std::string index = k.blendIndexed && layout.blendIndices != ~0u
                                          ? "min(int(v2[" + N(i) + "]), " + N(limit) + ")"
                                          : N(i);
            // The braces give each round its own weight and m, so the same names can be emitted
            // again. Normals use the inverse transpose, which keeps them perpendicular to the
            // surface under uneven scaling.
            s += "    {\n"
                 "        float weight = " +
                 weight +
                 ";\n"
                 "        mat4 m = zqBlendWorldView[" +
                 index +
                 "];\n"
                 "        eye4 += weight * (m * p);\n"
                 "        n += weight * (transpose(inverse(mat3(m))) * nModel);\n"
                 "        left -= weight;\n"
                 "    }\n";
        }
        s += "    oPos = zqProjection * vec4(eye4.xyz, 1.0);\n"
             "    vec3 eye = eye4.xyz;\n";
        // The test matters because normalising a zero vector is undefined, and nModel is zero when
        // the format has no normal.
        if (k.normalize)
            s += "    if (dot(n, n) > 0.0) n = normalize(n);\n";
    } else {
        s += "    oPos = zqWorldViewProjection * vec4(v0.xyz, 1.0);\n"
             "    vec3 eye = (zqWorldView * vec4(v0.xyz, 1.0)).xyz;\n"
             "    vec3 n = mat3(zqNormalMatrix) * nModel;\n";
        if (k.normalize)
            s += "    if (dot(n, n) > 0.0) n = normalize(n);\n";
    }
    // Lighting runs in eye space on the eye and n computed above. A light whose range is exceeded
    // is skipped whole, its ambient part included. With attenuation factors 1, 0 and 0.01, a
    // distance of 10 gives a divisor of 2 and half strength.
    if (k.lighting && !pre) {
        auto source = [](uint32_t from, int material) {
            return from == 1   ? std::string("vDiffuse")
                   : from == 2 ? std::string("vSpecular")
                               : "zqMaterial[" + std::to_string(material) + "]";
        };
        s += "    vec4 md = " + source(k.diffuseSource, 0) + ";\n";
        s += "    vec4 ma = " + source(k.ambientSource, 1) + ";\n";
        s += "    vec4 ms = " + source(k.specularSource, 2) + ";\n";
        s += "    vec4 me = " + source(k.emissiveSource, 3) + ";\n";
        // A point or spot light fades with distance by its attenuation factors
        // and ends at its range; a spot light is full inside its inner cone,
        // dark outside the outer one and falls off between.
        s += "    vec3 ambient = zqAmbient.rgb, diffuse = vec3(0.0), specular = vec3(0.0);\n"
             "    for (int i = 0; i < zqLights; ++i) {\n"
             "        vec3 l = zqLightToward[i].xyz;\n"
             "        float strength = 1.0;\n"
             "        if (zqLightPosition[i].w != 0.0) {\n"
             "            vec3 toLight = zqLightPosition[i].xyz - eye;\n"
             "            float distance = length(toLight);\n"
             "            if (distance > zqLightAttenuation[i].w)\n"
             "                continue;\n"
             "            l = distance > 0.0 ? toLight / distance : vec3(0.0);\n"
             "            vec4 a = zqLightAttenuation[i];\n"
             "            float divisor = a.x + a.y * distance + a.z * distance * distance;\n"
             "            strength = divisor > 0.0 ? 1.0 / divisor : 1.0;\n"
             "            vec4 cone = zqLightCone[i];\n"
             "            if (cone.w == 2.0) {\n"
             "                float rho = dot(-l, zqLightToward[i].xyz);\n"
             "                if (rho <= cone.y)\n"
             "                    strength = 0.0;\n"
             "                else if (rho <= cone.x)\n"
             "                    strength *= pow((rho - cone.y) / (cone.x - cone.y), cone.z);\n"
             "            }\n"
             "        }\n"
             "        float d = max(dot(n, l), 0.0);\n"
             "        ambient += zqLightAmbient[i].rgb * strength;\n"
             "        diffuse += zqLightDiffuse[i].rgb * d * strength;\n";
        // This text lands inside the light loop opened above, where l, d and strength are in
        // scope. Without a local viewer the direction to the eye is a constant, which saves a
        // normalisation per vertex. The d > 0.0 test keeps highlights off faces turned away from
        // the light.
        if (k.specular) {
            s += std::string("        vec3 toViewer = ") +
                 (k.localViewer ? "-normalize(eye)" : "vec3(0.0, 0.0, -1.0)") +
                 ";\n"
                 "        vec3 h = normalize(l + toViewer);\n"
                 "        if (d > 0.0 && zqPower > 0.0)\n"
                 "            specular += zqLightSpecular[i].rgb * strength * "
                 "pow(max(dot(n, h), 0.0), zqPower);\n";
        }
        // Closes the light loop. Alpha comes from the diffuse source alone; lights change only the
        // colour.
        s += "    }\n"
             "    oD0 = clamp(vec4(me.rgb + ma.rgb * ambient + md.rgb * diffuse, md.a), 0.0, "
             "1.0);\n";
        // The vertex's specular alpha is kept in both cases, and only the rgb part depends on the
        // lights.
        s += k.specular ? "    oD1 = clamp(vec4(ms.rgb * specular, vSpecular.a), 0.0, 1.0);\n"
                        : "    oD1 = vec4(0.0, 0.0, 0.0, vSpecular.a);\n";
    } else {
        s += "    oD0 = vDiffuse;\n    oD1 = vSpecular;\n";
    }
    // Fog by the vertex mode from the eye distance; otherwise the specular
    // alpha carries the factor, as pre-transformed vertices give it.
    s += "    float fogDistance = abs(eye.z);\n"
         "    int fogMode = int(zqFogVertex.x);\n"
         "    if (fogMode == 3)\n"
         "        oFog = (zqFogVertex.z - fogDistance) / (zqFogVertex.z - zqFogVertex.y);\n"
         "    else if (fogMode == 1)\n"
         "        oFog = exp(-fogDistance * zqFogVertex.w);\n"
         "    else if (fogMode == 2)\n"
         "        oFog = exp(-(fogDistance * zqFogVertex.w) * (fogDistance * zqFogVertex.w));\n"
         "    else\n"
         "        oFog = vSpecular.a;\n"
         "    oFog = clamp(oFog, 0.0, 1.0);\n";
    for (uint32_t t = 0; t < 8; ++t) {
        // The high half of the index selects generated coordinates and the low half a set in the
        // vertex: 0x00020001 means the eye position, and the set number 1 then goes unused.
        const uint32_t set = k.texIndex[t] & 0xFFFF, generate = k.texIndex[t] >> 16;
        const uint32_t count = k.texTransform[t] & 0xFF;
        std::string in;
        switch (generate) {
        case 1:
            in = "vec4(n, 1.0)";
            break;
        case 2:
            in = "vec4(eye, 1.0)";
            break;
        case 3:
            in = "vec4(reflect(normalize(eye), n), 1.0)";
            break;
        default:
            // The continue leaves the for loop's round, not just the switch, so this body writes
            // no output for a stage whose coordinate set the format lacks.
            if (set >= layout.textures)
                continue;
            // Two coordinates go through a matrix as (u, v, 1, 0): its third
            // row moves them.
            in = Named("vec4(v", 7 + set) + ".xy, 1.0, 0.0)";
        }
        // Pre-transformed vertices have zero for eye and n, so nothing useful could be generated
        // from them.
        if (generate && pre)
            continue;
        const std::string out = Named("oT", t);
        // The count only switches the matrix on; the full four-component product is written
        // whichever count from 1 to 4 is given.
        if (count >= 1 && count <= 4)
            s += "    " + out + " = zqTexMatrix[" + N(t) + "] * " + in + ";\n";
        else
            s += "    " + out + " = " + in + ";\n";
    }
    s += "}\n";
    return s;
}

std::string PixelSource(const PixelKey& k) {
    std::string s = "uniform vec4 zqTFactor;\n"
                    "uniform vec4 zqBumpMatrix[8];\n"    // 00, 01, 10, 11 per stage
                    "uniform vec4 zqBumpLuminance[8];\n" // scale, offset per stage
                    "void main() {\n"
                    "    vec4 cur = oD0, tmp = vec4(0.0);\n";
    // Keeps the loops within the eight entries of the stage array. With no stages at all, the
    // output is the diffuse colour that cur starts with.
    const uint32_t stages = k.stages < 8 ? k.stages : 8;
    // Textures first, in stage order: a bump-mapping stage's texel (du, dv and
    // a luminance) moves the next stage's coordinates and may scale its colour.
    for (uint32_t i = 0; i < stages; ++i) {
        const PixelStage& st = k.stage[i];
        const std::string t = Named("t", i), coords = Named("oT", i);
        if (!st.textured) {
            s += "    vec4 " + t + " = vec4(1.0);\n"; // no texture: white
            continue;
        }
        std::string uv = coords + ".xy";
        // The divisor is the last counted coordinate: a count of 3 divides xy by component 2.
        if (st.projected >= 2 && st.projected <= 4)
            uv = "(" + coords + ".xy / " + coords + "[" + N(st.projected - 1) + "])";
        // The earlier stage must have a texture as well, since without one its texel is plain
        // white and would shift the lookup by a constant.
        const bool bumped = i > 0 && IsBump(k.stage[i - 1].colorOp) && k.stage[i - 1].textured;
        // The offset is added after any projection. GLSL fills a mat2 by columns, so entries 00,
        // 01, 10, 11 give du * m00 + dv * m10 for u and du * m01 + dv * m11 for v.
        if (bumped)
            uv = "(" + uv + " + mat2(zqBumpMatrix[" + N(i - 1) + "]) * " + Named("t", i - 1) +
                 ".xy)";
        s += "    vec4 " + t + " = texture(s" + N(i) + ", " + uv + ");\n";
        if (bumped && k.stage[i - 1].colorOp == kBumpMapLuminance) {
            const std::string l = "zqBumpLuminance[" + N(i - 1) + "]";
            s += "    " + t + ".rgb *= clamp(" + Named("t", i - 1) + ".b * " + l + ".x + " + l +
                 ".y, 0.0, 1.0);\n";
        }
    }
    // The blending is a second pass because premodulation changes the next stage's texel, whose
    // variable must be declared and sampled by then.
    for (uint32_t i = 0; i < stages; ++i) {
        const PixelStage& st = k.stage[i];
        const std::string previous = i == 0 ? "oD0" : "cur";
        // A bump-mapping stage only moves the next lookup: its colour passes.
        const std::string colour = IsBump(st.colorOp)
                                       ? previous
                                       : Op(st.colorOp, Arg(st.colorArg[0], i),
                                            Arg(st.colorArg[1], i), Arg(st.colorArg[2], i), i);
        // With its alpha operation disabled, unknown or a bump operation, a stage still blends
        // colour while the alpha carries on from before.
        const bool alphaOn = TakesOp(st.alphaOp) && st.alphaOp != 1 && !IsBump(st.alphaOp);
        const std::string alpha = alphaOn ? Op(st.alphaOp, Arg(st.alphaArg[0], i),
                                               Arg(st.alphaArg[1], i), Arg(st.alphaArg[2], i), i)
                                          : previous;
        // A stage that writes tmp leaves cur untouched, so the stage after it still sees the older
        // running colour.
        const std::string target = st.resultArg == 5 ? "tmp" : "cur";
        // Clamping at every stage keeps the next inputs in range: doubling 0.8 * 0.8 gives 1.28,
        // stored as 1.0.
        s += "    " + target + " = clamp(vec4((" + colour + ").rgb, (" + alpha +
             ").a), 0.0, 1.0);\n";
        // Only the texel variable of the next stage is scaled, so this must follow the target's
        // assignment and precede the next round.
        if (i + 1 < stages && st.colorOp == kPremodulate)
            s += "    " + Named("t", i + 1) + ".rgb *= " + target + ".rgb;\n";
        if (i + 1 < stages && st.alphaOp == kPremodulate)
            s += "    " + Named("t", i + 1) + ".a *= " + target + ".a;\n";
    }
    // The specular colour is added once, after the last stage, and leaves alpha alone.
    if (k.specularAdd)
        s += "    cur.rgb = clamp(cur.rgb + oD1.rgb, 0.0, 1.0);\n";
    s += "    oC0 = cur;\n}\n";
    return s;
}

uint32_t TextureOpCaps() {
    uint32_t caps = 0;
    // Operation n sets bit n - 1, so operation 4 is 0x8. The loop's bounds must follow TakesOp if
    // the accepted range changes.
    for (uint32_t op = 1; op <= 26; ++op)
        if (TakesOp(op))
            caps |= 1u << (op - 1);
    return caps;
}

} // namespace sys::glfixed
