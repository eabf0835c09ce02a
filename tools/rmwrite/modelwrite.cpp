#include "rmwrite/modelwrite.h"

#include "elfwrite/elfwrite.h"
#include "lib/zqgl/geo_prim_state.h"
#include "rmwrite/rmset.h"
#include "rmwrite/rmwrite.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace rmwrite {

namespace {

constexpr float kPi = 3.14159265358979f;

void Normalise(float v[3]) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length > 0)
        for (int i = 0; i < 3; ++i)
            v[i] /= length;
}

// A flat triangle (normal from its winding) with its coordinates.
void Triangle(Mesh& m, const float a[3], const float b[3], const float c[3], const float ua[2],
              const float ub[2], const float uc[2]) {
    const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                  e1[0] * e2[1] - e1[1] * e2[0]};
    Normalise(n);
    for (auto [p, uv] : {std::pair{a, ua}, std::pair{b, ub}, std::pair{c, uc}})
        m.vertices.push_back({{p[0], p[1], p[2]}, {n[0], n[1], n[2]}, {uv[0], uv[1]}});
}

// A quad a, b, c, d (in winding order) as two triangles over the whole texture.
void Quad(Mesh& m, const float a[3], const float b[3], const float c[3], const float d[3]) {
    const float u00[2] = {0, 0}, u10[2] = {1, 0}, u11[2] = {1, 1}, u01[2] = {0, 1};
    Triangle(m, a, b, c, u00, u10, u11);
    Triangle(m, a, c, d, u00, u11, u01);
}

// Entries 7 on of a static method: a block of four 1.0 floats each, and the
// slot's record where the method reads a second texture.
std::vector<std::pair<std::uint32_t, std::int64_t>>
Extras(MethodObject& object, const SetMethod& method, std::uint32_t record) {
    std::vector<std::pair<std::uint32_t, std::int64_t>> out;
    const float ones[4] = {1, 1, 1, 1};
    for (const std::string& what : method.extras) {
        if (what.find("TAR") != std::string::npos)
            out.push_back({1, record});
        else
            out.push_back({1, object.AddData(ones, sizeof ones)});
    }
    return out;
}

} // namespace

Mesh& Mesh::Translate(float x, float y, float z) {
    for (MeshVertex& v : vertices) {
        v.position[0] += x;
        v.position[1] += y;
        v.position[2] += z;
    }
    return *this;
}

Mesh Box(float width, float height, float depth) {
    const float x = width / 2, y = height / 2, z = depth / 2;
    float p[8][3];
    for (int i = 0; i < 8; ++i) {
        p[i][0] = i & 1 ? x : -x;
        p[i][1] = i & 2 ? y : -y;
        p[i][2] = i & 4 ? z : -z;
    }
    Mesh m;
    // Each face wound clockwise seen from outside (the device's front faces).
    const int faces[6][4] = {{0, 2, 3, 1}, {5, 7, 6, 4}, {4, 6, 2, 0},
                             {1, 3, 7, 5}, {2, 6, 7, 3}, {4, 0, 1, 5}};
    for (const auto& f : faces)
        Quad(m, p[f[0]], p[f[1]], p[f[2]], p[f[3]]);
    return m;
}

Mesh Lathe(const std::vector<std::pair<float, float>>& profile, int segments) {
    Mesh m;
    segments = std::max(segments, 3);
    for (std::size_t i = 0; i + 1 < profile.size(); ++i)
        for (int s = 0; s < segments; ++s) {
            const float a0 = 2 * kPi * float(s) / float(segments);
            const float a1 = 2 * kPi * float(s + 1) / float(segments);
            auto at = [&](const std::pair<float, float>& r, float angle, float out[3]) {
                out[0] = r.first * std::cos(angle);
                out[1] = r.second;
                out[2] = r.first * std::sin(angle);
            };
            float p00[3], p01[3], p10[3], p11[3];
            at(profile[i], a0, p00);
            at(profile[i], a1, p01);
            at(profile[i + 1], a0, p10);
            at(profile[i + 1], a1, p11);
            Quad(m, p00, p10, p11, p01);
        }
    return m;
}

Mesh Cylinder(float radius, float height, int segments) {
    return Lathe({{0, 0}, {radius, 0}, {radius, height}, {0, height}}, segments);
}

Mesh Extrude(const std::vector<std::pair<float, float>>& outline, float depth) {
    Mesh m;
    const std::size_t n = outline.size();
    if (n < 3)
        return m;
    const float uv[2] = {0, 0};
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const float a[3] = {outline[0].first, outline[0].second, 0};
        const float b[3] = {outline[i].first, outline[i].second, 0};
        const float c[3] = {outline[i + 1].first, outline[i + 1].second, 0};
        const float a2[3] = {a[0], a[1], depth}, b2[3] = {b[0], b[1], depth},
                    c2[3] = {c[0], c[1], depth};
        Triangle(m, a, c, b, uv, uv, uv); // the near cap faces -z
        Triangle(m, a2, b2, c2, uv, uv, uv);
    }
    for (std::size_t i = 0; i < n; ++i) {
        const auto& p = outline[i];
        const auto& q = outline[(i + 1) % n];
        const float a[3] = {p.first, p.second, 0}, b[3] = {q.first, q.second, 0};
        const float c[3] = {q.first, q.second, depth}, d[3] = {p.first, p.second, depth};
        Quad(m, a, b, c, d);
    }
    return m;
}

