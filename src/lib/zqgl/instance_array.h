// Instance groups: one model drawn for a range of instances, each with its
// own visibility, stream copy, world matrix and per-instance variables, read
// from arrays that the instance pool owns.
#pragma once

#include "lib/platform/math/matrix.h"
#include "lib/zqgl/device_buffers.h"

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

// A model variable with the per-instance data that feeds it: `size` bytes an
// instance, instance a's at data + a x size, copied to the target before it draws.
struct InstanceVariable {
    uint16_t value;
    uint16_t size;
    const uint8_t* data; // null until set
    uint8_t* target;
    const char* name;
};

class InstanceGroup : public HookAllocated {
public:
    InstanceGroup() = default;
    ~InstanceGroup();
    InstanceGroup(const InstanceGroup&) = delete;
    InstanceGroup& operator=(const InstanceGroup&) = delete;

    // One variable per variable of the model (data not set yet).
    void SetupVariables(Model* model);
    // "InstanceStates" and "InstanceMatrices" set those arrays; another name
    // gives its first variable the data and the value.
    void SetVariable(const char* name, const void* data, uint32_t value);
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
};

} // namespace ZQGL
