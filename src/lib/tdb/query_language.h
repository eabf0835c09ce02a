// The query language: every read and write of a table outside the engine's
// own loading goes through VRDB_query, a statement text with typed
// placeholders followed by their arguments, e.g.
//   VRDB_query(&res, "select 'TSOR'.'MAET' into %d4 from 'TSOR' where 'TSOR'.'XDNI' = %d4\n",
//              &team, index, 0xdeaddead);
// Each argument is captured with its type and checked against its
// placeholder: a wrong count or type is status 3, never a wild read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

struct VRDB_Node;
struct VRDB_Statement;

// Statement result, caller-owned.
struct VRDB_QueryResult {
    std::uint16_t rows;      // matched, fetched (1 or 0) or changed
    std::uint16_t reserved;  // 0
    std::uint32_t status;    // also the return value of VRDB_query
    std::uint32_t reserved2; // 0
};
static_assert(sizeof(VRDB_QueryResult) == 12);

// A cursor variable, passed by address through "%c".
struct VRDB_Cursor {
    std::uint32_t handle = 0; // engine cursor number 1..255; 0 when none
    std::uint16_t row = 0;    // next row a fetch reads
    std::uint16_t pad = 0;
    std::uint32_t table = 0;             // name code of the first table
    VRDB_Statement* statement = nullptr; // fast cursor: its kept statement record
};

// Buffers whose size is known only at run time: text ("%s") and bytes ("%b").
struct VRDB_Text {
    char* data;
    std::size_t size; // bytes, terminator included
};
struct VRDB_Bytes {
    void* data;
    std::size_t size;
};

// End marker that call sites pass last; accepted and ignored.
constexpr std::uint32_t VRDB_ENDMARK = 0xdeaddeadu;

enum class VRDB_ArgKind : std::uint8_t {
    Int,      // any integer: values of %d, %u, %r4, %i, %S
    Float,    // %f4, %f8 values
    Text,     // %s value, or target when sized and writable
    Bytes,    // %b value or target (sized)
    OutInt,   // %d, %u target: bytes = 1, 2, 4 or 8
    OutFloat, // %f4 (bytes 4) or %f8 (bytes 8) target
    Cursor,   // %c
    Node,     // %E
    Null,     // a null pointer: an absent target or text
};

struct VRDB_Arg {
    VRDB_ArgKind kind;
    std::uint8_t bytes = 0;
    bool writable = false;
    union {
        std::int64_t i;
        double f;
        const void* p;
    };
    std::size_t size = 0; // Text and Bytes: buffer bytes, 0 when unknown
};

namespace vrdb_detail {
template <class> inline constexpr bool kUnsupported = false;

template <class T> VRDB_Arg arg(T&& v) {
    using R = std::remove_reference_t<T>;
    using U = std::remove_cv_t<R>;
    VRDB_Arg a{};
    if constexpr (std::is_array_v<R>) {
        using E = std::remove_extent_t<R>;
        using EC = std::remove_cv_t<E>;
        a.p = v;
        a.size = sizeof(R);
        a.writable = !std::is_const_v<E>;
        if constexpr (std::is_same_v<EC, char>)
            a.kind = VRDB_ArgKind::Text;
        else if constexpr (std::is_same_v<EC, unsigned char> || std::is_same_v<EC, signed char> ||
                           std::is_same_v<EC, std::byte>)
            a.kind = VRDB_ArgKind::Bytes;
        else
            static_assert(kUnsupported<T>, "VRDB_query: arrays must be of char or bytes");
    } else if constexpr (std::is_same_v<U, std::nullptr_t>) {
        a.kind = VRDB_ArgKind::Null;
        a.p = nullptr;
    } else if constexpr (std::is_same_v<U, bool>) {
        static_assert(kUnsupported<T>, "VRDB_query: pass an integer, not a bool");
    } else if constexpr (std::is_integral_v<U> || std::is_enum_v<U>) {
        a.kind = VRDB_ArgKind::Int;
        a.i = static_cast<std::int64_t>(v);
    } else if constexpr (std::is_floating_point_v<U>) {
        a.kind = VRDB_ArgKind::Float;
        a.f = static_cast<double>(v);
    } else if constexpr (std::is_same_v<U, VRDB_Text>) {
        a.kind = VRDB_ArgKind::Text;
        a.p = v.data;
        a.size = v.size;
        a.writable = true;
    } else if constexpr (std::is_same_v<U, VRDB_Bytes>) {
        a.kind = VRDB_ArgKind::Bytes;
        a.p = v.data;
        a.size = v.size;
        a.writable = true;
    } else if constexpr (std::is_pointer_v<U>) {
        using P = std::remove_pointer_t<U>;
        using PC = std::remove_cv_t<P>;
        a.p = v;
        a.writable = !std::is_const_v<P>;
        if (!v) {
            a.kind = VRDB_ArgKind::Null;
        } else if constexpr (std::is_same_v<PC, char>) {
            a.kind = VRDB_ArgKind::Text; // size unknown: a value only
        } else if constexpr (std::is_same_v<PC, VRDB_Cursor>) {
            a.kind = VRDB_ArgKind::Cursor;
        } else if constexpr (std::is_same_v<PC, VRDB_Node>) {
            a.kind = VRDB_ArgKind::Node;
        } else if constexpr (std::is_same_v<PC, float> || std::is_same_v<PC, double>) {
            a.kind = VRDB_ArgKind::OutFloat;
            a.bytes = sizeof(PC);
        } else if constexpr (std::is_integral_v<PC> && !std::is_same_v<PC, bool>) {
            a.kind = VRDB_ArgKind::OutInt;
            a.bytes = sizeof(PC);
        } else {
            static_assert(kUnsupported<T>, "VRDB_query: unsupported pointer argument");
        }
    } else {
        static_assert(kUnsupported<T>, "VRDB_query: unsupported argument");
    }
    return a;
}
} // namespace vrdb_detail

// The statement with its captured arguments (a trailing VRDB_ENDMARK is dropped).
std::uint32_t VRDB_queryargs(VRDB_QueryResult* result, const char* text, const VRDB_Arg* args,
                             std::uint32_t count);

template <class... A>
std::uint32_t VRDB_query(VRDB_QueryResult* result, const char* text, A&&... args) {
    if constexpr (sizeof...(A) == 0) {
        return VRDB_queryargs(result, text, nullptr, 0);
    } else {
        const VRDB_Arg list[] = {vrdb_detail::arg(std::forward<A>(args))...};
        return VRDB_queryargs(result, text, list, sizeof...(A));
    }
}

// Statement work areas: statement records, value entries, destination
// entries, from-list entries and condition nodes. 3 when a count is 0, 2 when
// memory runs out. Any earlier areas are freed first.
std::uint32_t VRDB_initpools(std::uint32_t statements, std::uint32_t values,
                             std::uint32_t destinations, std::uint32_t froms, std::uint32_t nodes);
// Frees the work areas (the end of a query session).
void VRDB_freepools();
// Releases a cursor variable: a fast cursor's record is marked released and
// popped once nothing live stands above it; then the cursor is closed.
std::uint32_t VRDB_freecursor(VRDB_Cursor* cursor);
