// Feeds skeleton objects and animation banks to the animation runtime: byte
// patches over a sound skeleton or bank made by the content writer (the low
// bit of the first byte chooses which). The image is copied into an arena
// block, whose surroundings the sanitizer watches, linked, and then used the
// way the game does: skeletons bind, pose a figure and look bones up; banks
// bind, and every name is searched and every record made into a channel.
#include "animwrite/animwrite.h"
#include "lib/anim/anim.h"
#include "lib/anim/anim_part.h"
#include "lib/anim/anim_part_array.h"
#include "lib/anim/skeleton.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/math/mathproc.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"
#include "lib/zqgl/anim/bank.h"
#include "lib/zqgl/anim/memory_manager.h"
#include "lib/zqgl/dynamic_loader.h"
#include "lib/zqgl/hooks.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> gSkeleton;
std::vector<std::uint8_t> gBank;

void Quiet(const char*) {}

std::vector<std::uint8_t> SkeletonSample() {
    animwrite::SkeletonSpec spec;
    for (int i = 0; i < 6; ++i) {
        animwrite::BoneSpec b;
        b.name = std::string("b").append(std::to_string(i));
        b.parent = i - 1;
        b.mirror = 5 - i;
        b.translation[1] = 2;
        spec.bones.push_back(b);
    }
    spec.stretch = {1, 1, 2, 1, 1, 1};
    return animwrite::WriteSkeleton(spec);
}

std::vector<std::uint8_t> BankSample() {
    animwrite::BankSpec spec;
    spec.records = {animwrite::FloatRecord({0}, {{1}}), animwrite::KeyTableRecord(2),
                    animwrite::EmptyVectorKeyRecord(), animwrite::GroupRecord({0, 1})};
    spec.animations = {{"a", 0}, {"b", 1}, {"c", 3}};
    spec.properties = {{"loop", 2}};
    return animwrite::WriteBank(spec);
}

void Skeleton(std::uint8_t* image, std::uint32_t size) {
    CSkeleton::InitMaxBones(8);
    {
        CSkeleton skeleton;
        if (skeleton.Load(image, std::int32_t(size))) {
            CAnimPartArray parts;
            parts.Init(&skeleton, 1);
            if (CAnimPart* part = parts.GetItem(0)) {
                part->SetProperty(2, 1);
                part->ApplyMirror();
                part->GetMatrices(0, 0);
                part->GetMatrices(2, skeleton.GetBoneCount() - 1);
            }
            skeleton.GetPose(0, 1, 0);
        }
        for (const char* name : {"b0", "b5", "b6", ""})
            skeleton.FindBone(name);
    }
    CSkeleton::ReleaseBuffers();
}

void Bank(std::uint8_t* image, std::uint32_t size) {
    ZQGLAnim::Init(16 * 1024, 0);
    {
        DynamicLoader loader(image, size, nullptr);
        int index = 0;
        Addr32 at = 0;
        while (loader.FindAddressFrom("AnimationBank", index, at)) {
            const auto* bank = static_cast<const ZQGLAnim::AnimationBank*>(ARENA_toptr(at));
            // Only what binding accepted is searched: a refused bank answers -1 at once.
            for (const char* name : {"a", "b", "c", "d"}) {
                const int i = ZQGLAnim::AnimationBank::FindIndex(bank, name);
                if (i < 0)
                    continue;
                ZQGLAnim::MemoryManager* m = ZQGLAnim::GetMemoryManager();
                ZQGLAnim::Channel* c = m->CreateChannel(bank->records.get()[i].get());
                if (c)
                    c->GetHeaderValue();
                m->DestroyChannel(c);
            }
            std::uint16_t key = 0;
            ZQGLAnim::PropertyNames::FindKey(ZQGLAnim::AnimationBank::FindIndex(bank, "a") < 0
                                                 ? nullptr
                                                 : bank->properties.get(),
                                             "loop", &key);
        }
    }
    ZQGLAnim::Shutdown();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ZQGL::SetPrintCallback(Quiet);
    MATH_init();
    MEM_init();
    MEM_setuppools(0);
    gSkeleton = SkeletonSample();
    gBank = BankSample();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const bool bank = data[0] & 1;
    std::vector<std::uint8_t> object = bank ? gBank : gSkeleton;
    for (std::size_t i = 1; i + 2 < size; i += 3) {
        const std::size_t at = (std::size_t(data[i]) << 8 | data[i + 1]) % object.size();
        object[at] = data[i + 2];
    }
    auto* image = static_cast<std::uint8_t*>(MEM_alloc("image", object.size(), 0));
    if (!image)
        return 0;
    std::memcpy(image, object.data(), object.size());
    if (bank)
        Bank(image, std::uint32_t(object.size()));
    else
        Skeleton(image, std::uint32_t(object.size()));
    MEM_deletearray(image);
    return 0;
}
