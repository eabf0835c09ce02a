// The operator table: one function per operator row and left-operand type.
#include "lib/tdb/expr.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace {
using E = VRDB_Eval;

// Reinterprets the bits without converting: 0x3F800000 gives 1.0, not a large number.
float F(std::uint32_t bits) {
    return std::bit_cast<float>(bits);
}
std::uint32_t B(float f) {
    return std::bit_cast<std::uint32_t>(f);
}
std::int32_t S(std::uint32_t v) {
    return static_cast<std::int32_t>(v);
}

// Overwrites the whole of out, so no pointer from an earlier text value stays behind. The
// operators below finish reading l and r before they call this, so out may be one of the operands.
void result(E& out, std::uint32_t type, std::uint32_t value) {
    out = E{type, 0, value, 0, nullptr};
}
void truth(E& out, bool v) {
    result(out, VRDB_K_UNSIGNED, v ? 1 : 0);
}

// Conversions to 32 bits give the processor's indefinite value when out of range.
std::uint32_t trunc32(long double v) {
    // Both limits are exclusive because the cast cuts toward zero: -2147483648.5 still fits as
    // -2147483648. The negated test also catches NaN, which fails both comparisons.
    if (!(v > -2147483649.0L && v < 2147483648.0L))
        return 0x80000000u;
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
}

// Compares at most n characters, so "abc" and "abd" are equal for n = 2. Bytes compare unsigned,
// which puts 0x80 and above after ASCII. A null pointer sorts before any text, and two nulls are
// equal.
int textcmp(const E& l, const E& r, std::uint32_t n) {
    const auto* a = static_cast<const unsigned char*>(l.ptr);
    const auto* b = static_cast<const unsigned char*>(r.ptr);
    if (!a || !b)
        return a == b ? 0 : (a ? 1 : -1);
    for (std::uint32_t i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
        // Both bytes are equal here, so a zero ends both texts at once.
        if (a[i] == 0)
            return 0;
    }
    return 0;
}

