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

// A bone of the player skeleton at rest: its name and model position
// (quarter inches; x to the player's left, y up, z forward); a bone's index
// is its place in the list.
struct SkinBone {
    std::string name;
    float at[3];
};
// The player skeleton's bones as the content's skeleton table gives them.
const std::vector<SkinBone>& DefaultPlayerBones();
// A skeleton file "player" of those bones, bone for bone, every one under
// the first (what tests and benchmarks load the generated bodies over).
std::vector<std::uint8_t> FlatPlayerSkeletonFile();

// Model index of the player-model table: the parts, their texture slots and
// the figure's proportions (detail 2 most, 0 least tessellated). The bodies
// (and their shadow and reflection bodies) are skins over `bones`: a capsule
// a limb, the torso's number panels ("DGT1", "DGT2") and sleeves on their
// bones; the rigid parts sit in the rest pose at the bone they ride on.
rmwrite::ModelWriter PlayerModel(int index,
                                 const std::vector<SkinBone>& bones = DefaultPlayerBones());
// How many figures draw the model (each render object takes one variation).
int PlayerModelVariations(int index);

// The player archive: "<name>.ord" and "<name>.orl" of every model of the
// table; names listed in `leaveOut` are not written.
std::vector<std::uint8_t>
BuildPlayersArchive(const std::vector<std::string>& leaveOut = {},
                    const std::vector<SkinBone>& bones = DefaultPlayerBones());

// A face's bone block: the face figure's parent bones ("upback", "neck",
// "head" of the player skeleton) come first, then the face skeleton's seven
// ("root", "jaw", "lip", "lBrow", "rBrow", "lLid", "rLid").
constexpr int kFaceParentBones = 3;
constexpr int kFaceBones = kFaceParentBones + 7;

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

namespace charwrite {

// The one player mask the content writes (the default face's number).
constexpr int kPlayerMask = 5004;

// A texture file of square textures, each one colour (bytes from the
// lowest: blue, green, red, alpha), `size` pixels a side.
std::vector<std::uint8_t>
ColourTextures(const std::vector<std::pair<std::string, std::uint32_t>>& textures, int size);
// The letter glyphs a letters file holds: "PNMA".."PNMZ", "PNM1".."PNM4".
const std::vector<std::string>& LetterGlyphs();
// The jersey colours of a uniform number (two distinct colours a team).
std::uint32_t JerseyColour(int uniform);
// "uni%04d.viv": the uniform, gloves and letters files of one uniform.
std::vector<std::uint8_t> UniformArchive(int uniform);
// "common.viv": skates, sticks, the common player textures and the logos
// of the given custom-team numbers.
std::vector<std::uint8_t> CommonArchive(const std::vector<int>& logos);
// "gamedata/jerseys.viv": common.viv and the uniform archives.
std::vector<std::uint8_t> BuildJerseysArchive(const std::vector<int>& uniforms,
                                              const std::vector<int>& logos);
// "gamedata/masks.viv": "TMSK%04d" per art number (with 0000 and 9999) and
// "PMSK%04d" per player mask.
std::vector<std::uint8_t> BuildMasksArchive(const std::vector<int>& arts,
                                            const std::vector<int>& playerMasks);
// "gamedata/actor.viv": the eight officials' models over the player figure
// and their textures ("coach00".."coach06", "referee", "trainer").
std::vector<std::uint8_t>
BuildActorArchive(const std::vector<SkinBone>& bones = DefaultPlayerBones());
// "gamedata/NIScrowd.o": the crowd figure, packed.
std::vector<std::uint8_t> BuildCrowdFigure();

// The front-end preview's animations over a skeleton of `bones` bones: the
// bank "fe/play_an.o" and its name list "fe/play_an.map", entries in list
// order (a standing turn "PSKP04_ASTAND", then "PSKP04_F2180RFP2", "PSKP04_TRANSP_T3" and
// "PSKP04_TRANSP_T4"), each a turn of the figure about its first bone.
std::vector<std::string> PreviewAnimationNames();
std::vector<std::uint8_t> BuildPreviewBank(int bones);
// "fe/CP_Art.viv": the player-creation items, numbers 0..5 each: visors
// "visr%04d.fsh" (texture "EMAP"), skater sticks "stickply%04d.fsh" and
// goalie sticks "stickgol%04d.fsh" ("STCK"), skates "skate%04d.fsh" ("SKAT").
std::vector<std::uint8_t> BuildCreatePlayerArt();
// "fe/CP_Back.fsh": the player-creation preview's backdrop, one texture
// "BACK" of CreatePlayerBackdropSize: a dark arena behind boards and ice. Each
// row is one colour (so a figure drawn over it shows as pixels unlike their
// row's edge); CreatePlayerBackdropRow gives row y's colour (0xAARRGGBB).
constexpr int kCreatePlayerBackdropWidth = 32, kCreatePlayerBackdropHeight = 128;
std::uint32_t CreatePlayerBackdropRow(int y);
std::vector<std::uint8_t> BuildCreatePlayerBackdrop();
// "playeranims.txt" of "db/tuning.viv": the preview's animation script.
std::string PreviewAnimationScript();

} // namespace charwrite
