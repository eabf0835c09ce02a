// PCode: the little programs of device commands that render methods run. A
// command word holds the opcode in its high half and its length in words (the
// command word included) in its low half; the operands follow. Programs come
// from object files, so every walk here is bounded by the words known to be
// there, and Validate refuses a program before anything runs it.
#pragma once

#include <cstdint>
#include <string>

namespace ZQGL::PCode {

constexpr uint32_t kOpcodeCount = 78;
constexpr uint32_t kEndPass = 68; // closes one pass list inside a group

constexpr uint32_t Opcode(uint32_t word) {
    return word >> 16;
}
constexpr uint32_t Length(uint32_t word) {
    return word & 0xFFFF;
}
constexpr uint32_t Command(uint32_t opcode, uint32_t length) {
    return opcode << 16 | length;
}
// Commands that end a section (the draws and the groups).
bool IsDraw(uint32_t opcode);
bool IsGroup(uint32_t opcode);
// The fewest words a command of this opcode has (its operand table).
uint32_t MinimumLength(uint32_t opcode);

// Checks a program of at most `words` words: every command known, long enough
// and inside the words, group lists closed by 68 and holding no draws, and the
// program ended by two zero words. On success `used` is the words up to and
// including the end, `sections` the draw commands it holds.
bool Validate(const uint32_t* program, uint32_t words, uint32_t* used, uint32_t* sections,
              std::string* error);

// The section of that index: the address just after `index` draw commands
// (each followed by its zero word); null for a null program, a negative index
// or one past the end. `words` bounds the scan.
const uint32_t* FindSection(int index, const uint32_t* program, uint32_t words);
uint32_t* FindSection(int index, uint32_t* program, uint32_t words);

// Rewrites the skinning commands for the processor's variants.
void TranslateForProcessor(uint32_t* command);
// Whether a command list (up to its zero word) holds a static stream command.
bool HasStaticStream(const uint32_t* commands, uint32_t words);

// The library's current setup version (see StripRepeatedSetup).
uint32_t GetSetupVersion();
void SetSetupVersion(uint32_t version);

} // namespace ZQGL::PCode
