/*
 * Compiles a line-based text of libraries, with their entities, events, behaviours, functions and
 * node graphs, into binary images. Parse turns the text into Library records, keeping references
 * between nodes, calls and constants as names, because a graph may mention something declared
 * further down. Gather then indexes the behaviours and functions of the text and of extra
 * declaration texts by id. With that index LibraryImage lays out the sections, and GraphRecord
 * turns names into positions and fills in offsets once they are known. Errors found by these steps
 * are thrown as std::runtime_error.
 */
#include "behavecomp/behavecomp.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace behavecomp {

namespace {

using bytewrite::Append16;
using bytewrite::Append32;
using bytewrite::Append8;
using bytewrite::Bytes;
using bytewrite::Put32;

// One action or value reference, written as eight bytes: a 32-bit kind and two 16-bit operands.
// The meaning of kind depends on where the word stands: 2 is a signal among actions but a call
// among values.
struct Word {
    std::uint32_t kind = 0;
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    // A name resolved once the graph is read (node, call or constant).
    std::string name;
    // Kept because names are looked up only after parsing, when the error message can no longer
    // take the line from the reader.
    int line = 0;
};

// An entity or event: its id and a list of numbers that is written out unchanged.
struct Sized {
    std::uint32_t id;
    std::vector<std::uint32_t> sizes = {};
};
// The lengths of inputs and outputs matter as much as their contents: they decide how many value
// words a node or graph of this behaviour gets.
struct Behaviour {
    std::uint32_t id;
    std::uint32_t inEvents = 0, outEvents = 0;
    std::vector<std::uint32_t> inputs = {}, outputs = {};
};
struct Function {
    std::uint32_t id;
    std::uint32_t args = 0, result = 0;
};
// A use of a behaviour inside a graph. The x fields add ports to this node alone, numbered after
// the behaviour's own: with two out events and xout=1, port 2 is the added one. Ports without an
// entry in the maps are written as empty words.
struct Node {
    std::string name;
    std::uint32_t id;
    std::uint32_t xinEvents = 0, xoutEvents = 0, xinputs = 0;
    std::vector<std::uint32_t> xoutputs = {};
    std::map<std::uint32_t, Word> actions = {}, inputs = {};
};
// The extra count raises the number of arguments above what the function declares.
struct Call {
    std::string name;
    std::uint32_t id;
    std::uint32_t extra = 0;
    std::vector<Word> args = {};
};
struct Constant {
    std::string name;
    Bytes value;
};
// The id is that of the behaviour the graph implements, whose declaration fixes how many starts
// and outputs are written. The order of nodes, calls and constants is significant, since words
// refer to them by position.
struct Graph {
    std::uint32_t id;
    std::map<std::uint32_t, Word> starts = {}, outputs = {};
    std::vector<Node> nodes = {};
    std::vector<Call> calls = {};
    std::vector<Constant> constants = {};
};
struct Library {
    std::uint32_t low = 0, high = 0;
    std::vector<Sized> entities = {}, events = {};
    std::vector<Behaviour> behaviours = {};
    std::vector<Function> functions = {};
    std::vector<Graph> graphs = {};
};

[[noreturn]] void Fail(int line, const std::string& what) {
    throw std::runtime_error("behavecomp - line " + std::to_string(line) + ": " + what);
}

// Base 0 lets the prefix choose the notation: 0x10 is 16 and 010 is 8. The accepted range covers
// signed and unsigned 32-bit values, so -1 becomes 0xFFFFFFFF.
std::uint32_t Number(const std::string& s, int line) {
    try {
        std::size_t used = 0;
        const long long v = std::stoll(s, &used, 0);
        // Trailing characters, as in "12ab", are refused too. This exception and the two that
        // stoll throws all derive from logic_error, so one handler adds the line number to each.
        if (used != s.size() || v < -2147483648LL || v > 0xFFFFFFFFLL)
            throw std::invalid_argument(s);
        return std::uint32_t(v);
    } catch (const std::logic_error&) {
        Fail(line, "not a number: " + s);
    }
}

// An id: "N" (item N, low half 0) or "N:L".
std::uint32_t Id(const std::string& s, int line) {
    // "5" gives 0x00050000 and "5:2" gives 0x00050002. Only 16 bits of either half survive, so
    // item numbers must stay below 65536.
    const std::size_t colon = s.find(':');
    if (colon == std::string::npos)
        return Number(s, line) << 16;
    return Number(s.substr(0, colon), line) << 16 | (Number(s.substr(colon + 1), line) & 0xFFFF);
}

std::vector<std::uint32_t> List(const std::string& s, int line) {
    std::vector<std::uint32_t> out;
    std::stringstream in(s);
    std::string item;
    // Empty items are skipped, so "4,,8" gives 4 and 8, and an empty text gives an empty list.
    while (std::getline(in, item, ','))
        if (!item.empty())
            out.push_back(Number(item, line));
    return out;
}

// Splits a line into words; a double-quoted text is one word (quotes kept).
std::vector<std::string> Words(const std::string& text, int line) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ' || text[i] == '\t' || text[i] == '\r') {
            // The carriage return counts as a blank so that files with CRLF line ends parse the
            // same way.
            ++i;
        } else if (text[i] == '#') {
            // A # opens a comment only where a word could begin; inside a word, as in a#b, it is
            // an ordinary character.
            break;
        } else if (text[i] == '"') {
            // There are no escapes, so a text can't contain a double quote. A quote also has this
            // role only at the start of a word.
            const std::size_t end = text.find('"', i + 1);
            if (end == std::string::npos)
                Fail(line, "unterminated text");
            out.push_back(text.substr(i, end - i + 1));
            i = end + 1;
        } else {
            std::size_t end = i;
            while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\r')
                ++end;
            out.push_back(text.substr(i, end - i));
            i = end;
        }
    }
    return out;
}

