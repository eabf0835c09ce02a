/*
 * Holds what the arena's components own and takes it down in a fixed order. ArenaArray keeps the
 * pointers and picks the matching ReleaseItem overload by element type, a component groups four
 * such arrays, and one shared set holds the components. Instances are unlinked from their scene
 * groups and released before the models they point into. The settings record that chooses the
 * member variants is packed here too.
 */
#include "cmn/render_zqgl/arenacomponent.h"

#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/render_allocator.h"
#include "lib/cmn/render_zqgl/render_fast_model.h"
#include "lib/cmn/render_zqgl/render_scene.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/platform/memory/mem.h"

#include <cstring>
#include <new>

namespace {

constexpr const char* kArrayTag = "cmn/render_zqgl/arenacomponent.cpp";

ArenaComponents* s_components = nullptr;

// Each kind goes back the way it was made.
void ReleaseItem(CRenderFastModel* model) {
    // The memory belongs to the render allocator, so the destructor is run by hand and the block
    // given back there; a plain delete would use the wrong heap.
    model->~CRenderFastModel();
    CRender::GetAllocator()->Free(model);
}
void ReleaseItem(CRenderObjFastModel* object) {
    object->~CRenderObjFastModel();
    CRender::GetAllocator()->Free(object);
}
void ReleaseItem(CTextureFile* file) {
    delete file;
}
void ReleaseItem(ArenaData* data) {
    if (data->bytes)
        MEM_freebuffer(data->bytes);
    delete data;
}

} // namespace

// A count of 0 or less, or a failed allocation, leaves an empty array: Count gives 0, Get null,
// and Set drops the item without taking it.
template <class T> ArenaArray<T>::ArenaArray(int count) {
    if (count <= 0)
        return;
    void* block = MEM_alloc(kArrayTag, sizeof(T*) * std::size_t(count), 0);
    if (!block)
        return;
    // Clear takes any non-null slot for an owned item, so the slots must start null.
    std::memset(block, 0, sizeof(T*) * std::size_t(count));
    items_ = static_cast<T**>(block);
    count_ = count;
}

template <class T> ArenaArray<T>::~ArenaArray() {
    Clear();
    if (items_)
        MEM_freebuffer(items_);
}

template <class T> void ArenaArray<T>::Clear() {
    for (int i = 0; i < count_; ++i) {
        if (items_[i])
            ReleaseItem(items_[i]);
        items_[i] = nullptr;
    }
}

// The member bodies are visible only in this source, so a new element type needs a line here and a
// ReleaseItem overload.
template class ArenaArray<CRenderFastModel>;
template class ArenaArray<CRenderObjFastModel>;
template class ArenaArray<CTextureFile>;
template class ArenaArray<ArenaData>;

// Bytes 0-8 go to shorts 2-10 and bytes 9-13 to shorts 12-16. An option word of 0x40000 gives rink
// kind 2, stored in both shorts 1 and 11.
ArenaSettings ARENA_MakeSettings(int arenaNumber, std::uint32_t optionWord,
                                 const std::uint8_t arenaBytes[18]) {
    ArenaSettings r{};
    r.s[0] = std::int16_t(arenaNumber > 99 ? 99 : arenaNumber);
    const std::int16_t rink = std::int16_t((optionWord >> 17) & 3);
    r.s[1] = rink;
    r.s[11] = rink;
    for (int i = 0; i < 9; ++i)
        r.s[2 + i] = arenaBytes[i];
    for (int i = 0; i < 5; ++i)
        r.s[12 + i] = arenaBytes[9 + i];
    // Values 0-30 and 91-99 are kept and the others become 99: 45 turns into 99, 95 stays.
    const int scoreboard = arenaBytes[14];
    r.s[19] =
        std::int16_t(scoreboard <= 30 || (scoreboard >= 91 && scoreboard <= 99) ? scoreboard : 99);
    r.s[18] = arenaBytes[16];
    r.s[17] = arenaBytes[17];
    return r;
}

ArenaComponent::ArenaComponent(int models, int instances, int textures, int data) {
    if (models > 0)
        models_ = new ArenaArray<CRenderFastModel>(models);
    if (textures > 0)
        textures_ = new ArenaArray<CTextureFile>(textures);
    if (instances > 0) {
        instances_ = new ArenaArray<CRenderObjFastModel>(instances);
        parents_ = new CRenderObjGroup*[std::size_t(instances)]();
    }
    if (data > 0)
        data_ = new ArenaArray<ArenaData>(data);
}

ArenaComponent::~ArenaComponent() {
    Release();
}

// Only notes the group for the later unlinking; it does not add the instance to it.
void ArenaComponent::SetInstanceParent(int i, CRenderObjGroup* group) {
    if (parents_ && i >= 0 && i < InstanceCount())
        parents_[i] = group;
}

// Has to run while the instances and their groups still exist. The noted groups are nulled, so a
// second call removes nothing twice.
void ArenaComponent::UnlinkInstances() {
    for (int i = 0; parents_ && i < InstanceCount(); ++i) {
        if (parents_[i] && instances_->Get(i))
            parents_[i]->Remove(instances_->Get(i));
        parents_[i] = nullptr;
    }
}

void ArenaComponent::Release() {
    // Render objects first: they point into the models.
    UnlinkInstances();
    delete[] parents_;
    parents_ = nullptr;
    delete instances_;
    instances_ = nullptr;
    delete models_;
    models_ = nullptr;
    delete textures_;
    textures_ = nullptr;
    delete data_;
    data_ = nullptr;
}

// Same order as Release, but the arrays and the parent table keep their sizes for another load.
void ArenaComponent::ClearAll() {
    UnlinkInstances();
    if (instances_)
        instances_->Clear();
    if (models_)
        models_->Clear();
    if (textures_)
        textures_->Clear();
    if (data_)
        data_->Clear();
}

void ArenaComponent::FreeData(int i) {
    ArenaData* d = GetData(i);
    if (!d)
        return;
    ReleaseItem(d);
    // Without this the next Clear would free the same record again.
    data_->Set(i, nullptr);
}

// Bit n makes slot n: flags 0x41 make slots 0 and 6, ice and crowd. Pointers to the earlier set
// are dead after this call.
ArenaComponents* ArenaComponents::Create(std::uint32_t flags) {
    Destroy();
    s_components = new ArenaComponents;
    for (int slot = 0; slot < kCount; ++slot)
        if (flags & (1u << slot))
            s_components->component[slot] = ARENA_CreateComponent(slot);
    return s_components;
}

ArenaComponents* ArenaComponents::Get() {
    return s_components;
}

// Each component's destructor unlinks its instances, so the scene groups must still be alive here.
void ArenaComponents::Destroy() {
    if (!s_components)
        return;
    for (ArenaComponent*& c : s_components->component) {
        delete c;
        c = nullptr;
    }
    delete s_components;
    s_components = nullptr;
}
