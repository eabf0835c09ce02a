// One frame of a scene on the null graphics system: 40 skinned figures of
// three skins each and 150 static objects, every one a fast-model object
// drawing one variation of its render model through the scene's update.
#include "lib/anim/skeleton.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/render_fast_model.h"
#include "lib/cmn/render_zqgl/render_scene.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/filesys.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"
#include "rmwrite/rmwrite.h"
#include "sys/gfx_null.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Skins ask for their pose through this; the pose itself is not measured.
struct StillFigure : ISkeletonClient {
    CFMatrix4 matrices[20] = {};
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
    rmwrite::Program p;
    p.Add(0);
    p.Add(1);
    p.Draw(16);
    p.End();
    const std::uint32_t method = object.AddMethod("plain", &p, rmwrite::Serialise(effect));
    const std::uint32_t header = object.AddWords({0, 60, 20, 0});
    for (int v = 0; v < variations; ++v) {
        rmwrite::ModelSpec spec;
        const std::uint32_t item =
            object.AddItem(method, {{1, header}, {0, -1}, {0, -1}}, std::uint32_t(v + 1));
        spec.parts = {{"part", true, {{item, 3}}}};
        const std::vector<std::uint8_t> zeros(112, 0);
        spec.variables = {{"GeoPrimState", 68, object.AddData(zeros.data(), 68)},
                          {"Light", 112, object.AddData(zeros.data(), 112)}};
        object.AddModel(v == 0 ? name : name + ".variation" + std::to_string(v), spec);
    }
    return object.Write();
}

class NullScene {
public:
    NullScene() {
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
        gfx_ = new sys::NullGfxSystem; // the library's once started
        CRender::InstallSystem(gfx_);
        CRender::Init(false);
        ok_ = CRender::InitMode(800, 600, 7, false, 0);
        skeleton_.SetCallbacks(&figure_);

        // Three skins per figure (40 variations each), 150 static objects
        // over three models of 50 variations.
        for (const char* name : {"head", "body", "stick"})
            Load(name, 40);
        for (const char* name : {"board", "seat", "glass"})
            Load(name, 50);
        for (int figure = 0; figure < 40; ++figure)
            for (int skin = 0; skin < 3; ++skin)
                Add(std::make_unique<RenderSkin>(models_[std::size_t(skin)].get(), &skeleton_,
                                                 figure));
        for (int i = 0; i < 150; ++i)
            Add(std::make_unique<CRenderObjFastModel>(models_[3 + std::size_t(i % 3)].get()));
    }
    ~NullScene() {
        while (scene_.first != nullptr)
            scene_.Remove(scene_.first);
        objects_.clear();
        models_.clear();
        for (std::uint8_t* image : images_)
            MEM_deletearray(image);
        images_.clear();
        CRender::Shutdown();
        FILESYS_shutdown();
        FILESYS_setmemfuncs(nullptr, nullptr);
        std::filesystem::remove_all(root_);
    }
    bool Ok() const { return ok_ && scene_.childCount == 270; }
    void Frame() {
        CRender::BeginFrame(true);
        scene_.Update();
        CRender::EndFrame(true);
    }
    // Draw calls the null system logged since the last call; the log is emptied.
    int TakeDraws() {
        int draws = 0;
        for (const std::string& line : gfx_->log)
            draws += line.rfind("DrawPrimitive ", 0) == 0;
        gfx_->log.clear();
        return draws;
    }

private:
    void Load(const char* name, int variations) {
        const std::vector<std::uint8_t> bytes = ModelObject(name, variations);
        auto* image = static_cast<std::uint8_t*>(MEM_alloc("model", bytes.size(), 0));
        std::memcpy(image, bytes.data(), bytes.size());
        images_.push_back(image);
        models_.push_back(
            std::make_unique<CRenderFastModel>(name, image, int(bytes.size()), false));
    }
    void Add(std::unique_ptr<CRenderObjFastModel> object) {
        scene_.Append(object.get());
        objects_.push_back(std::move(object));
    }

    std::filesystem::path root_;
    bool ok_ = false;
    sys::NullGfxSystem* gfx_ = nullptr;
    StillFigure figure_;
    CSkeleton skeleton_;
    std::vector<std::uint8_t*> images_; // the models' images, in the arena
    std::vector<std::unique_ptr<CRenderFastModel>> models_;
    std::vector<std::unique_ptr<CRenderObjFastModel>> objects_;
    CRenderScene scene_{"bench"};
};

void BM_SceneFrameNullDevice(benchmark::State& state) {
    NullScene scene;
    if (!scene.Ok()) {
        state.SkipWithError("the scene could not be built");
        return;
    }
    scene.TakeDraws();
    scene.Frame();
    if (scene.TakeDraws() != 270) {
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
BENCHMARK(BM_SceneFrameNullDevice)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
