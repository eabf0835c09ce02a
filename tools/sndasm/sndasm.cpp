/*
 * Assembles bank source text in one pass over its lines into an AbkBank, which sndwrite::WriteAbk
 * then turns into the image. A line either fills in the open entry or, once `code` has been seen,
 * adds a label or an instruction to that entry's code. Jumps are collected and patched when the
 * entry closes, because their targets lie further on. Syntax errors are raised as Failure, get a
 * line number in the line loop, and leave Assemble as text beside an empty result.
 */
#include "sndasm/sndasm.h"

#include "lib/sound/bankcode.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace sndasm {

namespace {

using sndwrite::Bytes;

// The form string drives both the operand count and the parsing. Registers fill r[0], r[1], r[2]
// in the order met, so "rm" puts the bracketed base in r[1] and its offset in the immediate. The
// operand switch takes a letter other than r, i or m as a label.
struct Mnemonic {
    const char* name;
    SndOpcode op;
    const char* form; // operand shapes: r register, i immediate, m [r + i], l label
};
constexpr Mnemonic kMnemonics[] = {
    {"end", BC_END, ""},       {"ldi", BC_LDI, "ri"},     {"mov", BC_MOV, "rr"},
    {"ld32", BC_LD32, "rm"},   {"ldu8", BC_LDU8, "rm"},   {"ldi8", BC_LDI8, "rm"},
    {"ldu16", BC_LDU16, "rm"}, {"ldi16", BC_LDI16, "rm"}, {"st32", BC_ST32, "rm"},
    {"st8", BC_ST8, "rm"},     {"st16", BC_ST16, "rm"},   {"add", BC_ADD, "rrr"},
    {"sub", BC_SUB, "rrr"},    {"mul", BC_MUL, "rrr"},    {"div", BC_DIV, "rrr"},
    {"rem", BC_REM, "rrr"},    {"and", BC_AND, "rrr"},    {"or", BC_OR, "rrr"},
    {"xor", BC_XOR, "rrr"},    {"shl", BC_SHL, "rrr"},    {"shr", BC_SHR, "rrr"},
    {"addi", BC_ADDI, "rri"},  {"fadd", BC_FADD, "rrr"},  {"fsub", BC_FSUB, "rrr"},
    {"fmul", BC_FMUL, "rrr"},  {"fdiv", BC_FDIV, "rrr"},  {"itof", BC_ITOF, "rr"},
    {"ftoi", BC_FTOI, "rr"},   {"ceq", BC_CEQ, "rrr"},    {"clt", BC_CLT, "rrr"},
    {"cle", BC_CLE, "rrr"},    {"fclt", BC_FCLT, "rrr"},  {"sel", BC_SEL, "rrr"},
    {"jz", BC_JZ, "rl"},       {"jnz", BC_JNZ, "rl"},     {"jmp", BC_JMP, "l"},
    {"call", BC_CALL, "rri"},
};

// A type of its own lets the line loop tell these errors from the std::out_of_range that a missing
// argument raises.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Base 0 lets the prefix choose: 0x10 is 16, 010 is 8, 10 is ten. Overflow becomes a Failure here;
// let through, it would be reported as a missing argument.
std::int64_t number(const std::string& s) {
    std::size_t used = 0;
    std::int64_t v = 0;
    try {
        v = std::stoll(s, &used, 0);
    } catch (const std::exception&) {
        throw Failure("not a number: " + s);
    }
    // stoll stops at the first foreign character, so "12x" would pass as 12 without this test.
    if (used != s.size())
        throw Failure("not a number: " + s);
    return v;
}

// The whole field must fit, not just its first byte: in a 16-byte template a 4-byte field may
// start at 12 but not at 13. The template is empty until `size` is read, so `size` has to come
// before any statement with an offset.
std::uint32_t offset(const std::string& s, std::size_t size, std::size_t bytes) {
    const std::int64_t v = number(s);
    // The sign is tested first, since -4 made unsigned and increased by 4 would wrap to 0 and
    // pass.
    if (v < 0 || std::uint64_t(v) + bytes > size)
        throw Failure("offset outside the template: " + s);
    return std::uint32_t(v);
}

int reg(const std::string& s) {
    if (s.size() < 2 || s[0] != 'r')
        throw Failure("not a register: " + s);
    const std::int64_t n = number(s.substr(1));
    if (n < 0 || n > 15)
        throw Failure("no register " + s);
    return int(n);
}

// Operands split at commas, brackets kept together.
std::vector<std::string> operands(const std::string& rest) {
    std::vector<std::string> out;
    std::string cur;
    int depth = 0;
    for (char c : rest) {
        if (c == '[')
            ++depth;
        if (c == ']')
            --depth;
        if (c == ',' && depth == 0) {
            out.push_back(cur);
            cur.clear();
            continue;
        }
        // Dropping blanks everywhere turns "[r0 + 12]" into the "[r0+12]" that memory() can parse.
        if (c != ' ' && c != '\t')
            cur += c;
    }
    // Empty text gives no operands at all, as `end` requires, rather than one empty operand.
    if (!cur.empty())
        out.push_back(cur);
    return out;
}

// "[r0+12]", "[r0-4]" or "[r0]".
void memory(const std::string& s, int* base, std::int32_t* imm) {
    if (s.size() < 4 || s.front() != '[' || s.back() != ']')
        throw Failure("not a memory operand: " + s);
    const std::string inner = s.substr(1, s.size() - 2);
    // The sign stays with the number: "r0-4" splits at index 2 into "r0" and "-4". Without a sign
    // the whole text is the register and the offset is 0.
    const std::size_t sign = inner.find_first_of("+-", 1);
    *base = reg(inner.substr(0, sign));
    *imm = sign == std::string::npos ? 0 : std::int32_t(number(inner.substr(sign)));
}

struct Jump {
    std::size_t at; // instruction offset in the code
    std::string label;
    int line;
};

} // namespace

