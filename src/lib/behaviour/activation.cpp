/*
 * Runs behaviours inside containers: an activation is taken from the registry's pool, linked at
 * the head of its container's list, handed to its declaration's implementation and destroyed once
 * its active flag is found clear. Activations and slots refer to each other's list places by
 * handle, and FromHandle answers null for a block that is not in use. An implementation may change
 * the list while it is activated, updated or released, so the code looks handles up again after
 * those calls. Entities form a second list in the container and take their memory from the pool or
 * from the host.
 */
#include "lib/behaviour/activation.h"

#include "lib/behaviour/entity.h"
#include "lib/behaviour/host.h"
#include "lib/behaviour/library.h"
#include "lib/behaviour/limits.h"
#include "lib/behaviour/pools.h"

#include <new>

namespace {

// Leaves the active flag clear, so ActivateNode destroys the activation right after the log line
// and answers null.
class DefaultBehaviour final : public BehaviourImpl {
public:
    void Activate(BehaviourActivation*, std::uint32_t) override {
        OXAENGINE_Host().Log("OXAENGINE: Attempt to activate an unregistered behaviour\n");
    }
};

class DefaultFunction final : public FunctionImpl {
public:
    void Evaluate(const void* const*, void*, std::uint32_t, std::uint32_t) override {}
};

DefaultBehaviour g_defaultBehaviour;
DefaultFunction g_defaultFunction;
alignas(16) const std::uint8_t g_null[kMaxValueSize + kValueSlack] = {};

// Chooses by size alone: 32 gives the small pool, 33 and 160 the medium one, 161 the large one.
// Allocation and release must pass the same size, or a block would go back to a pool it did not
// come from.
CMemoryPool* BlockPool(std::uint32_t size) {
    BehaviourRegistry& r = BehaviourRegistry::Get();
    return size <= 32 ? r.smallPool : size <= 160 ? r.mediumPool : r.largePool;
}

} // namespace

BehaviourImpl* BehaviourDefaultImpl() {
    return &g_defaultBehaviour;
}
FunctionImpl* FunctionDefaultImpl() {
    return &g_defaultFunction;
}
const void* BehaviourNullValue() {
    return g_null;
}

void* BehaviourActivation::AllocBlock(std::uint32_t size) noexcept {
    if (blockSize)
        return block;
    if (size < 1 || size > kMaxBlockSize)
        return nullptr;
    CMemoryPool* pool = BlockPool(size);
    block = pool ? pool->Alloc() : nullptr;
    // The size is recorded only on success, so after an exhausted pool a later call tries again.
    if (block)
        blockSize = size;
    return block;
}

// Pool index 0 becomes handle 1, which keeps 0 free to mean none. An activation outside the pool
// also answers 0.
std::uint32_t BehaviourActivation::Handle() const {
    CMemoryPool* pool = BehaviourRegistry::Get().activationPool;
    const std::int32_t index = pool ? pool->IndexOf(this) : -1;
    return index < 0 ? 0 : std::uint32_t(index) + 1;
}

// A handle carries no generation: once its block is reused, it finds the new activation. Callers
// that held a handle across a call therefore also compare the pointer or the owner.
BehaviourActivation* BehaviourActivation::FromHandle(ActivationSlot handle) {
    CMemoryPool* pool = BehaviourRegistry::Get().activationPool;
    if (!handle || !pool || !pool->IsUsed(handle - 1))
        return nullptr;
    return static_cast<BehaviourActivation*>(pool->BlockAt(handle - 1));
}

BehaviourContainer::~BehaviourContainer() {
    Clear();
}

BehaviourActivation* BehaviourContainer::ActivateBehaviour(ActivationSlot* slot, std::uint32_t id,
                                                           std::uint32_t inputEvent,
                                                           BehaviourContext* context,
                                                           std::uint32_t nodeIndex) {
    const BehaviourDecl* decl = nullptr;
    if (BehaviourActivation* current = BehaviourActivation::FromHandle(*slot))
        decl = current->decl;
    else
        decl = BehaviourRegistry::Get().FindBehaviour(id);
    if (!decl) {
        OXAENGINE_Logf("OXAENGINE: BehaviourContainer::ActivateBehaviour - behaviour %u is not "
                       "declared\n",
                       id);
        return nullptr;
    }
    return ActivateNode(slot, decl, inputEvent, context, nodeIndex);
}

BehaviourActivation* BehaviourContainer::ActivateNode(ActivationSlot* slot,
                                                      const BehaviourDecl* decl,
                                                      std::uint32_t inputEvent,
                                                      BehaviourContext* context,
                                                      std::uint32_t nodeIndex) {
    // An occupied slot is activated again as it stands: decl, context and nodeIndex are then
    // ignored, and only inputEvent reaches the implementation.
    BehaviourActivation* activation = BehaviourActivation::FromHandle(*slot);
    if (!activation) {
        CMemoryPool* pool = BehaviourRegistry::Get().activationPool;
        void* memory = pool ? pool->Alloc() : nullptr;
        if (!memory) {
            OXAENGINE_Logf("OXAENGINE: BehaviourContainer::ActivateNode - no activation is left "
                           "for behaviour %u\n",
                           decl->id);
            return nullptr;
        }
        activation = new (memory)
            BehaviourActivation{this, context, decl, nodeIndex, false, 0, nullptr, slot, 0, 0};
        // The activation is linked and its slot filled before Activate runs, so a nested call on
        // the same slot finds this activation instead of taking a second one.
        const ActivationSlot handle = activation->Handle();
        activation->next = m_activations;
        if (BehaviourActivation* head = BehaviourActivation::FromHandle(m_activations))
            head->prev = handle;
        m_activations = handle;
        *slot = handle;
    }
    const ActivationSlot handle = activation->Handle();
    activation->decl->impl->Activate(activation, inputEvent);
    // The implementation may have released it already.
    if (BehaviourActivation::FromHandle(handle) != activation)
        return nullptr;
    // The flag starts false, so an implementation that finishes at once need not release anything
    // itself; one that wants updates must set it.
    if (!activation->active) {
        DestroyActivation(activation);
        return nullptr;
    }
    return activation;
}

