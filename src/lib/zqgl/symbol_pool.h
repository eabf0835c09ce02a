// The symbol pool: names that the running program publishes for loaded objects
// to link against, each bound to an arena address. The type registries map a
// type name to the constructor and destructor of that type's objects.
#pragma once

#include "lib/platform/memory/arena.h"
#include "lib/zqgl/name_table.h"

#include <cstdint>

class DynamicLoader;

namespace ZQGL {

class SymbolPool {
public:
    // Returns the stored name (null when memory ran out). A name already
    // present is added again; finds then return the first in probe order.
    const char* Add(const char* name, Addr32 address);
    // Removes the first entry of that name; an absent name is ignored.
    void Remove(const char* name);
    // The bound address, or 0 with found = false.
    Addr32 Find(const char* name, bool& found) const;
    // Frees every entry; the table stays.
    void Clear();
    // Clears and frees the table.
    void Destroy();
    static void SetDefaultCapacity(std::uint32_t capacity);

    std::uint32_t Count() const { return table_.Count(); }
    std::uint32_t Capacity() const { return table_.Capacity(); }

private:
    NameTable<Addr32> table_;
};

// The global pool (lives for the program; Destroy empties it for tests).
SymbolPool& GetSymbolPool();

// The blocks behind published names (view-port matrices, method constants,
// the render layer's registers): draw items of loaded objects may read them
// as well as their own image. Withdrawn before the block goes.
namespace PublishedBlocks {
void Add(Addr32 start, std::uint32_t bytes);
void Remove(Addr32 start);
// Whether [address, address + bytes) lies inside one published block.
bool Contains(Addr32 address, std::uint32_t bytes);
} // namespace PublishedBlocks

// Turns the record at `address`, laid out by the tools, into a live object in
// place. `size` is the byte size of the record as its symbol gives it; a
// constructor refuses a record that does not cover its type's record (see
// CoversRecord) and returns false, and the loader then never destroys it.
using ObjectConstructor = bool (*)(Addr32 address, std::uint32_t size, DynamicLoader* loader,
                                   const char* name);
using ObjectDestructor = void (*)(Addr32 object);
// Builds the object that a "RUNTIME_ALLOC::" name asks for from the text after
// the prefix; sets *owned when the loader is to destroy it with its object,
// and may leave a word in *value for the destructor.
using RuntimeConstructor = Addr32 (*)(const char* text, DynamicLoader* loader, std::uint32_t* value,
                                      bool* owned, const char* wholeName);
using RuntimeDestructor = void (*)(Addr32 object, std::uint32_t value);

// Two name tables side by side: type -> constructor, type -> destructor.
template <class Constructor, class Destructor> class TypeRegistry {
public:
    // A type registered twice is held twice; the first in probe order is found.
    void Register(const char* type, Constructor constructor, Destructor destructor) {
        constructors_.Add(type, constructor, "ZQGL::SymbolEntry",
                          "ZQGL::SymbolPool::mpSymbolTable");
        destructors_.Add(type, destructor, "ZQGL::SymbolEntry", "ZQGL::SymbolPool::mpSymbolTable");
    }
    void Unregister(const char* type) {
        constructors_.Remove(type);
        destructors_.Remove(type);
    }
    Constructor FindConstructor(const char* type) const {
        bool found = false;
        return constructors_.Find(type, found);
    }
    Destructor FindDestructor(const char* type) const {
        bool found = false;
        return destructors_.Find(type, found);
    }
    void Clear() {
        constructors_.Destroy();
        destructors_.Destroy();
    }

private:
    NameTable<Constructor> constructors_;
    NameTable<Destructor> destructors_;
};

using ObjectTypeRegistry = TypeRegistry<ObjectConstructor, ObjectDestructor>;
using RuntimeAllocRegistry = TypeRegistry<RuntimeConstructor, RuntimeDestructor>;

// True when a record of `size` bytes covers `needed`; otherwise reports
// "<caller> - <name>: a record of <size> bytes, <needed> needed".
bool CoversRecord(const char* caller, const char* name, std::uint32_t size, std::uint32_t needed);

// The registry of typed symbols that objects declare ("RenderMethod", "Model"...).
ObjectTypeRegistry& GetObjectTypeRegistry();
// The registry of the types that "RUNTIME_ALLOC::" names may ask for.
RuntimeAllocRegistry& GetRuntimeAllocRegistry();

} // namespace ZQGL
