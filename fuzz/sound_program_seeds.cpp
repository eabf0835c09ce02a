// Writes seed images for the audio-program fuzz target (its module exports
// the events Goal, Save and Hit and the actions Start, Pay and End).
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
    if (argc != 2)
        return 2;
    const std::string dir = argv[1];
    using sndwrite::WriteA1c;
    write(dir + "/seed_full", WriteA1c("game", {{"Goal", "Start", "Pay", "End"}}));
    write(dir + "/seed_mixed", WriteA1c("game", {{"Save", "", "", "End"},
                                                 {"Hit", "Start", "", ""},
                                                 {"Nope", "Pay", "Pay", "Pay"}}));
    return 0;
}
