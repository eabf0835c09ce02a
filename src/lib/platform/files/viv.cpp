/*
 * Answers questions about a big-file archive straight from its image in memory, without allocating
 * anything. layout() recognises the header and reduces the three formats to one set of field
 * widths and directory bounds, and walk() uses that to step through the entries. Name and index
 * lookups and the soundness check are built on these two. No state is kept between calls, so each
 * query parses the header again. Names from VIV_findentry and member pointers point into the
 * caller's image and last only as long as it does.
 */
#include "lib/platform/files/viv.h"

#include <algorithm>
#include <cstring>

namespace {

// headersize is what the header states and may exceed the image; end is clipped to the image and
// leaves out a trailer, so walk() must be bounded by end.
struct Layout {
    int type = 0;
    std::uint32_t headersize = 0;
    std::uint32_t count = 0;
    std::uint32_t first = 0; // first entry
    std::uint32_t end = 0;   // end of the directory inside the image
    int offsetwidth = 0;
    int sizewidth = 0;
    bool trailer = false;
};

struct Entry {
    std::uint32_t offset;
    std::uint32_t size;
    const char* name;
};

// Widths up to 8 fit the 64-bit result. The bytes 01 02 03 with width 3 give 0x010203.
std::uint64_t be(const std::uint8_t* p, int width) {
    std::uint64_t v = 0;
    for (int i = 0; i < width; ++i)
        v = (v << 8) | p[i];
    return v;
}

bool is_letter(std::uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_digit(std::uint8_t c) {
    return c >= '0' && c <= '9';
}
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// The loop stops at the shorter name's terminator, so the final test holds only when both names
// ended together: "ab" against "abc" compares 0 with 'c' and fails.
bool same_nocase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (lower(*a) != lower(*b))
            return false;
    return *a == *b;
}

// Type 3 marker with a field width outside the range: reported apart from
// "not an archive".
bool bad_width(const std::uint8_t* p, std::uint32_t n) {
    // 'F' belongs to type 2 and is not judged as a width. Other bytes are taken as a digit: '4'
    // gives 4, while '0', '9' and 'A' (65 - 48 = 17) are out of range.
    if (n < 4 || std::memcmp(p, "BIG", 3) != 0 || p[3] == 'F')
        return false;
    int width = p[3] - '0';
    return width < 1 || width > VIV_MAXFIELD;
}

bool trailer_at(const std::uint8_t* t) {
    return is_letter(t[0]) && is_digit(t[1]) && is_digit(t[2]) && is_digit(t[3]);
}

bool layout(const void* image, std::uint32_t n, Layout& l) {
    const auto* p = static_cast<const std::uint8_t*>(image);
    l = Layout{};
    if (!p)
        return false;
    if (n >= 6 && p[0] == 0xC0 && p[1] == 0xFB) {
        l.type = 1;
        // The stored number leaves out the first four bytes, so 00 20 here means a header size of
        // 36.
        l.headersize = static_cast<std::uint32_t>(be(p + 2, 2)) + 4;
        l.count = static_cast<std::uint32_t>(be(p + 4, 2));
        l.first = 6;
        l.offsetwidth = l.sizewidth = 3;
    } else if (n >= 16 && std::memcmp(p, "BIGF", 4) == 0) {
        // This test has to come before the type 3 one: bad_width() lets 'F' through, and it would
        // then be read as a field width of 22.
        l.type = 2;
        l.offsetwidth = l.sizewidth = 4;
    } else if (n >= 16 && std::memcmp(p, "BIG", 3) == 0 && !bad_width(p, n)) {
        l.type = 3;
        l.offsetwidth = p[3] - '0';
        // "BIG6" gives 6-byte offsets but 4-byte sizes, so its names start 10 bytes into each
        // entry.
        l.sizewidth = std::min(l.offsetwidth, 4);
    } else {
        return false;
    }
    if (l.type != 1) {
        l.count = static_cast<std::uint32_t>(be(p + 8, 4));
        l.headersize = static_cast<std::uint32_t>(be(p + 12, 4));
        l.first = 16;
    }
    l.end = l.headersize;
    // The size tests come first so that trailer_at() reads only inside the image and never
    // overlaps the fixed fields. A type 2 header needs at least 16 + 8 = 24 bytes to have a
    // trailer.
    if (l.headersize <= n && l.headersize >= l.first + VIV_TRAILERSIZE &&
        trailer_at(p + l.headersize - VIV_TRAILERSIZE)) {
        l.trailer = true;
        // Without this, walk() would take the trailer's bytes for another entry.
        l.end -= VIV_TRAILERSIZE;
    }
    l.end = std::min(l.end, n);
    return true;
}

// Calls f(index, entry) for each whole entry in directory order until f
// returns false. Returns the number of entries visited and tells whether the
// walk reached the end of the directory (rather than a cut-short entry).
template <class F>
std::uint32_t walk(const void* image, const Layout& l, F f, bool* complete = nullptr) {
    const auto* p = static_cast<const std::uint8_t*>(image);
    const std::uint32_t fields = static_cast<std::uint32_t>(l.offsetwidth + l.sizewidth);
    std::uint32_t pos = l.first, index = 0;
    if (complete)
        *complete = true;
    while (pos < l.end) {
        // The smallest entry is its two fields and a terminator. Testing this first also keeps the
        // length passed to memchr from wrapping.
        if (l.end - pos < fields + 1) {
            if (complete)
                *complete = false;
            break;
        }
        const std::uint8_t* name = p + pos + fields;
        // The search is bounded by the directory's end, so every name handed to f is terminated
        // inside the image.
        const void* nul = std::memchr(name, 0, l.end - pos - fields);
        if (!nul) {
            if (complete)
                *complete = false;
            break;
        }
        Entry e;
        e.offset = static_cast<std::uint32_t>(be(p + pos, l.offsetwidth));
        e.size = static_cast<std::uint32_t>(be(p + pos + l.offsetwidth, l.sizewidth));
        e.name = reinterpret_cast<const char*>(name);
        // The entry that stopped the walk is counted as visited, and complete stays true.
        if (!f(index, e))
            return index + 1;
        ++index;
        // With 4-byte fields, an entry at 16 named "a.b" has its terminator at 16 + 8 + 3 = 27, so
        // the next one starts at 28.
        pos = static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(nul) - p) + 1;
    }
    return index;
}

} // namespace

