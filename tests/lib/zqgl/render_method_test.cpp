/*
 * Drives the render-method library through a null Direct3D device and checks what reaches it. Most
 * tests build effects and pcode programs with rmwrite, link them as an object in the arena, run
 * them with an argument block, and then read the device log, its constants or its buffers.
 * RenderMethodTest supplies the device, the linker and the argument blocks; ModelTest adds models
 * made of items, and InstanceArrayTest adds the instance pool on top. The stream copy index, setup
 * version, processor flags, palette switch, instance host and pool outlive a single test, so tests
 * set or restore them around their own work. The order is fixed: set the caps, link, clear the
 * log, execute, then check, because techniques are chosen and static buffers are made while
 * linking.
 */
#include "null_device_fixture.h"

#include "lib/platform/core/cpu.h"
#include "lib/zqgl/device_buffers.h"
#include "lib/zqgl/dynamic_loader.h"
#include "lib/zqgl/effect.h"
#include "lib/zqgl/hooks.h"
#include "lib/zqgl/instance_array.h"
#include "lib/zqgl/model.h"
#include "lib/zqgl/pcode.h"
#include "lib/zqgl/render_method.h"
#include "lib/zqgl/render_method_constants.h"
#include "lib/zqgl/state_cache.h"
#include "lib/zqgl/symbol_pool.h"
#include "lib/zqgl/tar.h"
#include "lib/zqgl/texture_stage_block.h"
#include "lib/zqgl/view_port.h"
#include "rmwrite/rmwrite.h"
#include "shapewrite/shape_writer.h"
#include "support/linked_object.h"

#include <cstring>
#include <memory>

using namespace sys::gfx;
using ZQGL::RenderMethod;
using ZQGL::PCode::Command;

namespace {

constexpr uint32_t kShaderPs14 = 0xFFFF0104; // above the null device's 1.1

// Builds a technique the null device accepts: one pass with a single fixed-function state. The
// slot key groups it with other techniques for the same slot, and `extra` goes on the technique
// itself, not on its pass.
rmwrite::Technique FixedTechnique(uint32_t key, std::vector<rmwrite::Assignment> extra = {}) {
    rmwrite::Technique t;
    t.slotKey = key;
    t.assignments = std::move(extra);
    t.passes.push_back({{rmwrite::FixedFunction(66)}});
    return t;
}

rmwrite::Technique PixelTechnique(uint32_t key) {
    rmwrite::Technique t;
    t.slotKey = key;
    // A shader of just a version word and the end token, so the version is the one thing that can
    // make it unusable. Tests rely on this technique being turned down while the FixedTechnique
    // beside it is taken.
    t.passes.push_back({{rmwrite::PixelShader({kShaderPs14, 0x0000FFFF})}});
    return t;
}

// A section that draws `vertices` non-indexed: header entry, a no-op, a draw.
void PlainSection(rmwrite::Program& p) {
    // Four words in all: one each for commands 0 and 1, then the draw and the zero word that
    // follows it. Tests that compute section offsets, such as program + 4 and program + 8, depend
    // on that size.
    p.Add(0);
    p.Add(1);
    p.Draw(16);
}

// Fixture with a device in a windowed 640 x 480 mode, an empty log and helpers for linking and
// running methods. Pointers to methods stay good only while their LinkedObject is in `objects`, so
// clear that list only after the last use of them.
class RenderMethodTest : public ZqglTest {
protected:
    ZQGL::Device* device = nullptr;
    // Owns the linked images, and with them the methods and models that Link, LinkSkin and
    // LinkModel hand out. Clearing it destroys those methods and gives back their vertex buffers.
    std::vector<std::unique_ptr<LinkedObject>> objects;

    void SetUp() override {
        ZqglTest::SetUp();
        device = Start();
        device->SetDisplaySize(640, 480);
        device->SetWindowMode(1);
        // Size and window mode have to be in place before the mode is set. The assertion ends
        // SetUp at once on failure, since the rest of it expects a working device.
        ASSERT_EQ(device->SetMode(), 1);
        // Setting the mode makes device calls of its own; dropping them here lets a test count
        // calls from zero. The draw statistics and the copy index are shared state that an earlier
        // test may have moved, for example by drawing instances.
        gfx->log.clear();
        ZQGL::ResetDrawStats();
        ZQGL::SetStreamCopyIndex(0);
    }
    void TearDown() override {
        // The linked objects go before the base fixture is torn down, so that their methods
        // release buffers while the device they were made on still exists.
        objects.clear();
        ZqglTest::TearDown();
    }

    // Links the object and returns its first render method, or null when there is none or when its
    // construction was refused. The object stays in `objects` in both cases, so a test that
    // expects a refusal clears the list itself.
    RenderMethod* Link(const rmwrite::MethodObject& object) {
        objects.push_back(std::make_unique<LinkedObject>(object.Write()));
        Addr32 a = objects.back()->First("RenderMethod");
        return a && RenderMethod::IsLive(a) ? static_cast<RenderMethod*>(ARENA_toptr(a)) : nullptr;
    }

    // A skinning method: palette entries by bone count (instruction 28's
    // words) and the matrices loaded (instruction 19's first and last
    // register), then a draw.
    RenderMethod* LinkSkin(const std::vector<uint32_t>& entries,
                           const std::vector<uint32_t>& registers) {
        rmwrite::Effect effect;
        effect.techniques = {FixedTechnique(1)};
        rmwrite::Program p;
        p.Add(0);
        p.Add(1);
        // The bones are named before the palette is loaded: command 28 takes the block's entry 2
        // and command 19 its entry 3. In the other order the load would have no bones to blend.
        p.Add(28, entries);
        p.Add(19, registers);
        p.Draw(16);
        p.End();
        rmwrite::MethodObject object;
        object.AddMethod("skin", &p, rmwrite::Serialise(effect));
        return Link(object);
    }

