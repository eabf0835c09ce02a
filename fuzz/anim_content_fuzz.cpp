// Feeds skeleton objects and animation banks to the animation runtime: byte
// patches over a sound skeleton or bank made by the content writer (the low
// bit of the first byte chooses which). The image is copied into an arena
// block, whose surroundings the sanitizer watches, linked, and then used the
// way the game does: skeletons bind, pose a figure and look bones up; banks
// bind (event names through the event-name map), every name is searched and
// every record made into a channel that is sampled at a run of times,
// masked and not, through every slot of the channel interface.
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
#include "lib/zqgl/anim/events.h"
#include "lib/zqgl/anim/memory_manager.h"
#include "lib/zqgl/anim/record_check.h"
#include "lib/zqgl/dynamic_loader.h"
#include "lib/zqgl/hooks.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Built once in LLVMFuzzerInitialize and only copied afterwards, so every input patches the same
// starting bytes and a result can be reproduced from that input alone.
std::vector<std::uint8_t> gSkeleton;
std::vector<std::uint8_t> gBank;

void Quiet(const char*) {}

// Six bones in one chain: parent i - 1 gives b0 the parent -1 and b5 the parent 4. Mirror 5 - i
// pairs 0 with 5, 1 with 4 and 2 with 3, so mirroring twice leads back to the same bone.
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
    // One entry a bone, so the list has to grow with the loop above.
    spec.stretch = {1, 1, 2, 1, 1, 1};
    return animwrite::WriteSkeleton(spec);
}

// One row a frame and one column a curve, each value a sine and so within -1 to 1. Neighbouring
// rows differ, which gives the delta streams something to encode.
std::vector<std::vector<float>> Curves(int frames, int count) {
    std::vector<std::vector<float>> v(static_cast<std::size_t>(frames));
    for (int f = 0; f < frames; ++f)
        for (int i = 0; i < count; ++i)
            v[std::size_t(f)].push_back(std::sin(0.3f * float(f) + float(i)));
    return v;
}

// Every kind of record, each named by a letter; the supporting arrays follow.
constexpr const char* kNames[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k",
                                  "l", "m", "n", "o", "p", "q", "r", "s", "t", "u"};

// The records refer to each other by their place in spec.records, so inserting or moving one means
// renumbering its users. For example, the keyed delta at 10 names stream 23, which holds rows 0, 4
// and 8, and key times 24, which are 4 and 8.
std::vector<std::uint8_t> BankSample() {
    using animwrite::StateField;
    animwrite::BankSpec spec;
    const auto curves = Curves(9, 4);
    const auto rotations = Curves(9, 8);
    std::vector<std::vector<float>> turning;
    for (const auto& row : rotations) {
        std::vector<float> q;
        // Each row of eight values is two quaternions, taken four at a time and divided by their
        // length to make them unit. The row length must stay a multiple of four, since row[i + 3]
        // is read without a check.
        for (std::size_t i = 0; i < row.size(); i += 4) {
            const float n = std::sqrt(row[i] * row[i] + row[i + 1] * row[i + 1] +
                                      row[i + 2] * row[i + 2] + row[i + 3] * row[i + 3]);
            for (int c = 0; c < 4; ++c)
                q.push_back(row[i + std::size_t(c)] / n);
        }
        turning.push_back(q);
    }
    // 0-20 named; 21 on: streams, key times, targets, bones, properties.
    spec.records = {
        animwrite::FloatRecord({0, 13}, {{1, 2}, {3, 4}}),
        animwrite::KeyTableRecord(2),
        animwrite::EmptyVectorKeyRecord(),
        animwrite::GroupRecord({0, 1, 4}, 10, 27),
        animwrite::EventRecord({{"step", 1}, {"puck", 3}, {"step", 3}}),
        animwrite::SignatureRecord({{0, 2}, {1}}, {{0, 0, 0, 1, 1, 2, 3, 0, 0, 0},
                                                   {0, 0.6f, 0, 0.8f, 2, 3, 4, 10, 0, 90}}),
        animwrite::HeadingRecord(9, 0x22, {1, 50, 100, 150, 200}),
        animwrite::StateRecord(9,
                               {StateField(0, 0, 0), StateField(1, 0, 2), StateField(2, 1, 4),
                                StateField(4, 3, 5), StateField(8, 0, 6)},
                               12,
                               {{0, {0x80, 1, 2, 3, 4, 5, 6}}, {4, {0x40, 7, 8, 9, 10, 11, 12}}}),
        animwrite::DeltaRecord(10, 21, 9, {0, 12, 24, 36}),
        animwrite::DeltaRecord(11, 22, 9, {4, 16}),
        animwrite::KeyedDeltaRecord(12, 23, 24, 3, {0, 12, 24, 36}),
        animwrite::KeyedDeltaRecord(13, 25, 24, 3, {4, 16}),
        animwrite::RotationRecord(17, 26, -1, turning, 2),
        animwrite::RotationRecord(18, 26, 24, {turning[0], turning[4], turning[8]}, 1),
        animwrite::AxisRotationRecord(26, -1, {{0, 0.1f, 0.2f}, {2, -0.3f, 0.4f}}, Curves(9, 2), 2),
        animwrite::BlockRecord(20, 28, -1, Curves(9, 6), 2, {{40, {1, 2, 3}}}),
        animwrite::BlockRecord(21, 28, 24, Curves(3, 2), 1, {{44, {5}}}),
        animwrite::KeyRotationRecord(18, {1, 2}, {4, 8}, {turning[0], turning[4], turning[8]}, 27),
        animwrite::KeyVectorRecord({1, 2}, {8, 20}, {0.01f, 0.01f, 0.01f, 0.1f, 0.1f, 0.1f}, {4, 8},
                                   Curves(3, 6)),
        animwrite::GroupRecord({5, 14, 15}, 9),
        animwrite::GroupRecord({3, 19, 8}, 9, 27),
        animwrite::DeltaStream(curves, 4),
        animwrite::DeltaStream(rotations, 8),
        animwrite::DeltaStream({curves[0], curves[4], curves[8]}, 16),
        animwrite::KeyTimes({4, 8}),
        animwrite::DeltaStream({rotations[0], rotations[4], rotations[8]}, 8),
        animwrite::ByteRecord({1, 2}),
        animwrite::PropertyValuesRecord({{1, 30}, {4, 1}}),
        animwrite::KeyTimes({0, 12}),
    };
    // Name i stands for record i, so the bound must match both the length of kNames and the number
    // of records ahead of the supporting ones. Records 21 to 28 get no name and are reached only
    // through the indices other records hold.
    for (int i = 0; i < 21; ++i)
        spec.animations.push_back({kNames[i], i});
    // Bank looks this same name up again through PropertyNames::FindKey.
    spec.properties = {{"loop", 2}};
    return animwrite::WriteBank(spec);
}

