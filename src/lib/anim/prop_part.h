// Props shown on or near the figures: animated parts too, so they travel
// through the same part arrays and pose calls. Bound to a skeleton without a
// record, a prop is rigid: one matrix, placed by its attachment (a parent
// part's bone and an offset). A prop skeleton holds no object: a name and one
// reference on the shared animation buffers.
#pragma once

#include "lib/anim/anim_part.h"
#include "lib/anim/skeleton.h"

class CPropAnimPart : public CAnimPart {
public:
    CPropAnimPart() = default;
    ~CPropAnimPart() override;

    bool Bind(CSkeleton* skeleton, CAnimPartArray* array, int index) override;
    CFMatrix4* GetMatrices(int type, int argument) override;

    // The part's first global matrix, brought up to date from its attachment.
    CFMatrix4* GetPropMatrix(int argument);
    bool IsRigid() const { return propMatrix_ && global_ == propMatrix_; }
    CFMatrix4* GetPropMatrixBuffer() const { return propMatrix_; }
    CAnimAttachment& GetEmbeddedAttachment() { return embedded_; }

private:
    CFMatrix4* propMatrix_ = nullptr; // "PropGlobMatrx"
    CAnimAttachment embedded_;
};

class CPropSkeleton : public CSkeleton {
public:
    CPropSkeleton() = default;
    ~CPropSkeleton() override = default;

    // The name must outlive the skeleton. Takes one reference on the shared
    // buffers (once, however often it is called).
    bool InitRigid(const char* name);
};
