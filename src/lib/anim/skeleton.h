// Skeletons: a skeleton object linked in memory, its checked record, its bone
// names, and the skinning buffer and default pose that every skeleton shares.
#pragma once

#include "lib/platform/math/matrix.h"
#include "lib/zqgl/anim/pose.h"

#include <cstdint>
#include <vector>

class DynamicLoader;

// What a skeleton's figures answer for it (the part array installs itself).
class ISkeletonClient {
public:
    virtual ~ISkeletonClient() = default;
    virtual CFMatrix4* GetPose(int part, int type, int argument) = 0;
    // Model-space matrices of the listed bones (checked by the caller) of one
    // figure, as GetPose(part, 1, 0) gives them; false without a pose. A
    // client may build only the chains that lead to them.
    virtual bool GetBonePoses(int part, const int* bones, int count, const CFMatrix4** out);
    virtual int GetPartProperty(int part, int property) = 0;
    virtual void SetPartProperty(int part, int property, int value) = 0;
};

class CSkeleton {
public:
    CSkeleton() = default;
    virtual ~CSkeleton();
    CSkeleton(const CSkeleton&) = delete;
    CSkeleton& operator=(const CSkeleton&) = delete;

    // Links the object in `image` (size -1: the image's heap block) and binds
    // its first "Skeleton" record. False when no good record was bound.
    bool Load(std::uint8_t* image, std::int32_t size);
    // Binds the first "Skeleton" symbol after checking its record against the
    // image; a bad record leaves the skeleton unbound, with a report.
    void Bind();
    // Stores the record; fills the shared default pose and skinning buffer.
    bool SetRecord(const ZQGLAnim::SkeletonRecord* record);
    // -2 without an object, -1 when the object names no such bone (or the
    // name does not fit the 64-byte buffer), else the bone index.
    int FindBone(const char* name) const;
    void SetCallbacks(ISkeletonClient* client) { client_ = client; }
    ISkeletonClient* GetCallbacks() const { return client_; }
    CFMatrix4* GetPose(int part, int type, int argument);
    // Through the client; false without one.
    bool GetBonePoses(int part, const int* bones, int count, const CFMatrix4** out);
    DynamicLoader* GetLoader() const { return loader_; }
    void Unload();

    static Addr32 ResolveSymbol(const char* name, bool* found);

    bool IsBound() const { return bound_ != 0; }
    const ZQGLAnim::SkeletonRecord* GetRecord() const { return record_; }
    const char* GetName() const { return name_; }
    int GetBoneCount() const { return record_ ? record_->boneCount : 0; }
    // The record's default pose, made once when the record is set (null
    // without a record): a figure starts each sample from a copy of it.
    const ZQGLAnim::SQT* GetRestPose() const {
        return record_ && restPose_.size() == std::size_t(record_->boneCount) ? restPose_.data()
                                                                              : nullptr;
    }

    // The shared buffers.
    static bool AllocBuffers(int bones);
    static void InitMaxBones(int bones);
    static void ReleaseBuffers();
    static void ReleaseBuffersNow(bool counted);
    // Frees the buffers and forgets every reference and limit (tests, and a
    // program that starts the animation runtime again).
    static void ResetSharedBuffers();
    static CFMatrix4* GetSkinBuffer();
    static ZQGLAnim::SQT* GetDefaultPose();
    static int GetBufferCapacity(); // bones asked for
    static int GetReservedBones();  // the reserved maximum, 0 when none
    static int GetAllocatedBones(); // bones the buffers hold now, 0 without buffers
    static int GetBufferReferences();

protected:
    int bound_ = 0;
    int holdsBuffers_ = 0;
    const char* name_ = nullptr; // the "Skeleton" symbol's name, inside the object
    int ownsLoader_ = 0;
    DynamicLoader* loader_ = nullptr;
    const ZQGLAnim::SkeletonRecord* record_ = nullptr;
    ISkeletonClient* client_ = nullptr;
    std::vector<ZQGLAnim::SQT> restPose_; // the bound record's default pose
};
