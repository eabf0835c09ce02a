// Behaviour graphs (records of section 24000 of the libraries in a graph
// image, ".mgd"). Preparing a graph validates every offset, count, node and
// call index and value reference against the record and the declarations,
// refuses call references that form a cycle, and lays out the instance; the
// result is kept here beside the read-only image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct BehaviourDecl;
struct FunctionDecl;
class BehaviourLibrary;

// GraphAction and ValueRef: 8 bytes in the image, a u32 kind then two u16.
struct GraphWord {
    std::uint32_t kind;
    std::uint16_t a;
    std::uint16_t b;
};

enum : std::uint32_t {
    ACTION_NONE = 0,
    ACTION_ACTIVATE = 1, // node a, input event b
    ACTION_SIGNAL = 2,   // the graph's output event a
    ACTION_OUTPUT = 3,   // the graph's output value a
};
enum : std::uint32_t {
    VALUE_NULL = 0,
    VALUE_NODE = 1,     // output block b of node a
    VALUE_CALL = 2,     // result of function call a
    VALUE_INPUT = 3,    // the graph's input value a
    VALUE_CONSTANT = 4, // constant a
};

struct GraphNode {
    const BehaviourDecl* decl;
    std::uint32_t id;
    std::uint8_t extraInputEvents;
    std::uint8_t extraOutputEvents;
    std::uint8_t extraInputValues;
    std::uint8_t extraOutputValues;
    std::vector<std::uint32_t> extraOutputSizes;
    std::uint32_t firstAction; // index in the graph's actions
    std::uint32_t actionCount; // declared + extra output events
    std::vector<GraphWord> inputs;
    std::vector<std::uint32_t> blockSizes;   // declared then extra output values
    std::vector<std::uint32_t> blockOffsets; // from the instance's start
    std::uint32_t blockTable;                // offset of its block table in the instance
};

struct GraphCall {
    const FunctionDecl* decl;
    std::uint32_t id;
    std::uint32_t extraArguments;
    std::vector<GraphWord> arguments;
};

class BehaviourGraph {
public:
    // Validates and lays out the graph record at `offset` of the library's
    // image, bounded by `end`; null with the reason in `error`
    // ("BehaviourGraph::Prepare - ...") when it is refused.
    static std::unique_ptr<BehaviourGraph> Prepare(BehaviourLibrary* library, std::uint32_t offset,
                                                   std::uint32_t end, std::string& error);

    std::uint32_t offset;
    std::uint32_t recordSize;
    std::uint32_t id;
    const BehaviourDecl* decl;
    std::uint32_t instanceSize;
    // The input event actions first (one per declared input event), then
    // each node's output event actions.
    std::vector<GraphWord> actions;
    std::vector<GraphWord> outputs; // one per declared output value
    std::vector<GraphNode> nodes;
    std::vector<GraphCall> calls;
    // Each constant copied with zero padding, so that any declared read stays
    // inside it.
    std::vector<std::unique_ptr<std::uint8_t[]>> constants;

    // Offsets of the instance's parts from its start.
    std::uint32_t cacheOffset;
    std::uint32_t slotsOffset;
};
