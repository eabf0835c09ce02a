// One frame of a scene: 40 skinned figures of three skins each and 150
// static objects, every one a fast-model object drawing one variation of its
// render model through the scene's update; on the null graphics system and on
// OpenGL (Mesa, headless) at 800 x 600. The skins are the model writer's
// capsules (one bone a capsule, 84 triangles each) drawn with the method
// set's "Skinned" from bone blocks each skin fills from its figure's 20
// matrices every frame; the statics draw 20 triangles of a static stream.
#include "animwrite/animwrite.h"
#include "lib/anim/skeleton.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/render_fast_model.h"
#include "lib/cmn/render_zqgl/render_scene.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/filesys.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"
#include "rmwrite/modelwrite.h"
#include "rmwrite/rmwrite.h"
#include "sys/gfx_gl.h"
#include "sys/gfx_null.h"
#include "sys/winmsg.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kBones = 20;

// Skins ask for their pose through this; the pose itself is not measured.
struct StillFigure : ISkeletonClient {
    CFMatrix4 matrices[kBones] = {};
    CFMatrix4* GetPose(int, int, int) override { return matrices; }
    int GetPartProperty(int, int) override { return 0; }
    void SetPartProperty(int, int, int) override {}
};

// A render model of `variations` one-part variations, each drawing 20
// triangles through one plain method.
std::vector<std::uint8_t> ModelObject(const std::string& name, int variations) {
    rmwrite::MethodObject object;
    rmwrite::Effect effect;
    rmwrite::Technique technique;
    technique.slotKey = 1;
    technique.passes.push_back({{rmwrite::FixedFunction(66)}});
    effect.techniques = {technique};
    // A fan of 20 triangles in front of the camera.
    std::vector<float> vertices;
    for (int t = 0; t < 20; ++t)
        for (int k = 0; k < 3; ++k) {
            const float x = float(t % 5) * 0.1f + (k == 1 ? 0.05f : 0.0f);
            const float y = float(t / 5) * 0.1f + (k == 2 ? 0.05f : 0.0f);
            const std::uint32_t white = 0xFFFFFFFF; // the diffuse word
            float w = 0;
            std::memcpy(&w, &white, 4);
            vertices.insert(vertices.end(), {x, y, 0.5f, w});
        }
    const std::uint32_t data = object.AddData(vertices.data(), vertices.size() * 4);
    rmwrite::Program p;
    p.Add(0);
    p.Add(1);
    const std::uint32_t stream = p.Add(4, {0, 16, 0x42, 0, 0, 0, 60, 1, 0});
    p.Point(stream + 6, data);
    p.Draw(16);
    p.End();
    rmwrite::MethodOptions options;
    options.streams = true;
    const std::uint32_t method = object.AddMethod("plain", &p, rmwrite::Serialise(effect), options);
    const std::uint32_t header = object.AddWords({0, 60, 20, 0});
    for (int v = 0; v < variations; ++v) {
        rmwrite::ModelSpec spec;
        const std::uint32_t item =
            object.AddItem(method, {{1, header}, {0, -1}, {0, -1}}, std::uint32_t(v + 1));
        spec.parts = {{"part", true, {{item, 3}}}};
        spec.radius = 10;
        const std::vector<std::uint8_t> zeros(112, 0);
        spec.variables = {{"GeoPrimState", 68, object.AddData(zeros.data(), 68)},
                          {"Light", 112, object.AddData(zeros.data(), 112)}};
        object.AddModel(v == 0 ? name : name + ".variation" + std::to_string(v), spec);
    }
    return object.Write();
}

// A chain of bones one unit apart, for the skins' figures.
std::vector<std::uint8_t> SkeletonObject() {
    animwrite::SkeletonSpec spec;
    for (int b = 0; b < kBones; ++b) {
        animwrite::BoneSpec bone;
        bone.name = std::string("b").append(std::to_string(b));
        bone.parent = b - 1;
        bone.translation[1] = b == 0 ? 0.0f : 1.0f;
        bone.bind[13] = -float(b);
        spec.bones.push_back(bone);
    }
    return animwrite::WriteSkeleton(spec);
}

// A skin of capsules along the chain from bone `first`, `variations` times.
std::vector<std::uint8_t> SkinObject(const std::string& name, int first, int capsules,
                                     int variations) {
    std::vector<rmwrite::CapsuleBone> bones;
    for (int b = first; b < first + capsules; ++b) {
        rmwrite::CapsuleBone capsule;
        capsule.bone = b;
        capsule.start[1] = float(b);
        capsule.end[1] = float(b + 1);
        capsule.radius = 0.2f;
        bones.push_back(capsule);
    }
    rmwrite::ModelWriter writer;
    writer.AddSkin(name, rmwrite::CapsuleSkin(bones, 6), kBones, "Skinned", "skin");
    return writer.Write(name, variations);
}

