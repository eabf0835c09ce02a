/*
 * Gives the match figures faces and hands that animate on their own. InitBodyPartSkeletons loads
 * up to three skeletons, then InitBodyAnimParts builds for each one loaded an array of attached
 * parts, a controller pool and a request manager, kept in gSets as 0 face, 1 left hand, 2 right
 * hand. Direct calls and the four event listeners both pick an animation entry and end in the
 * local Play, which starts it on that figure's request. A body part without a skeleton has no
 * requests, so plays for it do nothing.
 */
#include "lib/anim/body_parts.h"

#include "lib/anim/anim_request.h"
#include "lib/anim/player_banks.h"
#include "lib/anim/player_part.h"
#include "lib/anim/skeleton.h"
#include "lib/platform/core/print.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/threads/msgchannel.h"

#include <cstdint>
#include <cstdio>

namespace {

// Owns a skeleton and the file image it was loaded from; the image stays allocated until the
// skeleton is unloaded.
struct BodySkeleton {
    CSkeleton* skeleton = nullptr;
    void* image = nullptr;
};
BodySkeleton gFace, gLeft, gRight;

void Release(BodySkeleton& b) {
    if (b.skeleton) {
        b.skeleton->Unload();
        delete b.skeleton;
    }
    HEAP_free(b.image);
    b = BodySkeleton{};
}

bool Load(BodySkeleton& b, const char* name, bool packed) {
    if (!name)
        return true;
    void* image = packed ? FILELOC_loadpack(name, 1) : FILELOC_load(name, 1);
    if (!image) {
        // A file that is there but gives nothing (empty, or not packed as
        // it must be) is damaged; a missing one went to the disc prompt.
        if (FILELOC_exists(name))
            FILELOC_damaged(name, "InitBodyPartSkeletons - empty, or it does not unpack");
        else
            PRINT(PRINT_ALERT, "InitBodyPartSkeletons - cannot load \"%s\"\n", name);
        return false;
    }
    auto* skeleton = new CSkeleton;
    if (!skeleton->Load(static_cast<std::uint8_t*>(image), -1)) {
        FILELOC_damaged(name, "InitBodyPartSkeletons - holds no usable skeleton");
        delete skeleton;
        HEAP_free(image);
        return false;
    }
    // Filled in only after the load worked, so a failure leaves b empty.
    b.skeleton = skeleton;
    b.image = image;
    return true;
}

} // namespace

bool InitBodyPartSkeletons(const char* face, const char* leftHand, const char* rightHand,
                           bool packed) {
    BODYPART_ReleaseSkeletons();
    // Each load runs before the results are combined, so a bad face file does not stop the hands
    // from loading.
    const bool f = Load(gFace, face, packed);
    const bool l = Load(gLeft, leftHand, false);
    const bool r = Load(gRight, rightHand, false);
    return f && l && r;
}

void BODYPART_ReleaseSkeletons() {
    Release(gFace);
    Release(gLeft);
    Release(gRight);
}

CSkeleton* BODYPART_GetFaceSkeleton() {
    return gFace.skeleton;
}

CSkeleton* BODYPART_GetLeftHandSkeleton() {
    return gLeft.skeleton;
}

CSkeleton* BODYPART_GetRightHandSkeleton() {
    return gRight.skeleton;
}

namespace {

// One pool serves all figures of a body part; this is not a count per figure.
constexpr int kBodyControllers = 41;
constexpr float kBodyBlendFrames = 6.0f;

// InitBodyAnimParts casts this array's items to CAttachedAnimPart, which holds only because
// CreateItem makes nothing else.
class AttachedArray final : public CAnimPartArray {
public:
    CAnimPart* CreateItem() override { return new CAttachedAnimPart; }
};

class BodyRequests final : public CAnimRequestManager {
public:
    CAnimRequest* CreateItem() override { return new CBlendAnimRequest; }
};

struct BodySet {
    AttachedArray* parts = nullptr;
    CAnimCtrlArray* pool = nullptr;
    BodyRequests* requests = nullptr;
};
BodySet gSets[3];

void Play(CAnimRequest* request, const void* const* entry, int figure,
          std::uint32_t flags = ANIM_LOOPING) {
    // An empty table entry leaves whatever is playing alone.
    if (!request || !entry || !*entry)
        return;
    request->Play(entry, 1, std::uint32_t(figure), flags, 1.0f, 0, kBodyBlendFrames, nullptr);
    request->Activate();
}

// Answers null for any bundle. With this as the default gBundles is never null, so the face
// listener can call it unchecked.
class NoBundles final : public IFaceAnimBundles {
public:
    const void* const* FaceAnimation(const char*, int) override { return nullptr; }
};
NoBundles gNoBundles;
IFaceAnimBundles* gBundles = &gNoBundles;

constexpr int kBodyFigures = 65;

struct Listener {
    int key;
    int channel;
    EVHandler handler;
};
// Installing and removing both walk this table, so a listener is removed under the same key and
// channel it was added with.
constexpr Listener kListeners[] = {
    {kFaceAnimListener, 3, BODYPART_FaceAnimListener},
    {kFaceExprListener, 4, BODYPART_FaceExprListener},
    {kLeftHandListener, 1, BODYPART_LeftHandListener},
    {kRightHandListener, 1, BODYPART_RightHandListener},
};

} // namespace

bool CAttachedAnimPart::Bind(CSkeleton* skeleton, CAnimPartArray* array, int index) {
    const bool bound = CAnimPart::Bind(skeleton, array, index);
    // Points at the part's own member, so it lives as long as the part. The parent bone is set
    // later, by InitBodyAnimParts.
    SetAttachment(&attachment);
    return bound;
}