bool ModelWriter::AddPart(const std::string& name, const Mesh& mesh, const std::string& method,
                          const std::string& textureSlot) {
    const SetMethod* m = FindSetMethod(method);
    if (!m || mesh.vertices.empty() || method.rfind("Skinned", 0) == 0)
        return false;
    parts_.push_back({name, method, textureSlot, mesh});
    return true;
}

std::vector<std::uint8_t> ModelWriter::Write(const std::string& name, int variations) const {
    MethodObject object;
    // One method per part: its static vertices are shared by every variation.
    std::vector<std::uint32_t> methods;
    for (const Part& part : parts_) {
        const std::uint32_t vertices =
            object.AddData(part.mesh.vertices.data(), part.mesh.vertices.size() * 32);
        Program p;
        std::vector<std::uint32_t> effect;
        SetMethodParts(part.method, vertices, std::uint32_t(part.mesh.vertices.size()), &p,
                       &effect);
        MethodOptions options;
        options.streams = true;
        methods.push_back(
            object.AddMethod(name + "." + part.name + ".method", &p, effect, options));
    }
    const ZQGL::GeoPrimState state;
    const std::vector<std::uint8_t> light(112, 0);
    std::vector<std::uint8_t> tar(48, 0);
    std::memcpy(&tar[4], "fail", 4);
    std::uint32_t version = 1;
    for (int v = 0; v < std::max(variations, 1); ++v) {
        ModelSpec spec;
        spec.radius = 0;
        for (std::size_t i = 0; i < parts_.size(); ++i) {
            const Part& part = parts_[i];
            const SetMethod& method = *FindSetMethod(part.method);
            for (const MeshVertex& vertex : part.mesh.vertices) {
                const float r = std::sqrt(vertex.position[0] * vertex.position[0] +
                                          vertex.position[1] * vertex.position[1] +
                                          vertex.position[2] * vertex.position[2]);
                spec.radius = std::max(spec.radius, r);
            }
            const std::uint32_t record = object.AddData(tar.data(), tar.size());
            object.AddTyped("ZQGL::TAR", name + "." + part.slot + "." + std::to_string(v), record,
                            48);
            spec.textureSlots.push_back({part.slot, {record}});
            const std::uint32_t count = std::uint32_t(part.mesh.vertices.size());
            const std::uint32_t header = object.AddWords({0, count, count / 3, 0});
            const std::uint32_t stateData = object.AddData(&state, sizeof state);
            const std::uint32_t lightData = object.AddData(light.data(), light.size());
            std::vector<std::pair<std::uint32_t, std::int64_t>> entries = {
                {1, header},    {0, -1}, {0, -1},       {1, record},
                {1, stateData}, {1, -1}, {1, lightData}};
            for (const auto& e : Extras(object, method, record))
                entries.push_back(e);
            const std::uint32_t item = object.AddItem(methods[i], entries, version++);
            // Entry 5 reads the published matrix itself.
            object.RelocateTo(item + 4 + 8 * kEntryMatrix + 4,
                              "ZQGL::ViewPort::gpModelViewProjectionMatrix");
            spec.parts.push_back({part.name, true, {{item, std::uint32_t(entries.size())}}});
            spec.variables.push_back({"GeoPrimState." + part.name, 68, stateData});
            spec.variables.push_back({"Light." + part.name, 112, lightData});
        }
        object.AddModel(v == 0 ? name : name + ".variation" + std::to_string(v), spec);
    }
    return object.Write();
}

ModelWriter::Split ModelWriter::WriteSplit(const std::string& name, int variations) const {
    const std::vector<std::uint8_t> whole = Write(name, variations);
    // The tables (relocations, symbols, names) follow every section's data.
    std::uint32_t split = std::uint32_t(whole.size());
    for (std::uint16_t i = 1; i < elfwrite::SectionCount(whole); ++i) {
        const elfwrite::SectionHeader h = elfwrite::ReadSectionHeader(whole, i);
        if (h.type == elfwrite::SHT_REL || h.type == elfwrite::SHT_SYMTAB ||
            h.type == elfwrite::SHT_STRTAB)
            split = std::min(split, h.offset);
    }
    return {std::vector<std::uint8_t>(whole.begin(), whole.begin() + split),
            std::vector<std::uint8_t>(whole.begin() + split, whole.end())};
}

} // namespace rmwrite
