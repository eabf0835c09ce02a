/*
 * Runs the front-end player preview as a single instance holding a skater and a goalie, of which
 * one is shown. Setters compare with the stored value, then either start a background load or
 * rebind, rescale or restart at once. Update finishes loads, moves the shown actor's clock, feeds
 * its frame to the animation script, and rebuilds the draw group from the parts chosen by the
 * current options; Render poses that actor and draws the group. The file loader must be set before
 * Create, because the instance takes it in its constructor.
 */
#include "cmn/fesystem/feplayermanager.h"

#include "cmn/render_zqgl/chrfileman.h"
#include "cmn/render_zqgl/playerlight.h"
#include "cmn/render_zqgl/playerobj.h"
#include "cmn/render_zqgl/skeleton/zrvskel.h"
#include "cmn/render_zqgl/spray.h"
#include "cmn/render_zqgl/uniforms.h"
#include "cmn/shell/appmsgqueue.h"
#include "lib/anim/skeleton.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/platform/core/print.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/pack.h"
#include "lib/platform/files/viv.h"
#include "lib/platform/math/numeric.h"
#include "lib/platform/memory/arena.h"
#include "lib/platform/memory/mem.h"
#include "lib/platform/text/fehash.h"
#include "lib/zqgl/matrix_ops.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

constexpr int kArchivePriority = 100;
constexpr std::uint32_t kArchiveFlags = 0x500;
constexpr std::uint32_t kBlockFlags = 1282;
// These two slots belong to the face and the uniform; the typed items use slots 2 to 10, so no two
// kinds of load cancel each other.
constexpr int kFaceSlot = 0, kUniformSlot = 1;
constexpr int kDefaultFace = 5004;
// Where the figure's feet stand in the view: the eye looks down -z.
constexpr float kStandX = 0, kStandY = -140, kStandZ = -700;

// The order matters: the item table stores these indices, and the setters and completion code name
// archives 0, 1 and 2 directly.
const char* const kArchives[4] = {"gamedata/masks.viv", "gamedata/jerseys.viv",
                                  "gamedata/face2004.viv", "fe/CP_Art.viv"};

// The typed items: archive, file prefix, loader slot, the value's multiplier
// and offset, and the front-end part slots of each actor the first texture
// binds to (-1 ends).
struct ItemType {
    int archive;
    const char* prefix;
    int slot;
    // File number = value * times + plus. Type 0 with value 12 gives 120, so "uni0120.fsh"; type 1
    // with value 3 gives 2, so "visr0002.fsh".
    int times, plus;
    bool goalie;
    // Binding runs until the -1, so each row needs one; the longest row has four part slots and
    // fills the array.
    int parts[5];
};
// A row's position is the type number SetItem takes, and it also indexes items_.
constexpr ItemType kItemTypes[FEPlayerManager::kItems] = {
    {1, "uni", 2, 10, 0, false, {1, 2, -1}},  {3, "visr", 3, 1, -1, false, {3, -1}},
    {1, "glov", 4, 10, 0, false, {6, 7, -1}}, {3, "stickply", 5, 1, 0, false, {4, 5, -1}},
    {3, "skate", 6, 1, 0, false, {0, -1}},    {0, "tmsk", 7, 1, 0, true, {1, 2, -1}},
    {3, "XXXX", 8, 1, 0, false, {-1}},        {1, "uni", 9, 10, 0, true, {8, 10, 9, 11, -1}},
    {3, "stickgol", 10, 1, 0, true, {4, -1}},
};

// Player-model numbers of the front-end tables (-1 none); slot 12 is the
// face, 13 the shadow, 14 the reflection over the named body.
constexpr int kSkaterModels[kFEActorParts] = {2,  17, -1, 19, 22, 23, 20, 21,
                                              -1, -1, -1, -1, -1, 3,  4};
// A -1 leaves that entry of the actor's parts null. Slot 12 is -1 in both tables, so no face part
// is built.
constexpr int kGoalieModels[kFEActorParts] = {7,  26, 27, 28, 38, 37, -1, -1,
                                              33, 34, 35, 36, -1, 8,  9};

// The bones the rigid parts ride on, by front-end slot.
const char* PartBone(int slot, bool goalie) {
    // A null return means the slot has no bone to ride, and PlaceParts then leaves that part's
    // transform alone. The goalie's hand parts are split 8 and 10 on the left, 9 and 11 on the
    // right, which Assemble depends on.
    if (slot >= 1 && slot <= 3)
        return "head";
    if (slot == 4 || slot == 5)
        return "stick_rot";
    if (!goalie)
        return slot == 6 ? "lHand" : slot == 7 ? "rHand" : nullptr;
    if (slot == 8 || slot == 10)
        return "lHand";
    if (slot == 9 || slot == 11)
        return "rHand";
    return nullptr;
}

