/*
 * Drives the control object by member name, as a page's script does, and watches two results:
 * which event table's handler runs and which state the host is in. The fixture creates the host
 * before the control, because the control's calls move the host's m_state. Most tests set that
 * state by hand, make calls and compare it afterwards. Fake event tables write their calls into
 * one shared list, which shows both the table chosen and the order. The executor manager outlives
 * a single test, so it is reset at the end of each.
 */
#include "cmn/automation/audioobject.h"
#include "cmn/automation/control.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/shell/fehost.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// A page's event table: handlers under the names it knows, each recording
// its calls into a shared list.
class EventTable : public sys::IDispatch {
public:
    // The tag goes before the event's name in the shared list, so "local:X" and "global:X" can be
    // told apart.
    EventTable(std::string tag, std::set<std::string> known, std::vector<std::string>* fired)
        : tag_(std::move(tag)), known_(std::move(known)), fired_(fired) {}
    // The count starts at 1 for the test's own hold. Release never deletes, since the tables are
    // local variables of the tests; a count of 1 therefore means that the control holds no
    // reference.
    std::uint32_t AddRef() override { return std::uint32_t(++refs); }
    std::uint32_t Release() override { return std::uint32_t(--refs); }
    // An id is the position of the name in names_, and each successful lookup adds an entry.
    // Asking twice for the same name gives two ids, both valid. An unknown name leaves the id
    // unwritten.
    sys::HRESULT GetIDsOfNames(const char* name, std::int32_t* id) override {
        if (!known_.count(name))
            return sys::DISP_E_UNKNOWNNAME;
        names_.push_back(name);
        *id = std::int32_t(names_.size() - 1);
        return sys::S_OK;
    }
    // Events must arrive as method calls without arguments.
    sys::HRESULT Invoke(std::int32_t id, sys::InvokeKind kind, const sys::Variant*, int count,
                        sys::Variant*) override {
        EXPECT_EQ(kind, sys::InvokeKind::Method);
        EXPECT_EQ(count, 0);
        fired_->push_back(tag_ + ":" + names_[std::size_t(id)]);
        return sys::S_OK;
    }
    int refs = 1;

private:
    std::string tag_;
    std::set<std::string> known_;
    std::vector<std::string>* fired_;
    std::vector<std::string> names_;
};

class ControlTest : public ::testing::Test {
protected:
    // Tests begin in the Title state, with one reference to the control held by the fixture.
    void SetUp() override {
        ASSERT_TRUE(FEHOST_CreateHost());
        host = FEHOST_GetHost();
        host->m_state = CFrontEndHost::Title;
        IFrontEndControl* made = CZRVControlObject::Create();
        ASSERT_NE(made, nullptr);
        control = static_cast<CZRVControlObject*>(made);
    }
    // The control goes before the host it works on. It must still be a live object here, so a test
    // that releases it has to put a new one in its place.
    void TearDown() override {
        control->Release();
        host->Release();
        GAMEEXEC_ResetManager();
    }
    sys::HRESULT call(const char* name, const sys::Variant* args = nullptr, int count = 0,
                      sys::Variant* result = nullptr) {
        return sys::dispatch_call(control, name, sys::InvokeKind::Method, args, count, result);
    }
    void setTable(const char* member, sys::IDispatch* table) {
        sys::Variant arg = sys::Variant::Object(table);
        ASSERT_EQ(call(member, &arg, 1), sys::S_OK);
    }
    CFrontEndHost* host = nullptr;
    CZRVControlObject* control = nullptr;
    std::vector<std::string> fired;
};

