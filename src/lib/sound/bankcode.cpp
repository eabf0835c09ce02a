/*
 * Checks and interprets the bytecode of bank tick functions. BANKCODE_verify measures one function
 * and collects its CALL offsets, BANKCODE_checksites compares a file's code table with the CALLs
 * of functions measured that way, and BANKCODE_run executes a function one decoded instruction at
 * a time. A run keeps nothing in registers for the next one; what a tick remembers lives in the
 * instance memory, reached through SndBankMem and the bank routines. An access outside that memory
 * sets the context's fault flag, and the run stops with -1.
 */
#include "lib/sound/bankcode.h"

#include "lib/sound/bankmem.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

constexpr int kRegisters = 16;

// Built byte by byte, so the result depends neither on the host's byte order nor on the alignment
// of p.
std::uint32_t rd32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// Registers hold integers; memcpy reinterprets the bits without breaking the aliasing rules, so
// 0x3F800000 reads as 1.0f.
float asFloat(std::int32_t v) {
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}
std::int32_t asBits(float f) {
    std::int32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

std::int32_t nearest(float v) {
    if (!(v == v))
        return 0;
    // The clamp runs in double because INT_MAX has no exact float form: 3e9 becomes 2147483647.
    const double r = std::nearbyint(double(v));
    return std::int32_t(std::clamp(r, double(INT_MIN), double(INT_MAX)));
}

bool isJump(std::uint8_t op) {
    return op == BC_JZ || op == BC_JNZ || op == BC_JMP;
}

// Which register fields an opcode reads or writes.
bool usesA(std::uint8_t op) {
    return op != BC_END && op != BC_JMP;
}
bool usesB(std::uint8_t op) {
    return !(op == BC_END || op == BC_LDI || isJump(op));
}
// The ranges rest on the order of SndOpcode: ADDI, ITOF and FTOI sit between them because they
// take no c. A new opcode must be placed to match, or its c field goes unchecked.
bool usesC(std::uint8_t op) {
    return (op >= BC_ADD && op <= BC_SHR) || (op >= BC_FADD && op <= BC_FDIV) ||
           (op >= BC_CEQ && op <= BC_SEL);
}

} // namespace

bool BANKCODE_decode(const std::uint8_t* code, std::uint32_t size, std::uint32_t at, SndInsn* out) {
    // The sum is 64-bit so that an offset near 2^32 cannot wrap; with size 24 the last offset that
    // decodes is 16.
    if (!code || std::uint64_t(at) + SND_BANKINSN > size)
        return false;
    const std::uint8_t* p = code + at;
    *out = SndInsn{p[0], p[1], p[2], p[3], std::int32_t(rd32(p + 4))};
    return true;
}

std::int32_t BANKCODE_verify(const std::uint8_t* bank, std::uint32_t size, std::uint32_t offset,
                             std::uint32_t* sites, std::uint32_t capacity, std::uint32_t* count) {
    if (count)
        *count = 0;
    if (offset % 4 != 0)
        return SND_ERR_HANDLE;
    // The function's end first: jumps must land inside it.
    std::uint32_t end = offset;
    SndInsn in{};
    for (;; end += SND_BANKINSN) {
        // This pass looks only for the first END; running out of bytes before one rejects the
        // function.
        if (!BANKCODE_decode(bank, size, end, &in))
            return SND_ERR_HANDLE;
        if (in.op == BC_END)
            break;
    }
    std::uint32_t calls = 0;
    for (std::uint32_t at = offset; at <= end; at += SND_BANKINSN) {
        BANKCODE_decode(bank, size, at, &in);
        if (in.op >= BC_OPCODES || (usesA(in.op) && in.a >= kRegisters) ||
            (usesB(in.op) && in.b >= kRegisters) || (usesC(in.op) && in.c >= kRegisters))
            return SND_ERR_HANDLE;
        if (isJump(in.op)) {
            // The skip counts from the instruction after the jump: at 16 with imm 8 the target is
            // 32. The END itself may be a target.
            const std::int64_t target = std::int64_t(at) + SND_BANKINSN + in.imm;
            if (in.imm < 0 || in.imm % SND_BANKINSN != 0 || target > end)
                return SND_ERR_HANDLE;
        }
        if (in.op == BC_CALL) {
            // Refusing a nonzero c is what lets BANKCODE_checksites borrow that byte as its mark.
            if (in.imm < 0 || in.imm >= SND_ROUTINES || in.c != 0)
                return SND_ERR_HANDLE;
            if (sites && calls < capacity)
                sites[calls] = at;
            // Counted even when sites is null or full, so a caller can compare the count with its
            // capacity.
            ++calls;
        }
    }
    if (count)
        *count = calls;
    // The length takes in the END: a function at 40 with its END at 56 measures 24 bytes.
    return std::int32_t(end + SND_BANKINSN - offset);
}

