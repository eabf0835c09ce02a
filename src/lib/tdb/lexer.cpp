// The lexer of the query language: two token slots over the statement text.
#include "lib/tdb/errors.h"
#include "lib/tdb/language.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {
// An entry carries no length, because the list it sits in stands for the length of its word.
struct Keyword {
    const char* word;
    int kind;
};
// By length; compared exactly: the keywords are lower case ("Update" is an identifier).
constexpr Keyword kLen2[] = {{"by", VRDB_T_BY}, {"on", VRDB_T_ON}, {"or", VRDB_T_OR}};
constexpr Keyword kLen3[] = {{"use", VRDB_T_USE}, {"set", VRDB_T_SET}, {"asc", VRDB_T_ASC},
                             {"for", VRDB_T_FOR}, {"min", VRDB_T_MIN}, {"max", VRDB_T_MAX},
                             {"sum", VRDB_T_SUM}, {"and", VRDB_T_AND}};
constexpr Keyword kLen4[] = {{"from", VRDB_T_FROM},
                             {"into", VRDB_T_INTO},
                             {"join", VRDB_T_JOIN},
                             {"left", VRDB_T_LEFT},
                             {"desc", VRDB_T_DESC}};
constexpr Keyword kLen5[] = {{"fetch", VRDB_T_FETCH}, {"where", VRDB_T_WHERE},
                             {"inner", VRDB_T_INNER}, {"outer", VRDB_T_OUTER},
                             {"order", VRDB_T_ORDER}, {"index", VRDB_T_INDEX},
                             {"count", VRDB_T_COUNT}};
constexpr Keyword kLen6[] = {{"select", VRDB_T_SELECT}, {"insert", VRDB_T_INSERT},
                             {"delete", VRDB_T_DELETE}, {"update", VRDB_T_UPDATE},
                             {"create", VRDB_T_CREATE}, {"cursor", VRDB_T_CURSOR},
                             {"unique", VRDB_T_UNIQUE}};
constexpr Keyword kLen7[] = {{"declare", VRDB_T_DECLARE}};
constexpr Keyword kLen10[] = {{"fastcursor", VRDB_T_FASTCURSOR}};

// Compares n bytes of each entry, so every word in a list must be exactly n characters long:
// memcmp would take a longer word as matched by its prefix and would read past a shorter one. The
// test of the first character spares most of those calls.
template <std::size_t N> int find(const Keyword (&list)[N], const char* w, std::size_t n) {
    for (const Keyword& k : list)
        if (k.word[0] == w[0] && std::memcmp(k.word, w, n) == 0)
            return k.kind;
    return VRDB_T_IDENT;
}

// The length of the word picks the single list that is searched. A new keyword belongs in the list
// of its length, and a new length needs a case here too, or the word stays an identifier.
int keyword(const char* w, std::size_t n) {
    switch (n) {
    case 2:
        return find(kLen2, w, n);
    case 3:
        return find(kLen3, w, n);
    case 4:
        return find(kLen4, w, n);
    case 5:
        return find(kLen5, w, n);
    case 6:
        return find(kLen6, w, n);
    case 7:
        return find(kLen7, w, n);
    case 10:
        return find(kLen10, w, n);
    default:
        return VRDB_T_IDENT;
    }
}

// ASCII only and independent of the locale; the underscore counts as a letter, so it may start an
// identifier.
bool isletter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool isdigit_(char c) {
    return c >= '0' && c <= '9';
}
// The -1 for any other character, the terminator included, is what ends the hexadecimal loop in
// number().
int hexdigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Keeps the first failure: later ones, often a consequence of it, don't overwrite the status.
void fail(VRDB_Statement* s, std::uint32_t status) {
    if (!s->error)
        s->error = status;
}