TEST_F(ControlTest, LocalTableFirstThenGlobalAndUnknownNamesAreDropped) {
    EventTable global("global", {"FrontEndLoaded", "SimCompleted"}, &fired);
    EventTable local("local", {"FrontEndLoaded"}, &fired);
    EventTable other("other", {"FrontEndLoaded", "SimCompleted"}, &fired);
    setTable("setglobaleventtable", &global); // names without regard to case
    // The local slot is filled once; the second table is turned away without being referenced, and
    // it is accepted only after the first has been removed.
    setTable("SetLocalEventTable", &local);
    setTable("SetLocalEventTable", &other); // one is stored: kept
    EXPECT_EQ(other.refs, 1);
    // The search stops at the first table that knows the name: FrontEndLoaded is known to both but
    // runs only locally, SimCompleted falls through to the global table, and NoSuchEvent runs
    // nowhere.
    control->FireEvent("FrontEndLoaded");
    control->FireEvent("SimCompleted");
    control->FireEvent("NoSuchEvent");
    EXPECT_EQ(fired, (std::vector<std::string>{"local:FrontEndLoaded", "global:SimCompleted"}));

    ASSERT_EQ(call("RemoveLocalEventTable"), sys::S_OK);
    EXPECT_EQ(local.refs, 1);
    setTable("SetLocalEventTable", &other);
    fired.clear();
    // One entry is expected from the two calls, so the one sent through the host must add nothing.
    FEHOST_FireEvent("SimCompleted"); // no open front end: the host has no root object
    control->FireEvent("SimCompleted");
    EXPECT_EQ(fired, (std::vector<std::string>{"other:SimCompleted"}));

    // After Quit nothing reaches any table.
    fired.clear();
    ASSERT_EQ(call("Quit"), sys::S_OK);
    control->FireEvent("SimCompleted");
    EXPECT_TRUE(fired.empty());
    EXPECT_EQ(host->m_state, CFrontEndHost::Quit);
    control->Release(); // the last reference gives both tables back
    EXPECT_EQ(global.refs, 1);
    EXPECT_EQ(other.refs, 1);
    // TearDown releases the control once more, so it needs a fresh one.
    control = static_cast<CZRVControlObject*>(CZRVControlObject::Create());
}

TEST_F(ControlTest, StartSequenceNeedsTheMainPageAndTheTitle) {
    EventTable global("global", {"FrontEndLoaded"}, &fired);
    setTable("SetGlobalEventTable", &global);
    // Loading the main page is only half of the start: the host stays in Title until TitleComplete
    // follows.
    ASSERT_EQ(call("MainLoaded"), sys::S_OK);
    EXPECT_EQ(host->m_state, CFrontEndHost::Title);
    CZRVAudioObject* audio = CZRVAudioObject::Current();
    ASSERT_NE(audio, nullptr);
    EXPECT_FALSE(audio->MenuSoundsEnabled()) << "no menu sound before the title completes";
    sys::Variant loaded;
    ASSERT_EQ(call("IsMainLoaded", nullptr, 0, &loaded), sys::S_OK);
    EXPECT_EQ(loaded.value, 1);
    ASSERT_EQ(call("TitleComplete"), sys::S_OK);
    EXPECT_EQ(host->m_state, CFrontEndHost::Running);
    EXPECT_TRUE(audio->MenuSoundsEnabled());
    EXPECT_TRUE(fired.empty()) << "the host fires FrontEndLoaded when it switches browsers";
    // Completing the title also clears the loaded mark that was 1 a moment ago.
    EXPECT_FALSE(control->IsMainLoaded());

    // A main page that reloads while the front end runs fires it each time.
    call("MainLoaded");
    call("MainLoaded");
    EXPECT_EQ(fired, (std::vector<std::string>{"global:FrontEndLoaded", "global:FrontEndLoaded"}));
    // A title that completes late never lowers the state.
    host->m_state = CFrontEndHost::MatchRequested;
    // Neither call may pull the host from MatchRequested back to Running, which TitleComplete sets
    // from Title.
    call("TitleComplete");
    call("MainLoaded");
    EXPECT_EQ(host->m_state, CFrontEndHost::MatchRequested);
    // The table is a local variable that is gone before TearDown releases the control, so the
    // control has to give up its reference here.
    ASSERT_EQ(call("RemoveGlobalEventTable"), sys::S_OK);
    EXPECT_EQ(global.refs, 1);

    // The host releases the audio object first as the front end closes.
    control->ReleaseAudioObject();
    EXPECT_EQ(CZRVAudioObject::Current(), nullptr);
    sys::Variant gone;
    // With the audio object gone, the property reports failure instead of handing out an empty
    // object.
    EXPECT_EQ(sys::dispatch_call(control, "AudioInterface", sys::InvokeKind::PropertyGet, nullptr,
                                 0, &gone),
              sys::E_FAIL);
}

