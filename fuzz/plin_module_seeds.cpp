// Writes seed images for the interface-module fuzz target.
#include "sndwrite/sndwrite.h"

#include <cstdio>
#include <string>

namespace {

void write(const std::string& path, const sndwrite::Bytes& image) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(image.data(), 1, image.size(), f);
        std::fclose(f);
    }
}

} // namespace

int main(int argc, char** argv) {
    // The one argument is the output directory, which must already exist, because fopen creates
    // files but not directories.
    if (argc != 2)
        return 2;
    const std::string dir = argv[1];
    using sndwrite::PlnModule;
    write(dir + "/seed_small",
          sndwrite::WritePln(PlnModule{"game", {"Boom"}, {"Goal"}, {{"Crowd", 3}}}));
    write(dir + "/seed_events", sndwrite::WritePln(PlnModule{"fe", {}, {"A", "B", "C", "D"}, {}}));
    // The middle list is empty here, and the paired numbers run from a negative one to 1 << 30,
    // which still fits a signed 32-bit int.
    write(dir + "/seed_params",
          sndwrite::WritePln(PlnModule{"x", {"a", "b"}, {}, {{"p", -1}, {"q", 1 << 30}}}));
    return 0;
}
