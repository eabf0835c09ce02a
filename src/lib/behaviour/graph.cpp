/*
 * Turns one graph record of a library image into a BehaviourGraph whose indexes the instances can
 * use directly. Prepare checks the record's bounds, reads the action and output words, then nodes,
 * calls and constants through offset tables, and only then verifies the cross references, since a
 * word may name an item read later. The last step assigns byte offsets in the instance block. Once
 * the reader exists, failures leave through its Fail, which fills the error text and yields null.
 */
#include "lib/behaviour/graph.h"

#include "lib/behaviour/library.h"
#include "lib/behaviour/limits.h"
#include "lib/platform/core/lebytes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Size of the instance's fixed part: twelve 32-bit words.
constexpr std::uint32_t kInstanceHeader = 48;

struct GraphReader {
    const std::uint8_t* image;
    std::uint32_t start; // the record's offset in the image
    std::uint32_t size;  // the record's size
    std::string& error;

    // The sum at + n is never formed, so a huge offset cannot wrap. With size 100, at 90 and n 20,
    // it compares 20 with 10 and fails.
    bool Fits(std::uint64_t at, std::uint64_t n) const { return at <= size && n <= size - at; }
    std::uint32_t U32(std::uint32_t at) const { return LE_load32(image + start + at); }
    std::uint16_t U16(std::uint32_t at) const { return LE_load16(image + start + at); }
    std::uint8_t U8(std::uint32_t at) const { return image[start + at]; }
    GraphWord Word(std::uint32_t at) const { return GraphWord{U32(at), U16(at + 4), U16(at + 6)}; }
    // Returns nullptr_t so that Prepare can return the result as its empty unique_ptr. It reads
    // the graph id at offset 4, so at least 8 bytes must lie behind start.
    std::nullptr_t Fail(const char* what, std::uint32_t a = 0, std::uint32_t b = 0) {
        char text[200];
        std::snprintf(text, sizeof text, what, a, b);
        error =
            std::string("BehaviourGraph::Prepare - graph ") + std::to_string(U32(4)) + ": " + text;
        return nullptr;
    }
};

bool ValidRef(const BehaviourGraph& g, const GraphWord& ref) {
    // The blockSizes of all nodes must be filled before this runs, because a reference may name a
    // later node. Unknown kinds pass, and EvaluateValue answers them with null.
    switch (ref.kind) {
    case VALUE_NODE:
        return ref.a < g.nodes.size() && ref.b < g.nodes[ref.a].blockSizes.size();
    case VALUE_CALL:
        return ref.a < g.calls.size();
    case VALUE_INPUT:
        return ref.a < g.decl->inputSizes.size();
    case VALUE_CONSTANT:
        return ref.a < g.constants.size();
    default:
        return true; // the null value, or no value
    }
}

bool ValidAction(const BehaviourGraph& g, const GraphWord& action) {
    switch (action.kind) {
    case ACTION_ACTIVATE:
        return action.a < g.nodes.size();
    case ACTION_SIGNAL:
        return action.a < g.decl->outputEvents;
    case ACTION_OUTPUT:
        return action.a < g.outputs.size();
    default:
        return true;
    }
}

// Depth of the chain of calls below `call` (1 for a call of plain values);
// 0 when a call reaches itself.
std::uint32_t CallDepth(const BehaviourGraph& g, std::uint32_t call,
                        std::vector<std::uint32_t>& depth) {
    // Marks a call whose arguments are still being walked; meeting it again means a cycle.
    // Finished calls keep their depth, so shared ones are walked once. If call 0 takes call 1, and
    // call 1 takes constants, the depths are 2 and 1.
    constexpr std::uint32_t kVisiting = ~0u;
    if (depth[call] == kVisiting)
        return 0;
    if (depth[call])
        return depth[call];
    depth[call] = kVisiting;
    std::uint32_t deepest = 0;
    for (const GraphWord& arg : g.calls[call].arguments)
        if (arg.kind == VALUE_CALL) {
            const std::uint32_t d = CallDepth(g, arg.a, depth);
            if (d == 0)
                return 0;
            deepest = std::max(deepest, d);
        }
    depth[call] = deepest + 1;
    return depth[call];
}

} // namespace

