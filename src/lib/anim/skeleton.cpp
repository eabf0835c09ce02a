/*
 * Binds checked skeleton records out of a linked object and keeps one skin matrix buffer and one
 * default pose for all skeletons. Load links the image, Bind checks the record and takes a counted
 * reference on the buffers, and SetRecord fills them; Unload gives everything back. The shared
 * state sits in gBuffers and is replaced when a request exceeds its limit, so a buffer pointer
 * must not be kept across a call that may allocate.
 */
#include "lib/anim/skeleton.h"

#include "lib/platform/memory/heap.h"
#include "lib/zqgl/dynamic_loader.h"
#include "lib/zqgl/hooks.h"
#include "lib/zqgl/symbol_pool.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace {

constexpr const char* kBufferSymbol = "ZQGLAnimationBuffer";
constexpr std::uint32_t kAnimHeap = 0x401;

// capacity and allocated can differ: after InitMaxBones(60) on empty state, allocated and reserved
// are 60 while capacity is still 0.
struct SharedBuffers {
    CFMatrix4* skin = nullptr;     // "SkinBuffer", published while it exists
    ZQGLAnim::SQT* pose = nullptr; // "DefaultSQT"
    int capacity = 0;              // bones asked for
    int reserved = 0;              // CSkeleton::InitMaxBones's maximum, 0 when none
    int references = 0;
    int allocated = 0;          // bones both buffers hold
    bool initReference = false; // InitMaxBones's reference is still held
};
SharedBuffers gBuffers;

// Leaves references and capacity alone, because AllocBuffers also calls this to replace buffers
// whose holders stay counted.
void FreeBuffers() {
    HEAP_free(gBuffers.skin);
    HEAP_free(gBuffers.pose);
    if (gBuffers.skin)
        ZQGL::GetSymbolPool().Remove(kBufferSymbol);
    gBuffers.skin = nullptr;
    gBuffers.pose = nullptr;
    gBuffers.allocated = 0;
    gBuffers.reserved = 0;
    gBuffers.initReference = false;
}

// Why a skeleton record cannot be bound, or null.
const char* RecordProblem(const DynamicLoader& loader, const SymbolInfo& symbol) {
    using ZQGLAnim::SkeletonBone;
    using ZQGLAnim::SkeletonRecord;
    // The fixed part must lie inside the object before boneCount can be read; the checked count
    // then bounds the layout size and the depth array.
    if (!loader.Contains(symbol.address, sizeof(SkeletonRecord)))
        return "the record lies outside its object";
    if (symbol.address % 4 != 0)
        return "the record is not on a word boundary";
    const auto* record = static_cast<const SkeletonRecord*>(ARENA_toptr(symbol.address));
    const std::int32_t count = record->boneCount;
    if (count < 1 || count > ZQGLAnim::kMaxBones)
        return "bad bone count";
    const std::uint32_t layout =
        sizeof(SkeletonRecord) + std::uint32_t(count) * sizeof(SkeletonBone);
    if (symbol.size < layout || !loader.Contains(symbol.address, layout))
        return "the bone records overrun the record";
    if (record->stretch && (record->stretch.addr % 4 != 0 ||
                            !loader.Contains(record->stretch.addr, 4u * std::uint32_t(count))))
        return "the stretch values lie outside the object";
    // Parents precede their children, so one pass is enough: a root gets depth 1, and a bone whose
    // parent has depth 3 gets 4.
    int depth[ZQGLAnim::kMaxBones];
    for (int i = 0; i < count; ++i) {
        const SkeletonBone& bone = record->Bone(i);
        if (bone.parent < -1 || bone.parent >= i)
            return "a parent does not precede its bone";
        if (bone.mirror < 0 || bone.mirror >= count)
            return "a mirror bone is out of range";
        depth[i] = bone.parent < 0 ? 1 : depth[bone.parent] + 1;
        if (depth[i] > ZQGLAnim::kMaxBoneChain)
            return "a parent chain is longer than 20 bones";
    }
    return nullptr;
}

} // namespace

CSkeleton::~CSkeleton() {
    Unload();
}