// key=value options from words[from..].
std::map<std::string, std::string> Options(const std::vector<std::string>& w, std::size_t from,
                                           int line) {
    std::map<std::string, std::string> out;
    for (std::size_t i = from; i < w.size(); ++i) {
        const std::size_t eq = w[i].find('=');
        if (eq == std::string::npos)
            Fail(line, "expected key=value: " + w[i]);
        // Splits at the first equals sign, and a repeated key keeps its last value. Keys the
        // caller doesn't ask for go unnoticed.
        out[w[i].substr(0, eq)] = w[i].substr(eq + 1);
    }
    return out;
}

std::uint32_t Option(const std::map<std::string, std::string>& o, const char* key, int line) {
    auto it = o.find(key);
    return it == o.end() ? 0 : Number(it->second, line);
}

// NAME.K
std::pair<std::string, std::uint32_t> Port(const std::string& s, int line) {
    // Searching from the right allows dots in names: "door.left.2" is port 2 of "door.left". An
    // empty name is refused, as Resolve takes it to mean that there is nothing to look up.
    const std::size_t dot = s.rfind('.');
    if (dot == std::string::npos || dot == 0)
        Fail(line, "expected name.number: " + s);
    return {s.substr(0, dot), Number(s.substr(dot + 1), line)};
}

Word Raw(const std::vector<std::string>& w, std::size_t at, int line) {
    if (w.size() != at + 4)
        Fail(line, "raw takes a kind and two operands");
    return Word{
        Number(w[at + 1], line), Number(w[at + 2], line), Number(w[at + 3], line), {}, line};
}

// An action from words[at..].
Word Action(const std::vector<std::string>& w, std::size_t at, int line) {
    if (at >= w.size())
        Fail(line, "missing action");
    // The forms without a single operand must be handled before the count check below.
    const std::string& verb = w[at];
    if (verb == "raw")
        return Raw(w, at, line);
    if (verb == "none")
        return Word{0, 0, 0, {}, line};
    if (at + 2 != w.size())
        Fail(line, "an action takes one operand");
    if (verb == "activate") {
        // The node's position isn't known yet, so only the event number is set here; Resolve fills
        // in operand a from the name.
        auto [name, event] = Port(w[at + 1], line);
        return Word{1, 0, event, name, line};
    }
    if (verb == "signal")
        return Word{2, Number(w[at + 1], line), 0, {}, line};
    if (verb == "output")
        return Word{3, Number(w[at + 1], line), 0, {}, line};
    Fail(line, "unknown action: " + verb);
}

