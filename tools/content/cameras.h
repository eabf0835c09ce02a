// The presentation camera's archive ("gamedata/TASMOR.VIV"): the general
// natives' and the camera library's declarations and the preset graphs,
// compiled with the behaviour compiler from the texts in data/cameras.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace content {

inline constexpr const char* kCameraArchive = "gamedata/TASMOR.VIV";

// The archive's bytes from the texts in `folder`; false with a message naming
// the text and line when one is wrong or missing.
bool BuildCameraArchive(const std::filesystem::path& folder, std::vector<std::uint8_t>* archive,
                        std::string* error);

} // namespace content