TEST_F(ControlTest, TheExpectedLoadingPagesMoveTheHostOn) {
    host->m_state = CFrontEndHost::MatchRequested;
    // Two pages are expected, so the first leaves the state alone and the second moves it. A
    // third, surplus page changes nothing.
    control->SetExpectedLoadScreens(2);
    call("LoadScreenLoaded");
    EXPECT_EQ(host->m_state, CFrontEndHost::MatchRequested);
    call("LoadScreenLoaded");
    EXPECT_EQ(host->m_state, CFrontEndHost::LoadingPagesLoaded);
    call("LoadScreenLoaded");
    EXPECT_EQ(host->m_state, CFrontEndHost::LoadingPagesLoaded);
    // A new count starts again from none loaded.
    host->m_state = CFrontEndHost::MatchRequested;
    control->SetExpectedLoadScreens(1);
    call("LoadScreenLoaded");
    EXPECT_EQ(host->m_state, CFrontEndHost::LoadingPagesLoaded);
}

TEST_F(ControlTest, OnlyTheMatchExecutorRequestsTheMatch) {
    host->m_state = CFrontEndHost::Running;
    sys::Variant server;
    ASSERT_EQ(call("ExecutorServerInterface", nullptr, 0, &server), sys::S_OK);
    ASSERT_EQ(server.type, sys::Variant::Dispatch);
    // Loading and fetching are separate steps: the server remembers the executor of the last load,
    // and the property hands it out. Both succeed even for type 7, which yields a null object. A
    // non-null executor comes with a reference that the caller must release.
    auto executorOf = [&](std::int32_t type) {
        sys::Variant arg = sys::Variant::Int(type), executor;
        EXPECT_EQ(sys::dispatch_call(server.object, "LoadExecutorInternal", sys::InvokeKind::Method,
                                     &arg, 1),
                  sys::S_OK);
        EXPECT_EQ(sys::dispatch_call(server.object, "ExecutorDispatch",
                                     sys::InvokeKind::PropertyGet, nullptr, 0, &executor),
                  sys::S_OK);
        return executor.object;
    };
    EXPECT_EQ(executorOf(7), nullptr);
    sys::IDispatch* inert = executorOf(1);
    ASSERT_NE(inert, nullptr);
    sys::Variant none[2];
    // Type 1 can be loaded but refuses to run and leaves the host in Running; the same call on
    // type 0 moves it to MatchRequested.
    EXPECT_EQ(sys::dispatch_call(inert, "ExecuteGame", sys::InvokeKind::Method, none, 2),
              sys::E_NOTIMPL);
    EXPECT_EQ(host->m_state, CFrontEndHost::Running);
    inert->Release();
    sys::IDispatch* match = executorOf(0);
    ASSERT_NE(match, nullptr);
    EXPECT_EQ(sys::dispatch_call(match, "ExecuteGame", sys::InvokeKind::Method, none, 2),
              sys::S_OK);
    EXPECT_EQ(host->m_state, CFrontEndHost::MatchRequested);
    match->Release();
    // An object where the type number belongs is rejected as a wrong type, not read as 0, which
    // would load the match executor.
    sys::Variant bad = sys::Variant::Object(nullptr);
    EXPECT_EQ(
        sys::dispatch_call(server.object, "LoadExecutorInternal", sys::InvokeKind::Method, &bad, 1),
        sys::DISP_E_TYPEMISMATCH);
    server.object->Release();
}

TEST_F(ControlTest, QuitLeavesTheMatchSetUpAndUnbuiltMembersSayNotImplemented) {
    // An executor has to exist first, otherwise the null check after Quit would prove nothing.
    ASSERT_NE(GAMEEXEC_GetManager()->CreateExecutor(2), nullptr);
    host->m_state = CFrontEndHost::Running;
    ASSERT_EQ(call("Quit"), sys::S_OK);
    EXPECT_EQ(GAMEEXEC_GetManager()->GetActiveExecutor(), nullptr);
    EXPECT_EQ(host->m_state, CFrontEndHost::Quit);

    sys::Variant result;
    ASSERT_EQ(call("IsZQSOInstalled", nullptr, 0, &result), sys::S_OK);
    EXPECT_EQ(result.value, 0) << "the online services are absent";
    // A name the control knows but does not implement gives E_NOTIMPL, while an unknown name
    // already fails at the lookup.
    EXPECT_EQ(call("UtilityInterface", nullptr, 0, &result), sys::E_NOTIMPL);
    EXPECT_EQ(call("DebugPrint"), sys::E_NOTIMPL);
    EXPECT_EQ(call("NoSuchMember"), sys::DISP_E_UNKNOWNNAME);
    // Calling Invoke directly skips the name lookup, which is how an id that belongs to no member
    // can reach it.
    EXPECT_EQ(control->Invoke(99, sys::InvokeKind::Method, nullptr, 0, nullptr),
              sys::DISP_E_MEMBERNOTFOUND);
}

} // namespace
