// Ten animated figures over 300 of the program's own ticks: what gameplay
// reads of them (bone probes, the pose cache, root motion, pose counters and
// the events their animations send) must not depend on whether or when the
// display posed them between ticks, and a restored snapshot must give the
// same following ticks every time it is restored.
#include "animwrite/animwrite.h"
#include "cmn/ai/snapshot/milestone.h"
#include "cmn/render_zqgl/skeleton/zrvskel.h"
#include "cmn/shell/gametimer.h"
#include "cmn/shell/loop/engine.h"
#include "cmn/shell/loop/engine_start.h"
#include "lib/anim/anim.h"
#include "lib/anim/anim_events.h"
#include "lib/anim/player_banks.h"
#include "lib/anim/player_part.h"
#include "lib/anim/player_request.h"
#include "lib/anim/skeleton.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/memory/mem.h"
#include "lib/platform/threads/msgchannel.h"
#include "support/ai_world.h"
#include "support/program_tick.h"
#include "support/temp_dir.h"
#include "support/zqgl_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// Builds a small animation bank and skeleton on disk, runs a match over them and compares what was
// read on each tick, bit for bit, between runs or between passes of one run. Run starts the
// engine's animation steps and hooks PlayAndRead into the AIThink step, which plays and advances
// the figures and appends a TickRecord to the Script behind gScript. Events reach the record
// through the handlers and gSent. Pass and Passes split the records where a restore turned the
// tick back. The engine's state is global, so Run must release it before the next Run starts.
constexpr int kFigures = 10;
constexpr int kTicks = 300;
constexpr int kAnims = 3;
constexpr int kFrames = 30;
constexpr int kSegment = 45; // ticks between a figure's plays
constexpr int kTakeAt = 100;
// Two restores of one snapshot, abandoning different timelines.
constexpr int kRestoreAt[] = {160, 130};
// Must equal the number of entries in kRestoreAt, which restoresDone indexes.
constexpr int kRestores = 2;
const int kProbes[] = {5, 8, 19, 28};

const int kBones = int(animwrite::PlayerBoneNames().size());

// Bone 1 ("hips") strides `step` along z a frame and sways along x; the right
// foot, the head and the puck swing with it.
animwrite::RecordSpec Stride(float step) {
    std::vector<std::vector<std::uint32_t>> codes(std::size_t(kBones),
                                                  std::vector<std::uint32_t>{});
    // Four bones get a code and the rest stay empty, so a frame below holds twelve floats, three
    // for each of these bones in this order.
    for (int bone : {1, 9, 15, 16})
        codes[std::size_t(bone)] = {2};
    std::vector<std::vector<float>> values;
    for (int f = 0; f < kFrames; ++f) {
        const float sway = 0.37f * float(f % 7) * step;
        // Bone 1 takes the first three. With step 2, frame 8 gives sway 0.37 * 1 * 2 = 0.74 and z
        // = 16.
        values.push_back({sway, 1.0f, step * float(f), 3.0f - sway, 0.5f * float(f % 5), sway, sway,
                          60.0f + 0.1f * float(f), 2.0f, step * 0.25f * float(f), 0.0f, -sway});
    }
    return animwrite::SignatureRecord(codes, values);
}

animwrite::EventKeySpec Key(const std::string& event, float time, float value) {
    animwrite::EventKeySpec k{event, time};
    // The payload is raw bytes, so the float's bit pattern is copied in rather than converted.
    std::memcpy(k.payload, &value, sizeof value);
    return k;
}

std::vector<std::uint8_t> PlayerBank() {
    animwrite::BankSpec bank;
    for (int k = 0; k < kAnims; ++k) {
        const std::string name = "skate" + std::to_string(k);
        // The index is read before the push, so it names the record about to be added: for k = 1
        // the three entries point at records 3, 4 and 5.
        bank.animations.push_back({name + "_r", int(bank.records.size())});
        bank.records.push_back(Stride(1.0f + float(k)));
        bank.animations.push_back({name + "_t", int(bank.records.size())});
        bank.records.push_back(Stride(1.5f + float(k)));
        bank.animations.push_back({name + "_e", int(bank.records.size())});
        // The key times lie within the 30 frames of the motion. The largest SKATE value, 65536 * 2
        // + 7 = 131079, is held exactly by a float.
        bank.records.push_back(animwrite::EventRecord(
            {Key("SKATE", 2.0f + float(k), float(65536 * k + 7)), Key("FACEEXPR", 11.0f, 3.99995f),
             Key("SFX", 20.5f, float(k))}));
    }
    return animwrite::WriteBank(bank);
}

