// Writer of script bundles and the scripts archive ("scripts.viv"): a bundle
// is up to three members named by its eight-digit id, "%s.o" (an object with
// an animation bank, written by animwrite and elfwrite), "%s.abk" (one
// animation-script record, WriteScript) and "%s.map" (the names of its
// animations, WriteBundleMap).
#pragma once

#include "scriptwrite/scriptwrite.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vivwrite {
class ArchiveWriter;
}

namespace scriptwrite {

// u32 count, then per entry a u32 animation id and a 36-byte name.
Bytes WriteBundleMap(const std::vector<std::pair<std::uint32_t, std::string>>& entries);

// The eight-digit member base of a bundle id.
std::string BundleName(std::uint32_t id);

struct BundleSpec {
    std::uint32_t id = 0;
    std::optional<Bytes> object; // "%s.o"
    std::optional<Bytes> script; // "%s.abk"
    std::optional<Bytes> map;    // "%s.map"
};

// Adds the bundle's present members to the archive.
void AddBundle(vivwrite::ArchiveWriter& archive, const BundleSpec& bundle);

} // namespace scriptwrite
