// The face and hand skeletons that ride on the match figures.
#pragma once

#include "lib/anim/anim_part.h"
#include "lib/anim/anim_part_array.h"

#include <cstdint>

class CSkeleton;
class CAnimRequest;
class CTimeSource;

// A part that rides on a bone of another figure.
class CAttachedAnimPart : public CAnimPart {
public:
    bool Bind(CSkeleton* skeleton, CAnimPartArray* array, int index) override;
    CAnimAttachment attachment;
};

// Releases the three, then loads each name given (the face packed when
// `packed`, the hands never); a missing or refused file is reported and its
// skeleton stays absent. True when every named skeleton loaded.
bool InitBodyPartSkeletons(const char* face, const char* leftHand, const char* rightHand,
                           bool packed);
void BODYPART_ReleaseSkeletons();
CSkeleton* BODYPART_GetFaceSkeleton();
CSkeleton* BODYPART_GetLeftHandSkeleton();
CSkeleton* BODYPART_GetRightHandSkeleton();

// For each loaded body-part skeleton: `count` attached parts on figure i's
// "head" (face), "lHand" or "rHand", a pool of 41 controllers and a request
// manager of `count` requests.
void InitBodyAnimParts(int count, CTimeSource* clockA, CTimeSource* clockB);
void BODYPART_ReleaseAnimParts();
CAnimRequest* BODYPART_GetFaceRequest(int figure);
CAnimRequest* BODYPART_GetHandRequest(int figure, int hand); // hand 0 left, 1 right
CAnimPartArray* BODYPART_GetParts(int which);                // 0 face, 1 left, 2 right

// The face-animation bundles of the scripts archive, as the face listener
// asks for them: entry `index` of the facial binding of the bundle named
// `bundle` (eight decimal digits), null when there is none. The installed
// default knows no bundle, so face animations play nothing until the scripts
// archive installs its own.
class IFaceAnimBundles {
public:
    virtual ~IFaceAnimBundles() = default;
    virtual const void* const* FaceAnimation(const char* bundle, int index) = 0;
};
// Null installs the default again.
void BODYPART_SetFaceAnimBundles(IFaceAnimBundles* bundles);

// The event-channel listeners of the face and hands (ids 3100-3103), added
// by InitBodyAnimParts and removed by BODYPART_ReleaseAnimParts.
constexpr int kFaceAnimListener = 3100;
constexpr int kFaceExprListener = 3101;
constexpr int kLeftHandListener = 3102;
constexpr int kRightHandListener = 3103;
void BODYPART_FaceAnimListener(std::int32_t figure, void* context, std::int32_t high,
                               std::int32_t low);
void BODYPART_FaceExprListener(std::int32_t figure, void* context, std::int32_t high,
                               std::int32_t low);
void BODYPART_LeftHandListener(std::int32_t figure, void* context, std::int32_t high,
                               std::int32_t low);
void BODYPART_RightHandListener(std::int32_t figure, void* context, std::int32_t high,
                                std::int32_t low);

// Plays face-table entry `expression` on the figure's face (looping, blended
// over 6 frames); answers the entry, null when it holds no animation.
const void* FACEEXPR_Play(int figure, int expression);
// Plays hand-table entries on the figure's hands (right first).
void HANDANIM_SetGrips(int figure, int left, int right);
// Starts the two hand animations of an actor's handle (its figure).
void PLAYERANIM_PlayHandAnims(int handle, int left, int right);
