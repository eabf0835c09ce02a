/*
 * Checks and walks programs of 32-bit command words, in which a command's first word gives its
 * opcode and length and two zero words end the program. Validate goes through a program command by
 * command, looks into groups through CheckCommand, and reports the size and the number of draws.
 * FindSection and HasStaticStream step by the stored lengths without checking opcodes, so they
 * rely on well-formed input. TranslateForProcessor rewrites an opcode in place, and the setup
 * version is a separate global number.
 */
#include "lib/zqgl/pcode.h"

#include "lib/platform/core/cpu.h"

namespace ZQGL::PCode {

namespace {

uint32_t gSetupVersion = 0;

// Words of each opcode's command, the command word included (the operand
// table of the content format).
constexpr uint8_t kMinimum[kOpcodeCount] = {
    1, 1, 3, 1, 10, 6,  1,  6, 4, 3, // 0-9
    1, 1, 2, 1, 1,  1,  1,  1, 1, 3, // 10-19
    3, 3, 3, 3, 3,  1,  1,  1, 4, 1, // 20-29
    3, 3, 3, 2, 1,  2,  1,  3, 3, 3, // 30-39
    3, 3, 3, 1, 1,  1,  3,  1, 1, 1, // 40-49
    3, 2, 2, 2, 2,  2,  2,  2, 2, 2, // 50-59
    2, 2, 2, 1, 1,  1,  1,  1, 1, 2, // 60-69
    2, 2, 3, 3, 1,  10, 11, 2,       // 70-77
};

} // namespace

bool IsDraw(uint32_t opcode) {
    return opcode == 16 || opcode == 17 || opcode == 47 || opcode == 48 ||
           (opcode >= 64 && opcode <= 67);
}

bool IsGroup(uint32_t opcode) {
    return opcode >= 64 && opcode <= 67;
}

// An unknown opcode gives 0, which no length falls below, so CheckCommand rejects such opcodes
// before comparing lengths.
uint32_t MinimumLength(uint32_t opcode) {
    return opcode < kOpcodeCount ? kMinimum[opcode] : 0;
}

namespace {

bool Fail(std::string* error, const char* what, uint32_t at) {
    if (error)
        *error = std::string(what) + " at word " + std::to_string(at);
    return false;
}

// One command at `at` (not 0): known, long enough, inside; a group's lists
// checked too.
bool CheckCommand(const uint32_t* program, uint32_t words, uint32_t at, std::string* error) {
    const uint32_t word = program[at];
    const uint32_t opcode = Opcode(word), length = Length(word);
    if (opcode >= kOpcodeCount)
        return Fail(error, "unknown opcode", at);
    if (length < MinimumLength(opcode) || length == 0)
        return Fail(error, "command too short", at);
    // Written as a subtraction, which cannot wrap because Validate keeps `at` below `words`.
    if (length > words - at)
        return Fail(error, "command runs past the program", at);
    if (!IsGroup(opcode))
        return true;
    // A group: its pass lists fill the rest of its length, each closed by 68.
    uint32_t p = at + 1;
    const uint32_t end = at + length;
    bool open = false;
    while (p < end) {
        const uint32_t inner = program[p];
        const uint32_t op = Opcode(inner), len = Length(inner);
        if (op >= kOpcodeCount || len == 0 || len < MinimumLength(op) || len > end - p)
            return Fail(error, "bad command in a group", p);
        if (IsDraw(op))
            return Fail(error, "draw inside a group", p);
        // Any command but the closing one leaves a list open, so the group's last command must be
        // 68.
        open = op != kEndPass;
        p += len;
    }
    // A group of length 1 never enters the loop and leaves `open` false, so it needs its own test.
    if (open || length == 1)
        return Fail(error, "group list not closed by 68", at);
    return true;
}

} // namespace

bool Validate(const uint32_t* program, uint32_t words, uint32_t* used, uint32_t* sections,
              std::string* error) {
    if (!program)
        return Fail(error, "no program", 0);
    uint32_t at = 0, draws = 0;
    while (true) {
        // Both words of a possible end mark must lie inside the program before they are read.
        if (at + 1 >= words)
            return Fail(error, "program not ended by two zero words", at);
        if (program[at] == 0) {
            if (program[at + 1] == 0)
                break;
            ++at;
            continue;
        }
        if (!CheckCommand(program, words, at, error))
            return false;
        if (IsDraw(Opcode(program[at])))
            ++draws;
        at += Length(program[at]);
    }
    // The size includes both closing zeros: an end mark at words 7 and 8 gives 9.
    if (used)
        *used = at + 2;
    if (sections)
        *sections = draws;
    return true;
}

const uint32_t* FindSection(int index, const uint32_t* program, uint32_t words) {
    if (!program || index < 0)
        return nullptr;
    uint32_t at = 0;
    int count = 0;
    while (count < index) {
        if (at >= words)
            return nullptr;
        const uint32_t word = program[at];
        if (word != 0 && IsDraw(Opcode(word))) {
            at += Length(word);
            ++count;
            if (at >= words)
                return nullptr;
        } else if (word == 0 && at + 1 < words && program[at + 1] == 0) {
            return nullptr; // the end of the program
        }
        // After a draw this step also passes what follows it. With a one-word draw at word 0 and a
        // zero at word 1, section 1 starts at word 2.
        const uint32_t next = program[at];
        at += Length(next) ? Length(next) : 1;
    }
    if (at + 1 >= words || (program[at] == 0 && program[at + 1] == 0))
        return nullptr;
    return program + at;
}

uint32_t* FindSection(int index, uint32_t* program, uint32_t words) {
    return const_cast<uint32_t*>(FindSection(index, static_cast<const uint32_t*>(program), words));
}

// SSE wins when both flags are set: opcode 19 becomes 20 with SSE, else 21. The results are not in
// the list, so a second call changes nothing.
void TranslateForProcessor(uint32_t* command) {
    const uint32_t opcode = Opcode(*command);
    const bool sse = CPU_flags().sse != 0, amd = CPU_flags().k3d != 0;
    if (!sse && !amd)
        return;
    const uint32_t step = sse ? 1 : 2;
    if (opcode == 19 || opcode == 22 || opcode == 37 || opcode == 40)
        *command = Command(opcode + step, Length(*command));
}

bool HasStaticStream(const uint32_t* commands, uint32_t words) {
    // The scan ends at the first zero word, so later sections are not searched.
    for (uint32_t at = 0; at < words && commands[at] != 0;) {
        if (Opcode(commands[at]) == 4)
            return true;
        at += Length(commands[at]) ? Length(commands[at]) : 1;
    }
    return false;
}

uint32_t GetSetupVersion() {
    return gSetupVersion;
}
void SetSetupVersion(uint32_t version) {
    gSetupVersion = version;
}

} // namespace ZQGL::PCode
