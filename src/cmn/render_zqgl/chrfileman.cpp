/*
 * Loads the player models from one archive and builds render objects on them. AddFiles queues the
 * files of the chosen groups in a fresh loader; Load reads them, builds the models whose slots are
 * still empty and drops the loader, so it returns 0 unless AddFiles came first. The manager owns
 * the models and their .orl buffers. The Create methods then look a model up by its table index
 * and give null while its slot is empty.
 */
#include "cmn/render_zqgl/chrfileman.h"

#include "cmn/render_zqgl/hrhelmet.h"
#include "cmn/render_zqgl/playerlight.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/multiload.h"
#include "lib/platform/memory/mem.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {
// The hands carry both bits, so a skater load or a goalie load brings them in; doing both builds
// them once, as Load skips a filled slot.
constexpr std::uint32_t kBoth = kPlayerGroupSkater | kPlayerGroupGoalie;

// Every model of the table is in the generated content: one the archive does
// not give whole is damage to it.
void ReportDamaged(const char* model, const char* what) {
    FILELOC_damagedmember(PlayerFileManager::kArchive, model, what);
}
} // namespace

// The position is the model number. playerS must stay at 3, playerR at 4, goalieS at 8 and goalieR
// at 9, because the shadow and reflection bodies are picked by those constants.
const PlayerModelEntry kPlayerModelTable[kPlayerModels] = {
    {"player0", 1},      {"player1", 1},      {"player2", 2},      {"playerS", 2},
    {"playerR", 2},      {"goalie0", 1},      {"goalie1", 1},      {"goalie2", 4},
    {"goalieS", 4},      {"goalieR", 4},      {"playerBench0", 1}, {"playerBench1", 1},
    {"playerBench2", 1}, {"playerBench3", 1}, {"playerBench4", 1}, {"playerBench5", 1},
    {"phelm_1", 1},      {"phelm0_2", 2},     {"phelm1_2", 2},     {"visor0_2", 2},
    {"pglovel", 2},      {"pglover", 2},      {"stickl0_2", 2},    {"stickr0_2", 2},
    {"ghelm0_1", 1},     {"ghelm1_1", 1},     {"ghelm0_2", 4},     {"ghelm1_2", 4},
    {"gvisor0_2", 4},    {"gtrapl_1", 1},     {"gtrapr_1", 1},     {"gtrapl_0", 1},
    {"gtrapr_0", 1},     {"gblockl", 4},      {"gblockr", 4},      {"gtrapl", 4},
    {"gtrapr", 4},       {"gstickl", 4},      {"gstickr", 4},      {"lefthand", kBoth},
    {"righthand", kBoth}};

// CHR_New constructs in a block of the render allocator, so the destructor is run by hand and the
// block goes back to that same allocator; a plain delete would give it to the wrong heap. The
// virtual destructor takes down a derived object whole.
void CHR_Delete(CRenderObj* object) {
    if (object == nullptr)
        return;
    object->~CRenderObj();
    CRender::GetAllocator()->Free(object);
}

void CHR_Delete(CRenderFastModel* model) {
    if (model == nullptr)
        return;
    model->~CRenderFastModel();
    CRender::GetAllocator()->Free(model);
}

PlayerFileManager::~PlayerFileManager() {
    for (std::uint8_t*& orl : orl_) {
        MEM_freebuffer(orl);
        orl = nullptr;
    }
    // The models go before multiPassScale_, since they were linked against its address.
    ReleaseModels();
    CRender::GetAllocator()->Free(multiPassScale_);
    delete loader_;
}

void PlayerFileManager::AddFiles(std::uint32_t mask) {
    // A second call before Load discards the first call's list, so groups wanted together must
    // come in one mask.
    delete loader_;
    // Two files per model, 2 * 41 = 82 at most.
    loader_ = new CMultipleFileLoader(2 * kPlayerModels, 1, 0);
    loader_->AddArchive(kArchive, true);
    char name[40];
    for (const PlayerModelEntry& e : kPlayerModelTable) {
        // One shared bit is enough: mask 2 takes player2 (2) and lefthand (6) but not player0 (1).
        if ((e.groups & mask) == 0)
            continue;
        std::snprintf(name, sizeof name, "%s.ord", e.name);
        loader_->AddFile(name, true);
        std::snprintf(name, sizeof name, "%s.orl", e.name);
        loader_->AddFile(name, false);
    }
}

