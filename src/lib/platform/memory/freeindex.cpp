#include "lib/platform/memory/freeindex.h"

#include <algorithm>
#include <cstring>

void FreeIndex::clear() {
    runs_.clear();
    first_.clear();
    max_.clear();
    count_ = 0;
    bytes_ = 0;
}

std::size_t FreeIndex::runof(std::uint32_t addr) const {
    const auto it = std::upper_bound(first_.begin(), first_.end(), addr);
    return it == first_.begin() ? 0 : static_cast<std::size_t>(it - first_.begin() - 1);
}

int FreeIndex::place(const Run& r, std::uint32_t addr) {
    int lo = 0, hi = r.count;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (r.e[mid].addr < addr)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

void FreeIndex::remax(std::size_t run) {
    const Run& r = runs_[run];
    std::int32_t m = 0;
    for (int i = 0; i < r.count; ++i)
        m = std::max(m, r.e[i].size);
    max_[run] = m;
}

void FreeIndex::insert(std::uint32_t addr, std::int32_t size) {
    if (runs_.empty()) {
        runs_.emplace_back();
        first_.push_back(addr);
        max_.push_back(0);
    }
    std::size_t c = runof(addr);
    if (runs_[c].count == kRun) {
        // Split the full run in halves.
        runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(c) + 1, Run{});
        Run& a = runs_[c];
        Run& b = runs_[c + 1];
        b.count = kRun / 2;
        a.count = kRun - b.count;
        std::memcpy(b.e, a.e + a.count, sizeof(Entry) * static_cast<std::size_t>(b.count));
        first_.insert(first_.begin() + static_cast<std::ptrdiff_t>(c) + 1, b.e[0].addr);
        max_.insert(max_.begin() + static_cast<std::ptrdiff_t>(c) + 1, 0);
        remax(c);
        remax(c + 1);
        if (addr >= first_[c + 1])
            ++c;
    }
    Run& r = runs_[c];
    const int at = place(r, addr);
    std::memmove(r.e + at + 1, r.e + at, sizeof(Entry) * static_cast<std::size_t>(r.count - at));
    r.e[at] = {addr, size};
    ++r.count;
    if (at == 0)
        first_[c] = addr;
    max_[c] = std::max(max_[c], size);
    ++count_;
    bytes_ += size;
}

void FreeIndex::erase(std::uint32_t addr) {
    const std::size_t c = runof(addr);
    Run& r = runs_[c];
    const int at = place(r, addr);
    const std::int32_t size = r.e[at].size;
    std::memmove(r.e + at, r.e + at + 1,
                 sizeof(Entry) * static_cast<std::size_t>(r.count - at - 1));
    --r.count;
    --count_;
    bytes_ -= size;
    if (r.count == 0) {
        const auto off = static_cast<std::ptrdiff_t>(c);
        runs_.erase(runs_.begin() + off);
        first_.erase(first_.begin() + off);
        max_.erase(max_.begin() + off);
        return;
    }
    if (at == 0)
        first_[c] = r.e[0].addr;
    if (size == max_[c])
        remax(c);
}

void FreeIndex::update(std::uint32_t addr, std::uint32_t newaddr, std::int32_t size) {
    const std::size_t c = runof(addr);
    Run& r = runs_[c];
    const int at = place(r, addr);
    const std::int32_t old = r.e[at].size;
    r.e[at] = {newaddr, size};
    bytes_ += std::int64_t{size} - old;
    if (at == 0)
        first_[c] = newaddr;
    if (size >= max_[c])
        max_[c] = size;
    else if (old == max_[c])
        remax(c);
}

std::uint32_t FreeIndex::fit(std::int64_t size, bool fromtop) const {
    const std::size_t n = max_.size();
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t c = fromtop ? n - 1 - k : k;
        if (max_[c] < size)
            continue;
        const Run& r = runs_[c];
        for (int j = 0; j < r.count; ++j) {
            const Entry& e = r.e[fromtop ? r.count - 1 - j : j];
            if (e.size >= size)
                return e.addr;
        }
    }
    return 0;
}

std::int32_t FreeIndex::largest() const {
    std::int32_t m = 0;
    for (std::int32_t v : max_)
        m = std::max(m, v);
    return m;
}

bool FreeIndex::valid() const {
    if (first_.size() != runs_.size() || max_.size() != runs_.size())
        return false;
    std::int32_t n = 0;
    std::int64_t b = 0;
    bool any = false;
    std::uint32_t last = 0;
    for (std::size_t c = 0; c < runs_.size(); ++c) {
        const Run& r = runs_[c];
        if (r.count <= 0 || r.count > kRun || first_[c] != r.e[0].addr)
            return false;
        std::int32_t m = 0;
        for (int i = 0; i < r.count; ++i) {
            if (any && r.e[i].addr <= last)
                return false;
            any = true;
            last = r.e[i].addr;
            m = std::max(m, r.e[i].size);
            ++n;
            b += r.e[i].size;
        }
        if (m != max_[c])
            return false;
    }
    return n == count_ && b == bytes_;
}