// A value reference from words[at..] (one word, or raw with three more).
Word Ref(const std::vector<std::string>& w, std::size_t& at, int line) {
    if (at >= w.size())
        Fail(line, "missing value");
    const std::string& s = w[at];
    if (s == "raw") {
        if (at + 4 > w.size())
            Fail(line, "raw takes a kind and two operands");
        Word word{
            Number(w[at + 1], line), Number(w[at + 2], line), Number(w[at + 3], line), {}, line};
        at += 4;
        return word;
    }
    ++at;
    if (s == "null")
        return Word{0, 0, 0, {}, line};
    // The first character picks the kind: @ a call, $ a plain number, % a constant. Anything else
    // must be a node and a port, so "timer.1" becomes kind 1 with b = 1.
    if (s[0] == '@')
        return Word{2, 0, 0, s.substr(1), line};
    if (s[0] == '$')
        return Word{3, Number(s.substr(1), line), 0, {}, line};
    if (s[0] == '%')
        return Word{4, 0, 0, s.substr(1), line};
    auto [name, block] = Port(s, line);
    return Word{1, 0, block, name, line};
}

Bytes ConstantValue(const std::vector<std::string>& w, int line) {
    if (w.size() < 4)
        Fail(line, "const takes a name, a type and a value");
    const std::string& type = w[2];
    Bytes out;
    // One type covers all the values that follow, and their bytes are joined: "const c byte 1 2 3"
    // makes a three-byte constant.
    for (std::size_t i = 3; i < w.size(); ++i) {
        if (type == "int" || type == "word")
            Append32(out, Number(w[i], line));
        else if (type == "float")
            bytewrite::AppendFloat(out, std::stof(w[i]));
        else if (type == "byte")
            Append8(out, Number(w[i], line));
        else if (type == "text") {
            if (w[i].size() < 2 || w[i].front() != '"')
                Fail(line, "a text is double-quoted");
            bytewrite::AppendText(out, w[i].substr(1, w[i].size() - 2));
        } else
            Fail(line, "unknown constant type: " + type);
    }
    return out;
}

