#include "cmn/ai/team/roles.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/tactician.h"
#include "support/ai_motion.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A small table of test roles whose updates and enters are recorded, with
// the situation word and the per-player test under the test's control.
std::vector<int> s_log; // +key for an update, -key for an enter
std::uint32_t s_situation = 0;
std::uint32_t s_playerFlags = 0; // per-player exits that hold
int s_pushFrom = -1, s_pushKey = -1;

void Update(RoleSlot* slot) {
    const int key = slot->current->key;
    s_log.push_back(key);
    if (key == s_pushFrom)
        ROLES_Push(slot, s_pushKey);
}
void Enter(RoleSlot* slot) {
    s_log.push_back(-slot->current->key);
}
std::uint32_t Situation() {
    return s_situation;
}
bool PlayerTest(RoleSlot*, std::uint32_t flags, std::int32_t) {
    return (flags & s_playerFlags) != 0;
}

class Roles : public ::testing::Test {
protected:
    void SetUp() override { Start(ROLES_INSTANCES, ROLES_SLOTS); }
    void TearDown() override { ROLES_Shutdown(); }
    void Start(int instances, int slots) {
        s_log.clear();
        s_situation = 0;
        s_playerFlags = 0;
        s_pushFrom = s_pushKey = -1;
        ROLES_Init(ROLES_DEFINITIONS, instances, slots, Situation, PlayerTest);
        // key, exit flags, always-run
        const struct {
            int key;
            std::uint32_t exit;
            int always;
        } rows[] = {{10, 0, 1},
                    {11, 0, 0},
                    {12, ROLEX_STOPPED, 0},
                    {13, 0, 0},
                    {14, ROLEX_NOT_POSSESSION, 0},
                    {15, 0, 1}};
        for (const auto& r : rows)
            ASSERT_TRUE(ROLES_Register(RoleDefinition{r.key, r.exit, Update, Enter, r.always, 0}));
    }
    static std::vector<int> Keys(const RoleSlot* slot) {
        std::vector<int> k;
        for (const RoleInstance* i = slot->bottom; i; i = i->above)
            k.push_back(i->key);
        return k;
    }
};

TEST_F(Roles, PushingTheCurrentOrALowerKey) {
    RoleSlot* slot = ROLES_CreateSlot(nullptr, 10);
    ASSERT_NE(slot, nullptr);
    RoleInstance* a = ROLES_Push(slot, 11);
    RoleInstance* b = ROLES_Push(slot, 12);
    ROLES_Push(slot, 13);
    EXPECT_EQ(Keys(slot), (std::vector<int>{10, 11, 12, 13}));
    EXPECT_EQ(s_log, (std::vector<int>{-10, -11, -12, -13}));
    s_log.clear();
    // The current key: the same instance, no enter.
    EXPECT_EQ(ROLES_Push(slot, 13), slot->top);
    EXPECT_TRUE(s_log.empty());
    // A lower key: everything above the current instance goes (nothing
    // above the top) and the lower instance comes back without its enter.
    EXPECT_EQ(ROLES_Push(slot, 11), a);
    EXPECT_TRUE(s_log.empty());
    EXPECT_EQ(Keys(slot), (std::vector<int>{10, 11, 12, 13}));
    EXPECT_EQ(b->inUse, 1);
    // Pushed by a running always-run role, the roles above that one go.
    ROLES_PopAbove(slot);
    ROLES_Push(slot, 15);
    ROLES_Push(slot, 11);
    ROLES_Push(slot, 13);
    s_pushFrom = 15;
    s_pushKey = 10;
    s_log.clear();
    ROLES_Run(slot);
    EXPECT_EQ(s_log, (std::vector<int>{10, 15}));
    EXPECT_EQ(Keys(slot), (std::vector<int>{10, 15}));
    EXPECT_FALSE(ROLES_Contains(slot, 13));
    // An unknown key is refused and changes nothing.
    EXPECT_EQ(ROLES_Push(slot, 99), nullptr);
    EXPECT_EQ(Keys(slot), (std::vector<int>{10, 15}));
}

TEST_F(Roles, AlwaysRunRolesRunBelowTheTopAndEveryInstanceCountsTicks) {
    RoleSlot* slot = ROLES_CreateSlot(nullptr, 10);
    ROLES_Push(slot, 11);
    ROLES_Push(slot, 13);
    s_log.clear();
    ROLES_Run(slot);
    EXPECT_EQ(s_log, (std::vector<int>{10, 13})); // 11 is neither top nor always-run
    ROLES_Run(slot);
    for (const RoleInstance* i = slot->bottom; i; i = i->above)
        EXPECT_EQ(i->ticks, 2) << i->key;
    // An always-run role that pushes the role above it keeps the stack.
    s_pushFrom = 10;
    s_pushKey = 11;
    s_log.clear();
    ROLES_Run(slot);
    EXPECT_EQ(Keys(slot), (std::vector<int>{10, 11, 13}));
    EXPECT_EQ(slot->top->ticks, 3);
    // One that pushes a new role replaces what was above it, and the new
    // top runs in the same pass.
    s_pushKey = 12;
    s_log.clear();
    ROLES_Run(slot);
    EXPECT_EQ(Keys(slot), (std::vector<int>{10, 12}));
    EXPECT_EQ(s_log, (std::vector<int>{10, -12, 12}));
    EXPECT_EQ(slot->current, slot->top);
}