// Counts the reference before anything can fail, so a caller owes one back even after false.
// Buffers within the limit are kept; otherwise both are made again and their contents and the
// reserved maximum are lost. With 40 bones held and none reserved, a request for 30 keeps them and
// one for 50 replaces them.
bool CSkeleton::AllocBuffers(int bones) {
    ++gBuffers.references;
    const int limit = gBuffers.reserved > 0 ? gBuffers.reserved : gBuffers.capacity;
    if (gBuffers.skin && limit >= bones) {
        gBuffers.capacity = std::max(gBuffers.capacity, bones);
        return true;
    }
    const bool initReference = gBuffers.initReference;
    FreeBuffers();
    gBuffers.initReference = initReference; // its reference stays counted
    gBuffers.capacity = bones;
    if (bones <= 0)
        return false;
    gBuffers.skin = static_cast<CFMatrix4*>(
        HEAP_alloc("SkinBuffer", bones * std::int32_t(sizeof(CFMatrix4)), kAnimHeap));
    gBuffers.pose = static_cast<ZQGLAnim::SQT*>(
        HEAP_alloc("DefaultSQT", bones * std::int32_t(sizeof(ZQGLAnim::SQT)), kAnimHeap));
    if (!gBuffers.skin || !gBuffers.pose) {
        // One of the two may have been allocated; both go, so that skin and pose exist together or
        // not at all.
        FreeBuffers();
        gBuffers.initReference = initReference;
        return false;
    }
    gBuffers.allocated = bones;
    ZQGL::GetSymbolPool().Add(kBufferSymbol, ARENA_toaddr(gBuffers.skin));
    return true;
}

void CSkeleton::InitMaxBones(int bones) {
    const int previous = gBuffers.capacity;
    bones = std::max(bones, gBuffers.capacity);
    AllocBuffers(bones);
    gBuffers.reserved = bones;
    // Capacity goes back to what skeletons asked for. After a reservation of 60, a skeleton of 45
    // bones raises it from 0 to 45 without a new allocation.
    gBuffers.capacity = previous;
    gBuffers.initReference = true;
}

void CSkeleton::ReleaseBuffers() {
    // Gives back InitMaxBones's reference once, also when a larger skeleton
    // has since replaced the reserved buffers.
    if (!gBuffers.initReference || !gBuffers.skin)
        return;
    gBuffers.initReference = false;
    if (--gBuffers.references <= 0) {
        FreeBuffers();
        gBuffers.capacity = 0;
    }
}

void CSkeleton::ReleaseBuffersNow(bool counted) {
    if (!gBuffers.skin)
        return;
    // Only a counted call lowers the count; an uncounted one frees at once and leaves the count as
    // it stands.
    if (counted && --gBuffers.references > 0)
        return;
    FreeBuffers();
    gBuffers.capacity = 0;
}

void CSkeleton::ResetSharedBuffers() {
    FreeBuffers();
    gBuffers = SharedBuffers{};
}

CFMatrix4* CSkeleton::GetSkinBuffer() {
    return gBuffers.skin;
}
ZQGLAnim::SQT* CSkeleton::GetDefaultPose() {
    return gBuffers.pose;
}
int CSkeleton::GetBufferCapacity() {
    return gBuffers.capacity;
}
int CSkeleton::GetReservedBones() {
    return gBuffers.reserved;
}
int CSkeleton::GetAllocatedBones() {
    return gBuffers.allocated;
}
int CSkeleton::GetBufferReferences() {
    return gBuffers.references;
}

Addr32 CSkeleton::ResolveSymbol(const char* name, bool* found) {
    return ZQGL::GetSymbolPool().Find(name, *found);
}

// Drops the previous object first, so a failed load leaves the skeleton empty. If only the record
// is refused, the loader stays, and FindBone answers -1 instead of -2.
bool CSkeleton::Load(std::uint8_t* image, std::int32_t size) {
    Unload();
    if (!image)
        return false;
    const std::int32_t bytes = size == -1 ? HEAP_blocksize(image) : size;
    if (bytes <= 0)
        return false;
    void* memory = ZQGL::Alloc(sizeof(DynamicLoader), "CSkeleton::Load");
    if (!memory)
        return false;
    loader_ = new (memory) DynamicLoader(image, std::uint32_t(bytes), ResolveSymbol);
    ownsLoader_ = 1;
    Bind();
    return bound_ != 0;
}