std::vector<Library> Parse(const std::string& text) {
    std::vector<Library> libraries;
    // Non-null between a graph line and its end. It points into the current library's graph list,
    // which stays put meanwhile because library and graph lines are refused inside a graph.
    Graph* graph = nullptr;
    std::istringstream in(text);
    std::string raw;
    int line = 0;
    while (std::getline(in, raw)) {
        ++line;
        const std::vector<std::string> w = Words(raw, line);
        if (w.empty())
            continue;
        const std::string& k = w[0];
        if (k == "library") {
            if (graph)
                Fail(line, "library inside a graph");
            if (w.size() != 3)
                Fail(line, "library takes its low and high numbers");
            libraries.push_back(Library{Number(w[1], line), Number(w[2], line)});
            continue;
        }
        if (libraries.empty())
            Fail(line, "declaration before the first library");
        // Taken afresh for each line, since adding a library can move the earlier ones in memory.
        Library& lib = libraries.back();
        if (graph) {
            if (k == "end") {
                graph = nullptr;
            } else if (k == "node") {
                if (w.size() < 3)
                    Fail(line, "node takes a name and a behaviour id");
                const auto o = Options(w, 3, line);
                Node n{w[1], Id(w[2], line)};
                n.xinEvents = Option(o, "xin", line);
                n.xoutEvents = Option(o, "xout", line);
                n.xinputs = Option(o, "xinputs", line);
                if (o.count("xoutputs"))
                    n.xoutputs = List(o.at("xoutputs"), line);
                graph->nodes.push_back(n);
            } else if (k == "on" || k == "input") {
                if (w.size() < 3)
                    Fail(line, k + " takes a port and a " + (k == "on" ? "n action" : " value"));
                auto [name, port] = Port(w[1], line);
                Node* node = nullptr;
                // The node must already be declared, because the action or input is stored in it
                // directly. The names inside that action or input may still refer to later nodes.
                for (Node& n : graph->nodes)
                    if (n.name == name)
                        node = &n;
                if (!node)
                    Fail(line, "no node " + name + " above");
                if (k == "on") {
                    // Repeating a port replaces the earlier entry, for inputs as well.
                    node->actions[port] = Action(w, 2, line);
                } else {
                    std::size_t at = 2;
                    node->inputs[port] = Ref(w, at, line);
                }
            } else if (k == "start") {
                if (w.size() < 3)
                    Fail(line, "start takes an input event and an action");
                graph->starts[Number(w[1], line)] = Action(w, 2, line);
            } else if (k == "output") {
                if (w.size() < 3)
                    Fail(line, "output takes an output value and a value");
                std::size_t at = 2;
                graph->outputs[Number(w[1], line)] = Ref(w, at, line);
            } else if (k == "call") {
                if (w.size() < 3)
                    Fail(line, "call takes a name and a function id");
                Call c{w[1], Id(w[2], line)};
                std::size_t at = 3;
                // Recognised only directly after the function id; every later word is read as an
                // argument.
                if (at < w.size() && w[at].rfind("extra=", 0) == 0)
                    c.extra = Number(w[at++].substr(6), line);
                while (at < w.size())
                    c.args.push_back(Ref(w, at, line));
                graph->calls.push_back(c);
            } else if (k == "const") {
                // Braced initialisers are evaluated left to right, so the name is read before
                // ConstantValue has checked the word count. The size test keeps a bare const line
                // from reading past the end.
                graph->constants.push_back(
                    Constant{w.size() > 1 ? w[1] : "", ConstantValue(w, line)});
            } else {
                Fail(line, "unknown graph line: " + k);
            }
            continue;
        }
        if (k == "entity" || k == "event") {
            if (w.size() < 2)
                Fail(line, k + " takes an id");
            Sized s{Id(w[1], line), {}};
            for (std::size_t i = 2; i < w.size(); ++i)
                s.sizes.push_back(Number(w[i], line));
            (k == "entity" ? lib.entities : lib.events).push_back(s);
        } else if (k == "behaviour") {
            if (w.size() < 2)
                Fail(line, "behaviour takes an id");
            const auto o = Options(w, 2, line);
            Behaviour b{Id(w[1], line)};
            b.inEvents = Option(o, "in", line);
            b.outEvents = Option(o, "out", line);
            if (o.count("inputs"))
                b.inputs = List(o.at("inputs"), line);
            if (o.count("outputs"))
                b.outputs = List(o.at("outputs"), line);
            lib.behaviours.push_back(b);
        } else if (k == "function") {
            if (w.size() < 2)
                Fail(line, "function takes an id");
            const auto o = Options(w, 2, line);
            lib.functions.push_back(
                Function{Id(w[1], line), Option(o, "args", line), Option(o, "result", line)});
        } else if (k == "graph") {
            if (w.size() != 2)
                Fail(line, "graph takes the id of its behaviour");
            lib.graphs.push_back(Graph{Id(w[1], line)});
            graph = &lib.graphs.back();
        } else {
            Fail(line, "unknown line: " + k);
        }
    }
    if (graph)
        Fail(line, "graph without end");
    return libraries;
}

// Holds pointers into the parsed libraries, which must outlive it and must not change while it is
// in use.
struct Declarations {
    std::map<std::uint32_t, const Behaviour*> behaviours;
    std::map<std::uint32_t, const Function*> functions;
};

void Collect(const std::vector<Library>& libraries, Declarations& d) {
    for (const Library& l : libraries) {
        // An id that is already present keeps its first declaration.
        for (const Behaviour& b : l.behaviours)
            d.behaviours.emplace(b.id, &b);
        for (const Function& f : l.functions)
            d.functions.emplace(f.id, &f);
    }
}

void PutWord(Bytes& out, const Word& w) {
    Append32(out, w.kind);
    Append16(out, w.a);
    Append16(out, w.b);
}

template <typename T>
std::uint32_t IndexOf(const std::vector<T>& items, const std::string& name, int line,
                      const char* what) {
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].name == name)
            return std::uint32_t(i);
    Fail(line, std::string("no ") + what + " " + name);
}