int bytescmp(const E& l, const E& r, std::uint32_t n) {
    // Unlike in textcmp, a null on either side counts as equal.
    if (!n || !l.ptr || !r.ptr)
        return 0;
    // memcmp promises just a sign, while cmpop tests for exactly -1 and 1.
    const int c = std::memcmp(l.ptr, r.ptr, n);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// A null pointer and an empty text both count as false.
bool present(const E& e) {
    return e.ptr && *static_cast<const char*>(e.ptr) != 0;
}

// Row 0 hands the left operand on whole, with its type and pointer.
void value(const E& l, const E&, std::uint32_t, E& out) {
    out = l;
}

// Comparisons through a three-way result.
template <int (*Cmp)(const E&, const E&, std::uint32_t), int Op>
void cmpop(const E& l, const E& r, std::uint32_t n, E& out) {
    const int c = Cmp(l, r, n);
    bool v = false;
    // Op is the row number in VRDB_operators: less, less or equal, equal, greater, greater or
    // equal, not equal. A c of -1 makes rows 1, 2 and 6 true.
    switch (Op) {
    case 1:
        v = c == -1;
        break;
    case 2:
        v = c != 1;
        break;
    case 3:
        v = c == 0;
        break;
    case 4:
        v = c == 1;
        break;
    case 5:
        v = c != -1;
        break;
    case 6:
        v = c != 0;
        break;
    }
    truth(out, v);
}

template <class T> T as(std::uint32_t v);
template <> std::int32_t as<std::int32_t>(std::uint32_t v) {
    return S(v);
}
template <> std::uint32_t as<std::uint32_t>(std::uint32_t v) {
    return v;
}
template <> float as<float>(std::uint32_t v) {
    return F(v);
}

// T follows the left operand's type, and the right operand's bits are read as that same type
// without conversion.
template <class T, int Op> void numcmp(const E& l, const E& r, std::uint32_t, E& out) {
    const T a = as<T>(l.value);
    const T b = as<T>(r.value);
    bool v = false;
    switch (Op) {
    case 1:
        v = a < b;
        break;
    case 2:
        v = a <= b;
        break;
    case 3:
        v = l.value == r.value;
        break; // floats: bit patterns
    case 4:
        v = a > b;
        break;
    case 5:
        v = a >= b;
        break;
    case 6:
        v = l.value != r.value;
        break;
    }
    truth(out, v);
}

// Both bounds travel in the right operand, the low one in aux and the high one in value, and both
// are inclusive.
template <class T, bool Not> void between(const E& l, const E& r, std::uint32_t, E& out) {
    bool in;
    if constexpr (std::is_same_v<T, float>) {
        // For floats the bounds are whole numbers to convert, not float bits: 3 and 7 accept 3.0
        // through 7.0.
        const float lo = static_cast<float>(r.aux);
        const float hi = static_cast<float>(r.value);
        in = lo <= F(l.value) && F(l.value) <= hi;
        // A NaN is neither below lo nor above hi, so in becomes true and the negated result false.
        // Plain between is false for NaN too.
        if (Not)
            in = !(F(l.value) < lo || F(l.value) > hi);
    } else {
        const T lo = as<T>(r.aux);
        const T hi = as<T>(r.value);
        in = lo <= as<T>(l.value) && as<T>(l.value) <= hi;
    }
    truth(out, Not ? !in : in);
}

// Rows 9 to 12 are and, or, exclusive or, and not; the last ignores the right operand's truth.
template <int Op> void logictext(const E& l, const E& r, std::uint32_t, E& out) {
    const bool a = present(l);
    const bool b = present(r);
    truth(out, Op == 9 ? a && b : Op == 10 ? a || b : Op == 11 ? a != b : !a);
}
template <int Op> void logicnum(const E& l, const E& r, std::uint32_t, E& out) {
    const bool a = l.value != 0;
    const bool b = r.value != 0;
    truth(out, Op == 9 ? a && b : Op == 10 ? a || b : Op == 11 ? a != b : !a);
}

// Integer arithmetic wraps at 32 bits.
template <bool Signed, int Op> void intarith(const E& l, const E& r, std::uint32_t, E& out) {
    const std::uint32_t a = l.value;
    const std::uint32_t b = r.value;
    std::uint32_t v = 0;
    // The operands are unsigned here, so overflow wraps instead of being undefined; casts to
    // signed appear where the sign changes the result.
    switch (Op) {
    case 13:
        v = a + b;
        break;
    case 14:
        v = a - b;
        break;
    case 15:
        // Division by zero gives 0. INT32_MIN / -1 does not fit in 32 bits and gives INT32_MIN
        // back. Other signed quotients are cut toward zero, so -7 / 2 is -3.
        if (b == 0)
            v = 0;
        else if (Signed)
            v = (S(a) == INT32_MIN && S(b) == -1) ? a : static_cast<std::uint32_t>(S(a) / S(b));
        else
            v = a / b;
        break;
    case 16:
        v = a * b;
        break;
    case 17:
        // Takes b percent of a: 200 and 15 give 3000 / 100 = 30. The product wraps at 32 bits
        // before the division.
        v = Signed ? static_cast<std::uint32_t>(S(a * b) / 100) : (a * b) / 100;
        break;
    case 18:
        v = Signed ? (S(a) < S(b) ? a : b) : (a < b ? a : b);
        break;
    case 19:
        v = Signed ? (S(b) < S(a) ? a : b) : (b < a ? a : b);
        break;
    }
    result(out, Signed ? VRDB_K_SIGNED : VRDB_K_UNSIGNED, v);
}

template <int Op> void floatarith(const E& l, const E& r, std::uint32_t, E& out) {
    const float a = F(l.value);
    const float b = F(r.value);
    float v = 0.0f;
    switch (Op) {
    case 13:
        v = a + b;
        break;
    case 14:
        v = a - b;
        break;
    case 15:
    case 24:
        // A zero divisor gives 0 rather than infinity or NaN, matching the integer rows.
        v = b == 0.0f ? 0.0f : a / b;
        break;
    case 16:
        v = a * b;
        break;
    case 17:
        v = a * b * 0.01f;
        break;
    case 18:
        // With a NaN on either side the test is false and b comes back; case 19 behaves the same.
        v = a < b ? a : b;
        break;
    case 19:
        v = b < a ? a : b;
        break;
    case 26:
        v = static_cast<float>(std::sqrt(static_cast<double>(a)));
        break;
    }
    result(out, VRDB_K_FLOAT, B(v));
}

// Row 23 is the complement of the left operand. The result is unsigned for signed operands as
// well.
template <int Op> void bitwise(const E& l, const E& r, std::uint32_t, E& out) {
    const std::uint32_t a = l.value;
    const std::uint32_t b = r.value;
    result(out, VRDB_K_UNSIGNED, Op == 20 ? a & b : Op == 21 ? a | b : Op == 22 ? a ^ b : ~a);
}

// Divides integers into a float: 7 and 2 give 3.5, and a zero divisor gives 0.0.
template <bool Signed> void fdiv(const E& l, const E& r, std::uint32_t, E& out) {
    float v = 0.0f;
    if (r.value != 0)
        v = Signed ? static_cast<float>(S(l.value)) / static_cast<float>(S(r.value))
                   : static_cast<float>(l.value) / static_cast<float>(r.value);
    result(out, VRDB_K_FLOAT, B(v));
}

void roundf(const E& l, const E&, std::uint32_t, E& out) {
    // Adds a half and cuts toward zero: 2.4 becomes 2.9 and gives 2, 2.5 becomes 3.0 and gives 3.
    result(out, VRDB_K_SIGNED, trunc32(static_cast<long double>(F(l.value) + 0.5f)));
}

template <bool Signed> void aspercent(const E& l, const E& r, std::uint32_t, E& out) {
    std::uint32_t v = 0;
    if (r.value != 0) {
        const long double a = Signed ? S(l.value) : static_cast<long double>(l.value);
        const long double b = Signed ? S(r.value) : static_cast<long double>(r.value);
        // Works in floating point so the multiplication cannot wrap at 32 bits: 1 of 3 gives
        // 33.33, cut to 33.
        v = trunc32(a * 100.0L / b);
    }
    result(out, VRDB_K_UNSIGNED, v);
}
void aspercentf(const E& l, const E& r, std::uint32_t, E& out) {
    std::uint32_t v = 0;
    if (F(r.value) != 0.0f)
        v = trunc32(static_cast<long double>(F(l.value)) * 100.0L / F(r.value));
    result(out, VRDB_K_UNSIGNED, v);
}

using I = std::int32_t;
using U = std::uint32_t;
} // namespace