    // An argument block in the arena: method word, then (count, data) pairs.
    struct Block {
        std::vector<uint32_t*> owned;
        uint32_t* words = nullptr;
        uint32_t entries = 0;
    };
    // Copies words into the arena, where a block can refer to them by 32-bit address. The four
    // spare bytes keep an empty vector from asking for nothing, and the size is noted because Free
    // must be given the same one.
    uint32_t* ArenaWords(const std::vector<uint32_t>& words) {
        auto* p = static_cast<uint32_t*>(ZQGL::Alloc(4 * words.size() + 4, "test"));
        std::memcpy(p, words.data(), 4 * words.size());
        arena_.push_back({p, 4 * words.size() + 4});
        return p;
    }
    // Lays out an argument block: word 0 is the method, entry i has its count in word 1 + 2i and
    // its data address in word 2 + 2i. Entry 2's data is therefore word 6. An entry without data
    // gets address 0. A section's commands take the entries in order, so the command at position k
    // before the draw reads entry k.
    uint32_t* MakeBlock(const std::vector<std::pair<uint32_t, std::vector<uint32_t>>>& entries) {
        // The method word stays 0, since tests call Execute on the method directly. A test that
        // draws through the block itself has to fill the word in, as the DrawArray test does.
        std::vector<uint32_t> words{0};
        for (const auto& [count, data] : entries) {
            words.push_back(count);
            words.push_back(data.empty() ? 0 : ARENA_toaddr(ArenaWords(data)));
        }
        return ArenaWords(words);
    }
    // The four words of entry 0: index count, vertex count, primitive count and the preloaded
    // word. Draw 16 uses the primitive count as given, while draw 47 works it out from the vertex
    // count.
    std::vector<uint32_t> Header(uint32_t indexes, uint32_t vertices, uint32_t primitives,
                                 uint32_t preloaded = 0) {
        return {indexes, vertices, primitives, preloaded};
    }
    // Runs after TearDown, so the blocks outlive the methods that were handed their addresses.
    ~RenderMethodTest() override {
        for (auto& [p, n] : arena_)
            ZQGL::Free(p, n);
    }

private:
    // Pointer and byte size of each arena copy, the spare four bytes included.
    std::vector<std::pair<uint32_t*, std::size_t>> arena_;
};

// A command's length counts its own word. Command(4, 3) therefore has two operands where opcode 4
// needs more, and Command(2, 3) followed by a single word runs off the end. A group's length
// covers its own word and its contents, with the closing 68 as the last of them: 64 with length 3
// holds one command and the closer. With length 2 it has room for one word, which a three-word
// command overruns.
TEST(PCodeValidate, RefusesMalformedPrograms) {
    struct Case {
        const char* what;
        std::vector<uint32_t> words;
        bool ok;
    } cases[] = {
        {"plain section", {Command(0, 1), Command(16, 1), 0, 0, 0}, true},
        {"unknown opcode", {Command(78, 1), Command(16, 1), 0, 0, 0}, false},
        {"too short for its operands", {Command(4, 3), 1, 2, Command(16, 1), 0, 0, 0}, false},
        {"zero length", {Command(3, 0), 0, 0}, false},
        {"runs past the words", {Command(2, 3), 1}, false},
        {"no end", {Command(0, 1), Command(16, 1), 0}, false},
        {"group closed", {Command(64, 3), Command(1, 1), Command(68, 1), 0, 0, 0}, true},
        {"group not closed", {Command(64, 3), Command(1, 1), Command(1, 1), 0, 0, 0}, false},
        {"draw in a group", {Command(64, 3), Command(16, 1), Command(68, 1), 0, 0, 0}, false},
        {"group past its length", {Command(64, 2), Command(2, 3), 0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        std::string error;
        uint32_t used = 0, sections = 0;
        // The exact word count is passed, so a program with no end has to be noticed from the
        // count and not from whatever lies behind the vector.
        EXPECT_EQ(ZQGL::PCode::Validate(c.words.data(), uint32_t(c.words.size()), &used, &sections,
                                        &error),
                  c.ok)
            << c.what << ": " << error;
    }
}

// Section 0 takes four words. Section 1 has a three-word command and a two-word draw, so section 2
// starts at 4 + 5 = 9. The last section closes with a group instead of a draw and is still found.
// An index past the last section, a negative index and a null program each give null.
TEST(PCodeFindSection, StepsOverDrawsAndTheirZeroWords) {
    rmwrite::Program p;
    PlainSection(p);  // section 0
    p.Add(2, {4, 8}); // section 1
    p.Draw(17);
    p.Group(64, {{rmwrite::Cmd(1)}, {rmwrite::Cmd(1)}}); // section 2
    p.End();
    const uint32_t n = uint32_t(p.words.size());
    EXPECT_EQ(ZQGL::PCode::FindSection(0, p.words.data(), n), p.words.data());
    EXPECT_EQ(ZQGL::PCode::FindSection(1, p.words.data(), n), p.words.data() + 4);
    EXPECT_EQ(ZQGL::PCode::FindSection(2, p.words.data(), n), p.words.data() + 9);
    EXPECT_EQ(ZQGL::PCode::FindSection(3, p.words.data(), n), nullptr);
    EXPECT_EQ(ZQGL::PCode::FindSection(-1, p.words.data(), n), nullptr);
    EXPECT_EQ(ZQGL::PCode::FindSection(0, static_cast<const uint32_t*>(nullptr), n), nullptr);
}

// The command word is rewritten in place: the opcode changes and the length stays, so the operands
// behind it keep their positions. Opcode 19 moves up by one with sse set, opcode 40 by two with
// k3d set, and opcode 2 has no variant and comes back as it was.
TEST(PCodeTranslate, SkinningCommandsTakeTheProcessorsVariant) {
    CpuFlags saved = CPU_flags();
    CpuFlags flags = saved;
    flags.sse = 1;
    CPU_setflags(flags);
    uint32_t c = Command(19, 3);
    ZQGL::PCode::TranslateForProcessor(&c);
    EXPECT_EQ(c, Command(20, 3));
    // sse is cleared before k3d is set so that one flag alone decides the choice. With both set
    // the result would depend on which of them is preferred.
    flags.sse = 0;
    flags.k3d = 1;
    CPU_setflags(flags);
    c = Command(40, 3);
    ZQGL::PCode::TranslateForProcessor(&c);
    EXPECT_EQ(c, Command(42, 3));
    c = Command(2, 3);
    ZQGL::PCode::TranslateForProcessor(&c);
    EXPECT_EQ(c, Command(2, 3));
    // The flags belong to the whole process. The checks above are EXPECTs, which do not leave the
    // test on failure, so this line is reached and later tests see the real processor again.
    CPU_setflags(saved);
}

// Uses the plain ZqglTest fixture because RenderMethodTest has already set the mode in SetUp. Here
// the method has to exist before the first SetMode, which is the step that constructs it.
TEST_F(ZqglTest, BuiltInMethodsAreConstructedWhenTheDeviceIsCreated) {
    rmwrite::Effect effect;
    effect.techniques = {FixedTechnique(1)};
    const std::vector<uint32_t> serial = rmwrite::Serialise(effect);
    rmwrite::Program p;
    PlainSection(p);
    p.End();
    ZQGL::Device* device = Start();
    // Both lengths count 32-bit words, not bytes. The returned address is already the final one:
    // the same pointer turns live once the mode is set.
    RenderMethod* m =
        RenderMethod::CreateBuiltIn(p.words.data(), uint32_t(p.words.size()), serial.data(),
                                    uint32_t(serial.size()), false, "early");
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(RenderMethod::IsLive(ARENA_toaddr(m)));
    device->SetDisplaySize(640, 480);
    device->SetWindowMode(1);
    ASSERT_EQ(device->SetMode(), 1);
    EXPECT_TRUE(RenderMethod::IsLive(ARENA_toaddr(m))) << Printed();
    EXPECT_EQ(m->GetEffect()->GetSelectedIndex(0), 0);
}

// Checks for a constructor under the type name that Link looks up. Without one, the symbols of a
// linked object could not become live methods.
TEST_F(RenderMethodTest, InitDeviceRegistersRenderMethods) {
    EXPECT_NE(ZQGL::GetObjectTypeRegistry().FindConstructor("RenderMethod"), nullptr);
}

TEST_F(RenderMethodTest, SlotsTakeTheFirstUsableTechniqueOfTheirGroup) {
    // Keys 0, 0, 1 with the first unusable: slot 0 takes the second, slot 1 the third.
    rmwrite::Effect effect;
    effect.slots = 2;
    effect.techniques = {PixelTechnique(0), FixedTechnique(0), FixedTechnique(1)};
    rmwrite::Program p;
    // One section per technique, in technique order. A program with fewer sections than its effect
    // has techniques is refused, as MalformedMethodsAreRefused shows.
    for (int i = 0; i < 3; ++i)
        PlainSection(p);
    p.End();
    rmwrite::MethodObject object;
    object.AddMethod("twoSlots", &p, rmwrite::Serialise(effect));
    RenderMethod* m = Link(object);
    ASSERT_NE(m, nullptr) << Printed();
    ZQGL::ETTObject* e = m->GetEffect();
    EXPECT_FALSE(e->IsTechniqueValid(0));
    EXPECT_EQ(e->GetSelectedIndex(0), 1);
    EXPECT_EQ(e->GetSelectedIndex(1), 2);
    const uint32_t* program = static_cast<uint32_t*>(ARENA_toptr(m->pcode));
    // The section follows the technique that was chosen, not the slot number. Slot 0 uses
    // technique 1, which starts after one four-word section, and slot 1 uses technique 2, which
    // starts after two.
    EXPECT_EQ(m->GetSection(0), program + 4);
    EXPECT_EQ(m->GetSection(1), program + 8);
    // Each section-table entry is a patch address of the object.
    EXPECT_EQ(objects.back()->loader().GetPatchCount(), 2);
}

TEST_F(RenderMethodTest, AGroupWithNoUsableTechniqueTakesTheNextGroups) {
    rmwrite::Effect effect;
    effect.slots = 2;
    // Slot 0's group holds a technique the device cannot run, so the search goes on past the
    // group's end and takes technique 1, although its key belongs to slot 1.
    effect.techniques = {PixelTechnique(0), FixedTechnique(1)};
    rmwrite::Program p;
    PlainSection(p);
    PlainSection(p);
    p.End();
    rmwrite::MethodObject object;
    object.AddMethod("borrow", &p, rmwrite::Serialise(effect));
    RenderMethod* m = Link(object);
    ASSERT_NE(m, nullptr) << Printed();
    EXPECT_EQ(m->GetEffect()->GetSelectedIndex(0), 1);
    // Slot 1's group starts at the technique slot 0 took.
    EXPECT_EQ(m->GetEffect()->GetSelectedIndex(1), 1);
    EXPECT_EQ(m->GetSection(1), m->GetSection(0));
}

// The reverse of the borrowing case: the unusable technique is the last one, and the search does
// not turn back to technique 0. The slot is left with index -1 and no section, which Execute must
// accept without drawing.
TEST_F(RenderMethodTest, ASlotWithNoUsableTechniqueDrawsNothing) {
    rmwrite::Effect effect;
    effect.slots = 2;
    effect.techniques = {FixedTechnique(0), PixelTechnique(1)};
    rmwrite::Program p;
    PlainSection(p);
    PlainSection(p);
    p.End();
    rmwrite::MethodObject object;
    rmwrite::MethodOptions options;
    // Index of the argument entry that holds the slot number. Here it is entry 2, whose data word
    // 1 picks the slot without a technique.
    options.slotArgument = 2;
    object.AddMethod("none", &p, rmwrite::Serialise(effect), options);
    RenderMethod* m = Link(object);
    ASSERT_NE(m, nullptr) << Printed();
    EXPECT_EQ(m->GetEffect()->GetSelectedIndex(1), -1);
    EXPECT_EQ(m->GetSection(1), nullptr);
    gfx->log.clear();
    // The second argument is the number of entries in the block, so it has to take in the slot's
    // own entry.
    m->Execute(MakeBlock({{0, Header(0, 3, 1)}, {0, {1}}, {1, {1}}}), 3);
    EXPECT_EQ(CountPrefix("Draw"), 0);
}

// Shows that a technique is checked against the texture operations its stage block asks for. One
// capability bit differs between the two rounds, and the technique's validity follows it.
TEST_F(RenderMethodTest, StageBlockNeedsItsOperations) {
    std::vector<uint32_t> block(137, 0);
    for (int s = 0; s < 8; ++s) {
        // The block is ordered by state and then by stage, eight stages to a state, so stage s of
        // COLOROP sits at COLOROP * 8 + s. Filling the eight stages alike makes the outcome
        // independent of which of them are looked at.
        block[ZQGL::TextureStageBlock::COLOROP * 8 + s] = 26;
        block[ZQGL::TextureStageBlock::ALPHAOP * 8 + s] = 2;
        block[ZQGL::TextureStageBlock::COLORARG0 * 8 + s] = 1;
        block[ZQGL::TextureStageBlock::ALPHAARG0 * 8 + s] = 1;
        block[ZQGL::TextureStageBlock::RESULTARG * 8 + s] = 1;
    }
    rmwrite::Effect effect;
    rmwrite::Technique t = FixedTechnique(0);
    t.passes[0].assignments.push_back(rmwrite::StageBlock(block));
    effect.techniques = {t, FixedTechnique(1)};
    rmwrite::Program p;
    PlainSection(p);
    PlainSection(p);
    p.End();
    // Operation n is announced by caps bit n - 1, so colour operation 26 needs bit 25, the one the
    // first round takes away. Alpha operation 2 needs bit 1, which stays set in both rounds, so it
    // cannot be the reason for a refusal.
    for (uint32_t opCaps : {0x3FFFFFFu & ~(1u << 25), 0x3FFFFFFu}) {
        // The caps must be changed before Link, because the techniques are judged while the method
        // is constructed. A method linked earlier would keep its earlier choice.
        ZQGL::D3DCAPS_Current()->caps.TextureOpCaps = opCaps;
        rmwrite::MethodObject object;
        object.AddMethod("stages", &p, rmwrite::Serialise(effect));
        RenderMethod* m = Link(object);
        ASSERT_NE(m, nullptr) << Printed();
        EXPECT_EQ(m->GetEffect()->IsTechniqueValid(0), opCaps == 0x3FFFFFFu) << opCaps;
        objects.clear();
    }
}

TEST_F(RenderMethodTest, ExecuteRunsTheSlotsSectionThroughEveryPass) {
    rmwrite::Effect effect;
    effect.slots = 2;
    rmwrite::Technique two = FixedTechnique(0);
    // A second pass for slot 0: the section is run once per pass, so one Execute should log two
    // draws.
    two.passes.push_back({{rmwrite::FixedFunction(66)}});
    effect.techniques = {two, FixedTechnique(1)};
    rmwrite::Program p;
    PlainSection(p);
    p.Add(0);
    p.Add(1);
    // The operands are the first register and the number of words. Eight words are two registers
    // of four, hence the logged "10 2".
    p.Add(2, {10, 8}); // two registers from entry 2
    // Draw 47 ignores the header's primitive count and divides the vertices into triangles: 6 / 3
    // = 2. The header says 2 as well, so the log line looks the same for both slots and the number
    // of such lines tells them apart.
    p.Draw(47);
    p.End();
    rmwrite::MethodObject object;
    rmwrite::MethodOptions options;
    options.slotArgument = 3;
    object.AddMethod("slotted", &p, rmwrite::Serialise(effect), options);
    RenderMethod* m = Link(object);
    ASSERT_NE(m, nullptr) << Printed();

    std::vector<uint32_t> constants(8, 0);
    for (uint16_t slot : {0, 1}) {
        gfx->log.clear();
        // Entries 0 to 2 serve commands 0, 1 and 2, and entry 3 carries the slot, as slotArgument
        // says. Slot 0's section has no command 2, so entry 2 goes unread there and no constant is
        // set.
        uint32_t* block = MakeBlock({{0, Header(0, 6, 2)}, {0, {7}}, {8, constants}, {1, {slot}}});
        m->Execute(block, 4);
        if (slot == 0) {
            EXPECT_EQ(CountPrefix("DrawPrimitive 4 0 2"), 2); // two passes, header primitives
            EXPECT_EQ(CountPrefix("SetVertexShaderConstant"), 0);
        } else {
            EXPECT_EQ(CountPrefix("SetVertexShaderConstant 10 2"), 1);
            EXPECT_EQ(CountPrefix("DrawPrimitive 4 0 2"), 1); // computed from 6 vertices
        }
    }
    // A slot past the effect's draws nothing.
    gfx->log.clear();
    // The effect has two slots, so slot 5 selects nothing. The empty entry 2 becomes address 0,
    // and with no section to run it is not read.
    m->Execute(MakeBlock({{0, Header(0, 6, 2)}, {0, {7}}, {0, {}}, {1, {5}}}), 4);
    EXPECT_EQ(CountPrefix("Draw"), 0);
}

// A texture-slot command takes a record from the caller's block for the
// method's run only: afterwards the slot is empty, so an effect applied
// later cannot reach a record its owner has freed since.
TEST_F(RenderMethodTest, ATextureSlotNamesTheCallersRecordOnlyWhileItsMethodRuns) {
    rmwrite::Effect effect;
    effect.slots = 1;
    // Binds device stage 0 to texture slot 2. The effect names the slot and not a texture, so the
    // program has to fill the slot before the pass is applied.
    effect.techniques = {FixedTechnique(0, {rmwrite::TextureBind(0, 2)})};
    rmwrite::Program p;
    p.Add(0);
    p.Add(9, {2, 0}); // slot 2 from entry 1
    p.Draw(16);
    p.End();
    rmwrite::MethodObject object;
    object.AddMethod("textured", &p, rmwrite::Serialise(effect), {});
    RenderMethod* m = Link(object);
    ASSERT_NE(m, nullptr) << Printed();
    ZQGL::TAR* target = ZQGL::TAR::CreateRenderTarget(64, 32, 32);
    ASSERT_NE(target, nullptr);
    const uint32_t header = ARENA_toaddr(ArenaWords(Header(0, 3, 1)));
    // Built by hand because entry 1 must hold the record's own address. MakeBlock would copy words
    // into the arena and pass the address of the copy.
    uint32_t* block = ArenaWords({0, 1, header, 1, ARENA_toaddr(target)});
    gfx->log.clear();
    m->Execute(block, 2);
    EXPECT_EQ(CountPrefix("SetTexture 0 texture#"), 1) << "bound while the method ran";
    // The slot must be empty before the record is deleted on the next line; otherwise it would
    // keep an address into freed memory.
    EXPECT_EQ(ZQGL::TextureSlot(2), nullptr);
    delete target;
}

// A copy per frame of a clip table hundreds of frames long links; past the
// bound the method is refused.
TEST_F(RenderMethodTest, StaticStreamCopiesShareOrOwnTheirBuffers) {
    // Enough for the largest round: 1025 copies of three vertices, four floats or 16 bytes each.
    // The smaller rounds add just the front part of it to their object.
    const std::vector<float> vertices(std::size_t(1025) * 3 * 4, 0.0f);
    // A negative count asks for copies that share a single buffer, a positive one for a buffer per
    // copy. The bound is 1024 copies: 331 links, 1025 is refused.
    for (int32_t copies : {-3, 3, 331, 1025}) {
        rmwrite::MethodObject object;
        const uint32_t data =
            object.AddData(vertices.data(), std::size_t(std::abs(copies)) * 3 * 4 * sizeof(float));
        rmwrite::Effect effect;
        effect.techniques = {FixedTechnique(1)};
        rmwrite::Program p;
        p.Add(0);
        p.Add(1);
        const uint32_t stream = p.Add(4, {0, 16, 66, 0, 0, 0, 3, uint32_t(copies), 0});
        // The data address is not known until the object is linked, so the word is left 0 and
        // marked for relocation. Three vertices per copy and the copy count follow it, a negative
        // count being stored as its two's complement.
        p.Point(stream + 6, data);
        p.Draw(16);
        p.End();
        rmwrite::MethodOptions options;
        options.streams = true;
        // Cleared before linking because static buffers are created while the method is
        // constructed, not at its first draw.
        gfx->log.clear();
        object.AddMethod("streams", &p, rmwrite::Serialise(effect), options);
        // Taken before linking, so that the last check of the round can show that the method gave
        // back as many buffers as it took.
        const uint32_t unlinked = ZQGL::BufferManager::VertexBufferCount();
        RenderMethod* m = Link(object);
        if (copies > 1024) {
            EXPECT_EQ(m, nullptr);
            objects.clear();
            continue;
        }
        ASSERT_NE(m, nullptr) << Printed();
        // Collects the names of the 48-byte buffers, 48 being one copy of three 16-byte vertices.
        // The name is what the log prints after "-> ". Three shared copies still yield one buffer
        // of a single copy's size.
        std::vector<std::string> made;
        for (const std::string& line : gfx->log)
            if (line.rfind("CreateVertexBuffer 48 ", 0) == 0)
                made.push_back(line.substr(line.find("-> ") + 3));
        ASSERT_EQ(made.size(), copies < 0 ? 1u : std::size_t(copies)) << copies;
        // The last copy binds its own buffer only when it has one.
        ZQGL::SetStreamCopyIndex(uint32_t(std::abs(copies)) - 1);
        gfx->log.clear();
        m->Execute(MakeBlock({{0, Header(0, 3, 1)}, {0, {1}}, {0, {}}}), 3);
        EXPECT_EQ(CountPrefix("DrawPrimitive 4 0 1"), 1);
        const int bound = FindPrefix("SetStreamSource 0");
        ASSERT_GE(bound, 0);
        // The space behind the name keeps a buffer whose number merely begins with the same digits
        // from matching.
        EXPECT_NE(gfx->log[bound].find(made.back() + " "), std::string::npos) << gfx->log[bound];
        // The index would otherwise carry over to the next round, where it could lie past that
        // method's copies.
        ZQGL::SetStreamCopyIndex(0);
        objects.clear(); // every copy's buffer goes with the method
        EXPECT_EQ(ZQGL::BufferManager::VertexBufferCount(), unlinked);
    }
}

// A dynamic stream is made at four times the size it needs, and made again only when a run does
// not fit. At 16 bytes a vertex, 10 vertices need 160 bytes and get 640; 30 need 480 and fit; 41
// need 656, which is past 640, and get 2624.
TEST_F(RenderMethodTest, DynamicStreamGrowsToFourTimesItsNeed) {
    rmwrite::Effect effect;
    effect.techniques = {FixedTechnique(1)};
    rmwrite::Program p;
    p.Add(0);
    p.Add(1);
    p.Add(5, {0, 16, 66, 0, 0});
    p.Draw(16);
    p.End();
    rmwrite::MethodObject object;
    object.AddMethod("dynamic", &p, rmwrite::Serialise(effect));
    RenderMethod* m = Link(object);
    ASSERT_NE(m, nullptr) << Printed();
    // Sized for the largest step. The smaller steps pass the same data with a lower count, so the
    // count alone decides the buffer's size.
    const std::vector<uint32_t> vertices(41 * 4, 0);
    struct Step {
        uint32_t count;
        const char* created; // null when the buffer is kept
    } steps[] = {{10, "CreateVertexBuffer 640 usage=0x208"},
                 {30, nullptr},
                 {41, "CreateVertexBuffer 2624 usage=0x208"}};
    for (const Step& s : steps) {
        gfx->log.clear();
        m->Execute(MakeBlock({{0, Header(0, s.count, 1)}, {0, {1}}, {s.count, vertices}}), 3);
        EXPECT_EQ(CountPrefix("CreateVertexBuffer"), s.created ? 1 : 0) << s.count;
        if (s.created) {
            EXPECT_EQ(CountPrefix(s.created), 1) << s.count;
        }
        EXPECT_EQ(CountPrefix("DrawPrimitive"), 1);
    }
}

TEST_F(RenderMethodTest, SkinningPaletteBlendsBonesIntoConstants) {
    // No three-bone entries, one two-bone, then one-bone; two matrices from
    // register 16.
    RenderMethod* m = LinkSkin({0, 1, 1}, {16, 32});
    ASSERT_NE(m, nullptr) << Printed();

    // Bone 0 moves x by 4, bone 1 moves y by 8 (translations in row 3).
    std::vector<uint32_t> bones(32, 0);
    // Gives the bit pattern of a float, since bones and palette entries travel as 32-bit words.
    auto bits = [](float f) {
        uint32_t w;
        std::memcpy(&w, &f, 4);
        return w;
    };
    // Puts ones on the diagonal of both 4 x 4 matrices: element (i, i) is word 4i + i = 5i, and
    // bone b starts at word 16b.
    for (int b = 0; b < 2; ++b)
        for (int i = 0; i < 4; ++i)
            bones[16 * b + 5 * i] = bits(1.0f);
    bones[12] = bits(4.0f);
    bones[16 + 13] = bits(8.0f);
    // Entry 0 weighs bone 0 by 0.25 and bone 1 by 0.75 (index in the low byte);
    // entry 1 takes bone 1 alone.
    const uint32_t quarter = (bits(0.25f) & ~0xFFu) | 0, threeQuarters = (bits(0.75f) & ~0xFFu) | 1;
    // Four words per entry, with entries of more bones first. The two-bone entry has two weights
    // and two unused words, and the one-bone entry has just an index in its first word.
    std::vector<uint32_t> palette{quarter, threeQuarters, 0, 0, 1, 0, 0, 0};
    ZQGL::SetMatrixPaletteUpdate(true);
    gfx->log.clear();
    m->Execute(MakeBlock({{0, Header(0, 3, 1)}, {0, {1}}, {2, bones}, {2, palette}}), 4);
    // Two matrices of four registers go out in one call, the first in registers 16 to 19 and the
    // second in 20 to 23.
    EXPECT_EQ(CountPrefix("SetVertexShaderConstant 16 8"), 1);
    // Transposed: the translation is the fourth column of each register row.
    EXPECT_NEAR(gfx->vertexConstants[16][3], 1.0f, 1e-4); // about 0.25 x 4
    EXPECT_NEAR(gfx->vertexConstants[17][3], 6.0f, 1e-4); // about 0.75 x 8
    EXPECT_NEAR(gfx->vertexConstants[16][0], 1.0f, 1e-4);
    // The second matrix is bone 1 on its own, with no weight applied, so its y shift arrives as
    // exactly 8 and its x shift stays 0.
    EXPECT_EQ(gfx->vertexConstants[20][3], 0.0f);
    EXPECT_EQ(gfx->vertexConstants[21][3], 8.0f);

    // With the palette switch clear nothing is loaded.
    ZQGL::SetMatrixPaletteUpdate(false);
    gfx->log.clear();
    m->Execute(MakeBlock({{0, Header(0, 3, 1)}, {0, {1}}, {2, bones}, {2, palette}}), 4);
    EXPECT_EQ(CountPrefix("SetVertexShaderConstant"), 0);
    // The switch is shared state, so it is put back on for whatever runs next.
    ZQGL::SetMatrixPaletteUpdate(true);
}

// A null device that keeps no log shows nothing: the method feeds it nothing,
// and feeds it again as soon as somebody looks.
TEST_F(RenderMethodTest, ADeviceNobodySeesIsFedNothing) {
    RenderMethod* m = LinkSkin({0, 0, 1}, {16, 16}); // one one-bone entry, one matrix
    ASSERT_NE(m, nullptr) << Printed();
    std::vector<uint32_t> bone(16, 0);
    const float seven = 7.0f;
    // Word 12 is the x translation. After the transpose it lands in column 3 of register 16, which
    // the checks below read.
    std::memcpy(&bone[12], &seven, 4);
    // A single one-bone entry that names bone 0.
    const std::vector<uint32_t> palette{0, 0, 0, 0};
    ZQGL::SetMatrixPaletteUpdate(true);

    gfx->keepLog = false;
    ASSERT_FALSE(ZQGL::DeviceShowsOutput());
    m->Execute(MakeBlock({{0, Header(0, 3, 1)}, {0, {1}}, {2, bone}, {2, palette}}), 4);
    // With the log off, the log cannot show whether a constant was sent, so the device's own
    // constant array is read instead. It still holds the 0 it started with.
    EXPECT_EQ(gfx->vertexConstants[16][3], 0.0f);

    gfx->keepLog = true;
    ASSERT_TRUE(ZQGL::DeviceShowsOutput());
    m->Execute(MakeBlock({{0, Header(0, 3, 1)}, {0, {1}}, {2, bone}, {2, palette}}), 4);
    EXPECT_EQ(gfx->vertexConstants[16][3], 7.0f);
    EXPECT_EQ(CountPrefix("SetVertexShaderConstant 16 4"), 1);
}

// The bone block is the caller's only while its method runs: a later run
// that loads the palette without naming bones loads nothing (the earlier
// block may be freed by then).
TEST_F(RenderMethodTest, ALaterRunLoadsNoMatricesFromAnEarlierRunsBones) {
    // This method names its bones with command 28 and loads them with command 19. The second
    // method below has command 19 alone, so it would load something only if the bones of the first
    // run were still remembered.
    RenderMethod* skin = LinkSkin({0, 0, 1}, {16, 16});
    ASSERT_NE(skin, nullptr) << Printed();
    rmwrite::Effect effect;
    effect.techniques = {FixedTechnique(1)};
    rmwrite::Program p;
    p.Add(0);
    p.Add(1);
    p.Add(19, {16, 16});
    p.Draw(16);
    p.End();
    rmwrite::MethodObject object;
    object.AddMethod("palette", &p, rmwrite::Serialise(effect));
    RenderMethod* later = Link(object);
    ASSERT_NE(later, nullptr) << Printed();

    std::vector<uint32_t> bone(16, 0);
    const float seven = 7.0f;
    std::memcpy(&bone[12], &seven, 4);
    const std::vector<uint32_t> palette{0, 0, 0, 0};
    ZQGL::SetMatrixPaletteUpdate(true);
    skin->Execute(MakeBlock({{0, Header(0, 3, 1)}, {0, {1}}, {2, bone}, {2, palette}}), 4);
    // Makes sure the first run really loaded the bone. Without that, a later run that loads
    // nothing would prove nothing.
    ASSERT_EQ(gfx->vertexConstants[16][3], 7.0f);
    gfx->log.clear();
    // The palette moves up to entry 2 because this program has no command for the bones in front
    // of it.
    later->Execute(MakeBlock({{0, Header(0, 3, 1)}, {0, {1}}, {2, palette}}), 3);
    EXPECT_EQ(CountPrefix("SetVertexShaderConstant"), 0);
}

// Follows a skinned quad through the software path: the bones and palette are kept, the vertices
// are bent by the processor and written to a dynamic stream, and an indexed draw picks them up
// from where they were placed.
TEST_F(RenderMethodTest, TwoBoneQuadBendsThroughTheSoftwareStream) {
    auto bits = [](float f) {
        uint32_t w;
        std::memcpy(&w, &f, 4);
        return w;
    };
    // Four 32-byte vertices: position, palette index, normal, one word.
    std::vector<uint32_t> quad;
    const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    // The palette index v / 2 gives the lower two corners entry 0 and the upper two entry 1. The
    // quad therefore bends between its rows, and both matrices are seen to work.
    for (int v = 0; v < 4; ++v) {
        const uint32_t words[8] = {
            bits(corners[v][0]), bits(corners[v][1]), 0, uint32_t(v / 2), 0, 0, bits(1.0f), 0};
        quad.insert(quad.end(), words, words + 8);
    }
    rmwrite::MethodObject object;
    const uint32_t data = object.AddWords(quad);
    const uint16_t indexes[6] = {0, 1, 2, 2, 1, 3};
    const uint32_t indexData = object.AddData(indexes, sizeof indexes);
    rmwrite::Effect effect;
    effect.techniques = {FixedTechnique(1)};
    rmwrite::Program p;
    p.Add(0);
    p.Add(1);
    // No entries of three or two bones and two of one bone, so the palette below has eight words.
    p.Add(28, {0, 0, 2});
    // Command 22 has the operands of command 19 but keeps the matrices for the software stream
    // that comes next. It has to stand before command 75, which uses them.
    p.Add(22, {16, 32});
    // A static source of four 32-byte vertices in one copy. The stream that gets bound is not this
    // data but the bent copy made from it.
    const uint32_t software = p.Add(75, {0, 32, 0x12, 0, 0, 0, 4, 1, 0});
    p.Point(software + 6, data);
    const uint32_t index = p.Add(7, {6, 0, 0, 0, 2});
    p.Point(index + 4, indexData);
    p.Draw(17); // indexed from the base vertex the stream handed out
    p.End();
    rmwrite::MethodOptions options;
    options.streams = true;
    object.AddMethod("bend", &p, rmwrite::Serialise(effect), options);
    RenderMethod* m = Link(object);
    ASSERT_NE(m, nullptr) << Printed();

    // Bone 1 turns a quarter about z (x -> y) and lifts by 8: the matrix
    // (rows x -> y, y -> -x, z, lift) in the transposed form animation's
    // skin matrices come in.
    std::vector<uint32_t> bones(32, 0);
    // Bone 0 is the identity, so the lower corners must come out as they went in and show that the
    // palette index is respected.
    for (int i = 0; i < 4; ++i)
        bones[5 * i] = bits(1.0f);
    bones[16 + 4] = bits(1.0f);  // column 0 of row 0: x -> y
    bones[16 + 1] = bits(-1.0f); // y -> -x
    bones[16 + 10] = bits(1.0f);
    // Read by rows, bone 1 gives x' = -y and y' = x + 8. Corner (0, 1) becomes (-1, 8) and corner
    // (1, 1) becomes (-1, 9). The lift sits in column 3, while the bones of the palette tests
    // above keep their translation in words 12 to 14.
    bones[16 + 15] = bits(1.0f);
    bones[16 + 7] = bits(8.0f); // the lift, in column 3
    std::vector<uint32_t> palette{0, 0, 0, 0, 1, 0, 0, 0};
    ZQGL::SetMatrixPaletteUpdate(true);
    gfx->log.clear();
    // Six entries for the six commands before the draw. The last two are empty because the stream
    // and the indexes take their data from the object.
    m->Execute(
        MakeBlock({{0, Header(6, 4, 2)}, {0, {1}}, {2, bones}, {2, palette}, {0, {}}, {0, {}}}), 6);
    EXPECT_EQ(CountPrefix("SetVertexShaderConstant"), 0); // kept for the stream, not loaded
    ZQGL::VertexBuffer* stream = ZQGL::GetStreamSource(0);
    ASSERT_NE(stream, nullptr);
    ASSERT_NE(stream->deviceBuffer, nullptr);
    const int sent = FindPrefix("SetIndices ");
    ASSERT_GE(sent, 0);
    // The last number of the SetIndices line is the base vertex. A dynamic stream may place the
    // vertices at any offset, so the base is read from the log and not taken to be 0.
    const uint32_t base = uint32_t(std::stoul(gfx->log[sent].substr(gfx->log[sent].rfind(' '))));
    uint8_t* bytes = nullptr;
    // Reads back just this draw's vertices: four of 32 bytes, or 128 bytes, from the base on.
    ASSERT_EQ(stream->deviceBuffer->Lock(base * 32, 128, &bytes, 0), OK);
    float v[4][8];
    std::memcpy(v, bytes, sizeof v);
    stream->deviceBuffer->Unlock();
    EXPECT_EQ(v[0][0], 0.0f);
    EXPECT_EQ(v[1][0], 1.0f); // bone 0: unchanged
    EXPECT_EQ(v[1][1], 0.0f);
    EXPECT_EQ(v[2][0], -1.0f); // bone 1: (0, 1) turns to (-1, 0), then up 8
    EXPECT_EQ(v[2][1], 8.0f);
    EXPECT_EQ(v[3][0], -1.0f);
    EXPECT_EQ(v[3][1], 9.0f);
    EXPECT_EQ(v[2][6], 1.0f); // normals turn without the lift
    // A triangle list over vertices 0 to 3 with two primitives. The indexes count from the base
    // vertex, so the range in the log still begins at 0.
    EXPECT_GE(FindPrefix("DrawIndexedPrimitive 4 0 4 0 2"), 0);
}

TEST_F(RenderMethodTest, TechniquesAreTriedInSoftwareOnTheListedAdapters) {
    // A trial in software can be told apart only on a device that otherwise processes vertices in
    // hardware.
    ASSERT_TRUE(ZQGL::Device::HasHardwareTnL());
    rmwrite::Effect effect;
    effect.techniques = {FixedTechnique(1)};
    rmwrite::Program p;
    PlainSection(p);
    p.End();
    ZQGL::DeviceCaps* caps = ZQGL::D3DCAPS_Current();
    ASSERT_NE(caps, nullptr);
    for (uint32_t id : {0x10DE0171u, 0x10DE0172u}) {
        // Set before linking, since the adapter is looked at while the techniques are tried. The
        // two ids differ in the last digit alone, so the match has to be on the whole id.
        caps->adapterId = id;
        rmwrite::MethodObject object;
        object.AddMethod("tried", &p, rmwrite::Serialise(effect));
        gfx->log.clear();
        ASSERT_NE(Link(object), nullptr) << Printed();
        // Render state 153 switches software vertex processing. The second search starts from the
        // line found here, so a switch back that came before the trial would not count.
        const int software = FindPrefix("SetRenderState 153 1");
        EXPECT_EQ(software >= 0, id == 0x10DE0171u) << std::hex << id;
        if (software >= 0) { // and back to hardware afterwards
            EXPECT_GE(FindPrefix("SetRenderState 153 0", software), 0);
        }
    }
}

TEST_F(RenderMethodTest, BeginSetsTheFogOfItsPath) {
    // Two methods that only begin: the fixed-function path (selector 1) and
    // the shader path (selector 0).
    rmwrite::Effect effect;
    effect.techniques = {FixedTechnique(1)};
    rmwrite::MethodObject object;
    for (uint32_t selector : {1u, 0u}) {
        rmwrite::Program p;
        p.Add(0);
        p.Add(69, {selector});
        p.Draw(16);
        p.End();
        // Both methods go into one object under their own names, so they are looked up by name
        // below and not through Link, which returns just the first.
        object.AddMethod(selector ? "fixed" : "shader", &p, rmwrite::Serialise(effect));
    }
    objects.push_back(std::make_unique<LinkedObject>(object.Write()));
    auto method = [&](const char* name) {
        Addr32 a = 0;
        EXPECT_TRUE(objects.back()->loader().GetAddr("RenderMethod", name, &a));
        return static_cast<RenderMethod*>(ARENA_toptr(a));
    };
    RenderMethod* fixed = method("fixed");
    RenderMethod* shader = method("shader");
    // Clears the log before the run, so the checks after it see the calls of that run alone.
    auto run = [&](RenderMethod* m) {
        gfx->log.clear();
        m->Execute(MakeBlock({{0, Header(0, 3, 1)}, {0, {1}}, {0, {}}}), 3);
    };
    // Reads a render state back from the device and takes its bits as a float, which is how
    // Direct3D stores fog distances in a state word.
    auto state = [&](uint32_t s) {
        uint32_t bits = 0;
        ZQGL::GetD3DDevice()->GetRenderState(s, &bits);
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    };
    device->fogEnable = true;
    device->fogStart = 10.0f;
    device->fogEnd = 110.0f;
    device->fogTableMode = 3;
    device->fogDensity = 0.5f;
    // A perspective projection from 1 to 1001.
    CFMatrix4* projection = ZQGL::ViewPortMatrices::Get(ZQGL::ViewPortMatrices::Projection);
    ASSERT_NE(projection, nullptr);
    *projection = CFMatrix4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.001f, 1, 0, 0, -1.001f, 0);
    ZQGL::DeviceCaps* caps = ZQGL::D3DCAPS_Current();
    ASSERT_NE(caps, nullptr);

    // W fog takes the distances as they are.
    run(fixed);
    EXPECT_GE(FindPrefix("SetRenderState 28 1"), 0);
    EXPECT_GE(FindPrefix("SetRenderState 35 3"), 0);
    EXPECT_EQ(state(RS_FOGSTART), 10.0f);
    EXPECT_EQ(state(RS_FOGEND), 110.0f);
    run(fixed);
    // The state cache holds back values the device already has, so a second run with the same fog
    // sends no render state at all.
    EXPECT_EQ(CountPrefix("SetRenderState"), 0); // nothing changed
    // Without it they become projected depths, once for the same inputs.
    caps->caps.RasterCaps &= ~PRASTERCAPS_WFOG;
    run(fixed);
    // For a distance z the projection gives (1.001 z - 1.001) / z. Distance 10 becomes 0.9009 and
    // distance 110 becomes 0.9919.
    EXPECT_NEAR(state(RS_FOGSTART), (10 * 1.001f - 1.001f) / 10, 1e-5);
    EXPECT_NEAR(state(RS_FOGEND), (110 * 1.001f - 1.001f) / 110, 1e-5);
    run(fixed);
    // State 36 is the fog start. The same fog and projection lead to the same depth, so it is not
    // sent again.
    EXPECT_EQ(CountPrefix("SetRenderState 36"), 0);
    // W fog comes back before the negation is tried, so the expected values are the plain
    // distances with their sign turned.
    caps->caps.RasterCaps |= PRASTERCAPS_WFOG;
    caps->workarounds |= ZQGL::kWorkaroundNegatedFog;
    run(fixed);
    EXPECT_EQ(state(RS_FOGSTART), -10.0f);
    EXPECT_EQ(state(RS_FOGEND), -110.0f);
    caps->workarounds &= ~ZQGL::kWorkaroundNegatedFog;

    // The shader path: the parameters in the constants, the device modes off.
    run(shader);
    // The pointer is kept across runs: the second shader run updates the same constants in place,
    // and the check after it reads through this pointer again.
    const float* fog = ZQGL::RenderMethodConstants::Get()->gFogParameters;
    // The first two constants make a linear ramp, fog[0] * z + fog[1]. With start 10 and end 110
    // that is -0.01 z + 1.1, which gives 1 at the start and 0 at the end.
    EXPECT_FLOAT_EQ(fog[0], -1.0f / 100.0f);
    EXPECT_FLOAT_EQ(fog[1], 110.0f / 100.0f);
    // The factor is 1 / ln 2. It turns the natural exponential of the density into a power of two,
    // which is what a shader's exponential instruction computes.
    EXPECT_FLOAT_EQ(fog[3], 0.5f * 1.442695f);
    EXPECT_GE(FindPrefix("SetRenderState 35 0"), 0);
    device->fogTableMode = 2; // squared exponential
    run(shader);
    // In the squared mode the density is squared along with the distance, so its factor is the
    // square root of 1 / ln 2, about 1.2011224.
    EXPECT_FLOAT_EQ(fog[3], 0.5f * 1.2011224f);

    // Adapters that need it get every stage's coordinate index back first.
    EXPECT_EQ(CountPrefix("SetTextureStageState 7 11"), 0);
    // Two ids that need the repair. The fog states are unchanged from the earlier runs, and the
    // stage states must still be sent.
    for (uint32_t id : {0x104A0010u, 0x80861234u}) {
        caps->adapterId = id;
        run(fixed);
        EXPECT_GE(FindPrefix("SetTextureStageState 7 11 7"), 0) << std::hex << id;
    }
    caps->adapterId = 0x10DE0171;
    run(fixed);
    EXPECT_EQ(CountPrefix("SetTextureStageState 7 11"), 0);
}

// The version in an instance's block says whether its setup equals that of the instance before it.
// When it does, the loading commands are turned into command 1 with their lengths kept, so the
// words behind them do not move and the program can still be walked.
TEST_F(RenderMethodTest, StripRepeatedSetupTurnsLoadsIntoNoOpsForLaterInstances) {
    rmwrite::Effect effect;
    effect.techniques = {FixedTechnique(1)};
    rmwrite::Program p;
    p.Add(0);
    p.Add(1);
    p.Add(2, {0, 4});
    p.Add(10);
    p.Add(12, {4});
    p.Add(51, {0});
    p.Draw(16);
    p.End();
    rmwrite::MethodObject object;
    object.AddMethod("setup", &p, rmwrite::Serialise(effect));
    RenderMethod* m = Link(object);
    ASSERT_NE(m, nullptr) << Printed();
    const uint32_t* program = static_cast<uint32_t*>(ARENA_toptr(m->pcode));
    // A block of a method and two entries. Word 4, the data word of entry 1, holds the setup
    // version, and both instances carry 77.
    uint32_t first[5] = {ARENA_toaddr(m), 0, 0, 0, 77};
    uint32_t second[5] = {ARENA_toaddr(m), 0, 0, 0, 77};
    // Clears the version left by earlier work. If it were 77 already, the first block would count
    // as a repeat and lose its loads.
    ZQGL::PCode::SetSetupVersion(0);
    EXPECT_TRUE(ZQGL::PCode::StripRepeatedSetup(first, 0)); // a new version: only noted
    EXPECT_EQ(ZQGL::PCode::GetSetupVersion(), 77u);
    EXPECT_EQ(program[2], Command(2, 3));
    EXPECT_TRUE(ZQGL::PCode::StripRepeatedSetup(second, 1));
    EXPECT_EQ(program[2], Command(1, 3));
    // The commands begin at words 0, 1, 2, 5, 6 and 8, following lengths 1, 1, 3, 1 and 2. These
    // checks land on commands 10, 12 and 51 of the original program.
    EXPECT_EQ(program[5], Command(1, 1));
    EXPECT_EQ(program[6], Command(1, 2));
    EXPECT_EQ(program[8], Command(51, 2)); // transforms stay
}

// Spoils the program or the effect, one at a time, and expects Link to return null along with a
// message that names the method. An empty vector in a case stands for the well-formed part, so the
// refusal can come only from the other one.
TEST_F(RenderMethodTest, MalformedMethodsAreRefused) {
    rmwrite::Effect good;
    good.techniques = {FixedTechnique(1)};
    const std::vector<uint32_t> goodEffect = rmwrite::Serialise(good);
    // One section is what the single technique of the good effect needs, so the two together would
    // link.
    rmwrite::Program oneSection;
    PlainSection(oneSection);
    oneSection.End();

    struct Case {
        const char* what;
        std::vector<uint32_t> program; // empty: oneSection
        std::vector<uint32_t> effect;  // empty: goodEffect
        std::string parent;
    } cases[] = {
        {"unknown opcode", {Command(99, 1), Command(16, 1), 0, 0, 0}, {}, ""},
        {"group not closed", {Command(64, 2), Command(1, 1), 0, 0, 0}, {}, ""},
        {"no section for the technique", {Command(0, 1), 0, 0}, {}, ""},
        {"effect with no techniques", {}, {1, 0, 0, 0}, ""},
        {"effect cut short", {}, {1, 0, 0, 1, 0, 0, 5, 0}, ""},
        {"state offset past the record",
         {},
         {1, 0, 0, 1, 0, 0, 1, 0, 5, 68, 1, 1, 0, 0, 0, 0, 0, 0, 0},
         ""},
        {"too many slots", {}, {1000, 0, 0, 1}, ""},
    };
    for (const Case& c : cases) {
        rmwrite::MethodObject object;
        rmwrite::Program program = oneSection;
        if (!c.program.empty())
            program.words = c.program;
        object.AddMethod("bad", &program, c.effect.empty() ? goodEffect : c.effect);
        // Text from the case before would satisfy the search for the message, so it is dropped
        // before linking.
        ClearPrinted();
        EXPECT_EQ(Link(object), nullptr) << c.what;
        EXPECT_NE(Printed().find("ZQGL::RenderMethod::Construct - bad"), std::string::npos)
            << c.what << ": " << Printed();
        objects.clear();
    }
}

TEST_F(RenderMethodTest, ACopyWaitsForItsParentsEffect) {
    rmwrite::Effect effect;
    effect.techniques = {FixedTechnique(1)};
    const std::vector<uint32_t> serial = rmwrite::Serialise(effect);
    rmwrite::Program p;
    PlainSection(p);
    p.End();
    // The mode has been set by the fixture already, yet a new built-in method still waits until
    // ConstructBuiltIns runs.
    RenderMethod* parent =
        RenderMethod::CreateBuiltIn(p.words.data(), uint32_t(p.words.size()), serial.data(),
                                    uint32_t(serial.size()), false, "builtIn");
    ASSERT_NE(parent, nullptr);
    // The parent has no effect to share so far, so the copy is made but not live. Constructing the
    // built-ins then completes both.
    RenderMethod* copy = RenderMethod::CreateCopy(parent);
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(RenderMethod::IsLive(ARENA_toaddr(copy)));
    RenderMethod::ConstructBuiltIns();
    ASSERT_TRUE(RenderMethod::IsLive(ARENA_toaddr(parent))) << Printed();
    ASSERT_TRUE(RenderMethod::IsLive(ARENA_toaddr(copy))) << Printed();
    // Parent and copy share one effect object but not the program. Rewriting commands in one of
    // them, as stripping repeated setup does, therefore leaves the other alone.
    EXPECT_EQ(copy->GetEffect(), parent->GetEffect());
    EXPECT_NE(copy->pcode, parent->pcode); // a block of its own
    gfx->log.clear();
    copy->Execute(MakeBlock({{0, Header(0, 3, 1)}, {0, {1}}, {0, {}}}), 3);
    EXPECT_EQ(CountPrefix("DrawPrimitive 4 0 1"), 1);
    // A copy of a constructed parent is made at once.
    RenderMethod* late = RenderMethod::CreateCopy(parent);
    EXPECT_TRUE(RenderMethod::IsLive(ARENA_toaddr(late)));
}

} // namespace

namespace {

// A texture record of the built-in image, built where the object loads.
uint32_t TextureRecord(rmwrite::MethodObject& o) {
    // Zero-filled words of the record's size with a symbol on them, so the loader sees a typed
    // record there and not plain data. The returned offset lets a case aim a variable or a patch
    // into it.
    const uint32_t at = o.AddWords(std::vector<uint32_t>(sizeof(ZQGL::TAR) / 4, 0));
    o.AddTyped("ZQGL::TAR", "texture", at, sizeof(ZQGL::TAR));
    return at;
}

// Fixture for models. Its one MethodObject is extended by each test and written out as a whole by
// LinkModel, so a model has to be added before the link that is meant to find it.
class ModelTest : public RenderMethodTest {
protected:
    rmwrite::MethodObject object;
    // Offset of the "plain" method in the object, which Item and the tests pass on when they add
    // items.
    uint32_t method = 0;
    // Raised for each item that Item makes. Two items in a row with the same version would count
    // as repeated setup, and the loads of the second would be stripped.
    uint32_t version = 100;