FEPlayerManager* s_preview = nullptr;
CAsyncFileLoader* s_files = nullptr;
// Counts calls with a nonzero handle, even when no preview exists, and is not reset by Create or
// Destroy.
std::uint32_t s_renders = 0;

CRenderObjFastModel* AsModel(CRenderObj* object) {
    // The IsModel test guards the static cast; null and other kinds of object both come back as
    // null, so callers need one check.
    return object != nullptr && object->IsModel() ? static_cast<CRenderObjFastModel*>(object)
                                                  : nullptr;
}

template <class T> void Drop(T*& p) {
    // Clearing the pointer lets the same member be dropped again, as CompleteUniform and TearDown
    // both do.
    delete p;
    p = nullptr;
}

// A member of an archive image in a block of its own, unpacked.
void* UnpackMember(const void* image, std::uint32_t size, int index, std::uint32_t* out) {
    std::uint32_t offset = 0, length = 0;
    *out = 0;
    // The offset is compared with the size first, so size - offset cannot wrap. With a size of
    // 1000 and an offset of 900, a length of 150 is refused because only 100 bytes remain.
    if (!VIV_find(image, size, nullptr, index, &offset, &length) || offset == 0 || offset > size ||
        length > size - offset)
        return nullptr;
    const auto* data = static_cast<const std::uint8_t*>(image) + offset;
    const std::uint32_t unpacked = PACK_unpackedsize(data, length);
    const std::uint32_t bytes = unpacked ? unpacked : length;
    // The member gets its own block, so it outlives the archive image, which the caller frees
    // afterwards.
    void* block = MEM_alloc("FEPlayerAsyncLoader", bytes ? bytes : 1, kBlockFlags);
    if (block == nullptr)
        return nullptr;
    if (!unpacked) {
        std::memcpy(block, data, length);
    } else if (PACK_unpack(data, length, block, bytes) != bytes) {
        MEM_freebuffer(block);
        return nullptr;
    }
    *out = bytes;
    return block;
}

void BindLibrary(CTextureLibrary* library, CRenderObj* part) {
    if (CRenderObjFastModel* m = AsModel(part); m != nullptr && library != nullptr)
        library->ForEach(m, CTextureLibrary::ApplyTextureToModel,
                         CTextureLibrary::ApplyFileToModel);
}

} // namespace

void FEPlayerManager::SetFileLoader(CAsyncFileLoader* files) {
    s_files = files;
}

FEPlayerManager* FEPlayerManager::Create(int mode) {
    // The old preview must be gone before the new one sets up: both use the same global spray,
    // skeletons and shader constant, and a later teardown would release what the new one had just
    // created.
    Destroy();
    s_preview = new (std::nothrow) FEPlayerManager(mode);
    // Set-up runs after s_preview is assigned, so Get already returns the instance while its
    // resources are loading.
    if (s_preview != nullptr)
        s_preview->SetUp();
    return s_preview;
}

FEPlayerManager* FEPlayerManager::Get() {
    return s_preview;
}

void FEPlayerManager::Destroy() {
    delete s_preview;
    s_preview = nullptr;
}

void FEPlayerManager::Render(std::uintptr_t preview) {
    // The handle only tells whether to draw; the instance drawn is always the current one.
    if (!preview)
        return;
    ++s_renders;
    if (s_preview != nullptr)
        s_preview->Render();
}

std::uint32_t FEPlayerManager::RenderCount() {
    return s_renders;
}

FEPlayerManager::FEPlayerManager(int mode)
    : CFEAnimScriptManager("db/tuning.viv", "playeranims.txt", FEANIM_PreviewList(),
                           kPreviewAnimations),
      mode_(mode), loader_(s_files, kLoaderSlots) {
    // The front end draws the preview in its view port's perspective
    // without a camera: the figure stands in front of the eye.
    placement_.Identity();
    // Row 3 holds the translation, the convention that the matrix products below and the shadow's
    // position also follow.
    placement_.m[3][0] = kStandX;
    placement_.m[3][1] = kStandY;
    placement_.m[3][2] = kStandZ;
    transform_.Identity();
    autoPlay = true;
}

FEPlayerManager::~FEPlayerManager() {
    TearDown();
}