int PlayerFileManager::Load(std::uint32_t mask) {
    if (loader_ == nullptr)
        return 0;
    loader_->Load();
    // The models bind "MultiPassScale" to this value while they link.
    if (multiPassScale_ == nullptr) {
        multiPassScale_ = static_cast<float*>(
            CRender::GetAllocator()->Alloc("PlayerFileManager", sizeof(float) * 4, 0));
        if (multiPassScale_ != nullptr)
            multiPassScale_[0] = multiPassScale_[1] = multiPassScale_[2] = multiPassScale_[3] = 1;
    }
    // Constants are pushed as arena addresses, so a block outside the arena is not pushed. The
    // flag keeps the pop below paired with the push.
    const bool scalePushed = multiPassScale_ != nullptr && ARENA_contains(multiPassScale_);
    if (scalePushed)
        CRender::PushShaderConstant(kConstMultiPass, ARENA_toaddr(multiPassScale_));
    int built = 0;
    char ordName[40], orlName[40];
    for (int i = 0; i < kPlayerModels; ++i) {
        const PlayerModelEntry& e = kPlayerModelTable[i];
        // The reflection bodies light from the reflection slot.
        const float* reflections = CRender::GetIrradiance(kIrradianceReflections);
        const bool slotPushed = (i == kPlayerModelReflection || i == kGoalieModelReflection) &&
                                reflections != nullptr && ARENA_contains(reflections);
        if (slotPushed)
            CRender::PushShaderConstant(kConstIrradiance, ARENA_toaddr(reflections));
        // A filled slot is left alone, so a later load with a wider mask adds just what is absent.
        if ((e.groups & mask) != 0 && models_[i] == nullptr) {
            std::snprintf(ordName, sizeof ordName, "%s.ord", e.name);
            std::snprintf(orlName, sizeof orlName, "%s.orl", e.name);
            std::uint32_t ordSize = 0, orlSize = 0;
            auto* ord = static_cast<std::uint8_t*>(loader_->GetFile(ordName, &ordSize));
            auto* orl = static_cast<std::uint8_t*>(loader_->GetFile(orlName, &orlSize));
            // ReleaseModels leaves the .orl buffers in place; with no model in this slot, the old
            // one can go before the new one is stored.
            MEM_freebuffer(orl_[i]);
            orl_[i] = orl;
            if (ord != nullptr && orl != nullptr) {
                models_[i] = CHR_New<CRenderFastModel>("CRenderFastModel", e.name, ord, ordSize,
                                                       orl, orlSize, true);
                if (models_[i] == nullptr) {
                    // No model was constructed to take ord over, so it is freed here; orl already
                    // belongs to orl_[i].
                    MEM_freebuffer(ord);
                    ReportDamaged(e.name, "not a model the render layer takes");
                } else if (models_[i]->GetPartCount() == 0) { // its object did not link
                    ReportDamaged(e.name, "not a model the render layer takes");
                } else {
                    ++built;
                }
            } else {
                MEM_freebuffer(ord); // half a model is no model
                ReportDamaged(e.name, "a model's files are missing or do not unpack");
            }
        }
        if (slotPushed)
            CRender::PopShaderConstant(kConstIrradiance);
    }
    if (scalePushed)
        CRender::PopShaderConstant(kConstMultiPass);
    // Every listed file was fetched; the lists go now.
    delete loader_;
    loader_ = nullptr;
    return built;
}

CRenderObjFastModel* PlayerFileManager::CreateObject(int i) {
    CRenderFastModel* model = GetModel(i);
    if (model == nullptr)
        return nullptr;
    auto* object = CHR_New<CRenderObjFastModel>("CRenderObjFastModel", model);
    if (object != nullptr)
        Track(object);
    return object;
}

// The caller's name is the prefix, compared over its own length. With both loaded, "gtrapl" gives
// gtrapl_1, which stands earlier in the table than gtrapl, and an empty name gives the first
// loaded model.
CRenderObjFastModel* PlayerFileManager::FindObject(const char* name) {
    if (name == nullptr)
        return nullptr;
    const std::size_t n = std::strlen(name);
    for (int i = 0; i < kPlayerModels; ++i)
        if (models_[i] != nullptr && strncasecmp(kPlayerModelTable[i].name, name, n) == 0)
            return CreateObject(i);
    return nullptr;
}

void PlayerFileManager::ReleaseModels() {
    for (CRenderFastModel*& model : models_) {
        CHR_Delete(model);
        model = nullptr;
    }
}

RenderSkin* PlayerFileManager::CreateSkin(int index, int poseSource, CSkeleton* skeleton) {
    CRenderFastModel* model = GetModel(index);
    if (model == nullptr)
        return nullptr;
    if (index == kPlayerModelShadow || index == kGoalieModelShadow)
        return CHR_New<ShadowObject>("ShadowObject", model, skeleton, poseSource);
    RenderSkin* skin = CHR_New<RenderSkin>("RenderSkin", model, skeleton, poseSource);
    if (skin != nullptr)
        Track(skin);
    return skin;
}

// Unlike a skin, the helmet is not passed to Track.
HRHelmet* PlayerFileManager::CreateHelmet(int index, std::int32_t playerHandle) {
    CRenderFastModel* model = GetModel(index);
    return model != nullptr ? CHR_New<HRHelmet>("HRHelmet", playerHandle, model) : nullptr;
}
