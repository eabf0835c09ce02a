// Writes seed graph images for the behaviour engine's fuzz target: graphs over
// the control, time and arithmetic natives, one of each action and reference
// kind, and a library image alone.
#include "behavecomp/behavecomp.h"

#include <string>

namespace {

// The graphs below are compiled against these declarations, but the target loads the images over
// its own native list. Each entry here repeats the ids, event counts and sizes given there, so a
// change to one list has to be made in the other.
const char* kDeclarations = R"(
library 128 191
  behaviour 129 in=1 out=0
  behaviour 130 in=3 out=1
  behaviour 131 in=1 out=3 inputs=4
  behaviour 133 in=2 out=2 inputs=4 outputs=4
  function 138 args=1 result=4
library 320 383
  function 320 args=2 result=4
library 768 831
  behaviour 769 in=4 out=5 inputs=4 outputs=4
  behaviour 770 in=2 out=2 inputs=4 outputs=4
)";

// The first graph is a cycle: start enters loop.0, whose output 0 starts wait, and wait's output 0
// comes back in at loop.1; output 1 of loop then signals the graph's own output 0. The second
// nests one graph in another: 2100 uses behaviour 2101, itself a graph, as its node inner.
const char* kGraphs[] = {
    R"(library 2000 2010
  behaviour 2000 in=1 out=1 inputs=4 outputs=4
  graph 2000
    node loop 133
    node wait 770
    call sum 320 $0 %one
    const one float 1
    start 0 activate loop.0
    input loop.0 @sum
    on loop.0 activate wait.0
    input wait.0 %one
    on wait.0 activate loop.1
    on loop.1 signal 0
    output 0 loop.0
  end
)",
    R"(library 2100 2101
  behaviour 2100 in=1 out=1
  behaviour 2101 in=1 out=1 inputs=4
  graph 2101
    node tick 769
    node branch 131
    const two float 2
    start 0 activate tick.0
    input tick.0 %two
    on tick.4 activate branch.0
    input branch.0 tick.0
    on branch.0 signal 0
  end
  graph 2100
    node inner 2101
    node fan 129 xout=2
    start 0 activate fan.0
    on fan.0 activate inner.0
    on fan.1 raw 1 0 0
    on inner.0 signal 0
  end
)",
};

} // namespace

// Native libraries declared with other sizes than the natives write.
const char* kOddNatives[] = {
    "library 128 191\n behaviour 133 in=2 out=2 inputs=4 outputs=64\n"
    " behaviour 129 in=1 out=0\n behaviour 130 in=3 out=1\n",
    "library 192 255\n entity 200 1 1 1\n behaviour 192 in=1 out=1 inputs=4 outputs=128\n"
    " behaviour 193 in=2 out=2 inputs=1,1\n",
    "library 256 319\n event 300 256 1\n behaviour 256 in=1 out=1 inputs=4,4\n"
    " behaviour 257 in=2 out=3 inputs=4,4\n",
    "library 768 831\n behaviour 768 in=4 out=4 outputs=200\n"
    " behaviour 769 in=4 out=5 inputs=1 outputs=2\n behaviour 770 in=2 out=2\n",
    "library 896 1023\n function 899 args=0 result=1\n function 957 args=1 result=256\n",
    "library 5 9\n",
};

// The first byte picks the target's mode (even: graph image; odd: a library
// registered before the natives).
void Write(const std::string& path, std::uint8_t mode, const bytewrite::Bytes& image) {
    // Braces make a one-byte buffer holding the mode; parentheses would give that many zero bytes,
    // so none for mode 0.
    bytewrite::Bytes bytes{mode};
    // The target strips the first byte and reads the rest as the image, so the image follows it
    // unpadded.
    bytes.insert(bytes.end(), image.begin(), image.end());
    bytewrite::WriteFile(path, bytes);
}

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string dir = argv[1];
    int n = 0;
    for (const char* text : kGraphs)
        Write(dir + "/seed_graph" + std::to_string(n++), 0,
              behavecomp::CompileGraphImage(text, {kDeclarations}));
    // Numbering restarts for the second family, giving seed_natives0 to seed_natives5.
    n = 0;
    for (const char* text : kOddNatives)
        Write(dir + "/seed_natives" + std::to_string(n++), 1, behavecomp::CompileLibrary(text));
    // Declares one entity, event, behaviour and function, with ids 5 to 8 inside the range 5 to 9,
    // clear of the natives' ranges, which start at 128.
    Write(dir + "/seed_library", 0,
          behavecomp::CompileLibrary("library 5 9\n entity 5 1 4 2 12\n"
                                     " event 6 4 4\n behaviour 7 in=1 out=2 "
                                     "inputs=4 outputs=12\n function 8 args=2 "
                                     "result=4\n"));
    return 0;
}
