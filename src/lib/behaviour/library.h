// Behaviour library images (".blb") and the registry of libraries.
//
// An image declares entity classes, event types, behaviours and functions under
// 32-bit ids whose high 16 bits are the item's number; a library owns the
// numbers [low, high] of its header. The image itself stays read-only: every
// runtime word the format reserves (the library record at offset 20, the
// declarations' runtime words, the relocated slot and offset arrays) is kept
// here beside it, in records that name the image offset they stand for. The
// whole image is validated before anything is registered; a bad image is
// refused with a logged reason and leaves the registry unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BehaviourImpl;
class FunctionImpl;
class BehaviourLibrary;
class BehaviourGraph;
class CMemoryPool;

// Section tags of the image's section table.
enum : std::uint32_t {
    BLB_END = 16000,
    BLB_UNUSED = 16001,
    BLB_ENTITY_CLASSES = 16002,
    BLB_EVENT_TYPES = 16003,
    BLB_BEHAVIOURS = 16004,
    BLB_FUNCTIONS = 16005,
    BLB_GRAPHS = 24000,
};

// Fixed places of the image header.
enum : std::uint32_t {
    BLB_LOW = 12,
    BLB_HIGH = 14,
    BLB_DATA_OFFSET = 16,
    BLB_SECTION_TABLE = 76,
};

inline constexpr std::uint32_t BehaviourNumber(std::uint32_t id) {
    return id >> 16;
}

struct EntityClassDecl {
    BehaviourLibrary* library;
    std::uint32_t offset; // of the record in the image
    std::uint32_t id;
    std::vector<std::uint32_t> attributeSizes; // bytes, at most 256 attributes
};

struct EventTypeDecl {
    BehaviourLibrary* library;
    std::uint32_t offset;
    std::uint32_t id;
    std::vector<std::uint32_t> fieldSizes;
};

struct BehaviourDecl {
    BehaviourImpl* impl; // the library's default until a native or a graph binds it
    std::uint32_t id;
    std::uint16_t inputEvents;
    std::uint16_t outputEvents;
    std::vector<std::uint32_t> inputSizes;  // bytes of each input value
    std::vector<std::uint32_t> outputSizes; // bytes of each output value
    BehaviourLibrary* library;
    std::uint32_t offset;
};

struct FunctionDecl {
    FunctionImpl* impl;
    std::uint32_t id;
    std::uint16_t argumentCount;
    std::uint16_t resultSize; // bytes
    BehaviourLibrary* library;
    std::uint32_t offset;
};

class BehaviourLibrary {
public:
    // Validates the image and builds its library record; null with the reason
    // in `error` ("BehaviourLibrary::Build - ...") when the image is refused.
    static std::unique_ptr<BehaviourLibrary> Build(const std::uint8_t* image, std::size_t size,
                                                   std::string& error);

    // Offset of the section in the image, or 0 when the tag is not in the
    // table (Build has checked that every listed section lies in the image).
    std::uint32_t FindSection(std::uint32_t tag) const;

    // Store a native in the declaration of that id; false (logged) when this
    // library does not declare the id.
    bool RegisterBehaviour(std::uint32_t id, BehaviourImpl* impl);
    bool RegisterFunction(std::uint32_t id, FunctionImpl* impl);
    void ReportUnregistered() const;
    // Binds every behaviour still on the default to `script`, which becomes
    // the library's default from then on.
    void BindScriptBehaviours(BehaviourImpl* script);

    const std::uint8_t* Image() const { return m_image; }
    std::size_t ImageSize() const { return m_size; }
    std::uint16_t Low() const { return m_low; }
    std::uint16_t High() const { return m_high; }
    bool Holds(std::uint32_t number) const { return number >= m_low && number <= m_high; }

    std::vector<EntityClassDecl> entityClasses;
    std::vector<EventTypeDecl> eventTypes;
    std::vector<BehaviourDecl> behaviours;
    std::vector<FunctionDecl> functions;
    BehaviourImpl* defaultBehaviour;
    FunctionImpl* defaultFunction;
    // Indexed by (number - low); empty until a graph image supplies one.
    std::vector<BehaviourGraph*> graphTable;
    std::vector<std::unique_ptr<BehaviourGraph>> graphs;
    BehaviourLibrary* prev = nullptr;
    BehaviourLibrary* next = nullptr;

    ~BehaviourLibrary();

private:
    BehaviourLibrary() = default;
    const std::uint8_t* m_image = nullptr;
    std::size_t m_size = 0;
    std::uint16_t m_low = 0;
    std::uint16_t m_high = 0;
    std::uint32_t m_dataOffset = 0;
};

class BehaviourRegistry {
public:
    static BehaviourRegistry& Get();
    // Forgets every library and frees the pools (tests and shutdown).
    static void Reset();

    // Counts of the activation, entity, small, medium and large pools.
    bool InitPools(const std::uint32_t counts[5]);
    void FreePools();
    bool PoolsExist() const { return m_poolsExist; }

    // Replaces the library of the image's low number with one built in the
    // image; null (logged) when the image is refused, the registry unchanged.
    BehaviourLibrary* RegisterImage(const std::uint8_t* image, std::size_t size);
    void Unregister(const std::uint8_t* image, std::size_t size);

    BehaviourLibrary* FindLibrary(std::uint32_t number) const; // low 16 bits
    BehaviourLibrary* FindLibraryOfId(std::uint32_t id) const;
    EntityClassDecl* FindEntityClass(std::uint32_t id) const;
    EventTypeDecl* FindEventType(std::uint32_t id) const;
    BehaviourDecl* FindBehaviour(std::uint32_t id) const;
    FunctionDecl* FindFunction(std::uint32_t id) const;
    BehaviourLibrary* Head() const { return m_head; }

    CMemoryPool* activationPool = nullptr;
    CMemoryPool* entityPool = nullptr;
    CMemoryPool* smallPool = nullptr;
    CMemoryPool* mediumPool = nullptr;
    CMemoryPool* largePool = nullptr;

private:
    void Unlink(BehaviourLibrary* library);

    bool m_poolsExist = false;
    BehaviourLibrary* m_head = nullptr;
    // Every library built, also those unlinked since: activations may still
    // hold their declarations.
    std::vector<std::unique_ptr<BehaviourLibrary>> m_built;
};