void FEPlayerManager::SetUp() {
    // The irradiance tuning's rigs fill the global slots the parts light by.
    {
        PlayerLightRigs rigs;
        PLAYERLIGHT_Setup();
    }
    SHADOW_LoadSettings();
    InitZRVSkeletons(nullptr);
    SPRAY_Create(2);
    // Each archive's success is remembered separately, so teardown closes only those that opened
    // and later lookups can skip a missing one.
    for (int a = 0; a < 4; ++a)
        archiveOpen_[a] =
            FILELOC_openbigfile(kArchives[a], kArchiveFlags, kArchivePriority, &archives_[a]);

    PlayerUniformManager::LoadCommonTextures(&skateFile_, &sticksFile_, &commonFile_);
    if (commonFile_ != nullptr) {
        commonFile_->CreateTextures(true);
        // Models linked from here on bind their environment map to it.
        CTexture* emap = commonFile_->FindTexture("EMAP");
        // Only a texture inside the arena has an address that can be pushed as a constant.
        // envPushed_ records the push so that TearDown pops exactly once.
        if (emap != nullptr && ARENA_contains(emap)) {
            CRender::PushShaderConstant(kConstSpecTexture, ARENA_toaddr(emap));
            envPushed_ = true;
        }
    }
    for (CTextureFile* f : {skateFile_, sticksFile_})
        if (f != nullptr)
            f->CreateTextures(true);
    commonLibrary_ = new CTextureLibrary(3, 0);
    commonLibrary_->SetTextureFile(0, skateFile_, false);
    commonLibrary_->SetTextureFile(1, sticksFile_, false);
    commonLibrary_->SetTextureFile(2, commonFile_, false);

    // Mode 1 loads the skater's models, mode 2 the goalie's, and other values both. Both actors
    // are still set up below, whatever the mode.
    const std::uint32_t mask = mode_ == 1   ? kPlayerGroupSkater
                               : mode_ == 2 ? kPlayerGroupGoalie
                                            : kPlayerGroupSkater | kPlayerGroupGoalie;
    files_ = new PlayerFileManager;
    files_->AddFiles(mask);
    files_->Load(mask);

    for (FEActor* a : {&skater_, &goalie_}) {
        FEACTOR_Load(a, "gamedata/skel", "gamedata/faceskel", "fe/play_an", "fe/play_an");
        a->group.lightingMode = CRender::QueryCapability(9) ? 1 : 2;
    }
    // The skins are created over actor.body, so the actors must be loaded before their parts are
    // built.
    BuildParts(skater_, false);
    BuildParts(goalie_, true);
    uniform_ = new CPlayerUniform;
    BindLibraries();
    actor = ShownActor();
    // This must come before the restart, which returns at once while the preview is not ready.
    ready_ = true;
    RestartActors();
}

void FEPlayerManager::TearDown() {
    // The draw group refers to the shadow part and to a group inside an actor, so it is emptied
    // before either is freed.
    while (drawGroup_.first != nullptr)
        drawGroup_.Remove(drawGroup_.first);
    // Parts go before their actor, because the skins are built over the skeleton that
    // FEACTOR_Release frees.
    for (FEActor* a : {&skater_, &goalie_}) {
        ReleaseParts(*a);
        FEACTOR_Release(a);
    }
    for (int slot = 0; slot < loader_.Count(); ++slot)
        loader_.Release(slot);
    // The libraries point into the files: they go first.
    Drop(uniform_);
    // This pointer is borrowed from uniform_->library, so it is cleared and not deleted.
    uniformLibrary_ = nullptr;
    Drop(commonLibrary_);
    Drop(maskLibrary_);
    for (Item& item : items_)
        Drop(item.file);
    for (CTextureFile** f : {&uniformFile_, &glovesFile_, &lettersFile_, &skateFile_, &sticksFile_,
                             &commonFile_, &maskFile_})
        Drop(*f);
    // The pop is tied to the flag, since popping without an earlier push would unbalance the
    // constant's stack.
    if (envPushed_)
        CRender::PopShaderConstant(kConstSpecTexture);
    envPushed_ = false;
    Drop(files_);
    for (int a = 0; a < 4; ++a)
        if (archiveOpen_[a])
            FILELOC_closeviv(archives_[a], kArchivePriority);
    SPRAY_Destroy();
    SKELETON_Release();
}