struct Sent {
    std::int32_t channel, figure, high, low;
    bool operator==(const Sent&) const = default;
};
// PlayAndRead clears this at its start and copies it at its end, so a record holds what arrived in
// between.
std::vector<Sent> gSent;
// The handler is given an id but no channel, so each channel gets its own instance with the number
// compiled in.
template <int Channel> void Hear(std::int32_t id, void*, std::int32_t high, std::int32_t low) {
    gSent.push_back({Channel, id, high, low});
}

struct FigureTick {
    float probes[4][4];
    bool cached;
    float cache[4];
    float motion[6]; // velocity, facing, direction, speed
    int counter;
    bool operator==(const FigureTick& o) const {
        // Compares bits, not values: even 0.0 against -0.0 counts as a difference. The arrays must
        // therefore be fully set, also where there was nothing to read.
        return std::memcmp(probes, o.probes, sizeof probes) == 0 && cached == o.cached &&
               std::memcmp(cache, o.cache, sizeof cache) == 0 &&
               std::memcmp(motion, o.motion, sizeof motion) == 0 && counter == o.counter;
    }
};

struct TickRecord {
    int tick;
    FigureTick figures[kFigures];
    std::vector<Sent> sent;
    bool operator==(const TickRecord& o) const {
        for (int i = 0; i < kFigures; ++i)
            if (!(figures[i] == o.figures[i]))
                return false;
        return tick == o.tick && sent == o.sent;
    }
};

// Looks a step up by name, so the test doesn't depend on its position. An unknown name marks the
// test failed without stopping it and gives -1.
int InitStepNamed(const char* name) {
    for (int step = 0; step < ENGINE_INITSTEPS; ++step)
        if (std::strcmp(ENGINE_InitStepName(step), name) == 0)
            return step;
    ADD_FAILURE() << name;
    return -1;
}

int Now() {
    return g_ZRVTimer.m_sim.GetRaw() / CGameTimer::kUnitsPerTick;
}

// What gameplay does with the figures in a tick (at its think step): chooses
// each one's animation from the tick, advances it as its sender, and reads it.
struct Script {
    bool restores = false;
    int restoresDone = 0;
    std::vector<TickRecord> ticks;
};
// Points at a local of Run while the step sink is set, and is null otherwise.
Script* gScript = nullptr;

