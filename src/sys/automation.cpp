/*
 * Builds and frees length-prefixed strings, empties variants that own them, and calls object
 * members by name. Callers hold a pointer four bytes into the allocated block, so allocating,
 * freeing and length reading must agree on that offset. A named call resolves the name to an id,
 * then invokes it.
 */
#include "sys/automation.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace sys {

Bstr bstr_alloc(const char16_t* text, std::uint32_t length) {
    // The largest length accepted, 0x3FFFFFFF, makes 0x7FFFFFFE bytes, which still fits the 32-bit
    // prefix.
    if (length > 0x3FFFFFFFu)
        return nullptr;
    const std::size_t bytes = std::size_t(length) * 2;
    auto* block = static_cast<std::uint8_t*>(std::malloc(4 + bytes + 2));
    if (block == nullptr)
        return nullptr;
    // Three characters store 6 here, in a 12-byte block; bstr_length halves it back to 3.
    const std::uint32_t prefix = std::uint32_t(bytes);
    std::memcpy(block, &prefix, 4);
    auto* out = reinterpret_cast<char16_t*>(block + 4);
    if (text != nullptr && length > 0)
        std::memcpy(out, text, bytes);
    else
        std::memset(out, 0, bytes);
    out[length] = 0;
    return out;
}

void bstr_free(Bstr text) {
    if (text != nullptr)
        std::free(reinterpret_cast<std::uint8_t*>(text) - 4);
}

std::uint32_t bstr_length(const char16_t* text) {
    if (text == nullptr)
        return 0;
    std::uint32_t bytes = 0;
    std::memcpy(&bytes, reinterpret_cast<const std::uint8_t*>(text) - 4, 4);
    return bytes / 2;
}

void variant_clear(Variant* v) {
    if (v == nullptr)
        return;
    // The reset below drops the freed pointers, so clearing twice releases once.
    if (v->type == Variant::String)
        bstr_free(v->text);
    else if (v->type == Variant::Dispatch && v->object != nullptr)
        v->object->Release();
    *v = Variant{};
}

HRESULT dispatch_find(const DispatchMember* table, int count, const char* name, std::int32_t* id) {
    if (id == nullptr)
        return E_POINTER;
    std::int32_t position = 0;
    const HRESULT found = dispatch_position(table, count, name, &position);
    // The position found is only an index; the caller gets that entry's own id, and nothing on
    // failure.
    if (found == S_OK)
        *id = table[position].id;
    return found;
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
