/*
 * Turns per-step row spans and depths into byte blocks and strings them into one bank. Bank gets
 * each block and its two table offsets from StepBytes, then puts length and offsets in front of it
 * as 16-bit words. Rectangle and RectangleBank make repeatable input for it, clamped to 20 rows
 * and 40 columns.
 */
#include "goalcovwrite/goalcovwrite.h"

namespace goalcovwrite {

bytewrite::Bytes StepBytes(const Step& step, std::uint16_t* depthIndex, std::uint16_t* depthList) {
    bytewrite::Bytes out(20, 0);
    for (int r = 0; r < 20; ++r) {
        const Row& row = step.rows[r];
        if (!row.present)
            continue;
        // An absent row keeps 0, which can't be mistaken for an offset because records start after
        // the 20-byte table. At five bytes a row the last one starts at 115 at most, so a byte
        // holds it.
        out[r] = std::uint8_t(out.size());
        bytewrite::Append8(out, row.two ? 1 : 0);
        for (int k = 0; k < 2; ++k) {
            bytewrite::Append8(out, row.first[k]);
            bytewrite::Append8(out, row.last[k]);
        }
    }
    const std::size_t index = out.size();
    out.resize(index + 20, 0);
    const std::size_t list = out.size();
    for (int r = 0; r < 20; ++r) {
        // Each row has its own depth entry, absent rows too, so the index is the identity.
        out[index + r] = std::uint8_t(r);
        bytewrite::Append8(out, std::uint8_t(step.rows[r].depth));
    }
    *depthIndex = std::uint16_t(index);
    *depthList = std::uint16_t(list);
    return out;
}

bytewrite::Bytes Bank(const std::vector<Record>& records) {
    bytewrite::Bytes out;
    bytewrite::Append32(out, std::uint32_t(records.size()));
    for (const Record& rec : records)
        for (const Step& step : rec.steps) {
            std::uint16_t index = 0, list = 0;
            const bytewrite::Bytes b = StepBytes(step, &index, &list);
            bytewrite::Append16(out, std::uint32_t(b.size()));
            bytewrite::Append16(out, index);
            bytewrite::Append16(out, list);
            out.insert(out.end(), b.begin(), b.end());
        }
    return out;
}

Record Rectangle(int r0, int r1, int c, int width, int shift) {
    Record rec;
    for (int s = 0; s < 10; ++s) {
        const int first = c + s * shift;
        for (int r = r0; r <= r1 && r < 20; ++r) {
            Row& row = rec.steps[s].rows[r];
            row.present = true;
            row.first[0] = std::uint8_t(first < 0 ? 0 : first > 39 ? 39 : first);
            const int last = first + width - 1;
            // With width 6, a first column of -9 clamps to the span 0..0 and the second span lands
            // on 2. A first column of 35 gives 35..39, leaving no room for a second, so depth
            // stays 0.
            row.last[0] = std::uint8_t(last < row.first[0] ? row.first[0] : last > 39 ? 39 : last);
            if (row.last[0] + 2 <= 39) {
                row.two = true;
                row.first[1] = row.last[1] = std::uint8_t(row.last[0] + 2);
                row.depth = -4;
            }
        }
    }
    return rec;
}

std::vector<Record> RectangleBank() {
    std::vector<Record> bank;
    for (int i = 0; i < 61; ++i)
        bank.push_back(Rectangle((i * 3) % 14, (i * 3) % 14 + 5, (i * 7) % 30, 6, i % 2 ? 1 : -1));
    return bank;
}

} // namespace goalcovwrite
