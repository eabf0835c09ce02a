/*
 * Keeps an insertion-ordered, doubly linked list of text values, found by a linear walk over the
 * hashes of their keys. The key text is not stored, so two keys with equal hashes count as one.
 * Integers go in as decimal text and are parsed back on reading. Nodes and value copies are
 * separate allocations, and Clear frees both before it resets the list.
 */
#include "lib/tdb/kvlist.h"

#include "lib/platform/memory/mem.h"
#include "lib/platform/text/fehash.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
const char kTag[] = "CKeyValueList";
}

void CKeyValueList::Init() {
    count_ = 0;
    first_ = last_ = nullptr;
}

const CKeyValueList::Node* CKeyValueList::find(std::uint32_t hash) const {
    for (const Node* n = first_; n; n = n->next)
        if (n->hash == hash)
            return n;
    return nullptr;
}

void CKeyValueList::SetString(const char* key, const char* value) {
    if (!key)
        return;
    const std::uint32_t hash = FEHashUpper(key);
    if (find(hash))
        return;
    // The value is copied before the node is made, so a failed allocation at either step leaves
    // the list as it was.
    char* copy = nullptr;
    if (value && *value) {
        const std::size_t n = std::strlen(value) + 1;
        copy = static_cast<char*>(MEM_alloc(kTag, n, 0));
        if (!copy)
            return;
        std::memcpy(copy, value, n);
    }
    auto* node = static_cast<Node*>(MEM_alloc(kTag, sizeof(Node), 0));
    if (!node) {
        if (copy)
            MEM_freebuffer(copy);
        return;
    }
    *node = Node{nullptr, last_, hash, copy};
    if (last_)
        last_->next = node;
    else
        first_ = node;
    last_ = node;
    ++count_;
}

void CKeyValueList::SetInt(const char* key, int value) {
    // Room for the longest 32-bit value: -2147483648 takes 12 bytes with its terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    SetString(key, text);
}

bool CKeyValueList::GetInt(const char* key, int* out) const {
    if (!key || !out)
        return false;
    const Node* n = find(FEHashUpper(key));
    if (!n || !n->value)
        return false;
    *out = static_cast<int>(std::strtol(n->value, nullptr, 10));
    return true;
}

void CKeyValueList::Clear() {
    Node* n = first_;
    while (n) {
        Node* next = n->next;
        if (n->value)
            MEM_freebuffer(n->value);
        MEM_freebuffer(n);
        n = next;
    }
    Init();
}
