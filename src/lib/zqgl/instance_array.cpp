#include "lib/zqgl/instance_array.h"

#include "lib/zqgl/hooks.h"
#include "lib/zqgl/model.h"

#include <cstring>

namespace ZQGL {

namespace {

constexpr const char* kVariablesTag = "[ZQGL] InstanceVariable Array";

} // namespace

InstanceGroup::~InstanceGroup() {
    if (variables)
        Free(variables, sizeof(InstanceVariable) * std::size_t(variableCount));
}

void InstanceGroup::SetupVariables(Model* m) {
    if (variables)
        Free(variables, sizeof(InstanceVariable) * std::size_t(variableCount));
    variables = nullptr;
    variableCount = 0;
    model = m;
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
        v.size = uint16_t(size);
    }
    variableCount = count;
}

void InstanceGroup::SetVariable(const char* name, const void* data, uint32_t newValue) {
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
    for (int32_t i = 0; i < variableCount; ++i)
        if (variables[i].name && std::strcmp(variables[i].name, name) == 0) {
            variables[i].data = static_cast<const uint8_t*>(data);
            variables[i].value = uint16_t(newValue);
            return;
        }
}

bool InstanceGroup::Draw(int32_t first, int32_t count) {
    drawnCount = 0;
    if (model)
        model->DrawInstances(this, first, count);
    return true;
}

} // namespace ZQGL
