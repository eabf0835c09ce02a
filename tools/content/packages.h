// The overlay packages from their texts: the committed "<stem>.json" of each
// package in the data folder is the one description of it, read by the
// content tool into "ugi/overlay.viv" and by tests that need to know what a
// package holds.
#pragma once

#include "fngwrite/fngwrite.h"

#include <cstdint>
#include <string>
#include <vector>

namespace content {

// The data folder of the source checkout (set by the build).
std::string DefaultDataDir();

// The folder of the data folder that holds the front-end packages' texts
// ("<package stem>.json" each).
inline constexpr const char* kPackageFolder = "overlays";
// DefaultDataDir() + "/" + kPackageFolder.
std::string DefaultPackageDir();

// The overlay packages by file name, in the archive's order: the seven the
// match keeps loaded (kOverlayPermanentPackages), then those loaded on first
// use.
extern const char* const* const kOverlayPackageFiles;
extern const int kOverlayPackageCount;

// The description of package `file` ("Clock.fng") read from "<stem>.json"
// in `packageDir`; false with a message naming the file, the object and the
// script when it cannot be read, is refused or describes another file.
bool ReadPackage(const std::string& packageDir, const std::string& file,
                 fngwrite::PackageWriter* out, std::string* error);
// The same, built into the package's bytes.
bool BuildPackage(const std::string& packageDir, const std::string& file,
                  std::vector<std::uint8_t>* bytes, std::string* error);
// The archive of every overlay package, each member packed.
bool BuildPackageArchive(const std::string& packageDir, std::vector<std::uint8_t>* bytes,
                         std::string* error);

} // namespace content
