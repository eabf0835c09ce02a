// The face and hand skeletons that ride on the match figures.
#pragma once

class CSkeleton;

// Releases the three, then loads each name given (the face packed when
// `packed`, the hands never); a missing or refused file is reported and its
// skeleton stays absent. True when every named skeleton loaded.
bool InitBodyPartSkeletons(const char* face, const char* leftHand, const char* rightHand,
                           bool packed);
void BODYPART_ReleaseSkeletons();
CSkeleton* BODYPART_GetFaceSkeleton();
CSkeleton* BODYPART_GetLeftHandSkeleton();
CSkeleton* BODYPART_GetRightHandSkeleton();
