#include "sys/automation.h"

#include <strings.h>

namespace sys {

HRESULT dispatch_find(const DispatchMember* table, int count, const char* name, std::int32_t* id) {
    if (name == nullptr || id == nullptr)
        return E_POINTER;
    for (int i = 0; i < count; ++i) {
        if (strcasecmp(table[i].name, name) == 0) {
            *id = table[i].id;
            return S_OK;
        }
    }
    return DISP_E_UNKNOWNNAME;
}

HRESULT dispatch_call(IDispatch* object, const char* name, InvokeKind kind, const Variant* args,
                      int count, Variant* result) {
    if (object == nullptr)
        return E_POINTER;
    std::int32_t id = 0;
    HRESULT hr = object->GetIDsOfNames(name, &id);
    if (!succeeded(hr))
        return hr;
    return object->Invoke(id, kind, args, count, result);
}

} // namespace sys