void PlayAndRead() {
    Script& s = *gScript;
    const int t = Now();
    // The braces zero the figures, so a cache miss or a figure with no active animation leaves
    // zeros that compare equal between runs.
    TickRecord record{};
    record.tick = t;
    gSent.clear();
    for (int i = 0; i < kFigures; ++i) {
        // Everything played is worked out from the tick and the figure alone, so a repeated tick
        // asks for the same again. The 7 staggers the changes: at tick 100 figure 2 has phase 114,
        // segment 3 and animation (2 + 3) % 3 = 2.
        const int phase = t + 7 * i;
        const std::uint32_t segment = std::uint32_t(phase / kSegment) + 1;
        CPlayerAnimRequest* request = PLAYERANIM_GetRequest(i);
        // The segment serves as the tag, so a figure is played anew when its segment changes or
        // nothing is active. Segments count from 1.
        if (!request->active || request->tag != segment) {
            const float rate = 1.0f + 0.25f * float(i % 3);
            const int anim = (i + int(segment)) % kAnims;
            // Figures 3 and 7 play mirrored. The start frame matters when a figure joins in
            // mid-segment: figure 5 at tick 1 has phase 36 and starts at frame 36 % 30 = 6.
            request->Play(PLAYERBANK_GetAnimVector(anim), 3, segment,
                          ANIM_LOOPING | (i % 4 == 3 ? ANIM_MIRRORED : 0u), rate,
                          float(phase % kSegment % kFrames), 4.0f, nullptr);
            request->Activate();
        }
        EVSetTarget(i, nullptr);
        PLAYERANIM_GetManager()->PoseHandler(i, 3, 0);
    }
    // Reading waits until the loop above has advanced all ten figures, so no figure is read while
    // others still stand at the previous tick.
    for (int i = 0; i < kFigures; ++i) {
        FigureTick& f = record.figures[i];
        CFVector4 out[4];
        FEACTOR_GetBonePositions(out, kProbes, 4, i, i % 2);
        for (int p = 0; p < 4; ++p) {
            f.probes[p][0] = out[p].x;
            f.probes[p][1] = out[p].y;
            f.probes[p][2] = out[p].z;
            f.probes[p][3] = out[p].w;
        }
        CFVector4 cached;
        f.cached = FEACTOR_GetBonePosition(&cached, 5, i, i % 2);
        // On a miss the local vector is not read; the record keeps its zeros and the flag tells
        // the two cases apart.
        if (f.cached) {
            f.cache[0] = cached.x;
            f.cache[1] = cached.y;
            f.cache[2] = cached.z;
            f.cache[3] = cached.w;
        }
        const auto* c = static_cast<const CPlayerAnimCtrl*>(PLAYERANIM_GetRequest(i)->active);
        if (c) {
            // The order matters to the tests: index 2 is the velocity along z, which Difference
            // prints, and index 5 is the speed.
            const float m[6] = {c->velocity[0], c->velocity[1], c->velocity[2],
                                c->facing,      c->direction,   c->speed};
            std::memcpy(f.motion, m, sizeof m);
        }
        f.counter = PLAYERANIM_GetParts()->GetItem(i)->GetPoseCounter();
    }
    record.sent = gSent;
    s.ticks.push_back(record);
    // Asked for after the record is stored, and not again once a restore has been made, so a later
    // pass through tick 100 can't replace the snapshot.
    if (s.restores && t == kTakeAt && s.restoresDone == 0)
        AI_RequestMilestone();
    // The count is tested before it is used as an index, which keeps the read inside kRestoreAt.
    // The first restore comes at tick 160, the second at 130 of the pass that follows.
    if (s.restores && s.restoresDone < kRestores && t == kRestoreAt[s.restoresDone]) {
        ++s.restoresDone;
        MILESTONE_RequestRestore();
    }
}