std::unique_ptr<BehaviourGraph> BehaviourGraph::Prepare(BehaviourLibrary* library,
                                                        std::uint32_t offset, std::uint32_t end,
                                                        std::string& error) {
    const std::uint8_t* image = library->Image();
    // The order matters: end - offset would wrap if end were smaller. The 64 bytes also cover the
    // record size and the id that Fail reads.
    if (end < offset || end - offset < 64) {
        error = "BehaviourGraph::Prepare - a graph record runs past its section";
        return nullptr;
    }
    const std::uint32_t recordSize = LE_load32(image + offset);
    GraphReader r{image, offset, recordSize, error};
    if (recordSize < 64 || recordSize > end - offset)
        return r.Fail("its record size %u does not fit its section", recordSize);

    auto g = std::make_unique<BehaviourGraph>();
    g->offset = offset;
    g->recordSize = recordSize;
    g->id = r.U32(4);
    BehaviourRegistry& registry = BehaviourRegistry::Get();
    g->decl = registry.FindBehaviour(g->id);
    if (!g->decl || g->decl->library != library)
        return r.Fail("its behaviour is not declared in its library");
    const std::uint32_t nodeCount = r.U32(28);
    const std::uint32_t callCount = r.U32(32);
    const std::uint32_t constCount = r.U32(36);
    // The cap on the instance bounds the counts before anything is read.
    if (4ull * (12ull + callCount + 2ull * nodeCount) > kMaxBlockSize)
        return r.Fail("its instance needs more than 768 bytes");
    const std::uint32_t inputEvents = g->decl->inputEvents;
    const std::uint32_t outputValues = std::uint32_t(g->decl->outputSizes.size());
    // After the 64-byte header come 8-byte words for input events and output values, then three
    // tables of 4-byte offsets from the record's start. With 2 events, 1 output value and 3 nodes,
    // the node table is at 88 and the call table at 100.
    const std::uint64_t tables = 64 + 8ull * (inputEvents + outputValues);
    if (!r.Fits(tables, 4ull * nodeCount + 4ull * callCount + 4ull * constCount))
        return r.Fail("its tables run past the record");

    // Input event e must land at actions[e], because an activation queues its event number as the
    // action index.
    for (std::uint32_t i = 0; i < inputEvents; ++i)
        g->actions.push_back(r.Word(64 + 8 * i));
    for (std::uint32_t i = 0; i < outputValues; ++i)
        g->outputs.push_back(r.Word(64 + 8 * (inputEvents + i)));
    const std::uint32_t nodeTable = std::uint32_t(tables);
    const std::uint32_t callTable = nodeTable + 4 * nodeCount;
    const std::uint32_t constTable = callTable + 4 * callCount;

    g->nodes.resize(nodeCount);
    for (std::uint32_t i = 0; i < nodeCount; ++i) {
        const std::uint32_t at = r.U32(nodeTable + 4 * i);
        if (!r.Fits(at, 44))
            return r.Fail("node %u lies outside the record", i);
        GraphNode& n = g->nodes[i];
        n.id = r.U32(at + 4);
        n.decl = registry.FindBehaviour(n.id);
        if (!n.decl)
            return r.Fail("node %u names an undeclared behaviour", i);
        n.extraInputEvents = r.U8(at + 24);
        n.extraOutputEvents = r.U8(at + 25);
        n.extraInputValues = r.U8(at + 26);
        n.extraOutputValues = r.U8(at + 27);
        n.actionCount = n.decl->outputEvents + n.extraOutputEvents;
        const std::uint32_t inputCount =
            std::uint32_t(n.decl->inputSizes.size()) + n.extraInputValues;
        // A node record is a 44-byte head, 4 bytes per extra input value that are skipped here,
        // the extra output sizes, the actions and the inputs. At 200 with 1 extra input, 2 extra
        // outputs and 3 actions, the last three parts start at 248, 256 and 280.
        const std::uint32_t sizesAt = at + 44 + 4 * n.extraInputValues;
        const std::uint32_t actionsAt = sizesAt + 4 * n.extraOutputValues;
        const std::uint32_t inputsAt = actionsAt + 8 * n.actionCount;
        if (!r.Fits(at, 44ull + 4ull * (n.extraInputValues + n.extraOutputValues) +
                            8ull * (n.actionCount + inputCount)))
            return r.Fail("node %u runs past the record", i);
        n.blockSizes = n.decl->outputSizes;
        for (std::uint32_t k = 0; k < n.extraOutputValues; ++k) {
            const std::uint32_t s = r.U32(sizesAt + 4 * k);
            if (s > kMaxValueSize)
                return r.Fail("node %u has an output of more than 256 bytes", i);
            n.extraOutputSizes.push_back(s);
            n.blockSizes.push_back(s);
        }
        // Output event e of the node is found at firstAction + e. With 2 input events and 3
        // actions on node 0, node 1 starts at 5.
        n.firstAction = std::uint32_t(g->actions.size());
        for (std::uint32_t k = 0; k < n.actionCount; ++k)
            g->actions.push_back(r.Word(actionsAt + 8 * k));
        for (std::uint32_t k = 0; k < inputCount; ++k)
            n.inputs.push_back(r.Word(inputsAt + 8 * k));
    }

    g->calls.resize(callCount);
    for (std::uint32_t i = 0; i < callCount; ++i) {
        const std::uint32_t at = r.U32(callTable + 4 * i);
        if (!r.Fits(at, 36))
            return r.Fail("function call %u lies outside the record", i);
        GraphCall& c = g->calls[i];
        c.id = r.U32(at + 4);
        c.decl = registry.FindFunction(c.id);
        if (!c.decl)
            return r.Fail("function call %u names an undeclared function", i);
        c.extraArguments = r.U32(at + 24);
        // extraArguments comes straight from the image, so the sum is made in 64 bits where it
        // cannot wrap. The cap that follows also lets EvaluateValue use an array of fixed size.
        const std::uint64_t count = std::uint64_t(c.decl->argumentCount) + c.extraArguments;
        if (count > kMaxArguments)
            return r.Fail("function call %u has more than %u arguments", i, kMaxArguments);
        if (!r.Fits(at, 36ull + 4ull * c.extraArguments + 8ull * count))
            return r.Fail("function call %u runs past the record", i);
        const std::uint32_t argsAt = at + 36 + 4 * c.extraArguments;
        for (std::uint32_t k = 0; k < count; ++k)
            c.arguments.push_back(r.Word(argsAt + 8 * k));
    }

    for (std::uint32_t i = 0; i < constCount; ++i) {
        const std::uint32_t at = r.U32(constTable + 4 * i);
        if (!r.Fits(at, 20))
            return r.Fail("constant %u lies outside the record", i);
        // No length is read for a constant, so the copy takes what is left of the record after its
        // 20-byte head, up to kMaxValueSize, even where that belongs to another item. A constant
        // at 270 in a 300-byte record gets 10 bytes, then zeros.
        const std::uint32_t available = std::min(recordSize - at - 20, kMaxValueSize);
        auto copy = std::make_unique<std::uint8_t[]>(kMaxValueSize + kValueSlack);
        std::memset(copy.get(), 0, kMaxValueSize + kValueSlack);
        std::memcpy(copy.get(), image + offset + at + 20, available);
        g->constants.push_back(std::move(copy));
    }

    // Every index a word names must exist.
    for (std::uint32_t i = 0; i < g->actions.size(); ++i)
        if (!ValidAction(*g, g->actions[i]))
            return r.Fail("action %u names a missing node or port", i);
    for (const GraphWord& ref : g->outputs)
        if (!ValidRef(*g, ref))
            return r.Fail("an output value refers to a missing value");
    for (std::uint32_t i = 0; i < nodeCount; ++i)
        for (const GraphWord& ref : g->nodes[i].inputs)
            if (!ValidRef(*g, ref))
                return r.Fail("an input of node %u refers to a missing value", i);
    for (std::uint32_t i = 0; i < callCount; ++i)
        for (const GraphWord& ref : g->calls[i].arguments)
            if (!ValidRef(*g, ref))
                return r.Fail("an argument of call %u refers to a missing value", i);
    // Follows the argument check because CallDepth indexes the calls with arg.a. The depth limit
    // bounds the recursion in EvaluateValue, where each nested call keeps its own argument array
    // on the stack.
    std::vector<std::uint32_t> depth(callCount, 0);
    for (std::uint32_t i = 0; i < callCount; ++i) {
        const std::uint32_t d = CallDepth(*g, i, depth);
        if (d == 0)
            return r.Fail("function call %u depends on itself", i);
        if (d > kMaxCallDepth)
            return r.Fail("function call %u nests more than %u calls deep", i, kMaxCallDepth);
    }

    // The instance: the header, the result cache, the node slots, then per
    // node its block table and its blocks.
    std::uint64_t size = 4ull * (12 + callCount + 2ull * nodeCount);
    g->cacheOffset = kInstanceHeader;
    g->slotsOffset = kInstanceHeader + 4 * callCount;
    // With 2 calls and 1 node whose outputs take 1 and 4 bytes, the cache is at 48, the slot at
    // 56, the block table at 64, the blocks at 72 and 76, and the instance takes 80 bytes.
    for (GraphNode& n : g->nodes) {
        // Later nodes stay without offsets after this break; the check behind the loop then
        // refuses the graph.
        if (size > kMaxBlockSize)
            break;
        n.blockTable = std::uint32_t(size);
        size += 4ull * n.blockSizes.size();
        for (std::uint32_t s : n.blockSizes) {
            n.blockOffsets.push_back(std::uint32_t(size));
            size = (size + s + 3) & ~3ull;
        }
    }
    if (size > kMaxBlockSize)
        return r.Fail("its instance needs more than 768 bytes");
    g->instanceSize = std::uint32_t(size);
    return g;
}
