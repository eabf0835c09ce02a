// The player-creation preview: the player being edited as an animated 3D
// figure. One preview at a time owns a skater and a goalie actor (one shown),
// loads the page's uniform, face and item textures in the background as the
// page changes them (the old ones stay on the model until a load finishes),
// plays the front-end animations in a random order and draws the shown actor
// with its shadow. The page's automation object creates it, forwards each
// property to a setter and calls Update once a frame; the front end's drawing
// draws it where a page places the preview object.
#pragma once

#include "cmn/fesystem/feactormanager.h"
#include "cmn/fesystem/feanimmanager.h"
#include "cmn/fesystem/feasyncloader.h"
#include "lib/cmn/render_zqgl/render_scene.h"
#include "lib/platform/math/matrix.h"

#include <cstdint>

class CAsyncFileLoader;
class CPlayerUniform;
class CTextureFile;
class CTextureLibrary;
class PlayerFileManager;

class FEPlayerManager : public CFEAnimScriptManager {
public:
    static constexpr int kLoaderSlots = 11;
    static constexpr int kItems = 9;
    static constexpr int kNameLength = 20;
    // Application messages the animation events post.
    static constexpr std::uint32_t kFadeInMessage = 36, kFadeOutMessage = 37;

    // The program's asynchronous loader the previews load through (set at
    // start; null: previews load nothing in the background).
    static void SetFileLoader(CAsyncFileLoader* files);
    // Replaces any preview: mode 1 the skater's models, 2 the goalie's, any
    // other both. The page makes it with mode 3.
    static FEPlayerManager* Create(int mode);
    static FEPlayerManager* Get();
    static void Destroy();

    // Draws the preview of Get() for a front-end object whose resource
    // handle is set (0: none).
    static void Render(std::uintptr_t preview);
    // Previews asked to draw since start (diagnostics, tests).
    static std::uint32_t RenderCount();

    // Setters: each stores the value and reacts only when it changed.
    void SetTeam(int team);
    void SetFace(int face);
    void SetItem(int type, int value);
    void SetName(const char* name);
    void SetJerseyNumber(int number);
    void SetCaptain(int flag);
    void SetAssistant(int flag);
    void SetPosition(int position);
    void SetStickHand(int flag);
    void SetAnimation(int index);
    void SetScale(float scale);
    void SetWeight(int weight);
    void SetHeight(int height);
    void SetHelmet(int helmet);
    void SetSkate(int value);
    void SetStick(int value);
    void SetVisor(int flag);
    void SetGoalieMaskStyle(int flag);
    void SetSprayFloor(float height);
    // Where the page shows the preview: the figure's frame before its scale.
    void SetPlacement(const CFMatrix4& placement);

    // Once a frame, dt in seconds: finished loads, the script, the drawn
    // parts and their places.
    void Update(float dt);
    // Draws the shown actor and its shadow.
    void Render();

    void OnEvent(std::uint32_t hash) override;

    // What the page and tests read.
    bool IsLoading() const { return anyPending_; }
    bool IsSkaterShown() const { return skaterShown_; }
    FEActor* ShownActor() { return skaterShown_ ? &skater_ : &goalie_; }
    FEActor* Actor(bool goalie) { return goalie ? &goalie_ : &skater_; }
    int Team() const { return team_; }
    int FaceNumber() const { return face_; }
    const char* Name() const { return name_; }
    // Loads started through the background loader since creation.
    int LoadsStarted() const { return loadsStarted_; }
    CTextureLibrary* UniformLibrary() const { return uniformLibrary_; }
    const CFMatrix4& ActorTransform() const { return transform_; }

private:
    explicit FEPlayerManager(int mode);
    ~FEPlayerManager() override;
    FEPlayerManager(const FEPlayerManager&) = delete;
    FEPlayerManager& operator=(const FEPlayerManager&) = delete;

    struct Item {
        CTextureFile* file = nullptr;
        int value = -1;
        bool loading = false;
    };

    void SetUp();
    void TearDown();
    void BuildParts(FEActor& actor, bool goalie);
    void ReleaseParts(FEActor& actor);
    void Assemble(FEActor& actor, bool goalie);
    void PlaceParts(FEActor& actor, bool goalie);
    void StartLoad(int slot, const char* path);
    void CompleteLoads();
    void CompleteUniform();
    void CompleteItem(int type);
    void BindLibraries();
    void RedoJersey();
    void RestartActors();
    void ApplyBodyScale();

    int mode_ = 3;
    bool ready_ = false;
    int animation_ = 0;
    float scale_ = 1.0f;
    int team_ = 999;
    int face_ = 5004;
    char name_[kNameLength + 1] = {};
    int jersey_ = 0;
    int captain_ = 0, assistant_ = 0;
    int stickHand_ = 1;
    bool skaterShown_ = true;
    int visor_ = 1;
    int maskStyle_ = 0;
    int weight_ = 180, height_ = 68;
    int helmet_ = -1;
    bool anyPending_ = false, uniformPending_ = false, facePending_ = false;
    int loadsStarted_ = 0;
    float sprayFloor_ = 0;

    FEActor skater_, goalie_;
    CRenderObjGroup drawGroup_;
    CFMatrix4 placement_;
    CFMatrix4 transform_;
    FEPlayerAsyncLoader loader_;
    PlayerFileManager* files_ = nullptr;
    CPlayerUniform* uniform_ = nullptr;
    CTextureFile* uniformFile_ = nullptr;
    CTextureFile* glovesFile_ = nullptr;
    CTextureFile* lettersFile_ = nullptr;
    CTextureFile* skateFile_ = nullptr;
    CTextureFile* sticksFile_ = nullptr;
    CTextureFile* commonFile_ = nullptr;
    CTextureFile* maskFile_ = nullptr;
    Item items_[kItems];
    CTextureLibrary* uniformLibrary_ = nullptr;
    CTextureLibrary* commonLibrary_ = nullptr;
    CTextureLibrary* maskLibrary_ = nullptr;
    std::int32_t archives_[4] = {};
    bool archiveOpen_[4] = {};
    bool envPushed_ = false;
};
