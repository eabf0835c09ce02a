// Sound-bank logic: the bytecode of a bank's tick functions, verified when
// the bank loads and interpreted on every bank tick. Data never carries
// native code. Instructions are 8 bytes {u8 opcode, u8 a, u8 b, u8 c, i32
// immediate (little-endian)}; 16 32-bit registers, r0 holding the offset of
// the instance's listener area on entry; loads and stores address the
// instance memory at register + immediate, checked against the instance.
// Jumps go forward only and a function ends at its END, so a tick runs at
// most one pass over its function. CALL runs bank routine `immediate` on the
// node at register b and puts its result in register a; its c field is 0. The layout is
// docs/content-format.md, "Sound-bank logic".
#pragma once

#include "lib/sound/bankroutine.h"

#include <cstdint>

enum SndOpcode : std::uint8_t {
    BC_END,
    BC_LDI,  // a = imm
    BC_MOV,  // a = b
    BC_LD32, // a = [b + imm] (also f32 bits)
    BC_LDU8,
    BC_LDI8,
    BC_LDU16,
    BC_LDI16,
    BC_ST32, // [b + imm] = a
    BC_ST8,
    BC_ST16,
    BC_ADD, // a = b op c, 32-bit wrapping
    BC_SUB,
    BC_MUL,
    BC_DIV, // signed, truncated; 0 when c is 0
    BC_REM, // 0 when c is 0
    BC_AND,
    BC_OR,
    BC_XOR,
    BC_SHL,  // by c & 31
    BC_SHR,  // arithmetic, by c & 31
    BC_ADDI, // a = b + imm
    BC_FADD, // float bits
    BC_FSUB,
    BC_FMUL,
    BC_FDIV, // 0 when c is 0
    BC_ITOF, // a = float(b)
    BC_FTOI, // a = b to the nearest integer (ties to even), held in range, NaN 0
    BC_CEQ,  // a = b == c
    BC_CLT,  // a = b < c, signed
    BC_CLE,
    BC_FCLT, // a = float b < float c
    BC_SEL,  // a = a != 0 ? b : c
    BC_JZ,   // if a == 0: skip forward imm bytes
    BC_JNZ,
    BC_JMP,
    BC_CALL, // a = routine imm (0..39) on the node at b
    BC_OPCODES
};

constexpr std::uint32_t SND_BANKINSN = 8;

struct SndInsn {
    std::uint8_t op, a, b, c;
    std::int32_t imm;
};
// Decodes the instruction at offset `at` of code (size bytes); false past the end.
bool BANKCODE_decode(const std::uint8_t* code, std::uint32_t size, std::uint32_t at, SndInsn* out);

// Verifies the function at `offset` of the bank proper (size bytes): every
// instruction up to and with its END decodes inside, opcodes, registers and
// routine numbers are valid and jumps land forward inside the function. Its
// length in bytes, or -8. The offsets of its CALL instructions go to sites
// (up to capacity; *count says how many there were).
std::int32_t BANKCODE_verify(const std::uint8_t* bank, std::uint32_t size, std::uint32_t offset,
                             std::uint32_t* sites, std::uint32_t capacity, std::uint32_t* count);
// The code table (u32 count, then u32 call-site offsets, at `table` of the
// loaded file of `file_size` bytes) must list exactly the CALL instructions
// of the given verified functions (offsets and lengths from BANKCODE_verify),
// each once: 0 or -8. The file is left as it was.
int BANKCODE_checksites(std::uint8_t* file, std::uint32_t file_size, std::uint32_t bank_size,
                        std::uint32_t table, const std::uint32_t* functions,
                        const std::uint32_t* lengths, std::uint32_t count);

// Runs a verified function once with r0 = area: 0, or -1 when an access
// fell outside the instance (the caller ends that instance).
int BANKCODE_run(const std::uint8_t* bank, std::uint32_t size, std::uint32_t offset,
                 SndRoutineContext* context, std::uint32_t area);
