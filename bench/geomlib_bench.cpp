// The collision library's hot pair tests: a swept sphere against a mesh and
// two oriented boxes, each through the pair dispatch with its contact
// returned at once.
#include "gldwrite/gldwrite.h"
#include "lib/geomlib/geomlib.h"
#include "lib/geomlib/resolver.h"
#include "lib/geomlib/shapes.h"
#include "lib/platform/memory/mem.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using namespace GEOMLIB;

// The static's initialiser runs once per process, so both benchmarks can call this first, in
// whatever order or selection they run. The geometry pool is made before Init, which receives the
// allocator and the contact count.
void Start() {
    static const bool ready = [] {
        MEM_ensureinit();
        MEM_init();
        MEM_createpool(MP_GEOMLIB, 0, "MP_GEOMLIB", 0, -1);
        GeomLib()->Init(&GamePoolAllocator(), CGeomLib::kGameContacts);
        return true;
    }();
    (void)ready;
}

// A closed mesh of n x n quads on each of the six sides of a cube.
gldwrite::Mesh GridCube(int n) {
    gldwrite::Mesh m = gldwrite::CubeMesh(1, 1, 1);
    if (n <= 1)
        return m;
    // Many faces share the cube's six face planes; the edge planes are the
    // grid lines.
    m.faces.clear();
    // The cube's planes are kept on purpose: each new face points at one of them by index 2 * a +
    // s, and the edge planes are appended behind them. Clearing them too would leave those indices
    // on edge planes.
    m.vertices.clear();
    for (int a = 0; a < 3; ++a) {
        const int b = (a + 1) % 3, c = (a + 2) % 3;
        for (int s = 0; s < 2; ++s) {
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    // Cell bounds on a side running from -1 to 1: with n = 4 and i = 1, u0 is -0.5
                    // and u1 is 0.
                    const float u0 = -1 + 2.0f * i / n, u1 = -1 + 2.0f * (i + 1) / n;
                    const float v0 = -1 + 2.0f * j / n, v1 = -1 + 2.0f * (j + 1) / n;
                    // Quads share no corners, so the mesh holds 24 * n * n vertices. That is 6,144
                    // for n = 16; from n = 37 the indices would no longer fit in 16 bits.
                    const auto first = std::int16_t(m.vertices.size());
                    const float sa = s ? -1.0f : 1.0f;
                    for (auto [u, v] : {std::pair{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}}) {
                        std::array<float, 3> p{};
                        p[std::size_t(a)] = sa;
                        p[std::size_t(b)] = u;
                        p[std::size_t(c)] = v;
                        m.vertices.push_back(p);
                    }
                    // The offset makes the plane zero at `at` and negative on the cell's side. For
                    // plane(c, -1, -0.5) the value is -p - 0.5: 0 on the edge, -0.5 at p = 0.
                    const auto plane = [&](int axis, float sign, float at) {
                        std::array<float, 4> pl{0, 0, 0, -sign * at};
                        pl[std::size_t(axis)] = sign;
                        m.planes.push_back(pl);
                        return std::int16_t(m.planes.size() - 1);
                    };
                    gldwrite::Face f;
                    f.plane = std::int16_t(2 * a + s);
                    f.vertices = {first, std::int16_t(first + 1), std::int16_t(first + 2),
                                  std::int16_t(first + 3)};
                    // In the order of the corners above: the edge from corner 0 to 1 lies at v0,
                    // the next at u1, then v1 and u0.
                    f.edgePlanes = {plane(c, -1, v0), plane(b, 1, u1), plane(c, 1, v1),
                                    plane(b, -1, u0)};
                    m.faces.push_back(f);
                }
        }
    }
    return m;
}

void BM_RayMesh(benchmark::State& state) {
    Start();
    const gldwrite::Bytes image =
        gldwrite::Build(gldwrite::MeshChunk("m", "Ice", GridCube(int(state.range(0)))));
    CGeomShape* mesh =
        GeomLib()->LoadShapes(image.data(), std::uint32_t(image.size()), 1, BODYCOLL_ResolveName);
    CGeomRay ray;
    // Starts at x = -3 and runs 6 along x, right through the cube. The offsets 0.1 and 0.2 keep
    // the centre line off the grid lines, which are multiples of 0.5 or 0.125.
    ray.Set({-3, 0.1f, 0.2f, 1}, {1, 0, 0, 0}, 0.1f, 6);
    ray.Transform(&g_IdentityMatrix, 1);
    for (auto _ : state) {
        // Contacts go back within the iteration, so they cannot pile up however many iterations
        // the library chooses to run.
        CContactList list;
        benchmark::DoNotOptimize(ray.Collide(mesh, &list));
        list.Release();
        GeomLib()->ResetContacts();
    }
    state.counters["faces"] = double(6 * state.range(0) * state.range(0));
    delete mesh;
}
BENCHMARK(BM_RayMesh)->Arg(1)->Arg(4)->Arg(16);

void BM_BoxBox(benchmark::State& state) {
    Start();
    CGeomOBB a, b;
    a.SetHalf(1, 2, 3);
    b.SetHalf(2, 1, 0.5f);
    const float q = 0.5f;
    // Rows of the frame: three unit axes, turned 0.5 radians about z, then the position. Only the
    // x position depends on the argument.
    b.frame = {std::cos(q),
               std::sin(q),
               0,
               0,
               -std::sin(q),
               std::cos(q),
               0,
               0,
               0,
               0,
               1,
               0,
               state.range(0) ? 1.5f : 2.9f,
               0.5f,
               0,
               1};
    a.Transform(&g_IdentityMatrix, 1);
    b.Transform(&g_IdentityMatrix, 1);
    for (auto _ : state) {
        CContactList list;
        benchmark::DoNotOptimize(a.Collide(&b, &list));
        list.Release();
        GeomLib()->ResetContacts();
    }
}
// 1: overlapping (all 15 axes tested); 0: separated by a late axis.
BENCHMARK(BM_BoxBox)->Arg(1)->Arg(0);

} // namespace

BENCHMARK_MAIN();