void FEPlayerManager::BuildParts(FEActor& actor, bool goalie) {
    if (files_ == nullptr)
        return;
    const int* models = goalie ? kGoalieModels : kSkaterModels;
    for (int slot = 0; slot < kFEActorParts; ++slot) {
        const int index = models[slot];
        if (index < 0)
            continue;
        if (slot == 0 || slot == 13) {
            // The body and its shadow are skins over the actor's figure.
            RenderSkin* skin = files_->CreateSkin(index, 0, actor.body);
            if (auto* shadow = dynamic_cast<ShadowObject*>(skin))
                shadow->frontEnd = 1;
            actor.parts[slot] = skin;
        } else if (slot == 14) {
            // The reflection wraps a second skin of the body. That inner skin is not in the parts
            // table, so ReleaseParts has to free it through the wrapper.
            if (RenderSkin* body = files_->CreateSkin(index, 0, actor.body))
                actor.parts[slot] = CHR_New<ReflectionObject>("ReflectionObject", body);
        } else {
            actor.parts[slot] = files_->CreateObject(index);
        }
    }
    if (CRenderObjFastModel* visor = AsModel(actor.parts[3])) {
        visor->SetRenderState(2, 2);
        visor->SetRenderState(8, 0);
    }
}

void FEPlayerManager::ReleaseParts(FEActor& actor) {
    // The group and the drawn table only refer to parts, so both are emptied before the parts are
    // deleted.
    actor.group.Clear();
    std::fill(actor.drawn, actor.drawn + kPlayerSlots, nullptr);
    for (CRenderObj*& part : actor.parts) {
        if (part == nullptr)
            continue;
        // The inner skin must be freed first: once the wrapper is deleted there is no pointer left
        // to it.
        if (auto* r = dynamic_cast<ReflectionObject*>(part))
            CHR_Delete(r->inner);
        CHR_Delete(part);
        part = nullptr;
    }
}

void FEPlayerManager::Assemble(FEActor& a, bool goalie) {
    CRenderObj** d = a.drawn;
    // The table is rebuilt from nothing on each call, so a part hidden by an option cannot linger
    // from the last frame.
    std::fill(d, d + kPlayerSlots, nullptr);
    d[35] = a.parts[14];
    d[33] = a.parts[13];
    d[2] = a.parts[0];
    // Only a goalie has two styles here; a skater takes part 1 whatever the mask style is.
    d[5] = goalie && maskStyle_ ? a.parts[2] : a.parts[1];
    d[6] = visor_ ? a.parts[3] : nullptr;
    d[9] = stickHand_ ? a.parts[4] : a.parts[5];
    if (!goalie) {
        d[7] = a.parts[6];
        d[8] = a.parts[7];
    } else {
        // The hand flag swaps the sides. Set, slot 7 takes part 9 on the right hand and slot 8
        // part 10 on the left; clear, slot 7 takes part 8 on the left and slot 8 part 11 on the
        // right.
        d[7] = stickHand_ ? a.parts[9] : a.parts[8];
        d[8] = stickHand_ ? a.parts[10] : a.parts[11];
    }
    d[kSlotFace] = a.parts[12];
}

void FEPlayerManager::PlaceParts(FEActor& a, bool goalie) {
    // The body is a skin whose bones place it, so it needs only the figure's frame, and it gets
    // that even when there is no pose.
    if (CRenderObjFastModel* m = AsModel(a.parts[0]))
        m->transform = transform_;
    if (a.body == nullptr)
        return;
    const CFMatrix4* pose = a.body->GetPose(0, 0, 1);
    if (pose == nullptr)
        return;
    // A pose in the shared skin buffer is limited by the bones allocated there, and a pose
    // elsewhere by the skeleton's own count. Bones past the limit are skipped below, so no matrix
    // is read beyond the pose.
    const int available = pose == CSkeleton::GetSkinBuffer() ? CSkeleton::GetAllocatedBones()
                                                             : a.body->GetBoneCount();
    // Slots 1 to 11 are the rigid parts; 0, 13 and 14 are skins or wrap one, and 12 is the face.
    for (int slot = 1; slot < 12; ++slot) {
        CRenderObjFastModel* m = AsModel(a.parts[slot]);
        const char* bone = PartBone(slot, goalie);
        const int index = bone != nullptr ? a.body->FindBone(bone) : -1;
        if (m == nullptr || index < 0 || index >= available)
            continue;
        // Skin matrices come transposed; a rigid part rides the bone, then
        // the figure's frame.
        m->transform = pose[index];
        ZQGL::TransposeMatrix(&m->transform);
        ZQGL::MultiplyMatrix(&m->transform, &transform_);
    }
}

void FEPlayerManager::StartLoad(int slot, const char* path) {
    // Releasing first means a newer choice replaces one still loading, so an outdated file cannot
    // complete later.
    loader_.Release(slot);
    if (loader_.Start(slot, path))
        ++loadsStarted_;
}

