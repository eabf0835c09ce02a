/*
 * Checks small hand-assembled functions of bank code in three stages: the verifier that walks one
 * function, the check of a call-site table against a set of functions, and the run of a function
 * over a block of memory. An instruction takes 8 bytes, so instructions start at multiples of 8,
 * and a jump's distance counts from the instruction after it. The run is tried only on code that
 * the verifier has passed.
 */
#include "lib/sound/bankcode.h"

#include "sndwrite/sndwrite.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using sndwrite::Bytes;
using sndwrite::Code;
using sndwrite::Insn;

TEST(BankCode, TheVerifierRefusesWhatCouldEscapeItsFunction) {
    const Bytes good = Code({Insn(BC_LDI, 1, 0, 0, 5), Insn(BC_JZ, 1, 0, 0, 8),
                             Insn(BC_CALL, 2, 0, 0, 36), Insn(BC_END)});
    std::uint32_t sites[4] = {}, count = 0;
    // Four instructions give the returned length of 32, and the call is the third, at 16. The jump
    // at 8 goes to 8 + 8 + 8 = 24, the end instruction.
    EXPECT_EQ(BANKCODE_verify(good.data(), std::uint32_t(good.size()), 0, sites, 4, &count), 32);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(sites[0], 16u);
    // The three bad jumps land at 16 - 16 = 0, at 8 + 16 = 24 in only 16 bytes of code, and at 8 +
    // 4 = 12, within the second instruction.
    const struct {
        const char* what;
        Bytes code;
        std::uint32_t offset;
    } bad[] = {
        {"a backward jump", Code({Insn(BC_LDI, 1), Insn(BC_JMP, 0, 0, 0, -16), Insn(BC_END)}), 0},
        {"a jump past the end", Code({Insn(BC_JMP, 0, 0, 0, 16), Insn(BC_END)}), 0},
        {"a jump into an instruction", Code({Insn(BC_JMP, 0, 0, 0, 4), Insn(BC_END)}), 0},
        {"register 16", Code({Insn(BC_ADD, 1, 16, 2), Insn(BC_END)}), 0},
        {"routine 40", Code({Insn(BC_CALL, 1, 0, 0, 40), Insn(BC_END)}), 0},
        {"a call with its c field set", Code({Insn(BC_CALL, 1, 0, 1, 3), Insn(BC_END)}), 0},
        {"an unknown opcode", Code({Insn(BC_OPCODES), Insn(BC_END)}), 0},
        {"no end", Code({Insn(BC_LDI, 1), Insn(BC_LDI, 2)}), 0},
        {"an offset off the grid", good, 2},
        {"an offset past the code", good, 64},
    };
    for (const auto& b : bad)
        EXPECT_EQ(BANKCODE_verify(b.code.data(), std::uint32_t(b.code.size()), b.offset, nullptr, 0,
                                  nullptr),
                  SND_ERR_HANDLE)
            << b.what;
}

TEST(BankCode, TheCodeTableListsExactlyTheCalls) {
    // Two functions, the second sharing the first's tail; then the table.
    Bytes file = Code(
        {Insn(BC_CALL, 1, 0, 0, 3), Insn(BC_LDI, 2), Insn(BC_CALL, 1, 0, 0, 13), Insn(BC_END)});
    const std::uint32_t bank = std::uint32_t(file.size());
    // The second function starts at 16 and ends with the first at 32, so the call at 16 belongs to
    // both but is listed once.
    const std::uint32_t functions[2] = {0, 16}, lengths[2] = {32, 16};
    auto check = [&](std::vector<std::uint32_t> sites) {
        Bytes f = file;
        bytewrite::Append32(f, std::uint32_t(sites.size()));
        for (std::uint32_t s : sites)
            bytewrite::Append32(f, s);
        const Bytes before = f;
        const int r = BANKCODE_checksites(f.data(), std::uint32_t(f.size()), bank, bank, functions,
                                          lengths, 2);
        EXPECT_EQ(f, before) << "the check leaves the file as it was";
        return r;
    };
    EXPECT_EQ(check({0, 16}), 0);
    EXPECT_EQ(check({16, 0}), 0) << "in any order";
    EXPECT_EQ(check({0}), SND_ERR_HANDLE) << "a site missing";
    EXPECT_EQ(check({0, 8}), SND_ERR_HANDLE) << "a site that is no call";
    EXPECT_EQ(check({0, 0}), SND_ERR_HANDLE) << "a site twice";
    EXPECT_EQ(check({0, 16, 24}), SND_ERR_HANDLE) << "one too many";
    EXPECT_EQ(check({0, 4}), SND_ERR_HANDLE) << "inside an instruction";
}

TEST(BankCode, TicksComputeThroughRoutinesAndAStorePastTheInstanceFaults) {
    // [area + 0] = ([area + 4] + [area + 8]) through routine 36, when [area + 12] != 0.
    const Bytes code = Code({
        Insn(BC_LD32, 1, 0, 0, 12),
        Insn(BC_JZ, 1, 0, 0, 16),
        Insn(BC_CALL, 2, 0, 0, 36), // the sum node starts at the area + 0: {a, b} at 0 and 4
        Insn(BC_ST32, 2, 0, 0, 16),
        Insn(BC_LDI, 3, 0, 0, 7),
        Insn(BC_ITOF, 3, 3),
        Insn(BC_ST32, 3, 0, 0, 20),
        Insn(BC_END),
    });
    ASSERT_EQ(BANKCODE_verify(code.data(), std::uint32_t(code.size()), 0, nullptr, 0, nullptr),
              std::int32_t(code.size()));
    std::vector<std::uint8_t> memory(64, 0);
    auto word = [&](std::uint32_t at) {
        std::int32_t v;
        std::memcpy(&v, &memory[at], 4);
        return v;
    };
    auto put = [&](std::uint32_t at, std::int32_t v) { std::memcpy(&memory[at], &v, 4); };
    SndRoutineContext c{};
    c.memory = memory.data();
    c.size = 64;
    c.period = 20.0f;
    // With the area at 32 the sum node holds 30 and 12, and the nonzero word at 44 keeps the jump
    // from being taken: 42 goes to 32 + 16 = 48 and 7.0 to 32 + 20 = 52.
    put(32, 30);
    put(36, 12);
    put(44, 1);
    EXPECT_EQ(BANKCODE_run(code.data(), std::uint32_t(code.size()), 0, &c, 32), 0);
    EXPECT_EQ(word(48), 42);
    float f;
    std::memcpy(&f, &memory[52], 4);
    EXPECT_EQ(f, 7.0f);
    put(44, 0);
    // Clears the earlier 42, so a 0 afterwards shows that the store was not made.
    put(48, 0);
    EXPECT_EQ(BANKCODE_run(code.data(), std::uint32_t(code.size()), 0, &c, 32), 0);
    EXPECT_EQ(word(48), 0) << "the jump skipped the call and its store";

    // With the area near the end the store at area + 16 falls outside.
    put(56, 1);
    // From area 44, offset 16 is 60, the last word inside the 64 bytes, where the sum of two zeros
    // replaces a zero. Offset 20 is 64, the first byte outside.
    const std::vector<std::uint8_t> before = memory;
    EXPECT_EQ(BANKCODE_run(code.data(), std::uint32_t(code.size()), 0, &c, 44), -1);
    EXPECT_TRUE(c.fault);
    EXPECT_EQ(memory, before) << "nothing was written outside, nor after the fault";
}

} // namespace