TEST_F(Roles, ExitsRemoveTheRoleAndEverythingAbove) {
    RoleSlot* slot = ROLES_CreateSlot(nullptr, 10);
    ROLES_Push(slot, 11);
    ROLES_Push(slot, 12); // ends when play stops
    ROLES_Push(slot, 13);
    s_situation = ROLEX_LIVE;
    ROLES_Update();
    EXPECT_EQ(Keys(slot), (std::vector<int>{10, 11, 12, 13}));
    s_situation = ROLEX_STOPPED; // the tick play stops
    ROLES_Update();
    EXPECT_EQ(Keys(slot), (std::vector<int>{10, 11}));
    // Per-player exits go through the test callback.
    ROLES_Push(slot, 14);
    ROLES_Push(slot, 13);
    s_playerFlags = ROLEX_NOT_POSSESSION;
    ROLES_Update();
    EXPECT_EQ(Keys(slot), (std::vector<int>{10, 11}));
    // A finished role leaves at the next check; the mark does not linger.
    ROLES_Finish(slot);
    ROLES_Update();
    EXPECT_EQ(Keys(slot), (std::vector<int>{10}));
    ROLES_Update();
    EXPECT_EQ(Keys(slot), (std::vector<int>{10}));
    ROLES_Push(slot, 11);
    ROLES_Push(slot, 13);
    ROLES_PopAbove(slot);
    EXPECT_EQ(Keys(slot), (std::vector<int>{10}));
}

TEST_F(Roles, ExhaustedPoolsRefuseThePush) {
    Start(3, 2);
    RoleSlot* a = ROLES_CreateSlot(nullptr, 10);
    RoleSlot* b = ROLES_CreateSlot(nullptr, 10);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(ROLES_CreateSlot(nullptr, 10), nullptr); // two slots only
    EXPECT_EQ(ROLES_LiveSlots(), 2);
    ASSERT_NE(ROLES_Push(a, 11), nullptr);
    EXPECT_EQ(ROLES_Push(a, 13), nullptr); // three instances only
    EXPECT_EQ(Keys(a), (std::vector<int>{10, 11}));
    ROLES_Run(a); // the refused role is simply absent
    // Instances come back to the ring when released.
    ROLES_ReleaseSlot(b);
    EXPECT_EQ(ROLES_FreeInstances(), 1);
    EXPECT_NE(ROLES_CreateSlot(nullptr, 11), nullptr);
    EXPECT_EQ(ROLES_Push(a, 13), nullptr);
    ROLES_PopAbove(a);
    EXPECT_NE(ROLES_Push(a, 13), nullptr);
}

TEST_F(Roles, TheIndexFindsEveryKeyAndTheTableRegistersAllRoles) {
    EXPECT_EQ(ROLES_Find(12)->key, 12);
    EXPECT_EQ(ROLES_Find(16), nullptr);
    RoleDefinition noUpdate{20, 0, nullptr, nullptr, 0, 0};
    EXPECT_FALSE(ROLES_Register(noUpdate));
    ROLES_Init(ROLES_DEFINITIONS, ROLES_INSTANCES, ROLES_SLOTS, nullptr, nullptr);
    ROLES_RegisterAll();
    for (int key = 0; key < ROLES_DEFINITIONS; ++key) {
        const RoleDefinition* d = ROLES_Find(key);
        ASSERT_NE(d, nullptr) << key;
        EXPECT_EQ(d->key, key);
    }
    EXPECT_EQ(ROLES_Find(17)->exitFlags, 0x202u);
    EXPECT_EQ(ROLES_Find(104)->exitFlags, 0xAu);
    EXPECT_EQ(ROLES_Find(2)->alwaysRun, 1);
    EXPECT_FALSE(ROLES_Register(noUpdate)); // the pool is full
}

} // namespace

namespace {

// The pending action: hold position orders a stop where he stands; the
// others leave the order alone; every action but none clears the started flag.
class PendingActions : public AIMotionFixture {};

TEST_F(PendingActions, HoldPositionOrdersAStopWhereHeStands) {
    Put(3, 100, 200);
    CPlayerRole* role = ROLE_Get(3);
    ASSERT_NE(role, nullptr);
    const struct {
        std::int32_t action;
        bool moves;
        std::uint8_t started;
    } cases[] = {{0, false, 1}, {2, false, 0}, {3, true, 0}};
    for (const auto& c : cases) {
        Order(3).target[0] = -999.0f;
        Order(3).speedClass = 2;
        role->pending = {c.action, 1};
        role->RunPendingAction();
        EXPECT_EQ(role->pending.started, c.started) << c.action;
        if (c.moves) {
            EXPECT_FLOAT_EQ(Order(3).target[0], 100.0f);
            EXPECT_FLOAT_EQ(Order(3).target[2], 200.0f);
            EXPECT_EQ(Order(3).speedClass, 0);
        } else {
            EXPECT_EQ(Order(3).target[0], -999.0f) << c.action;
        }
    }
}

} // namespace
