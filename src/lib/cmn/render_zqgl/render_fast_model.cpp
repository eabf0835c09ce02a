/*
 * Turns linked object files into models that can be drawn. A CRenderFastModel sorts the "Model"
 * symbols of its object into a table of variations by parts, and each CRenderObjFastModel built on
 * it asks for the next row. The object keeps its part pointers in a block from a fixed pool,
 * together with the addresses of each part's states and lights, so its setters write straight into
 * the model data that Render then draws. RenderSkin also copies a skeleton's pose into the parts'
 * bone matrices before drawing. The pool has to be created before the objects are.
 */
#include "lib/cmn/render_zqgl/render_fast_model.h"

#include "lib/anim/skeleton.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/render_allocator.h"
#include "lib/cmn/render_zqgl/render_states.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/platform/files/filesys.h"
#include "lib/zqgl/device.h"
#include "lib/zqgl/dynamic_loader.h"
#include "lib/zqgl/geo_prim_state.h"
#include "lib/zqgl/hooks.h"
#include "lib/zqgl/instance_array.h"
#include "lib/zqgl/model.h"
#include "lib/zqgl/tar.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Floats 0 to 11 hold three light directions, 12 to 23 their three colours, and 24 to 27 the
// material colour.
constexpr int kLightFloats = 28;
constexpr int kMaterialAt = 24;

// Writes red, green, blue, alpha in that order, each from 0 to 1: 0x80FF0000 becomes 1, 0, 0,
// 0.502.
void colourFloats(std::uint32_t colour, float* out) {
    out[0] = float((colour >> 16) & 0xFF) / 255.0f;
    out[1] = float((colour >> 8) & 0xFF) / 255.0f;
    out[2] = float(colour & 0xFF) / 255.0f;
    out[3] = float(colour >> 24) / 255.0f;
}

// The variation number a "Model" symbol names: what follows ".variation"
// read like atoi, 0 without it.
int variationOf(const char* name) {
    const char* at = std::strstr(name, ".variation");
    return at == nullptr ? 0 : std::atoi(at + std::strlen(".variation"));
}

// The target of the first variable whose name begins with prefix; a
// variable smaller than the bytes written through it, or off a word boundary
// (its records are words), counts as absent.
void* partSymbol(ZQGL::Model* model, const char* prefix, std::uint32_t bytes = 0,
                 std::uint32_t* found = nullptr) {
    if (model == nullptr || prefix == nullptr)
        return nullptr;
    const std::size_t length = std::strlen(prefix);
    for (int i = 0; i < model->GetVariableCount(); ++i) {
        const char* name = nullptr;
        std::uint32_t size = 0;
        std::uint8_t* target = nullptr;
        if (model->GetVariable(i, &name, &size, &target) && name != nullptr &&
            std::strncmp(name, prefix, length) == 0) {
            // The size is reported even when the variable is then refused as too small or
            // misaligned.
            if (found != nullptr)
                *found = size;
            const bool aligned = reinterpret_cast<std::uintptr_t>(target) % 4 == 0;
            // The first match settles the search: if it is refused, later variables with the same
            // prefix are not tried.
            return size >= bytes && aligned ? target : nullptr;
        }
    }
    return nullptr;
}

// Calls fn(tar) for this instance's TAR of every array of the slots named
// name (every slot when name is null).
template <typename Fn> void forEachSlotTAR(ZQGL::Model* part, const char* name, Fn fn) {
    for (int s = 0; s < part->GetTextureSlotCount(); ++s) {
        const char* slot = nullptr;
        int count = 0;
        ZQGL::TAR* const* tars = nullptr;
        if (part->GetTextureSlot(s, &slot, &count, &tars) &&
            (name == nullptr || std::strcmp(slot, name) == 0))
            for (int k = 0; k < count; ++k)
                fn(tars[k]);
    }
}

// The fixed block pool for the per-part arrays.
struct FastModelPool {
    FastModelPartArrays* blocks = nullptr;
    // Used as a stack: the first freeCount entries point to the blocks that are free.
    FastModelPartArrays** freeList = nullptr;
    int freeCount = 0;
};
FastModelPool gPool;

} // namespace

