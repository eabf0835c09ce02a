// Writes the sample collision archive ("geomlib.viv") to the given path.
#include "gldwrite/gldwrite.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gldgen <geomlib.viv>\n");
        return 2;
    }
    if (!bytewrite::WriteFile(argv[1], gldwrite::SampleArchive())) {
        std::fprintf(stderr, "gldgen - cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
