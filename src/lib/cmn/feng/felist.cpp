/*
 * Provides owned text copies, named nodes, a doubly linked list and a growable 16-bit string. The
 * links live inside the nodes, so a node can be in one list at a time, and a null link marks an
 * end of the list. A list owns its nodes: destroying it takes them out one by one and calls
 * Release on each.
 */
#include "lib/cmn/feng/felist.h"

#include <cstring>

// The caller owns the copy and frees it with FENG_Free. Null stays null.
char* FENG_StrDup(const char* text) {
    if (!text)
        return nullptr;
    const std::size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(FENG_ALLOC(n));
    std::memcpy(copy, text, n);
    return copy;
}

// Differs from null on purpose, because a null link means the first or last node of a list.
FENode* FENG_Unlinked() {
    return reinterpret_cast<FENode*>(std::uintptr_t(0xABADCAFEu));
}

FENode::FENode() : next(FENG_Unlinked()), prev(FENG_Unlinked()) {}

FENode::~FENode() = default;

void FENode::Release() {
    delete this;
}

FENamedNode::~FENamedNode() {
    FENG_Free(name);
}

// The old name is freed before the copy is made, so the text must not point into it.
void FENamedNode::SetName(const char* text) {
    FENG_Free(name);
    name = FENG_StrDup(text);
    nameHash = FEHashUpper(name);
}

// Neither text may be null. Bytes are compared unsigned, so those above 127 sort after the ASCII
// ones.
int FEStrICmp(const char* a, const char* b) {
    const auto* x = reinterpret_cast<const unsigned char*>(a);
    const auto* y = reinterpret_cast<const unsigned char*>(b);
    for (;; ++x, ++y) {
        int c = *x, d = *y;
        if (c >= 'a' && c <= 'z')
            c -= 32;
        if (d >= 'a' && d <= 'z')
            d -= 32;
        if (c != d)
            return c - d;
        if (c == 0)
            return 0;
    }
}

FEList::~FEList() {
    DeleteAll();
}

// A null `after` inserts at the head. AddTail on an empty list arrives this way, as its tail is
// null, and both ends are then set. The node must not be in a list already.
FENode* FEList::AddAfter(FENode* after, FENode* node) {
    if (!node)
        return nullptr;
    if (!after) {
        node->prev = nullptr;
        node->next = head;
        if (head)
            head->prev = node;
        else
            tail = node;
        head = node;
    } else {
        node->prev = after;
        node->next = after->next;
        if (after->next)
            after->next->prev = node;
        else
            tail = node;
        after->next = node;
    }
    ++count;
    return node;
}

// The node must belong to this list, which is not checked; RemoveIfPresent looks first.
FENode* FEList::Remove(FENode* node) {
    if (!node)
        return nullptr;
    if (node->prev)
        node->prev->next = node->next;
    else
        head = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        tail = node->prev;
    node->next = FENG_Unlinked();
    node->prev = FENG_Unlinked();
    --count;
    return node;
}

FENode* FEList::PopHead() {
    return head ? Remove(head) : nullptr;
}

// An index past the end gives null.
FENode* FEList::GetAt(std::uint32_t index) const {
    FENode* n = head;
    while (n && index--)
        n = n->next;
    return n;
}

bool FEList::Contains(const FENode* node) const {
    for (FENode* n = head; n; n = n->next)
        if (n == node)
            return true;
    return false;
}

bool FEList::RemoveIfPresent(FENode* node) {
    if (!node || !Contains(node))
        return false;
    Remove(node);
    return true;
}

void FEList::DeleteAll() {
    // Each node is unlinked before its Release, so the list is consistent while the node's
    // destructor runs.
    while (FENode* n = PopHead())
        n->Release();
}

// The nodes from `first` on must be named nodes, as the cast is unchecked. A null text finds the
// first node without a name. The hash rules out most nodes cheaply; the text comparison settles
// equal hashes.
FENamedNode* FEList::FindByName(const char* text, FENode* first) const {
    const std::uint32_t hash = FEHashUpper(text);
    for (FENode* n = first; n; n = n->next) {
        auto* named = static_cast<FENamedNode*>(n);
        if (!named->name) {
            if (!text)
                return named;
        } else if (text && named->nameHash == hash && FEStrICmp(named->name, text) == 0) {
            return named;
        }
    }
    return nullptr;
}

namespace {

template <typename C> std::uint32_t length_of(const C* text) {
    std::uint32_t n = 0;
    while (text[n])
        ++n;
    return n;
}

} // namespace

FEWideString::FEWideString(const FEWideString& other) {
    *this = other;
}

FEWideString& FEWideString::operator=(const FEWideString& other) {
    // Without this test the text would be freed before it is copied.
    if (this == &other)
        return *this;
    FENG_Free(text);
    text = nullptr;
    capacity = 0;
    if (other.text) {
        const std::uint32_t n = other.Length();
        text = static_cast<char16_t*>(FENG_ALLOC(2 * std::size_t(n) + 2));
        std::memcpy(text, other.text, 2 * std::size_t(n) + 2);
        capacity = n;
    }
    return *this;
}

FEWideString::~FEWideString() {
    FENG_Free(text);
}

std::uint32_t FEWideString::Length() const {
    return text ? length_of(text) : 0;
}

// Does nothing unless n exceeds the current length, so text is never cut. Reserve(4) allocates 10
// bytes: four characters and the terminator.
void FEWideString::Reserve(std::uint32_t n) {
    const std::uint32_t len = Length();
    if (n <= len)
        return;
    auto* fresh = static_cast<char16_t*>(FENG_ALLOC(2 * std::size_t(n) + 2));
    if (text)
        std::memcpy(fresh, text, 2 * std::size_t(len) + 2);
    else
        fresh[0] = 0;
    FENG_Free(text);
    text = fresh;
    capacity = n;
}

// A null source leaves the old text in place.
void FEWideString::Assign(const char16_t* from) {
    if (!from)
        return;
    const std::uint32_t n = length_of(from);
    if (n + 1 > capacity || !text)
        Reserve(n + 1);
    std::memcpy(text, from, 2 * std::size_t(n) + 2);
}

void FEWideString::Assign(const char* from) {
    if (!from)
        return;
    const std::uint32_t n = length_of(from);
    if (n + 1 > capacity || !text)
        Reserve(n + 1);
    // Going through unsigned char keeps a byte such as 0xE9 as 0x00E9 instead of sign-extending it
    // to 0xFFE9.
    for (std::uint32_t i = 0; i < n; ++i)
        text[i] = char16_t(static_cast<unsigned char>(from[i]));
    text[n] = 0;
}