int BANKCODE_checksites(std::uint8_t* file, std::uint32_t file_size, std::uint32_t bank_size,
                        std::uint32_t table, const std::uint32_t* functions,
                        const std::uint32_t* lengths, std::uint32_t count) {
    if (!file || bank_size > file_size || std::uint64_t(table) + 4 > file_size)
        return SND_ERR_HANDLE;
    const std::uint32_t listed = rd32(file + table);
    // Dividing the room left avoids an overflow in 4 * listed: a table at 88 in a file of 100
    // bytes has 8 bytes after its count, so 2 sites at most.
    if (listed > (file_size - table - 4) / 4)
        return SND_ERR_HANDLE;
    // True when an instruction of one of the first `upto` functions starts at `at`. The
    // multiple-of-8 test keeps an immediate byte that happens to equal BC_CALL from passing as a
    // call site.
    auto inside = [&](std::uint32_t at, std::uint32_t upto) {
        for (std::uint32_t f = 0; f < upto; ++f)
            if (at >= functions[f] && at - functions[f] < lengths[f] &&
                (at - functions[f]) % SND_BANKINSN == 0)
                return true;
        return false;
    };
    // The CALL instructions of the functions, each counted once where code is shared.
    std::uint64_t calls = 0;
    // inside(at, f) asks only about functions before f, so a CALL shared by functions 0 and 2
    // counts for 0 and is passed over for 2.
    for (std::uint32_t f = 0; f < count; ++f)
        for (std::uint32_t at = functions[f]; at - functions[f] < lengths[f]; at += SND_BANKINSN)
            if (file[at] == BC_CALL && !inside(at, f))
                ++calls;
    // With equal counts and each entry a different CALL, no CALL can be left out, so the walk
    // below needs no search for missing sites.
    if (calls != listed)
        return SND_ERR_HANDLE;
    // Each listed site is one of them, listed once: a CALL's c field (0 in
    // verified code) marks it while the table is walked, then is cleared.
    int result = SND_OK;
    std::uint32_t marked = 0;
    for (; marked < listed; ++marked) {
        const std::uint32_t site = rd32(file + table + 4 + 4 * marked);
        if (site >= bank_size || !inside(site, count) || file[site] != BC_CALL ||
            file[site + 3] != 0) {
            result = SND_ERR_HANDLE;
            break;
        }
        file[site + 3] = 1;
    }
    // Clears just the entries marked so far, so a walk that failed half way restores the file too.
    for (std::uint32_t i = 0; i < marked; ++i)
        file[rd32(file + table + 4 + 4 * i) + 3] = 0;
    return result;
}

