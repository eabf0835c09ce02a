// The figures that share one skeleton: the array creates and binds them and
// answers the skeleton's pose and property requests for them.
#pragma once

#include "lib/anim/skeleton.h"

class CAnimPart;

// Called before a part is evaluated through its skeleton (the request
// manager installs itself here).
class IPoseHandler {
public:
    virtual ~IPoseHandler() = default;
    virtual void OnPose(int part, int type, int argument) = 0;
};

class CAnimPartArray : public ISkeletonClient {
public:
    CAnimPartArray() = default;
    ~CAnimPartArray() override;
    CAnimPartArray(const CAnimPartArray&) = delete;
    CAnimPartArray& operator=(const CAnimPartArray&) = delete;

    // Creates one part (subclasses make their own kind).
    virtual CAnimPart* CreateItem();

    // Releases the old parts, installs itself on the skeleton, creates and binds n parts.
    bool Init(CSkeleton* skeleton, int count);
    CAnimPart* GetItem(int index) const;
    int GetCount() const { return count_; }
    CSkeleton* GetSkeleton() const { return skeleton_; }
    void SetPoseHandler(IPoseHandler* handler) { handler_ = handler; }
    IPoseHandler* GetPoseHandler() const { return handler_; }
    void CallPoseHandler(int index, int type, int argument);
    void Release();

    CFMatrix4* GetPose(int part, int type, int argument) override;
    // The pose handler once, then each bone from the part (GetBoneMatrix).
    bool GetBonePoses(int part, const int* bones, int count, const CFMatrix4** out) override;
    int GetPartProperty(int part, int property) override;
    void SetPartProperty(int part, int property, int value) override;

private:
    CSkeleton* skeleton_ = nullptr;
    IPoseHandler* handler_ = nullptr;
    int count_ = 0;
    CAnimPart** parts_ = nullptr;
};
