/*
 * Holds the profile a page builds up for a new manager and hands it back on request. A page turns
 * a member name into a number through GetIDsOfNames, then passes that number to Invoke, which
 * reads or stores the value. Staff and facility levels are not kept in the object: Invoke reads
 * them from the league's manager records at each call.
 */
#include "cmn/automation/gmcreate.h"

#include "cmn/automation/comutil.h"
#include "cmn/league/leaguegminfo.h"

#include <new>

namespace {

// These numbers are the ids that GetIDsOfNames finds and Invoke switches on. kMemberCount must
// stay last, as it gives the length of the lookup table.
enum Member : std::int32_t {
    kFirstName,
    kLastName,
    kTeamStaff,
    kTeamFacility,
    kOfficeStyle,
    kGMFaceID,
    kHumanTeam,
    kMemberCount
};
constexpr sys::DispatchMember kMembers[] = {
    {"FirstName", kFirstName},       {"LastName", kLastName},       {"TeamStaff", kTeamStaff},
    {"TeamFacility", kTeamFacility}, {"OfficeStyle", kOfficeStyle}, {"GMFaceID", kGMFaceID},
    {"HumanTeam", kHumanTeam},
};
// Compares counts only: a member missing from the table stops the build, a name paired with the
// wrong id does not.
static_assert(sizeof kMembers / sizeof kMembers[0] == kMemberCount);

constexpr std::size_t kMaxName = 49;

} // namespace

CZRVGMCreateObject* CZRVGMCreateObject::Create() {
    return new (std::nothrow) CZRVGMCreateObject();
}

std::uint32_t CZRVGMCreateObject::AddRef() {
    return std::uint32_t(++refs_);
}

std::uint32_t CZRVGMCreateObject::Release() {
    // The count is copied first because refs_ is gone once the object is deleted.
    const std::int32_t left = --refs_;
    if (left == 0)
        delete this;
    return std::uint32_t(left);
}

sys::HRESULT CZRVGMCreateObject::GetIDsOfNames(const char* name, std::int32_t* id) {
    return sys::dispatch_find(kMembers, kMemberCount, name, id);
}

bool CZRVGMCreateObject::SetFirstName(const char* text) {
    // Null text counts as an empty name and is stored as one.
    const std::string s = text ? text : "";
    if (s.size() > kMaxName)
        return false;
    first_ = s;
    return true;
}

bool CZRVGMCreateObject::SetLastName(const char* text) {
    const std::string s = text ? text : "";
    if (s.size() > kMaxName)
        return false;
    last_ = s;
    return true;
}

sys::HRESULT CZRVGMCreateObject::Invoke(std::int32_t id, sys::InvokeKind kind,
                                        const sys::Variant* args, int count, sys::Variant* result) {
    const bool put = COMINVOKE_IsPut(kind);
    std::int32_t v[2] = {};
    // Converts the first n arguments into v; false when there are too few or one does not convert
    // to an integer.
    auto ints = [&](int n) {
        for (int i = 0; i < n; ++i)
            if (!args || i >= count || !COMVARIANT_ToInt(args[i], &v[i]))
                return false;
        return true;
    };
    switch (id) {
    case kFirstName:
    case kLastName: {
        if (!put) {
            if (!result)
                return sys::E_POINTER;
            COMVARIANT_SetText(result, (id == kFirstName ? first_ : last_).c_str());
            return sys::S_OK;
        }
        if (!args || count < 1 || args[0].type != sys::Variant::String)
            return sys::DISP_E_TYPEMISMATCH;
        // The page's text in the program's code page; a name too long for
        // the manager record is ignored.
        const std::string text = COMBSTR_ToText(args[0].text);
        if (id == kFirstName)
            SetFirstName(text.c_str());
        else
            SetLastName(text.c_str());
        return sys::S_OK;
    }
    case kTeamStaff:
    case kTeamFacility: {
        if (!ints(2))
            return sys::DISP_E_TYPEMISMATCH;
        const bool staff = id == kTeamStaff;
        // The second argument indexes the manager's upgrades: 0 to 4 are staff, 5 to 9 facilities.
        // An index of the other kind answers S_OK and leaves the result untouched, so TeamStaff
        // with 5 gives nothing while TeamFacility with 5 reads upgrades[5].
        if (staff ? v[1] < 0 || v[1] > 4 : v[1] < 5 || v[1] > 9)
            return sys::S_OK;
        CLeagueGMRecord gm{};
        if (CLeagueGMInfoReader().ReadGM(v[0], &gm) != 0)
            return sys::S_FALSE;
        return COMVARIANT_IntResult(gm.upgrades[v[1]], result);
    }
    case kOfficeStyle:
    case kGMFaceID:
    case kHumanTeam: {
        std::int32_t& stored = id == kOfficeStyle ? officeStyle_
                               : id == kGMFaceID  ? face_
                                                  : humanTeam_;
        if (!put)
            return COMVARIANT_IntResult(stored, result);
        if (!ints(1))
            return sys::DISP_E_TYPEMISMATCH;
        stored = v[0];
        return sys::S_OK;
    }
    default:
        return sys::DISP_E_MEMBERNOTFOUND;
    }
}
