/*
 * Lays out a bundle's name map as little-endian bytes, and stores whichever of its three images
 * are present in an archive under one shared base name.
 */
#include "scriptwrite/bundlewrite.h"

#include "vivwrite/archive_writer.h"

#include <cstdio>
#include <cstring>

namespace scriptwrite {

Bytes WriteBundleMap(const std::vector<std::pair<std::uint32_t, std::string>>& entries) {
    Bytes b;
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(std::uint8_t(v >> (8 * i)));
    };
    u32(std::uint32_t(entries.size()));
    for (const auto& [id, name] : entries) {
        u32(id);
        char field[36] = {};
        // The buffer starts zeroed and its last byte is held back, so a name over 35 characters is
        // cut and the field still ends in a zero.
        std::strncpy(field, name.c_str(), sizeof field - 1);
        b.insert(b.end(), field, field + sizeof field);
    }
    return b;
}

std::string BundleName(std::uint32_t id) {
    char name[16];
    std::snprintf(name, sizeof name, "%08u", id);
    return name;
}

void AddBundle(vivwrite::ArchiveWriter& archive, const BundleSpec& bundle) {
    const std::string base = BundleName(bundle.id);
    if (bundle.object)
        archive.add(base + ".o", *bundle.object);
    if (bundle.script)
        archive.add(base + ".abk", *bundle.script);
    if (bundle.map)
        archive.add(base + ".map", *bundle.map);
}

} // namespace scriptwrite