// --- the pool ----------------------------------------------------------------

void CRender::CreateFastModelPool() {
    if (gPool.blocks != nullptr)
        return;
    IRenderAllocator* allocator = GetAllocator();
    gPool.blocks = static_cast<FastModelPartArrays*>(allocator->Alloc(
        "RenderObjFastModelPool", sizeof(FastModelPartArrays) * kFastModelPoolBlocks, 0));
    gPool.freeList = static_cast<FastModelPartArrays**>(allocator->Alloc(
        "RenderObjFastModelPool", sizeof(FastModelPartArrays*) * kFastModelPoolBlocks, 0));
    if (gPool.blocks == nullptr || gPool.freeList == nullptr) {
        // One of the two allocations may have succeeded; the release accepts null for the other
        // and resets the pool to empty, so a later call can try again.
        RENDER_ReleaseFastModelPool();
        return;
    }
    // Filled backwards because blocks are taken from the end of the list, so block 0 is handed out
    // first.
    for (int i = 0; i < kFastModelPoolBlocks; ++i)
        gPool.freeList[i] = &gPool.blocks[kFastModelPoolBlocks - 1 - i];
    gPool.freeCount = kFastModelPoolBlocks;
}

FastModelPartArrays* RENDER_TakeFastModelBlock() {
    // The count is also 0 before the pool is created, so callers get null then as well as when it
    // has run out.
    if (gPool.freeCount == 0)
        return nullptr;
    FastModelPartArrays* block = gPool.freeList[--gPool.freeCount];
    *block = FastModelPartArrays{};
    return block;
}

void RENDER_GiveFastModelBlock(FastModelPartArrays* block) {
    // Pointers from outside the pool are ignored, and so is a block that comes back after the pool
    // has been released. A block must be given back once only, as the list is not searched for it.
    if (block == nullptr || gPool.blocks == nullptr || block < gPool.blocks ||
        block >= gPool.blocks + kFastModelPoolBlocks || gPool.freeCount >= kFastModelPoolBlocks)
        return;
    gPool.freeList[gPool.freeCount++] = block;
}

int RENDER_FreeFastModelBlocks() {
    return gPool.freeCount;
}

// Frees the blocks whether or not they are still taken, so objects must be done with theirs. The
// allocator installed now has to be the one that created the pool.
void RENDER_ReleaseFastModelPool() {
    IRenderAllocator* allocator = CRender::GetAllocator();
    allocator->Free(gPool.blocks);
    allocator->Free(gPool.freeList);
    gPool = FastModelPool{};
}

// --- render models -----------------------------------------------------------

CRenderFastModel::CRenderFastModel(const char* name, std::uint8_t* buffer, int size,
                                   bool ownsBuffer) {
    if (name != nullptr)
        std::strncpy(name_, name, kNameSize);
    LoadModelData(CRender::LinkObject(buffer, size), ownsBuffer);
}

CRenderFastModel::CRenderFastModel(const char* name, std::uint8_t* buffer, std::uint32_t split,
                                   std::uint8_t* second, std::uint32_t secondSize,
                                   bool ownsBuffer) {
    if (name != nullptr)
        std::strncpy(name_, name, kNameSize);
    LoadModelData(CRender::LinkObjectRange(buffer, split, second, secondSize), ownsBuffer);
}

