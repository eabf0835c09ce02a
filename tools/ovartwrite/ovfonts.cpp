#include "fontwrite/font_writer.h"
#include "lib/platform/images/fontbuiltin.h"
#include "ovartwrite/ovartwrite.h"
#include "vivwrite/archive_writer.h"

namespace ovartwrite {

namespace {

constexpr int kCell = 8;       // glyph cells along the sheet
constexpr int kW = 6, kH = 11; // glyph size
constexpr int kSheetW = 128, kSheetH = 16;

// Segments a..g as bits 0..6.
constexpr std::uint8_t kDigits[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

bool Lit(std::uint8_t segments, int x, int y) {
    const bool top = y == 0, middle = y == kH / 2, bottom = y == kH - 1;
    const bool left = x == 0, right = x == kW - 1;
    const bool inner = x > 0 && x < kW - 1;
    const bool upper = y > 0 && y<kH / 2, lower = y> kH / 2 && y < kH - 1;
    return ((segments & 0x01) && top && inner) || ((segments & 0x02) && right && upper) ||
           ((segments & 0x04) && right && lower) || ((segments & 0x08) && bottom && inner) ||
           ((segments & 0x10) && left && lower) || ((segments & 0x20) && left && upper) ||
           ((segments & 0x40) && middle && inner);
}

} // namespace

Bytes IngameFont() {
    fontwrite::FontWriter font;
    std::vector<std::uint8_t> sheet(kSheetW * kSheetH / 2, 0);
    auto plot = [&](int x, int y) {
        const int at = y * kSheetW + x;
        sheet[std::size_t(at / 2)] |= std::uint8_t(at % 2 ? 0xF0 : 0x0F);
    };
    int cell = 0;
    auto add = [&](char16_t code, auto lit) {
        const int x0 = cell * kCell;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (lit(x, y))
                    plot(x0 + x, y);
        font.glyph({std::uint16_t(code), kW, kH, std::uint16_t(x0), 0, kW + 2, 0, 0});
        ++cell;
    };
    for (int d = 0; d < 10; ++d)
        add(char16_t('0' + d), [d](int x, int y) { return Lit(kDigits[d], x, y); });
    add(u':', [](int x, int y) { return (x == 2 || x == 3) && (y == 3 || y == 7); });
    add(u'.', [](int x, int y) { return (x == 2 || x == 3) && y == kH - 1; });
    add(u'-', [](int x, int y) { return Lit(0x40, x, y); });
    add(u' ', [](int, int) { return false; });
    font.sheet(kSheetW, kSheetH).sheetpixels(sheet).height(kH).lineheight(kH, 2);
    return font.build();
}

Bytes FontArchive() {
    vivwrite::ArchiveWriter viv;
    viv.add("INGAME.ffn", Packed(IngameFont()));
    viv.add("BLACK_BODY_17.ffn",
            Packed(Bytes(FONT_builtindata, FONT_builtindata + FONT_BUILTINSIZE)));
    return viv.build();
}

} // namespace ovartwrite