// Works on a copy, so the graph keeps its names. Raw words, numbers, signals and empty words carry
// no name and pass through unchanged.
Word Resolve(const Graph& g, Word w) {
    if (w.name.empty())
        return w;
    // Kind 2 can only be a call at this point, since a signal has no name and has already
    // returned.
    if (w.kind == 1)
        w.a = IndexOf(g.nodes, w.name, w.line, "node");
    else if (w.kind == 2)
        w.a = IndexOf(g.calls, w.name, w.line, "call");
    else if (w.kind == 4)
        w.a = IndexOf(g.constants, w.name, w.line, "constant");
    return w;
}

// A port nobody mentioned becomes a word of kind 0, the same as writing none or null.
Word At(const Graph& g, const std::map<std::uint32_t, Word>& words, std::uint32_t k) {
    auto it = words.find(k);
    return it == words.end() ? Word{} : Resolve(g, it->second);
}

// Layout: a 64-byte header, the start words, the output words, an offset table, then the node,
// call and constant records in table order. Offsets count from the start of this graph record, so
// it can be placed anywhere in the section.
Bytes GraphRecord(const Graph& g, const Declarations& d) {
    auto self = d.behaviours.find(g.id);
    if (self == d.behaviours.end())
        Fail(0, "graph " + std::to_string(g.id >> 16) + " implements an undeclared behaviour");
    const Behaviour& decl = *self->second;
    Bytes out;
    Append32(out, 0); // size, set below
    Append32(out, g.id);
    out.resize(28, 0);
    Append32(out, std::uint32_t(g.nodes.size()));
    Append32(out, std::uint32_t(g.calls.size()));
    Append32(out, std::uint32_t(g.constants.size()));
    out.resize(64, 0);
    for (std::uint32_t k = 0; k < decl.inEvents; ++k)
        PutWord(out, At(g, g.starts, k));
    for (std::uint32_t k = 0; k < decl.outputs.size(); ++k)
        PutWord(out, At(g, g.outputs, k));
    // With two in events and one output the table starts at 64 + 3 * 8 = 88. One node, one call
    // and one constant take 12 bytes of it, so the first record starts at 100.
    const std::size_t table = out.size();
    out.resize(table + 4 * (g.nodes.size() + g.calls.size() + g.constants.size()), 0);
    std::size_t slot = table;
    for (const Node& n : g.nodes) {
        auto it = d.behaviours.find(n.id);
        if (it == d.behaviours.end())
            Fail(0, "node " + n.name + " uses an undeclared behaviour");
        const Behaviour& b = *it->second;
        // Must run before the record is appended, while the size of the buffer is still the
        // record's start.
        Put32(out, slot, std::uint32_t(out.size()));
        slot += 4;
        Append32(out, 0);
        Append32(out, n.id);
        out.resize(out.size() + 16, 0);
        Append8(out, n.xinEvents);
        Append8(out, n.xoutEvents);
        Append8(out, n.xinputs);
        Append8(out, std::uint32_t(n.xoutputs.size()));
        // The fixed part of a node record is 44 bytes, followed by four zero bytes for each added
        // input and then the xoutputs list.
        out.resize(out.size() + 16 + 4 * n.xinputs, 0);
        for (std::uint32_t s : n.xoutputs)
            Append32(out, s);
        // The reader needs the same counts to find the inputs, as no length stands between the two
        // groups of words.
        for (std::uint32_t k = 0; k < b.outEvents + n.xoutEvents; ++k)
            PutWord(out, At(g, n.actions, k));
        for (std::uint32_t k = 0; k < b.inputs.size() + n.xinputs; ++k)
            PutWord(out, At(g, n.inputs, k));
    }
    for (const Call& c : g.calls) {
        auto it = d.functions.find(c.id);
        if (it == d.functions.end())
            Fail(0, "call " + c.name + " uses an undeclared function");
        const std::uint32_t count = it->second->args + c.extra;
        // Too many arguments are an error, but missing ones are written as null. A function of two
        // arguments called with extra=1 accepts up to three.
        if (c.args.size() > count)
            Fail(0, "call " + c.name + " has more arguments than its function");
        Put32(out, slot, std::uint32_t(out.size()));
        slot += 4;
        Append32(out, 0);
        Append32(out, c.id);
        out.resize(out.size() + 16, 0);
        Append32(out, c.extra);
        out.resize(out.size() + 8 + 4 * c.extra, 0);
        for (std::uint32_t k = 0; k < count; ++k)
            PutWord(out, k < c.args.size() ? Resolve(g, c.args[k]) : Word{});
    }
    for (const Constant& c : g.constants) {
        Put32(out, slot, std::uint32_t(out.size()));
        slot += 4;
        // A constant's value begins 20 bytes after its table offset. The padding after it matters
        // because texts and bytes can have any length.
        out.resize(out.size() + 20, 0);
        out.insert(out.end(), c.value.begin(), c.value.end());
        bytewrite::Align(out, 4);
    }
    // The size is known only now, so it replaces the zero written first.
    Put32(out, 0, std::uint32_t(out.size()));
    return out;
}

