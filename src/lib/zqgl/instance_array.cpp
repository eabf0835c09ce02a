/*
 * Draws one model for many instances whose matrices, states and other per-instance data lie in
 * arrays shared by the whole library. InstancePool::Init makes the arrays, CreateGroup ties a
 * model to them, and an InstanceArrayObject reserves a range, fills it and draws it through its
 * group. A range is just a start and a count, so the arrays can be replaced while objects exist;
 * Init then points the groups at the new ones. Init has to succeed before Reserve can hand out
 * instances, since the capacity is 0 until then. Render ends in Model::DrawInstances, which walks
 * the range.
 */
#include "lib/zqgl/instance_array.h"

#include "lib/zqgl/device.h"
#include "lib/zqgl/device_caps.h"
#include "lib/zqgl/hooks.h"
#include "lib/zqgl/model.h"
#include "lib/zqgl/tar.h"

#include <cmath>
#include <cstring>

namespace ZQGL {

namespace {

constexpr const char* kVariablesTag = "[ZQGL] InstanceVariable Array";
constexpr const char* kMergedTag = "InstanceArray::MergedVertexBuffer";

} // namespace

InstanceGroup::~InstanceGroup() {
    // Free is given the same byte count as Alloc was, so variableCount has to match the list for
    // as long as the list lives.
    if (variables)
        Free(variables, sizeof(InstanceVariable) * std::size_t(variableCount));
}

void InstanceGroup::SetupVariables(Model* m) {
    if (variables)
        Free(variables, sizeof(InstanceVariable) * std::size_t(variableCount));
    variables = nullptr;
    variableCount = 0;
    model = m;
    // The states go but the matrices stay, so after a new set-up the states have to be set again,
    // as CreateGroup does.
    states = nullptr;
    const int count = m ? m->GetVariableCount() : 0;
    if (count <= 0)
        return;
    variables = static_cast<InstanceVariable*>(
        Alloc(sizeof(InstanceVariable) * std::size_t(count), kVariablesTag));
    if (!variables)
        return;
    for (int i = 0; i < count; ++i) {
        InstanceVariable& v = variables[i];
        uint32_t size = 0;
        v = {};
        m->GetVariable(i, &v.name, &size, &v.target);
        // Model::Construct refuses a variable of more than 4096 bytes, so the size fits in 16
        // bits.
        v.size = uint16_t(size);
    }
    variableCount = count;
}

void InstanceGroup::SetVariable(const char* name, const void* data, uint32_t newValue,
                                uint32_t stride) {
    if (!name)
        return;
    if (std::strcmp(name, "InstanceStates") == 0) {
        states = static_cast<const InstanceState*>(data);
        return;
    }
    if (std::strcmp(name, "InstanceMatrices") == 0) {
        matrices = static_cast<const CFMatrix4*>(data);
        return;
    }
    // Each part of a model has its own variable under the shared name: every
    // one of them takes the data, or the parts after the first would draw
    // every instance alike.
    for (int32_t i = 0; i < variableCount; ++i)
        if (variables[i].name && std::strcmp(variables[i].name, name) == 0) {
            variables[i].data = static_cast<const uint8_t*>(data);
            variables[i].value = uint16_t(newValue);
            // With a stride of 0 the records are taken as packed: a 16-byte variable then finds
            // instance 3 at byte 48.
            variables[i].stride = stride != 0 ? stride : variables[i].size;
        }
}

bool InstanceGroup::Draw(int32_t first, int32_t count) {
    // DrawInstances only adds to the counter, so it has to start from 0 here.
    drawnCount = 0;
    if (model)
        model->DrawInstances(this, first, count);
    return true;
}

} // namespace ZQGL