void BehaviourContainer::DestroyActivation(BehaviourActivation* activation) {
    const ActivationSlot handle = activation->Handle();
    if (!handle || activation->owner != this)
        return;
    // Release first: a graph's release destroys its children, which must
    // still find the pools.
    activation->decl->impl->Release(activation);
    // The slot is cleared only while it still holds this handle; a slot that was given another
    // activation in the meantime keeps it.
    if (activation->slot && *activation->slot == handle)
        *activation->slot = 0;
    // The links are read after Release, which may have removed neighbours. With a list 3, 1, 2,
    // destroying 1 sets the next of 3 to 2 and the prev of 2 to 3; destroying 3 instead moves the
    // head to 1.
    if (BehaviourActivation* prev = BehaviourActivation::FromHandle(activation->prev))
        prev->next = activation->next;
    else if (m_activations == handle)
        m_activations = activation->next;
    if (BehaviourActivation* next = BehaviourActivation::FromHandle(activation->next))
        next->prev = activation->prev;
    if (activation->block)
        if (CMemoryPool* pool = BlockPool(activation->blockSize))
            pool->Free(activation->block);
    activation->owner = nullptr;
    activation->block = nullptr;
    BehaviourRegistry::Get().activationPool->Free(activation);
}

void BehaviourContainer::ReleaseActivation(BehaviourActivation* activation) {
    // Goes through the activation's own owner, because DestroyActivation ignores activations of
    // another container.
    if (activation && activation->owner)
        activation->owner->DestroyActivation(activation);
}

void BehaviourContainer::Update(float seconds) {
    for (ActivationSlot h = m_activations; h;) {
        BehaviourActivation* a = BehaviourActivation::FromHandle(h);
        if (!a || a->owner != this)
            break; // the list changed under the walk; the rest waits for the next update
        // Read before Update, since the activation may be gone afterwards. If the next one is
        // destroyed meanwhile, the check at the loop's top ends the walk.
        const ActivationSlot next = a->next;
        if (a->active)
            a->decl->impl->Update(a, seconds);
        // The activation may have been released during its own Update, so it is touched again only
        // if the handle still finds it in this container.
        if (BehaviourActivation::FromHandle(h) == a && a->owner == this && !a->active)
            DestroyActivation(a);
        h = next;
    }
    for (CEntityInstance* e = m_entities; e;) {
        CEntityInstance* next = e->next;
        e->Update(seconds);
        e = next;
    }
}

void BehaviourContainer::Clear() {
    // Starts again from the head each time, because one release may destroy further activations.
    while (BehaviourActivation* a = BehaviourActivation::FromHandle(m_activations)) {
        // DestroyActivation would refuse an activation of another owner and leave the head in
        // place, so the loop would not end; the list is dropped instead.
        if (a->owner != this) {
            m_activations = 0;
            break;
        }
        DestroyActivation(a);
    }
    while (m_entities)
        DestroyEntity(m_entities);
}

CEntityInstance* BehaviourContainer::CreateEntity(std::uint32_t classId, bool fromPool) {
    const EntityClassDecl* decl = BehaviourRegistry::Get().FindEntityClass(classId);
    if (!decl) {
        OXAENGINE_Logf("OXAENGINE: BehaviourContainer::CreateEntity - entity class %u is not "
                       "declared\n",
                       classId);
        return nullptr;
    }
    void* memory = nullptr;
    if (fromPool) {
        CMemoryPool* pool = BehaviourRegistry::Get().entityPool;
        memory = pool ? pool->Alloc() : nullptr;
    } else {
        memory = OXAENGINE_Host().Alloc(sizeof(CEntityInstance), "CEntityInstance");
    }
    if (!memory) {
        OXAENGINE_Logf("OXAENGINE: BehaviourContainer::CreateEntity - no memory for an entity of "
                       "class %u\n",
                       classId);
        return nullptr;
    }
    auto* entity = new (memory) CEntityInstance(this, decl, !fromPool);
    // Missing values count as a failure only if the class declares attributes; a class without any
    // is valid with null values.
    if (!entity->Values() && !decl->attributeSizes.empty()) {
        DestroyEntity(entity);
        return nullptr;
    }
    return entity;
}

void BehaviourContainer::DestroyEntity(CEntityInstance* entity) {
    if (!entity || entity->owner != this)
        return;
    // Copied first, because the entity can no longer be read after its destructor, and the flag
    // decides where the memory goes back.
    const bool fromHost = entity->fromHost;
    entity->Destroy();
    entity->~CEntityInstance();
    if (fromHost)
        OXAENGINE_Host().Free(entity);
    else if (CMemoryPool* pool = BehaviourRegistry::Get().entityPool)
        pool->Free(entity); // (without pools, the block went with them)
}