void CSkeleton::Bind() {
    if (!loader_)
        return;
    int index = 0;
    SymbolInfo symbol;
    if (!loader_->FindSymbolFrom("Skeleton", index, symbol)) {
        record_ = nullptr;
        bound_ = 0;
        return;
    }
    if (const char* problem = RecordProblem(*loader_, symbol)) {
        ZQGL::Printf(0, "CSkeleton::Bind - skeleton \"%s\" refused: %s\n", symbol.name, problem);
        record_ = nullptr;
        bound_ = 0;
        return;
    }
    name_ = symbol.name;
    const auto* record = static_cast<const ZQGLAnim::SkeletonRecord*>(ARENA_toptr(symbol.address));
    // The reference is taken once per skeleton, however often Bind runs. The result is not needed
    // here, since SetRecord tests the buffers itself.
    if (!holdsBuffers_) {
        AllocBuffers(record->boneCount);
        holdsBuffers_ = 1;
    }
    SetRecord(record);
}

bool CSkeleton::SetRecord(const ZQGLAnim::SkeletonRecord* record) {
    record_ = record;
    if (!record) {
        restPose_.clear();
        bound_ = 0;
        return false;
    }
    // This copy belongs to the skeleton, so it stays right when another one overwrites the shared
    // pose.
    restPose_.resize(std::size_t(record->boneCount));
    ZQGLAnim::FillDefaultPose(record, restPose_.data(), nullptr);
    if (gBuffers.skin && gBuffers.pose && record->boneCount <= gBuffers.allocated) {
        ZQGLAnim::FillDefaultPose(record, gBuffers.pose, nullptr);
        ZQGLAnim::BuildSkinMatrices(record, gBuffers.pose, gBuffers.skin, nullptr);
    }
    bound_ = 1;
    return true;
}

int CSkeleton::FindBone(const char* name) const {
    if (!loader_)
        return -2;
    char text[64];
    // Bone "Head" of skeleton "Man" is looked up as "Man.Head"; a joined name of 63 characters
    // still fits with its terminator.
    const int length = std::snprintf(text, sizeof text, "%s.%s", name_ ? name_ : "", name);
    if (length < 0 || length >= int(sizeof text))
        return -1;
    Addr32 value = 0;
    if (!loader_->GetAddr("Bone", text, &value))
        return -1;
    // A bone symbol's value is the raw index; one past the bones names none.
    if (!record_ || value >= std::uint32_t(record_->boneCount))
        return -1;
    return int(value);
}

// Asks for the whole pose once and returns pointers into it, so they hold only while that buffer
// keeps its contents. On false, out is untouched.
bool ISkeletonClient::GetBonePoses(int part, const int* bones, int count, const CFMatrix4** out) {
    CFMatrix4* pose = GetPose(part, 1, 0);
    if (!pose)
        return false;
    for (int i = 0; i < count; ++i)
        out[i] = &pose[bones[i]];
    return true;
}

bool CSkeleton::GetBonePoses(int part, const int* bones, int count, const CFMatrix4** out) {
    return client_ && client_->GetBonePoses(part, bones, count, out);
}

CFMatrix4* CSkeleton::GetPose(int part, int type, int argument) {
    if (client_)
        return client_->GetPose(part, type, argument);
    // Testing pose covers skin as well, because AllocBuffers leaves both or neither.
    if (!gBuffers.pose || !record_ || record_->boneCount > gBuffers.allocated)
        return nullptr;
    ZQGLAnim::BuildSkinMatrices(record_, gBuffers.pose, gBuffers.skin, nullptr);
    return gBuffers.skin;
}

// May be called repeatedly: the flags ensure that the reference and the loader are each given back
// once. A reference still held by InitMaxBones keeps the buffers alive here.
void CSkeleton::Unload() {
    if (holdsBuffers_) {
        if (--gBuffers.references <= 0) {
            FreeBuffers();
            gBuffers.capacity = 0;
        }
        holdsBuffers_ = 0;
    }
    if (ownsLoader_ && loader_) {
        loader_->Unload();
        // Load built the loader with placement new, so its destructor and its memory are handled
        // by hand.
        loader_->~DynamicLoader();
        ZQGL::Free(loader_, sizeof(DynamicLoader));
    }
    ownsLoader_ = 0;
    loader_ = nullptr;
    record_ = nullptr;
    restPose_.clear();
    bound_ = 0;
    name_ = nullptr;
    // Load passes through here too, so SetCallbacks has to come after a load.
    client_ = nullptr;
}