// The caller has made sure that p is at a digit or at a minus followed by one. On return p is just
// past the number.
VRDB_Token number(const char*& p) {
    VRDB_Token t;
    t.start = p;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    if (!negative && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        std::uint32_t v = 0;
        // Each digit shifts the value by four bits: "0x1F" gives 1, then 1 * 16 + 15 = 31. Beyond
        // eight significant digits the upper ones drop out of the 32 bits.
        for (int d; (d = hexdigit(*p)) >= 0; ++p)
            v = v * 16 + static_cast<std::uint32_t>(d);
        t.kind = VRDB_T_INTEGER;
        t.value = v;
        return t;
    }
    // Whether this is an integer or a real is known only at the point, so the digits are gathered
    // both ways: v wraps modulo 2^32, while whole keeps the magnitude for the real.
    std::uint32_t v = 0;
    long double whole = 0;
    for (; isdigit_(*p); ++p) {
        v = v * 10 + static_cast<std::uint32_t>(*p - '0');
        whole = whole * 10 + (*p - '0');
    }
    // The point belongs to the number only with a digit after it; otherwise it is left to be
    // scanned as a token of its own.
    if (*p == '.' && isdigit_(p[1])) {
        ++p;
        // Weight of the current decimal place: "2.25" starts from 2 and adds 2 * 0.1 and 5 * 0.01.
        long double scale = 1;
        for (; isdigit_(*p); ++p) {
            scale /= 10;
            whole += (*p - '0') * scale;
        }
        if (*p == 'f')
            ++p;
        const float f = static_cast<float>(negative ? -whole : whole);
        t.kind = VRDB_T_REAL;
        // The token's value field is an integer, so the float travels as its bit pattern and the
        // reader must cast it back, not convert it.
        t.value = std::bit_cast<std::uint32_t>(f);
        return t;
    }
    t.kind = VRDB_T_INTEGER;
    // Negation in unsigned arithmetic gives the two's complement pattern: "-1" becomes 0xFFFFFFFF.
    t.value = negative ? 0u - v : v;
    return t;
}
} // namespace