// Takes charge of the loader, which may be null, and replaces whatever data was held before. The
// loader is either stored for ReleaseData or, when no record can be allocated, released at once.
void CRenderFastModel::LoadModelData(DynamicLoader* loader, bool ownsBuffer) {
    // Objects made after a reload start again from variation 0.
    nextVariation = 0;
    IRenderAllocator* allocator = CRender::GetAllocator();
    ReleaseData();
    void* memory = allocator->Alloc("CRenderModelZqglData", sizeof(CRenderModelZqglData), 0);
    if (memory == nullptr) {
        CRender::ReleaseObject(loader, ownsBuffer);
        return;
    }
    data_ = new (memory) CRenderModelZqglData;
    data_->ownsBuffer = ownsBuffer;
    data_->loader = loader;
    data_->buffer = loader != nullptr ? loader->GetBuffer() : nullptr;
    // The record stays in place with its loader, so ReleaseData still gives the loader back later.
    if (loader == nullptr || !loader->IsLoaded())
        return;

    // One row per variation number, its models in the order the symbols are found; that position
    // becomes the part number.
    std::vector<std::vector<ZQGL::Model*>> rows;
    bool outOfRange = false;
    int index = 0;
    SymbolInfo info;
    while (loader->FindSymbolFrom("Model", index, info)) {
        if (!info.definedHere || !ZQGL::Model::IsLive(info.address))
            continue; // refused by the model check, which reported it
        const int v = variationOf(info.name);
        if (v < 0 || v > kFastModelMaxVariation) {
            outOfRange = true;
            continue;
        }
        // A skipped number leaves an empty row behind: with only variations 0 and 2 present, row 1
        // is empty and is dropped below.
        if (std::size_t(v) >= rows.size())
            rows.resize(std::size_t(v) + 1);
        rows[std::size_t(v)].push_back(static_cast<ZQGL::Model*>(ARENA_toptr(info.address)));
    }
    if (outOfRange)
        ZQGL::Printf(0,
                     "CRenderFastModel::LoadModelData - %s: variation numbers above %d left out\n",
                     name_, kFastModelMaxVariation);

    // A variation with more parts than the objects hold, or fewer than
    // variation 0, is dropped: its row stays empty.
    const int parts = rows.empty() ? 0 : int(rows[0].size());
    // Variation 0 sets the part count for the whole table. If it has no models, or too many, no
    // variation is kept at all.
    data_->parts = parts > kFastModelMaxParts ? 0 : parts;
    data_->variations = data_->parts > 0 ? int(rows.size()) : 0;
    bool dropped = parts > kFastModelMaxParts;
    if (data_->variations > 0) {
        const std::size_t count = std::size_t(data_->variations) * std::size_t(data_->parts);
        data_->models = static_cast<ZQGL::Model**>(
            allocator->Alloc("rendermodel.cpp(562)", sizeof(ZQGL::Model*) * count, 0));
        if (data_->models == nullptr) {
            data_->parts = data_->variations = 0;
        } else {
            // Null marks a dropped row; AssignVariation tests the first entry of a row to
            // recognise one.
            std::fill(data_->models, data_->models + count, nullptr);
            for (int v = 0; v < data_->variations; ++v) {
                const std::vector<ZQGL::Model*>& row = rows[std::size_t(v)];
                if (int(row.size()) != data_->parts) {
                    dropped = true;
                    continue;
                }
                // The table is flat, with part p of variation v at v * parts + p: with 3 parts,
                // variation 2 starts at entry 6.
                std::copy(row.begin(), row.end(), data_->models + v * data_->parts);
            }
        }
    }
    if (dropped)
        ZQGL::Printf(0,
                     "CRenderFastModel::LoadModelData - %s: variations with more than %d models or "
                     "not as many as variation 0 left out\n",
                     name_, kFastModelMaxParts);

    // The index goes back to 0 because the "Model" loop has left it further on in the symbols.
    if (loader->FindSymbolFrom("Skeleton", index = 0, info))
        data_->skeleton = info.address;
    if (loader->FindSymbolFrom("AnimationBank", index = 0, info))
        data_->animationBank = info.address;
    // Comes after the last symbol search, once the model pointers and both addresses have been
    // copied out. The loader object itself is kept until ReleaseData.
    loader->Unload();
}

// Gives successive objects successive rows, because their setters write into the models themselves
// and a shared row would share its states and lights.
void CRenderFastModel::AssignVariation(CRenderObjFastModel* object) {
    if (object == nullptr)
        return;
    // The number is used up even when there is no such row. With 2 variations, the third object
    // asks for number 2 and gets no parts.
    const int v = nextVariation++;
    ZQGL::Model* const* row = nullptr;
    if (data_ != nullptr && data_->models != nullptr && v < data_->variations &&
        data_->models[v * data_->parts] != nullptr)
        row = data_->models + v * data_->parts;
    // A model without any parts stays quiet here; the message is for one that has run out of
    // variations or dropped this one.
    if (row == nullptr && data_ != nullptr && data_->parts > 0)
        ZQGL::Printf(0, "CRenderFastModel::AssignVariation - %s has no variation %d\n", name_, v);
    // Called without a row too, so that the object records its number and a part count of 0.
    object->TakeVariation(v, row, row != nullptr ? data_->parts : 0);
}

