/*
 * Orders two cell texts by one of eight rules and offers that to a grid as a single dispatch
 * member, "Compare". Invoke checks the two arguments, turns them into plain text or null and
 * passes them with the object's fixed kind to the static Compare, which picks the helper. The
 * comparison itself keeps no state, so it can be called without an object; an object adds just the
 * kind and a reference count.
 */
#include "cmn/automation/gridsort.h"

#include "cmn/automation/comutil.h"
#include "lib/platform/text/wordapi.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>

namespace {

std::int32_t sign(long long v) {
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

// A null text sorts before any other; two nulls are equal. 2: both present.
int nulls(const char* a, const char* b) {
    if (a == nullptr || b == nullptr)
        return a == b ? 0 : a == nullptr ? -1 : 1;
    return 2;
}

std::int32_t numeric(const char* a, const char* b) {
    // The first operand is widened before the subtraction, so two far-apart integers cannot
    // overflow. Null counts as 0, and "12" sorts after "9".
    return sign(static_cast<long long>(std::atoi(a ? a : "")) - std::atoi(b ? b : ""));
}

std::int32_t lastName(const char* a, const char* b) {
    if (int n = nulls(a, b); n != 2)
        return n;
    // Each last name is taken from its final blank onward, blank included; a text without a blank
    // is compared whole.
    const char* la = std::strrchr(a, ' ');
    const char* lb = std::strrchr(b, ' ');
    const int byName = strcasecmp(la ? la : a, lb ? lb : b);
    if (byName != 0)
        return sign(byName);
    // Equal last names fall back to the first character. This is a raw difference, so callers may
    // rely on its sign but not on -1 or 1.
    return static_cast<unsigned char>(a[0]) - static_cast<unsigned char>(b[0]);
}

int positionRank(const char* text) {
    if (text == nullptr)
        return 0;
    // Codes 3, 1, 2 and 0 sort in that order. Any other text, null included, ranks 0 and comes
    // before them.
    static constexpr struct { int code, rank; } kRanks[] = {{0, 4}, {2, 3}, {1, 2}, {3, 1}};
    for (const auto& r : kRanks)
        if (std::strcmp(text, WORDAPI_getstring(0, COMTEXT_PositionTextId(r.code))) == 0)
            return r.rank;
    return 0;
}

// Feet and inches of an English height ("6'2\""): false without a "'".
bool feetAndInches(const char* text, int* feet, int* inches) {
    // Seven characters are copied into eight zeroed ones, so the copy is terminated even when the
    // text is longer.
    char head[8] = {};
    std::strncpy(head, text, 7);
    const char* quote = std::strchr(head, '\'');
    if (quote == nullptr)
        return false;
    *feet = std::atoi(head);
    *inches = std::atoi(quote + 1); // stops at the double quote
    return true;
}

std::int32_t height(const char* a, const char* b) {
    if (int n = nulls(a, b); n != 2)
        return n;
    // Only language 0 is parsed as feet and inches. There 5'9" sorts before 5'11", which a byte
    // comparison would reverse.
    if (WORDAPI_getlanguage() != 0)
        return sign(std::strcmp(a, b));
    int fa = 0, ia = 0, fb = 0, ib = 0;
    const bool ha = feetAndInches(a, &fa, &ia);
    const bool hb = feetAndInches(b, &fb, &ib);
    // A text that cannot be parsed sorts before one that can.
    if (!ha || !hb)
        return ha == hb ? 0 : ha ? 1 : -1;
    return fa != fb ? sign(fa - fb) : sign(ia - ib);
}

// The digit just before the last ")"; -1 without one.
int pickDigit(const char* text) {
    const char* close = std::strrchr(text, ')');
    if (close == nullptr)
        return -1;
    return close > text ? static_cast<unsigned char>(close[-1]) : 0;
}

std::int32_t tradeName(const char* a, const char* b) {
    if (int n = nulls(a, b); n != 2)
        return n;
    const char* da = std::strrchr(a, '.');
    const char* db = std::strrchr(b, '.');
    // A dot marks a player name, compared from the last dot on and then by first character. With a
    // dot in just one text, that text sorts last.
    if (da && db) {
        const int byName = strcasecmp(da, db);
        if (byName != 0)
            return sign(byName);
        return static_cast<unsigned char>(a[0]) - static_cast<unsigned char>(b[0]);
    }
    if (da || db)
        return da ? 1 : -1;
    const int pa = pickDigit(a), pb = pickDigit(b);
    // A label without ")" sorts before one that has it.
    if (pa < 0 || pb < 0)
        return pa == pb ? 0 : pa < 0 ? -1 : 1;
    return sign(pa - pb);
}

std::int32_t blankLast(const char* a, const char* b) {
    const char* none = WORDAPI_getstring(0, 22);
    const bool ba = a == nullptr || std::strcmp(a, none) == 0;
    const bool bb = b == nullptr || std::strcmp(b, none) == 0;
    if (ba != bb)
        return ba ? 1 : -1;
    return ba ? 0 : sign(strcasecmp(a, b));
}

// The first 15 characters up to the first blank, as an integer.
long long leading(const char* text) {
    // The sixteenth character stays zero and ends the text. "925 K" is cut at the blank and gives
    // 925.
    char head[16] = {};
    if (text != nullptr)
        std::strncpy(head, text, 15);
    if (char* blank = std::strchr(head, ' '))
        *blank = 0;
    return std::atoll(head);
}

} // namespace

CZRVGridSortComparator* CZRVGridSortComparator::Create(Kind kind) {
    return new (std::nothrow) CZRVGridSortComparator(kind);
}

std::int32_t CZRVGridSortComparator::Compare(Kind kind, const char* a, const char* b) {
    switch (kind) {
    case Numeric:
        return numeric(a, b);
    case LastName:
        return lastName(a, b);
    case Position:
        return sign(positionRank(a) - positionRank(b));
    case Height:
        return height(a, b);
    case TradeName:
        return tradeName(a, b);
    case BlankLast:
        return blankLast(a, b);
    case LeadingNumber: {
        // The difference is taken in 64 bits and clamped, so 3000000000 against 0 returns
        // INT32_MAX rather than a wrapped negative.
        const long long d = leading(a) - leading(b);
        return std::int32_t(d > INT32_MAX ? INT32_MAX : d < INT32_MIN ? INT32_MIN : d);
    }
    case Text:
        if (int n = nulls(a, b); n != 2)
            return n;
        return sign(std::strcmp(a, b));
    }
    return 0;
}

std::uint32_t CZRVGridSortComparator::AddRef() {
    return std::uint32_t(++refs_);
}

std::uint32_t CZRVGridSortComparator::Release() {
    // The count is kept in a local because refs_ is gone after the delete.
    const std::int32_t left = --refs_;
    if (left == 0)
        delete this;
    return std::uint32_t(left);
}

sys::HRESULT CZRVGridSortComparator::GetIDsOfNames(const char* name, std::int32_t* id) {
    static constexpr sys::DispatchMember kMembers[] = {{"Compare", 0}};
    return sys::dispatch_find(kMembers, 1, name, id);
}

sys::HRESULT CZRVGridSortComparator::Invoke(std::int32_t id, sys::InvokeKind,
                                            const sys::Variant* args, int count,
                                            sys::Variant* result) {
    if (id != 0)
        return sys::DISP_E_MEMBERNOTFOUND;
    if (args == nullptr || count != 2 || result == nullptr)
        return count != 2 ? sys::DISP_E_BADPARAMCOUNT : sys::E_POINTER;
    for (int i = 0; i < 2; ++i)
        if (args[i].type != sys::Variant::String && args[i].type != sys::Variant::Empty)
            return sys::DISP_E_TYPEMISMATCH;
    // A cell without text compares as a null text.
    const bool hasA = args[0].type == sys::Variant::String && args[0].text != nullptr;
    const bool hasB = args[1].type == sys::Variant::String && args[1].text != nullptr;
    // These copies must outlive the Compare call, which receives pointers into them.
    const std::string a = COMBSTR_ToText(args[0].text), b = COMBSTR_ToText(args[1].text);
    *result =
        sys::Variant::Int(Compare(kind_, hasA ? a.c_str() : nullptr, hasB ? b.c_str() : nullptr));
    return sys::S_OK;
}
