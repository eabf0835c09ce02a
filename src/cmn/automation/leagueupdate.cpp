/*
 * Scripting object through which a page lists an online league's games, asks for a team and gives
 * it back. A page's call arrives at Invoke as a member id and is turned into a request on the
 * shared league client, or into properties written on an object the page passed in. The game lists
 * come from the client's entries, the date from the season in the league holder, and team details
 * from the shared manager members. EnterUpdate and ExitUpdate bracket the work with a flag, and
 * leaving also saves the season; the other members do not check that flag.
 */
#include "cmn/automation/leagueupdate.h"

#include "cmn/automation/comutil.h"
#include "cmn/db_/dbsession.h"
#include "cmn/league/holder.h"
#include "cmn/league/leagueonlinedata.h"
#include "cmn/league/leaguerules.h"
#include "cmn/league/leagueseason.h"
#include "cmn/leaguelogic/leaguetext.h"
#include "cmn/online/leagueserver.h"
#include "lib/platform/core/calendar.h"
#include "lib/platform/text/wordapi.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

// Ids that Invoke switches on. kMemberCount has to stay last, since it is also the table length
// given to the name lookup.
enum Member : std::int32_t {
    kEnterUpdate,
    kIsInUpdate,
    kGetLeagueID,
    kGetScheduledGames,
    kGetCheckedOutGames,
    kTeamHasPassword,
    kAcquireTeam,
    kReleaseTeam,
    kExitUpdate,
    kGetTeamInfo,
    kMemberCount
};
constexpr sys::DispatchMember kMembers[] = {
    {"EnterUpdate", kEnterUpdate},
    {"IsInUpdate", kIsInUpdate},
    {"GetLeagueID", kGetLeagueID},
    {"GetScheduledGames", kGetScheduledGames},
    {"GetCheckedOutGames", kGetCheckedOutGames},
    {"TeamHasPassword", kTeamHasPassword},
    {"AcquireTeam", kAcquireTeam},
    {"ReleaseTeam", kReleaseTeam},
    {"ExitUpdate", kExitUpdate},
    {"GetTeamInfo", kGetTeamInfo},
};
// Catches a member added to the enum but not to the table, or the reverse; it compares counts
// only, not which name goes with which id.
static_assert(sizeof kMembers / sizeof kMembers[0] == kMemberCount);

// The word of a team that no user holds.
constexpr int kOpenTeamText = 1149;

// A null text is written as an empty string. The variant is cleared only after the put, because
// the put still reads its text.
void putText(sys::IDispatch* page, const char* name, const char* text) {
    sys::Variant v;
    COMVARIANT_SetText(&v, text ? text : "");
    COMDISP_PutPropertyByName(page, name, v);
    sys::variant_clear(&v);
}

void putInt(sys::IDispatch* page, const char* name, std::int32_t value) {
    COMDISP_PutPropertyByName(page, name, sys::Variant::Int(value));
}

// The length is bounded by the field, so a name that fills all 32 bytes with no terminating zero
// is still read correctly.
std::string userName(const char (&field)[32]) {
    return std::string(field, strnlen(field, sizeof field));
}

// False for a missing argument as well as for one that does not convert, so Invoke answers both
// with a type mismatch.
bool intArg(const sys::Variant* args, int count, int i, std::int32_t* value) {
    return args && i < count && COMVARIANT_ToInt(args[i], value);
}

} // namespace

CZRVLeagueUpdateObject* CZRVLeagueUpdateObject::Create() {
    return new (std::nothrow) CZRVLeagueUpdateObject();
}

std::uint32_t CZRVLeagueUpdateObject::AddRef() {
    return std::uint32_t(++refs_);
}

// The count is copied to a local first, because refs_ no longer exists once the object has deleted
// itself.
std::uint32_t CZRVLeagueUpdateObject::Release() {
    const std::int32_t left = --refs_;
    if (left == 0)
        delete this;
    return std::uint32_t(left);
}