// The limit of 8 leaves room for the sample's six bones and is set before any skeleton loads. The
// inner braces destroy the parts and then the skeleton before ReleaseBuffers runs.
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
        // Runs even when Load refused the image, so the search also has to cope with an unloaded
        // skeleton. In the unpatched sample b5 is the last bone and b6 is one past it.
        for (const char* name : {"b0", "b5", "b6", ""})
            skeleton.FindBone(name);
    }
    CSkeleton::ReleaseBuffers();
}

// The loader takes EventAddress as a plain function with no context argument, so the map reaches
// it through this pointer. It is set only while Bank's local map is alive.
ZQGLAnim::EventNameMap* gEvents = nullptr;

// What comes back as the address is really the event's index in the map, not a place in the arena.
Addr32 EventAddress(const char* name, bool* found) {
    std::int32_t index = 0;
    *found = ZQGLAnim::MapEventName(gEvents, name, &index);
    return Addr32(index);
}

// Reading key.index makes each delivered event touch its key.
struct Counter : ZQGLAnim::EventHandler {
    void OnEvent(float, const ZQGLAnim::EventKey& key, void*) override { sum += key.index; }
    int sum = 0;
};

// Decides on the low bit of the first state byte, so patched data can make a search accept one
// state and pass over another.
struct AnyState : ZQGLAnim::StatePredicate {
    bool Accept(const std::uint8_t* state) override { return state[0] & 1; }
};

