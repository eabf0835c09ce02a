// The league server: the exhibition kind's league object hands out its
// manager (and through it the settings object) only while in use.
#include "cmn/automation/leagueserver.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using sys::InvokeKind;
using sys::Variant;

// The check is an EXPECT, so a failed read is reported under the member's name and the test goes
// on. A returned object reference belongs to the caller, which clears it with variant_clear.
Variant get(sys::IDispatch* object, const char* name, sys::HRESULT expected = sys::S_OK) {
    Variant result;
    EXPECT_EQ(sys::dispatch_call(object, name, InvokeKind::PropertyGet, nullptr, 0, &result),
              expected)
        << name;
    return result;
}

TEST(LeagueServer, TheExhibitionKindHandsOutItsManagerWhileInUse) {
    CZRVLeagueServerObject* server = CZRVLeagueServerObject::Create();
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(get(server, "leagueType").value, 23);
    EXPECT_EQ(get(server, "LeagueDispatch").object, nullptr);

    // The second argument stays empty here, and the later calls pass a count of 1, so one argument
    // is enough for LoadLeagueInternal; with none it answers DISP_E_BADPARAMCOUNT.
    Variant args[2] = {Variant::Int(0), Variant{}};
    ASSERT_EQ(sys::dispatch_call(server, "LoadLeagueInternal", InvokeKind::Method, args, 2),
              sys::S_OK);
    EXPECT_EQ(get(server, "leagueType").value, 0);
    Variant league = get(server, "LeagueDispatch");
    ASSERT_NE(league.object, nullptr);
    EXPECT_EQ(get(league.object, "State").value, 3);
    Variant manager = get(league.object, "ManagerInterface");
    ASSERT_NE(manager.object, nullptr);
    Variant settings = get(manager.object, "SettingsInterface");
    ASSERT_NE(settings.object, nullptr);
    std::int32_t id = 0;
    // Finding the id is enough: the name is known only if the manager really handed out a settings
    // object.
    EXPECT_EQ(settings.object->GetIDsOfNames("MusicVolume", &id), sys::S_OK);
    EXPECT_EQ(sys::dispatch_call(league.object, "Create", InvokeKind::Method), sys::S_FALSE)
        << "only from idle";

    // Another kind closes the current one; one outside the kinds leaves none.
    args[0] = Variant::Int(23);
    EXPECT_EQ(sys::dispatch_call(server, "LoadLeagueInternal", InvokeKind::Method, args, 1),
              sys::S_OK);
    EXPECT_EQ(get(server, "leagueType").value, 23);
    // The reference taken earlier keeps the league object callable after its kind was closed, so
    // its state can be seen going from 3 back to 0.
    EXPECT_EQ(get(league.object, "State").value, 0) << "restored";
    Variant none = get(league.object, "ManagerInterface", sys::S_FALSE);
    EXPECT_EQ(none.object, nullptr);
    // The text-typed members are not offered; those that load, create or
    // join close the current league first.
    args[0] = Variant::Int(0);
    ASSERT_EQ(sys::dispatch_call(server, "LoadLeagueInternal", InvokeKind::Method, args, 1),
              sys::S_OK);
    for (const char* member : {"DeleteLeague", "LoadLeague", "CreateLeague", "JoinLeague"}) {
        EXPECT_EQ(sys::dispatch_call(server, member, InvokeKind::Method), sys::E_NOTIMPL) << member;
        // DeleteLeague leaves kind 0 loaded. LoadLeague takes it to 23 although it answers
        // E_NOTIMPL, and the last two members start from 23, as nothing loads a league in between.
        EXPECT_EQ(get(server, "leagueType").value, std::string(member) == "DeleteLeague" ? 0 : 23)
            << member;
    }
    EXPECT_EQ(sys::dispatch_call(server, "LoadLeagueInternal", InvokeKind::Method),
              sys::DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(sys::dispatch_call(server, "InitLocalLeagueGrid", InvokeKind::Method),
              sys::DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(sys::dispatch_call(server, "CreateLeagueInternal", InvokeKind::Method),
              sys::DISP_E_BADPARAMCOUNT);

    // Each object read through get is given back before the server, whose count of 0 then shows
    // that the test held the last reference.
    sys::variant_clear(&settings);
    sys::variant_clear(&manager);
    sys::variant_clear(&league);
    EXPECT_EQ(server->Release(), 0u);
}

} // namespace
