// Field tables: how a record describes the fields that a snapshot copies.
// Pointer-like fields (a team, a line-up, an actor record, a skater, an AI
// object) are written as small handles, so a snapshot never holds an address
// and its layout does not depend on the width of a pointer; a resolver that
// the objects' owner installs converts them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

enum FieldType : std::uint32_t {
    FIELD_CHAR = 0,
    FIELD_SHORT = 1,
    FIELD_INT = 2,
    FIELD_LONG = 3,
    FIELD_BOOL = 4,
    FIELD_FLOAT = 5,
    FIELD_STRING = 6,
    FIELD_ANGLE = 7,
    FIELD_VECTOR3 = 8,
    FIELD_TRACE = 9,
    FIELD_BLOCK = 10,
    // Handle kinds: the field names an object and is stored as its handle.
    FIELD_TEAM = 11,     // a side's team object: 0, 1
    FIELD_LINEUP = 12,   // one of the two line-up objects: 0, 1
    FIELD_ACTORREC = 13, // an actor record: handle 0..40
    FIELD_SKATER = 14,   // a skater: handle 0..40
    FIELD_AIOBJECT = 15, // an AI object: handle 0..46
};
constexpr int FIELD_KINDS = 16;

// A handle field's type also carries its member's width in bits 8..15 (1, 2
// or 4 for a handle, 0 = 4) and FIELD_POINTER when the member is a native
// pointer; its snapshot bytes are the handle all the same.
constexpr std::uint32_t FIELD_POINTER = 0x10000;
constexpr std::uint32_t FIELD_Width(std::uint32_t type) {
    return (type >> 8) & 0xFF ? (type >> 8) & 0xFF : 4;
}

constexpr bool FIELD_IsHandle(std::uint32_t type) {
    const std::uint32_t kind = type & 0xFF;
    return kind >= FIELD_TEAM && kind <= FIELD_AIOBJECT;
}

// One field (16 bytes). For a handle field, size is the number of low bytes
// of the handle written (at most 4), whatever the member's own width.
struct FieldDesc {
    std::uint32_t type;
    std::uint32_t mask;   // bit v: saved by visitors of value v
    std::uint32_t offset; // bytes from the object's start
    std::uint32_t size;   // bytes in the snapshot
};
static_assert(sizeof(FieldDesc) == 16);

// Describes member m of record T with the given type and mask. A pointer
// member becomes a 4-byte handle of that kind.
#define FIELD(T, m, kind, mask)                                                                    \
    FieldDesc {                                                                                    \
        std::uint32_t(kind) | (FIELD_IsHandle(std::uint32_t(kind))                                 \
                                   ? (std::uint32_t(sizeof(T::m)) << 8) |                          \
                                         (std::is_pointer_v<decltype(T::m)> ? FIELD_POINTER : 0u)  \
                                   : 0u),                                                          \
            std::uint32_t(mask), std::uint32_t(offsetof(T, m)),                                    \
            FIELD_IsHandle(std::uint32_t(kind)) ? 4u : std::uint32_t(sizeof(T::m))                 \
    }
// Bytes [from, from + size) of record T as one raw block.
#define FIELD_SPAN(T, m, size, mask)                                                               \
    FieldDesc {                                                                                    \
        FIELD_BLOCK, std::uint32_t(mask), std::uint32_t(offsetof(T, m)), std::uint32_t(size)       \
    }

// Builds a table from the members of one object, each field by its address
// in that object: classes that are not standard-layout need no offsetof.
class FieldTableBuilder {
public:
    explicit FieldTableBuilder(const void* object)
        : m_base(static_cast<const unsigned char*>(object)) {}
    void Add(const void* field, std::uint32_t type, std::uint32_t mask, std::uint32_t size) {
        const auto offset = std::uint32_t(static_cast<const unsigned char*>(field) - m_base);
        m_entries.push_back({type, mask, offset, size});
    }
    // A member of its own size.
    template <class T> void Add(const T* field, std::uint32_t type, std::uint32_t mask) {
        Add(static_cast<const void*>(field), type, mask, std::uint32_t(sizeof(T)));
    }
    // A pointer member stored as a 4-byte handle of its kind.
    template <class T> void Handle(T* const* field, std::uint32_t kind, std::uint32_t mask) {
        Add(static_cast<const void*>(field), kind | std::uint32_t(sizeof(T*)) << 8 | FIELD_POINTER,
            mask, 4);
    }
    const std::vector<FieldDesc>& Entries() const { return m_entries; }

private:
    const unsigned char* m_base;
    std::vector<FieldDesc> m_entries;
};

