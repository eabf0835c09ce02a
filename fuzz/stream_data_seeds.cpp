// Writes seed images for the stream-data fuzz target: whole requests of one
// and two channels, an XA header, and damaged chunk sizes.
#include "sndwrite/sndwrite.h"

#include <cstdio>
#include <string>
#include <vector>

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
    using namespace sndwrite;
    const std::vector<std::int16_t> ramp{0, 1000, 2000, 3000, 2000, 1000, 0, -1000};
    write(dir + "/seed_mono", PcmStream(22050, {ramp}, 3));
    write(dir + "/seed_stereo", PcmStream(44100, {ramp, ramp}, 5));
    TagList xa;
    xa.Int(0x82, 1, 1).Int(0x84, 22050, 2).Int(0xA0, 10, 1).Int(0x85, 28, 4).End();
    Bytes xaStream = PtHeader(xa);
    const Bytes frame = XaEncode(std::vector<std::int16_t>(28, 500));
    const Bytes block = DataChunk(28, {frame});
    xaStream.insert(xaStream.end(), block.begin(), block.end());
    const Bytes end = Chunk("SCEl", {});
    xaStream.insert(xaStream.end(), end.begin(), end.end());
    write(dir + "/seed_xa", xaStream);
    Bytes bad = PcmStream(22050, {ramp}, 4);
    const Bytes huge = ChunkWithSize("SCDl", 1u << 24, {1, 2, 3, 4});
    bad.insert(bad.begin() + 20, huge.begin(), huge.end());
    write(dir + "/seed_bad_size", bad);
    return 0;
}