ZQGL::Model* CRenderFastModel::GetFirstModel() const {
    return data_ != nullptr && data_->models != nullptr && data_->parts > 0 ? data_->models[0]
                                                                            : nullptr;
}

bool CRenderFastModel::GetBounds(CFVector3& min, CFVector3& max) const {
    if (GetFirstModel() == nullptr) {
        min = max = CFVector3(0, 0, 0);
        return false;
    }
    // An inside-out box, so the first sphere replaces both corners: centre 2 and radius 1 give 1
    // to 3 on that axis.
    min = CFVector3(1e37f, 1e37f, 1e37f);
    max = CFVector3(-1e37f, -1e37f, -1e37f);
    // The box around each part's bounding sphere.
    for (int p = 0; p < data_->parts; ++p) {
        // Entry p of the table is part p of variation 0. That row cannot have been dropped, since
        // its own length set the part count, so the pointer is not null.
        const ZQGL::Model* m = data_->models[p];
        const float r = m->radius;
        min.x = std::min(min.x, m->sphere[0] - r);
        min.y = std::min(min.y, m->sphere[1] - r);
        min.z = std::min(min.z, m->sphere[2] - r);
        max.x = std::max(max.x, m->sphere[0] + r);
        max.y = std::max(max.y, m->sphere[1] + r);
        max.z = std::max(max.z, m->sphere[2] + r);
    }
    return true;
}

void CRenderFastModel::ReleaseExtra() {
    // The block that extra points to must come from the layer's allocator, as it is freed through
    // it.
    CRender::GetAllocator()->Free(extra);
    extra = nullptr;
}

void CRenderFastModel::ReleaseData() {
    if (data_ == nullptr)
        return;
    IRenderAllocator* allocator = CRender::GetAllocator();
    // The loader and the table go first, while the record that points to them still exists.
    CRender::ReleaseObject(data_->loader, data_->ownsBuffer);
    allocator->Free(data_->models);
    // The record was built by placement new in allocator memory, so its destructor is called by
    // hand before the memory is freed.
    data_->~CRenderModelZqglData();
    allocator->Free(data_);
    data_ = nullptr;
}

CRenderFastModel::~CRenderFastModel() {
    ReleaseData();
    ReleaseExtra();
}

// --- fast-model render objects ----------------------------------------------

CRenderObjFastModel::CRenderObjFastModel(CRenderFastModel* model)
    : transform(g_IdentityMatrix), fastModel(model) {
    // Starting from the current count means Render reloads textures only after a later device
    // restore.
    restoreCount = CRender::GetRestoreCount();
    // Must come before AssignVariation, because TakeVariation writes the part pointers into this
    // block. If the pool has run out, the object returns without using up a variation number.
    arrays = RENDER_TakeFastModelBlock();
    if (arrays == nullptr || model == nullptr)
        return;
    model->AssignVariation(this);
    for (int p = 0; p < partCount; ++p) {
        ZQGL::Model* part = arrays->instances[p];
        // A symbol too small for the whole structure is stored as null, as is a missing one.
        arrays->states[p] = static_cast<ZQGL::GeoPrimState*>(
            partSymbol(part, "GeoPrimState", sizeof(ZQGL::GeoPrimState)));
        arrays->lights[p] =
            static_cast<float*>(partSymbol(part, "Light", sizeof(float) * kLightFloats));
        arrays->irradiance[p] = partSymbol(part, "IrradLight");
        CRender::ApplyDefaultStates(arrays->states[p]);
        // The part starts with the layer's lights as they stand now; SetLight and SetColour change
        // its own copy afterwards.
        CRender::CopyLights(arrays->lights[p]);
    }
}

// Gives back just the pointer block; the models it refers to belong to the render model.
CRenderObjFastModel::~CRenderObjFastModel() {
    RENDER_GiveFastModelBlock(arrays);
}

