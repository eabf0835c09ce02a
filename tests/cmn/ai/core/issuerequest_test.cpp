// Requests played on a loaded animation bank: what reaches the actor's
// animation request.
#include "animwrite/animwrite.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/statemachine.h"
#include "lib/anim/anim.h"
#include "lib/anim/player_banks.h"
#include "lib/anim/skeleton.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"
#include "lib/zqgl/anim/memory_manager.h"
#include "support/ai_motion.h"
#include "support/anim_request_double.h"
#include "support/zqgl_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Bank names 0..2: "skate" (all three forms), "none", "stop" (the first);
// ids outside the list have no entry.
class BankedRequests : public ZqglFixture {
protected:
    // The order matters: memory and pools come first, then the bank, then the actors, and the
    // recorder last because it attaches to actor 3.
    void SetUp() override {
        ZqglFixture::SetUp();
        MEM_init();
        MEM_setuppools(0);
        ZQGLAnim::Init(256 * 1024, 0);
        animwrite::BankSpec bank;
        for (const char* name : {"skate_r", "skate_t", "skate_e", "stop_r"}) {
            // The index is taken before the record is pushed, so it names the record added next:
            // skate_r gets 0 and stop_r gets 3.
            bank.animations.push_back({name, int(bank.records.size())});
            bank.records.push_back(animwrite::EventRecord({{"own", 1}}));
        }
        const auto bytes = animwrite::WriteBank(bank);
        // The image and the name list are fixture members, so both last as long as the banks
        // loaded from them.
        image = static_cast<std::uint8_t*>(
            HEAP_alloc("test bank", static_cast<std::int32_t>(bytes.size()), 0));
        std::memcpy(image, bytes.data(), bytes.size());
        const auto map = animwrite::WriteNameMap({"skate_r", "none", "stop_r"});
        names.assign(map.begin(), map.end());
        ASSERT_TRUE(
            LoadPlayerBanksFrom(image, -1, names.data(), static_cast<std::uint32_t>(names.size())));
        AIMotionFixture::Start();
        anim.Attach(AI_GetObject(3));
    }
    // Undoes SetUp backwards: the recorder lets go while its actor still exists, and the banks are
    // released before their image is freed.
    void TearDown() override {
        anim.Detach();
        AIMotionFixture::Stop();
        ReleasePlayerBanks();
        HEAP_free(image);
        ANIM_Shutdown();
        CSkeleton::ResetSharedBuffers();
        ZqglFixture::TearDown();
    }
    RecordingAnimRequest anim;
    std::uint8_t* image = nullptr;
    std::vector<char> names;
};

TEST_F(BankedRequests, APlayedRequestCarriesItsValuesTheMirrorAndTheEndHandler) {
    CAIObject* a = AI_GetObject(3);
    // The rate argument 2.0 arrives as 0.5, while start 4 and blend 6 arrive unchanged.
    a->PlayAnim(0, 0x10, 2.0f, 4.0f, 6.0f, nullptr, nullptr);
    ASSERT_EQ(anim.plays.size(), 1u);
    const RecordingAnimRequest::Played& p = anim.plays[0];
    EXPECT_EQ(p.id, 0);
    // The mirror bit depends on the actor's stick side: with side 1 the expected flags are 0x1A,
    // otherwise 0x12.
    const std::uint32_t mirror = static_cast<tThinkingBiped*>(a)->StickSide() == 1 ? 0x8 : 0;
    EXPECT_EQ(p.flags, 0x10u | 0x2u | mirror);
    EXPECT_FLOAT_EQ(p.rate, 0.5f);
    EXPECT_EQ(p.start, 4.0f);
    EXPECT_EQ(p.blend, 6.0f);
    // A null end handler is replaced by AIACTION_EndOnTime; the second request below shows that a
    // given handler is kept.
    EXPECT_EQ(p.end, AIACTION_EndOnTime);
    EXPECT_EQ(anim.updates, 1);
    a->PlayAnim(2, 0, 1.0f, 0, 6.0f, AIACTION_EndNormally, nullptr);
    ASSERT_EQ(anim.plays.size(), 2u);
    EXPECT_EQ(anim.plays[1].end, AIACTION_EndNormally);
}

TEST_F(BankedRequests, AnIdTheBankLacksPlaysNothingAndAScriptedActorNothingAtAll) {
    CAIObject* a = AI_GetObject(3);
    // The name list holds ids 0 to 2, so 3 and -1 fall just outside it at either end.
    a->PlayAnim(3, 0, 1.0f, 0, 6.0f, nullptr, nullptr);
    a->PlayAnim(-1, 0, 1.0f, 0, 6.0f, nullptr, nullptr);
    EXPECT_TRUE(anim.plays.empty());
    a->scriptDriven = 1;
    a->PlayAnim(0, 0, 1.0f, 0, 6.0f, nullptr, nullptr);
    EXPECT_TRUE(anim.plays.empty());
    a->scriptDriven = 0;
    // The same call plays once the flag is cleared, which proves that scriptDriven alone held it
    // back.
    a->PlayAnim(0, 0, 1.0f, 0, 6.0f, nullptr, nullptr);
    EXPECT_EQ(anim.plays.size(), 1u);
}

} // namespace