void InitBodyAnimParts(int count, CTimeSource* clockA, CTimeSource* clockB) {
    BODYPART_ReleaseAnimParts();
    CSkeleton* skeletons[3] = {gFace.skeleton, gLeft.skeleton, gRight.skeleton};
    static constexpr const char* kBones[3] = {"head", "lHand", "rHand"};
    CPlayerAnimPartArray* figures = PLAYERANIM_GetParts();
    for (int k = 0; k < 3; ++k) {
        if (!skeletons[k])
            continue; // a skeleton that failed to load
        BodySet& set = gSets[k];
        set.parts = new AttachedArray;
        set.parts->Init(skeletons[k], count);
        for (int i = 0; i < count; ++i) {
            auto* part = static_cast<CAttachedAnimPart*>(set.parts->GetItem(i));
            CAnimPart* figure = figures ? figures->GetItem(i) : nullptr;
            if (!part)
                continue;
            // Without a figure the part gets no parent and bone -1, so the player parts have to be
            // set up before this call.
            const int bone = figure ? figure->GetSkeleton()->FindBone(kBones[k]) : -1;
            part->attachment.SetParent(figure, bone);
            if (k == 0 && figure) {
                for (const char* parent : {"head", "neck", "upback"})
                    part->attachment.AddParentBone(figure->GetSkeleton()->FindBone(parent));
            }
        }
        set.pool = new CAnimCtrlArray;
        set.pool->Init(kBodyControllers, clockA, clockB);
        set.requests = new BodyRequests;
        set.requests->Init(count, set.pool, set.parts);
    }
    for (const Listener& l : kListeners)
        EVAddHandler(l.key, l.channel, l.handler);
}

void BODYPART_ReleaseAnimParts() {
    // Handlers go first, so no event can reach a request that is being deleted.
    for (const Listener& l : kListeners)
        EVAddHandler(l.key, l.channel, nullptr);
    for (BodySet& set : gSets) {
        // The requests were set up with the pool and the parts, so they go before both.
        delete set.requests;
        delete set.pool;
        delete set.parts;
        set = BodySet{};
    }
}

CAnimRequest* BODYPART_GetFaceRequest(int figure) {
    return gSets[0].requests ? gSets[0].requests->GetRequest(figure) : nullptr;
}

CAnimRequest* BODYPART_GetHandRequest(int figure, int hand) {
    if (hand < 0 || hand > 1 || !gSets[1 + hand].requests)
        return nullptr;
    // Hand 0 is set 1 and hand 1 is set 2, as set 0 is the face.
    return gSets[1 + hand].requests->GetRequest(figure);
}

CAnimPartArray* BODYPART_GetParts(int which) {
    return which >= 0 && which < 3 ? gSets[which].parts : nullptr;
}

const void* FACEEXPR_Play(int figure, int expression) {
    const void* const* entry = FACEEXPR_GetAnim(expression);
    Play(BODYPART_GetFaceRequest(figure), entry, figure);
    // Answers the animation even when the figure has no face request and nothing was started.
    return entry ? *entry : nullptr;
}

void HANDANIM_SetGrips(int figure, int left, int right) {
    Play(BODYPART_GetHandRequest(figure, 1), HANDANIM_GetAnim(right), figure);
    Play(BODYPART_GetHandRequest(figure, 0), HANDANIM_GetAnim(left), figure);
}

void PLAYERANIM_PlayHandAnims(int handle, int left, int right) {
    HANDANIM_SetGrips(handle, left, right);
}

void BODYPART_SetFaceAnimBundles(IFaceAnimBundles* bundles) {
    gBundles = bundles ? bundles : &gNoBundles;
}

void BODYPART_FaceAnimListener(std::int32_t figure, void*, std::int32_t high, std::int32_t low) {
    const int index = FACEANIM_MapValue(high);
    if (figure < 0 || figure >= kBodyFigures || !index)
        return;
    char bundle[12];
    // Zero-padded to eight digits: 1234 becomes "00001234". Twelve bytes also hold the longest
    // int, -2147483648, and its terminator.
    std::snprintf(bundle, sizeof bundle, "%08d", int(low));
    // Flags of 0 replace the default ANIM_LOOPING, so this animation is not looped, unlike
    // expressions and grips.
    Play(BODYPART_GetFaceRequest(figure), gBundles->FaceAnimation(bundle, index), figure, 0);
}

void BODYPART_FaceExprListener(std::int32_t figure, void*, std::int32_t, std::int32_t low) {
    const int expression = FACEEXPR_MapValue(low);
    if (figure < 0 || figure >= kBodyFigures || !expression)
        return;
    FACEEXPR_Play(figure, expression);
}

void BODYPART_LeftHandListener(std::int32_t figure, void*, std::int32_t high, std::int32_t low) {
    const int grip = HANDANIM_MapLeft(high, low);
    // A grip of 0 means the values map to nothing, and the event is dropped so the current hand
    // animation goes on.
    if (figure < 0 || figure >= kBodyFigures || !grip)
        return;
    Play(BODYPART_GetHandRequest(figure, 0), HANDANIM_GetAnim(grip), figure);
}

void BODYPART_RightHandListener(std::int32_t figure, void*, std::int32_t high, std::int32_t low) {
    const int grip = HANDANIM_MapRight(high, low);
    if (figure < 0 || figure >= kBodyFigures || !grip)
        return;
    Play(BODYPART_GetHandRequest(figure, 1), HANDANIM_GetAnim(grip), figure);
}
