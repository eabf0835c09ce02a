// Entities: records of typed attributes laid out from an entity class, and
// the controllers that write them. Only the controller of highest priority
// writes on each update, so several behaviours can claim one entity and the
// most important one wins.
#pragma once

#include <cstdint>

struct EntityClassDecl;
class BehaviourContainer;
class CEntityInstance;

class EntityController {
public:
    explicit EntityController(std::int32_t priority) : priority(priority) {}
    virtual ~EntityController();
    virtual void Attached() {}
    virtual void Detached() {}
    virtual void Apply(float) {}

    // Inserted before the first controller of a priority not above its own.
    void Attach(CEntityInstance* entity);
    void Detach();

    EntityController* prev = nullptr;
    EntityController* next = nullptr;
    CEntityInstance* entity = nullptr; // null while detached
    std::int32_t priority;
};

class CEntityInstance {
public:
    // Lays out and allocates the attributes (zeroed) through the host and puts
    // the entity at the head of the owner's list. Values() is null when the
    // host refused the memory.
    CEntityInstance(BehaviourContainer* owner, const EntityClassDecl* decl, bool fromHost);
    // Detaches every controller, frees the attributes, unlinks from the owner.
    void Destroy();

    std::uint32_t AttributeCount() const;
    // Address of attribute i (the caller checks the range).
    std::uint8_t* Attribute(std::uint32_t i) const { return table[i]; }
    std::uint32_t AttributeOffset(std::uint32_t i) const {
        return std::uint32_t(table[i] - values);
    }
    std::uint32_t AttributeSize(std::uint32_t i) const;
    std::uint8_t* Values() const { return values; }
    std::uint32_t ValueSize() const { return valueSize; }
    // Applies the highest-priority controller only.
    void Update(float seconds);
    // The 32-bit value that names this entity in behaviour values.
    std::uint32_t Handle() const { return handle; }
    static CEntityInstance* FromHandle(std::uint32_t handle);

    std::uint32_t valueSize = 0;
    std::uint8_t* values = nullptr;
    std::uint8_t** table = nullptr;
    EntityController* controllers = nullptr;
    const EntityClassDecl* decl = nullptr;
    BehaviourContainer* owner = nullptr;
    CEntityInstance* prev = nullptr;
    CEntityInstance* next = nullptr;
    bool fromHost = false;
    std::uint32_t handle = 0;
};

// The block size of the entity pool.
std::uint32_t EntityInstanceSize();