    void SetUp() override {
        RenderMethodTest::SetUp();
        rmwrite::Effect effect;
        effect.techniques = {FixedTechnique(1)};
        rmwrite::Program p;
        PlainSection(p);
        p.End();
        // The method is added but not linked here, since tests still put items and models into the
        // same object.
        method = object.AddMethod("plain", &p, rmwrite::Serialise(effect));
    }
    // An item drawing `primitives` triangles, which names it in the log.
    rmwrite::ModelItem Item(uint32_t primitives) {
        // The vertex count is three per primitive, so the header agrees with itself. The primitive
        // count is what the log shows, which is how Drawn tells items apart.
        const uint32_t header = object.AddWords({0, 3 * primitives, primitives, 0});
        return {object.AddItem(method, {{1, header}, {0, -1}, {0, -1}}, ++version), 3};
    }
    // Links the object as it stands and returns the named model, or null when it is absent or was
    // refused. Each call links a new image with the models added so far, so two calls give
    // pointers into different images.
    ZQGL::Model* LinkModel(const char* name) {
        objects.push_back(std::make_unique<LinkedObject>(object.Write()));
        int index = 0;
        SymbolInfo info;
        // `index` moves on with each symbol found, so the loop ends once the models run out. A
        // model of the right name that is not live is passed over.
        while (objects.back()->loader().FindSymbolFrom("Model", index, info))
            if (std::strcmp(info.name, name) == 0 && ZQGL::Model::IsLive(info.address))
                return static_cast<ZQGL::Model*>(ARENA_toptr(info.address));
        return nullptr;
    }
    // Lists the primitive counts of the logged draws in order. The prefix "DrawPrimitive 4 0 " is
    // 18 characters long, so the count starts at position 18.
    std::vector<int> Drawn() {
        std::vector<int> primitives;
        for (const std::string& line : gfx->log)
            if (line.rfind("DrawPrimitive 4 0 ", 0) == 0)
                primitives.push_back(std::stoi(line.substr(18)));
        return primitives;
    }
    CFMatrix4 identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

TEST_F(ModelTest, DrawsEnabledPartsThenChildren) {
    rmwrite::ModelSpec child;
    child.items = {Item(5)};
    const uint32_t childAt = object.AddModel("child", child);
    rmwrite::ModelSpec parent;
    // Part "a" is enabled and "b" is not, and the primitive counts 1, 2, 3 and 5 are all
    // different, so the lists below give both the choice and the order of the draws.
    parent.parts = {{"a", true, {Item(1)}}, {"b", false, {Item(2), Item(3)}}};
    parent.children[0] = {childAt};
    object.AddModel("parent", parent);
    ZQGL::Model* m = LinkModel("parent");
    ASSERT_NE(m, nullptr) << Printed();

    gfx->log.clear();
    EXPECT_TRUE(m->Draw(identity));
    EXPECT_EQ(Drawn(), (std::vector<int>{1, 5}));

    uint8_t* b = m->FindPart("b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(m->FindPart("c"), nullptr);
    // Byte 2 of a part is its enabled flag. Writing it through the pointer takes effect at the
    // next Draw with no further call.
    b[2] = 1;
    m->FindPart("a")[2] = 0;
    gfx->log.clear();
    m->Draw(identity);
    EXPECT_EQ(Drawn(), (std::vector<int>{2, 3, 5}));

    // Every part hidden: the children still draw; a disabled model draws nothing.
    b[2] = 0;
    gfx->log.clear();
    m->Draw(identity);
    EXPECT_EQ(Drawn(), (std::vector<int>{5}));
    m->enabled = 0;
    gfx->log.clear();
    // A disabled model returns false and stops before its children, unlike a model whose parts are
    // hidden one by one.
    EXPECT_FALSE(m->Draw(identity));
    EXPECT_TRUE(Drawn().empty());
}

TEST_F(ModelTest, CullingTestsTheSphereOnlyWhenTheViewPortAsks) {
    rmwrite::ModelSpec spec;
    spec.items = {Item(1)};
    spec.sphere[2] = 50; // behind the camera, which looks down -z
    object.AddModel("behind", spec);
    ZQGL::Model* m = LinkModel("behind");
    ASSERT_NE(m, nullptr) << Printed();
    ZQGL::ViewPort* vp = device->CreateViewPort();
    ASSERT_NE(vp, nullptr);
    vp->SetRect(0, 0, 640, 480, 0, 1);
    vp->SetPerspective(60, 4.0f / 3, 1, 100);
    // Culling uses the view port that has begun, so Draw has to come between Begin and End.
    vp->Begin();
    for (uint32_t cull : {1u, 0u}) {
        vp->SetCullEnable(cull);
        gfx->log.clear();
        // Draw reports a culled model as false. With culling off the same sphere behind the camera
        // is not tested, and the item is drawn.
        EXPECT_EQ(m->Draw(identity), cull == 0) << cull;
        EXPECT_EQ(Drawn().size(), cull ? 0u : 1u) << cull;
    }
    vp->End();
    device->DestroyViewPort(vp);
}

TEST_F(ModelTest, PreparingStripsRepeatedSetupOfLaterItems) {
    // Two items sharing one version: the second runs without its loads.
    rmwrite::Effect effect;
    effect.techniques = {FixedTechnique(1)};
    rmwrite::Program p;
    p.Add(0);
    p.Add(1);
    p.Add(2, {0, 4});
    p.Draw(16);
    p.End();
    const uint32_t loads = object.AddMethod("loads", &p, rmwrite::Serialise(effect));
    const uint32_t header = object.AddWords({0, 3, 1, 0});
    const uint32_t constants = object.AddWords({0, 0, 0, 0});
    // Version 7 is fixed here, in place of the rising number Item gives out. The list below names
    // this item twice, so its second use meets the version the first one left.
    const uint32_t first = object.AddItem(loads, {{1, header}, {0, -1}, {4, constants}}, 7);
    rmwrite::ModelSpec spec;
    spec.items = {{first, 3}, {first, 3}};
    object.AddModel("pair", spec);
    // Starts from a version other than 7, so the first use counts as new and the second as the
    // repeat.
    ZQGL::PCode::SetSetupVersion(0);
    ASSERT_NE(LinkModel("pair"), nullptr) << Printed();
    Addr32 a = 0;
    ASSERT_TRUE(objects.back()->loader().GetAddr("RenderMethod", "loads", &a));
    const auto* program = static_cast<const uint32_t*>(
        ARENA_toptr(static_cast<RenderMethod*>(ARENA_toptr(a))->pcode));
    // Nothing has been drawn, so the strip was done while the model was linked. The length 3
    // remains, and the draw behind the command is still found.
    EXPECT_EQ(program[2], Command(1, 3));
}

// Takes a model that would link, damages one word of its image and expects the model not to be
// live. The damage goes into the written data by offset, so the offsets used in the cases depend
// on the record layouts: the variable list is word 0 of a model record, the part count word 32,
// the draw list word 42 and the patch list word 43.
TEST_F(ModelTest, MalformedModelsAreRefused) {
    struct Case {
        const char* what;
        void (*spoil)(rmwrite::MethodObject&, uint32_t record, uint32_t item);
    } cases[] = {
        {"item without a method",
         [](rmwrite::MethodObject& o, uint32_t, uint32_t item) {
             // The first word of an item is its method. Four bytes further on it points into the
             // method record and no longer at the start of one.
             auto& d = o.Data();
             d[item] += 4;
         }},
        {"draw list count past the image",
         [](rmwrite::MethodObject& o, uint32_t record, uint32_t) {
             auto& d = o.Data();
             uint32_t list = 0;
             std::memcpy(&list, &d[record + 4 * 42], 4);
             // Large enough that the list would run far past the image, so the count must be held
             // against the image's size before the list is walked.
             const uint32_t huge = 0x0FFFFFFF;
             std::memcpy(&d[list + 4], &huge, 4);
         }},
        {"part count below zero",
         [](rmwrite::MethodObject& o, uint32_t record, uint32_t) {
             const int32_t parts = -1;
             std::memcpy(&o.Data()[record + 4 * 32], &parts, 4);
         }},
        {"header off a word boundary",
         [](rmwrite::MethodObject& o, uint32_t, uint32_t item) { o.Data()[item + 8] += 2; }},
        {"variable over its own record",
         [](rmwrite::MethodObject& o, uint32_t record, uint32_t) {
             auto& d = o.Data();
             // A variable record holds its size at byte 4 and its target at byte 8. Aimed at the
             // model record, it would let a later value overwrite the model itself.
             uint32_t variables = 0;
             std::memcpy(&variables, &d[record], 4);
             std::memcpy(&d[variables + 8], &record, 4);
         }},
        {"variable of no bytes",
         [](rmwrite::MethodObject& o, uint32_t record, uint32_t) {
             auto& d = o.Data();
             uint32_t variables = 0;
             std::memcpy(&variables, &d[record], 4);
             d[variables + 4] = 0;
         }},
        {"patch over its own record",
         [](rmwrite::MethodObject& o, uint32_t record, uint32_t) {
             auto& d = o.Data();
             // A patch keeps its target address at byte 4, and the same rule holds for it: it may
             // write to plain data but not to the record that owns it.
             uint32_t patches = 0;
             std::memcpy(&patches, &d[record + 4 * 43], 4);
             std::memcpy(&d[patches + 4], &record, 4);
         }},
        // A texture record built in the same object: written over, its
        // shared pointer would be freed as garbage when the object goes.
        {"variable over a texture record",
         [](rmwrite::MethodObject& o, uint32_t record, uint32_t) {
             const uint32_t tar = TextureRecord(o);
             auto& d = o.Data();
             uint32_t variables = 0;
             std::memcpy(&variables, &d[record], 4);
             // 36 bytes in, so the target lies inside the record and not at its start. A check
             // against the record's address alone would let it through.
             const uint32_t into = tar + 36;
             std::memcpy(&d[variables + 8], &into, 4);
         }},
        {"patch over a texture record",
         [](rmwrite::MethodObject& o, uint32_t record, uint32_t) {
             const uint32_t tar = TextureRecord(o);
             auto& d = o.Data();
             uint32_t patches = 0;
             std::memcpy(&patches, &d[record + 4 * 43], 4);
             const uint32_t into = tar + 36;
             std::memcpy(&d[patches + 4], &into, 4);
         }},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so damage done in one does not reach the next.
        rmwrite::MethodObject o = object;
        const uint32_t header = o.AddWords({0, 3, 1, 0});
        const uint32_t item = o.AddItem(method, {{1, header}, {0, -1}, {0, -1}}, 1);
        rmwrite::ModelSpec spec;
        spec.items = {{item, 3}};
        spec.patches = {{o.AddWords({0}), 1}}; // a patch on data is allowed
        spec.variables = {{"tint", 4, o.AddWords({0})}};
        const uint32_t record = o.AddModel("bad", spec);
        // Done last, when the variable list, patch list and draw list have their final offsets in
        // the data.
        c.spoil(o, record, item);
        objects.push_back(std::make_unique<LinkedObject>(o.Write()));
        ClearPrinted();
        int index = 0;
        SymbolInfo info;
        // The symbol must still be there. Only then does the next check mean that the model was
        // refused, and not that it was missing.
        ASSERT_TRUE(objects.back()->loader().FindSymbolFrom("Model", index, info)) << c.what;
        EXPECT_FALSE(ZQGL::Model::IsLive(info.address)) << c.what;
        objects.pop_back();
    }
    // The unspoiled form links.
    rmwrite::ModelSpec spec;
    spec.items = {Item(1)};
    spec.patches = {{object.AddWords({0}), 1}};
    spec.variables = {{"tint", 4, object.AddWords({0})}};
    object.AddModel("fine", spec);
    EXPECT_NE(LinkModel("fine"), nullptr) << Printed();
}

TEST_F(ModelTest, ItemsMayReadPublishedBlocksButNotPastTheirEnd) {
    // A method loading the matrix of entry 2 into constants.
    rmwrite::Effect effect;
    effect.techniques = {FixedTechnique(1)};
    rmwrite::Program p;
    p.Add(0);
    p.Add(1);
    p.Add(12, {0});
    p.Draw(16);
    p.End();
    const uint32_t matrixMethod = object.AddMethod("matrix", &p, rmwrite::Serialise(effect));
    // The model-view-projection matrix is the last of the published block:
    // 32 bytes into it, a matrix runs past the block's end.
    const struct {
        const char* name;
        uint32_t addend;
        bool accepted;
    } cases[] = {{"inside", 0, true}, {"past", 32, false}};
    for (const auto& c : cases) {
        const uint32_t header = object.AddWords({0, 3, 1, 0});
        const uint32_t item = object.AddItem(matrixMethod, {{1, header}, {0, -1}, {1, -1}}, 7);
        // Four bytes for the method, eight for each of entries 0 and 1, and four for the count of
        // entry 2 make byte 24 of the item.
        const uint32_t word = item + 4 + 2 * 8 + 4; // entry 2's data word
        // The word's own value is added to the symbol's address when it is relocated. With 0 the
        // matrix lies at the published address; with 32 its 64 bytes would end 32 past the block.
        std::memcpy(&object.Data()[word], &c.addend, 4);
        object.RelocateTo(word, "ZQGL::ViewPort::gpModelViewProjectionMatrix");
        rmwrite::ModelSpec spec;
        spec.items = {{item, 3}};
        object.AddModel(c.name, spec);
    }
    ClearPrinted();
    // Both models are in one image, so this also shows that refusing "past" does not take "inside"
    // with it.
    EXPECT_NE(LinkModel("inside"), nullptr) << Printed();
    EXPECT_EQ(LinkModel("past"), nullptr);
    EXPECT_NE(Printed().find("past"), std::string::npos) << Printed();
}

TEST_F(ModelTest, InstancesDrawWithTheirOwnStateMatrixAndVariables) {
    // The variable feeds the item's primitive count, so each instance's draw
    // shows the value it copied.
    const uint32_t header = object.AddWords({0, 3, 1, 0});
    const uint32_t item = object.AddItem(method, {{1, header}, {0, -1}, {0, -1}}, 1);
    rmwrite::ModelSpec spec;
    spec.items = {{item, 3}};
    // Byte 8 of the header is its third word, the primitive count. Whatever an instance copies
    // there is what its draw logs.
    spec.variables = {{"count", 4, header + 8}};
    object.AddModel("crowd", spec);
    ZQGL::Model* m = LinkModel("crowd");
    ASSERT_NE(m, nullptr) << Printed();
    ASSERT_EQ(m->GetVariableCount(), 1);

    ZQGL::InstanceGroup group;
    // Takes the names and sizes of the variables from the model. SetVariable comes after it, since
    // it finds its variable by name.
    group.SetupVariables(m);
    ASSERT_EQ(group.variableCount, 1);
    EXPECT_STREQ(group.variables[0].name, "count");
    // The first field says whether the instance is visible, and the last is the stream copy it
    // uses. Instance 1 is hidden, and instances 2 and 3 use copies 2 and 1.
    const ZQGL::InstanceState states[4] = {{1, 0, 0}, {0, 0, 0}, {1, 0, 2}, {1, 0, 1}};
    CFMatrix4 matrices[4] = {identity, identity, identity, identity};
    // Words of row 3 are the translation, so this moves the instance 50 along +z. It is still
    // drawn below while no culling view port has begun.
    matrices[3].m[3][2] = 50; // behind the camera
    const uint32_t counts[4] = {7, 8, 9, 10};
    group.SetVariable("InstanceStates", states, 0);
    group.SetVariable("InstanceMatrices", matrices, 0);
    group.SetVariable("count", counts, 3);
    EXPECT_EQ(group.variables[0].value, 3u);

    gfx->log.clear();
    EXPECT_TRUE(group.Draw(0, 4));
    EXPECT_EQ(Drawn(), (std::vector<int>{7, 9, 10})); // the hidden one skipped
    EXPECT_EQ(group.drawnCount, 3);
    EXPECT_EQ(ZQGL::GetStreamCopyIndex(), 1u); // the last instance's copy
    gfx->log.clear();
    // The arguments are the first instance and the number of instances: instance 2 alone, whose
    // count is 9 and whose copy is 2.
    group.Draw(2, 1);
    EXPECT_EQ(Drawn(), (std::vector<int>{9}));
    EXPECT_EQ(group.drawnCount, 1);
    EXPECT_EQ(ZQGL::GetStreamCopyIndex(), 2u);

    // A culling view port drops the instance whose sphere is behind it.
    ZQGL::ViewPort* vp = device->CreateViewPort();
    vp->SetRect(0, 0, 640, 480, 0, 1);
    vp->SetPerspective(60, 4.0f / 3, 1, 100);
    vp->Begin();
    vp->SetCullEnable(1);
    gfx->log.clear();
    group.Draw(0, 4);
    // Instance 1 is dropped for its state and instance 3 for its position, which leaves counts 7
    // and 9.
    EXPECT_EQ(Drawn(), (std::vector<int>{7, 9}));
    vp->End();
    device->DestroyViewPort(vp);

    m->enabled = 0;
    gfx->log.clear();
    EXPECT_FALSE(m->DrawInstances(&group, 0, 4));
    EXPECT_TRUE(Drawn().empty());
}

TEST_F(ModelTest, AnInstanceArrayOfSmallerRecordsFeedsALargerVariableWithoutOverreading) {
    // The variable covers the primitive count and the word after it; the
    // array gives each instance only the count, 4 bytes apart.
    const uint32_t header = object.AddWords({0, 3, 1, 0});
    const uint32_t item = object.AddItem(method, {{1, header}, {0, -1}, {0, -1}}, 1);
    rmwrite::ModelSpec spec;
    spec.items = {{item, 3}};
    spec.variables = {{"pair", 8, header + 8}};
    object.AddModel("pairs", spec);
    ZQGL::Model* m = LinkModel("pairs");
    ASSERT_NE(m, nullptr) << Printed();
    ZQGL::InstanceGroup group;
    group.SetupVariables(m);
    const CFMatrix4 matrices[3] = {identity, identity, identity};
    // Exactly three records on the heap: a read past them is caught.
    auto counts = std::make_unique<uint32_t[]>(3);
    for (uint32_t i = 0; i < 3; ++i)
        counts[i] = 7 + i;
    group.SetVariable("InstanceMatrices", matrices, 0);
    // The last argument is the distance between records, 4 bytes here against a variable of 8. A
    // copy must be limited to the smaller of the two.
    group.SetVariable("pair", counts.get(), 0, 4);
    gfx->log.clear();
    // No states were set for this group, and its three instances are drawn as visible.
    group.Draw(0, 3);
    EXPECT_EQ(Drawn(), (std::vector<int>{7, 8, 9}));
}

// Answers frames and resets as a test sets them.
struct TestHost : ZQGL::IInstanceHost {
    // Tests clear this to show that rendering outside a frame draws nothing.
    bool inFrame = true;
    // Raising this number stands for a device reset: the pool compares it with the count it saw
    // before.
    uint32_t resets = 0;
    bool IsInFrame() override { return inFrame; }
    uint32_t GetResetCount() override { return resets; }
};

// Fixture with a pool of 16 instances and a model whose draw shows which instance made it. The
// pool and the host are static state of the library, so TearDown has to undo both.
class InstanceArrayTest : public ModelTest {
protected:
    TestHost host;
    ZQGL::Model* crowd = nullptr;
    // Instance i finds i + 1 here, so a draw's primitive count less one is the instance's index in
    // the pool. Groups keep a pointer to this array, so it has to live as long as they do.
    uint32_t counts[16] = {};

    void SetUp() override {
        ModelTest::SetUp();
        ZQGL::SetInstanceHost(&host);
        // The number of users is static and may be left over from an earlier test. It is reset
        // before the pool is started.
        ZQGL::InstancePool::users = 0;
        ASSERT_TRUE(ZQGL::InstancePool::Init(16));
        // The variable feeds the primitive count: each instance draws its index + 1.
        const uint32_t header = object.AddWords({0, 3, 1, 0});
        const uint32_t item = object.AddItem(method, {{1, header}, {0, -1}, {0, -1}}, 1);
        rmwrite::ModelSpec spec;
        spec.items = {{item, 3}};
        spec.variables = {{"count", 4, header + 8}};
        object.AddModel("crowd", spec);
        crowd = LinkModel("crowd");
        ASSERT_NE(crowd, nullptr) << Printed();
        for (uint32_t i = 0; i < 16; ++i)
            counts[i] = i + 1;
    }
    void TearDown() override {
        // Takes users off until none are left, then releases the pool itself. This comes before
        // the base TearDown, because the groups refer to a model that goes away there.
        while (ZQGL::InstancePool::users > 0)
            ZQGL::InstancePool::Release();
        ZQGL::InstancePool::Release();
        ZQGL::InstancePool::Init(0);
        // The host is a member of this fixture, so the library must let go of it before the
        // fixture is destroyed.
        ZQGL::SetInstanceHost(nullptr);
        ModelTest::TearDown();
    }
    // Makes a group for the crowd model at the given index and gives it the count array. The value
    // 5 is passed on to the group, and no test here draws differently for it.
    void Group(int index) {
        ZQGL::InstanceGroup* g = ZQGL::InstancePool::CreateGroup(index, crowd, 5);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->value, 5u);
        g->SetVariable("count", counts, 0);
    }
};

// Objects take consecutive ranges of the pool: 10 instances from 0, then 5 from 10. One of the 16
// is left, so a request for 2 fails, and the failed object is not counted as a user.
TEST_F(InstanceArrayTest, ObjectsReserveRangesAndSetTheirInstances) {
    ZQGL::InstanceArrayObject a, b, c;
    ASSERT_TRUE(a.Reserve(10));
    ASSERT_TRUE(b.Reserve(5));
    EXPECT_EQ(a.first, 0);
    EXPECT_EQ(b.first, 10);
    EXPECT_FALSE(c.Reserve(2)) << "only one instance is left";
    EXPECT_EQ(ZQGL::InstancePool::users, 2);

    // Instance 1 of `b` is pool instance 10 + 1 = 11. The arguments are a position, an angle of a
    // quarter turn, a scale of 0.5 and the height that scaling leaves in place.
    b.SetTransform(1, 3, 4, 5, 3.14159265f / 2, 0.5f, 2);
    const CFMatrix4& m = ZQGL::InstancePool::matrices[11];
    EXPECT_NEAR(m.m[0][0], 0, 1e-6);
    EXPECT_NEAR(m.m[0][2], 0.5f, 1e-6);
    EXPECT_NEAR(m.m[1][1], 0.5f, 1e-6);
    EXPECT_NEAR(m.m[2][0], -0.5f, 1e-6);
    EXPECT_FLOAT_EQ(m.m[3][0], 3);
    // Scaling by 0.5 about height 2 would lower that point by 1, so y is raised by the same
    // amount: 4 + 1 = 5.
    EXPECT_FLOAT_EQ(m.m[3][1], 5); // (1 - 0.5) x 2 + 4
    EXPECT_FLOAT_EQ(m.m[3][2], 5);
    b.SetTextureOffset(0, 0.25f, 0.75f);
    EXPECT_FLOAT_EQ(ZQGL::InstancePool::uv[10].x, 0.25f);
    EXPECT_FLOAT_EQ(ZQGL::InstancePool::textureMatrices[10].m[2][1], 0.75f);
    ZQGL::InstancePool::colours[14] = CFVector4(0, 0, 0, 0);
    b.ResetColour(4);
    EXPECT_FLOAT_EQ(ZQGL::InstancePool::colours[14].w, 1);
    // Instances outside the object's range are left alone.
    b.SetTransform(5, 9, 9, 9, 0, 1, 0);
    // Index -1 would be pool instance 9, which belongs to `a`, and index 5 would be instance 15,
    // which belongs to nobody. Both lie within the pool's arrays, so the test has to be against
    // the object's own range.
    b.SetTextureOffset(-1, 9, 9);
    EXPECT_FLOAT_EQ(ZQGL::InstancePool::matrices[15].m[3][0], 0);
    EXPECT_FLOAT_EQ(ZQGL::InstancePool::uv[9].x, 0);
}

TEST_F(InstanceArrayTest, ObjectsDrawTheirRangeOfTheirGroup) {
    Group(0);
    ZQGL::InstanceArrayObject a, b;
    a.Reserve(3);
    b.Reserve(4);
    // The states are indexed by pool position. Instance 4 is the second of `b`, whose range is 3
    // to 6, so counts 4, 6 and 7 remain.
    ZQGL::InstancePool::states[4].visible = 0;
    gfx->log.clear();
    b.Render();
    EXPECT_EQ(Drawn(), (std::vector<int>{4, 6, 7})); // instance 4 hidden
    EXPECT_EQ(ZQGL::InstancePool::groups[0]->drawnCount, 3);

    struct Case {
        const char* what;
        int group;
        bool inFrame, visible;
    };
    const Case silent[] = {{"group 3", 3, true, true},
                           {"group 1 absent", 1, true, true},
                           {"outside a frame", 0, false, true},
                           {"invisible", 0, true, false}};
    for (const Case& c : silent) {
        // Each case spoils one condition and sets the other two to good values, so one case does
        // not hide the next.
        a.groupIndex = c.group;
        host.inFrame = c.inFrame;
        a.visible = c.visible;
        gfx->log.clear();
        a.Render();
        EXPECT_TRUE(Drawn().empty()) << c.what;
    }
    // With the conditions good again the same object draws, so the silence above came from the
    // cases and not from the object.
    host.inFrame = true;
    a.visible = true;
    a.groupIndex = 0;
    gfx->log.clear();
    a.Render();
    EXPECT_EQ(Drawn(), (std::vector<int>{1, 2, 3}));
}

// A device that shows nothing is fed no instance (no variable copied, no
// item run) and draws none: nothing is culled or counted for it.
TEST_F(InstanceArrayTest, ADeviceNobodySeesIsFedNoInstance) {
    Group(0);
    ZQGL::InstanceArrayObject a;
    a.Reserve(3);
    const char* name = nullptr;
    uint32_t size = 0;
    uint8_t* target = nullptr;
    // Fetches the address of the model's own word, where each instance's value is copied before
    // its draw.
    ASSERT_TRUE(crowd->GetVariable(0, &name, &size, &target));
    uint32_t count = 0;
    gfx->keepLog = false;
    ASSERT_FALSE(ZQGL::DeviceShowsOutput());
    a.Render();
    EXPECT_EQ(ZQGL::InstancePool::groups[0]->drawnCount, 0);
    std::memcpy(&count, target, 4);
    // The header was written with 1 primitive. A copied instance value would have changed the
    // word: the last one drawn leaves 3 there, as the end of this test shows.
    EXPECT_EQ(count, 1u) << "the model's own word, untouched";
    gfx->keepLog = true;
    gfx->log.clear();
    a.Render();
    EXPECT_EQ(Drawn(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(ZQGL::InstancePool::groups[0]->drawnCount, 3);
    std::memcpy(&count, target, 4);
    EXPECT_EQ(count, 3u);
}

TEST_F(InstanceArrayTest, ReleasingOneObjectKeepsTheArraysButDropsTheGroups) {
    Group(0);
    Group(2);
    // On the heap so that it can be destroyed in the middle of the test while `b` lives on.
    auto* a = new ZQGL::InstanceArrayObject;
    ZQGL::InstanceArrayObject b;
    a->Reserve(2);
    b.Reserve(2);
    delete a;
    EXPECT_NE(ZQGL::InstancePool::matrices, nullptr);
    // Giving up one object drops the groups even though another user remains. The arrays stay, so
    // `b` keeps its range and draws again once a group is made.
    EXPECT_EQ(ZQGL::InstancePool::groups[0], nullptr);
    EXPECT_EQ(ZQGL::InstancePool::groups[2], nullptr);
    gfx->log.clear();
    b.Render();
    EXPECT_TRUE(Drawn().empty());
    Group(0);
    b.Render();
    // `b` has pool instances 2 and 3, whose counts are 3 and 4.
    EXPECT_EQ(Drawn(), (std::vector<int>{3, 4}));
    // A new start of the pool: the group reads the new arrays.
    ASSERT_TRUE(ZQGL::InstancePool::Init(8));
    EXPECT_EQ(ZQGL::InstancePool::groups[0]->states, ZQGL::InstancePool::states);
    EXPECT_EQ(ZQGL::InstancePool::groups[0]->matrices, ZQGL::InstancePool::matrices);
}

// The texture's first byte is used as a marker: it is set to 0 by hand and comes back as 0xFF only
// if the picture has been loaded again.
TEST_F(InstanceArrayTest, TheFirstRenderAfterAResetReloadsGroupZerosTexturesOnce) {
    std::vector<uint8_t> record(48, 0);
    std::memcpy(&record[4], "fail", 4);
    const uint32_t tar = object.AddData(record.data(), record.size());
    object.AddTyped("ZQGL::TAR", "skin", tar, 48);
    rmwrite::ModelSpec spec;
    spec.items = {Item(1)};
    spec.textureSlots = {{"abcd", {tar}}};
    object.AddModel("faces", spec);
    ZQGL::Model* faces = LinkModel("faces");
    ASSERT_NE(faces, nullptr) << Printed();
    shapewrite::ShapeImage image;
    image.code = 0x7D;
    image.width = image.height = 2;
    image.pixels.assign(16, 0xFF);
    image.name = "abcd";
    shapewrite::ShapeArchiveWriter writer;
    writer.add("abcd", image);
    // Kept in the arena for the rest of the test, because the bound records point at shapes inside
    // these bytes.
    ArenaBytes archive(writer.build());
    faces->BindFromShapeFile(archive.data(), archive.size());
    const char* name = nullptr;
    int count = 0;
    ZQGL::TAR* const* tars = nullptr;
    ASSERT_TRUE(faces->GetTextureSlot(0, &name, &count, &tars));
    sys::GfxTexture* texture = tars[0]->GetTexture();
    ASSERT_NE(texture, nullptr);
    // Returns the first byte of the texture's top level. With `scribble` it also overwrites that
    // byte with 0, which arms the marker for the next render.
    auto firstByte = [&](bool scribble) {
        sys::GfxLockedRect locked{};
        EXPECT_GE(texture->LockRect(0, &locked, nullptr, 0), 0);
        const uint8_t value = *static_cast<uint8_t*>(locked.pBits);
        if (scribble)
            *static_cast<uint8_t*>(locked.pBits) = 0;
        texture->UnlockRect(0);
        return value;
    };
    ASSERT_NE(ZQGL::InstancePool::CreateGroup(0, faces, 0), nullptr);
    ZQGL::InstanceArrayObject a;
    a.Reserve(1);
    EXPECT_EQ(firstByte(true), 0xFF);
    a.Render();
    EXPECT_EQ(firstByte(false), 0) << "no reload without a reset";
    // The host now reports one reset more than the pool has seen. The first render after it
    // reloads and remembers the new number, so the second leaves the marker at 0.
    host.resets = 1;
    a.Render();
    EXPECT_EQ(firstByte(true), 0xFF) << "reloaded after the reset";
    a.Render();
    EXPECT_EQ(firstByte(false), 0) << "only once";
}

// The limit itself is already too many, and so is zero too few. A refused value leaves the former
// maximum in place.
TEST_F(InstanceArrayTest, MaximumInstancesStayBelowThePrimitiveLimit) {
    ZQGL::InstanceGroup group;
    const uint32_t limit = ZQGL::Device::GetCaps()->caps.MaxPrimitiveCount;
    ASSERT_GT(limit, 2u);
    EXPECT_TRUE(group.SetMaxInstances(int32_t(limit - 1)));
    EXPECT_EQ(group.maxInstances, int32_t(limit - 1));
    EXPECT_FALSE(group.SetMaxInstances(int32_t(limit)));
    EXPECT_FALSE(group.SetMaxInstances(0));
    EXPECT_EQ(group.maxInstances, int32_t(limit - 1));
}

TEST_F(ModelTest, InstanceGroupsMergeStreamCopiesIntoSharedBuffers) {
    // Three copies of a four-vertex stream; copy i's first x is 10 i.
    std::vector<uint32_t> vertices(3 * 4 * 4, 0);
    // A copy is four vertices of four words, so copy i starts at word 16 i. Its first x tells
    // later which copy's data lies at a place in a merged buffer.
    for (uint32_t i = 0; i < 3; ++i) {
        const float x = 10.0f * float(i);
        std::memcpy(&vertices[16 * i], &x, 4);
    }
    const uint32_t data = object.AddWords(vertices);
    const uint16_t indexes[6] = {0, 1, 2, 2, 1, 3};
    const uint32_t indexData = object.AddData(indexes, sizeof indexes);
    rmwrite::Effect effect;
    effect.techniques = {FixedTechnique(1)};
    rmwrite::Program p;
    p.Add(0);
    p.Add(1);
    const uint32_t stream = p.Add(4, {0, 16, 0x42, 0, 0, 0, 4, 3, 0});
    p.Point(stream + 6, data);
    const uint32_t index = p.Add(7, {6, 0, 0, 0, 2});
    p.Point(index + 4, indexData);
    p.Draw(17);
    p.End();
    rmwrite::MethodOptions options;
    options.streams = true;
    const uint32_t copies = object.AddMethod("copies", &p, rmwrite::Serialise(effect), options);
    const uint32_t header = object.AddWords({6, 4, 2, 0});
    const uint32_t item =
        object.AddItem(copies, {{1, header}, {0, -1}, {0, -1}, {0, -1}}, ++version);

    struct Case {
        int32_t maxInstances;
        int buffers;
        std::vector<uint32_t> bases; // per copy
        std::vector<int> sameBufferAsCopy0;
    };
    // With a large limit the three copies fit in one buffer at base vertices 0, 4 and 8. With a
    // limit of 8, two copies of four vertices fill the first buffer, and the third starts a second
    // one at base 0.
    const Case cases[] = {{10000, 1, {0, 4, 8}, {1, 1, 1}}, {8, 2, {0, 4, 0}, {1, 1, 0}}};
    int n = 0;
    for (const Case& c : cases) {
        rmwrite::ModelSpec spec;
        spec.items = {{item, 4}};
        spec.copyCount = 3;
        const std::string name = "crowd" + std::to_string(n++);
        object.AddModel(name, spec);
        ZQGL::Model* m = LinkModel(name.c_str());
        ASSERT_NE(m, nullptr) << Printed();
        // Counted after linking, so it includes the three buffers the method made for its copies.
        // Setup replaces those three by the merged ones.
        const uint32_t before = ZQGL::BufferManager::VertexBufferCount();
        ZQGL::InstanceGroup group;
        // Set before Setup, because the merge uses it to decide how much goes into one buffer.
        group.maxInstances = c.maxInstances;
        ASSERT_TRUE(group.Setup(m, 0));
        EXPECT_EQ(group.mergedBuffers, c.buffers) << c.maxInstances;
        EXPECT_EQ(ZQGL::BufferManager::VertexBufferCount(), before - 3 + uint32_t(c.buffers));

        // Instance i uses stream copy i, so drawing one instance at a time shows where that copy
        // ended up.
        const ZQGL::InstanceState states[3] = {{1, 0, 0}, {1, 0, 1}, {1, 0, 2}};
        CFMatrix4 matrices[3] = {identity, identity, identity};
        group.SetVariable("InstanceStates", states, 0);
        group.SetVariable("InstanceMatrices", matrices, 0);
        ZQGL::VertexBuffer* first = nullptr;
        for (int i = 0; i < 3; ++i) {
            gfx->log.clear();
            group.Draw(i, 1);
            const int sent = FindPrefix("SetIndices ");
            ASSERT_GE(sent, 0) << c.maxInstances << " copy " << i;
            const uint32_t base =
                uint32_t(std::stoul(gfx->log[sent].substr(gfx->log[sent].rfind(' '))));
            EXPECT_EQ(base, c.bases[size_t(i)]) << c.maxInstances << " copy " << i;
            ZQGL::VertexBuffer* source = ZQGL::GetStreamSource(0);
            ASSERT_NE(source, nullptr);
            if (i == 0)
                first = source;
            EXPECT_EQ(source == first, c.sameBufferAsCopy0[size_t(i)] != 0) << i;
            uint8_t* bytes = nullptr;
            // Reads one 16-byte vertex at the base the draw used. Finding 10 i there proves that
            // buffer, base and data belong together.
            ASSERT_EQ(source->deviceBuffer->Lock(base * 16, 16, &bytes, 0), OK);
            float x = 0;
            std::memcpy(&x, bytes, 4);
            source->deviceBuffer->Unlock();
            EXPECT_EQ(x, 10.0f * float(i)) << c.maxInstances << " copy " << i;
        }
        objects.clear();
    }
}

TEST_F(ModelTest, BindsTextureSlotsFromAShapeFile) {
    // Two TAR records for slot "abcd" and one for "none".
    std::vector<uint8_t> tar(48, 0);
    std::memcpy(&tar[4], "fail", 4);
    uint32_t tars[3];
    for (int i = 0; i < 3; ++i) {
        tars[i] = object.AddData(tar.data(), tar.size());
        object.AddTyped("ZQGL::TAR", "tar" + std::to_string(i), tars[i], 48);
    }
    rmwrite::ModelSpec spec;
    spec.items = {Item(1)};
    spec.textureSlots = {{"abcd", {tars[0], tars[1]}}, {"none", {tars[2]}}};
    // none
    object.AddModel("textured", spec);
    ZQGL::Model* m = LinkModel("textured");
    ASSERT_NE(m, nullptr) << Printed();
    int count = 0;
    // Returns the slot's index and, through the pointer, how many records it holds. An unknown
    // name gives -1 and sets the count to 0.
    EXPECT_EQ(m->FindTextureSlot("abcd", &count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(m->FindTextureSlot("zzzz", &count), -1);
    EXPECT_EQ(count, 0);

    shapewrite::ShapeImage image;
    image.code = 0x7D;
    image.width = image.height = 2;
    image.pixels.assign(16, 0xFF);
    image.name = "abcd";
    shapewrite::ShapeArchiveWriter writer;
    // The directory name differs from the image's own name, so the slot "abcd" can be matched only
    // through the name attached to the shape.
    writer.add("xxxx", image);
    ArenaBytes archive(writer.build());
    const SHAPE* found = ZQGL::FindShapeInFile(archive.data(), archive.size(), "abcd");
    ASSERT_NE(found, nullptr);
    ZQGL::TAR* records[3];
    for (int i = 0; i < 3; ++i) {
        Addr32 a = 0;
        ASSERT_TRUE(
            objects.back()->loader().GetAddr("ZQGL::TAR", ("tar" + std::to_string(i)).c_str(), &a));
        records[i] = static_cast<ZQGL::TAR*>(ARENA_toptr(a));
    }
    const SHAPE* before = records[2]->GetShape();
    m->BindFromShapeFile(archive.data(), archive.size());
    // Both records of the slot get the address of the shape within the archive, not a copy. The
    // archive must therefore outlive the binding.
    EXPECT_EQ(records[0]->GetShape(), found);
    EXPECT_EQ(records[1]->GetShape(), found);
    EXPECT_EQ(records[2]->GetShape(), before); // a name the file lacks stays as it was
    // With no file, a record falls back to the fail shape. That differs from a file which merely
    // lacks the name, where the record keeps what it had.
    m->BindFromShapeFile(nullptr, 0);
    EXPECT_EQ(records[2]->GetShape(), ZQGL::GetFailShape());
}

// Slot 0 runs the shader path (selector 0), slot 1 the fixed-function path:
// slot 1's static stream comes from slot 0's buffers, shared when made for the
// same processing mode, else copied for its own.
class SlotStreamTest : public ZqglTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SlotStreamTest, LaterSlotsShareOrCopySlotZerosStreamsByProcessingMode) {
    const bool shadersInHardware = GetParam();
    // The caps are scripted before Start, since the device decides then whether vertex shaders run
    // in hardware.
    gfx->script.caps.VertexShaderVersion = VertexShaderVersion(shadersInHardware ? 1 : 0, 1);
    ZQGL::Device* device = Start();
    device->SetDisplaySize(640, 480);
    device->SetWindowMode(1);
    ASSERT_EQ(device->SetMode(), 1);
    ASSERT_EQ(ZQGL::Device::HasHardwareVertexShaders(), shadersInHardware);
    ASSERT_TRUE(ZQGL::Device::HasHardwareTnL());

    rmwrite::MethodObject object;
    // Two copies of three vertices with three words each, so one copy is 36 bytes, the size looked
    // for in the log.
    const std::vector<uint32_t> vertices(2 * 3 * 3, 0); // two copies of 3 vertices
    const uint32_t data = object.AddWords(vertices);
    rmwrite::Effect effect;
    effect.slots = 2;
    effect.techniques = {FixedTechnique(0), FixedTechnique(1)};
    rmwrite::Program p;
    for (uint32_t selector : {0u, 1u}) {
        p.Add(0);
        p.Add(69, {selector});
        const uint32_t stream = p.Add(4, {0, 12, 2, 0, 0, 0, 3, 2, 0});
        p.Point(stream + 6, data);
        p.Draw(16);
    }
    p.End();
    rmwrite::MethodOptions options;
    options.streams = true;
    options.slotArgument = 4;
    object.AddMethod("paths", &p, rmwrite::Serialise(effect), options);
    gfx->log.clear();
    // A local object, because this fixture derives from ZqglTest and has no list of linked
    // objects.
    LinkedObject linked(object.Write());
    const Addr32 a = linked.First("RenderMethod");
    ASSERT_TRUE(RenderMethod::IsLive(a)) << Printed();
    auto* m = static_cast<RenderMethod*>(ARENA_toptr(a));
    // Without hardware shaders, slot 0's two copies are made with usage 0x18 and slot 1 needs two
    // more with 0x8, four in all. With hardware shaders, both slots can use the same two. The
    // space after "0x8" keeps longer usage values from matching.
    EXPECT_EQ(CountPrefix("CreateVertexBuffer 36 usage=0x18"), shadersInHardware ? 0 : 2);
    EXPECT_EQ(CountPrefix("CreateVertexBuffer 36 usage=0x8 "), 2);
    EXPECT_EQ(CountPrefix("CreateVertexBuffer"), shadersInHardware ? 2 : 4);

    // Both slots draw; their streams are one buffer only when shared.
    ZQGL::VertexBuffer* bound[2] = {};
    for (uint32_t slot = 0; slot < 2; ++slot) {
        // The draw header as little-endian bytes: no indexes, 3 vertices, 1 primitive, nothing
        // preloaded.
        ArenaBytes header(std::vector<uint8_t>{0, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0});
        ArenaBytes slotWord(std::vector<uint8_t>{uint8_t(slot), 0, 0, 0});
        const uint32_t words[11] = {a, 0, ARENA_toaddr(header.data()),  0, 1, 0, 0, 0,
                                    0, 1, ARENA_toaddr(slotWord.data())};
        ArenaBytes block(std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(words),
                                              reinterpret_cast<const uint8_t*>(words + 11)));
        gfx->log.clear();
        m->Execute(reinterpret_cast<uint32_t*>(block.data()), 5);
        EXPECT_EQ(CountPrefix("DrawPrimitive 4 0 1"), 1) << slot;
        bound[slot] = ZQGL::GetStreamSource(0);
    }
    ASSERT_NE(bound[0], nullptr);
    // The buffer bound by each slot's draw is compared, so sharing is seen in use and not just in
    // the number of buffers made.
    EXPECT_EQ(bound[0] == bound[1], shadersInHardware);
}

INSTANTIATE_TEST_SUITE_P(ProcessingModes, SlotStreamTest, ::testing::Bool());

TEST_F(RenderMethodTest, DrawArrayDrawsItsRangeAndCopiesItsDataOnce) {
    // Dynamic vertices from entry 2, a draw of the header's vertex count.
    rmwrite::Effect effect;
    effect.techniques = {FixedTechnique(1)};
    rmwrite::Program p;
    p.Add(0);
    p.Add(1);
    p.Add(5, {0, 12, 2, 0, 0});
    p.Draw(47);
    p.End();
    rmwrite::MethodObject object;
    object.AddMethod("ranged", &p, rmwrite::Serialise(effect));
    RenderMethod* m = Link(object);
    ASSERT_NE(m, nullptr) << Printed();
    std::vector<uint32_t> vertices(3 * 30);
    // Each word holds its own position, so a word read back from the stream tells which source
    // word it came from.
    for (uint32_t i = 0; i < vertices.size(); ++i)
        vertices[i] = i;
    uint32_t* item = MakeBlock({{0, Header(0, 0, 0)}, {0, {1}}, {30, vertices}});
    // The array draws through the item, so here the method word must be filled in.
    item[0] = ARENA_toaddr(m);
    auto* data = static_cast<uint32_t*>(ARENA_toptr(item[6]));

    // At most 12 elements; entry 2 takes the count, entry 0 the sub-header.
    ZQGL::DrawArray array(item, 3, 12, 2, 0);
    // Reads one word of the bound stream back from the device, or gives 0 when there is no buffer
    // to lock.
    auto sent = [&](uint32_t word) {
        ZQGL::VertexBuffer* stream = ZQGL::GetStreamSource(0);
        uint8_t* bytes = nullptr;
        uint32_t value = 0;
        if (stream && stream->deviceBuffer &&
            stream->deviceBuffer->Lock(0, 0, &bytes, LOCK_READONLY) == OK) {
            std::memcpy(&value, bytes + 4 * word, 4);
            stream->deviceBuffer->Unlock();
        }
        return value;
    };
    gfx->log.clear();
    EXPECT_TRUE(array.Draw(6, 9));
    // The sub-header is the draw header: 9 indexes, vertex count 6, so two
    // triangles; 9 vertices copied.
    EXPECT_GE(FindPrefix("DrawPrimitive 4 0 2"), 0);
    // Word 26 is the last of the 9 vertices at three words each, so the whole range was copied.
    EXPECT_EQ(sent(3 * 8 + 2), 3u * 8 + 2);
    // Later draws find the data in place: changed source words are not sent.
    data[0] = 777;
    gfx->log.clear();
    EXPECT_TRUE(array.Draw(20, 40)); // both held to 12
    // Both numbers exceed the array's 12 elements. The vertex count is held to 12, and 12 / 3 = 4
    // triangles are drawn.
    EXPECT_GE(FindPrefix("DrawPrimitive 4 0 4"), 0);
    EXPECT_EQ(sent(0), 0u);
    // The range is stored as it was asked for, and the limit is applied when drawing. The dynamic
    // model below thus draws 4 triangles from the same stored numbers.
    EXPECT_EQ(array.First(), 20);
    EXPECT_EQ(array.Count(), 40);
    EXPECT_EQ(item[1], 0u); // the item itself is left alone

    // In a dynamic model the array draws with its stored range.
    ZQGL::DynamicModel model;
    EXPECT_EQ(model.AddDrawArray(&array), 0);
    gfx->log.clear();
    EXPECT_EQ(model.DrawItems(), 1);
    EXPECT_GE(FindPrefix("DrawPrimitive 4 0 4"), 0);
}

// AddItem returns the new item's index, and the arrays start with room for 16. The block's method
// word is 0, so the items can be counted without a device.
TEST(DynamicModelGrowth, TheSeventeenthItemDoublesTheArrays) {
    ZQGL::DynamicModel model;
    uint32_t block[3] = {};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(model.AddItem(block, 1), i);
    EXPECT_EQ(model.Capacity(), 16);
    EXPECT_EQ(model.AddItem(block, 1), 16);
    EXPECT_EQ(model.Capacity(), 32);
    EXPECT_EQ(model.DrawItems(), 17); // blocks without a live method draw nothing
}

} // namespace

namespace {

// A shape's name is taken from its attachment when that is short enough, and from the archive's
// directory otherwise. "abcd" therefore hides the directory name "wxyz", while the six-letter name
// is passed over in favour of "long". A directory name padded with spaces matches without them.
TEST(FindShapeInFile, NamesComeFromShortAttachmentsOrTheDirectory) {
    shapewrite::ShapeImage named;
    named.pixels.assign(4, 0);
    named.name = "abcd";
    shapewrite::ShapeImage plain;
    plain.pixels.assign(4, 0);
    shapewrite::ShapeImage longName = named;
    longName.name = "sixsix";
    shapewrite::ShapeArchiveWriter writer;
    writer.add("wxyz", named).add("qq  ", plain).add("long", longName);
    const std::vector<uint8_t> archive = writer.build();
    const auto size = uint32_t(archive.size());
    const SHAPE* first = ZQGL::FindShapeInFile(archive.data(), size, "abcd");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ZQGL::FindShapeInFile(archive.data(), size, "wxyz"), nullptr);
    const SHAPE* second = ZQGL::FindShapeInFile(archive.data(), size, "qq");
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    const SHAPE* third = ZQGL::FindShapeInFile(archive.data(), size, "long");
    ASSERT_NE(third, nullptr);
    EXPECT_NE(third, second);
    EXPECT_EQ(ZQGL::FindShapeInFile(archive.data(), size, "sixsix"), nullptr);
    EXPECT_EQ(ZQGL::FindShapeInFile(archive.data(), size, nullptr), nullptr);
    EXPECT_EQ(ZQGL::FindShapeInFile(archive.data(), 8, "abcd"), nullptr); // cut short
}

} // namespace