#define CMPROW(n)                                                                                  \
    { cmpop<textcmp, n>, cmpop<bytescmp, n>, numcmp<I, n>, numcmp<U, n>, numcmp<float, n> }
#define LOGROW(n)                                                                                  \
    { logictext<n>, nullptr, logicnum<n>, logicnum<n>, logicnum<n> }
#define ARROW(n)                                                                                   \
    { nullptr, nullptr, intarith<true, n>, intarith<false, n>, floatarith<n> }
#define BITROW(n)                                                                                  \
    { nullptr, nullptr, bitwise<n>, bitwise<n>, nullptr }

// The row is the operator number and the column the left operand's type: text, bytes, signed,
// unsigned, float. A null entry means the operator has no function for that type. The macro
// arguments repeat the row number, so moving a row without changing its argument would run another
// operator.
const VRDB_OperatorFn VRDB_operators[VRDB_OP_ROWS][5] = {
    {value, value, value, value, value},
    CMPROW(1),
    CMPROW(2),
    CMPROW(3),
    CMPROW(4),
    CMPROW(5),
    CMPROW(6),
    {nullptr, nullptr, between<I, false>, between<U, false>, between<float, false>},
    {nullptr, nullptr, between<I, true>, between<U, true>, between<float, true>},
    LOGROW(9),
    LOGROW(10),
    LOGROW(11),
    LOGROW(12),
    ARROW(13),
    ARROW(14),
    ARROW(15),
    ARROW(16),
    ARROW(17),
    ARROW(18),
    ARROW(19),
    BITROW(20),
    BITROW(21),
    BITROW(22),
    BITROW(23),
    {nullptr, nullptr, fdiv<true>, fdiv<false>, floatarith<24>},
    {nullptr, nullptr, nullptr, nullptr, roundf},
    {nullptr, nullptr, nullptr, nullptr, floatarith<26>},
    {nullptr, nullptr, aspercent<true>, aspercent<false>, aspercentf},
};
