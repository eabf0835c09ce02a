#include "lib/platform/memory/freeindex.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

FreeIndex::~FreeIndex() {
    clear();
    for (Run* r : spare_)
        delete r;
}

void FreeIndex::clear() {
    hintaddr_ = 0;
    for (Run* r : runs_)
        delete r;
    runs_.clear();
    first_.clear();
    max_.clear();
    count_ = 0;
    bytes_ = 0;
}

FreeIndex::Run* FreeIndex::newrun() {
    if (spare_.empty())
        return new Run;
    Run* r = spare_.back();
    spare_.pop_back();
    r->count = 0;
    return r;
}

void FreeIndex::droprun(std::size_t run) {
    const auto off = static_cast<std::ptrdiff_t>(run);
    spare_.push_back(runs_[run]);
    runs_.erase(runs_.begin() + off);
    first_.erase(first_.begin() + off);
    max_.erase(max_.begin() + off);
}

// Both searches are branch-free: the heap's frees come in no order a branch
// predictor could learn, and each mispredicted halving costs more than it saves.
std::size_t FreeIndex::runof(std::uint32_t addr) const {
    // The last run whose first address is at most addr (run 0 when none is).
    const std::uint32_t* base = first_.data();
    std::size_t n = first_.size();
    if (n == 0)
        return 0;
    while (n > 1) {
        const std::size_t half = n / 2;
        base = base[half] <= addr ? base + half : base;
        n -= half;
    }
    return static_cast<std::size_t>(base - first_.data());
}

int FreeIndex::place(const Run& r, std::uint32_t addr) {
    // The first entry at or above addr (count when none is).
    int lo = 0;
    int n = r.count;
    while (n > 0) {
        const int half = n / 2;
        const bool below = r.addr[lo + half] < addr;
        lo = below ? lo + half + 1 : lo;
        n = below ? n - half - 1 : half;
    }
    return lo;
}

void FreeIndex::locate(std::uint32_t addr, std::size_t* run, int* at) const {
    if (hintaddr_ && hintaddr_ == addr) {
        *run = hintrun_;
        *at = hintat_;
        return;
    }
    *run = runof(addr);
    *at = place(*runs_[*run], addr);
}

void FreeIndex::remax(std::size_t run) {
    const Run& r = *runs_[run];
    std::int32_t m = 0;
    for (int i = 0; i < r.count; ++i)
        m = std::max(m, r.size[i]);
    max_[run] = m;
}

void FreeIndex::insert(std::uint32_t addr, std::int32_t size) {
    hintaddr_ = 0;
    if (runs_.empty()) {
        runs_.push_back(newrun());
        first_.push_back(addr);
        max_.push_back(0);
    }
    std::size_t c = runof(addr);
    if (runs_[c]->count == kRun) {
        // Split the full run in halves.
        Run* b = newrun();
        runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(c) + 1, b);
        Run& a = *runs_[c];
        b->count = kRun / 2;
        a.count = kRun - b->count;
        const auto moved = static_cast<std::size_t>(b->count);
        std::memcpy(b->addr, a.addr + a.count, sizeof(std::uint32_t) * moved);
        std::memcpy(b->size, a.size + a.count, sizeof(std::int32_t) * moved);
        first_.insert(first_.begin() + static_cast<std::ptrdiff_t>(c) + 1, b->addr[0]);
        max_.insert(max_.begin() + static_cast<std::ptrdiff_t>(c) + 1, 0);
        remax(c);
        remax(c + 1);
        if (addr >= first_[c + 1])
            ++c;
    }
    Run& r = *runs_[c];
    const int at = place(r, addr);
    const auto tail = static_cast<std::size_t>(r.count - at);
    std::memmove(r.addr + at + 1, r.addr + at, sizeof(std::uint32_t) * tail);
    std::memmove(r.size + at + 1, r.size + at, sizeof(std::int32_t) * tail);
    r.addr[at] = addr;
    r.size[at] = size;
    ++r.count;
    if (at == 0)
        first_[c] = addr;
    max_[c] = std::max(max_[c], size);
    ++count_;
    bytes_ += size;
}