VRDB_Token VRDB_scan(VRDB_Statement* s, const char** pos) {
    // A reference to the caller's pointer, so each advance below moves the caller's position. At
    // the end of the text it stays on the terminator, and further scans give VRDB_T_END again.
    const char*& p = *pos;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f')
        ++p;
    VRDB_Token t;
    t.start = p;
    const char c = *p;
    if (c == 0) {
        t.kind = VRDB_T_END;
        return t;
    }
    if (isletter(c)) {
        const char* b = p;
        while (isletter(*p) || isdigit_(*p))
            ++p;
        const std::size_t n = static_cast<std::size_t>(p - b);
        const int kind = keyword(b, n);
        if (kind != VRDB_T_IDENT) {
            t.kind = kind;
            return t;
        }
        // An overlong identifier still comes back as a token with its full length; the failure
        // shows only in the statement's error.
        if (n > VRDB_MAXIDENT)
            fail(s, VRDB_EARG);
        t.kind = VRDB_T_IDENT;
        t.value = static_cast<std::uint32_t>(n);
        return t;
    }
    // A minus directly before a digit is taken as a sign, whatever came before: "a-1" gives an
    // identifier and the integer -1, while "a - 1" gives an identifier, a minus and 1.
    if (isdigit_(c) || (c == '-' && isdigit_(p[1])))
        return number(p);
    switch (c) {
    case '[': {
        // Copied into the statement's literal pool; "\x" is copied as it is.
        const char* q = p + 1;
        while (*q && *q != ']') {
            // Steps over the character after a backslash, so "\]" doesn't close the literal. The
            // test of q[1] keeps a backslash at the end of the text from carrying q past the
            // terminator.
            if (*q == '\\' && q[1])
                ++q;
            ++q;
        }
        // Without a closing bracket only the opening one is consumed, and what follows is scanned
        // as ordinary tokens.
        if (*q != ']') {
            ++p;
            t.kind = VRDB_T_UNKNOWN;
            return t;
        }
        const std::uint32_t len = static_cast<std::uint32_t>(q - (p + 1));
        // Length plus terminator, rounded up to a multiple of four: 3 characters take 4 bytes, 4
        // characters take 8.
        const std::uint32_t room = (len + 1 + 3) & ~3u;
        if (s->litfill + room > VRDB_LITERALPOOL) {
            fail(s, VRDB_ENOMEM);
            p = q + 1;
            t.kind = VRDB_T_UNKNOWN;
            return t;
        }
        char* dst = s->literals + s->litfill;
        std::memcpy(dst, p + 1, len);
        // At least one byte is left to clear, which terminates the copy.
        std::memset(dst + len, 0, room - len);
        s->litfill += room;
        p = q + 1;
        t.kind = VRDB_T_LITERAL;
        t.text = dst;
        return t;
    }
    case '\'': {
        // The quote and the next four characters, whatever they are; the
        // closing quote is passed over unchecked.
        for (int i = 1; i <= 4; ++i) {
            if (p[i] == 0) {
                fail(s, VRDB_EARG);
                // Leaves p on the terminator, so the next scan reports the end of the text.
                p += i;
                t.kind = VRDB_T_UNKNOWN;
                return t;
            }
        }
        t.kind = VRDB_T_NAME;
        t.value = 4;
        t.start = p + 1;
        // When the text ends right after the four characters, p must stop on the terminator
        // instead of passing it.
        p += p[5] ? 6 : 5;
        return t;
    }
    case '%': {
        const char k = p[1];
        if (k == 'd' || k == 'u' || k == 'f' || k == 'r') {
            const char w = p[2];
            int kind = VRDB_T_UNKNOWN;
            if (k == 'd')
                kind = w == '1' ? VRDB_T_D1 : w == '2' ? VRDB_T_D2 : w == '4' ? VRDB_T_D4 : -1;
            else if (k == 'u')
                kind = w == '1' ? VRDB_T_U1 : w == '2' ? VRDB_T_U2 : w == '4' ? VRDB_T_U4 : -1;
            else if (k == 'f')
                kind = w == '4' ? VRDB_T_F4 : w == '8' ? VRDB_T_F8 : -1;
            else
                kind = w == '4' ? VRDB_T_R4 : w == '8' ? VRDB_T_R8 : -1;
            // The -1 in the chains above is VRDB_T_UNKNOWN. With "%d3" the scan goes on at "3" and
            // returns the integer 3.
            if (kind == VRDB_T_UNKNOWN) {
                // No token at all: the scan resumes at the width character.
                p += 2;
                return VRDB_scan(s, pos);
            }
            p += 3;
            t.kind = kind;
            return t;
        }
        int kind = VRDB_T_UNKNOWN;
        switch (k) {
        case 's':
            kind = VRDB_T_S;
            break;
        case 'b':
            kind = VRDB_T_B;
            break;
        case 'i':
            kind = VRDB_T_I;
            break;
        case 'c':
            kind = VRDB_T_C;
            break;
        case 'S':
            kind = VRDB_T_SORT;
            break;
        case 'E':
            kind = VRDB_T_EXPR;
            break;
        default:
            ++p; // the other character is scanned next
            t.kind = VRDB_T_PERCENT;
            return t;
        }
        p += 2;
        t.kind = kind;
        return t;
    }
    default:
        break;
    }
    const char n = p[1];
    struct Op {
        char a, b;
        int kind;
    };
    // The first match wins, so the two-character operators must come before the single ones: with
    // '<' first, "<=" would split into two tokens. "=" and "==" give the same kind.
    static constexpr Op kOps[] = {
        {'<', '=', VRDB_T_LE},   {'>', '=', VRDB_T_GE},   {'=', '=', VRDB_T_EQ},
        {'!', '=', VRDB_T_NE},   {'&', '&', VRDB_T_AND},  {'|', '|', VRDB_T_OR},
        {'<', 0, VRDB_T_LT},     {'>', 0, VRDB_T_GT},     {'=', 0, VRDB_T_EQ},
        {'(', 0, VRDB_T_LPAREN}, {')', 0, VRDB_T_RPAREN}, {'.', 0, VRDB_T_DOT},
        {'!', 0, VRDB_T_NOT},    {'-', 0, VRDB_T_MINUS},  {'*', 0, VRDB_T_STAR},
        {'+', 0, VRDB_T_PLUS},   {'^', 0, VRDB_T_CARET},  {'&', 0, VRDB_T_AMP},
        {'|', 0, VRDB_T_BAR},    {'~', 0, VRDB_T_TILDE},
    };
    for (const Op& o : kOps) {
        if (o.a == c && (o.b == 0 || o.b == n)) {
            p += o.b ? 2 : 1;
            t.kind = o.kind;
            return t;
        }
    }
    // The unknown character has to be consumed, or a loop that scans up to VRDB_T_END, as in
    // record(), would never finish.
    ++p;
    t.kind = VRDB_T_UNKNOWN;
    return t;
}

