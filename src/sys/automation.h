// The automation runtime in the least form the front end needs: reference
// counted objects whose members the pages call by name, with integer, text
// and object arguments and results, and the UTF-16 strings they carry.
#pragma once

#include <cstdint>

#include <strings.h>

namespace sys {

using HRESULT = std::int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001u);
constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002u);
constexpr HRESULT E_POINTER = HRESULT(0x80004003u);
constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057u);
constexpr HRESULT E_UNEXPECTED = HRESULT(0x8000FFFFu);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = HRESULT(0x80020003u);
constexpr HRESULT DISP_E_UNKNOWNNAME = HRESULT(0x80020006u);
constexpr HRESULT DISP_E_TYPEMISMATCH = HRESULT(0x80020005u);
constexpr HRESULT DISP_E_BADPARAMCOUNT = HRESULT(0x8002000Eu);

constexpr bool succeeded(HRESULT hr) {
    return hr >= 0;
}

class IDispatch;

// An interface id.
struct Guid {
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];
    friend bool operator==(const Guid&, const Guid&) = default;
};

// An automation string: UTF-16 text with its byte length in the four bytes
// before it and a terminating zero. A null string reads as empty.
using Bstr = char16_t*;
// A new string of length characters; null when it cannot be allocated.
Bstr bstr_alloc(const char16_t* text, std::uint32_t length);
void bstr_free(Bstr text);
std::uint32_t bstr_length(const char16_t* text); // characters

// An argument or result: nothing, a 32-bit integer, a string or an object.
// An argument's string and object stay the caller's. A result owns what it
// carries: whoever fills it adds a reference or makes a new string for the
// caller, who gives it back with variant_clear.
struct Variant {
    // Error: value holds the failure code.
    enum Type : std::uint16_t {
        Empty = 0,
        I4 = 3,
        String = 8,
        Dispatch = 9,
        Error = 10
    } type = Empty;
    std::int32_t value = 0;
    IDispatch* object = nullptr;
    Bstr text = nullptr;

    static Variant Int(std::int32_t v) { return {I4, v, nullptr, nullptr}; }
    static Variant Object(IDispatch* o) { return {Dispatch, 0, o, nullptr}; }
    static Variant Text(Bstr t) { return {String, 0, nullptr, t}; }
};

// Frees a result's string or releases its object, leaving it empty.
void variant_clear(Variant* v);

enum class InvokeKind : std::uint16_t {
    Method = 1,
    PropertyGet = 2,
    PropertyPut = 4,
    PropertyPutRef = 8
};

class IDispatch {
public:
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;
    // The dispatch id of a member, named without regard to letter case;
    // DISP_E_UNKNOWNNAME when the object has none of that name.
    virtual HRESULT GetIDsOfNames(const char* name, std::int32_t* id) = 0;
    // Calls the member with its arguments in order; a result that is an
    // object carries a new reference for the caller.
    virtual HRESULT Invoke(std::int32_t id, InvokeKind kind, const Variant* args, int count,
                           Variant* result) = 0;
    // Another interface of the object by its id, with a reference for the
    // caller; objects that offer none answer E_NOINTERFACE.
    virtual HRESULT QueryInterface(const Guid& iid, void** out) {
        (void)iid;
        if (out)
            *out = nullptr;
        return E_NOINTERFACE;
    }

protected:
    ~IDispatch() = default;
};

// A member table entry: the id is the member's position in its interface.
struct DispatchMember {
    const char* name;
    std::int32_t id;
};

// Looks a name up in a table of count members without regard to letter case.
HRESULT dispatch_find(const DispatchMember* table, int count, const char* name, std::int32_t* id);

// Looks a name up among count records of any type with a `name`, without
// regard to letter case; the id is the record's position (an object whose
// member ids are its records' order needs no table of its own).
template <class Record>
HRESULT dispatch_position(const Record* records, int count, const char* name, std::int32_t* id) {
    if (name == nullptr || id == nullptr)
        return E_POINTER;
    for (int i = 0; i < count; ++i) {
        if (strcasecmp(records[i].name, name) == 0) {
            *id = i;
            return S_OK;
        }
    }
    return DISP_E_UNKNOWNNAME;
}

// Looks the member up and calls it; DISP_E_UNKNOWNNAME for a missing member,
// E_POINTER for a null object.
HRESULT dispatch_call(IDispatch* object, const char* name, InvokeKind kind,
                      const Variant* args = nullptr, int count = 0, Variant* result = nullptr);

} // namespace sys
