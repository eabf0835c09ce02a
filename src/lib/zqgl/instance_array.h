// Instance groups: one model drawn for a range of instances, each with its
// own visibility, stream copy, world matrix and per-instance variables, read
// from arrays that the instance pool owns.
#pragma once

#include "lib/platform/math/matrix.h"
#include "lib/platform/math/vector.h"
#include "lib/zqgl/device_buffers.h"
#include "lib/zqgl/render_obj.h"

#include <cstdint>

namespace ZQGL {

struct Model;

// One instance's state record.
struct InstanceState {
    uint8_t visible;
    uint8_t reserved;
    uint16_t copyIndex; // the stream copy it draws
};
static_assert(sizeof(InstanceState) == 4);

// A model variable with the per-instance data that feeds it: instance a's
// record at data + a x stride, of which the first min(size, stride) bytes are
// copied to the target before it draws (the rest of the target keeps its bytes).
struct InstanceVariable {
    uint16_t value;
    uint16_t size;
    const uint8_t* data; // null until set
    uint8_t* target;
    const char* name;
    uint32_t stride; // bytes from one instance's data to the next
};

class InstanceGroup : public HookAllocated {
public:
    InstanceGroup() = default;
    ~InstanceGroup();
    InstanceGroup(const InstanceGroup&) = delete;
    InstanceGroup& operator=(const InstanceGroup&) = delete;

    // One variable per variable of the model (data not set yet).
    void SetupVariables(Model* model);
    // The model and the value (only kept), states cleared, the variables
    // made, then every item's stream copies merged into shared buffers.
    bool Setup(Model* model, uint32_t value);
    // Accepted only below the device's primitive limit (and above 0).
    bool SetMaxInstances(int32_t n);
    // "InstanceStates" and "InstanceMatrices" set those arrays; another name
    // gives every variable of that name (one per part that has it) the data
    // and the value. `stride` is the bytes
    // of one instance's record in data (0: the variable's size), so that an
    // array of smaller records is never read past its end.
    void SetVariable(const char* name, const void* data, uint32_t value, uint32_t stride = 0);
    // Counts afresh and draws the model for instances first .. first + count - 1.
    bool Draw(int32_t first, int32_t count);

    Model* model = nullptr;
    uint32_t value = 0;
    const InstanceState* states = nullptr;
    const CFMatrix4* matrices = nullptr;
    int32_t variableCount = 0;
    InstanceVariable* variables = nullptr;
    int32_t drawnCount = 0;
    int32_t maxInstances = 10000;
    int32_t mergedBuffers = 0; // made by the last set-up
};

// What instance drawing asks of the layer that owns the frame: whether a
// frame is open and how many device resets there have been. The default
// answers "in a frame" and no reset; the render layer installs its own.
class IInstanceHost {
public:
    virtual ~IInstanceHost() = default;
    virtual bool IsInFrame() = 0;
    virtual uint32_t GetResetCount() = 0;
};
// Null installs the default.
void SetInstanceHost(IInstanceHost* host);
IInstanceHost* GetInstanceHost();

constexpr int kInstanceGroups = 3;

// The library-wide per-instance arrays and the groups drawing from them.
struct InstancePool {
    // Capacity stored, next free 0, the five arrays made with their start
    // values (the old ones freed); false without memory (no arrays then).
    static bool Init(int32_t capacity);
    // One user less; the arrays go when none is left; the groups always go.
    static void Release();
    // A new group in slot index (0-2) set up over the model, its states and
    // matrices the pool's; null for a bad index, no model or no memory.
    static InstanceGroup* CreateGroup(int index, Model* model, uint32_t value);
    static InstanceGroup* GetGroup(int index);

    static int32_t nextFree;
    static int32_t capacity;
    static int32_t users;
    static InstanceGroup* groups[kInstanceGroups];
    static CFMatrix4* matrices;
    static InstanceState* states;
    static CFVector4* uv;
    static CFVector4* colours;
    static CFMatrix4* textureMatrices;
};

// A render object that draws a reserved range of instances of one group.
class InstanceArrayObject : public CRenderObj, public HookAllocated {
public:
    static constexpr int kKindInstanceArray = 1024;

    InstanceArrayObject() = default;
    // Gives up its use of the pool (when it reserved instances).
    ~InstanceArrayObject() override;

    void Render() override;
    int GetKind() override { return kKindInstanceArray; }

    // The next n instances of the pool; false (nothing reserved) when the
    // pool lacks them.
    bool Reserve(int32_t n);
    // Instance i of the range; calls outside the range change nothing.
    void ResetColour(int32_t i);
    void SetTextureOffset(int32_t i, float u, float v);
    // Scale, then a turn of angle radians about y, then a move to
    // (x, (1 - scale) x lift + y, z).
    void SetTransform(int32_t i, float x, float y, float z, float angle, float scale, float lift);

    int32_t groupIndex = 0;
    int32_t count = 0;
    int32_t first = 0;
    uint32_t resetCount = 0;

private:
    bool reserved_ = false;
};

// Reloads this instance's TAR of every array of every texture slot.
void ReloadModelTextures(Model* model);

} // namespace ZQGL
