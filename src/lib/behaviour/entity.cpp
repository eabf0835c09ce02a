/*
 * Lays out an entity's attributes in one block of host memory and keeps two intrusive lists: the
 * entities of an owner, and the controllers of an entity sorted by falling priority. Construction
 * links the entity, registers a handle and then allocates. Destroy undoes this and must be called
 * explicitly, since the class has no destructor to do it. Update reaches just the list head, so
 * the order kept by Attach decides which controller writes.
 */
#include "lib/behaviour/entity.h"

#include "lib/behaviour/activation.h"
#include "lib/behaviour/handles.h"
#include "lib/behaviour/host.h"
#include "lib/behaviour/library.h"
#include "lib/behaviour/limits.h"

#include <cstring>

namespace {
HandleTable<CEntityInstance> g_entities;
}

CEntityInstance* CEntityInstance::FromHandle(std::uint32_t handle) {
    return g_entities.Get(handle);
}

std::uint32_t EntityInstanceSize() {
    return sizeof(CEntityInstance);
}

EntityController::~EntityController() {
    // The derived part is already destroyed here, so the Detached call inside Detach reaches the
    // base version, not an override.
    if (entity)
        Detach();
}

void EntityController::Attach(CEntityInstance* target) {
    if (entity || !target)
        return;
    EntityController* after = nullptr;
    // The walk stops at an equal priority, so the latest claim wins a tie: attaching a 3 to 5, 3,
    // 1 gives 5, new 3, 3, 1.
    for (EntityController* c = target->controllers; c && c->priority > priority; c = c->next)
        after = c;
    prev = after;
    next = after ? after->next : target->controllers;
    if (next)
        next->prev = this;
    if (after)
        after->next = this;
    else
        target->controllers = this;
    entity = target;
    Attached();
}

void EntityController::Detach() {
    if (!entity)
        return;
    if (prev)
        prev->next = next;
    else
        entity->controllers = next;
    if (next)
        next->prev = prev;
    prev = next = nullptr;
    entity = nullptr;
    Detached();
}

CEntityInstance::CEntityInstance(BehaviourContainer* owner_, const EntityClassDecl* decl_,
                                 bool fromHost_)
    : decl(decl_), owner(owner_), fromHost(fromHost_) {
    next = owner->m_entities;
    if (next)
        next->prev = this;
    owner->m_entities = this;
    handle = g_entities.Add(this);

    const std::vector<std::uint32_t>& sizes = decl->attributeSizes;
    std::vector<std::uint32_t> offsets(sizes.size());
    std::uint32_t at = 0;
    // Values over two bytes start on a multiple of 4, two-byte values on a multiple of 2. Sizes 1,
    // 4, 2, 1 get offsets 0, 4, 8, 10, and the end at 11 rounds up to a valueSize of 12.
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        if (sizes[i] > 2)
            at = (at + 3) & ~3u;
        else if (sizes[i] == 2)
            at = (at + 1) & ~1u;
        offsets[i] = at;
        at += sizes[i];
    }
    valueSize = (at + 3) & ~3u;
    if (sizes.empty())
        return;
    EngineHost& host = OXAENGINE_Host();
    // Zeroed slack behind the values: an attribute is read as a value of its
    // reader's declared size, which may be larger.
    values = static_cast<std::uint8_t*>(host.Alloc(valueSize + kValueSlack, "EntityAttribValues"));
    table = static_cast<std::uint8_t**>(
        host.Alloc(sizeof(std::uint8_t*) * sizes.size(), "EntityAttribTable"));
    // The two blocks are kept together or not at all, because AttributeCount tests only values,
    // while Attribute indexes table.
    if (!values || !table) {
        host.Free(values);
        host.Free(table);
        values = nullptr;
        table = nullptr;
        return;
    }
    std::memset(values, 0, valueSize + kValueSlack);
    for (std::size_t i = 0; i < sizes.size(); ++i)
        table[i] = values + offsets[i];
}

void CEntityInstance::Destroy() {
    while (controllers)
        controllers->Detach();
    EngineHost& host = OXAENGINE_Host();
    if (table)
        host.Free(table);
    if (values)
        host.Free(values);
    table = nullptr;
    values = nullptr;
    if (owner) {
        if (prev)
            prev->next = next;
        else
            owner->m_entities = next;
        if (next)
            next->prev = prev;
    }
    prev = next = nullptr;
    owner = nullptr;
    valueSize = 0;
    g_entities.Remove(handle);
    handle = 0;
}

std::uint32_t CEntityInstance::AttributeCount() const {
    return values ? std::uint32_t(decl->attributeSizes.size()) : 0;
}

std::uint32_t CEntityInstance::AttributeSize(std::uint32_t i) const {
    return decl->attributeSizes[i];
}

void CEntityInstance::Update(float seconds) {
    if (controllers)
        controllers->Apply(seconds);
}
