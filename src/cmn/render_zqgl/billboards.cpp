/*
 * Decodes a byte image into flares, reading its words low byte first whatever the host's byte
 * order. The number of records is settled before any is read: the stored count is cut to the whole
 * records present, then to the caller's room. The colour comes from the tuning entries once per
 * call and is shared by the flares of that call.
 */
#include "cmn/render_zqgl/billboards.h"

#include "cmn/render_zqgl/tuning.h"

#include <cmath>
#include <cstring>

namespace {

constexpr std::uint32_t kRecord = 24;

float FloatAt(const std::uint8_t* p) {
    const std::uint32_t bits = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                               std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Clamping comes before scaling, so the result fits eight bits and PBB_SwitchColour can join four
// of them without overlap. The fraction is dropped: 0.5 gives 127.
std::uint32_t Channel(int entry) {
    float v = TUNING_GetFloat(TUNING_BILLBOARDS, entry);
    v = v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
    return static_cast<std::uint32_t>(v * 255.0f);
}

} // namespace

std::uint32_t PBB_SwitchColour() {
    // Entries 2-5: red, green, blue, alpha.
    return Channel(5) << 24 | Channel(2) << 16 | Channel(3) << 8 | Channel(4);
}

int PBB_Read(const void* data, std::uint32_t size, BillboardFlare* out, int max) {
    if (!data || size < 4)
        return -1;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const std::uint32_t count = std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 |
                                std::uint32_t(bytes[2]) << 16 | std::uint32_t(bytes[3]) << 24;
    // The size test above keeps this subtraction from wrapping. An image of 60 bytes gives 56 / 24
    // = 2 records, and the last 8 bytes are ignored.
    std::uint32_t whole = (size - 4) / kRecord;
    if (count < whole)
        whole = count;
    if (max < 0)
        max = 0;
    if (whole > static_cast<std::uint32_t>(max))
        whole = static_cast<std::uint32_t>(max);
    const std::uint32_t colour = PBB_SwitchColour();
    for (std::uint32_t i = 0; i < whole; ++i) {
        const std::uint8_t* r = bytes + 4 + i * kRecord;
        float a[3], b[3];
        for (int c = 0; c < 3; ++c) {
            a[c] = FloatAt(r + 4 * c);
            b[c] = FloatAt(r + 12 + 4 * c);
        }
        BillboardFlare& f = out[i];
        f = BillboardFlare();
        f.position = CFVector4{(a[0] + b[0]) * 0.5f, (a[1] + b[1]) * 0.5f, (a[2] + b[2]) * 0.5f, 1};
        // A flare's size must not go negative with the corners swapped.
        f.range = std::fabs(b[2] - a[2]) * 0.5f;
        f.colour = colour;
    }
    return static_cast<int>(whole);
}
