// Activations: a declared behaviour running in a container. An activation
// comes from the activation pool, sits in the slot that its caller names (a
// 32-bit handle: pool index + 1, 0 empty) and lives while its implementation
// keeps the active flag set.
#pragma once

#include <cstdint>

struct BehaviourDecl;
class BehaviourActivation;
class BehaviourContainer;
class CEntityInstance;

// A slot holds the handle of its activation, 0 when empty.
using ActivationSlot = std::uint32_t;

// Kind() of the script implementation (graph behaviours); natives answer 0.
inline constexpr std::uint32_t kScriptBehaviourKind = 0xAABBCC22;
inline constexpr std::uint32_t kGraphInstanceMagic = 0xDDCCBB88;

class BehaviourImpl {
public:
    virtual ~BehaviourImpl() = default;
    virtual void Activate(BehaviourActivation* activation, std::uint32_t inputEvent) = 0;
    virtual void Update(BehaviourActivation*, float) {}
    virtual void Release(BehaviourActivation*) {}
    virtual std::uint32_t Kind() const { return 0; }
};

class FunctionImpl {
public:
    virtual ~FunctionImpl() = default;
    // Reads the arguments through their addresses and writes at most
    // resultSize bytes of result. The array holds at least the declared and
    // extra arguments, plus one, and never fewer than five entries (the
    // spare ones address the null value).
    virtual void Evaluate(const void* const* args, void* result, std::uint32_t extraArgs,
                          std::uint32_t resultSize) = 0;
};

class BehaviourContext {
public:
    virtual ~BehaviourContext() = default;
    virtual void Signal(BehaviourActivation* activation, std::uint32_t event) = 0;
    // The address of input value k; never null (the null value instead).
    virtual const void* GetInput(BehaviourActivation* activation, std::uint32_t k) = 0;
    // Copies output value k from source; returns the bytes copied.
    virtual std::uint32_t SetOutput(BehaviourActivation* activation, std::uint32_t k,
                                    const void* source) = 0;
    virtual std::uint32_t ExtraInputEvents(BehaviourActivation*) { return 0; }
    virtual std::uint32_t ExtraOutputEvents(BehaviourActivation*) { return 0; }
    virtual std::uint32_t ExtraInputValues(BehaviourActivation*) { return 0; }
    virtual std::uint32_t ExtraOutputValues(BehaviourActivation*) { return 0; }
};

// The engine's null value: zeros, as large as any value plus the slack.
const void* BehaviourNullValue();

class BehaviourActivation {
public:
    BehaviourContainer* owner;
    BehaviourContext* context;
    const BehaviourDecl* decl;
    std::uint32_t nodeIndex;
    bool active;
    std::uint32_t blockSize; // remembered at the first AllocBlock; 0 none
    void* block;
    ActivationSlot* slot;
    ActivationSlot next; // in the owner's list
    ActivationSlot prev;

    // The private block: taken from the small, medium or large pool on the
    // first call, the same block later whatever the size; null for sizes
    // outside 1..768 or when the pool is exhausted.
    void* AllocBlock(std::uint32_t size) noexcept;

    std::uint32_t Handle() const;
    static BehaviourActivation* FromHandle(ActivationSlot handle);

    void Signal(std::uint32_t event) { context->Signal(this, event); }
    const void* GetInput(std::uint32_t k) { return context->GetInput(this, k); }
    std::uint32_t SetOutput(std::uint32_t k, const void* source) {
        return context->SetOutput(this, k, source);
    }
};

class BehaviourContainer {
public:
    explicit BehaviourContainer(std::uint32_t magic = 0) : m_magic(magic) {}
    // Destroys every activation, then every entity.
    virtual ~BehaviourContainer();
    virtual void Update(float seconds);

    std::uint32_t Magic() const { return m_magic; }

    // The declaration is that of the slot's activation when it holds one, else
    // the registry's declaration of the id (none: logged, nothing happens).
    BehaviourActivation* ActivateBehaviour(ActivationSlot* slot, std::uint32_t id,
                                           std::uint32_t inputEvent, BehaviourContext* context,
                                           std::uint32_t nodeIndex);
    // Returns the activation, or null when it ended (or could not start).
    BehaviourActivation* ActivateNode(ActivationSlot* slot, const BehaviourDecl* decl,
                                      std::uint32_t inputEvent, BehaviourContext* context,
                                      std::uint32_t nodeIndex);
    void ReleaseActivation(BehaviourActivation* activation);
    void Clear();

    // Null (logged) when the class is not declared or no memory is left.
    CEntityInstance* CreateEntity(std::uint32_t classId, bool fromPool);
    void DestroyEntity(CEntityInstance* entity);

    ActivationSlot FirstActivation() const { return m_activations; }
    CEntityInstance* FirstEntity() const { return m_entities; }

protected:
    void DestroyActivation(BehaviourActivation* activation);

private:
    friend class CEntityInstance;
    std::uint32_t m_magic;
    ActivationSlot m_activations = 0;
    CEntityInstance* m_entities = nullptr;
};

// The library defaults: the behaviour logs an unregistered activation and
// does not stay active; the function writes nothing.
BehaviourImpl* BehaviourDefaultImpl();
FunctionImpl* FunctionDefaultImpl();
