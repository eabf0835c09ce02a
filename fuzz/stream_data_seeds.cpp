// Writes seed images for the stream-data fuzz target: whole requests of one
// and two channels, an XA header, and damaged chunk sizes.
#include "seed_file.h"
#include "sndwrite/sndwrite.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The first byte selects the input kind: 0 stream data, 1 effect data.
} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string dir = argv[1];
    using namespace sndwrite;
    const std::vector<std::int16_t> ramp{0, 1000, 2000, 3000, 2000, 1000, 0, -1000};
    SEED_Write(dir + "/seed_mono", PcmStream(22050, {ramp}, 3), 0);
    SEED_Write(dir + "/seed_stereo", PcmStream(44100, {ramp, ramp}, 5), 0);
    TagList xa;
    xa.Int(0x82, 1, 1).Int(0x84, 22050, 2).Int(0xA0, 10, 1).Int(0x85, 28, 4).End();
    Bytes xaStream = PtHeader(xa);
    const Bytes frame = XaEncode(std::vector<std::int16_t>(28, 500));
    const Bytes block = DataChunk(28, {frame});
    xaStream.insert(xaStream.end(), block.begin(), block.end());
    const Bytes end = Chunk("SCEl", {});
    xaStream.insert(xaStream.end(), end.begin(), end.end());
    SEED_Write(dir + "/seed_xa", xaStream, 0);
    Bytes bad = PcmStream(22050, {ramp}, 4);
    const Bytes huge = ChunkWithSize("SCDl", 1u << 24, {1, 2, 3, 4});
    bad.insert(bad.begin() + 20, huge.begin(), huge.end());
    SEED_Write(dir + "/seed_bad_size", bad, 0);

    // A rink-style reverb on the mono layout, and one with every unit kind.
    FxLayout mono;
    mono.units = {FxUnitRecord(0, 0), FxUnitRecord(7, 0, {{2, 100}, {4, 50}}),
                  FxUnitRecord(1, 0, {{4, 4000}, {6, 200}}),
                  FxUnitRecord(7, 1, {{2, 90}, {4, 30}})};
    mono.links = {{0, 1, 1, 1}, {1, 2, 1, 1}, {2, 3, 1, 1}};
    SEED_Write(dir + "/seed_fx_rink", FxFile(11, {mono}), 1);
    FxLayout all;
    all.units = {FxUnitRecord(0, 0),
                 FxUnitRecord(9, 0),
                 FxUnitRecord(2, 0, {{2, 5000}}),
                 FxUnitRecord(3, 0, {{2, 200}}),
                 FxUnitRecord(4, 0, {{4, 300}, {6, 3000}}),
                 FxUnitRecord(5, 0, {{2, 1000}, {4, 100}, {6, 256}}),
                 FxUnitRecord(6, 0, {{2, 128}}),
                 FxUnitRecord(8, 1),
                 FxUnitRecord(9, 0x21)};
    all.links = {{0, 1, 1, 1}, {1, 2, 1, 1}, {1, 3, 2, 1}, {2, 4, 1, 1}, {4, 5, 1, 1},
                 {5, 6, 1, 1}, {6, 7, 1, 1}, {3, 7, 1, 2}, {7, 8, 1, 1}};
    SEED_Write(dir + "/seed_fx_all", FxFile(11, {FxLayout{}, all}), 1);
    return 0;
}