int VIV_type(const void* image, std::uint32_t size) {
    Layout l;
    return layout(image, size, l) ? l.type : 0;
}

std::uint32_t VIV_headersize(const void* image, std::uint32_t size) {
    Layout l;
    return layout(image, size, l) ? l.headersize : 0;
}

// Gives the count that the header states, not the number of entries found; VIV_problem() compares
// the two.
std::uint32_t VIV_entrycount(const void* image, std::uint32_t size) {
    Layout l;
    return layout(image, size, l) ? l.count : 0;
}

int VIV_trailer(const void* image, std::uint32_t size, int* version, std::uint32_t* number) {
    Layout l;
    if (!layout(image, size, l) || !l.trailer) {
        if (version)
            *version = 0;
        if (number)
            *number = 0;
        return 0;
    }
    // layout() sets trailer only when the whole header lies in the image, so these 8 bytes can be
    // read.
    const auto* t = static_cast<const std::uint8_t*>(image) + l.headersize - VIV_TRAILERSIZE;
    if (version)
        *version = (t[1] - '0') * 100 + (t[2] - '0') * 10 + (t[3] - '0');
    if (number)
        *number = static_cast<std::uint32_t>(be(t + 4, 4));
    return VIV_TRAILERSIZE;
}

int VIV_version(const void* image, std::uint32_t size) {
    int version = 0;
    VIV_trailer(image, size, &version, nullptr);
    return version;
}

