#include "lib/platform/memory/freeindex.h"

#include <algorithm>

namespace {
// Priorities from the address a node is created at: the tree's shape depends
// only on the heap's history, so a heap behaves the same on every run.
std::uint32_t priority(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}
} // namespace

void FreeIndex::clear() {
    nodes_.assign(1, Entry{});
    spare_.clear();
    root_ = 0;
    count_ = 0;
    bytes_ = 0;
}

void FreeIndex::pull(Node n) {
    Entry& e = nodes_[n];
    std::int32_t m = e.size;
    if (e.left)
        m = std::max(m, nodes_[e.left].max);
    if (e.right)
        m = std::max(m, nodes_[e.right].max);
    e.max = m;
}

void FreeIndex::split(Node t, std::uint32_t addr, Node& lo, Node& hi) {
    if (!t) {
        lo = hi = 0;
        return;
    }
    if (nodes_[t].addr < addr) {
        split(nodes_[t].right, addr, nodes_[t].right, hi);
        lo = t;
    } else {
        split(nodes_[t].left, addr, lo, nodes_[t].left);
        hi = t;
    }
    pull(t);
}

FreeIndex::Node FreeIndex::merge(Node a, Node b) {
    if (!a || !b)
        return a ? a : b;
    if (nodes_[a].prio >= nodes_[b].prio) {
        nodes_[a].right = merge(nodes_[a].right, b);
        pull(a);
        return a;
    }
    nodes_[b].left = merge(a, nodes_[b].left);
    pull(b);
    return b;
}

int FreeIndex::pathto(std::uint32_t addr, Node* path, Node*& link) {
    link = &root_;
    int depth = 0;
    while (*link && nodes_[*link].addr != addr) {
        if (depth == kMaxPath)
            return -1;
        path[depth++] = *link;
        link = addr < nodes_[*link].addr ? &nodes_[*link].left : &nodes_[*link].right;
    }
    return depth;
}

void FreeIndex::pullpath(const Node* path, int depth, std::uint32_t addr) {
    if (depth < 0) {
        // Deeper than a treap of this size gets in practice: refresh the
        // whole key path from the bottom up.
        std::vector<Node> deep;
        for (Node t = root_; t; t = addr < nodes_[t].addr ? nodes_[t].left : nodes_[t].right)
            deep.push_back(t);
        for (auto it = deep.rbegin(); it != deep.rend(); ++it)
            pull(*it);
        return;
    }
    for (int i = depth - 1; i >= 0; --i) {
        const std::int32_t before = nodes_[path[i]].max;
        pull(path[i]);
        if (nodes_[path[i]].max == before)
            break; // the ancestors' maxima cannot change either
    }
}

FreeIndex::Node FreeIndex::insert(std::uint32_t addr, std::int32_t size) {
    Node n;
    if (!spare_.empty()) {
        n = spare_.back();
        spare_.pop_back();
    } else {
        n = static_cast<Node>(nodes_.size());
        nodes_.push_back({});
    }
    nodes_[n] = {addr, size, size, priority(addr), 0, 0};
    // Descend while the path's priorities are higher, then split the rest
    // under the new node.
    Node path[kMaxPath];
    int depth = 0;
    Node* link = &root_;
    const std::uint32_t p = nodes_[n].prio;
    while (*link && nodes_[*link].prio > p) {
        if (depth == kMaxPath) {
            depth = -1;
            while (*link && nodes_[*link].prio > p)
                link = addr < nodes_[*link].addr ? &nodes_[*link].left : &nodes_[*link].right;
            break;
        }
        path[depth++] = *link;
        link = addr < nodes_[*link].addr ? &nodes_[*link].left : &nodes_[*link].right;
    }
    split(*link, addr, nodes_[n].left, nodes_[n].right);
    pull(n);
    *link = n;
    pullpath(path, depth, addr);
    ++count_;
    bytes_ += size;
    return n;
}

void FreeIndex::erase(Node n) {
    const std::uint32_t addr = nodes_[n].addr;
    Node path[kMaxPath];
    Node* link;
    const int depth = pathto(addr, path, link);
    *link = merge(nodes_[n].left, nodes_[n].right);
    pullpath(path, depth, addr);
    --count_;
    bytes_ -= nodes_[n].size;
    nodes_[n] = {};
    spare_.push_back(n);
}

void FreeIndex::update(Node n, std::uint32_t addr, std::int32_t size) {
    Node path[kMaxPath];
    Node* link;
    const int depth = pathto(nodes_[n].addr, path, link);
    bytes_ += std::int64_t{size} - nodes_[n].size;
    // The priority stays with the node: it only has to be fixed per node.
    nodes_[n].addr = addr;
    nodes_[n].size = size;
    const std::int32_t before = nodes_[n].max;
    pull(n);
    if (nodes_[n].max != before)
        pullpath(path, depth, addr);
}

std::uint32_t FreeIndex::fit(std::int64_t size, bool fromtop) const {
    Node t = root_;
    if (!t || nodes_[t].max < size)
        return 0;
    for (;;) {
        const Entry& e = nodes_[t];
        const Node near = fromtop ? e.right : e.left;
        const Node far = fromtop ? e.left : e.right;
        if (near && nodes_[near].max >= size)
            t = near;
        else if (e.size >= size)
            return e.addr;
        else
            t = far; // the subtree maximum promises a fit there
    }
}

bool FreeIndex::validnode(Node n, std::uint32_t lo, std::uint32_t hi, std::uint32_t prio) const {
    if (!n)
        return true;
    const Entry& e = nodes_[n];
    if (e.addr < lo || e.addr > hi || e.prio > prio)
        return false;
    std::int32_t m = e.size;
    if (e.left)
        m = std::max(m, nodes_[e.left].max);
    if (e.right)
        m = std::max(m, nodes_[e.right].max);
    if (m != e.max)
        return false;
    return (!e.left || (e.addr > 0 && validnode(e.left, lo, e.addr - 1, e.prio))) &&
           (!e.right || (e.addr < 0xFFFFFFFFu && validnode(e.right, e.addr + 1, hi, e.prio)));
}

bool FreeIndex::valid() const {
    std::int32_t n = 0;
    std::int64_t b = 0;
    each([&](std::uint32_t, std::int32_t size) {
        ++n;
        b += size;
    });
    return n == count_ && b == bytes_ && validnode(root_, 0, 0xFFFFFFFFu, 0xFFFFFFFFu);
}
