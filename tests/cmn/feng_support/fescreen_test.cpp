/*
 * Checks the manager's doubly linked list of screens: constructing a screen appends it, and
 * destroying one unlinks it, whether in the middle, at the head or as the last one left. Memory
 * must be up first, since screens are allocated from it, and the manager is reset before and after
 * so that counts start at zero.
 */
#include "cmn/feng_support/fescreen.h"
#include "lib/platform/memory/mem.h"
#include "support/fresh_heap.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Screens live in the program's package-code memory.
class FEScreenTest : public testsupport::FreshHeap {
protected:
    void SetUp() override {
        FreshHeap::SetUp();
        MEM_init();
        MEM_setuppools(0);
        CFEScreenManager::Reset();
    }
    void TearDown() override {
        CFEScreenManager::Reset();
        FreshHeap::TearDown();
    }
};

TEST_F(FEScreenTest, ScreensRegisterInOrderAndLeaveWhenDestroyed) {
    CFEScreenManager& manager = CFEScreenManager::Get();
    auto a = std::make_unique<CFEScreen>("Clock.fng");
    auto b = std::make_unique<CFEScreen>("Master_Overlay.fng");
    // A 200-character name is cut to kNameSize - 1 characters, leaving room for the terminator.
    auto c = std::make_unique<CFEScreen>(std::string(200, 'x').c_str());
    EXPECT_EQ(manager.screenCount, 3u);
    EXPECT_EQ(manager.head, a.get());
    EXPECT_EQ(manager.tail, c.get());
    EXPECT_EQ(std::string(c->GetName()).size(), CFEScreen::kNameSize - 1);
    EXPECT_EQ(manager.FindScreen("CLOCK.FNG"), a.get());
    EXPECT_FALSE(c->OnListCell(nullptr, 0, 0));

    manager.AddScreen(b.get()); // already registered: unchanged
    EXPECT_EQ(manager.screenCount, 3u);
    b.reset();
    EXPECT_EQ(manager.screenCount, 2u);
    EXPECT_EQ(a->next, c.get());
    EXPECT_EQ(c->prev, a.get());
    EXPECT_EQ(manager.FindScreen("Master_Overlay.fng"), nullptr);
    a.reset();
    EXPECT_EQ(manager.head, c.get());
    c.reset();
    EXPECT_EQ(manager.head, nullptr);
    EXPECT_EQ(manager.tail, nullptr);
    // A running total: removals do not lower it, and the repeated add of b was not counted.
    EXPECT_EQ(manager.screensAdded, 3u);
}

} // namespace
