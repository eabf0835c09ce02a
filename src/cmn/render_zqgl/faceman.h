// Face models: every player and the five other people with a face get a
// small skinned head with its texture, taken from the face archive by the
// render actor's face number. Missing numbers fall back to a stock face of
// the actor's group, then to the default face; people with one face share
// one read of its member (copies of the unpacked blocks).
#pragma once

#include "cmn/render_zqgl/chrfileman.h"

#include <cstdint>

class CTextureFile;
class CRenderActor;

// The three unpacked blocks of one face member, with their sizes.
struct FaceEntryData {
    std::uint8_t* ord = nullptr;
    std::uint8_t* orl = nullptr;
    std::uint8_t* fsh = nullptr;
    std::uint32_t ordSize = 0, orlSize = 0, fshSize = 0;
};

// Checks that the member holds exactly the three parts (".ord", ".orl",
// ".fsh" in their names), each passing the pack checks, and unpacks them
// (ord and fsh with flags, orl as a temporary block). False with every
// output null when the member is damaged.
bool FACE_UnpackFaceArchive(const void* member, std::uint32_t size, FaceEntryData* out,
                            std::uint32_t flags);
// New blocks of the same sizes holding the blocks of from.
void FACE_CopyFaceEntry(const FaceEntryData& from, FaceEntryData* to);
void FACE_FreeFaceEntry(FaceEntryData* entry);

// The face number a slot asks for: the render actor's description value
// (the actors carry no face number of their own yet).
std::int32_t FACE_ActorFaceNumber(const CRenderActor* actor);
// The stock face of number h for the actor's group (0..3) and kind: lo +
// (h rem (hi - lo + 1)); the remainder keeps h's sign.
std::int32_t FACE_StockFace(std::int32_t h, int group, bool goalie);

class FaceManager : public CHRFileManager {
public:
    static constexpr int kSlots = 45; // 0-39 the players, 40-44 render actors 40-44
    static constexpr int kDefaultFace = 5004;
    static constexpr const char* kArchive = "gamedata/face2004.viv";

    FaceManager() = default;
    ~FaceManager() override;

    // The faces of the render actors; the number built.
    int Load() override;
    CTextureFile* GetTextureFile(int i) override;
    // The slot's skin, the same object on every call.
    CRenderObjFastModel* CreateObject(int i) override;
    void ReleaseTextures() override;
    void ReleaseModels() override;
    const char* GetName() const override { return "FaceManager"; }

    // The face number slot i ended with (after the stock fallback).
    std::int32_t GetFaceNumber(int i) const { return i >= 0 && i < kSlots ? numbers_[i] : 0; }
    CRenderFastModel* GetModel(int i) const { return i >= 0 && i < kSlots ? models_[i] : nullptr; }
    // Of the last load: face members read, and whether the spare default was.
    int GetMemberReads() const { return memberReads_; }
    bool UsedSpare() const { return usedSpare_; }

private:
    void Build(int slot, FaceEntryData& data);

    CRenderFastModel* models_[kSlots] = {};
    RenderSkin* skins_[kSlots] = {};
    CTextureFile* textures_[kSlots] = {};
    CTextureFile* common_ = nullptr;
    std::int32_t numbers_[kSlots] = {};
    int memberReads_ = 0;
    bool usedSpare_ = false;
};
