/*
 * Builds render methods, draw items and models as 32-bit words and writes them out as one
 * relocatable object with a single data section. Programs and effects are first gathered as plain
 * word lists, then appended to a shared byte buffer, and each append returns the offset at which
 * its bytes begin. Those offsets serve as pointers: they are stored in later records, and the
 * words holding them are listed for relocation. So whatever a record points at has to be added
 * before the record itself. Sections, symbols and relocations are made only at the end, from the
 * collected lists.
 */
#include "rmwrite/rmwrite.h"

#include "elfwrite/elfwrite.h"

#include <cstring>

namespace rmwrite {

// The length passed to Command counts the command word too, so three operands give a length of 4.
std::vector<std::uint32_t> Cmd(std::uint32_t opcode, const std::vector<std::uint32_t>& operands) {
    std::vector<std::uint32_t> words{Command(opcode, std::uint32_t(operands.size() + 1))};
    words.insert(words.end(), operands.begin(), operands.end());
    return words;
}

// Returns the index of the command word, not of its first operand, which is one further on: at + 6
// is the sixth operand. An index stays valid while words grows, where a pointer would not.
std::uint32_t Program::Add(std::uint32_t opcode, const std::vector<std::uint32_t>& operands) {
    const auto at = std::uint32_t(words.size());
    const std::vector<std::uint32_t> c = Cmd(opcode, operands);
    words.insert(words.end(), c.begin(), c.end());
    return at;
}

void Program::Draw(std::uint32_t opcode) {
    Add(opcode);
    // This zero lies outside the draw command, whose encoded length is 1.
    words.push_back(0);
}

// The commands in each pass are already encoded, as Cmd returns them. The body is built first
// because the opening command must carry its length: one pass with a single three-word command
// makes a body of 4 words with its closing command 68, hence a length of 5. The final zero is not
// counted.
void Program::Group(std::uint32_t opcode,
                    const std::vector<std::vector<std::vector<std::uint32_t>>>& passes) {
    std::vector<std::uint32_t> body;
    for (const auto& list : passes) {
        for (const auto& c : list)
            body.insert(body.end(), c.begin(), c.end());
        body.push_back(Command(68, 1));
    }
    words.push_back(Command(opcode, std::uint32_t(body.size() + 1)));
    words.insert(words.end(), body.begin(), body.end());
    words.push_back(0);
}

// The word must already exist, since at() throws otherwise. It keeps a plain data offset until
// AddMethod, knowing where the program landed, marks it for relocation.
void Program::Point(std::uint32_t word, std::uint32_t dataOffset) {
    words.at(word) = dataOffset;
    pointers.push_back(word);
}

void Program::End() {
    words.push_back(0);
    words.push_back(0);
}

// The first word of an assignment is its kind and the rest its values. Serialise writes them with
// no length in front, so each kind has to keep its own layout.
Assignment TextureBind(std::uint32_t stage, std::uint32_t slot) {
    return {3, stage, slot};
}
Assignment StageBlock(const std::vector<std::uint32_t>& block137) {
    Assignment a{4};
    a.insert(a.end(), block137.begin(), block137.end());
    // Fixes the size at the kind word plus 137: a shorter block is filled with zeros, a longer one
    // cut off.
    a.resize(138, 0);
    return a;
}
Assignment StateField(std::uint32_t byteOffset, std::uint32_t value) {
    return {5, byteOffset, value};
}
Assignment VertexShader(const std::vector<std::uint32_t>& tokens) {
    Assignment a{6, std::uint32_t(tokens.size())};
    a.insert(a.end(), tokens.begin(), tokens.end());
    return a;
}
Assignment PixelShader(const std::vector<std::uint32_t>& tokens) {
    // An empty token list is valid and gives just the kind and a count of 0, which is what the
    // fixed-function techniques pass.
    Assignment a{7, std::uint32_t(tokens.size())};
    a.insert(a.end(), tokens.begin(), tokens.end());
    return a;
}
Assignment FixedFunction(std::uint32_t format) {
    return {8, 1, format};
}
Assignment Nothing() {
    return {0};
}

std::vector<std::uint32_t> Serialise(const Effect& effect) {
    std::vector<std::uint32_t> w{effect.slots, 0, std::uint32_t(effect.declaration.size())};
    w.insert(w.end(), effect.declaration.begin(), effect.declaration.end());
    w.push_back(std::uint32_t(effect.techniques.size()));
    for (const Technique& t : effect.techniques) {
        w.insert(w.end(), {0, t.slotKey, std::uint32_t(t.assignments.size()), 0});
        for (const Assignment& a : t.assignments)
            w.insert(w.end(), a.begin(), a.end());
        w.push_back(std::uint32_t(t.passes.size()));
        for (const Pass& p : t.passes) {
            std::vector<Assignment> list = p.assignments;
            // The pass header counts only the assignments beyond the first three, so there must be
            // at least three or the subtraction would wrap. Two assignments gain one empty one and
            // store 0; five store 2.
            while (list.size() < 3)
                list.push_back(Nothing());
            w.insert(w.end(), {0, std::uint32_t(list.size() - 3), 0, 0});
            for (const Assignment& a : list)
                w.insert(w.end(), a.begin(), a.end());
        }
    }
    return w;
}

MethodObject::MethodObject() = default;

std::vector<std::uint8_t>& MethodObject::Data() {
    return data_;
}

std::uint32_t MethodObject::AddData(const void* bytes, std::size_t count) {
    // Pads to a 16-byte boundary, so data of 20 bytes grows to 32 and the new block starts there.
    // The resize may move the buffer, so the source bytes must not lie inside it.
    data_.resize((data_.size() + 15) & ~std::size_t(15), 0);
    const auto at = std::uint32_t(data_.size());
    const auto* b = static_cast<const std::uint8_t*>(bytes);
    data_.insert(data_.end(), b, b + count);
    return at;
}

std::uint32_t MethodObject::AddWords(const std::vector<std::uint32_t>& words) {
    std::vector<std::uint8_t> bytes(words.size() * 4);
    for (std::size_t i = 0; i < words.size(); ++i)
        for (int k = 0; k < 4; ++k)
            bytes[4 * i + k] = std::uint8_t(words[i] >> (8 * k));
    return AddData(bytes.data(), bytes.size());
}

// The word at this offset must hold the target's data offset; Write relocates it against the start
// of the section.
void MethodObject::Relocate(std::uint32_t offset) {
    local_.push_back(offset);
}

void MethodObject::RelocateTo(std::uint32_t offset, const std::string& name,
                              const std::string& type) {
    externals_.push_back({offset, name, type});
}

void MethodObject::AddTyped(const std::string& type, const std::string& name, std::uint32_t offset,
                            std::uint32_t size) {
    symbols_.push_back({type, name, offset, size});
}

std::uint32_t MethodObject::AddMethod(const std::string& name, const Program* program,
                                      const std::vector<std::uint32_t>& effect,
                                      const MethodOptions& options) {
    std::uint32_t programAt = 0;
    if (program) {
        programAt = AddWords(program->words);
        // Pointers are word indexes within the program: with the program at 32, word 6 is
        // relocated at 32 + 24 = 56.
        for (std::uint32_t w : program->pointers)
            Relocate(programAt + 4 * w);
    }
    const std::uint32_t effectAt = AddWords(effect);
    const std::uint32_t nameAt = AddData(name.c_str(), name.size() + 1);
    std::vector<std::uint32_t> record(13, 0);
    record[0] = programAt;
    record[2] = effectAt;
    record[6] = options.sharedStreams ? 1 : 0;
    record[9] = options.streams ? programAt : 0;
    record[10] = std::uint32_t(options.slotArgument);
    record[11] = nameAt;
    const std::uint32_t at = AddWords(record);
    // Tests the pointer, not programAt, because 0 is a real offset for the first block added.
    // Without a program the field must stay an unrelocated zero, or it would become the address of
    // the section start.
    if (program)
        Relocate(at);
    Relocate(at + 8);
    if (program && options.streams)
        Relocate(at + 36);
    Relocate(at + 44);
    // Byte 32 is record word 8, left at zero here and bound by name to the parent's symbol.
    if (!options.parent.empty())
        RelocateTo(at + 32, options.parent);
    AddTyped("RenderMethod", name, at, 52);
    return at;
}

// An item is the method's offset followed by a count and data word for each entry, so entry i has
// its data word at byte 8 + 8 * i. Negative data means no pointer, since 0 is a valid offset.
std::uint32_t
MethodObject::AddItem(std::uint32_t method,
                      const std::vector<std::pair<std::uint32_t, std::int64_t>>& entries,
                      std::uint32_t version) {
    std::vector<std::uint32_t> words{method};
    for (const auto& [count, data] : entries) {
        words.push_back(count);
        words.push_back(data < 0 ? 0 : std::uint32_t(data));
    }
    // Word 4 is the data word of entry 1, which carries the version as a plain number unless the
    // caller supplied data for it.
    if (entries.size() >= 2 && entries[1].second < 0)
        words[4] = version;
    const std::uint32_t at = AddWords(words);
    Relocate(at);
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].second >= 0)
            Relocate(at + 8 + 8 * std::uint32_t(i));
    return at;
}

