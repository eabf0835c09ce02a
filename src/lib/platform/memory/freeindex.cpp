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

void FreeIndex::setleft(Node p, Node c) {
    nodes_[p].left = c;
    if (c)
        nodes_[c].parent = p;
}

void FreeIndex::setright(Node p, Node c) {
    nodes_[p].right = c;
    if (c)
        nodes_[c].parent = p;
}

void FreeIndex::replace(Node n, Node c) {
    const Node p = nodes_[n].parent;
    if (!p)
        root_ = c;
    else if (nodes_[p].left == n)
        nodes_[p].left = c;
    else
        nodes_[p].right = c;
    if (c)
        nodes_[c].parent = p;
}

void FreeIndex::pullup(Node n) {
    for (; n; n = nodes_[n].parent) {
        const std::int32_t before = nodes_[n].max;
        pull(n);
        if (nodes_[n].max == before)
            break; // the ancestors' maxima cannot change either
    }
}

void FreeIndex::split(Node t, std::uint32_t addr, Node& lo, Node& hi) {
    if (!t) {
        lo = hi = 0;
        return;
    }
    Node l, h;
    if (nodes_[t].addr < addr) {
        split(nodes_[t].right, addr, l, h);
        setright(t, l);
        lo = t;
        hi = h;
    } else {
        split(nodes_[t].left, addr, l, h);
        setleft(t, h);
        lo = l;
        hi = t;
    }
    pull(t);
}

FreeIndex::Node FreeIndex::merge(Node a, Node b) {
    if (!a || !b)
        return a ? a : b;
    if (nodes_[a].prio >= nodes_[b].prio) {
        setright(a, merge(nodes_[a].right, b));
        pull(a);
        return a;
    }
    setleft(b, merge(a, nodes_[b].left));
    pull(b);
    return b;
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
    nodes_[n] = {addr, size, size, priority(addr), 0, 0, 0};
    // Descend while the path's priorities are higher, then split the rest
    // under the new node.
    const std::uint32_t p = nodes_[n].prio;
    Node parent = 0;
    Node t = root_;
    while (t && nodes_[t].prio > p) {
        parent = t;
        t = addr < nodes_[t].addr ? nodes_[t].left : nodes_[t].right;
    }
    Node lo, hi;
    split(t, addr, lo, hi);
    setleft(n, lo);
    setright(n, hi);
    pull(n);
    nodes_[n].parent = parent;
    if (!parent)
        root_ = n;
    else if (addr < nodes_[parent].addr)
        nodes_[parent].left = n;
    else
        nodes_[parent].right = n;
    for (Node a = parent; a && nodes_[a].max < size; a = nodes_[a].parent)
        nodes_[a].max = size;
    ++count_;
    bytes_ += size;
    return n;
}

void FreeIndex::erase(Node n) {
    const Node parent = nodes_[n].parent;
    replace(n, merge(nodes_[n].left, nodes_[n].right));
    pullup(parent);
    --count_;
    bytes_ -= nodes_[n].size;
    nodes_[n] = {};
    spare_.push_back(n);
}

void FreeIndex::update(Node n, std::uint32_t addr, std::int32_t size) {
    bytes_ += std::int64_t{size} - nodes_[n].size;
    // The priority stays with the node: the heap order only needs it fixed.
    nodes_[n].addr = addr;
    nodes_[n].size = size;
    pullup(n);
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

bool FreeIndex::validnode(Node n, Node parent, std::uint32_t lo, std::uint32_t hi,
                          std::uint32_t prio) const {
    if (!n)
        return true;
    const Entry& e = nodes_[n];
    if (e.parent != parent || e.addr < lo || e.addr > hi || e.prio > prio)
        return false;
    std::int32_t m = e.size;
    if (e.left)
        m = std::max(m, nodes_[e.left].max);
    if (e.right)
        m = std::max(m, nodes_[e.right].max);
    if (m != e.max)
        return false;
    return (!e.left || (e.addr > 0 && validnode(e.left, n, lo, e.addr - 1, e.prio))) &&
           (!e.right || (e.addr < 0xFFFFFFFFu && validnode(e.right, n, e.addr + 1, hi, e.prio)));
}

bool FreeIndex::valid() const {
    std::int32_t n = 0;
    std::int64_t b = 0;
    each([&](std::uint32_t, std::int32_t size) {
        ++n;
        b += size;
    });
    return n == count_ && b == bytes_ && validnode(root_, 0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu);
}