class AnimatedTicks : public ZqglFixture {
protected:
    void SetUp() override {
        ZqglFixture::SetUp();
        MEM_init();
        MEM_setuppools(0);
        std::filesystem::create_directories(dir / "gamedata");
        Write("gamedata/skel.o", animwrite::WriteSkeleton(animwrite::PlayerSkeleton()));
        Write("gamedata/anims.o", PlayerBank());
        // The map lists just the "_r" names, three of the bank's nine animations; Run expects a
        // count of kAnims from it.
        std::vector<std::string> names;
        for (int k = 0; k < kAnims; ++k)
            names.push_back("skate" + std::to_string(k) + "_r");
        Write("gamedata/zrv.map", animwrite::WriteNameMap(names));
        FILELOC_setroots(dir.path().c_str(), dir.path().c_str());
        FILELOC_setuserroot(dir.path().c_str());
        FILELOC_setinstalltype(0);
        FILELOC_setprompt(nullptr);
        ASSERT_TRUE(FILELOC_init());
    }
    void TearDown() override {
        FILELOC_shutdown();
        ZqglFixture::TearDown();
    }
    void Write(const char* name, const std::vector<std::uint8_t>& bytes) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before FILELOC_init runs.
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // One match on the program's tick with the animation started by the
    // shell's own steps.
    std::vector<TickRecord> Run(bool display, bool restores) {
        // The same number in each run, so that two runs can be compared tick by tick.
        FakeAIWorld world(4242);
        world.UseMilestones();
        for (const char* step :
             {"EVInit", "EVEnable", "CSkeleton::InitMaxBones", "InitZRVSkeletons", "InitZRVAnim",
              "LoadPlayerBanks", "g_ZRVTimer.ResetSimTimers"})
            EXPECT_TRUE(ENGINE_RunInitStep(InitStepNamed(step))) << step;
        EXPECT_EQ(PLAYERBANK_GetCount(), kAnims);
        for (int i = 0; i < kFigures; ++i)
            FEACTOR_CreatePose(i);
        // Added after the EVInit step above has run, and dropped with the rest at EVShutdown.
        EVAddChannelHandler(2, Hear<2>);
        EVAddChannelHandler(4, Hear<4>);
        EVAddChannelHandler(0, Hear<0>);
        Script script;
        script.restores = restores;
        gScript = &script;
        ENGINE_SetStepSink([](const char* step) {
            if (std::strcmp(step, "AIThink") == 0)
                PlayAndRead();
        });
        {
            // The inner block ends the program's tick before the sink is cleared and while the
            // world still exists.
            ProgramTick program(world);
            static const int kOffsets[] = {660, -330, 1320, 0};
            // The second condition bounds the loop if the clock doesn't reach kTicks. Our two
            // restores need about 160 + 30 + 200 = 390 ticks, well below 600.
            for (int n = 0; Now() < kTicks && n < 2 * kTicks; ++n) {
                program.Tick();
                if (display) {
                    // The frame's animation step at a display clock ahead of or
                    // behind the simulation, as the frame end leaves it.
                    const int offset = kOffsets[n % 4];
                    g_ZRVTimer.m_display.SetTime(g_ZRVTimer.m_sim.GetRaw() + offset);
                    PLAYERANIM_FrameLive();
                    g_ZRVTimer.FrameStart();
                }
            }
        }
        // Cleared before gScript is nulled, since the sink's PlayAndRead dereferences it.
        ENGINE_SetStepSink(nullptr);
        // An EXPECT, not an ASSERT, so a failure here still goes on to the releases below.
        EXPECT_EQ(script.restoresDone, restores ? kRestores : 0);
        gScript = nullptr;
        for (int i = 0; i < kFigures; ++i)
            FEACTOR_FreePose(i);
        ReleasePlayerBanks();
        PLAYERANIM_ShutdownAlt();
        PLAYERANIM_Shutdown();
        PLAYERANIM_ReleaseParts();
        ANIM_Shutdown();
        ANIMEVENT_SetSender(nullptr);
        SKELETON_ReleaseAll();
        CSkeleton::ReleaseBuffers();
        CSkeleton::ResetSharedBuffers();
        EVShutdown();
        return script.ticks;
    }

    // A member, so the directory outlasts TearDown, where FILELOC is shut down.
    testsupport::TempDir dir;
};

// The records of ticks first..last of the given pass through them (a
// restore starts a new pass).
std::vector<TickRecord> Pass(const std::vector<TickRecord>& all, int pass, int first, int last) {
    // The counters are rebased from the last record down, because out[0] is the base and has to
    // change last: 40, 42, 45 become 0, 2, 5.
    std::vector<TickRecord> out;
    int seen = 0;
    int previous = -1;
    for (const TickRecord& r : all) {
        // A tick that doesn't rise marks a restore: after 160 comes 101, and the pass number goes
        // up. The -1 keeps the first record from counting as one.
        if (previous != -1 && r.tick <= previous)
            ++seen;
        previous = r.tick;
        if (seen == pass && r.tick >= first && r.tick <= last)
            out.push_back(r);
    }
    // Pose counters count every change since the figure was made: a pass
    // compares the changes it made.
    for (std::size_t k = out.size(); k-- > 0;)
        for (int i = 0; i < kFigures; ++i)
            out[k].figures[i].counter -= out[0].figures[i].counter;
    return out;
}

