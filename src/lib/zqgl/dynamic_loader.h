// The dynamic loader: links a relocatable object (32-bit little-endian ELF)
// in place inside the arena. File offsets become arena addresses, undefined
// names are bound against earlier objects, the owner's callback, the symbol
// pool and objects built on demand ("RUNTIME_ALLOC::"), every relocated word
// is patched with 32-bit address arithmetic, and the typed objects that the
// object declares are constructed (render methods first), each constructor
// given its record's size so that it can refuse a record too small for it.
//
// The object is outside input: it is checked whole before anything in it is
// written, and a bad object is refused with a report of what failed.
#pragma once

#include "lib/platform/memory/arena.h"

#include <cstdint>
#include <utility>
#include <vector>

// Answers an undefined name for the loader's owner: found = true and the address.
using DynamicAddressCallback = Addr32 (*)(const char* name, bool* found);

struct SymbolInfo {
    const char* name = "";  // never null
    const char* type = "";  // "" when the symbol has none
    Addr32 address = 0;     // 0 when undefined; the raw value of an absolute symbol
    std::uint32_t size = 0; // bytes of the record as the object declares it
    bool definedHere = false;
};

struct DynamicModule;

class DynamicLoader {
public:
    // One region of `size` bytes; opens the object and resolves it at once.
    DynamicLoader(std::uint8_t* image, std::uint32_t size, DynamicAddressCallback callback);
    // The deferred form: file offsets below `split` lie in `image`, the others
    // in `second` (which holds `secondSize` bytes). Resolves at once unless
    // `defer` is set.
    DynamicLoader(std::uint8_t* image, std::uint32_t split, std::uint8_t* second,
                  std::uint32_t secondSize, bool defer, DynamicAddressCallback callback);
    // Unloads, destroys the constructed objects (last first) and the objects
    // built on demand, frees the patch list. The image stays the owner's.
    ~DynamicLoader();
    DynamicLoader(const DynamicLoader&) = delete;
    DynamicLoader& operator=(const DynamicLoader&) = delete;

    // Unlinks the module from the global list and frees it; the image is not
    // touched.
    void Unload();
    // Checks and opens the object; false (nothing written) when it is refused.
    bool Open(DynamicAddressCallback callback);
    // Links the module once, then constructs its objects.
    void Resolve();
    void ConstructObjects();

    // The address of the symbol of this name and type string ("" for none) in
    // this object, else what the address callback answers for the name.
    bool GetAddr(const char* type, const char* name, Addr32* address) const;
    // An exported symbol of another module (defined there when it was opened),
    // by name alone; 0 when there is none.
    static Addr32 FindSymbol(const DynamicModule* module, const char* name);
    int GetSymbolCount() const;
    SymbolInfo GetSymbolInfo(int index) const;
    // From `index` on, the next symbol of this type; leaves `index` one past it
    // (or at the count when there is none).
    bool FindSymbolFrom(const char* type, int& index, SymbolInfo& info) const;
    bool FindAddressFrom(const char* type, int& index, Addr32& address) const;
    void AddPatchAddress(Addr32 address);
    int GetPatchCount() const { return patchCount_; }
    const Addr32* GetPatchList() const { return patches_; }
    std::uint8_t* GetBuffer() const { return image_; }
    // True when [address, address + size) lies wholly inside one region of
    // this object's image: the check for records that point at each other.
    bool Contains(Addr32 address, std::uint32_t size) const;
    // Address and size of every record this object builds in place (each
    // defined symbol whose type has a constructor): data that a record
    // writes into the image later must stay clear of them.
    std::vector<std::pair<Addr32, std::uint32_t>> RecordRanges() const;
    // False when the object was refused or has been unloaded.
    bool IsLoaded() const { return module_ != nullptr; }
    // Bytes of the object from address to the end of the region holding it;
    // 0 outside the object.
    std::int64_t BytesFrom(Addr32 address) const;

private:
    struct Constructed;
    struct RuntimeNode;

    void Load(bool defer, DynamicAddressCallback callback);
    Addr32 Bind(const std::uint8_t* symbol, const char* name, std::uint8_t& source);
    void Construct(bool renderMethods, int& appended);
    bool BuildsRecord(std::int32_t index) const;

    DynamicModule* module_ = nullptr;
    int constructedCount_ = 0;
    Constructed* constructed_ = nullptr;
    RuntimeNode* runtimeAllocated_ = nullptr;
    std::uint8_t* image_;
    std::uint32_t split_;
    std::uint8_t* second_;
    std::uint32_t secondSize_;
    DynamicAddressCallback callback_;
    int patchCount_ = 0;
    int patchCapacity_ = 0;
    Addr32* patches_ = nullptr;
};