class Scene {
public:
    // gl: the OpenGL system in a window of the shell's size, else the null one.
    explicit Scene(bool gl) {
        MEM_init();
        MEM_setuppools(0);
        FILESYS_setmemfuncs(
            [](const char* tag, std::uint32_t size, std::uint32_t flags) {
                return HEAP_alloc(tag, std::int32_t(size), flags);
            },
            [](void* block) { HEAP_free(block); });
        FILESYS_init(16, 0, 64);
        root_ = std::filesystem::temp_directory_path() / "render_bench";
        std::filesystem::create_directories(root_ / "gamedata");
        rmwrite::MethodObject none;
        const std::vector<std::uint8_t> methods = none.Write();
        std::ofstream(root_ / "gamedata" / "zqglrm.o", std::ios::binary)
            .write(reinterpret_cast<const char*>(methods.data()), std::streamsize(methods.size()));
        const std::string path = root_.string() + "/";
        FILELOC_setroots(path.c_str(), path.c_str());
        if (gl) {
            setenv("SDL_VIDEODRIVER", "offscreen", 0);
            std::string error;
            std::unique_ptr<sys::GlGfxSystem> system = sys::GlGfxSystem::Create(&error);
            if (!system)
                return;
            CRender::InstallSystem(system.release()); // the library's once started
            CRender::Init(false);
            window_ = sys::window_create("shell", 800, 600, false);
            ok_ = window_ != 0 && CRender::InitMode(800, 600, window_, false, 0);
        } else {
            gfx_ = new sys::NullGfxSystem;
            CRender::InstallSystem(gfx_);
            CRender::Init(false);
            ok_ = CRender::InitMode(800, 600, 7, false, 0);
        }
        const std::vector<std::uint8_t> skeleton = SkeletonObject();
        ok_ = ok_ && skeleton_.Load(Keep(skeleton), std::int32_t(skeleton.size()));
        skeleton_.SetCallbacks(&figure_);

        // Three skins per figure (40 variations each: a head of one capsule,
        // a body of four, a stick of one), 150 static objects over three
        // models of 50 variations.
        Load("head", SkinObject("head", 5, 1, 40));
        Load("body", SkinObject("body", 0, 4, 40));
        Load("stick", SkinObject("stick", 10, 1, 40));
        for (const char* name : {"board", "seat", "glass"})
            Load(name, ModelObject(name, 50));
        for (int figure = 0; figure < 40; ++figure)
            for (int skin = 0; skin < 3; ++skin)
                Add(std::make_unique<RenderSkin>(models_[std::size_t(skin)].get(), &skeleton_,
                                                 figure));
        for (int i = 0; i < 150; ++i)
            Add(std::make_unique<CRenderObjFastModel>(models_[3 + std::size_t(i % 3)].get()));
    }
    ~Scene() {
        while (scene_.first != nullptr)
            scene_.Remove(scene_.first);
        objects_.clear();
        models_.clear();
        skeleton_.Unload();
        CSkeleton::ResetSharedBuffers();
        for (std::uint8_t* image : images_)
            MEM_deletearray(image);
        images_.clear();
        CRender::Shutdown();
        if (window_ != 0)
            sys::window_destroy(window_);
        FILESYS_shutdown();
        FILESYS_setmemfuncs(nullptr, nullptr);
        std::filesystem::remove_all(root_);
    }
    bool Ok() const {
        return ok_ && scene_.childCount == 270 && objects_.front()->partCount == 1 &&
               objects_.back()->partCount == 1;
    }
    void Frame() {
        CRender::BeginFrame(true);
        scene_.Update();
        CRender::EndFrame(true);
    }
    // Draw calls the null system logged since the last call (-1 on OpenGL);
    // the log is emptied.
    int TakeDraws() {
        if (gfx_ == nullptr)
            return -1;
        int draws = 0;
        for (const std::string& line : gfx_->log)
            draws += line.rfind("DrawPrimitive ", 0) == 0;
        gfx_->log.clear();
        return draws;
    }

private:
    // The bytes in an arena block that lives as long as the scene.
    std::uint8_t* Keep(const std::vector<std::uint8_t>& bytes) {
        auto* image = static_cast<std::uint8_t*>(MEM_alloc("model", bytes.size(), 0));
        std::memcpy(image, bytes.data(), bytes.size());
        images_.push_back(image);
        return image;
    }
    void Load(const char* name, const std::vector<std::uint8_t>& bytes) {
        models_.push_back(
            std::make_unique<CRenderFastModel>(name, Keep(bytes), int(bytes.size()), false));
    }
    void Add(std::unique_ptr<CRenderObjFastModel> object) {
        scene_.Append(object.get());
        objects_.push_back(std::move(object));
    }

    std::filesystem::path root_;
    bool ok_ = false;
    sys::NullGfxSystem* gfx_ = nullptr;
    sys::WindowId window_ = 0;
    StillFigure figure_;
    CSkeleton skeleton_;
    std::vector<std::uint8_t*> images_; // the models' images, in the arena
    std::vector<std::unique_ptr<CRenderFastModel>> models_;
    std::vector<std::unique_ptr<CRenderObjFastModel>> objects_;
    CRenderScene scene_{"bench"};
};

void SceneFrames(benchmark::State& state, bool gl) {
    Scene scene(gl);
    if (!scene.Ok()) {
        state.SkipWithError(gl ? "no OpenGL device" : "the scene could not be built");
        return;
    }
    scene.TakeDraws();
    scene.Frame();
    const int draws = scene.TakeDraws();
    if (draws != -1 && draws != 270) {
        state.SkipWithError("a frame did not draw every object once");
        return;
    }
    for (auto _ : state) {
        scene.Frame();
        state.PauseTiming(); // the null system's log is not the frame's work
        scene.TakeDraws();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 270);
}

void BM_SceneFrameNullDevice(benchmark::State& state) {
    SceneFrames(state, false);
}
BENCHMARK(BM_SceneFrameNullDevice)->Unit(benchmark::kMicrosecond);

void BM_SceneFrameOpenGL800x600(benchmark::State& state) {
    SceneFrames(state, true);
}
BENCHMARK(BM_SceneFrameOpenGL800x600)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
