// A bank linked with the event-name map as its address callback, and the
// channels made from it (destroyed at the end).
#pragma once

#include "animwrite/animwrite.h"
#include "lib/zqgl/anim/bank.h"
#include "lib/zqgl/anim/events.h"
#include "lib/zqgl/anim/memory_manager.h"
#include "support/linked_object.h"
#include "support/zqgl_fixture.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace ZQGLAnim;
using animwrite::BankSpec;
using animwrite::RecordSpec;

// The address callback has no parameter for caller data, so the current test's map is reached
// through a global.
inline EventNameMap* gEvents = nullptr;

// Hands the event's index back in place of an address, so the linked record ends up holding the
// index itself.
inline Addr32 EventAddress(const char* name, bool* found) {
    std::int32_t index = 0;
    *found = MapEventName(gEvents, name, &index);
    return Addr32(index);
}

class Channels : public ZqglFixture {
protected:
    void SetUp() override {
        ZqglFixture::SetUp();
        Init(256 * 1024, 0);
        // The map must exist before the first Load, because linking calls EventAddress.
        events = std::make_unique<EventNameMap>(50);
        gEvents = events.get();
    }
    void TearDown() override {
        // Goes in reverse order of need: channels first, then the bank whose records they read,
        // then the animation system, and the event map last.
        for (Channel* c : made)
            GetMemoryManager()->DestroyChannel(c);
        object.reset();
        Shutdown();
        events.reset();
        gEvents = nullptr;
        ZqglFixture::TearDown();
    }
    // A bank of the records, animation i named "r<i>" for each record i.
    const AnimationBank* Load(const std::vector<RecordSpec>& records, int named = -1) {
        BankSpec spec;
        spec.records = records;
        // A negative count names all the records; otherwise just the first ones get names and the
        // rest serve as children or support lists.
        const int n = named < 0 ? int(records.size()) : named;
        for (int i = 0; i < n; ++i)
            spec.animations.push_back({"r" + std::to_string(i), i});
        // Unloads the previous bank first. Channels made from it stay in the list for clean-up but
        // must not be sampled again.
        object.reset();
        object = std::make_unique<LinkedObject>(animwrite::WriteBank(spec), EventAddress);
        return static_cast<const AnimationBank*>(ARENA_toptr(object->First("AnimationBank")));
    }
    // Gives null both for a name that is missing and for a record that was refused; just real
    // channels are kept for clean-up.
    Channel* Make(const AnimationBank* bank, int i) {
        const int at = AnimationBank::FindIndex(bank, ("r" + std::to_string(i)).c_str());
        if (at < 0)
            return nullptr;
        Channel* c = GetMemoryManager()->CreateChannel(bank->records.get()[at].get());
        if (c)
            made.push_back(c);
        return c;
    }
    // Destroys a channel made by Make before the end.
    void Drop(Channel* c) {
        // The channel must still be in the list, since erase needs a valid position. Taking it out
        // keeps TearDown from destroying it a second time.
        made.erase(std::find(made.begin(), made.end(), c));
        GetMemoryManager()->DestroyChannel(c);
    }
    Channel* One(const RecordSpec& record) { return Make(Load({record}), 0); }
    // The cast is unchecked: kind must be the number that belongs to T.
    template <class T> T* New(int kind) {
        Channel* c = GetMemoryManager()->NewChannel(kind);
        made.push_back(c);
        return static_cast<T*>(c);
    }

    std::unique_ptr<EventNameMap> events;
    std::unique_ptr<LinkedObject> object;
    std::vector<Channel*> made;
};