void FEPlayerManager::SetTeam(int team) {
    if (team == team_ || team < 0 || team > 999)
        return;
    // The number is kept before the load ends because CompleteUniform builds the mask's name from
    // it. Team 12 asks for "uni0120.viv"; the limit of 999 gives 9990, which still fits four
    // digits.
    team_ = team;
    char path[96];
    std::snprintf(path, sizeof path, "%s|uni%04d.viv", kArchives[1], team * 10);
    StartLoad(kUniformSlot, path);
    // The flag is set even if the load could not start: CompleteLoads then finds the slot neither
    // ready nor busy and clears it.
    uniformPending_ = anyPending_ = true;
}

void FEPlayerManager::SetFace(int face) {
    if (face == face_)
        return;
    char member[32];
    std::snprintf(member, sizeof member, "FACE%04d.viv", face);
    std::uint32_t offset = 0, size = 0;
    bool found = face >= 0 && face <= 9999 && archiveOpen_[2];
    if (found) {
        // Only the archive's header is read here, to learn whether the member exists before a load
        // is started for it.
        void* header = FILELOC_loadbigheader(kArchives[2], 0, &size);
        found = header != nullptr && VIV_find(header, size, member, 0, &offset, &size) != nullptr;
        MEM_freebuffer(header);
    }
    // A number out of range, absent from the archive, or asked for while the archive is closed
    // becomes 5004, and face_ holds the number that is really loaded.
    face_ = found ? face : kDefaultFace;
    char path[96];
    std::snprintf(path, sizeof path, "%s|FACE%04d.viv", kArchives[2], face_);
    StartLoad(kFaceSlot, path);
    facePending_ = anyPending_ = true;
}

void FEPlayerManager::SetItem(int type, int value) {
    if (type < 0 || type >= kItems || value < 0 || value > 999)
        return;
    Item& item = items_[type];
    if (item.value == value)
        return;
    // The value is stored before the file number is checked. Type 1 with value 0 gives -1, so the
    // value is remembered but no load starts.
    item.value = value;
    const ItemType& t = kItemTypes[type];
    const int number = value * t.times + t.plus;
    if (number < 0 || number > 9999)
        return;
    char path[96];
    std::snprintf(path, sizeof path, "%s|%s%04d%s", kArchives[t.archive], t.prefix, number, ".fsh");
    StartLoad(t.slot, path);
    item.loading = anyPending_ = true;
}

void FEPlayerManager::SetName(const char* name) {
    char cut[kNameLength + 1] = {};
    // The name is cut before it is compared, so two long names that agree up to kNameLength count
    // as the same and the jersey is not redone.
    std::snprintf(cut, sizeof cut, "%s", name != nullptr ? name : "");
    if (std::strcmp(cut, name_) == 0)
        return;
    std::memcpy(name_, cut, sizeof name_);
    RedoJersey();
}

void FEPlayerManager::SetJerseyNumber(int number) {
    if (number == jersey_ || number < 0 || number > 99)
        return;
    jersey_ = number;
    RedoJersey();
}

void FEPlayerManager::SetCaptain(int flag) {
    // Flags are compared as true or false, so going from 1 to 2 is no change.
    if ((flag != 0) == (captain_ != 0))
        return;
    captain_ = flag != 0;
    RedoJersey();
}

void FEPlayerManager::SetAssistant(int flag) {
    if ((flag != 0) == (assistant_ != 0))
        return;
    assistant_ = flag != 0;
    RedoJersey();
}

void FEPlayerManager::SetPosition(int position) {
    // Position 4 is the goalie and every other value shows the skater, so moving between skater
    // positions changes nothing here.
    const bool skater = position != 4;
    if (skater == skaterShown_)
        return;
    skaterShown_ = skater;
    actor = ShownActor();
    ApplyBodyScale();
    RestartActors();
}

void FEPlayerManager::SetStickHand(int flag) {
    if ((flag != 0) == (stickHand_ != 0))
        return;
    // The flag itself takes effect in the next Update, when Assemble picks the parts for that
    // hand.
    stickHand_ = flag != 0;
    RestartActors();
}

void FEPlayerManager::SetAnimation(int index) {
    if (index == animation_)
        return;
    animation_ = index;
    RestartActors();
}

void FEPlayerManager::SetScale(float scale) {
    // Written as a negated test so that NaN is refused along with zero and negative scales.
    if (scale == scale_ || !(scale > 0))
        return;
    scale_ = scale;
    RestartActors();
}

void FEPlayerManager::SetWeight(int weight) {
    if (weight == weight_)
        return;
    weight_ = weight;
    ApplyBodyScale();
}

void FEPlayerManager::SetHeight(int height) {
    if (height == height_)
        return;
    height_ = height;
    ApplyBodyScale();
}

