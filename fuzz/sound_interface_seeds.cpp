// Writes seed images for the sound-interface fuzz target: interface modules
// (first byte 0) and audio programs for its fixed module (first byte 1),
// which exports the events Goal, Save and Hit and the actions Start, Pay
// and End.
#include "sndwrite/sndwrite.h"

#include <cstdio>
#include <string>

namespace {

void write(const std::string& path, const sndwrite::Bytes& image, std::uint8_t kind) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fputc(kind, f);
        std::fwrite(image.data(), 1, image.size(), f);
        std::fclose(f);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string dir = argv[1];
    using namespace sndwrite;
    write(dir + "/seed_module", WritePln(PlnModule{"game", {"Boom"}, {"Goal"}, {{"Crowd", 3}}}), 0);
    write(dir + "/seed_events", WritePln(PlnModule{"fe", {}, {"A", "B", "C", "D"}, {}}), 0);
    write(dir + "/seed_params", WritePln(PlnModule{"x", {"a"}, {}, {{"p", -1}, {"q", 1 << 30}}}),
          0);
    write(dir + "/seed_program", WriteA1c("game", {{"Goal", "Start", "Pay", "End"}}), 1);
    write(dir + "/seed_program_mixed",
          WriteA1c("game",
                   {{"Save", "", "", "End"}, {"Hit", "Start", "", ""}, {"Nope", "Pay", "", ""}}),
          1);
    return 0;
}