void FreeIndex::erase(std::uint32_t addr) {
    std::size_t c;
    int at;
    locate(addr, &c, &at);
    hintaddr_ = 0;
    Run& r = *runs_[c];
    const std::int32_t size = r.size[at];
    const auto tail = static_cast<std::size_t>(r.count - at - 1);
    std::memmove(r.addr + at, r.addr + at + 1, sizeof(std::uint32_t) * tail);
    std::memmove(r.size + at, r.size + at + 1, sizeof(std::int32_t) * tail);
    --r.count;
    --count_;
    bytes_ -= size;
    if (r.count == 0) {
        droprun(c);
        return;
    }
    if (at == 0)
        first_[c] = r.addr[0];
    if (size == max_[c])
        remax(c);
}

void FreeIndex::update(std::uint32_t addr, std::uint32_t newaddr, std::int32_t size) {
    std::size_t c;
    int at;
    locate(addr, &c, &at);
    hintaddr_ = 0;
    Run& r = *runs_[c];
    const std::int32_t old = r.size[at];
    r.addr[at] = newaddr;
    r.size[at] = size;
    bytes_ += std::int64_t{size} - old;
    if (at == 0)
        first_[c] = newaddr;
    if (size >= max_[c])
        max_[c] = size;
    else if (old == max_[c])
        remax(c);
}

namespace {
// Whether any of the eight maxima from m on reaches size, without branches.
// Left to itself the compiler makes a chain of scalar maxima of the loop.
inline bool anyfits(const std::int32_t* m, std::int32_t size) {
#if defined(__SSE2__)
    const __m128i want = _mm_set1_epi32(size);
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + 4));
    const __m128i below = _mm_and_si128(_mm_cmplt_epi32(a, want), _mm_cmplt_epi32(b, want));
    return _mm_movemask_epi8(below) != 0xFFFF;
#else
    int hit = 0;
    for (int i = 0; i < 8; ++i)
        hit |= m[i] >= size;
    return hit != 0;
#endif
}
} // namespace

std::uint32_t FreeIndex::fit(std::int64_t size, bool fromtop) const {
    const std::size_t n = max_.size();
    if (size > 0x7FFFFFFF)
        return 0;
    const auto want = static_cast<std::int32_t>(size);
    const std::int32_t* m = max_.data();
    const auto found = [&](std::size_t c, int j) {
        hintaddr_ = runs_[c]->addr[j];
        hintrun_ = c;
        hintat_ = j;
        return hintaddr_;
    };
    const auto search = [&](std::size_t c) -> std::uint32_t {
        const Run& r = *runs_[c];
        if (fromtop) {
            for (int j = r.count - 1; j >= 0; --j)
                if (r.size[j] >= want)
                    return found(c, j);
            return 0;
        }
        int j = 0;
        while (j + 8 <= r.count && !anyfits(r.size + j, want))
            j += 8;
        for (; j < r.count; ++j)
            if (r.size[j] >= want)
                return found(c, j);
        return 0;
    };
    if (!fromtop) {
        std::size_t c = 0;
        // Eight runs at a time until a block of them holds a fit.
        while (c + 8 <= n && !anyfits(m + c, want))
            c += 8;
        for (; c < n; ++c)
            if (m[c] >= want)
                return search(c);
        return 0;
    }
    std::size_t c = n;
    while (c >= 8 && !anyfits(m + c - 8, want))
        c -= 8;
    while (c > 0) {
        --c;
        if (m[c] >= want)
            return search(c);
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
        const Run& r = *runs_[c];
        if (r.count <= 0 || r.count > kRun || first_[c] != r.addr[0])
            return false;
        std::int32_t m = 0;
        for (int i = 0; i < r.count; ++i) {
            if (any && r.addr[i] <= last)
                return false;
            any = true;
            last = r.addr[i];
            m = std::max(m, r.size[i]);
            ++n;
            b += r.size[i];
        }
        if (m != max_[c])
            return false;
    }
    return n == count_ && b == bytes_;
}