void CRenderObjFastModel::TakeVariation(int number, ZQGL::Model* const* row, int parts) {
    variation = number;
    // Without a block or a row the count is 0. The loops over partCount rely on this, as they use
    // arrays without testing it for null.
    partCount = arrays != nullptr && row != nullptr ? std::min(parts, kFastModelMaxParts) : 0;
    for (int p = 0; p < partCount; ++p)
        arrays->instances[p] = row[p];
}

void CRenderObjFastModel::Render() {
    if (!CRender::CanRender())
        return;
    // The device has been restored since the last draw, so the parts' textures are reloaded before
    // anything uses them. The test is for a difference, not for a larger value, as the 8-bit count
    // wraps.
    if (restoreCount != CRender::GetRestoreCount()) {
        for (int p = 0; p < partCount; ++p)
            ZQGL::ReloadModelTextures(arrays->instances[p]);
        restoreCount = CRender::GetRestoreCount();
    }
    // No EndDraw: it would leave the palette switch clear for whatever skin
    // draws next (an owner that redraws with the same palette calls it).
    for (int p = 0; p < partCount; ++p)
        arrays->instances[p]->Draw(transform);
}

void CRenderObjFastModel::Accept(CRenderObjVisitor* visitor) {
    if (visitor != nullptr)
        visitor->Visit(this);
}

void CRenderObjFastModel::ApplyTextureFile(CTextureFile* file) {
    if (file == nullptr)
        return;
    // A file with an archive is bound to each part in one go; otherwise its textures are applied
    // one at a time by name.
    if (file->GetArchive() != nullptr) {
        for (int p = 0; p < partCount; ++p)
            arrays->instances[p]->BindFromShapeFile(file->GetArchive(), file->GetArchiveSize());
        return;
    }
    for (int i = 0; i < file->GetCount(); ++i)
        ApplyTexture(file->GetTexture(i));
}

void CRenderObjFastModel::ApplyTexture(CTexture* texture) {
    if (texture == nullptr)
        return;
    // A texture with an image of its own is bound by that image; one without passes on its TAR for
    // the slots of the same name to share.
    if (texture->GetShape() != nullptr) {
        for (int p = 0; p < partCount; ++p)
            arrays->instances[p]->BindSlotByName(texture->GetName(), texture->GetShape());
        return;
    }
    ApplyTAR(texture->GetName(), texture->GetTAR());
}

void CRenderObjFastModel::ApplyTAR(const char* name, ZQGL::TAR* tar) {
    if (name == nullptr || tar == nullptr)
        return;
    for (int p = 0; p < partCount; ++p)
        forEachSlotTAR(arrays->instances[p], name, [&](ZQGL::TAR* t) { t->ShareTexture(tar); });
}

void CRenderObjFastModel::BindAllTextures(ZQGL::TAR* tar) {
    if (tar == nullptr)
        return;
    const SHAPE* image = tar->GetShape();
    // The null name selects all the slots, so each of this object's TARs gets the same image.
    for (int p = 0; p < partCount; ++p)
        forEachSlotTAR(arrays->instances[p], nullptr, [&](ZQGL::TAR* t) { t->Bind(image); });
}

void CRenderObjFastModel::SetRenderState(int type, int value) {
    for (int p = 0; p < partCount; ++p)
        RENDERSTATE_ApplyTo(arrays->states[p], type, value);
}

void CRenderObjFastModel::ResetRenderStates() {
    for (int p = 0; p < partCount; ++p)
        CRender::ApplyDefaultStates(arrays->states[p]);
}

void CRenderObjFastModel::SetShadowStates() {
    ZQGL::Device* context = CRender::GetContext();
    // Without a context the parts are treated as having no stencil.
    const bool stencil = context != nullptr && context->GetStencilBits() != 0;
    for (int p = 0; p < partCount; ++p) {
        ZQGL::GeoPrimState* state = arrays->states[p];
        // Parts in which no usable "GeoPrimState" was found hold null here.
        if (state == nullptr)
            continue;
        state->SetDepthTestMethod(stencil ? 8 : 5);
        state->SetAlphaBlendMode(1);
        state->SetTransparencyMethod(1);
    }
}

