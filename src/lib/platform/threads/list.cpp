/*
 * Links caller-owned records into lists guarded by a lock that a list owns or borrows from
 * another. Adding, popping and searching take the lock through Locked; LIST_remove leaves locking
 * to its caller, and LIST_foreach holds it only at its start and end. In place of the lock, that
 * walk relies on the changed flag: it clears the flag first and stops once it reappears. No call
 * allocates or frees a node.
 */
#include "lib/platform/threads/list.h"

#include <atomic>

namespace {

std::uint32_t addresskey(LISTNODE* node, std::uint32_t) {
    return std::uint32_t(reinterpret_cast<std::uintptr_t>(node));
}

void setup(LIST* list, ListKeyFn key, std::uint32_t userdata) {
    list->count = 0;
    list->head = list->tail = nullptr;
    list->key = key ? key : addresskey;
    list->userdata = userdata;
}

struct Locked {
    LIST* list;
    explicit Locked(LIST* l) : list(l) { CRITSEC_enter(l->lock); }
    ~Locked() { CRITSEC_leave(list->lock); }
};

// The walk of LIST_foreach reads the flags while other threads change them.
std::atomic_ref<std::uint32_t> flagsof(LIST* list) {
    return std::atomic_ref<std::uint32_t>(list->flags);
}

void changed(LIST* list) {
    flagsof(list).fetch_or(LIST_CHANGED);
}

std::int32_t removeunlocked(LIST* list, LISTNODE* node) {
    if (!node || !list->head)
        return 0;
    LISTNODE* prev = nullptr;
    // Trails prev because a node has no back link; a node that is not in this list changes nothing
    // and yields 0.
    for (LISTNODE* n = list->head; n; prev = n, n = n->next) {
        if (n != node)
            continue;
        if (prev)
            prev->next = n->next;
        else
            list->head = n->next;
        if (list->tail == n)
            list->tail = prev;
        n->next = nullptr;
        --list->count;
        changed(list);
        return 1;
    }
    return 0;
}

} // namespace

void LIST_init(LIST* list, ListKeyFn key, std::uint32_t userdata) {
    setup(list, key, userdata);
    CRITSEC_init(&list->ownlock);
    list->lock = &list->ownlock;
    list->flags = LIST_OWNSLOCK;
}

void LIST_initshared(LIST* list, ListKeyFn key, std::uint32_t userdata, LIST* other) {
    setup(list, key, userdata);
    // Points at the lock of the owning list, which must therefore outlive this one and not move;
    // locking either list locks both.
    list->lock = other->lock;
    list->flags = 0;
}

void LIST_delete(LIST* list) {
    if (list->flags & LIST_OWNSLOCK) {
        CRITSEC_delete(&list->ownlock);
        // With the bit cleared, a second LIST_delete does nothing; nodes still linked are left as
        // they are.
        flagsof(list).fetch_and(~std::uint32_t(LIST_OWNSLOCK));
    }
}

void LIST_pushfront(LIST* list, LISTNODE* node) {
    if (!node)
        return;
    Locked l(list);
    node->next = list->head;
    list->head = node;
    if (!list->tail)
        list->tail = node;
    ++list->count;
    changed(list);
}

void LIST_pushback(LIST* list, LISTNODE* node) {
    if (!node)
        return;
    Locked l(list);
    node->next = nullptr;
    if (list->tail)
        list->tail->next = node;
    else
        list->head = node;
    list->tail = node;
    ++list->count;
    changed(list);
}

LISTNODE* LIST_popfront(LIST* list) {
    Locked l(list);
    changed(list);
    LISTNODE* node = list->head;
    if (!node)
        return nullptr;
    list->head = node->next;
    if (!list->head)
        list->tail = nullptr;
    node->next = nullptr;
    --list->count;
    return node;
}

LISTNODE* LIST_popback(LIST* list) {
    Locked l(list);
    changed(list);
    LISTNODE* node = list->tail;
    if (!node)
        return nullptr;
    LISTNODE* prev = nullptr;
    // Finding the node before the tail takes a walk from the head, so the cost grows with the
    // count.
    for (LISTNODE* n = list->head; n != node; n = n->next)
        prev = n;
    if (prev)
        prev->next = nullptr;
    else
        list->head = nullptr;
    list->tail = prev;
    --list->count;
    return node;
}

void LIST_insertbykey(LIST* list, LISTNODE* node) {
    if (!node)
        return;
    Locked l(list);
    std::uint32_t key = list->key(node, list->userdata);
    LISTNODE* prev = nullptr;
    LISTNODE* n = list->head;
    // With keys 10, 20, 30 and a new 20, the walk passes 10 and stops at the old 20, giving 10,
    // new 20, old 20, 30.
    while (n && list->key(n, list->userdata) < key) {
        prev = n;
        n = n->next;
    }
    node->next = n;
    if (prev)
        prev->next = node;
    else
        list->head = node;
    if (!n)
        list->tail = node;
    ++list->count;
    changed(list);
}

std::int32_t LIST_remove(LIST* list, LISTNODE* node) {
    return removeunlocked(list, node);
}

std::int32_t LIST_removelocked(LIST* list, LISTNODE* node) {
    Locked l(list);
    return removeunlocked(list, node);
}

LISTNODE* LIST_find(LIST* list, ListPredFn predicate, void* data) {
    Locked l(list);
    for (LISTNODE* n = list->head; n; n = n->next)
        if (!predicate || predicate(n, data))
            return n;
    return nullptr;
}

LISTNODE* LIST_findremove(LIST* list, ListPredFn predicate, void* data) {
    Locked l(list);
    for (LISTNODE* n = list->head; n; n = n->next) {
        if (!predicate || predicate(n, data)) {
            removeunlocked(list, n);
            return n;
        }
    }
    return nullptr;
}

std::int32_t LIST_foreach(LIST* list, ListPredFn fn, void* data) {
    std::uint32_t remembered;
    LISTNODE* n;
    {
        Locked l(list);
        // The earlier flag is set aside so that changes made before the walk do not stop it, and
        // is put back at the end.
        remembered = flagsof(list).fetch_and(~std::uint32_t(LIST_CHANGED));
        n = list->head;
    }
    std::int32_t visited = 0;
    bool stopped = false;
    while (n) {
        if (flagsof(list).load() & LIST_CHANGED) {
            stopped = true;
            break;
        }
        ++visited;
        // Read before the call because fn may remove n, which nulls its link; the walk would then
        // look finished instead of stopped.
        LISTNODE* next = n->next;
        if (!fn(n, data)) {
            // Leaves the flag set after a walk that fn ended, though no node moved. If fn returns
            // 0 on the third node, the result is 3.
            changed(list);
            stopped = true;
            break;
        }
        n = next;
    }
    {
        Locked l(list);
        flagsof(list).fetch_or(remembered & LIST_CHANGED);
    }
    return stopped ? visited : -1;
}

std::int32_t LIST_foreachlocked(LIST* list, ListPredFn fn, void* data) {
    // LIST_foreach enters the same lock again, so this needs a lock that its holder can re-enter.
    Locked l(list);
    return LIST_foreach(list, fn, data);
}

std::int32_t LIST_lock(LIST* list) {
    CRITSEC_enter(list->lock);
    return 0;
}

void LIST_unlock(LIST* list) {
    CRITSEC_leave(list->lock);
}
