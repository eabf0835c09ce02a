/*
 * Loads the coach, referee and trainer figures and the crowd figure, owns their models and
 * textures, and makes render objects and skins from them. PickCoachTextures has to run before
 * Load, because it writes the first two texture names that Load then asks the archive for. In the
 * actors' Load a file that fails is reported and the rest still load, so single slots can stay
 * null. CreateObject and CreateSkin draw on those slots and give null when the model is absent.
 */
#include "cmn/render_zqgl/actorsfile.h"

#include "cmn/render_zqgl/playerlight.h"
#include "cmn/render_zqgl/skeleton/zrvskel.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/multiload.h"
#include "lib/platform/math/random.h"
#include "lib/platform/memory/arena.h"
#include "lib/platform/memory/mem.h"

#include <algorithm>
#include <cstdio>

namespace {

// The position is the model index: kModelTexture runs parallel to it, and kModelReflection (4) and
// kModelShadow (5) pick refereeR and refereeS, so a reordering has to change all of them.
const char* const kModelNames[ActorsFileManager::kModels] = {
    "coach0", "coach1", "referee0", "referee1", "refereeR", "refereeS", "trainer1", "coachBench"};
// The texture each model wears (-1: none).
constexpr int kModelTexture[ActorsFileManager::kModels] = {0, 0, 2, 2, 2, -1, 3, 0};

ActorsFileManager* sManager = nullptr;

// Every model and texture the officials' archive lists is in the generated
// content: one the archive does not give whole is damage to it.
void ReportDamaged(const char* member, const char* what) {
    FILELOC_damagedmember(ActorsFileManager::kArchive, member, what);
}

} // namespace

ActorsFileManager* ACTORS_GetFileManager() {
    return sManager;
}

// Stores the pointer only; a manager registered earlier is not deleted.
void ACTORS_SetFileManager(ActorsFileManager* manager) {
    sManager = manager;
}

ActorsFileManager::~ActorsFileManager() {
    ReleaseModels();
    ReleaseTextures();
    // Another manager may have been registered since, and that registration must survive this
    // one's end.
    if (sManager == this)
        sManager = nullptr;
}

// Seeded on the first call only, so later picks continue the sequence instead of starting it
// again.
std::uint32_t* ACTORS_PresentationRandom() {
    static std::uint32_t state = MATH_getseed();
    return &state;
}

// The second name is the first moved on by 1 to 5 places modulo 7, so the two coaches never share
// a texture. With a = 13 and b = 9 the first is 6 and the second (4 + 6 + 1) % 7 = 4, giving
// coach06 and coach04.
void ActorsFileManager::PickCoachTextures(std::uint32_t* state) {
    const int a = RAND_NextFrom(state);
    const int b = RAND_NextFrom(state);
    std::snprintf(textureNames_[0], sizeof textureNames_[0], "coach%02d", a % 7);
    std::snprintf(textureNames_[1], sizeof textureNames_[1], "coach%02d", (b % 5 + a % 7 + 1) % 7);
}

// Returns how many models were built, 0 to 8; textures that fail do not lower the count.
int ActorsFileManager::Load() {
    ReleaseModels();
    ReleaseTextures();
    CMultipleFileLoader files(20, 1, 0);
    files.AddArchive(kArchive, true);
    char name[40];
    // Two files for each of eight models and four textures below make twenty requests.
    for (const char* model : kModelNames) {
        std::snprintf(name, sizeof name, "%s.ord", model);
        files.AddFile(name, true);
        std::snprintf(name, sizeof name, "%s.orl", model);
        files.AddFile(name, false);
    }
    for (const char* texture : textureNames_) {
        std::snprintf(name, sizeof name, "%s.fsh", texture);
        files.AddFile(name, true);
    }
    files.Load();
    // These buffers have to last until every model is built, so they are collected here and freed
    // together after the loops, those of skipped models included.
    std::uint8_t* orl[kModels] = {};
    int built = 0;
    for (int i = 0; i < kModels; ++i) {
        std::uint32_t ordSize = 0, orlSize = 0;
        std::snprintf(name, sizeof name, "%s.ord", kModelNames[i]);
        auto* ord = static_cast<std::uint8_t*>(files.GetFile(name, &ordSize));
        std::snprintf(name, sizeof name, "%s.orl", kModelNames[i]);
        orl[i] = static_cast<std::uint8_t*>(files.GetFile(name, &orlSize));
        if (ord == nullptr || orl[i] == nullptr) {
            MEM_freebuffer(ord); // half a model is no model
            ReportDamaged(kModelNames[i], "a model's files are missing or do not unpack");
            continue;
        }
        // The referee's ice reflection lights from the reflection slot.
        const float* reflections = CRender::GetIrradiance(kIrradianceReflections);
        // Remembered so that the pop below matches the push exactly; an unbalanced push would
        // leave the reflection values in force for the models built after this one. The address is
        // taken only of a pointer that lies in the arena.
        const bool pushed =
            i == kModelReflection && reflections != nullptr && ARENA_contains(reflections);
        if (pushed)
            CRender::PushShaderConstant(kConstIrradiance, ARENA_toaddr(reflections));
        models_[i] = CHR_New<CRenderFastModel>("CRenderFastModel", kModelNames[i], ord, ordSize,
                                               orl[i], orlSize, true);
        if (pushed)
            CRender::PopShaderConstant(kConstIrradiance);
        // With no model object nothing has taken over the .ord image, so it is freed here. A model
        // without parts does exist: it stays in its slot, uncounted, until ReleaseModels.
        if (models_[i] == nullptr) {
            MEM_freebuffer(ord);
            ReportDamaged(kModelNames[i], "not a model the render layer takes");
        } else if (models_[i]->GetPartCount() == 0) { // its object did not link
            ReportDamaged(kModelNames[i], "not a model the render layer takes");
        } else {
            ++built;
        }
    }
    for (int t = 0; t < kTextures; ++t) {
        std::uint32_t size = 0;
        std::snprintf(name, sizeof name, "%s.fsh", textureNames_[t]);
        void* data = files.GetFile(name, &size);
        if (data == nullptr) {
            ReportDamaged(name, "a texture file is missing or does not unpack");
            continue;
        }
        // From here the image belongs to the texture file, which is why the refusal below does not
        // free it again.
        textures_[t] = new CTextureFile(data, size, true);
        if (textures_[t] != nullptr && textures_[t]->GetArchive() == nullptr) {
            delete textures_[t]; // refused; it freed the image
            textures_[t] = nullptr;
            ReportDamaged(name, "not an image archive");
        }
        if (textures_[t] != nullptr)
            textures_[t]->CreateTextures(false);
    }
    for (std::uint8_t* buffer : orl)
        MEM_freebuffer(buffer);
    files.Unload();
    return built;
}