// Where two records of one tick part.
std::string Difference(const TickRecord& a, const TickRecord& b) {
    std::string out = "tick " + std::to_string(a.tick) + "/" + std::to_string(b.tick);
    for (int i = 0; i < kFigures; ++i) {
        const FigureTick& x = a.figures[i];
        const FigureTick& y = b.figures[i];
        // The same bitwise tests as the equality operators, so whatever made two records unequal
        // is named here.
        if (std::memcmp(x.probes, y.probes, sizeof x.probes))
            out += " figure " + std::to_string(i) + " probes";
        if (x.cached != y.cached || std::memcmp(x.cache, y.cache, sizeof x.cache))
            out += " figure " + std::to_string(i) + " cache";
        // Prints the z velocity alone, so the two numbers can look alike when another of the six
        // values differs.
        if (std::memcmp(x.motion, y.motion, sizeof x.motion))
            out += " figure " + std::to_string(i) + " motion " + std::to_string(x.motion[2]) + "/" +
                   std::to_string(y.motion[2]);
        if (x.counter != y.counter)
            out += " figure " + std::to_string(i) + " counter " + std::to_string(x.counter) + "/" +
                   std::to_string(y.counter);
    }
    // Gives the event counts; equal counts mean that the contents or their order differ.
    if (!(a.sent == b.sent))
        out += " events " + std::to_string(a.sent.size()) + "/" + std::to_string(b.sent.size());
    return out;
}

// Uses the same boundary as Pass, so the last pass has index Passes - 1. Ticks 159, 160, 101, 102
// make two passes; no records make none.
int Passes(const std::vector<TickRecord>& all) {
    int passes = all.empty() ? 0 : 1;
    for (std::size_t i = 1; i < all.size(); ++i)
        passes += all[i].tick <= all[i - 1].tick;
    return passes;
}

} // namespace

TEST_F(AnimatedTicks, DisplayPosesBetweenTicksChangeNothingGameplayReads) {
    const std::vector<TickRecord> plain = Run(false, false);
    ASSERT_GE(plain.size(), std::size_t(kTicks - 2));
    // The figures move, send their events and fill the cache.
    int events = 0, cached = 0;
    // Without these checks two runs in which nothing happened would compare equal and pass.
    for (const TickRecord& r : plain) {
        events += int(r.sent.size());
        for (const FigureTick& f : r.figures)
            cached += f.cached;
    }
    EXPECT_GT(events, 100);
    // At least 2901 hits are needed, out of about 3000 reads.
    EXPECT_GT(cached, kFigures * (kTicks - 10));
    // 50 and 60 are positions in the list, not tick numbers; the value is the z of bone 5.
    EXPECT_NE(plain[50].figures[2].probes[0][2], plain[60].figures[2].probes[0][2]);
    EXPECT_GT(plain[50].figures[0].motion[5], 0.0f);
    bool expression = false;
    for (const TickRecord& r : plain)
        for (const Sent& s : r.sent)
            expression |= s.channel == 4 && s.high == 0 && s.low == 4;
    EXPECT_TRUE(expression); // 3.99995 arrives as (0, 4)

    const std::vector<TickRecord> shown = Run(true, false);
    // Asserted first, because the loop indexes both lists by the length of one.
    ASSERT_EQ(shown.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i)
        ASSERT_TRUE(shown[i] == plain[i]) << Difference(shown[i], plain[i]);
}

TEST_F(AnimatedTicks, ARestoredSnapshotGivesTheSameFollowingTicksEachTime) {
    const std::vector<TickRecord> plain = Run(false, true);
    // The match's own face-off snapshots restore too: ours are the last two passes.
    const int passes = Passes(plain);
    // The original timeline and the two that our restores began.
    ASSERT_GE(passes, 3);
    // Compares the two restored passes with each other, not with the original timeline. Both cover
    // ticks 101 to 130, since the first of them was abandoned at 130.
    const std::vector<TickRecord> first = Pass(plain, passes - 2, kTakeAt + 1, kRestoreAt[1]);
    const std::vector<TickRecord> second = Pass(plain, passes - 1, kTakeAt + 1, kRestoreAt[1]);
    // 130 - 100 = 30 records, so neither pass may skip a tick of the stretch.
    ASSERT_EQ(first.size(), std::size_t(kRestoreAt[1] - kTakeAt));
    ASSERT_EQ(second.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i)
        ASSERT_TRUE(first[i] == second[i]) << Difference(first[i], second[i]);
    // Shown between ticks, the restored match plays the same again.
    const std::vector<TickRecord> shown = Run(true, true);
    // The display must not alter when restores happen either: the whole list, with its repeated
    // ticks, has to match.
    ASSERT_EQ(shown.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i)
        ASSERT_TRUE(shown[i] == plain[i]) << Difference(shown[i], plain[i]);
}
