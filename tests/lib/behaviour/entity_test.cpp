/*
 * Checks how entities lay out their attribute values, how creation fails and how controllers
 * compete to write to an entity. The fixture registers a library with four small entity classes
 * before each test. Entities are created through the root container, from the registry's pool or
 * from the host's allocator. Controllers are run by root.Update and are detached when their entity
 * is destroyed.
 */
#include "fixture.h"

#include "lib/behaviour/entity.h"
#include "lib/behaviour/pools.h"

namespace {

class EntityTest : public EngineTest {
protected:
    void SetUp() override {
        // The base comes first because it resets the registry; a library registered before it
        // would be lost.
        EngineTest::SetUp();
        Register("library 3000 3010\n entity 3000 1 4 2 12\n entity 3001 1 1 1\n"
                 " entity 3002 2 1 2\n entity 3003\n");
    }
};

TEST_F(EntityTest, AttributesAreAlignedBySizeAndZeroed) {
    // For class 3000 the sizes 1, 4, 2 and 12 give offsets 0, 4, 8 and 12, since the third value
    // ends at 10 and the next is aligned, and the total is 24. Totals are rounded up to a multiple
    // of 4: class 3001 ends at 3 and takes 4, class 3002 ends at 6 and takes 8.
    const struct {
        std::uint32_t number;
        std::vector<std::uint32_t> offsets;
        std::uint32_t valueSize;
    } cases[] = {
        {3000, {0, 4, 8, 12}, 24},
        {3001, {0, 1, 2}, 4},
        {3002, {0, 2, 4}, 8},
        {3003, {}, 0},
    };
    for (const auto& c : cases)
        for (bool fromPool : {true, false}) {
            SCOPED_TRACE(c.number);
            CEntityInstance* e = root.CreateEntity(IdOf(c.number), fromPool);
            ASSERT_NE(e, nullptr);
            ASSERT_EQ(e->AttributeCount(), c.offsets.size());
            for (std::uint32_t i = 0; i < c.offsets.size(); ++i)
                EXPECT_EQ(e->AttributeOffset(i), c.offsets[i]);
            EXPECT_EQ(e->ValueSize(), c.valueSize);
            for (std::uint32_t i = 0; i < c.valueSize; ++i)
                EXPECT_EQ(e->Values()[i], 0);
            EXPECT_EQ(CEntityInstance::FromHandle(e->Handle()), e);
            const std::uint32_t handle = e->Handle();
            root.DestroyEntity(e);
            EXPECT_EQ(CEntityInstance::FromHandle(handle), nullptr); // stale handle
        }
    // Only the four instances made outside the pool are allocated one by one. Values and tables
    // are allocated for pooled entities too, but not for class 3003, which has no attributes: 3
    // classes times 2 sources is 6.
    EXPECT_EQ(host.tags["CEntityInstance"], 4);
    EXPECT_EQ(host.tags["EntityAttribValues"], 6);
    EXPECT_EQ(host.tags["EntityAttribTable"], 6);
}

TEST_F(EntityTest, CreationFailuresAreReportedAsNull) {
    EXPECT_EQ(root.CreateEntity(IdOf(3009), false), nullptr);
    // The message gives the whole identifier: 3009 << 16 is 197197824.
    EXPECT_TRUE(host.Logged("entity class 197197824 is not declared"));
    ASSERT_NE(root.CreateEntity(IdOf(3000), true), nullptr);
    ASSERT_NE(root.CreateEntity(IdOf(3000), true), nullptr);
    EXPECT_EQ(root.CreateEntity(IdOf(3000), true), nullptr); // a pool of two
    host.refuseTag = "EntityAttribValues";
    EXPECT_EQ(root.CreateEntity(IdOf(3000), false), nullptr);
    host.refuseTag.clear();
    root.Clear();
    EXPECT_EQ(BehaviourRegistry::Get().entityPool->FreeCount(), 2u);
    EXPECT_EQ(root.FirstEntity(), nullptr);
}

// Writes its own priority into attribute 0, so the winner shows in the entity's data as well as in
// the shared log.
struct Writer : EntityController {
    Writer(std::int32_t priority, std::vector<std::string>& log, std::string name)
        : EntityController(priority), log(log), name(std::move(name)) {}
    void Attached() override { log.push_back(name + " attached"); }
    void Detached() override { log.push_back(name + " detached"); }
    void Apply(float) override {
        log.push_back(name + " applied");
        entity->Attribute(0)[0] = std::uint8_t(priority);
    }
    std::vector<std::string>& log;
    std::string name;
};

TEST_F(EntityTest, OnlyTheHighestPriorityControllerWrites) {
    CEntityInstance* e = root.CreateEntity(IdOf(3000), false);
    std::vector<std::string> log;
    Writer first(5, log, "first"), second(5, log, "second"), top(9, log, "top");
    first.Attach(e);
    second.Attach(e);
    top.Attach(e);
    // The list is ordered by falling priority, and among equals the one attached last comes first:
    // top (9), second (5), first (5).
    EXPECT_EQ(e->controllers, &top);
    EXPECT_EQ(top.next, &second);
    EXPECT_EQ(second.next, &first);
    log.clear();
    root.Update(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"top applied"}));
    EXPECT_EQ(e->Attribute(0)[0], 9);
    log.clear();
    top.Detach();
    root.Update(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"top detached", "second applied"}));
    // Destroying the entity detaches the rest, head first.
    log.clear();
    root.DestroyEntity(e);
    EXPECT_EQ(log, (std::vector<std::string>{"second detached", "first detached"}));
    EXPECT_EQ(first.entity, nullptr);
}

TEST_F(EntityTest, EntityWithoutControllersKeepsItsValues) {
    CEntityInstance* e = root.CreateEntity(IdOf(3001), true);
    e->Attribute(2)[0] = 42;
    root.Update(1.0f);
    EXPECT_EQ(e->Attribute(2)[0], 42);
}

} // namespace
