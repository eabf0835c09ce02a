// Encoders of render methods as objects hold them: the PCode assembler, the
// effect serialiser and the writer of "RenderMethod" records (13 words) with
// their programs, effects and data blocks in one object (see section 6 of
// docs/content-format.md).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace rmwrite {

constexpr std::uint32_t Command(std::uint32_t opcode, std::uint32_t length) {
    return opcode << 16 | length;
}

// A program: sections in technique order, each ended by its draw and a zero
// word; End adds the two closing zero words.
class Program {
public:
    // Appends a command with its operands; the index of the command word.
    std::uint32_t Add(std::uint32_t opcode, const std::vector<std::uint32_t>& operands = {});
    // A draw command (16, 17, 47, 48, 49...) and the zero word that ends the section.
    void Draw(std::uint32_t opcode);
    // A group (64 to 67): one command list per pass, each closed by 68; then
    // the zero word that ends the section.
    void Group(std::uint32_t opcode,
               const std::vector<std::vector<std::vector<std::uint32_t>>>& passes);
    // Marks the word at `word` as the address of the data block at `dataOffset`
    // of the object (see MethodObject::AddData).
    void Point(std::uint32_t word, std::uint32_t dataOffset);
    void End();

    std::vector<std::uint32_t> words;
    std::vector<std::uint32_t> pointers; // word indexes holding data offsets
};

// A whole command from its opcode and operands (for group lists).
std::vector<std::uint32_t> Cmd(std::uint32_t opcode,
                               const std::vector<std::uint32_t>& operands = {});

// State assignments of effects.
using Assignment = std::vector<std::uint32_t>;
Assignment TextureBind(std::uint32_t stage, std::uint32_t slot);
Assignment StageBlock(const std::vector<std::uint32_t>& block137);
Assignment StateField(std::uint32_t byteOffset, std::uint32_t value);
Assignment VertexShader(const std::vector<std::uint32_t>& tokens);
Assignment PixelShader(const std::vector<std::uint32_t>& tokens);
Assignment FixedFunction(std::uint32_t format);
Assignment Nothing();

struct Pass {
    std::vector<Assignment> assignments; // padded with Nothing() to three at least
};
struct Technique {
    std::uint32_t slotKey = 0;
    std::vector<Assignment> assignments;
    std::vector<Pass> passes;
};
struct Effect {
    std::uint32_t slots = 1;
    std::vector<std::uint32_t> declaration;
    std::vector<Technique> techniques;
};
std::vector<std::uint32_t> Serialise(const Effect& effect);

struct MethodOptions {
    std::int32_t slotArgument = -1;
    bool streams = false;       // the program is also the stream description
    bool sharedStreams = false; // builds no buffers
    std::string parent;         // a method of another object, "" for none
};

// A model of section 7: items are (item block offset, entry count) pairs.
struct ModelItem {
    std::uint32_t block = 0;
    std::uint32_t entries = 0;
};
struct ModelPart {
    std::string name;
    bool enabled = true;
    std::vector<ModelItem> items;
};
struct ModelSpec {
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float sphere[3] = {0, 0, 0};
    float radius = 1;
    bool enabled = true;
    std::int32_t instance = 0;
    std::vector<ModelItem> items; // used when there are no parts
    std::vector<ModelPart> parts;
    std::vector<std::uint32_t> children[3]; // record offsets of models added before
    std::vector<std::pair<std::uint32_t, std::uint32_t>> patches; // (data offset, value)
    // Per-instance variables: name, bytes, data offset of the model's own copy.
    struct Variable {
        std::string name;
        std::uint16_t size = 0;
        std::uint32_t target = 0;
    };
    std::vector<Variable> variables;
    std::int32_t copyCount = 1;
    // (slot name, data offsets of TAR arrays)
    std::vector<std::pair<std::string, std::vector<std::uint32_t>>> textureSlots;
};

// One object of methods and their data.
class MethodObject {
public:
    MethodObject();
    // Bytes in the object's data, aligned to 16; their offset.
    std::uint32_t AddData(const void* bytes, std::size_t count);
    std::uint32_t AddWords(const std::vector<std::uint32_t>& words);
    // A method with its program (null for none) and effect; the offset of its record.
    std::uint32_t AddMethod(const std::string& name, const Program* program,
                            const std::vector<std::uint32_t>& effect,
                            const MethodOptions& options = {});
    // A draw item: the method's record offset, then (count, data offset or
    // -1 for none) entries; entry 1's data word is the setup version when
    // that entry has no data. Its offset.
    std::uint32_t AddItem(std::uint32_t method,
                          const std::vector<std::pair<std::uint32_t, std::int64_t>>& entries,
                          std::uint32_t version = 0);
    std::uint32_t AddModel(const std::string& name, const ModelSpec& model);
    // A typed symbol of any kind over data already added (models and the like).
    void AddTyped(const std::string& type, const std::string& name, std::uint32_t offset,
                  std::uint32_t size);
    // Relocates the data word at `offset` (which holds a data offset) to an address.
    void Relocate(std::uint32_t offset);
    // Relocates the word at `offset` against an undefined name.
    void RelocateTo(std::uint32_t offset, const std::string& name, const std::string& type = "");
    std::vector<std::uint8_t> Write() const;
    std::vector<std::uint8_t>& Data();

private:
    std::vector<std::uint8_t> data_;
    struct Symbol {
        std::string type, name;
        std::uint32_t offset, size;
    };
    std::vector<Symbol> symbols_;
    struct External {
        std::uint32_t offset;
        std::string name, type;
    };
    std::vector<External> externals_;
    std::vector<std::uint32_t> local_;
};

} // namespace rmwrite