// Model 7 with variation 3 gives 0 + 1 = 1, the second coach texture; model 4 gives 2 whatever the
// variation, and refereeS gives -1.
int ActorsFileManager::TextureOf(int i, int variation) const {
    if (i < 0 || i >= kModels || kModelTexture[i] < 0)
        return -1;
    // Only the coaches' two textures follow the variation: a larger one
    // would wear the referee's or the trainer's.
    if (i == 0 || i == 1 || i == 7)
        return kModelTexture[i] + std::clamp(variation, 0, 1);
    return kModelTexture[i];
}

CRenderObjFastModel* ActorsFileManager::CreateObject(int i) {
    CRenderFastModel* model = GetModel(i);
    if (model == nullptr)
        return nullptr;
    auto* object = CHR_New<CRenderObjFastModel>("CRenderObjFastModel", model);
    if (object == nullptr)
        return nullptr;
    // The variation is a field of the object, so the texture can be chosen only after it is made.
    const int t = TextureOf(i, object->variation);
    if (t >= 0)
        object->ApplyTextureFile(textures_[t]);
    return object;
}

RenderSkin* ActorsFileManager::CreateSkin(int i, CSkeleton* skeleton, int owner) {
    // This also turns away an index outside 0 to 7, so the table reads below stay in range.
    CRenderFastModel* model = GetModel(i);
    if (model == nullptr)
        return nullptr;
    // The shadow leaves early: it is neither tracked nor textured, in line with its -1 in
    // kModelTexture.
    if (i == kModelShadow)
        return CHR_New<ShadowObject>("ShadowObject", model, skeleton, owner);
    RenderSkin* skin = CHR_New<RenderSkin>("RenderSkin", model, skeleton, owner);
    if (skin == nullptr)
        return nullptr;
    Track(skin);
    // Only models 0 and 1 follow the variation here; the seated coach keeps texture 0.
    const int t =
        i == 0 || i == 1 ? kModelTexture[i] + std::clamp(skin->variation, 0, 1) : kModelTexture[i];
    if (t >= 0)
        skin->ApplyTextureFile(textures_[t]);
    return skin;
}

// Nulling each slot lets this run again, as it does at the start of Load and in the destructor.
void ActorsFileManager::ReleaseTextures() {
    for (CTextureFile*& t : textures_) {
        delete t;
        t = nullptr;
    }
}

void ActorsFileManager::ReleaseModels() {
    for (CRenderFastModel*& m : models_) {
        CHR_Delete(m);
        m = nullptr;
    }
}

// Returns 1 with a usable model and 0 otherwise, and the previous model is gone in either case.
int NISCrowdFileManager::Load() {
    ReleaseModels();
    std::uint32_t size = 0;
    auto* image = static_cast<std::uint8_t*>(FILELOC_loadpack(kFile, 0, &size));
    if (image == nullptr) {
        // Missing, the disc prompt said so; there but unreadable, damaged.
        if (FILELOC_exists(kFile))
            FILELOC_damaged(kFile, "NISCrowdFileManager::Load - empty, or it does not unpack");
        return 0;
    }
    model_ = CHR_New<CRenderFastModel>("CRenderFastModel", "crowd guy", image, int(size), true);
    // The image is still the caller's when no model was made; once one exists, deleting the model
    // is the only clean-up done.
    if (model_ == nullptr) {
        MEM_freebuffer(image);
        FILELOC_damaged(kFile, "NISCrowdFileManager::Load - not a model the render layer takes");
        return 0;
    }
    // A model whose object does not link has no parts.
    if (model_->GetPartCount() == 0) {
        ReleaseModels();
        FILELOC_damaged(kFile, "NISCrowdFileManager::Load - not a model the render layer takes");
        return 0;
    }
    return 1;
}

// There is a single model, so i does not choose one; it is handed to the skin as its figure
// number.
CRenderObjFastModel* NISCrowdFileManager::CreateObject(int i) {
    if (model_ == nullptr)
        return nullptr;
    return CHR_New<RenderSkin>("RenderSkin", model_, SKELETON_Get(), i);
}

void NISCrowdFileManager::ReleaseModels() {
    CHR_Delete(model_);
    model_ = nullptr;
}