void CRenderObjFastModel::SetColour(int slot, std::uint32_t colour) {
    // Slot 0 is this object's own material colour; other slots are passed on to the layer's global
    // colours and so reach beyond this object.
    if (slot != 0) {
        CRender::SetColour(slot, colour);
        return;
    }
    for (int p = 0; p < partCount; ++p)
        if (arrays->lights[p] != nullptr)
            colourFloats(colour, arrays->lights[p] + kMaterialAt);
}

void CRenderObjFastModel::SetLight(int index, const CFVector3& direction, std::uint32_t colour) {
    if (index < 0 || index >= 3)
        return;
    float c[4];
    colourFloats(colour, c);
    // Replaces the alpha that colourFloats wrote, so the alpha byte of a light's colour has no
    // effect.
    c[3] = 1.0f;
    for (int p = 0; p < partCount; ++p) {
        float* block = arrays->lights[p];
        if (block == nullptr)
            continue;
        // Each direction is stored as a column across three rows of four floats. Light 1 goes to
        // floats 1, 5 and 9, and its colour to 16 to 19.
        block[index] = direction.x;
        block[index + 4] = direction.y;
        block[index + 8] = direction.z;
        std::memcpy(block + 12 + 4 * index, c, sizeof c);
    }
}

void CRenderObjFastModel::ShowMatching(const char* text, bool show) {
    if (text == nullptr)
        return;
    for (int p = 0; p < partCount; ++p) {
        ZQGL::Model* part = arrays->instances[p];
        for (int i = 0; i < part->GetPartCount(); ++i) {
            const char* name = nullptr;
            std::uint8_t* record = nullptr;
            // The text may match anywhere in the name, and an empty text matches all the named
            // parts. Byte 2 of the record is the switch that HideParts clears and ShowParts sets.
            if (part->GetPart(i, &name, &record) && std::strstr(name, text) != nullptr)
                record[2] = show ? 1 : 0;
        }
    }
}

void CRenderObjFastModel::HideParts(const char* text) {
    ShowMatching(text, false);
}

void CRenderObjFastModel::ShowParts(const char* text) {
    ShowMatching(text, true);
}

void CRenderObjFastModel::SetPartSamplers(const char* text) {
    if (text == nullptr)
        return;
    for (int p = 0; p < partCount; ++p) {
        ZQGL::Model* part = arrays->instances[p];
        bool matches = false;
        for (int i = 0; i < part->GetPartCount() && !matches; ++i) {
            const char* name = nullptr;
            std::uint8_t* record = nullptr;
            matches = part->GetPart(i, &name, &record) && std::strstr(name, text) != nullptr;
        }
        if (!matches)
            continue;
        // One matching part name is enough to change all the texture slots of that model, not just
        // those the matching part uses.
        forEachSlotTAR(part, nullptr, [](ZQGL::TAR* t) { t->clampU = t->clampV = 3; });
    }
}

std::uint8_t* CRenderObjFastModel::FindNamedItem(const char* name) {
    // Models are searched in part order and the first hit wins; a null name skips the loop and
    // gives null.
    for (int p = 0; p < partCount && name != nullptr; ++p)
        if (std::uint8_t* record = arrays->instances[p]->FindPart(name))
            return record;
    return nullptr;
}

const char* CRenderObjFastModel::GetNamedItem(int index) {
    for (int p = 0; p < partCount && index >= 0; ++p) {
        ZQGL::Model* part = arrays->instances[p];
        if (index < part->GetPartCount()) {
            const char* name = nullptr;
            std::uint8_t* record = nullptr;
            return part->GetPart(index, &name, &record) ? name : nullptr;
        }
        // The index runs on through the parts' names: if the first part has 4 and the second 3,
        // index 5 becomes 1 in the second.
        index -= part->GetPartCount();
    }
    return nullptr;
}

int CRenderObjFastModel::GetNameCount() {
    int count = 0;
    for (int p = 0; p < partCount; ++p)
        count += arrays->instances[p]->GetPartCount();
    return count;
}

