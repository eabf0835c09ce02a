// Lockable intrusive lists: singly linked through the node's first word, with
// their own lock, a count and a changed flag. Used as thread-safe queues and,
// ordered by a key function, as priority queues (smaller keys first).
#pragma once

#include "lib/platform/threads/critsec.h"

#include <cstdint>

// Any record whose first member is this link.
struct LISTNODE {
    LISTNODE* next; // null at the tail and when the node is in no list
};

using ListKeyFn = std::uint32_t (*)(LISTNODE* node, std::uint32_t userdata);
using ListPredFn = std::int32_t (*)(LISTNODE* node, void* data);

enum : std::uint32_t {
    LIST_CHANGED = 1, // set by every add or remove, and by a pop from an empty list
    LIST_OWNSLOCK = 2,
};

struct LIST {
    std::int32_t count;
    std::uint32_t flags;
    LISTNODE* head;
    LISTNODE* tail;
    ListKeyFn key; // default: the node's address (its low 32 bits)
    std::uint32_t userdata;
    CritSec* lock; // the list's own, or the one it shares
    CritSec ownlock;
};

void LIST_init(LIST* list, ListKeyFn key, std::uint32_t userdata);
void LIST_initshared(LIST* list, ListKeyFn key, std::uint32_t userdata, LIST* other);
void LIST_delete(LIST* list);
void LIST_pushfront(LIST* list, LISTNODE* node);
void LIST_pushback(LIST* list, LISTNODE* node);
LISTNODE* LIST_popfront(LIST* list);
LISTNODE* LIST_popback(LIST* list);
// Before the first node whose key is >= the node's key: among equal keys the newest comes first.
void LIST_insertbykey(LIST* list, LISTNODE* node);
std::int32_t LIST_remove(LIST* list, LISTNODE* node);
std::int32_t LIST_removelocked(LIST* list, LISTNODE* node);
LISTNODE* LIST_find(LIST* list, ListPredFn predicate, void* data);
LISTNODE* LIST_findremove(LIST* list, ListPredFn predicate, void* data);
// Calls fn on each node until it returns 0 or the list changes; returns the
// number of nodes visited when stopped early, -1 when all were visited.
std::int32_t LIST_foreach(LIST* list, ListPredFn fn, void* data);
std::int32_t LIST_foreachlocked(LIST* list, ListPredFn fn, void* data);
std::int32_t LIST_lock(LIST* list);
void LIST_unlock(LIST* list);