void FEPlayerManager::SetHelmet(int helmet) {
    if (helmet == helmet_ || helmet < 0 || helmet > 3)
        return;
    helmet_ = helmet;
    static const char* const kHelmets[4] = {"HEL1", "HEL2", "HEL3", "HELM"};
    CTexture* texture =
        uniformFile_ != nullptr ? uniformFile_->FindTexture(kHelmets[helmet]) : nullptr;
    CRenderObjFastModel* part = AsModel(skater_.parts[1]);
    if (texture == nullptr || part == nullptr)
        return;
    // Bound under the name the helmet samples, then its own again.
    texture->SetName("HELM");
    part->ApplyTexture(texture);
    texture->SetName(kHelmets[helmet]);
}

void FEPlayerManager::SetSkate(int value) {
    if (skateFile_ == nullptr || value < 0)
        return;
    if (CRenderObjFastModel* m = AsModel(skater_.parts[0]))
        m->ApplyTexture(skateFile_->GetTexture(value % 6));
}

void FEPlayerManager::SetStick(int value) {
    if (sticksFile_ == nullptr || value < 0)
        return;
    // Both stick parts get the texture, so it stays right when the stick hand changes.
    for (int slot : {4, 5})
        if (CRenderObjFastModel* m = AsModel(skater_.parts[slot]))
            m->ApplyTexture(sticksFile_->GetTexture(value % 6));
}

void FEPlayerManager::SetVisor(int flag) {
    visor_ = flag != 0;
}

void FEPlayerManager::SetGoalieMaskStyle(int flag) {
    maskStyle_ = flag != 0;
}

void FEPlayerManager::SetSprayFloor(float height) {
    sprayFloor_ = height;
    if (SprayPreset* preset = SPRAY_GetPresetRecord(SPRAY_GetPreset()))
        preset->floor = height;
}

void FEPlayerManager::SetPlacement(const CFMatrix4& placement) {
    placement_ = placement;
    // Before set-up ends the placement is only stored. Afterwards the transforms are redone at
    // once, so a Render that comes before the next Update already uses the new place.
    if (!ready_)
        return;
    ApplyBodyScale();
    PlaceParts(*ShownActor(), !skaterShown_);
    if (CRenderObjFastModel* shadow = AsModel(ShownActor()->drawn[kSlotShadow]))
        shadow->transform = transform_;
}

void FEPlayerManager::ApplyBodyScale() {
    // The girth across, the height up; the page's scale on top.
    const float up = MATH_ratingratio(height_);
    const float across = MATH_ratingscale(height_, weight_);
    // The matrix is rebuilt from identity each time, so repeated calls do not accumulate. Scaling
    // comes before placement, so the figure grows about its own origin and its standing point
    // stays put: with across 1.1, up 0.9 and scale_ 2 the axes get 2.2, 1.8 and 2.2.
    transform_.Identity();
    ZQGL::SetScaleMatrix(&transform_, across * scale_, up * scale_, across * scale_, 1);
    ZQGL::MultiplyMatrix(&transform_, &placement_);
}

void FEPlayerManager::RestartActors() {
    if (!ready_)
        return;
    for (FEActor* a : {&skater_, &goalie_})
        a->speed = 1.0f;
    actor = ShownActor();
    // Animation 0 and indices outside the list fall back to the current entry, which at first is
    // the one Read picked from the script. Only the shown actor starts playing.
    Start(animation_ > 0 && animation_ < Count() ? animation_ : Current());
}

void FEPlayerManager::OnEvent(std::uint32_t hash) {
    // The hashes are computed once, on the first event; events with other names are ignored.
    static const std::uint32_t kFadeIn = FEHashUpper("FADEIN"), kFadeOut = FEHashUpper("FADEOUT");
    CAppMessageQueue* queue = APP_GetMessageQueue();
    if (queue == nullptr)
        return;
    if (hash == kFadeIn)
        queue->Post(kFadeInMessage, false);
    else if (hash == kFadeOut)
        queue->Post(kFadeOutMessage, false);
}

void FEPlayerManager::BindLibraries() {
    for (FEActor* a : {&skater_, &goalie_})
        for (CRenderObj* part : a->parts) {
            BindLibrary(commonLibrary_, part);
            BindLibrary(uniformLibrary_, part);
        }
    // The mask library goes to the goalie's parts alone, after the common and uniform libraries.
    for (CRenderObj* part : goalie_.parts)
        BindLibrary(maskLibrary_, part);
}