sys::HRESULT CZRVLeagueUpdateObject::GetIDsOfNames(const char* name, std::int32_t* id) {
    return sys::dispatch_find(kMembers, kMemberCount, name, id);
}

// Fills the page's Games elements, then NumGames and Date. With held set, only games whose offered
// team is in the pending teams mask are listed; otherwise all entries are. A page without a Games
// list still gets a count of 0 and the date.
void CZRVLeagueUpdateObject::WriteGames(sys::IDispatch* page, bool held) {
    if (!page)
        return;
    const CZRVLeagueClient* client = CZRVLeagueClient::Get();
    // Without a client the count is 0, so the loop below never reaches the null pointer.
    const int entries = client ? client->GameEntryCount() : 0;
    // The total before filtering, so for the held list it can be larger than the NumGames written.
    games_ = entries;
    std::int32_t n = 0;
    sys::IDispatch* list = nullptr;
    COMDISP_GetObjectProperty(page, "Games", &list);
    if (list) {
        const std::int32_t mine = held ? LEAGUE_GetTeamBits(LEAGUE_SETTING_PENDINGTEAMS) : 0;
        for (int g = 0; g < entries; ++g) {
            const LeagueGameEntry& e = client->GameEntry(g);
            // Bit t of the mask stands for team t. With a mask of 5 (binary 101), team 2 gives 5
            // >> 2 = 1 and is kept, while team 1 gives 2, whose low bit is 0, and is skipped. The
            // range test comes first because a shift by a negative amount or by 32 and more is
            // undefined.
            if (held &&
                (e.offered < 0 || e.offered > 31 || !(std::uint32_t(mine) >> e.offered & 1u)))
                continue;
            // Elements are addressed by their decimal index as a property name: "0", "1" and so
            // on. The index is n, not g, so skipped entries leave no gaps in the page's list.
            char index[16];
            std::snprintf(index, sizeof index, "%d", int(n));
            sys::IDispatch* game = nullptr;
            COMDISP_GetObjectProperty(list, index, &game);
            // An element that is not an object takes the next game instead.
            if (!game)
                continue;
            putInt(game, "OwnerTeamID", e.offered);
            putInt(game, "HomeTeamID", e.home);
            putInt(game, "AwayTeamID", e.away);
            const char* open = WORDAPI_getstring(0, kOpenTeamText);
            // When otherFree is 0, the side opposite the offered team shows the open-team word
            // instead of a user name. With home 3, away 5 and offered 3, the away name is replaced
            // and the home name stays.
            const bool alone = e.otherFree == 0;
            putText(game, "HomeUserName",
                    e.offered == e.away && alone ? open : userName(e.homeUser).c_str());
            putText(game, "AwayUserName",
                    e.offered == e.home && alone ? open : userName(e.awayUser).c_str());
            // -1, all bits set, is how COM automation writes true.
            putInt(game, "IsAvailable", -1);
            ++n;
        }
    }
    putInt(page, "NumGames", n);
    // Stays empty without a season, so the page's Date is then cleared rather than left at an old
    // value.
    char date[64] = {};
    if (CLeagueHolder* holder = LEAGUE_GetHolder(); holder && holder->GetSeason()) {
        int year = 0, month = 0, day = 0;
        DATE_toymd(holder->GetSeason()->CurrentDay(), &year, &month, &day, nullptr);
        TEXT_FormatDate(date, sizeof date, year, month, day);
    }
    putText(page, "Date", date);
}