// Looks in the first part only. The result is that model's instance number, or -1 with count and
// tars cleared when the slot is not found.
int CRenderObjFastModel::FindTextureSlot(const char* name, int* count, ZQGL::TAR* const** tars) {
    *count = 0;
    *tars = nullptr;
    if (partCount == 0 || name == nullptr)
        return -1;
    ZQGL::Model* part = arrays->instances[0];
    for (int s = 0; s < part->GetTextureSlotCount(); ++s) {
        const char* slot = nullptr;
        // The call can fill count and tars for a slot whose name does not match, which is why both
        // are cleared again after the loop.
        if (part->GetTextureSlot(s, &slot, count, tars) && std::strcmp(slot, name) == 0)
            return part->instance;
    }
    *count = 0;
    *tars = nullptr;
    return -1;
}

void* CRenderObjFastModel::FindPartSymbol(const char* name) {
    // The name is matched as a prefix and no minimum size is asked for, so the caller has to know
    // how large the data is.
    return partCount > 0 ? partSymbol(arrays->instances[0], name) : nullptr;
}

// The cast is not checked: the pointer must really be to a CRenderObjFastModel.
void CTextureLibrary::ApplyFileToModel(void* model, CTextureFile* file) {
    if (model != nullptr)
        static_cast<CRenderObjFastModel*>(model)->ApplyTextureFile(file);
}

void CTextureLibrary::ApplyTextureToModel(void* model, CTexture* texture) {
    if (model != nullptr)
        static_cast<CRenderObjFastModel*>(model)->ApplyTexture(texture);
}

RenderSkin::RenderSkin(CRenderFastModel* model, CSkeleton* skeleton, int figure)
    : CRenderObjFastModel(model), skin(skeleton), instance(figure) {
    // Every skinned part of a model has a bone block of its own.
    for (int p = 0; p < partCount; ++p) {
        ZQGL::Model* part = arrays->instances[p];
        // Once kMaxBoneBlocks are recorded the search stops, and UpdatePose does not write to
        // further blocks.
        for (int i = 0; i < part->GetVariableCount() && blockCount < kMaxBoneBlocks; ++i) {
            const char* name = nullptr;
            std::uint32_t size = 0;
            std::uint8_t* target = nullptr;
            if (part->GetVariable(i, &name, &size, &target) && name != nullptr &&
                std::strncmp(name, "BoneMatrices", 12) == 0 && size >= sizeof(CFMatrix4)) {
                bones[blockCount] = reinterpret_cast<CFMatrix4*>(target);
                // Counts whole matrices, leaving out a partial one at the end, so the copy in
                // UpdatePose stays within the variable.
                boneCount[blockCount++] = int(size / sizeof(CFMatrix4));
            }
        }
    }
}

void RenderSkin::UpdatePose() {
    if (skin == nullptr)
        return;
    if (poseMode3)
        skin->GetPose(instance, 3, 0);
    // This is the call whose result is copied to the parts; the results of the optional calls
    // before and after it are not used here.
    const CFMatrix4* pose = skin->GetPose(instance, 0, 1);
    if (poseMode4)
        skin->GetPose(instance, 4, 1);
    // Without a pose the parts keep the matrices they already had.
    if (pose == nullptr)
        return;
    // The shared skinning buffer holds as many matrices as it was made for
    // (an attached figure's parent bones come first); any other answer, the
    // skeleton's bones.
    const int available =
        pose == CSkeleton::GetSkinBuffer() ? CSkeleton::GetAllocatedBones() : skin->GetBoneCount();
    for (int b = 0; b < blockCount; ++b) {
        // Limited by both sides: a block for 60 matrices with 45 available gets 45, and its last
        // 15 keep their old values.
        const int n = std::min(boneCount[b], available);
        // A count below zero would turn into a huge size in the cast.
        if (n > 0)
            std::memcpy(static_cast<void*>(bones[b]), pose, sizeof(CFMatrix4) * std::size_t(n));
    }
}

void RenderSkin::Render() {
    // The display pose only feeds the draw.
    if (!CRender::ShowsOutput())
        return;
    // The matrices have to be in the bone blocks before the base class draws the parts.
    UpdatePose();
    CRenderObjFastModel::Render();
}