namespace ZQGL {

namespace {

class DefaultInstanceHost final : public IInstanceHost {
public:
    bool IsInFrame() override { return true; }
    uint32_t GetResetCount() override { return 0; }
};
DefaultInstanceHost gDefaultHost;
IInstanceHost* gHost = &gDefaultHost;

template <typename T> T* allocArray(int32_t n, const char* tag) {
    return static_cast<T*>(Alloc(sizeof(T) * std::size_t(n), tag));
}

template <typename T> void freeArray(T*& array, int32_t n) {
    if (array != nullptr)
        Free(array, sizeof(T) * std::size_t(n));
    array = nullptr;
}

void freeArrays() {
    // The sizes come from the capacity, so this has to run before capacity is changed; Init and
    // Release keep to that order.
    const int32_t n = InstancePool::capacity;
    freeArray(InstancePool::matrices, n);
    freeArray(InstancePool::states, n);
    freeArray(InstancePool::uv, n);
    freeArray(InstancePool::colours, n);
    freeArray(InstancePool::textureMatrices, n);
}

} // namespace

void SetInstanceHost(IInstanceHost* host) {
    gHost = host != nullptr ? host : &gDefaultHost;
}

IInstanceHost* GetInstanceHost() {
    return gHost;
}

bool InstanceGroup::Setup(Model* m, uint32_t newValue) {
    value = newValue;
    SetupVariables(m);
    // Instances then differ only in their base vertex.
    if (m != nullptr && maxInstances > 0)
        mergedBuffers = m->MergeStreamCopies(uint32_t(maxInstances), kMergedTag);
    return true;
}

bool InstanceGroup::SetMaxInstances(int32_t n) {
    const DeviceCaps* caps = Device::GetCaps();
    if (n <= 0 || caps == nullptr || uint32_t(n) >= caps->caps.MaxPrimitiveCount)
        return false;
    // Setup reads the limit when it merges the stream copies, so a new one acts from the next
    // Setup on.
    maxInstances = n;
    return true;
}

int32_t InstancePool::nextFree = 0;
int32_t InstancePool::capacity = 0;
int32_t InstancePool::users = 0;
InstanceGroup* InstancePool::groups[kInstanceGroups] = {};
CFMatrix4* InstancePool::matrices = nullptr;
InstanceState* InstancePool::states = nullptr;
CFVector4* InstancePool::uv = nullptr;
CFVector4* InstancePool::colours = nullptr;
CFMatrix4* InstancePool::textureMatrices = nullptr;

bool InstancePool::Init(int32_t newCapacity) {
    freeArrays();
    nextFree = 0;
    capacity = 0;
    // Groups set up before read the arrays of now; never the freed ones.
    for (InstanceGroup* group : groups)
        if (group != nullptr) {
            group->states = nullptr;
            group->matrices = nullptr;
        }
    if (newCapacity <= 0)
        return false;
    matrices = allocArray<CFMatrix4>(newCapacity, "InstanceArray_MATRIX");
    states = allocArray<InstanceState>(newCapacity, "InstanceArray_STATE");
    uv = allocArray<CFVector4>(newCapacity, "InstanceArray_UVCLR");
    colours = allocArray<CFVector4>(newCapacity, "InstanceArray_CLR");
    textureMatrices = allocArray<CFMatrix4>(newCapacity, "InstanceArray_TEXMAT");
    // Set before the null check, so that freeArrays gives back the arrays that were made with the
    // size they were allocated with.
    capacity = newCapacity;
    if (!matrices || !states || !uv || !colours || !textureMatrices) {
        freeArrays();
        capacity = 0;
        return false;
    }
    for (int32_t i = 0; i < capacity; ++i) {
        matrices[i] = g_IdentityMatrix;
        // An instance starts visible and on stream copy 0, so one that is reserved but not filled
        // in is still drawn.
        states[i] = {1, 0, 0};
        uv[i] = CFVector4(0, 0, 0, 0);
        colours[i] = CFVector4(1, 1, 1, 1);
        textureMatrices[i] = g_IdentityMatrix;
    }
    for (InstanceGroup* group : groups)
        if (group != nullptr) {
            group->SetVariable("InstanceStates", states, 0);
            group->SetVariable("InstanceMatrices", matrices, 0);
        }
    return true;
}

void InstancePool::Release() {
    // users rises once per object in Reserve and falls here; the test for above 0 keeps an extra
    // call from making it negative.
    if (users > 0 && --users == 0) {
        freeArrays();
        capacity = 0;
        nextFree = 0;
    }
    for (InstanceGroup*& group : groups) {
        delete group;
        group = nullptr;
    }
}

InstanceGroup* InstancePool::CreateGroup(int index, Model* model, uint32_t value) {
    if (index < 0 || index >= kInstanceGroups || model == nullptr)
        return nullptr;
    delete groups[index];
    groups[index] = new InstanceGroup;
    if (groups[index] == nullptr)
        return nullptr;
    groups[index]->Setup(model, value);
    // Setup clears the states, so the arrays are handed over after it. They are null before Init,
    // which then hands them over itself.
    groups[index]->SetVariable("InstanceStates", states, 0);
    groups[index]->SetVariable("InstanceMatrices", matrices, 0);
    return groups[index];
}

InstanceGroup* InstancePool::GetGroup(int index) {
    return index >= 0 && index < kInstanceGroups ? groups[index] : nullptr;
}

InstanceArrayObject::~InstanceArrayObject() {
    if (reserved_)
        InstancePool::Release();
}

bool InstanceArrayObject::Reserve(int32_t n) {
    // The free room is compared instead of nextFree + n, which could overflow. With capacity 100
    // and nextFree 90, 10 instances fit and 11 do not.
    if (n < 0 || InstancePool::capacity - InstancePool::nextFree < n)
        return false;
    count = n;
    first = InstancePool::nextFree;
    InstancePool::nextFree += n;
    // An object counts as one user however often it reserves, to match the single Release in its
    // destructor.
    if (!reserved_)
        ++InstancePool::users;
    reserved_ = true;
    resetCount = gHost->GetResetCount();
    return true;
}

void InstanceArrayObject::ResetColour(int32_t i) {
    if (i >= 0 && i < count && InstancePool::colours != nullptr)
        InstancePool::colours[first + i] = CFVector4(1, 1, 1, 1);
}

void InstanceArrayObject::SetTextureOffset(int32_t i, float u, float v) {
    if (i < 0 || i >= count || InstancePool::uv == nullptr)
        return;
    // Init makes all five arrays or none, so the test of uv covers textureMatrices too.
    InstancePool::uv[first + i] = CFVector4(u, v, 0, 0);
    InstancePool::textureMatrices[first + i].m[2][0] = u;
    InstancePool::textureMatrices[first + i].m[2][1] = v;
}

void InstanceArrayObject::SetTransform(int32_t i, float x, float y, float z, float angle,
                                       float scale, float lift) {
    if (i < 0 || i >= count || InstancePool::matrices == nullptr)
        return;
    const float c = std::cos(angle), s = std::sin(angle);
    // Rows 0 to 2 hold the scaled turn, row 3 the move. The height term keeps a point at height
    // lift in place while the model shrinks: with scale 0.5, lift 2 and y 0 the move is 1, and 0.5
    // x 2 + 1 is 2 again.
    InstancePool::matrices[first + i] =
        CFMatrix4{scale * c, 0,          scale * s, 0,         0, scale, 0,
                  0,         -scale * s, 0,         scale * c, 0, x,     (1 - scale) * lift + y,
                  z,         1};
}

void InstanceArrayObject::Render() {
    if (!gHost->IsInFrame() || !visible)
        return;
    const uint32_t resets = gHost->GetResetCount();
    // resetCount was taken in Reserve, so only a reset since then, or since the last reload, leads
    // to a reload.
    if (resets != resetCount) {
        if (InstancePool::groups[0] != nullptr)
            ReloadModelTextures(InstancePool::groups[0]->model);
        resetCount = resets;
    }
    InstanceGroup* group = InstancePool::GetGroup(groupIndex);
    // The range must lie in the arrays the group reads.
    if (group == nullptr || !reserved_ || first < 0 || count <= 0 ||
        int64_t(first) + count > InstancePool::capacity)
        return;
    group->Draw(first, count);
}

void ReloadModelTextures(Model* model) {
    if (model == nullptr)
        return;
    for (int s = 0; s < model->GetTextureSlotCount(); ++s) {
        const char* name = nullptr;
        int n = 0;
        TAR* const* tars = nullptr;
        if (model->GetTextureSlot(s, &name, &n, &tars))
            for (int k = 0; k < n; ++k)
                tars[k]->Reload();
    }
}

} // namespace ZQGL
