// The character generator: the player models of "gamedata/players.viv" built
// from capsules and boxes over the model writer, and the face members of
// "gamedata/face2004.viv" (section "Characters" of docs/content-format.md).
#pragma once

#include "rmwrite/modelwrite.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace charwrite {

// Model index of the player-model table: the parts, their texture slots and
// the figure's proportions (detail 0 most, 2 least tessellated).
rmwrite::ModelWriter PlayerModel(int index);
// How many figures draw the model (each render object takes one variation).
int PlayerModelVariations(int index);

// The player archive: "<name>.ord" and "<name>.orl" of every model of the
// table; names listed in `leaveOut` are not written.
std::vector<std::uint8_t> BuildPlayersArchive(const std::vector<std::string>& leaveOut = {});

// The three members of face `number`, each packed: "FACE%04d.ord",
// "FACE%04d.orl" and "FACE%04d.fsh".
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> FaceParts(int number);
// A face member: an archive of the given parts (FaceParts for a sound one).
std::vector<std::uint8_t>
FaceMember(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& parts);

// The face archive: "FACE%04d.viv" members in the order added, then
// "FACECMN.fsh".
class FaceArchiveWriter {
public:
    FaceArchiveWriter& AddFace(int number);
    FaceArchiveWriter& AddMember(const std::string& name, const std::vector<std::uint8_t>& bytes);
    std::vector<std::uint8_t> Build() const;

private:
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> members_;
};

// The stock faces the content writes: the default 5004 and a few of each
// stock range; every other number falls back.
const std::vector<int>& StockFaces();
std::vector<std::uint8_t> BuildFaceArchive();

} // namespace charwrite