void FEPlayerManager::RedoJersey() {
    // Without a uniform there is nothing to letter. The setters have already stored the name,
    // number and letters, and CompleteUniform calls this again once one is loaded.
    if (uniformLibrary_ == nullptr || uniform_ == nullptr)
        return;
    UniformTeamTextures team;
    team.uniform = uniformFile_;
    team.gloves = glovesFile_;
    team.letters = lettersFile_;
    uniform_->SetupName(team, name_);
    if (sticksFile_ != nullptr)
        uniform_->library->SetTexture(1, sticksFile_->GetTexture(0), false);
    uniform_->library->SetTextureFile(4, commonFile_, false);
    for (FEActor* a : {&skater_, &goalie_}) {
        // The table is indexed by player slot, and index 2 is where Assemble also puts the body;
        // the other two are left null.
        CRenderObj* const table[3] = {nullptr, nullptr, a->parts[0]};
        for (CRenderObj* part : a->parts)
            BindLibrary(uniformLibrary_, part);
        PLAYEROBJ_SetJerseyNumber(table, uniformFile_, jersey_);
        // The captain's letter wins when both flags are set.
        if (captain_)
            PLAYEROBJ_BindCaptainLetter(table, uniformFile_);
        else if (assistant_)
            PLAYEROBJ_BindAssistantLetter(table, uniformFile_);
    }
}

void FEPlayerManager::CompleteUniform() {
    // The previous uniform goes whatever the archive holds.
    uniformLibrary_ = nullptr;
    // The uniform and its library go before the texture files they point into.
    Drop(uniform_);
    Drop(uniformFile_);
    Drop(glovesFile_);
    Drop(lettersFile_);
    std::uint32_t size = 0;
    void* archive = loader_.Unpack(kUniformSlot, &size);
    // Unpack has made a separate block, so the slot can be emptied right away.
    loader_.Release(kUniformSlot);
    uniformPending_ = false;
    if (archive != nullptr && VIV_entrycount(archive, size) == 3) {
        CTextureFile* found[3] = {};
        static const char* const kParts[3] = {"uni", "glov", "let"};
        for (int i = 0; i < 3; ++i) {
            char name[64];
            VIV_entryname(archive, size, i, name, sizeof name);
            for (char& c : name)
                c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            // Members are recognised by lower-cased name, so their order in the archive does not
            // matter: "UNI0120.FSH" fills place 0. The first match for a kind is kept and a later
            // one is passed over.
            for (int k = 0; k < 3; ++k) {
                if (found[k] != nullptr || std::strstr(name, kParts[k]) == nullptr)
                    continue;
                // The size is read after the unpack has written it.
                std::uint32_t bytes = 0;
                void* member = UnpackMember(archive, size, i, &bytes);
                found[k] = UNIFORM_TextureFile(member, bytes);
                break;
            }
        }
        // All three files are taken or none; a partial set is dropped, which leaves uniformFile_
        // null and leads to the refusal below.
        if (found[0] != nullptr && found[1] != nullptr && found[2] != nullptr) {
            uniformFile_ = found[0];
            glovesFile_ = found[1];
            lettersFile_ = found[2];
            for (CTextureFile* f : found)
                f->CreateTextures(false);
        } else {
            for (CTextureFile*& f : found)
                Drop(f);
        }
    }
    MEM_freebuffer(archive);
    // The team's mask.
    Drop(maskLibrary_);
    Drop(maskFile_);
    char member[32];
    // The mask uses the team number as it is, not times ten as the uniform does: team 12 gives
    // "|TMSK0012.fsh".
    std::snprintf(member, sizeof member, "|TMSK%04d%s", team_, ".fsh");
    std::uint32_t maskSize = 0;
    if (archiveOpen_[0]) {
        void* mask = FILELOC_loadpack(member, kArchiveFlags, &maskSize);
        maskFile_ = UNIFORM_TextureFile(mask, maskSize);
    }
    if (maskFile_ != nullptr) {
        maskFile_->CreateTextures(false);
        maskLibrary_ = new CTextureLibrary(1, 0);
        maskLibrary_->SetTextureFile(0, maskFile_, false);
    }
    if (uniformFile_ == nullptr) {
        PRINT(PRINT_ALERT, "FEPlayerManager::Update - uniform of team %d refused\n", team_);
        return;
    }
    uniform_ = new CPlayerUniform;
    // This must be set before RedoJersey, which returns early without a library.
    uniformLibrary_ = uniform_->library;
    RedoJersey();
    BindLibraries();
}