int BANKCODE_run(const std::uint8_t* bank, std::uint32_t size, std::uint32_t offset,
                 SndRoutineContext* c, std::uint32_t area) {
    std::int32_t r[kRegisters] = {};
    r[0] = std::int32_t(area);
    SndBankMem m{c};
    SndInsn in{};
    for (std::uint32_t at = offset; BANKCODE_decode(bank, size, at, &in); at += SND_BANKINSN) {
        const std::uint32_t addr = std::uint32_t(r[in.b & 15]) + std::uint32_t(in.imm);
        // a refers to the register itself while b and cc are copies, so one register may be both
        // source and result.
        std::int32_t& a = r[in.a & 15];
        const std::int32_t b = r[in.b & 15], cc = r[in.c & 15];
        switch (in.op) {
        case BC_END:
            return c->fault ? -1 : 0;
        case BC_LDI:
            a = in.imm;
            break;
        case BC_MOV:
            a = b;
            break;
        case BC_LD32:
            a = m.i32(addr);
            break;
        case BC_LDU8:
            a = m.u8(addr);
            break;
        case BC_LDI8:
            a = std::int8_t(m.u8(addr));
            break;
        case BC_LDU16:
            a = m.u16(addr);
            break;
        case BC_LDI16:
            a = std::int16_t(m.u16(addr));
            break;
        case BC_ST32:
            m.i32(addr, a);
            break;
        case BC_ST8:
            m.u8(addr, std::uint8_t(a));
            break;
        case BC_ST16:
            m.u16(addr, std::uint16_t(a));
            break;
        case BC_ADD:
            a = std::int32_t(std::uint32_t(b) + std::uint32_t(cc));
            break;
        case BC_SUB:
            a = std::int32_t(std::uint32_t(b) - std::uint32_t(cc));
            break;
        case BC_MUL:
            a = std::int32_t(std::uint32_t(b) * std::uint32_t(cc));
            break;
        case BC_DIV:
            // INT_MIN / -1 has no 32-bit result and is undefined in C++, so it is given as
            // INT_MIN; -7 / 2 is -3.
            a = cc == 0 ? 0 : (b == INT_MIN && cc == -1) ? INT_MIN : b / cc;
            break;
        case BC_REM:
            a = cc == 0 || (b == INT_MIN && cc == -1) ? 0 : b % cc;
            break;
        case BC_AND:
            a = b & cc;
            break;
        case BC_OR:
            a = b | cc;
            break;
        case BC_XOR:
            a = b ^ cc;
            break;
        case BC_SHL:
            a = std::int32_t(std::uint32_t(b) << (cc & 31));
            break;
        case BC_SHR:
            a = b >> (cc & 31);
            break;
        case BC_ADDI:
            a = std::int32_t(std::uint32_t(b) + std::uint32_t(in.imm));
            break;
        case BC_FADD:
            a = asBits(asFloat(b) + asFloat(cc));
            break;
        case BC_FSUB:
            a = asBits(asFloat(b) - asFloat(cc));
            break;
        case BC_FMUL:
            a = asBits(asFloat(b) * asFloat(cc));
            break;
        case BC_FDIV:
            a = asFloat(cc) == 0.0f ? 0 : asBits(asFloat(b) / asFloat(cc));
            break;
        case BC_ITOF:
            a = asBits(float(b));
            break;
        case BC_FTOI:
            a = nearest(asFloat(b));
            break;
        case BC_CEQ:
            a = b == cc;
            break;
        case BC_CLT:
            a = b < cc;
            break;
        case BC_CLE:
            a = b <= cc;
            break;
        case BC_FCLT:
            a = asFloat(b) < asFloat(cc);
            break;
        case BC_SEL:
            a = a != 0 ? b : cc;
            break;
        case BC_JZ:
        case BC_JNZ:
        case BC_JMP: {
            // JZ jumps when both comparisons are true, JNZ when both are false.
            const bool take = in.op == BC_JMP || (in.op == BC_JZ) == (a == 0);
            // Verified code jumps forward; anything else ends the tick.
            if (take && (in.imm < 0 || in.imm % SND_BANKINSN != 0))
                return -1;
            // The loop adds 8 more: a jump at 16 with imm 8 moves at to 24 here and runs 32 next.
            if (take)
                at += std::uint32_t(in.imm);
            break;
        }
        case BC_CALL:
            // Routine 4 only requests the instance's end; the instructions after it still run.
            a = SNDROUTINE_call(in.imm, c, std::uint32_t(b));
            break;
        default:
            return -1;
        }
        if (c->fault)
            return -1;
    }
    return -1; // ran off the code: not a verified function
}