const char* VIV_findentry(const void* image, std::uint32_t size, const char* name, int index,
                          std::uint32_t* offset, std::uint32_t* membersize) {
    Layout l;
    const char* found = nullptr;
    Entry hit{0, 0, nullptr};
    // A name takes precedence and index is then ignored. A negative index must not reach the walk,
    // where the cast would turn -1 into 4294967295.
    if (layout(image, size, l) && (name || index >= 0)) {
        walk(image, l, [&](std::uint32_t i, const Entry& e) {
            if (name ? same_nocase(e.name, name) : i == static_cast<std::uint32_t>(index)) {
                hit = e;
                found = e.name;
                return false;
            }
            return true;
        });
    }
    if (offset)
        *offset = hit.offset;
    if (membersize)
        *membersize = hit.size;
    return found;
}

std::uint32_t VIV_memberoffset(const void* image, std::uint32_t size, const char* name) {
    std::uint32_t offset = 0;
    if (name)
        VIV_findentry(image, size, name, 0, &offset, nullptr);
    return offset;
}

namespace {
const void* member_inside(const void* image, std::uint32_t size, std::uint32_t offset,
                          std::uint32_t length) {
    // The sum is made in 64 bits because 0xFFFFFFF0 + 0x20 would wrap to 0x10 in 32 bits and pass.
    if (offset == 0 || std::uint64_t(offset) + length > size)
        return nullptr;
    return static_cast<const std::uint8_t*>(image) + offset;
}
} // namespace

const void* VIV_memberdata(const void* image, std::uint32_t size, const char* name) {
    std::uint32_t offset = 0, length = 0;
    if (!name || !VIV_findentry(image, size, name, 0, &offset, &length))
        return nullptr;
    return member_inside(image, size, offset, length);
}

const void* VIV_memberbyindex(const void* image, std::uint32_t size, int index) {
    std::uint32_t offset = 0, length = 0;
    if (!VIV_findentry(image, size, nullptr, index, &offset, &length))
        return nullptr;
    return member_inside(image, size, offset, length);
}

const char* VIV_entryname(const void* image, std::uint32_t size, int index, char* out,
                          std::size_t outsize) {
    if (!out || outsize == 0)
        return nullptr;
    // Cleared before the lookup so that a missing entry leaves empty text.
    out[0] = '\0';
    const char* name = VIV_findentry(image, size, nullptr, index, nullptr, nullptr);
    if (!name)
        return nullptr;
    // One byte is kept for the terminator: "abcdef" with outsize 4 is cut to "abc".
    std::size_t n = std::min(std::strlen(name), outsize - 1);
    std::memcpy(out, name, n);
    out[n] = '\0';
    return out;
}

const char* VIV_problem(const void* image, std::uint32_t size, std::uint64_t filesize) {
    Layout l;
    if (!layout(image, size, l))
        return bad_width(static_cast<const std::uint8_t*>(image), size) ? "bad offset field width"
                                                                        : "not an archive";
    if (l.headersize < l.first)
        return "header size smaller than the header";
    // layout() clips the directory to the image, so a header that runs past it has to be refused
    // here, before the walk sees only part of it.
    if (l.headersize > size || l.headersize > filesize)
        return "directory past the end of the file";
    const char* fault = nullptr;
    bool complete = true;
    std::uint32_t entries = walk(
        image, l,
        [&](std::uint32_t, const Entry& e) {
            // Members are checked against the file's size, not the image's, so an image holding
            // just the header and directory can be checked.
            if (std::uint64_t(e.offset) + e.size > filesize) {
                fault = "member past the end of the file";
                return false;
            }
            return true;
        },
        &complete);
    if (fault)
        return fault;
    // Bytes after the last whole entry are tolerated (padding) once the
    // counted entries are all present.
    if (entries < l.count)
        return complete ? "entry count larger than the directory" : "directory entry cut short";
    return nullptr;
}