// True means a checkout request was handed to the client, not that the team was granted.
bool CZRVLeagueUpdateObject::AcquireTeam(std::int32_t team, const char* password) {
    CZRVLeagueClient* client = CZRVLeagueClient::Get();
    // Stays 0 if the setting is not filled in, and then the range test below refuses every team.
    std::int32_t teams = 0;
    {
        // The inner block ends the session before the request is made.
        dbQueryGuard session;
        CLeagueSettingsReader().GetSetting(LEAGUE_SETTING_TEAMCOUNT, &teams);
    }
    // The limit of 31 matches the 32-bit team masks that WriteGames tests.
    if (!client || team < 0 || team >= teams || team > 31)
        return false;
    // The commissioner compares all 8 bytes: a shorter text is padded with
    // zeros, a longer one cut, none sent as zeros.
    char text[8] = {};
    if (password)
        std::memcpy(text, password, strnlen(password, sizeof text));
    client->RequestCheckout(team, text);
    std::memset(text, 0, sizeof text);
    return true;
}

// Checks only the mask range, not the league's team count as AcquireTeam does, and so needs no
// database session.
bool CZRVLeagueUpdateObject::ReleaseTeam(std::int32_t team) {
    CZRVLeagueClient* client = CZRVLeagueClient::Get();
    if (!client || team < 0 || team > 31)
        return false;
    client->RequestCheckin(team);
    return true;
}

sys::HRESULT CZRVLeagueUpdateObject::Invoke(std::int32_t id, sys::InvokeKind,
                                            const sys::Variant* args, int count,
                                            sys::Variant* result) {
    std::int32_t team = 0;
    switch (id) {
    case kEnterUpdate:
        inUpdate_ = true;
        games_ = 0;
        return sys::S_OK;
    case kIsInUpdate:
        if (result)
            COMVARIANT_SetInt(result, inUpdate_ ? 1 : 0);
        return sys::S_OK;
    case kGetLeagueID:
        return sys::S_OK;
    case kGetScheduledGames:
    case kGetCheckedOutGames:
        WriteGames(COMARGS_Object(args, count, 0), id == kGetCheckedOutGames);
        return sys::S_OK;
    case kTeamHasPassword:
        if (result)
            COMVARIANT_SetInt(result, 1);
        return sys::S_OK;
    case kAcquireTeam: {
        if (!intArg(args, count, 0, &team))
            return sys::DISP_E_TYPEMISMATCH;
        // A null password is sent as none; the out value is not written.
        const bool given = count > 1 && args[1].type == sys::Variant::String && args[1].text;
        std::string password = given ? COMBSTR_ToText(args[1].text) : std::string();
        // The result is not passed on: the page gets S_OK even when no request was made, and an
        // error only for a bad team argument.
        AcquireTeam(team, given ? password.c_str() : nullptr);
        std::fill(password.begin(), password.end(), '\0');
        return sys::S_OK;
    }
    case kReleaseTeam:
        if (!intArg(args, count, 0, &team))
            return sys::DISP_E_TYPEMISMATCH;
        ReleaseTeam(team);
        return sys::S_OK;
    case kExitUpdate:
        // Without a season there is nothing to save.
        if (CLeagueHolder* holder = LEAGUE_GetHolder(); holder && holder->GetSeason()) {
            // The session has to stay open for the whole of Save.
            dbQueryGuard session;
            holder->GetSeason()->Save();
        }
        inUpdate_ = false;
        return sys::S_OK;
    case kGetTeamInfo: {
        if (!intArg(args, count, 0, &team))
            return sys::DISP_E_TYPEMISMATCH;
        // The shared member is looked up by name, so this code does not depend on the manager's
        // numbering.
        std::int32_t member = -1;
        if (!sys::succeeded(CZRVManagerBase::FindShared("GetTeamInfoEx", &member)))
            return sys::E_UNEXPECTED;
        // The page passes (team, object) but the shared member is given three arguments, so a 0
        // goes in the middle: (4, obj) becomes (4, 0, obj).
        const sys::Variant forwarded[3] = {sys::Variant::Int(team), sys::Variant::Int(0),
                                           sys::Variant::Object(COMARGS_Object(args, count, 1))};
        return info_.InvokeShared(member, sys::InvokeKind::Method, forwarded, 3, result);
    }
    default:
        return sys::DISP_E_MEMBERNOTFOUND;
    }
}