namespace {

void PutWord(std::vector<std::uint8_t>& data, std::uint32_t at, std::uint32_t word) {
    for (int k = 0; k < 4; ++k)
        data.at(at + k) = std::uint8_t(word >> (8 * k));
}

std::uint32_t FloatBits(float f) {
    std::uint32_t w = 0;
    std::memcpy(&w, &f, 4);
    return w;
}

} // namespace

std::uint32_t MethodObject::AddModel(const std::string& name, const ModelSpec& model) {
    // The draw list: prepared word, then one list, or one per part.
    std::vector<std::uint32_t> list{0};
    std::vector<std::uint32_t> relocated;
    // Only the block word is a pointer; entries is written as a plain value. Indexes are noted now
    // and relocated once the list has its offset.
    auto addItems = [&](const std::vector<ModelItem>& items) {
        list.push_back(std::uint32_t(items.size()));
        for (const ModelItem& item : items) {
            relocated.push_back(std::uint32_t(list.size()));
            list.push_back(item.block);
            list.push_back(item.entries);
        }
    };
    // A model with parts draws only their items; model.items is then ignored. A part without items
    // still writes a count of 0, which keeps lists and parts in step.
    if (model.parts.empty())
        addItems(model.items);
    for (const ModelPart& part : model.parts)
        addItems(part.items);
    const std::uint32_t listAt = AddWords(list);
    for (std::uint32_t w : relocated)
        Relocate(listAt + 4 * w);

    std::uint32_t partRecordsAt = 0, partNamesAt = 0;
    if (!model.parts.empty()) {
        std::vector<std::uint32_t> records{0};
        for (const ModelPart& part : model.parts)
            records.push_back(part.enabled ? 1u << 16 : 0);
        partRecordsAt = AddWords(records);
        std::vector<std::uint32_t> names;
        for (const ModelPart& part : model.parts)
            names.push_back(AddData(part.name.c_str(), part.name.size() + 1));
        partNamesAt = AddWords(names);
        for (std::size_t i = 0; i < names.size(); ++i)
            Relocate(partNamesAt + 4 * std::uint32_t(i));
    }
    std::uint32_t patchAt = 0;
    if (!model.patches.empty()) {
        std::vector<std::uint32_t> patches{std::uint32_t(model.patches.size())};
        for (const auto& [offset, value] : model.patches) {
            patches.push_back(offset);
            patches.push_back(value);
        }
        patchAt = AddWords(patches);
        // Skips the count, then takes the first word of each pair; the value beside it is not
        // relocated.
        for (std::size_t i = 0; i < model.patches.size(); ++i)
            Relocate(patchAt + 4 + 8 * std::uint32_t(i));
    }

    std::uint32_t slotsAt = 0;
    if (!model.textureSlots.empty()) {
        std::vector<std::uint32_t> slots, relocatedSlots;
        for (const auto& [slotName, arrays] : model.textureSlots) {
            // A slot is its name, an array count and the arrays, so two arrays make four words,
            // three of them pointers. A zero in place of a name ends the table.
            relocatedSlots.push_back(std::uint32_t(slots.size()));
            slots.push_back(AddData(slotName.c_str(), slotName.size() + 1));
            slots.push_back(std::uint32_t(arrays.size()));
            for (std::uint32_t array : arrays) {
                relocatedSlots.push_back(std::uint32_t(slots.size()));
                slots.push_back(array);
            }
        }
        slots.push_back(0);
        slotsAt = AddWords(slots);
        for (std::uint32_t w : relocatedSlots)
            Relocate(slotsAt + 4 * w);
    }
    std::uint32_t variablesAt = 0;
    if (!model.variables.empty()) {
        std::vector<std::uint32_t> words;
        for (const ModelSpec::Variable& v : model.variables) {
            words.push_back(AddData(v.name.c_str(), v.name.size() + 1));
            words.push_back(v.size);
            words.push_back(v.target);
            words.push_back(0);
        }
        variablesAt = AddWords(words);
        for (std::size_t i = 0; i < model.variables.size(); ++i) {
            // Each variable takes 16 bytes, with pointers at byte 0 (name) and byte 8 (target).
            Relocate(variablesAt + 16 * std::uint32_t(i));
            Relocate(variablesAt + 16 * std::uint32_t(i) + 8);
        }
    }
    std::vector<std::uint32_t> record(48, 0);
    record[0] = variablesAt;
    record[1] = std::uint32_t(model.variables.size());
    record[2] = std::uint32_t(model.copyCount);
    record[38] = slotsAt;
    for (int i = 0; i < 16; ++i)
        record[4 + i] = FloatBits(model.matrix[i]);
    for (int i = 0; i < 3; ++i)
        record[28 + i] = FloatBits(model.sphere[i]);
    record[31] = FloatBits(model.radius);
    record[32] = std::uint32_t(model.parts.size());
    record[33] = partNamesAt;
    record[39] = std::uint32_t(model.instance);
    record[40] = partRecordsAt;
    record[41] = model.enabled ? 1 : 0;
    record[42] = listAt;
    record[43] = patchAt;
    const std::uint32_t at = AddWords(record);
    // Zero can stand for an absent table because the draw list was added earlier and is never
    // empty, so these tables start at 16 or later.
    if (partNamesAt)
        Relocate(at + 4 * 33), Relocate(at + 4 * 40);
    Relocate(at + 4 * 42);
    if (variablesAt)
        Relocate(at);
    if (slotsAt)
        Relocate(at + 4 * 38);
    if (patchAt)
        Relocate(at + 4 * 43);
    for (int l = 0; l < 3; ++l) {
        const std::vector<std::uint32_t>& children = model.children[l];
        if (children.empty())
            continue;
        // Children must already be in this object, as their records are patched in place. For
        // children A, B and C, this record points at A, word 37 of A at B and that of B at C,
        // while C keeps its zero. With only one such link, a model can sit in just one child list.
        PutWord(data_, at + 4 * (34 + l), children[0]);
        Relocate(at + 4 * (34 + l));
        for (std::size_t i = 0; i + 1 < children.size(); ++i) {
            PutWord(data_, children[i] + 4 * 37, children[i + 1]);
            Relocate(children[i] + 4 * 37);
        }
    }
    AddTyped("Model", name, at, 192);
    return at;
}

std::vector<std::uint8_t> MethodObject::Write() const {
    elfwrite::ObjectWriter w;
    // The alignment of 16 matches the padding in AddData, so blocks stay aligned once the section
    // is placed.
    const std::uint16_t data = w.AddSection(".data", elfwrite::SHT_PROGBITS,
                                            elfwrite::SHF_ALLOC | elfwrite::SHF_WRITE, 16);
    w.Append(data, data_.data(), data_.size());
    const std::uint32_t base = w.AddSymbol("$data", data, 0, 0, elfwrite::STT_SECTION);
    for (const Symbol& s : symbols_)
        w.AddTypedSymbol(s.type, s.name, data, s.offset, s.size);
    for (std::uint32_t offset : local_)
        w.AddRelocation(data, offset, base);
    for (const External& e : externals_)
        w.AddRelocation(data, e.offset, w.AddUndefined(e.name, e.type));
    return w.Write();
}

} // namespace rmwrite
