// sndasm <source> <out.abk> [sample bank A] [sample bank B]: assembles a
// sound bank; exit 2 on bad arguments or input, naming the line.
#include "sndasm/sndasm.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

bool slurp(const char* path, std::string* out) {
    // Binary mode keeps sample bytes unchanged where text mode would translate line ends.
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return false;
    out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 5) {
        std::fprintf(stderr, "usage: sndasm <source> <out.abk> [samples A] [samples B]\n");
        return 2;
    }
    std::string text, a, b;
    // The argc tests come first, so a bank that was not given is never opened and stays empty,
    // which Assemble accepts.
    if (!slurp(argv[1], &text) || (argc > 3 && !slurp(argv[3], &a)) ||
        (argc > 4 && !slurp(argv[4], &b))) {
        std::fprintf(stderr, "sndasm - unable to read the input\n");
        return 2;
    }
    std::string error;
    const sndwrite::Bytes image = sndasm::Assemble(text, sndwrite::Bytes(a.begin(), a.end()),
                                                   sndwrite::Bytes(b.begin(), b.end()), &error);
    // Emptiness is a sure sign of failure, since a finished bank holds at least its 88-byte
    // header.
    if (image.empty()) {
        std::fprintf(stderr, "sndasm - %s: %s\n", argv[1], error.c_str());
        return 2;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    // A failed open ends up here too, because writing to a stream that did not open leaves it
    // failed.
    if (!out) {
        std::fprintf(stderr, "sndasm - unable to write %s\n", argv[2]);
        return 2;
    }
    return 0;
}