// Every slot, at times forwards, backwards, between frames and far away.
void Play(ZQGLAnim::Channel* c, ZQGLAnim::EventNameMap& events) {
    // u16 targets and 256 bones; the callers refuse records that reach further
    // than their buffers, as the sampling of poses does.
    static float output[65536 + 16];
    // The reach is worked out from the record before anything is sampled. The buffer holds 65552
    // floats: a reach of 65552 is played, 65553 is not.
    const ZQGLAnim::RecordReach reach = ZQGLAnim::ReachOf(c->GetData());
    if (reach.floats > sizeof output / sizeof output[0])
        return;
    Counter counter;
    // One pointer more than there are events, so data() points at an element even when the map is
    // empty. The table is given the size less one: with two events, three pointers and the number
    // 2. It only borrows the pointers, so handlers and counter must outlive it.
    std::vector<ZQGLAnim::EventHandler*> handlers(std::size_t(events.Count()) + 1, &counter);
    const ZQGLAnim::EventHandlerTable table{handlers.data(), std::int32_t(handlers.size()) - 1};
    ZQGLAnim::BoneMask mask{};
    mask.Set(1, true);
    mask.Set(3, true);
    float frames = 0, found = 0;
    AnyState predicate;
    std::uint8_t state[ZQGLAnim::kStateRecordSize];
    c->GetHeaderValue();
    c->GetNumFrames(&frames);
    c->GetHeadingRecord();
    c->GetPropertyTable();
    const float times[] = {0, 1, 2.5f, 3, 7.75f, 2, 0.5f, -1.5f, 9, 40, 3.25f, 1e9f, -1e9f, 4};
    float previous = 0;
    // The second round repeats the times with SetTimeInSeconds(true). previous is not reset
    // between rounds, so the second opens with a step back from 4 to 0.
    for (int round = 0; round < 2; ++round) {
        c->SetTimeInSeconds(round == 1);
        for (float t : times) {
            // For this kind the third argument of Sample is the handler table; for the others it
            // is the float buffer. Mixing them up would have floats read as pointers, so the test
            // must come before any sampling.
            if (c->Kind() == 1) {
                c->Sample(previous, t, const_cast<ZQGLAnim::EventHandlerTable*>(&table));
            } else {
                c->Sample(previous, t, output);
                c->SampleMasked(t, output, &mask);
                c->SampleMasked(t, output, nullptr);
                c->GetRootMotion(t, output);
                c->SampleValuesAt(t, output);
                c->GetValueAt(t, output);
                c->GetState(t, state);
                c->FindState(&predicate, t, &found);
            }
            // Called for every kind of channel with the interval just sampled; previous moves on
            // only afterwards, so both calls see the same span.
            c->FireEvents(previous, t, &table, nullptr);
            previous = t;
        }
    }
}

// Init and Shutdown enclose each input. The inner braces destroy the loader first and then the
// event map, both before Shutdown.
void Bank(std::uint8_t* image, std::uint32_t size) {
    ZQGLAnim::Init(256 * 1024, 0);
    {
        ZQGLAnim::EventNameMap events(4);
        // Must be set before the loader is made, because resolving names calls EventAddress, which
        // uses the map.
        gEvents = &events;
        DynamicLoader loader(image, size, EventAddress);
        int index = 0;
        Addr32 at = 0;
        // The body never changes index, so the search itself has to advance it for the loop to
        // end.
        while (loader.FindAddressFrom("AnimationBank", index, at)) {
            const auto* bank = static_cast<const ZQGLAnim::AnimationBank*>(ARENA_toptr(at));
            // Only what binding accepted is searched: a refused bank answers -1 at once.
            for (const char* name : kNames) {
                // A patch can change a name or get the bank refused, so a negative index is
                // skipped before it can be used on records.
                const int i = ZQGLAnim::AnimationBank::FindIndex(bank, name);
                if (i < 0)
                    continue;
                ZQGLAnim::MemoryManager* m = ZQGLAnim::GetMemoryManager();
                ZQGLAnim::Channel* c = m->CreateChannel(bank->records.get()[i].get());
                if (c)
                    Play(c, events);
                // Also reached with a null channel when CreateChannel gave none.
                m->DestroyChannel(c);
            }
            std::uint16_t key = 0;
            // A bank in which "a" is not found passes a null table, so the properties of a refused
            // bank are never followed.
            ZQGLAnim::PropertyNames::FindKey(ZQGLAnim::AnimationBank::FindIndex(bank, "a") < 0
                                                 ? nullptr
                                                 : bank->properties.get(),
                                             "loop", &key);
        }
        gEvents = nullptr;
    }
    ZQGLAnim::Shutdown();
}

} // namespace

// libFuzzer calls this once before the first input. The maths and memory set-up stays in place for
// all inputs, unlike the animation runtime, which Bank starts and stops each time.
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
    // Each patch is three bytes: a big-endian offset, wrapped to the object's size, and the new
    // value. Bytes 01 02 FF give offset 258, which in an object of 200 bytes lands on 58. One or
    // two bytes left over are ignored, and a later patch to the same place wins.
    for (std::size_t i = 1; i + 2 < size; i += 3) {
        const std::size_t at = (std::size_t(data[i]) << 8 | data[i + 1]) % object.size();
        object[at] = data[i + 2];
    }
    // The block is exactly as long as the object, so a read past the image's end also leaves the
    // block.
    auto* image = static_cast<std::uint8_t*>(MEM_alloc("image", object.size(), 0));
    if (!image)
        return 0;
    std::memcpy(image, object.data(), object.size());
    if (bank)
        Bank(image, std::uint32_t(object.size()));
    else
        Skeleton(image, std::uint32_t(object.size()));
    // Freed only after Bank or Skeleton has returned, since their loader, channels and skeleton
    // work on the image itself.
    MEM_deletearray(image);
    return 0;
}