// Shares its name with the record type, which is why that type is spelled struct Sized here.
// Unlike in the behaviour section, the slots after the count stay zero, and the records simply
// follow one another.
Bytes Sized(std::uint32_t tag, const std::vector<struct Sized>& items) {
    Bytes out;
    Append32(out, std::uint32_t(items.size()));
    out.resize(4 + 4 * items.size(), 0);
    // The record's length before its sizes: 12 or 8 zero bytes plus 12 bytes of fields. An entity
    // with two sizes stores 24 + 2 * 4 = 32.
    const std::uint32_t header = tag == 16002 ? 24 : 20;
    for (const struct Sized& s : items) {
        out.resize(out.size() + (tag == 16002 ? 12 : 8), 0);
        Append16(out, header + 4 * std::uint32_t(s.sizes.size()));
        Append16(out, std::uint32_t(s.sizes.size()));
        Append32(out, s.id);
        Append32(out, 0);
        for (std::uint32_t size : s.sizes)
            Append32(out, size);
    }
    return out;
}

// Builds each section in a buffer of its own, leaving out the empty ones, and joins them at the
// end when their sizes are known.
Bytes LibraryImage(const Library& lib, const Declarations& d) {
    std::vector<std::pair<std::uint32_t, Bytes>> sections;
    if (!lib.entities.empty())
        sections.emplace_back(16002, Sized(16002, lib.entities));
    if (!lib.events.empty())
        sections.emplace_back(16003, Sized(16003, lib.events));
    if (!lib.behaviours.empty()) {
        Bytes s;
        Append32(s, std::uint32_t(lib.behaviours.size()));
        s.resize(4 + 4 * lib.behaviours.size(), 0);
        for (std::size_t i = 0; i < lib.behaviours.size(); ++i) {
            const Behaviour& b = lib.behaviours[i];
            // Offsets count from the start of the section, including its count. With three
            // behaviours the first record lies at 4 + 3 * 4 = 16.
            Put32(s, 4 + 4 * i, std::uint32_t(s.size()));
            Append32(s, 0);
            Append32(s, b.id);
            s.resize(s.size() + 16, 0);
            Append16(s, b.inEvents);
            Append16(s, b.outEvents);
            Append16(s, std::uint32_t(b.inputs.size()));
            Append16(s, std::uint32_t(b.outputs.size()));
            s.resize(s.size() + 8, 0);
            for (std::uint32_t v : b.inputs)
                Append32(s, v);
            for (std::uint32_t v : b.outputs)
                Append32(s, v);
        }
        sections.emplace_back(16004, s);
    }
    if (!lib.functions.empty()) {
        Bytes s;
        Append32(s, std::uint32_t(lib.functions.size()));
        s.resize(4 + 4 * lib.functions.size(), 0);
        for (std::size_t i = 0; i < lib.functions.size(); ++i) {
            Put32(s, 4 + 4 * i, std::uint32_t(s.size()));
            Append32(s, 0);
            Append32(s, lib.functions[i].id);
            s.resize(s.size() + 16, 0);
            Append16(s, lib.functions[i].args);
            Append16(s, lib.functions[i].result);
        }
        sections.emplace_back(16005, s);
    }
    if (!lib.graphs.empty()) {
        // Testing the order first keeps the unsigned subtraction from wrapping. The width limit
        // bounds the table allocated below. A library without graphs skips this check.
        if (lib.high < lib.low || lib.high - lib.low > 0xFFFF)
            Fail(0, "library range is empty");
        const std::uint32_t count = lib.high - lib.low + 1;
        Bytes s;
        Append32(s, count);
        s.resize(4 + 4 * count, 0);
        for (const Graph& g : lib.graphs) {
            const std::uint32_t number = g.id >> 16;
            if (number < lib.low || number > lib.high)
                Fail(0, "graph " + std::to_string(number) + " lies outside its library");
            // The table has a slot for every number in the library's range, and numbers without a
            // graph keep 0. For the range 100 to 103, graph 102 has its offset at byte 4 + 4 * 2 =
            // 12 and the first record starts at 20.
            Put32(s, 4 + 4 * (number - lib.low), std::uint32_t(s.size()));
            const Bytes record = GraphRecord(g, d);
            s.insert(s.end(), record.begin(), record.end());
        }
        sections.emplace_back(24000, s);
    }
    Bytes out(76, 0);
    // Copies exactly the 12 letters; the terminating zero is left out, as the low number follows
    // at once.
    std::memcpy(out.data(), "BEHAVIOURLIB", 12);
    bytewrite::Put16(out, 12, lib.low);
    bytewrite::Put16(out, 14, lib.high);
    // The section list has one entry more than there are sections, for the closing tag 16000.
    // Three sections put the data at 76 + 8 * 4 = 108, and the offsets in the list count from
    // there.
    const std::uint32_t data = std::uint32_t(76 + 8 * (sections.size() + 1));
    Put32(out, 16, data);
    std::uint32_t at = 0;
    for (const auto& [tag, bytes] : sections) {
        Append32(out, tag);
        Append32(out, at);
        at += std::uint32_t(bytes.size());
    }
    Append32(out, 16000);
    Append32(out, 0);
    for (const auto& section : sections)
        out.insert(out.end(), section.second.begin(), section.second.end());
    return out;
}

