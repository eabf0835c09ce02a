/*
 * Builds arena archives in memory. Small builders turn colours, part names and pane corners into
 * member bytes; ArenaWriter gathers those bytes under each nested archive's name, and Build packs
 * every nested archive and then the outer one around them. AddStubArena drives the writer from the
 * component tables, adding a stub for each entry of the chosen components. The order of the adding
 * calls sets the order of the output.
 */
#include "arenawrite/arenawrite.h"

#include "cmn/render_zqgl/arenaloader.h"
#include "shapewrite/shape_writer.h"
#include "vivwrite/archive_writer.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace arenawrite {

std::vector<std::uint8_t> SolidTexture(const std::string& textureName, std::uint32_t colour) {
    return SolidTextures({textureName}, colour);
}

std::vector<std::uint8_t> SolidTextures(const std::vector<std::string>& names,
                                        std::uint32_t colour) {
    shapewrite::ShapeArchiveWriter writer;
    for (const std::string& name : names) {
        shapewrite::ShapeImage image;
        image.width = image.height = 2;
        // Each of the four pixels goes out lowest byte first, whatever the host's byte order:
        // 0xFF102030 becomes 30 20 10 FF.
        for (int p = 0; p < 4; ++p)
            for (int b = 0; b < 4; ++b)
                image.pixels.push_back(std::uint8_t(colour >> (8 * b)));
        writer.add(name, image);
        // Steps blue, green and red together, so 0xFF102030 is followed by 0xFF112131; a channel
        // already at 0xFF carries into the one above.
        colour += 0x00010101;
    }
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

// The result is 4 + 24 bytes per pane: two panes make 52 bytes, and an empty list just the zero
// count.
std::vector<std::uint8_t> PaneData(const std::vector<std::array<float, 6>>& panes) {
    std::vector<std::uint8_t> out;
    auto put = [&out](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(std::uint8_t(v >> (8 * i)));
    };
    put(std::uint32_t(panes.size()));
    for (const auto& pane : panes)
        for (float f : pane) {
            // Copies the float's bit pattern; a plain conversion to integer would drop the
            // fraction.
            std::uint32_t v;
            std::memcpy(&v, &f, 4);
            put(v);
        }
    return out;
}

ArenaWriter& ArenaWriter::AddArchive(const std::string& archive) {
    // The map sorts by name, so order_ separately keeps the order of first mention, with each
    // archive listed once.
    if (std::find(order_.begin(), order_.end(), archive) == order_.end())
        order_.push_back(archive);
    // Indexing creates an empty member list, which Build's at() needs: it would throw for a listed
    // archive that has no entry here.
    members_[archive];
    return *this;
}

ArenaWriter& ArenaWriter::Add(const std::string& archive, const std::string& member,
                              const std::vector<std::uint8_t>& bytes) {
    AddArchive(archive);
    // A repeated member name is appended as a second member and does not replace the first.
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

const PartNames& HookParts() {
    static const PartNames parts = {
        {"mbrds_boards_front",
         {"doorShape2", "doorShape3", "doorShape4", "doorShape5", "doorShape6", "doorShape7"}},
        {"mbrds_boards_back",
         {"backPenLeftShape", "backPenRightShape", "backBenchLeftShape", "backBenchRightShape"}},
        {"high_tunnel", {"logo_hShape", "logo_aShape_LOGO", "logo_aShape"}},
    };
    return parts;
}

void AddStubArena(ArenaWriter& a, const ArenaSettings& s, std::uint32_t components) {
    // Named first so that a fresh writer puts it at the front, even if no component is selected.
    a.AddArchive("common.viv");
    char name[64];
    std::uint32_t colour = 0xFF102030;
    for (int slot = 0; slot < ArenaComponents::kCount; ++slot) {
        if (!(components & (1u << slot)))
            continue;
        std::unique_ptr<ArenaComponent> c(ARENA_CreateComponent(slot));
        for (int i = 0; i < c->ModelCount(); ++i) {
            const ArenaModelEntry* e = c->GetModelEntry(i);
            // The extension stays empty because AddModel appends .ord and .orl itself.
            ArenaFileLoader::BuildName(name, sizeof name, e->name, e->settings, "", s);
            // The lookup uses the name built from the settings, so a HookParts key must match that
            // spelling exactly.
            const auto parts = HookParts().find(name);
            // Counts the instance entries that refer to model i: three give three variations,
            // while none still gives one.
            int uses = 0;
            for (int k = 0; k < c->InstanceCount(); ++k)
                uses += c->GetInstanceEntry(k)->model == i;
            a.AddModel(
                "common.viv", name,
                StubModel(parts == HookParts().end() ? std::vector<std::string>{} : parts->second),
                uses > 1 ? uses : 1);
        }
        for (int i = 0; i < c->TextureCount(); ++i) {
            const ArenaTextureEntry* e = c->GetTextureEntry(i);
            ArenaFileLoader::BuildName(name, sizeof name, e->name, e->settings, ".fsh", s);
            // The tag is the table index after a T, so the third texture of a component is T2.
            std::string tag = std::to_string(i);
            tag.insert(tag.begin(), 'T');
            // The colour runs on across components, rising by one per texture.
            a.Add("common.viv", name, SolidTexture(tag, colour++));
        }
        for (int i = 0; i < c->DataCount(); ++i) {
            const ArenaDataEntry* e = c->GetDataEntry(i);
            ArenaFileLoader::BuildName(name, sizeof name, e->name, e->settings, "", s);
            // The same four bytes PaneData gives for no panes.
            a.Add("common.viv", name, std::vector<std::uint8_t>(4, 0));
        }
    }
    char archives[8][32];
    const int n = ArenaFileLoader::ArchiveNames(s, archives, 8);
    // A leading '|' is not part of the archive's name and is dropped; a name that comes up twice
    // is added once.
    for (int i = 1; i < n; ++i)
        a.AddArchive(archives[i][0] == '|' ? archives[i] + 1 : archives[i]);
}

} // namespace arenawrite