Bytes Assemble(const std::string& text, const Bytes& samples_a, const Bytes& samples_b,
               std::string* error) {
    sndwrite::AbkBank bank;
    bank.samples_a = samples_a;
    bank.samples_b = samples_b;
    std::istringstream in(text);
    std::string raw;
    int line = 0;
    // Null means that no entry is open. The pointer leads into bank.entries, so it must not
    // outlive the next emplace_back; refusing a nested `entry` ensures that.
    sndwrite::AbkEntry* entry = nullptr;
    bool code = false;
    std::map<std::string, std::size_t> labels;
    std::vector<Jump> jumps;
    // Patches the open entry's jumps, then forgets its labels, so another entry may use the same
    // names.
    auto finish = [&]() {
        for (const Jump& j : jumps) {
            const auto it = labels.find(j.label);
            if (it == labels.end())
                throw Failure(std::to_string(j.line) + ": no label " + j.label);
            if (it->second <= j.at)
                throw Failure(std::to_string(j.line) + ": jumps go forward only: " + j.label);
            // The distance counts bytes from the end of the 8-byte jump: a jump at 8 to a label at
            // 32 stores 16, and a label right behind the jump stores 0.
            bytewrite::Put32(entry->code, j.at + 4, std::uint32_t(it->second - j.at - 8));
        }
        labels.clear();
        jumps.clear();
    };
    try {
        while (std::getline(in, raw)) {
            ++line;
            if (const std::size_t hash = raw.find('#'); hash != std::string::npos)
                raw.resize(hash);
            std::istringstream words(raw);
            std::string word;
            if (!(words >> word))
                continue;
            // The text after the first word is kept whole as well as split: statements use the
            // words, while instructions need the raw text because their operands may contain
            // blanks.
            std::string rest;
            std::getline(words, rest);
            std::istringstream args(rest);
            std::vector<std::string> a;
            for (std::string w; args >> w;)
                a.push_back(w);
            try {
                if (word == "module") {
                    if (a.size() != 1)
                        throw Failure("module <name>");
                    bank.module = a[0];
                } else if (word == "entry") {
                    if (entry)
                        throw Failure("an entry is open");
                    if (a.size() != 2 || (a[0] != "action" && a[0] != "event"))
                        throw Failure("entry <action|event> <name>");
                    entry = &bank.entries.emplace_back();
                    // These numbers match the indexes of `kinds` under `bind`: 1 for an event, 2
                    // for an action.
                    entry->kind = a[0] == "event" ? 1 : 2;
                    entry->reacts = a[1];
                    code = false;
                } else if (!entry) {
                    throw Failure("outside an entry: " + word);
                } else if (word == "end" && !code) {
                    // `end` is also an instruction, so before `code` it gets a message of its own.
                    throw Failure("end closes an entry after its code");
                } else if (code && word.back() == ':') {
                    // A label names the place where the next instruction will go. If a name is
                    // repeated, the later place wins.
                    labels[word.substr(0, word.size() - 1)] = entry->code.size();
                } else if (code && word == "endentry") {
                    // Must run before entry is cleared, as the patches go into entry->code.
                    finish();
                    entry = nullptr;
                    code = false;
                } else if (code) {
                    const Mnemonic* m = nullptr;
                    for (const Mnemonic& k : kMnemonics)
                        if (word == k.name)
                            m = &k;
                    if (!m)
                        throw Failure("no instruction " + word);
                    const std::vector<std::string> ops = operands(rest);
                    const std::string form = m->form;
                    if (ops.size() != form.size())
                        throw Failure(word + " takes " + std::to_string(form.size()) + " operands");
                    // Registers the form does not use stay 0 in the encoded instruction.
                    int r[3] = {0, 0, 0}, nr = 0;
                    std::int32_t imm = 0;
                    for (std::size_t i = 0; i < form.size(); ++i) {
                        switch (form[i]) {
                        case 'r':
                            r[nr++] = reg(ops[i]);
                            break;
                        case 'i':
                            imm = std::int32_t(number(ops[i]));
                            break;
                        case 'm':
                            memory(ops[i], &r[nr++], &imm);
                            break;
                        default:
                            // Taken before the instruction is appended, so this is the jump's own
                            // offset. Its immediate stays 0 until finish() fills it in.
                            jumps.push_back({entry->code.size(), ops[i], line});
                            break;
                        }
                    }
                    const Bytes insn = sndwrite::Insn(m->op, r[0], r[1], r[2], imm);
                    entry->code.insert(entry->code.end(), insn.begin(), insn.end());
                } else if (word == "code") {
                    code = true;
                } else if (word == "size") {
                    // Replaces the whole template with zeros, so values written by earlier
                    // statements would be lost.
                    entry->templ.assign(std::size_t(number(a.at(0))), 0);
                } else if (word == "limit") {
                    entry->limit = std::uint16_t(number(a.at(0)));
                } else if (word == "watch") {
                    entry->watch = 1;
                } else if (word == "copy") {
                    entry->copy = 1;
                } else if (word == "params") {
                    entry->params = std::uint16_t(number(a.at(0)));
                } else if (word == "actions") {
                    entry->actions = std::uint16_t(number(a.at(0)));
                } else if (word == "bookkeeping") {
                    entry->bookkeeping = offset(a.at(0), entry->templ.size(), 16);
                } else if (word == "target") {
                    entry->targets.push_back(offset(a.at(0), entry->templ.size(), 8));
                } else if (word == "sub") {
                    entry->subs.push_back(offset(a.at(0), entry->templ.size(), 4));
                } else if (word == "word" || word == "byte" || word == "float") {
                    const std::size_t bytes = word == "byte" ? 1 : 4;
                    const std::uint32_t at = offset(a.at(0), entry->templ.size(), bytes);
                    if (word == "byte")
                        entry->templ[at] = std::uint8_t(number(a.at(1)));
                    else if (word == "word")
                        bytewrite::Put32(entry->templ, at, std::uint32_t(number(a.at(1))));
                    else
                        bytewrite::PutFloat(entry->templ, at, std::stof(a.at(1)));
                } else if (word == "bind") {
                    static const char* kinds[] = {"param", "event", "action"};
                    int kind = -1;
                    for (int k = 0; k < 3; ++k)
                        if (a.size() == 3 && a[1] == kinds[k])
                            kind = k;
                    if (kind < 0)
                        throw Failure("bind <offset> <param|event|action> <name>");
                    entry->bindings.push_back({offset(a[0], entry->templ.size(), 8), kind, a[2]});
                } else if (word == "pointer") {
                    const std::uint32_t at = offset(a.at(0), entry->templ.size(), 4);
                    if (a.size() == 2 && a[1] == "local")
                        entry->local_pointers.push_back(at);
                    else if (a.size() == 1)
                        entry->pointers.push_back(at);
                    else
                        throw Failure("pointer <offset> [local]");
                } else {
                    throw Failure("no statement " + word);
                }
            } catch (const std::out_of_range&) {
                // Reached when a.at() finds no such word on the line.
                throw Failure(std::to_string(line) + ": " + word + " needs an argument");
            } catch (const Failure& f) {
                const std::string what = f.what();
                // Messages from finish() already start with the line of the jump and are kept as
                // they are; the others get the current line, which for finish() would be that of
                // `endentry`.
                throw Failure(what.find(':') != std::string::npos &&
                                      std::isdigit(static_cast<unsigned char>(what[0]))
                                  ? what
                                  : std::to_string(line) + ": " + what);
            }
        }
        if (entry)
            throw Failure(std::to_string(line) + ": the last entry is not closed");
    } catch (const Failure& f) {
        if (error)
            *error = f.what();
        return {};
    }
    if (error)
        error->clear();
    return sndwrite::WriteAbk(bank);
}

} // namespace sndasm
