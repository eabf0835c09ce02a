// The function natives of the colour, control-flow, float, integer, logic,
// miscellaneous, conversion and text libraries.
#include "lib/behaviour/library.h"
#include "lib/behaviour/limits.h"
#include "lib/behaviour/natives.h"
#include "lib/platform/math/numeric.h"
#include "lib/platform/math/random.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <string_view>

namespace natives {

namespace {

// Holds the natives that compute a result straight from their arguments and keep no state between
// calls. Each init routine has a static table that pairs an item number with a captureless lambda
// or a template instance, and passes it on for registration. A routine reads its arguments through
// the unaligned readers and writes its result to the start of the buffer; it is not told the
// declared result size, so the width it writes has to suit the item. Most tables are reported
// here, while those of the control and miscellaneous items are reported by the caller after the
// behaviours have joined them.
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

// Takes the table by reference so that its length comes from the type and cannot disagree with the
// entries.
template <std::size_t N>
BehaviourLibrary* Register(std::uint32_t number, const FunctionEntry (&entries)[N]) {
    return RegisterFunctions(number, entries, N);
}

// Wrap-around integer arithmetic, as 32-bit machine words do it.
std::int32_t Wrap(std::int64_t v) {
    // The sum 2147483647 + 1 is 2147483648 in 64 bits and comes back as -2147483648. The steps
    // through unsigned types keep the low 32 bits.
    return std::int32_t(std::uint32_t(std::uint64_t(v)));
}

// Select: candidate a0 (argument a0 + 1) of `size` bytes, zeros out of range.
template <std::uint32_t Size>
void Select(const void* const* a, std::uint8_t* r, std::uint32_t extra) {
    // With extra = 3, index 2 copies a[3], the last candidate, while 3 and -1 give zeros. The sign
    // test comes first because the cast would turn -1 into a huge number. Size is a template
    // argument because a routine gets no size at run time.
    const std::int32_t i = I(a[0]);
    if (i >= 0 && std::uint32_t(i) < extra)
        std::memcpy(r, a[1 + i], Size);
    else
        std::memset(r, 0, Size);
}

// A text value read with a bound.
std::string_view Text(const void* p) {
    const char* s = static_cast<const char*>(p);
    // The view ends at the terminator or at kMaxTextRead, whichever comes first, so it need not be
    // terminated and must be used together with its length.
    return std::string_view(s, strnlen(s, kMaxTextRead));
}

// Declared apart from its body to carry the attribute, which lets the compiler check the arguments
// against the format.
void TextOut(std::uint8_t* r, const char* format, ...) __attribute__((format(printf, 2, 3)));
void TextOut(std::uint8_t* r, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Longer text is cut: vsnprintf writes at most kMaxValueSize bytes and counts the terminator
    // among them.
    std::vsnprintf(reinterpret_cast<char*>(r), kMaxValueSize, format, args);
    va_end(args);
}

} // namespace

void InitColour() {
    // A colour is four 4-byte components in 16 bytes. Items 64 to 67 read the components at
    // offsets 0, 4, 8 and 12, item 68 builds a colour from four values, and 69 to 72 replace one
    // component.
    static const FunctionEntry entries[] = {
        {64, [](const void* const* a, std::uint8_t* r, std::uint32_t) { PutW(r, W(a[0])); }},
        {65, [](const void* const* a, std::uint8_t* r,
                std::uint32_t) { std::memcpy(r, static_cast<const std::uint8_t*>(a[0]) + 4, 4); }},
        {66, [](const void* const* a, std::uint8_t* r,
                std::uint32_t) { std::memcpy(r, static_cast<const std::uint8_t*>(a[0]) + 8, 4); }},
        {67, [](const void* const* a, std::uint8_t* r,
                std::uint32_t) { std::memcpy(r, static_cast<const std::uint8_t*>(a[0]) + 12, 4); }},
        {68,
         [](const void* const* a, std::uint8_t* r, std::uint32_t) {
             for (int i = 0; i < 4; ++i)
                 std::memcpy(r + 4 * i, a[i], 4);
         }},
        {69,
         [](const void* const* a, std::uint8_t* r, std::uint32_t) {
             // The whole colour is copied first and one component is then written over it; in the
             // other order the copy would undo the change. The next three items do the same at
             // offsets 4, 8 and 12.
             std::memcpy(r, a[0], 16);
             std::memcpy(r, a[1], 4);
         }},
        {70,
         [](const void* const* a, std::uint8_t* r, std::uint32_t) {
             std::memcpy(r, a[0], 16);
             std::memcpy(r + 4, a[1], 4);
         }},
        {71,
         [](const void* const* a, std::uint8_t* r, std::uint32_t) {
             std::memcpy(r, a[0], 16);
             std::memcpy(r + 8, a[1], 4);
         }},
        {72,
         [](const void* const* a, std::uint8_t* r, std::uint32_t) {
             std::memcpy(r, a[0], 16);
             std::memcpy(r + 12, a[1], 4);
         }},
    };
    Report(Register(64, entries));
}

void InitControlFunctions(BehaviourLibrary* library) {
    // The Select size is the width of the value chosen: 1, 4 or 12 bytes. It must match the item's
    // declared result, as the routine writes that many bytes whatever the declaration says.
    static const FunctionEntry entries[] = {
        {138, Select<4>},
        {139, Select<1>},
        {140, Select<4>},
        {141, Select<4>},
        {142, Select<4>},
        {143, Select<12>},
        {144, Select<12>},
        {145,
         [](const void* const* a, std::uint8_t* r, std::uint32_t) {
             for (int i = 0; i < 4; ++i)
                 std::memcpy(r + 4 * i, a[i], 4);
         }},
    };
    // The library is null when the behaviours found none to register with; the table is then left
    // out.
    if (library)
        RegisterFunctions(128, entries, std::size(entries));
}

// Builds a table entry around an expression in x. Entries that ignore x mention it as void(x),
// which keeps the compiler from warning about an unused variable.
#define FLOAT1(item, expr)                                                                         \
    {                                                                                              \
        item, [](const void* const* a, std::uint8_t* r, std::uint32_t) {                           \
            const float x = F(a[0]);                                                               \
            PutF(r, (expr));                                                                       \
        }                                                                                          \
    }
// As FLOAT1, with a second argument y. The expression follows plain float rules, so x / y with y =
// 0 gives an infinity or NaN and no trap.
#define FLOAT2(item, expr)                                                                         \
    {                                                                                              \
        item, [](const void* const* a, std::uint8_t* r, std::uint32_t) {                           \
            const float x = F(a[0]), y = F(a[1]);                                                  \
            PutF(r, (expr));                                                                       \
        }                                                                                          \
    }

void InitFloat() {
    // Item 328 rounds halves upwards: 2.5 gives 3 and -2.5 gives -2. Items 342 and 343 bring an
    // angle into 0 to kTwoPi or -kPi to kPi by one turn at most, so 20 stays out of range. Items
    // 344 to 346 are curves that map 0 to 0 and 1 to 1; at 0.5 they give 0.5, 0.625 and 0.375.
    static const FunctionEntry entries[] = {
        FLOAT2(320, x + y),
        FLOAT2(321, x - y),
        FLOAT2(322, x * y),
        FLOAT2(323, x / y),
        FLOAT1(324, -x),
        FLOAT1(325, std::fabs(x)),
        FLOAT1(326, std::floor(x)),
        FLOAT1(327, std::ceil(x)),
        FLOAT1(328, std::floor(x + 0.5f)),
        FLOAT1(329, std::log(x)),
        FLOAT1(330, std::exp(x)),
        FLOAT2(331, x < y ? x : y),
        FLOAT2(332, x > y ? x : y),
        {333,
         [](const void* const* a, std::uint8_t* r, std::uint32_t) {
             // The weight is not limited to 0 to 1: from 10 to 20, t = 0.5 gives 15 and t = 1.5
             // gives 25. In this form t = 1 yields exactly the second value for finite inputs.
             const float t = F(a[2]);
             PutF(r, (1 - t) * F(a[0]) + t * F(a[1]));
         }},
        FLOAT1(334, (void(x), kPi)),
        FLOAT1(335, (void(x), kTwoPi)),
        FLOAT1(336, std::sin(x)),
        FLOAT1(337, std::cos(x)),
        FLOAT1(338, std::tan(x)),
        FLOAT1(339, std::asin(x)),
        FLOAT1(340, std::acos(x)),
        FLOAT2(341, std::atan2(x, y)),
        FLOAT1(342, x < 0        ? x + kTwoPi
                    : x > kTwoPi ? x - kTwoPi
                                 : x),
        FLOAT1(343, x < -kPi  ? x + kTwoPi
                    : x > kPi ? x - kTwoPi
                              : x),
        FLOAT1(344, x * x * (3 - 2 * x)),
        FLOAT1(345, x * (1 + x * (1 - x))),
        FLOAT1(346, x * x * (2 - x)),
        {347,
         [](const void* const* a, std::uint8_t* r, std::uint32_t) {
             const float t = F(a[2]);
             PutF(r, (1 - t) * F(a[0]) + t * F(a[1]));
         }},
    };
    Report(Register(320, entries));
}

// Computes in 64 bits, where no sum, product or negation of two 32-bit values overflows, and wraps
// the result once at the end.
#define INT2(item, expr)                                                                           \
    {                                                                                              \
        item, [](const void* const* a, std::uint8_t* r, std::uint32_t) {                           \
            const std::int64_t x = I(a[0]), y = I(a[1]);                                           \
            PutI(r, Wrap(expr));                                                                   \
        }                                                                                          \
    }

void InitInteger() {
    // Division by zero gives 0 (a processor would trap).
    static const FunctionEntry entries[] = {
        INT2(384, x + y),
        INT2(385, x - y),
        INT2(386, x * y),
        INT2(387, y ? x / y : 0),
        INT2(388, y ? x % y : 0),
        INT2(389, (void(y), -x)),
        INT2(390, (void(y), x < 0 ? -x : x)),
        INT2(391, x < y ? x : y),
        INT2(392, x > y ? x : y),
    };
    // Through the wider type, -2147483648 / -1 gives 2147483648, which wraps back to -2147483648
    // instead of trapping. Division cuts towards zero, so -7 / 3 is -2 and -7 % 3 is -1.
    Report(Register(384, entries));
}

void InitLogic() {
    // Any nonzero word counts as true and results are always 0 or 1. Item 452 compares truth
    // values and not words, so 2 and 1 are both true and give 0.
    static const FunctionEntry entries[] = {
        {448,
         [](const void* const* a, std::uint8_t* r, std::uint32_t) { PutW(r, T(a[0]) && T(a[1])); }},
        {449,
         [](const void* const* a, std::uint8_t* r, std::uint32_t extra) {
             // Here extra counts from a[0], unlike in Select, where a[0] is the index. Without
             // arguments the result stays true.
             bool all = true;
             for (std::uint32_t i = 0; i < extra; ++i)
                 all = all && T(a[i]);
             PutW(r, all);
         }},
        {450,
         [](const void* const* a, std::uint8_t* r, std::uint32_t) { PutW(r, T(a[0]) || T(a[1])); }},
        {451,
         [](const void* const* a, std::uint8_t* r, std::uint32_t extra) {
             // Without arguments the result stays false.
             bool any = false;
             for (std::uint32_t i = 0; i < extra; ++i)
                 any = any || T(a[i]);
             PutW(r, any);
         }},
        {452,
         [](const void* const* a, std::uint8_t* r, std::uint32_t) { PutW(r, T(a[0]) != T(a[1])); }},
        {453, [](const void* const* a, std::uint8_t* r, std::uint32_t) { PutW(r, !T(a[0])); }},
    };
    Report(Register(448, entries));
}

void InitMiscFunctions() {
    // Item 514 writes nothing, so its result keeps the contents it had before the call.
    static const FunctionEntry entries[] = {
        {513,
         [](const void* const* a, std::uint8_t* r, std::uint32_t) {
             std::int64_t low = I(a[0]), high = I(a[1]);
             // Bounds in the wrong order are swapped, so the span below is at least 1 and the
             // remainder never divides by zero. Both bounds can come up: for 3 and 5 the span is
             // 3, and a random 7 gives 3 + 7 % 3 = 4.
             if (low > high)
                 std::swap(low, high);
             // 64-bit: the whole 32-bit range has 2^32 values.
             PutI(r, Wrap(low + RAND_NextPresentation() % (high - low + 1)));
         }},
        {514, [](const void* const*, std::uint8_t*, std::uint32_t) {}},
    };
    RegisterFunctions(512, entries, std::size(entries));
}

// The type argument is one of the readers I, F or W, called on both arguments, and op is the
// comparison itself. Under F, a NaN on either side makes each of the five comparisons false.
#define CMP(item, type, op)                                                                        \
    {                                                                                              \
        item, [](const void* const* a, std::uint8_t* r, std::uint32_t) {                           \
            PutW(r, type(a[0]) op type(a[1]));                                                     \
        }                                                                                          \
    }

void InitConversion() {
    // Item 576 writes a single byte and leaves the rest of the buffer alone. Item 578 widens an
    // unsigned byte, so 255 becomes 255 and not -1.
    static const FunctionEntry entries[] = {
        {576, [](const void* const* a, std::uint8_t* r,
                 std::uint32_t) { r[0] = *static_cast<const std::uint8_t*>(a[0]); }},
        {577,
         [](const void* const* a, std::uint8_t* r, std::uint32_t) { PutF(r, float(I(a[0]))); }},
        {578, [](const void* const* a, std::uint8_t* r,
                 std::uint32_t) { PutI(r, *static_cast<const std::uint8_t*>(a[0])); }},
        {579, [](const void* const* a, std::uint8_t* r,
                 std::uint32_t) { PutI(r, MATH_roundtoint(F(a[0]))); }},
        CMP(580, I, ==),
        CMP(581, I, <),
        CMP(582, I, <=),
        CMP(583, I, >),
        CMP(584, I, >=),
        CMP(585, F, ==),
        CMP(586, F, <),
        CMP(587, F, <=),
        CMP(588, F, >),
        CMP(589, F, >=),
        CMP(590, W, ==),
    };
    Report(Register(576, entries));
}

void InitText() {
    static const FunctionEntry entries[] = {
        {704,
         [](const void* const* a, std::uint8_t* r, std::uint32_t) { TextOut(r, "%d", I(a[0])); }},
        {705,
         [](const void* const* a, std::uint8_t* r, std::uint32_t) {
             // A single byte followed by a terminator; a zero byte therefore gives an empty text.
             r[0] = *static_cast<const std::uint8_t*>(a[0]);
             r[1] = 0;
         }},
        {706, [](const void* const* a, std::uint8_t* r,
                 std::uint32_t) { TextOut(r, "%.3f", double(F(a[0]))); }},
        {707,
         [](const void* const* a, std::uint8_t* r, std::uint32_t) {
             // Both views may lack a terminator, so the format passes their lengths as precision.
             // The joined text is cut to the limit in TextOut.
             const std::string_view x = Text(a[0]), y = Text(a[1]);
             TextOut(r, "%.*s%.*s", int(x.size()), x.data(), int(y.size()), y.data());
         }},
    };
    Report(Register(704, entries));
}

} // namespace natives
