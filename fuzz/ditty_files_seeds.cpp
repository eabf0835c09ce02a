// Writes seed files for the ditty-files fuzz target: the index's length, the
// music cues' index, then the now-playing texts.
#include "seed_file.h"
#include "sndwrite/sndwrite.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> Seed(const sndwrite::Bytes& index, const sndwrite::Bytes& info) {
    return SEED_Pair(index, info);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string dir = argv[1];
    // GENERIC with two tunes, the fights and club 0 one each; texts for one
    // of them with a band name that fills its field.
    std::vector<std::vector<std::int32_t>> categories(45);
    categories[0] = {0};
    categories[15] = {4096};
    categories[18] = {0, 4096};
    const auto index = sndwrite::WriteDittyIndex(categories);
    const auto info = sndwrite::WriteDittyInfo(
        {{0, std::string(70, 'B'), "First Tune", "Seeds"}, {4096, "Band", "Second", "Seeds"}});
    const bool ok =
        SEED_Write(dir + "/seed_ditties", Seed(index, info)) &&
        SEED_Write(dir + "/seed_no_texts", Seed(index, {})) &&
        SEED_Write(
            dir + "/seed_empty",
            Seed(sndwrite::WriteDittyIndex(std::vector<std::vector<std::int32_t>>(45)), info));
    return ok ? 0 : 1;
}