// The caller owns extra because the returned index points into it. The text's own libraries are
// collected first, so their declarations win over those with the same id in the extra texts.
Declarations Gather(const std::vector<Library>& own, std::vector<std::vector<Library>>& extra,
                    const std::vector<std::string>& declarations) {
    for (const std::string& text : declarations)
        extra.push_back(Parse(text));
    Declarations d;
    Collect(own, d);
    for (const auto& libs : extra)
        Collect(libs, d);
    return d;
}

} // namespace

Bytes CompileLibrary(const std::string& text, const std::vector<std::string>& declarations) {
    const std::vector<Library> libraries = Parse(text);
    // The limit applies to the main text only; each declaration text may hold several libraries.
    if (libraries.size() != 1)
        throw std::runtime_error("behavecomp - a library image holds exactly one library");
    std::vector<std::vector<Library>> extra;
    return LibraryImage(libraries[0], Gather(libraries, extra, declarations));
}

std::vector<Bytes> CompileLibraries(const std::string& text,
                                    const std::vector<std::string>& declarations) {
    const std::vector<Library> libraries = Parse(text);
    std::vector<std::vector<Library>> extra;
    // One index serves all the libraries, so a graph can use behaviours and functions declared in
    // any of them, earlier or later.
    const Declarations d = Gather(libraries, extra, declarations);
    std::vector<Bytes> images;
    for (const Library& lib : libraries)
        images.push_back(LibraryImage(lib, d));
    return images;
}

// Joins the images of all libraries behind an eight-byte header: four zero bytes and the library
// count.
Bytes CompileGraphImage(const std::string& text, const std::vector<std::string>& declarations) {
    const std::vector<Library> libraries = Parse(text);
    std::vector<std::vector<Library>> extra;
    const Declarations d = Gather(libraries, extra, declarations);
    Bytes out(4, 0);
    Append32(out, std::uint32_t(libraries.size()));
    for (const Library& lib : libraries) {
        const Bytes image = LibraryImage(lib, d);
        // The stored length includes its own four bytes: a 200-byte image gets 204, which is also
        // the distance to the next length.
        Append32(out, std::uint32_t(image.size() + 4));
        out.insert(out.end(), image.begin(), image.end());
    }
    return out;
}

} // namespace behavecomp
