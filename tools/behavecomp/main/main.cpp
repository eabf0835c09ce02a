// behavecomp <in.txt> <out.blb|out.mgd> [declarations.txt...]
#include "behavecomp/behavecomp.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {
std::string ReadText(const char* path) {
    // Binary mode hands the compiler the file's line ends unchanged on every platform.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error(std::string("behavecomp - cannot read ") + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: behavecomp <in.txt> <out.blb|out.mgd> [declarations.txt...]\n");
        return 2;
    }
    try {
        std::vector<std::string> declarations;
        for (int i = 3; i < argc; ++i)
            declarations.push_back(ReadText(argv[i]));
        const std::string out = argv[2];
        // The size check keeps size() - 4 from wrapping on a short name, where substr would throw.
        // The match is case-sensitive: "a.mgd" gives a graph image, "a.MGD" or any other ending a
        // library image.
        const bool graphImage = out.size() >= 4 && out.substr(out.size() - 4) == ".mgd";
        const bytewrite::Bytes bytes =
            graphImage ? behavecomp::CompileGraphImage(ReadText(argv[1]), declarations)
                       : behavecomp::CompileLibrary(ReadText(argv[1]), declarations);
        // The output is opened only once compiling has succeeded, so an error in the input text
        // leaves an existing file untouched.
        if (!bytewrite::WriteFile(out, bytes)) {
            std::fprintf(stderr, "behavecomp - cannot write %s\n", out.c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