void FEPlayerManager::CompleteItem(int type) {
    const ItemType& t = kItemTypes[type];
    Item& item = items_[type];
    std::uint32_t size = 0;
    void* data = loader_.Unpack(t.slot, &size);
    loader_.Release(t.slot);
    item.loading = false;
    CTextureFile* file = UNIFORM_TextureFile(data, size);
    // Data that is missing or damaged leaves the previous file and its textures in use.
    if (file == nullptr)
        return;
    file->CreateTextures(false);
    FEActor& a = t.goalie ? goalie_ : skater_;
    for (int k = 0; t.parts[k] >= 0; ++k)
        if (CRenderObjFastModel* m = AsModel(a.parts[t.parts[k]]))
            m->ApplyTexture(file->GetTexture(0));
    // The old file is dropped only after the parts have taken the new texture, so they are not
    // left with one from a deleted file.
    Drop(item.file);
    item.file = file;
}

void FEPlayerManager::CompleteLoads() {
    anyPending_ = false;
    // A load that failed, or found no free load slot, ends too: the old
    // textures stay.
    if (uniformPending_) {
        if (loader_.IsReady(kUniformSlot)) {
            CompleteUniform();
        } else if (!loader_.IsBusy(kUniformSlot)) {
            loader_.Release(kUniformSlot);
            uniformPending_ = false;
        }
    }
    if (facePending_ && !loader_.IsBusy(kFaceSlot)) {
        // The face model is not drawn in the preview yet: the load only ends.
        loader_.Release(kFaceSlot);
        facePending_ = false;
    }
    for (int type = 0; type < kItems; ++type) {
        Item& item = items_[type];
        if (!item.loading)
            continue;
        if (loader_.IsReady(kItemTypes[type].slot))
            CompleteItem(type);
        else if (!loader_.IsBusy(kItemTypes[type].slot)) {
            loader_.Release(kItemTypes[type].slot);
            item.loading = false;
        }
    }
    // The flag is worked out again from what is still loading, since several loads can end in one
    // call and others may go on.
    anyPending_ = uniformPending_ || facePending_;
    for (const Item& item : items_)
        anyPending_ = anyPending_ || item.loading;
}

void FEPlayerManager::Update(float dt) {
    if (!ready_)
        return;
    // Loads end first, so a texture that has just arrived is bound before this frame's parts are
    // gathered.
    CompleteLoads();
    const bool goalie = !skaterShown_;
    FEActor& a = *ShownActor();
    // The clock moves before the frame is read, so the script sees the new position and can fire
    // an event or change the animation in this same update.
    FEACTOR_Advance(&a, dt);
    CFEAnimScriptManager::Update(FEACTOR_GetFrame(&a), FEACTOR_GetLength(&a));
    Assemble(a, goalie);
    a.group.Clear();
    a.group.lightingMode = CRender::QueryCapability(9) ? 1 : 2;
    // The pass list ends at a negative slot and sets the order in which the parts are appended;
    // empty slots are skipped.
    const int* slots = PLAYEROBJ_PassSlots(2);
    for (; slots != nullptr && *slots >= 0; ++slots)
        if (a.drawn[*slots] != nullptr)
            a.group.Append(a.drawn[*slots]);
    ApplyBodyScale();
    PlaceParts(a, goalie);
    // The shadow and the group are appended anew in each update, so last frame's entries must be
    // taken out first.
    while (drawGroup_.first != nullptr)
        drawGroup_.Remove(drawGroup_.first);
    if (auto* shadow = dynamic_cast<ShadowObject*>(a.drawn[kSlotShadow])) {
        // The shadow falls in the figure's frame (the page places it; its
        // matrices go on top of this).
        shadow->transform = transform_;
        const CFMatrix4* pose = a.body != nullptr ? a.body->GetPose(0, 0, 1) : nullptr;
        // Without a pose the shadow is cast from the origin; otherwise from bone 0, whose
        // translation lies in row 3 once the matrix is transposed.
        CFVector4 at(0, 0, 0, 1);
        if (pose != nullptr) {
            CFMatrix4 bone = pose[0];
            ZQGL::TransposeMatrix(&bone);
            at = CFVector4(bone.m[3][0], bone.m[3][1], bone.m[3][2], 1);
        }
        SHADOW_UpdateFromPosition(shadow, at);
        drawGroup_.Append(shadow);
    }
    // The figure's group is appended after the shadow.
    drawGroup_.Append(&a.group);
    SPRAY_Update(dt);
}

void FEPlayerManager::Render() {
    if (!ready_)
        return;
    // The colour pushed here is popped at the end, so any return added in between must pop it too.
    CRender::PushColour(1, 0xFF0C0C0Cu);
    if (CHRSpray* spray = SPRAY_Get())
        spray->Render();
    // Only the shown actor is posed, since Update put only its group in the draw group.
    FEACTOR_ApplyPose(ShownActor());
    drawGroup_.Render();
    CRender::PopColour(1);
}