// A file's own state, pointer-free bytes kept whole by a walk that takes it;
// {nullptr, 0}: no such block.
struct StateBlock {
    void* data = nullptr;
    std::uint32_t size = 0;
};

// A table as handed to the registration.
struct FieldTable {
    const FieldDesc* entries;
    int count;
};
template <std::size_t N> constexpr FieldTable FIELD_TABLE(const FieldDesc (&t)[N]) {
    return FieldTable{t, int(N)};
}

// One participating object's registration: its own sorted copy of the table,
// the compacted walk, and where its fields start in each visitor's snapshot.
struct FieldTableReg {
    std::int32_t offsets[3] = {-1, -1, -1}; // per visitor value, -1 = not saved
    std::vector<FieldDesc> full;            // sorted by offset
    std::vector<FieldDesc> compact;         // what the walk copies
};

// A null registration or table is skipped.
void FIELDTABLE_Register(FieldTableReg* reg, const FieldDesc* table, int count);
inline void FIELDTABLE_Register(FieldTableReg* reg, const FieldTableBuilder& table) {
    FIELDTABLE_Register(reg, table.Entries().data(), int(table.Entries().size()));
}
void FIELDTABLE_Unregister(FieldTableReg* reg);
// The registration becomes one pointer-free block of `size` bytes under
// `mask`, whatever it held before.
void FIELDTABLE_RegisterBlock(FieldTableReg* reg, std::uint32_t mask, std::uint32_t size);

// Handle kinds. Each kind names a table of objects, count entries long; the
// object getter may be null (no such objects in this build), in which case
// native pointers of that kind convert to -1 and handles are only range
// checked.
struct HandleKind {
    int count;
    void* (*object)(int handle);
};
void FIELDTABLE_SetHandleKind(std::uint32_t kind, const HandleKind& info);

// How handles and objects convert. The default answers from the kind table;
// the owner of the objects installs its own at start-up.
class IFieldHandleResolver {
public:
    virtual ~IFieldHandleResolver() = default;
    // True for -1 and for handles inside the kind's table.
    virtual bool IsValidHandle(std::uint32_t kind, std::int32_t handle) = 0;
    // -1 for null or an object not in the kind's table.
    virtual std::int32_t ToHandle(std::uint32_t kind, const void* object) = 0;
    // Null for -1 and for a handle outside the kind's table.
    virtual void* ToPointer(std::uint32_t kind, std::int32_t handle) = 0;
    // A handle read back by a load that is not one of its kind.
    virtual void OnBadHandle(std::uint32_t, std::int32_t) {}
};

// The default resolver: the kind table alone.
class CFieldKindResolver : public IFieldHandleResolver {
public:
    bool IsValidHandle(std::uint32_t kind, std::int32_t handle) override;
    std::int32_t ToHandle(std::uint32_t kind, const void* object) override;
    void* ToPointer(std::uint32_t kind, std::int32_t handle) override;
};

// Null puts the default back.
void FIELDTABLE_SetHandleResolver(IFieldHandleResolver* resolver);
IFieldHandleResolver* FIELDTABLE_GetHandleResolver();

// Through the installed resolver.
std::int32_t FIELDTABLE_ToHandle(std::uint32_t kind, const void* object);
void* FIELDTABLE_ToPointer(std::uint32_t kind, std::int32_t handle);
bool FIELDTABLE_IsValidHandle(std::uint32_t kind, std::int32_t handle);
