#include "arenawrite/characswrite.h"

#include "arenawrite/arenawrite.h"
#include "lib/platform/images/fontbuiltin.h"
#include "shapewrite/shape_writer.h"
#include "vivwrite/archive_writer.h"

#include <cmath>
#include <functional>

namespace arenawrite {

namespace {

// A 32-bit image whose pixel (x, y) is given in 0xAARRGGBB.
shapewrite::ShapeImage Drawn(int side, const std::function<std::uint32_t(float, float)>& pixel) {
    shapewrite::ShapeImage image;
    image.width = image.height = side;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const std::uint32_t c = pixel(float(x) + 0.5f, float(y) + 0.5f);
            for (int b = 0; b < 4; ++b)
                image.pixels.push_back(std::uint8_t(c >> (8 * b)));
        }
    return image;
}

// White where tinting shows the player's colour: the rings a band between
// 0.55 and 0.95 of the half-size, the pass meter the same band with alpha
// rising once around it (the meter's alpha reference sweeps it), the arrow
// a triangle pointing up the image.
shapewrite::ShapeImage IndicatorTexture(const std::string& name, std::uint32_t solid) {
    constexpr int kSide = 32;
    constexpr float kHalf = kSide / 2.0f;
    auto band = [](float x, float y) {
        const float r = std::hypot(x - kHalf, y - kHalf) / kHalf;
        return r >= 0.55f && r <= 0.95f;
    };
    if (name == "RNG1" || name == "ind0")
        return Drawn(kSide, [&](float x, float y) { return band(x, y) ? 0xFFFFFFFFu : 0u; });
    if (name == "pass")
        return Drawn(kSide, [&](float x, float y) {
            if (!band(x, y))
                return 0u;
            const float turn = std::atan2(x - kHalf, kHalf - y) / 6.2831853f; // -0.5 .. 0.5
            const auto alpha = std::uint32_t(std::lround((turn + 0.5f) * 254.0f)) + 1;
            return alpha << 24 | 0xFFFFFFu;
        });
    if (name == "arrw")
        return Drawn(kSide / 2, [&](float x, float y) {
            return std::fabs(x - kHalf / 2) <= y / 2 ? 0xFFFFFFFFu : 0u;
        });
    return Drawn(2, [&](float, float) { return solid; });
}

} // namespace

const std::vector<std::string>& IndicatorTextureNames() {
    static const std::vector<std::string> names = {"TINT", "RNG1", "SPOT", "bigh", "bigs", "arrw",
                                                   "hero", "acur", "SPED", "ind0", "pass"};
    return names;
}

const std::vector<std::string>& SceneModelNames() {
    static const std::vector<std::string> names = {"medal", "towel",     "waterbottle", "hat",
                                                   "table", "clipboard", "rep_ind",     "ELIT",
                                                   "SMLG",  "DELL",      "VCUP"};
    return names;
}

const std::vector<std::string>& TrophyFileNames() {
    static const std::vector<std::string> names = {"ELIT", "SMLG", "DEL0", "VCUP"};
    return names;
}

std::vector<std::uint8_t> CharacsArchive() {
    vivwrite::ArchiveWriter viv;
    viv.add("plyrind.ffn",
            std::vector<std::uint8_t>(FONT_builtindata, FONT_builtindata + FONT_BUILTINSIZE));
    shapewrite::ShapeArchiveWriter indicators;
    std::uint32_t solid = 0xFF204060;
    for (const std::string& name : IndicatorTextureNames()) {
        indicators.add(name, IndicatorTexture(name, solid));
        solid += 0x00010101;
    }
    viv.add("plyrind.fsh", indicators.build());
    viv.add("misc.fsh", SolidTextures({"MISC"}, 0xFF808080));
    std::uint32_t colour = 0xFFC0A040;
    for (const std::string& trophy : TrophyFileNames()) {
        viv.add(trophy + ".fsh", SolidTextures({trophy}, colour));
        colour += 0x00000010;
    }
    for (const std::string& model : SceneModelNames()) {
        // A variation for every prop the scene makes of the model: the held
        // props draw 18 hats and 3 medals, the rest one each.
        const int variations = model == "hat" ? 18 : model == "medal" ? 3 : 1;
        const rmwrite::ModelWriter::Split split = StubModel().WriteSplit("Model", variations);
        viv.add(model + ".ord", split.ord);
        viv.add(model + ".orl", split.orl);
    }
    return viv.build();
}

} // namespace arenawrite