namespace {
// Statement texts come back again and again (the game runs the same texts in
// loops, and every fetch of a cursor repeats one): the tokens of a text are
// kept, keyed by the text's address and checked against a copy of it, and
// replayed instead of scanned. Texts whose scan copies literals or fails are
// scanned every time.
struct Scanned {
    const char* address = nullptr;
    // The same address can hold another text later, so the address alone doesn't identify one.
    std::string text;
    std::vector<VRDB_Token> tokens; // start: offset into the text (as a pointer-sized number)
    // False in a filled slot marks a text known to need scanning each time, which saves recording
    // it again.
    bool replayable = false;
    std::uint64_t stamp = 0; // new with every fill
    std::uint32_t users = 0; // statements replaying the tokens: the slot is not refilled
};
constexpr std::size_t kScannedSlots = 64;

Scanned* scanned() {
    static Scanned slots[kScannedSlots];
    return slots;
}

// Each address has one possible slot, and texts that share it displace each other. For example,
// 0x1000 gives 0x200 ^ 0x2 = 0x202, and modulo 64 that is slot 2.
Scanned& slotfor(const char* text) {
    const auto a = reinterpret_cast<std::uintptr_t>(text);
    return scanned()[(a >> 3 ^ a >> 11) % kScannedSlots];
}

// Replaying, the current token is copied straight from the kept ones (the
// lookahead slot is not needed: nothing is scanned ahead).
void replaycurrent(VRDB_Statement* s) {
    // Past the end the last token is repeated. It is VRDB_T_END, since record() stops there, and
    // it also keeps nreplay at 1 or more, so the subtraction can't wrap.
    const std::uint32_t i = s->nextreplay < s->nreplay ? s->nextreplay++ : s->nreplay - 1;
    s->tok[0] = s->replay[i];
    s->tok[0].start = s->base + reinterpret_cast<std::uintptr_t>(s->replay[i].start);
}

// Scans the whole text once into the slot; false when it cannot be replayed.
bool record(Scanned& slot, VRDB_Statement* s, const char* text) {
    // Refilling would change the token array that the other statement still reads through its
    // replay pointer.
    if (slot.users)
        return false; // a statement running a statement of its own
    slot.address = nullptr;
    slot.replayable = false;
    slot.tokens.clear();
    const char* p = text;
    const std::uint32_t error = s->error;
    for (;;) {
        VRDB_Token t = VRDB_scan(s, &p);
        t.start = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(t.start - text));
        slot.tokens.push_back(t);
        if (t.kind == VRDB_T_END)
            break;
    }
    // VRDB_lexstart has emptied the pool beforehand, so a fill above zero means that this scan
    // copied a literal.
    slot.replayable = s->litfill == 0 && s->error == error;
    s->litfill = 0;
    // Failures of this trial scan are taken back: the ordinary scan that follows raises them again
    // when it reaches the token.
    s->error = error;
    slot.address = text;
    slot.text.assign(text);
    static std::uint64_t stamps = 0;
    // Counted up before use, so 0 is left to mean no stamp.
    slot.stamp = ++stamps;
    return slot.replayable;
}
} // namespace

void VRDB_lexstart(VRDB_Statement* s, const char* text) {
    // Gives back the slot of an earlier text first; otherwise its user count would never return to
    // zero and the slot could not be refilled. So replayslot must already be null or valid here.
    VRDB_lexend(s);
    s->litfill = 0;
    s->pos = text ? text : "";
    s->replay = nullptr;
    s->textstamp = 0;
    if (text) {
        Scanned& slot = slotfor(text);
        // The address picks the slot; the text is compared only then, and by
        // strcmp: it stops at the first difference without measuring the text.
        const bool known = slot.address == text && std::strcmp(slot.text.c_str(), text) == 0;
        // A known text goes by its earlier verdict; any other is recorded now, and if that fails
        // the text is scanned from s->pos, which record() doesn't move.
        if (known ? slot.replayable : record(slot, s, text)) {
            s->replay = slot.tokens.data();
            s->nreplay = static_cast<std::uint32_t>(slot.tokens.size());
            s->nextreplay = 0;
            s->base = text;
            s->replayslot = &slot;
            s->textstamp = slot.stamp;
            // Paired with the decrement in VRDB_lexend; while it is counted, the token array stays
            // in place.
            ++slot.users;
        }
    }
    if (s->replay) {
        replaycurrent(s);
        return;
    }
    s->tok[0] = VRDB_scan(s, &s->pos);
    s->tok[1] = VRDB_scan(s, &s->pos);
}

// Only looks the text up: it neither scans nor holds the slot, and *stamp is written only on
// success.
int VRDB_knowntext(const char* text, std::uint64_t* stamp) {
    if (!text)
        return VRDB_T_UNKNOWN;
    const Scanned& slot = slotfor(text);
    // The string comparison comes last, so the text is read only when the cheaper tests have
    // passed.
    if (slot.address != text || !slot.replayable || slot.tokens.empty() ||
        std::strcmp(slot.text.c_str(), text) != 0)
        return VRDB_T_UNKNOWN;
    *stamp = slot.stamp;
    return slot.tokens[0].kind;
}

void VRDB_shift(VRDB_Statement* s) {
    if (s->replay) {
        replaycurrent(s);
        return;
    }
    s->tok[0] = s->tok[1];
    s->tok[1] = VRDB_scan(s, &s->pos);
}

// May be called repeatedly: clearing replayslot makes sure that each hold is given back once. The
// token in tok[0] stays readable, as it is a copy.
void VRDB_lexend(VRDB_Statement* s) {
    if (auto* slot = static_cast<Scanned*>(s->replayslot))
        --slot->users;
    s->replayslot = nullptr;
    s->replay = nullptr;
}
