// Writes seed files for the speech-bank fuzz target: the bank's length, a
// line bank whose lines name the index's tables, then the index.
#include "seed_file.h"
#include "sndwrite/sndwrite.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> Seed(const sndwrite::Bytes& bank, const sndwrite::Bytes& index) {
    return SEED_Pair(bank, index);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string dir = argv[1];
    // Three tables of kind 2, lines naming one, two and three of them, one
    // line that expires; and a bank whose line names a table the index lacks.
    std::vector<sndwrite::SpeechIndexRow> rows;
    for (std::uint16_t t = 0; t < 3; ++t)
        rows.push_back({2, t, sndwrite::WriteSpeechTable(std::uint16_t(100 + t), {0, 4, 9}, 12, 1),
                        std::uint32_t(t) * 4096});
    const auto index = sndwrite::WriteSpeechIndex(6, rows);
    const auto bank = sndwrite::WriteSpeechLineBank(
        1, 2, {{0, 0, 10, {100}, {}}, {1, 0, 20, {100, 101}, {}}, {2, 40, 5, {102, 101, 100}, {}}});
    const auto orphan =
        sndwrite::WriteSpeechLineBank(4, 0, {{0, 0, 10, {999}, {}}, {3, 0, 10, {100}, {}}});
    // A bank whose line claims a presence word but ends after its variant
    // table (the bank check once read past it).
    sndwrite::Bytes cut = sndwrite::WriteSpeechLineBank(1, 2, {{0, 0, 10, {100}, {}}});
    const std::size_t at = 4 * std::size_t(cut[24] | cut[25] << 8);
    cut[at + 7] = 0;
    cut[at + 10] |= 8;
    cut.resize(at + ((12 + 2 * std::size_t(cut[at + 6]) + 3) & ~std::size_t(3)));
    // Variables that cover the line's header (registering once wrote over
    // it after the check).
    sndwrite::Bytes covered = sndwrite::WriteSpeechLineBank(1, 2, {{0, 0, 10, {100}, {}}});
    covered[18] = 12;
    // A table in units of 64 KiB whose recording ends past what a byte
    // offset holds (its length once overflowed).
    sndwrite::Bytes wide = sndwrite::WriteSpeechTable(100, {0}, 0xFFFF, 0);
    wide[7] = 255;
    const auto wideIndex = sndwrite::WriteSpeechIndex(6, {{2, 0, wide, 0}});
    const bool ok =
        SEED_Write(dir + "/seed_lines", Seed(bank, index)) &&
        SEED_Write(dir + "/seed_wide_table", Seed(bank, wideIndex)) &&
        SEED_Write(dir + "/seed_covered_line", Seed(covered, index)) &&
        SEED_Write(dir + "/seed_cut_line", Seed(cut, index)) &&
        SEED_Write(dir + "/seed_orphan", Seed(orphan, index)) &&
        SEED_Write(dir + "/seed_empty_index", Seed(bank, sndwrite::WriteSpeechIndex(6, {})));
    return ok ? 0 : 1;
}
