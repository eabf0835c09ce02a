#include "arenawrite/arenawrite.h"

#include "shapewrite/shape_writer.h"
#include "vivwrite/archive_writer.h"

#include <algorithm>

namespace arenawrite {

std::vector<std::uint8_t> SolidTexture(const std::string& textureName, std::uint32_t colour) {
    shapewrite::ShapeImage image;
    image.width = image.height = 2;
    for (int p = 0; p < 4; ++p)
        for (int b = 0; b < 4; ++b)
            image.pixels.push_back(std::uint8_t(colour >> (8 * b)));
    shapewrite::ShapeArchiveWriter writer;
    writer.add(textureName, image);
    return writer.build();
}

rmwrite::ModelWriter StubModel(const std::vector<std::string>& parts) {
    rmwrite::ModelWriter writer;
    if (parts.empty())
        writer.AddPart("Shape", rmwrite::Box(1, 1, 1), "LitStatic", "base");
    for (const std::string& part : parts)
        writer.AddPart(part, rmwrite::Box(1, 1, 1), "LitStatic", "base");
    return writer;
}

ArenaWriter& ArenaWriter::AddArchive(const std::string& archive) {
    if (std::find(order_.begin(), order_.end(), archive) == order_.end())
        order_.push_back(archive);
    members_[archive];
    return *this;
}

ArenaWriter& ArenaWriter::Add(const std::string& archive, const std::string& member,
                              const std::vector<std::uint8_t>& bytes) {
    AddArchive(archive);
    members_[archive].emplace_back(member, bytes);
    return *this;
}

ArenaWriter& ArenaWriter::AddModel(const std::string& archive, const std::string& name,
                                   const rmwrite::ModelWriter& model, int variations) {
    const rmwrite::ModelWriter::Split split = model.WriteSplit("Model", variations);
    Add(archive, name + ".ord", split.ord);
    return Add(archive, name + ".orl", split.orl);
}

std::vector<std::uint8_t> ArenaWriter::Build() const {
    vivwrite::ArchiveWriter outer;
    for (const std::string& archive : order_) {
        vivwrite::ArchiveWriter inner;
        for (const auto& [member, bytes] : members_.at(archive))
            inner.add(member, bytes);
        outer.add(archive, inner.build());
    }
    return outer.build();
}

} // namespace arenawrite
