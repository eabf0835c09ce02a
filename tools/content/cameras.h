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

inline constexpr const char* kTransitionArchive = "ugi/trans.viv";

// The replay transitions' archive: for each transition with a model a big
// file "<model>.viv" of its wipe model "<model>.o" (the screen cut into
// pieces, one skin drawn from the texture slot "TRAN", the snapshot), its
// skeleton "<model>_sk.o" (a root and a bone a piece) and its animation bank
// "<model>_an.o" (the animation "wipe": 12 frames that carry every piece off
// the screen).
// The logo wipes' members also hold the plate's texture file "plgot.fsh"
// (its image "PLGO"), and their models three more skins on the first piece:
// "Home", "Away" and "Plate" from the texture slots "HOME", "AWAY" and
// "PLGO".
std::vector<std::uint8_t> BuildTransitionArchive();
inline constexpr const char* kTransitionPlate = "plgot.fsh";

// A club's logo for the transitions, "trspot_<club, three digits>.fsh": one
// image (the game names it "HOME" or "AWAY" by the side), a disc in the
// club's colours with its number.
std::string TeamLogoName(int team);
std::vector<std::uint8_t> BuildTeamLogo(int team);

} // namespace content
