// Player uniforms: both teams' jersey, glove and letter textures, the common
// skate, stick and hand textures and the helmets and goalie masks, gathered
// per player into a texture library that the player's models bind by
// four-character name; and each player's name drawn onto a name plate, one
// letter texture a cell.
#pragma once

#include "cmn/render_zqgl/chrfileman.h"

#include <cstdint>

class CTexture;
class CTextureFile;
class CTextureLibrary;

// The two teams' numbers for the uniform files (see SETUP_GetUniformNumbers).
struct UniformTeamTextures {
    CTextureFile* uniform = nullptr;
    CTextureFile* gloves = nullptr;
    CTextureFile* letters = nullptr;
    CTextureFile* spare = nullptr; // never set
};

// A texture file over a loaded block (a heap block it then owns); null, the
// block freed, when there is none or the file refuses it.
CTextureFile* UNIFORM_TextureFile(void* data, std::uint32_t size);
// The glyph a name character is drawn with: the folding table's letter, else
// the character with a-z upper-cased. Names are cp1252 bytes (the table also
// holds the cp437 codes of A-ring, A-, O- and U-umlaut).
char UNIFORM_FoldGlyph(unsigned char c);
// Copies letter into target at the target's rectangle origin plus (w fx, h fy),
// truncated toward zero.
void UNIFORM_DrawLetter(CTexture* target, CTexture* letter, float fx, float fy);
// The four mask files from "gamedata/masks.viv": "PMSK%04d" of the player
// number when the archive holds it, else "TMSK%04d" of the side number; a
// number outside 0..9999 names no player mask, and a side number outside it
// takes 9999. Loaded in name order, stored by entry.
void UNIFORM_LoadGoalieMasks(const std::int32_t players[4], const std::int32_t sides[4],
                             CTextureFile* out[4]);

class CPlayerUniform {
public:
    static constexpr int kSlots = 5;
    CPlayerUniform();
    ~CPlayerUniform();
    CPlayerUniform(const CPlayerUniform&) = delete;
    CPlayerUniform& operator=(const CPlayerUniform&) = delete;

    // Team files into slots 0 and 1, the plate drawn from letters into single
    // slot 0.
    void SetupName(const UniformTeamTextures& team, const char* name);
    void SetupNameFromActor(const UniformTeamTextures& team, int actor);

    CTextureLibrary* library = nullptr;
    CTexture* namePlate = nullptr; // owned
};

class PlayerUniformManager : public CHRFileManager {
public:
    static constexpr int kPlayers = 40;
    static constexpr const char* kArchive = "gamedata/jerseys.viv";
    static constexpr const char* kMaskArchive = "gamedata/masks.viv";

    PlayerUniformManager() = default;
    ~PlayerUniformManager() override;

    int Load() override;
    void ReleaseTextures() override;
    const char* GetName() const override { return "PlayerUniformManager"; }
    // The common files from the open jersey archive's "common.viv".
    static void LoadCommonTextures(CTextureFile** skate, CTextureFile** sticks,
                                   CTextureFile** common);

    CPlayerUniform* GetUniform(int i) const {
        return uniforms_ != nullptr && i >= 0 && i < kPlayers ? &uniforms_[i] : nullptr;
    }
    const UniformTeamTextures& GetTeam(int side) const { return teams_[side != 0 ? 1 : 0]; }
    CTextureFile* GetMask(int i) const { return i >= 0 && i < 4 ? masks_[i] : nullptr; }
    CTextureFile* GetCommon() const { return common_; }

private:
    CPlayerUniform* uniforms_ = nullptr;
    UniformTeamTextures teams_[2];
    CTextureFile* masks_[4] = {};
    CTextureFile* skate_ = nullptr;
    CTextureFile* sticks_ = nullptr;
    CTextureFile* common_ = nullptr;
    bool envPushed_ = false;
};
