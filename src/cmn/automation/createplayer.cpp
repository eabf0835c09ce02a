/*
 * Serves the create-a-player pages as a scriptable object: a page's member name becomes a position
 * in one table, and that position drives the call. Invoke passes it to Call, which first serves
 * members that work without an editor, then those that need the brain, and hands numeric
 * properties to Property. Enter must come first for the latter, since it makes the brain and the
 * team reader that Exit drops. Edits go straight into the brain's current player record, are
 * mirrored to the 3D model when there is one, and mostly end in one change event that tells the
 * page to read back. Save writes the record out.
 */
#include "cmn/automation/createplayer.h"

#include "cmn/automation/comutil.h"
#include "cmn/automation/pagegrid.h"
#include "cmn/automation/playerpreview.h"
#include "cmn/fesystem/feplayermanager.h"
#include "cmn/league/holder.h"
#include "cmn/league/league.h"
#include "cmn/league/leagueplayerinforeader.h"
#include "cmn/league/leaguereaderwritermixin.h"
#include "cmn/league/leaguerosterinforeader.h"
#include "cmn/league/leagueteaminforeader.h"
#include "cmn/leaguelogic/customdatabrain.h"
#include "cmn/leaguelogic/freeagentpool.h"
#include "cmn/leaguelogic/leaguetext.h"
#include "cmn/shell/fehost.h"
#include "lib/platform/text/wordapi.h"
#include "lib/platform/threads/synctask.h"

#include <cstdio>
#include <iterator>
#include <new>
#include <string>

namespace {

// The one event this object fires; puts send it after the record has changed, so a handler that
// reads a property back sees the new value.
constexpr const char* kChanged = "PlayerInformationChanged";
// The team number that means free agent on the page side. It is not stored: a put of 10000 sets
// the record's freeAgent flag and a team of 0, and a get turns the flag back into 10000.
constexpr std::int32_t kFreeAgentTeam = 10000;
// The uniform the model wears when no team's own can be found: for free agents, without a brain or
// team reader, and for a team whose source table is negative.
constexpr std::int32_t kFreeAgentUniform = 54;
// The highest position number. It switches handedness, mask, visor and preset handling between
// skater and goalie.
constexpr std::int32_t kGoalie = 4;

// Shared by all objects of the class and kept after the editor closes; SetView replaces it whole
// and CurrentView hands out a reference to it.
CreatePlayerView g_view;

using Rec = CCustomPlayerRecord;
using Byte = std::uint8_t Rec::*;

// What a member does, as opposed to its name: several names may share a kind and differ only by
// field or index. The order here carries no meaning for the pages, because ids come from positions
// in kMembers.
enum class K {
    // Editor.
    Enter,
    Exit,
    Save,
    Reset,
    Delete,
    Nothing,  // S_OK, outputs untouched
    NotThere, // S_FALSE, nothing done
    Edit,
    Clone,
    FindByName,
    EditMode,
    IsEditing,
    OnWaivers,
    InitImportGrid,
    NumberRows,
    InitCreatedGrid,
    FillCreatedGrid,
    InitHWND,
    RenderState,
    UpdateModel,
    HeightString,
    WeightString,
    // Lists (the member's index picks which).
    List,
    // Properties.
    FirstName,
    LastName,
    Birthplace,
    Handedness,
    Country,
    Year,
    Day,
    Month,
    Height,
    Weight,
    Jersey,
    Position,
    Team,
    Raw,    // a byte as stored
    Rating, // a byte as stored + 50
    Strength,
    Endurance,
    Slider, // a byte as stored - 1
    Experience,
    ShotPreference,
    MaskType,
    Equipment,
    GoalieEquipment,
    HeadType,
    PlayStyle,
    PBPIndex,
    NickName,
    Salary,
    Overall,
    PageOnly, // get: untouched; put: only the event
    SkinTone, // get: untouched; put: nothing
    GetOnly,  // get: untouched
};

// Picks the list a K::List entry builds. Two members may name the same one, as the skater and
// goalie equipment lists do.
enum ListId {
    kViewList,
    kPrefabNames,
    kHandedness,
    kCountries,
    kDays,
    kMonths,
    kYears,
    kTeams,
    kExperience,
    kShotPreference,
    kPositions,
    kJerseys,
    kEquipment,
    kHeadTypes,
    kPlayStyles,
    kNickNames,
};

// One scriptable member. Call and Property read the kind first and look at the other two only
// where that kind uses them.
struct Entry {
    const char* name;
    K kind;
    // The record byte behind a Raw, Rating or Slider member; null for the other kinds, which must
    // not read through it.
    Byte field;
    // The ListId for K::List. For K::Raw, 1 marks the visor, which takes only 0 or 1 and also
    // moves the view; other entries leave it 0.
    std::int32_t index;
};

// IZRVCreatePlayer in interface order.
constexpr Entry kMembers[] = {
    {"Enter", K::Enter, nullptr, 0},
    {"Exit", K::Exit, nullptr, 0},
    {"Save", K::Save, nullptr, 0},
    {"Reset", K::Reset, nullptr, 0},
    {"Delete", K::Delete, nullptr, 0},
    {"GetDeleteErrorMessage", K::Nothing, nullptr, 0},
    {"GetImportPlayerInfo", K::Nothing, nullptr, 0},
    {"FillImportPlayersGrid", K::Nothing, nullptr, 0},
    {"ViewHeadshot", K::Nothing, nullptr, 0},
    {"Import", K::NotThere, nullptr, 0},
    {"Export", K::NotThere, nullptr, 0},
    {"Edit", K::Edit, nullptr, 0},
    {"Clone", K::Clone, nullptr, 0},
    {"FindPlayerIDByName", K::FindByName, nullptr, 0},
    {"EditMode", K::EditMode, nullptr, 0},
    {"IsEditing", K::IsEditing, nullptr, 0},
    {"IsPlayerOnWaivers", K::OnWaivers, nullptr, 0},
    {"InitImportPlayersGrid", K::InitImportGrid, nullptr, 0},
    {"RefreshImportPlayersGrid", K::NumberRows, nullptr, 0},
    {"RefreshCreatedPlayersGrid", K::NumberRows, nullptr, 0},
    {"InitCreatedPlayersGrid", K::InitCreatedGrid, nullptr, 0},
    {"FillCreatedPlayersGrid", K::FillCreatedGrid, nullptr, 0},
    {"InitHWND", K::InitHWND, nullptr, 0},
    {"RenderState", K::RenderState, nullptr, 0},
    {"UpdateModel", K::UpdateModel, nullptr, 0},
    {"GetCreatePlayerViewList", K::List, nullptr, kViewList},
    {"GetPrefabNamesList", K::List, nullptr, kPrefabNames},
    {"GetHandednessList", K::List, nullptr, kHandedness},
    {"GetCountryList", K::List, nullptr, kCountries},
    {"GetDOBDayList", K::List, nullptr, kDays},
    {"GetDOBMonthList", K::List, nullptr, kMonths},
    {"GetDOBYearList", K::List, nullptr, kYears},
    {"GetTeamList", K::List, nullptr, kTeams},
    {"GetExperienceList", K::List, nullptr, kExperience},
    {"GetShotPreferenceList", K::List, nullptr, kShotPreference},
    {"GetPositionList", K::List, nullptr, kPositions},
    {"GetJerseyNumberList", K::List, nullptr, kJerseys},
    {"GetEquipmentList", K::List, nullptr, kEquipment},
    {"GetGoalieEquipmentList", K::List, nullptr, kEquipment},
    {"GetHeadTypeList", K::List, nullptr, kHeadTypes},
    {"GetPlayStyleList", K::List, nullptr, kPlayStyles},
    {"GetNickNameList", K::List, nullptr, kNickNames},
    {"GetHeightString", K::HeightString, nullptr, 0},
    {"GetWeightString", K::WeightString, nullptr, 0},
    {"FirstName", K::FirstName, nullptr, 0},
    {"LastName", K::LastName, nullptr, 0},
    {"Birthplace", K::Birthplace, nullptr, 0},
    {"Handedness", K::Handedness, nullptr, 0},
    {"Country", K::Country, nullptr, 0},
    {"DOBYear", K::Year, nullptr, 0},
    {"DOBDay", K::Day, nullptr, 0},
    {"DOBMonth", K::Month, nullptr, 0},
    {"Height", K::Height, nullptr, 0},
    {"Weight", K::Weight, nullptr, 0},
    {"JerseyNumber", K::Jersey, nullptr, 0},
    {"position", K::Position, nullptr, 0},
    {"team", K::Team, nullptr, 0},
    {"Experience", K::Experience, nullptr, 0},
    {"Offense", K::Raw, &Rec::offenseDefense, 0},
    {"OffenseDefense", K::Raw, &Rec::offenseDefense, 0},
    {"Fighting", K::Raw, &Rec::fighting, 0},
    {"ShotPreference", K::ShotPreference, nullptr, 0},
    {"PassShoot", K::Raw, &Rec::passShoot, 0},
    {"PassCarry", K::Raw, &Rec::passCarry, 0},
    {"StarPlayer", K::Raw, &Rec::hero, 0},
    {"ResistInjury", K::Slider, &Rec::injurySlider, 0},
    {"ResistPenalties", K::Slider, &Rec::penaltySlider, 0},
    {"Speed", K::Rating, &Rec::speed, 0},
    {"SkatingSpeed", K::Rating, &Rec::speed, 0},
    {"Strength", K::Strength, nullptr, 0},
    {"Control", K::Rating, &Rec::puck, 0},
    {"PuckControl", K::Rating, &Rec::puck, 0},
    {"Passing", K::Rating, &Rec::passing, 0},
    {"Agility", K::Rating, &Rec::agility, 0},
    {"SkaterPotential", K::Rating, &Rec::potential, 0},
    {"HeroRating", K::Rating, &Rec::hero, 0},
    {"ShotPower", K::Rating, &Rec::shotPower, 0},
    {"ShotAccuracy", K::Rating, &Rec::accuracy, 0},
    {"DekingAbility", K::Rating, &Rec::deking, 0},
    {"Faceoffs", K::Rating, &Rec::faceoffs, 0},
    {"Checking", K::Rating, &Rec::checking, 0},
    {"Toughness", K::Rating, &Rec::toughness, 0},
    {"Acceleration", K::Rating, &Rec::acceleration, 0},
    {"Balance", K::Rating, &Rec::balance, 0},
    {"Aggression", K::Rating, &Rec::aggression, 0},
    {"GoalieSpeed", K::Rating, &Rec::goalieSpeed, 0},
    {"GloveLow", K::Rating, &Rec::gloveLow, 0},
    {"GloveHigh", K::Rating, &Rec::gloveHigh, 0},
    {"StickLow", K::Rating, &Rec::stickLow, 0},
    {"StickHigh", K::Rating, &Rec::stickHigh, 0},
    {"FiveHole", K::Rating, &Rec::fiveHole, 0},
    {"GoaliePotential", K::Rating, &Rec::goaliePotential, 0},
    {"GoalieAgility", K::Rating, &Rec::goalieAgility, 0},
    {"Consistency", K::Rating, &Rec::consistency, 0},
    {"GoalieEndurance", K::Rating, &Rec::goalieEndurance, 0},
    {"Breakaway", K::Rating, &Rec::breakaway, 0},
    {"ReboundControl", K::Rating, &Rec::reboundControl, 0},
    {"Endurance", K::Endurance, nullptr, 0},
    {"SkatingEndurance", K::Endurance, nullptr, 0},
    {"MaskType", K::MaskType, nullptr, 0},
    {"Equipment", K::Equipment, nullptr, 0},
    {"GoalieEquipment", K::GoalieEquipment, nullptr, 0},
    {"HeadType", K::HeadType, nullptr, 0},
    {"PlayStyle", K::PlayStyle, nullptr, 0},
    {"PBPIndex", K::PBPIndex, nullptr, 0},
    {"Visor", K::Raw, &Rec::visor, 1},
    {"NickName", K::NickName, nullptr, 0},
    {"Salary", K::Salary, nullptr, 0},
    {"Overall", K::Overall, nullptr, 0},
    {"SkinTone", K::SkinTone, nullptr, 0},
    {"Hair", K::PageOnly, nullptr, 0},
    {"EyeShape", K::PageOnly, nullptr, 0},
    {"Nose", K::PageOnly, nullptr, 0},
    {"Lips", K::PageOnly, nullptr, 0},
    {"EyeBrow", K::PageOnly, nullptr, 0},
    {"FacialHair", K::PageOnly, nullptr, 0},
    {"EyeBall", K::PageOnly, nullptr, 0},
    {"EyeWear", K::PageOnly, nullptr, 0},
    {"NosePatch", K::PageOnly, nullptr, 0},
    {"Defense", K::PageOnly, nullptr, 0},
    {"IsBigHitter", K::GetOnly, nullptr, 0},
    {"IsBigShooter", K::GetOnly, nullptr, 0},
    {"IsSniper", K::GetOnly, nullptr, 0},
};
// The upper bound for ids. GetIDsOfNames and Invoke both work from this table, so adding or moving
// a row shifts the ids of the rows after it.
constexpr int kMemberCount = int(std::size(kMembers));

// Skater equipment types 0, 2 and 4 (helmet, stick, skates); goalie
// equipment types 0..3 (mask, visor switch, neck guard, stick).
Byte SkaterEquipment(std::int32_t type) {
    switch (type) {
    case 0:
        return &Rec::hbra;
    case 2:
        return &Rec::stick;
    case 4:
        return &Rec::skates;
    default:
        // Types 1 and 3 land here as well as numbers out of range, so callers with a page's index
        // must test for null before going through the pointer.
        return nullptr;
    }
}
// The test comes before the table is indexed, so a negative or too large type gives null and reads
// nothing.
Byte GoalieEquipment(std::int32_t type) {
    static constexpr Byte kFields[] = {&Rec::maskVariant, &Rec::visor, &Rec::neckGuard,
                                       &Rec::stick};
    return type >= 0 && type < 4 ? kFields[type] : nullptr;
}

// Play-style presets as stored (rating - 50; the raw bytes as they are).
constexpr Byte kGoalieStyleFields[12] = {
    &Rec::goalieAgility,  &Rec::breakaway, &Rec::consistency, &Rec::goalieEndurance,
    &Rec::fiveHole,       &Rec::gloveHigh, &Rec::gloveLow,    &Rec::goaliePotential,
    &Rec::reboundControl, &Rec::stickHigh, &Rec::goalieSpeed, &Rec::stickLow};
// One row per goalie style, its columns in the order of kGoalieStyleFields. Row 2 starts with 32
// for goalieAgility, which the page reads as 82. The row count must match the 0..5 range checked
// in ApplyPlayStyle and Property and the 6 names the style list gives.
constexpr std::int32_t kGoalieStyles[6][12] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {29, 32, 206, 26, 27, 27, 29, 11, 30, 34, 27, 32},
    {32, 34, 0, 22, 29, 32, 31, 11, 24, 32, 32, 33},
    {27, 25, 2, 33, 29, 29, 28, 14, 29, 35, 28, 32},
    {23, 19, 2, 22, 31, 26, 29, 20, 24, 27, 24, 28},
    {20, 28, 0, 20, 30, 29, 29, 14, 27, 31, 22, 31},
};
// Null: the shot preference, which the record does not keep.
constexpr Byte kSkaterStyleFields[20] = {&Rec::speed,
                                         &Rec::acceleration,
                                         &Rec::agility,
                                         &Rec::balance,
                                         &Rec::shotPower,
                                         &Rec::accuracy,
                                         nullptr,
                                         &Rec::passing,
                                         &Rec::passShoot,
                                         &Rec::passCarry,
                                         &Rec::deking,
                                         &Rec::puck,
                                         &Rec::faceoffs,
                                         &Rec::aggression,
                                         &Rec::checking,
                                         &Rec::endurance,
                                         &Rec::hero,
                                         &Rec::toughness,
                                         &Rec::offenseDefense,
                                         &Rec::injurySlider};
// The fields of columns 20, 21 and 22 of a skater row, which follow the twenty in
// kSkaterStyleFields.
constexpr Byte kSkaterStyleTail[3] = {&Rec::potential, &Rec::fighting, &Rec::penaltySlider};
// One row per skater style, 20 columns by kSkaterStyleFields and 3 by kSkaterStyleTail. In row 1
// the first column stores speed 33, read by the page as 83, column 6 sets the shot preference to
// 2, and the last column stores penaltySlider 10, read as 9. Sliders are never 0 here, since a
// stored 0 would read as -1.
constexpr std::int32_t kSkaterStyles[11][23] = {
    {0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1},
    {33, 33, 33, 31, 30, 27, 2, 31, 2, 7, 33, 28, 6, 17, 10, 33, 31, 1, 13, 4, 8, 0, 10},
    {16, 18, 21, 18, 17, 21, 0, 33, 12, 9, 18, 8, 30, 22, 4, 30, 18, 25, 9, 3, 3, 0, 10},
    {10, 10, 6, 26, 8, 2, 0, 9, 9, 5, 1, 10, 1, 5, 31, 14, 2, 33, 4, 12, 1, 3, 1},
    {32, 34, 32, 32, 33, 26, 1, 31, 3, 6, 34, 27, 2, 9, 4, 31, 25, 5, 9, 7, 1, 0, 6},
    {25, 24, 24, 27, 21, 27, 0, 24, 5, 6, 15, 22, 21, 32, 29, 29, 27, 14, 6, 8, 12, 1, 3},
    {17, 21, 26, 30, 28, 24, 0, 18, 5, 5, 9, 27, 12, 21, 28, 22, 27, 28, 9, 10, 4, 1, 3},
    {29, 29, 27, 31, 32, 30, 2, 21, 2, 4, 21, 25, 12, 14, 27, 27, 27, 27, 9, 11, 3, 1, 2},
    {34, 34, 34, 25, 34, 15, 0, 25, 1, 3, 31, 27, 2, 10, 3, 34, 13, 15, 11, 5, 3, 0, 6},
    {25, 26, 24, 33, 21, 4, 0, 27, 9, 9, 5, 26, 3, 30, 25, 34, 24, 27, 3, 9, 5, 1, 6},
    {22, 23, 24, 30, 20, 17, 0, 17, 11, 11, 1, 30, 3, 31, 29, 33, 15, 27, 3, 12, 5, 1, 2},
};

// Both ends are included. A range whose top is below its bottom holds nothing, which is how an
// empty player list refuses every index.
bool InRange(std::int32_t v, std::int32_t lo, std::int32_t hi) {
    return v >= lo && v <= hi;
}

sys::HRESULT IntOut(std::int32_t value, sys::Variant* result) {
    if (result == nullptr)
        return sys::E_POINTER;
    // The old content is released first, because the assignment after it would otherwise drop a
    // text or object the variant still held.
    sys::variant_clear(result);
    *result = sys::Variant::Int(value);
    return sys::S_OK;
}

// Setting the text can fail; the variant then has the Error type with the code in its value, and
// that code becomes the return value.
sys::HRESULT TextOut(const char* text, sys::Variant* result) {
    if (result == nullptr)
        return sys::E_POINTER;
    COMVARIANT_SetText(result, text);
    return result->type == sys::Variant::Error ? result->value : sys::S_OK;
}

// Takes over the list whatever happens: it is freed when building failed or there is nowhere to
// put it, and otherwise passes to the result variant. Callers must not free or use it afterwards.
sys::HRESULT ListOut(sys::Bstr list, sys::HRESULT hr, sys::Variant* result) {
    if (!sys::succeeded(hr) || result == nullptr) {
        sys::bstr_free(list);
        return result == nullptr ? sys::E_POINTER : hr;
    }
    sys::variant_clear(result);
    *result = sys::Variant::Text(list);
    return sys::S_OK;
}

// "value,text" items of values first..last, written with the format from
// the number plus.
sys::HRESULT NumberList(std::int32_t first, std::int32_t last, const char* format,
                        std::int32_t plus, sys::Bstr* list) {
    // The last argument of the item call says whether another item follows. With first 0, last 4,
    // the format "type %d" and plus 1, the page gets value 0 shown as "type 1" up to value 4 shown
    // as "type 5". An empty range leaves the list as it was and succeeds.
    sys::HRESULT hr = sys::S_OK;
    for (std::int32_t v = first; v <= last && sys::succeeded(hr); ++v) {
        char text[16];
        std::snprintf(text, sizeof text, format, int(v + plus));
        hr = COMLIST_AddItem(text, v, list, v < last);
    }
    return hr;
}

// Builds a list from pairs of the value the page gets back and the number of the text it shows.
// After a failed item the rest are skipped and the first error is returned.
sys::HRESULT TextIdList(std::initializer_list<std::pair<std::int32_t, std::int32_t>> items,
                        sys::Bstr* list) {
    sys::HRESULT hr = sys::S_OK;
    std::size_t i = 0;
    for (const auto& [value, text] : items) {
        if (sys::succeeded(hr))
            hr = COMLIST_AddTextItem(text, value, list, ++i < items.size());
    }
    return hr;
}

void Fire() {
    FEHOST_FireEvent(kChanged);
}

// May give null when there is no model to show, so each use in this code tests it; the record is
// edited just the same.
FEPlayerManager* Model() {
    return FEPlayerManager::Get();
}

// False for missing arguments or a value that does not convert. When the argument is absent *v is
// untouched, so callers that ignore the answer keep the default they set beforehand.
bool IntArg(const sys::Variant* args, int count, int i, std::int32_t* v) {
    return args != nullptr && count > i && COMVARIANT_ToInt(args[i], v);
}

} // namespace

const CreatePlayerView& CZRVCreatePlayerObject::CurrentView() {
    return g_view;
}

CZRVCreatePlayerObject* CZRVCreatePlayerObject::Create() {
    // The nothrow form gives null instead of an exception when memory runs out, so the caller has
    // to test the pointer.
    return new (std::nothrow) CZRVCreatePlayerObject;
}

CZRVCreatePlayerObject::CZRVCreatePlayerObject() = default;

CZRVCreatePlayerObject::~CZRVCreatePlayerObject() {
    // The preview is stopped before the brain goes. The brain is told to release what it holds
    // while it still exists; the unique_ptr deletes it only after this body.
    PREVIEW_Stop();
    if (brain_)
        brain_->Release();
}

std::uint32_t CZRVCreatePlayerObject::AddRef() {
    return std::uint32_t(++refs_);
}

std::uint32_t CZRVCreatePlayerObject::Release() {
    // The count is copied out first, because after delete this the member can no longer be read
    // for the return value.
    const std::int32_t left = --refs_;
    if (left == 0)
        delete this;
    return std::uint32_t(left);
}

sys::HRESULT CZRVCreatePlayerObject::GetIDsOfNames(const char* name, std::int32_t* id) {
    return sys::dispatch_position(kMembers, kMemberCount, name, id);
}

sys::HRESULT CZRVCreatePlayerObject::Invoke(std::int32_t id, sys::InvokeKind kind,
                                            const sys::Variant* args, int count,
                                            sys::Variant* result) {
    // The id indexes kMembers directly in Call, so this check is what keeps a wrong id from a page
    // out of the table.
    if (id < 0 || id >= kMemberCount)
        return sys::DISP_E_MEMBERNOTFOUND;
    // Both put forms are treated alike. A method call and a property get are not told apart, so a
    // member read as a property runs the same way as one that is called.
    const bool put =
        kind == sys::InvokeKind::PropertyPut || kind == sys::InvokeKind::PropertyPutRef;
    return Call(id, put, args, count, result);
}

void CZRVCreatePlayerObject::SetView(View view) {
    // Without a brain the height counts as 72, so a view can be set at any time. The face and
    // upper-body views move with the height: at 72 the face view's second value is -95 - 158.4 =
    // -253.4, and the upper-body view's is -100 - 93.6 = -193.6.
    const float height = brain_ ? float(brain_->player.height) : 72.0f;
    const bool hand = brain_ && brain_->player.hand != 0;
    switch (view) {
    case kBodyView:
        g_view = {-50, -150, -400, 2.85f, 0};
        break;
    case kFaceView:
        g_view = {-50, -95 - 2.2f * height, -95, 2.85f, 0};
        break;
    case kStickSideView:
        // The side the view is taken from follows the stick hand: the first and fourth values
        // change sign together, 55 with -2.05 for a nonzero hand and -55 with 2.05 for 0.
        g_view = {hand ? 55.0f : -55.0f, -145, -400, hand ? -2.05f : 2.05f, 0};
        break;
    case kUpperBodyView:
        g_view = {-20, -100 - 1.3f * height, -250, 3.1f, 0};
        break;
    case kLowerBodyView:
        g_view = {-50, -10, -200, 1.8f, 0};
        break;
    }
}

std::int32_t CZRVCreatePlayerObject::UniformOf(std::int32_t team) {
    // The record's free-agent flag wins over the team passed in, so a caller changing the team
    // must update the flag before asking.
    if (!brain_ || brain_->player.freeAgent || team == kFreeAgentTeam)
        return kFreeAgentUniform;
    CLeagueTeamRecord t{};
    if (!teams_ || LEAGUE_GetTeamSource(team).sourceTable < 0)
        return kFreeAgentUniform;
    teams_->ReadTeam(team, &t);
    return t.artId;
}

// Pushes the whole record to the model, for use after the record was replaced or changed in bulk.
// Single puts update just the parts they touch. Does nothing without a model or an open editor.
void CZRVCreatePlayerObject::RefreshModel() {
    FEPlayerManager* model = Model();
    if (model == nullptr || !brain_)
        return;
    const Rec& p = brain_->player;
    model->SetPosition(p.position);
    const std::int32_t uniform = UniformOf(p.team);
    model->SetTeam(uniform);
    model->SetName(p.lastName);
    model->SetHeight(p.height);
    model->SetWeight(p.weight);
    model->SetJerseyNumber(p.jersey);
    model->SetFace(p.head);
    // The model counts hands the other way round from the record: stored 0 is sent as 1, and any
    // other value as 0. Property does the same on a handedness put.
    model->SetStickHand(p.hand == 0 ? 1 : 0);
    if (p.position == kGoalie) {
        model->SetGoalieMaskStyle(p.maskVariant != 0);
        model->SetVisor(p.visor);
        // A goalie's item 5 takes the uniform number rather than an equipment choice, so it has to
        // be sent again when the position or mask changes.
        model->SetItem(5, uniform);
    } else {
        model->SetVisor(p.visor == 1);
        // These are exactly the types for which SkaterEquipment has a field. Adding another here
        // without a field would go through a null member pointer.
        for (int type : {2, 4, 0})
            model->SetItem(type, p.*SkaterEquipment(type));
    }
}

// Opens the editor: the brain and the team reader are made together and dropped together in Exit,
// so code that has tested one may rely on the other. The values the record does not keep, such as
// experience and shot preference, start again from 0.
void CZRVCreatePlayerObject::Enter() {
    brain_ = std::make_unique<CCustomDataBrain>();
    brain_->Reset();
    brain_->EnterPlayer();
    teams_ = std::make_unique<CLeagueTeamInfoReader>();
    editing_ = 0;
    cloned_ = false;
    experience_ = shotPreference_ = skaterStyle_ = goalieStyle_ = 0;
    strength_ = 0;
    SetView(kBodyView);
}

void CZRVCreatePlayerObject::Exit() {
    PREVIEW_Stop();
    if (brain_)
        brain_->Release();
    // From here on the members that need an editor answer S_FALSE until the next Enter.
    brain_.reset();
    teams_.reset();
    editing_ = 0;
    cloned_ = false;
}

// Start values that the play-style presets do not all cover. The sliders are stored one higher
// than the page shows them, so 1 reads as 0. The goalie presets leave both sliders alone, which is
// why they are set here.
void CZRVCreatePlayerObject::ApplyRecordDefaults() {
    Rec& p = brain_->player;
    p.head = std::int16_t(CUSTOMDATA_GetHeadTypeValue(0));
    p.hand = 1;
    p.playByPlay = std::int16_t(CUSTOMDATA_GetPrefabNameSpeechId(0));
    p.injurySlider = p.penaltySlider = 1;
}

// Copies a preset row over the record's ratings, so earlier changes to those fields are lost. The
// style number is remembered even when it is outside the table, but the record is then left as it
// is. It fires no event and leaves the model alone; the callers fire.
void CZRVCreatePlayerObject::ApplyPlayStyle(bool goalie, std::int32_t style) {
    Rec& p = brain_->player;
    if (goalie) {
        goalieStyle_ = style;
        if (!InRange(style, 0, 5))
            return;
        for (int i = 0; i < 12; ++i)
            p.*kGoalieStyleFields[i] = std::uint8_t(kGoalieStyles[style][i]);
        return;
    }
    skaterStyle_ = style;
    if (!InRange(style, 0, 10))
        return;
    const std::int32_t* v = kSkaterStyles[style];
    for (int i = 0; i < 20; ++i) {
        // The null column is the shot preference, which goes to the object's own member because
        // the record has no place for it.
        if (kSkaterStyleFields[i] != nullptr)
            p.*kSkaterStyleFields[i] = std::uint8_t(v[i]);
        else
            shotPreference_ = v[i];
    }
    // Columns 20 to 22 finish the row: potential, fighting and the penalty slider.
    for (int i = 0; i < 3; ++i)
        p.*kSkaterStyleTail[i] = std::uint8_t(v[20 + i]);
}

// On success the result variant is left untouched and S_OK returned. A refusal also returns S_OK
// but puts a number in the result: 2 for a full roster, 1 when the brain could not save. Refusals
// leave the editing state as it was, so the page can change something and save again.
sys::HRESULT CZRVCreatePlayerObject::Save(sys::Variant* result) {
    Rec& p = brain_->player;
    int answer = CUSTOMDATA_DONE;
    if (brain_->editing) {
        answer = brain_->SaveEditedPlayer();
    } else {
        if (p.freeAgent) {
            p.team = 0;
        } else {
            // Only a new player bound for a team is tested for room. An edited player skips this
            // test, and a new free agent needs no roster place, only a team of 0.
            CLeagueRosterRecord roster{};
            roster.state = 2;
            CLeagueRosterInfoReader().ReadTeamRoster(p.team, &roster);
            if (roster.playerCount >= LEAGUE_ROSTERPLAYERS)
                return IntOut(2, result);
        }
        answer = brain_->SaveNewPlayer();
    }
    if (answer != CUSTOMDATA_DONE)
        return IntOut(1, result);
    // Both marks are cleared, the object's for the page and the brain's for the next save, which
    // would otherwise go to SaveEditedPlayer again.
    editing_ = 0;
    brain_->editing = 0;
    brain_->EnterPlayer(); // the saved player joins the list
    // The league is written only after the player was stored, and quietly skipped when no league
    // is loaded.
    if (CLeagueHolder* holder = LEAGUE_GetHolder())
        if (CLeague* league = holder->GetLeague())
            league->Save();
    return sys::S_OK;
}

// Lists the created players, one row each. It borrows the brain's current record to read them, so
// unsaved changes in the editor are gone afterwards and the record ends as a new free agent.
// Without an editor the grid is just emptied. The taken grid is released on the way out.
sys::HRESULT CZRVCreatePlayerObject::FillCreatedPlayersGrid(sys::IDispatch* object) {
    IPageGrid* grid = COMGRID_Take(object);
    if (grid == nullptr)
        return sys::S_FALSE;
    grid->ClearRows();
    if (brain_) {
        for (std::int32_t i = 0; i < brain_->PlayerCount(); ++i) {
            // Loads player i over the brain's current record; p below is that same record, so it
            // must be read before the next round.
            brain_->EditPlayer(i);
            const Rec& p = brain_->player;
            char text[64];
            std::snprintf(text, sizeof text, "%s, %s", p.lastName, p.firstName);
            grid->SetCell(i, 0, text, PAGEGRID_VISIBLE);
            char team[64] = {};
            if (p.freeAgent)
                std::snprintf(team, sizeof team, "%s", WORDAPI_getstring(0, 48));
            else
                COMTEXT_TeamName(p.team, team, sizeof team, *teams_, true);
            grid->SetCell(i, 1, team, PAGEGRID_VISIBLE);
            std::snprintf(text, sizeof text, "%d", int(i));
            // The first cell gets a second, hidden text: the player's index. Row 3 shows "Last,
            // First" and hides "3", the number that the Edit member takes for the same player.
            grid->SetCell(i, 0, text, PAGEGRID_HIDDEN);
        }
        // A fresh free agent, so that a following save adds a player.
        brain_->SetDefaultPlayer();
        // Runs after the default player is set, as it fills in fields of that record; both editing
        // marks are cleared below so that a save takes the new-player path.
        ApplyRecordDefaults();
        brain_->player.freeAgent = 1;
        brain_->player.team = 0;
        brain_->editing = 0;
        editing_ = 0;
    }
    grid->Release();
    return sys::S_OK;
}

// Builds the list a page fills a selection box with, then lets ListOut hand it over or free it.
// Each case leaves any error in hr. The values are the ones the matching property takes or gives,
// not the texts.
sys::HRESULT CZRVCreatePlayerObject::List(int which, const sys::Variant* args, int count,
                                          sys::Variant* result) {
    sys::Bstr list = nullptr;
    sys::HRESULT hr = sys::S_OK;
    std::int32_t a = 0, b = 0;
    switch (ListId(which)) {
    case kViewList:
        // The answer is ignored on purpose: without a position a stays 0 and the skater's views
        // are given. The goalie list offers view 4 where the skater's offers 2, 3 and 5.
        IntArg(args, count, 0, &a);
        hr = a == kGoalie
                 ? TextIdList({{0, 2122}, {1, 2123}, {4, 2126}}, &list)
                 : TextIdList({{0, 2122}, {1, 2123}, {2, 2124}, {3, 2129}, {5, 2130}}, &list);
        break;
    case kPrefabNames:
    case kNickNames: {
        // The play-by-play names give their speech ids, the nicknames their numbers.
        const std::int32_t names = CUSTOMDATA_GetPrefabNameCount();
        // Cutting the name at the size of the record's field makes a listed name the same text as
        // one stored as a first name.
        char name[sizeof(Rec::firstName)]; // as a first name holds it
        for (std::int32_t n = 0; n < names && sys::succeeded(hr); ++n) {
            CUSTOMDATA_GetPrefabName(n, name, sizeof name);
            hr = COMLIST_AddItem(
                name, ListId(which) == kPrefabNames ? CUSTOMDATA_GetPrefabNameSpeechId(n) : n,
                &list, n + 1 < names);
        }
        break;
    }
    case kHandedness:
        hr = TextIdList({{0, 118}, {1, 117}}, &list);
        break;
    case kCountries:
        for (std::int32_t n = 0; n < CUSTOMDATA_GetCountryCount() && sys::succeeded(hr); ++n)
            hr = COMLIST_AddItem(COMTEXT_LabelText(CUSTOMDATA_GetCountryName(n)), n, &list,
                                 n + 1 < CUSTOMDATA_GetCountryCount());
        break;
    case kDays:
        if (!IntArg(args, count, 0, &a) || !IntArg(args, count, 1, &b))
            return sys::DISP_E_BADPARAMCOUNT;
        // When the month or year gives no days the list stays empty and the call still succeeds.
        if (const std::int32_t days = COMDATE_DaysInMonth(a, b); days > 0)
            hr = NumberList(1, days, "%d", 0, &list);
        break;
    case kMonths:
        // The month texts are numbered in a row after 60, so month 1 uses text 61 and month 12
        // uses text 72.
        for (std::int32_t v = 1; v <= 12 && sys::succeeded(hr); ++v)
            hr = COMLIST_AddTextItem(60 + v, v, &list, v < 12);
        break;
    case kYears:
        hr = NumberList(1940, 2010, "%d", 0, &list);
        break;
    case kTeams: {
        CFreeAgentPool pool;
        pool.Load();
        bool first = true;
        // Free agent is offered only while the pool has room: with 199 players it is the first
        // item, with 200 it is left out and the list starts with a team.
        if (pool.Count() < 200) {
            hr = COMLIST_AddTextItem(48, kFreeAgentTeam, &list, false);
            first = false;
        }
        CLeagueTeamInfoReader reader;
        reader.ReadAllTeams(0, false);
        for (std::int32_t i = 0; i < reader.Count() && sys::succeeded(hr); ++i) {
            CLeagueTeamRecord t{};
            reader.GetTeam(i, &t);
            if (t.artId >= 30 && t.artId <= 33 && !t.custom)
                continue; // the all-star teams
            char name[64];
            COMTEXT_TeamNameOfRecord(name, sizeof name, t, true);
            // The comma goes in front of each item but the first. Since teams can be skipped, it
            // is not known in advance which item is the last, so the items themselves are added
            // without one.
            if (!first)
                hr = COMBSTR_AppendText(&list, ",");
            if (sys::succeeded(hr))
                hr = COMLIST_AddItem(name, t.teamIndex, &list, false);
            first = false;
        }
        break;
    }
    case kExperience:
        hr = TextIdList({{0, 1571}, {1, 2304}, {2, 2297}, {3, 2298}}, &list);
        break;
    case kShotPreference:
        hr = TextIdList({{0, 2497}, {1, 120}, {2, 2039}}, &list);
        break;
    case kPositions:
        hr = TextIdList({{0, 108}, {1, 109}, {2, 110}, {3, 92}, {4, 111}}, &list);
        break;
    case kJerseys:
        hr = NumberList(0, 99, "%d", 0, &list);
        break;
    case kEquipment:
        hr = NumberList(0, 4, "type %d", 1, &list);
        break;
    case kHeadTypes:
        hr = NumberList(0, 3, "head %d", 1, &list);
        break;
    case kPlayStyles: {
        IntArg(args, count, 0, &a);
        // Any nonzero argument asks for goalie styles. The counts are the row counts of the two
        // preset tables, so each listed value is a valid row; a missing argument gives the
        // skater's.
        const std::int32_t n = a != 0 ? 6 : 11;
        for (std::int32_t i = 0; i < n && sys::succeeded(hr); ++i)
            hr = COMLIST_AddItem(COMTEXT_LabelText(a != 0 ? CUSTOMDATA_GetGoalieStyleName(i)
                                                          : CUSTOMDATA_GetSkaterStyleName(i)),
                                 i, &list, i + 1 < n);
        break;
    }
    }
    return ListOut(list, hr, result);
}

// Works in three steps: members that need no editor, then the editor's methods and text
// properties, then the numeric properties with their arguments unpacked for Property. A kind not
// handled in one switch falls through its default to the next, so a new kind must be placed by
// what it needs.
sys::HRESULT CZRVCreatePlayerObject::Call(int member, bool put, const sys::Variant* args, int count,
                                          sys::Variant* result) {
    const Entry& m = kMembers[member];
    std::int32_t a = 0;
    switch (m.kind) {
    case K::Enter:
        Enter();
        return sys::S_OK;
    case K::Exit:
        Exit();
        return sys::S_OK;
    case K::Nothing:
        return sys::S_OK;
    case K::NotThere:
        return sys::S_FALSE;
    case K::EditMode:
        // A put is accepted and ignored; the mark changes only through Enter, Exit, Edit, Reset,
        // Save and filling the created-players grid.
        return put ? sys::S_OK : IntOut(editing_, result);
    case K::IsEditing:
        return IntOut(editing_, result);
    case K::InitImportGrid:
    case K::InitCreatedGrid: {
        // A grid that was taken must be released again, which is why both column sets end at the
        // shared Release below.
        IPageGrid* grid = COMGRID_Take(args && count > 0 ? args[0].object : nullptr);
        if (grid == nullptr)
            return sys::S_FALSE;
        grid->ResetColumns();
        if (m.kind == K::InitImportGrid) {
            grid->SetColumn(0, WORDAPI_getstring(0, 107), 1);
            grid->SetColumn(1, WORDAPI_getstring(0, 100), 0);
            grid->SetColumn(2, WORDAPI_getstring(0, 99), 0);
            grid->SetColumn(3, WORDAPI_getstring(0, 2131), 1);
            grid->SetColumnOption(0, 1);
        } else {
            grid->SetColumn(0, WORDAPI_getstring(0, 35), 0);
            grid->SetColumn(1, WORDAPI_getstring(0, 3432), 0);
            grid->SetColumn(2, WORDAPI_getstring(0, 142), 0);
        }
        grid->Release();
        return sys::S_OK;
    }
    case K::NumberRows:
        COMGRID_NumberRows(args && count > 0 ? args[0].object : nullptr, 0);
        return sys::S_OK;
    case K::FillCreatedGrid:
        return FillCreatedPlayersGrid(args && count > 0 ? args[0].object : nullptr);
    case K::InitHWND:
        // The page's picture object takes the place of a window.
        return PREVIEW_Start(
            args && count > 0 && args[0].type == sys::Variant::Dispatch ? args[0].object : nullptr);
    case K::RenderState:
        SYNCTASK_service(0);
        return sys::S_OK;
    case K::List:
        return List(m.index, args, count, result);
    case K::FindByName: {
        if (args == nullptr || count < 2)
            return sys::DISP_E_BADPARAMCOUNT;
        // The created players by their list; a stock player's record tells
        // no player index.
        const std::string first = COMBSTR_ToText(args[0].text), last = COMBSTR_ToText(args[1].text);
        // Stays -1 when nobody matches or the editor is closed, as the loop tests the brain first.
        // The search stops at the first player whose first and last names both match exactly, so
        // of two with the same name the earlier one is found.
        std::int32_t found = -1;
        for (std::int32_t i = 0; brain_ && found < 0 && i < brain_->PlayerCount(); ++i) {
            char f[32] = {}, l[32] = {};
            std::int32_t index = -1;
            brain_->GetPlayerListValue(i, 0, f, sizeof f, nullptr);
            brain_->GetPlayerListValue(i, 1, l, sizeof l, nullptr);
            brain_->GetPlayerListValue(i, 4, nullptr, 0, &index);
            if (first == f && last == l)
                found = index;
        }
        return IntOut(found, result);
    }
    case K::PageOnly:
        // The record has no place for these looks, so a put stores nothing, but the page still
        // gets its change event. A get leaves the result as the page passed it.
        if (put)
            Fire();
        return sys::S_OK;
    case K::SkinTone:
    case K::GetOnly:
        return sys::S_OK;
    default:
        break;
    }
    // The rest needs an open editor.
    if (!brain_)
        return sys::S_FALSE;
    // A reference into the brain, not a copy: after EditPlayer or ResetPlayer it shows the new
    // content. Reset relies on this when it reads the position for the preset.
    Rec& p = brain_->player;
    switch (m.kind) {
    case K::Save:
        return Save(result);
    case K::Reset:
        if (!IntArg(args, count, 0, &a))
            return sys::DISP_E_BADPARAMCOUNT;
        // Loads the player first and then resets him, with the brain's editing mark cleared, so
        // that a later save adds a new player. Style 0 of the position then fills the ratings and
        // goes last, over the defaults.
        brain_->EditPlayer(a);
        brain_->editing = 0;
        brain_->ResetPlayer();
        ApplyRecordDefaults();
        ApplyPlayStyle(p.position == kGoalie, 0);
        editing_ = 0;
        Fire();
        return sys::S_OK;
    case K::Delete: {
        if (!IntArg(args, count, 0, &a))
            return sys::DISP_E_BADPARAMCOUNT;
        const int answer = brain_->DeletePlayer(a);
        brain_->EnterPlayer(); // the list numbers the rest anew
        // The page gets 0 for a deleted player and 8 for any failure. The list is read anew in
        // both cases, so indexes the page kept from before no longer hold.
        return IntOut(answer == CUSTOMDATA_DONE ? 0 : 8, result);
    }
    case K::Edit:
        if (!IntArg(args, count, 0, &a))
            return sys::DISP_E_BADPARAMCOUNT;
        // Checked before the brain is touched, so a wrong index keeps the current record. With no
        // created players the range is 0..-1 and every index is refused.
        if (!InRange(a, 0, brain_->PlayerCount() - 1))
            return sys::S_FALSE;
        brain_->EditPlayer(a);
        editing_ = 1;
        RefreshModel();
        Fire();
        return sys::S_OK;
    case K::Clone:
        // Nothing is copied, and nothing converted, when no player has
        // the record's names: the record keeps its values.
        brain_->ClonePlayer();
        // Makes the head type read as -1, since the face now comes from another player and need
        // not be one of the listed heads.
        cloned_ = true;
        RefreshModel();
        Fire();
        return sys::S_OK;
    case K::OnWaivers:
        return IntOut(p.freeAgent, result);
    case K::UpdateModel:
        RefreshModel();
        Fire();
        return sys::S_OK;
    case K::HeightString:
    case K::WeightString: {
        char text[64];
        if (m.kind == K::HeightString)
            TEXT_FormatHeight(text, sizeof text, p.height, true);
        else
            TEXT_FormatWeight(text, sizeof text, p.weight);
        return TextOut(text, result);
    }
    case K::FirstName:
    case K::LastName:
    case K::Birthplace: {
        char* field = m.kind == K::FirstName  ? p.firstName
                      : m.kind == K::LastName ? p.lastName
                                              : p.birthCity;
        const std::size_t size = sizeof p.firstName;
        if (!put)
            return TextOut(field, result);
        // Only a real text is taken; a number is refused with an error and no event, and the field
        // keeps its text.
        if (args == nullptr || count < 1 || args[0].type != sys::Variant::String)
            return sys::DISP_E_TYPEMISMATCH;
        COMBSTR_ToField(args[0].text, field, size);
        if (m.kind == K::LastName)
            if (FEPlayerManager* model = Model())
                model->SetName(p.lastName);
        // A birthplace has no part in the commentary, so only the two names lead to a new lookup.
        if (m.kind != K::Birthplace) {
            // The commentary calls him by a built-in name: his first name's,
            // else his last name's, else the one he had.
            std::int32_t name = CUSTOMDATA_FindPrefabName(p.firstName);
            if (name < 0)
                name = CUSTOMDATA_FindPrefabName(p.lastName);
            if (name >= 0)
                p.playByPlay = std::int16_t(CUSTOMDATA_GetPrefabNameSpeechId(name));
        }
        Fire();
        return sys::S_OK;
    }
    default:
        break;
    }
    // Numeric properties: a put takes its value last, after any index.
    const bool indexed =
        m.kind == K::Equipment || m.kind == K::GoalieEquipment || m.kind == K::PlayStyle;
    // With an index the value is the second argument, otherwise the first: a put of Equipment
    // passes type and then choice, a put of Jersey only the number. A get needs just the index.
    std::int32_t index = 0, value = 0;
    if (indexed && !IntArg(args, count, 0, &index))
        return sys::DISP_E_BADPARAMCOUNT;
    if (put && !IntArg(args, count, indexed ? 1 : 0, &value))
        return sys::DISP_E_TYPEMISMATCH;
    return Property(member, put, value, index, result);
}

// Reads or writes one numeric property. A get returns from inside its case; a put checks its
// range, stores, updates the model and breaks to the event at the end. The cases that return early
// after a put do so to skip that event. The caller has made sure that the brain exists.
sys::HRESULT CZRVCreatePlayerObject::Property(int member, bool put, std::int32_t v,
                                              std::int32_t index, sys::Variant* result) {
    const Entry& m = kMembers[member];
    Rec& p = brain_->player;
    FEPlayerManager* model = Model();
    // Taken before any change, so within a position put it still tells the old position; that case
    // therefore tests the new value instead.
    const bool goalie = p.position == kGoalie;
    // A refused value keeps the record and still tells the page to read back.
    auto refuse = [] {
        Fire();
        return sys::S_FALSE;
    };
    switch (m.kind) {
    case K::Handedness:
        // For a goalie the page's hand is the opposite of the stored one. A goalie put of 1 stores
        // 0, sends the model 1, and reads back as 1; a skater put of 1 stores 1 and sends 0.
        if (!put)
            return IntOut(goalie ? !p.hand : p.hand, result);
        if (!InRange(v, 0, 1))
            return refuse();
        p.hand = std::uint8_t(goalie ? !v : v);
        if (model)
            model->SetStickHand(p.hand == 0 ? 1 : 0);
        break;
    case K::Country: {
        if (!put) {
            // The record holds a country code and the page a position in the country list, so a
            // get searches for the code. A code not in the list reads as position 0.
            for (std::int32_t n = 0; n < CUSTOMDATA_GetCountryCount(); ++n)
                if (CUSTOMDATA_GetCountryCode(n) == p.birthplace)
                    return IntOut(n, result);
            return IntOut(0, result);
        }
        if (!InRange(v, 0, CUSTOMDATA_GetCountryCount() - 1))
            return refuse();
        p.birthplace = std::int16_t(CUSTOMDATA_GetCountryCode(v));
        break;
    }
    case K::Year:
        if (!put)
            return IntOut(p.birthYear, result);
        if (!InRange(v, 1940, 2010))
            return refuse();
        p.birthYear = v;
        break;
    case K::Day:
        if (!put)
            return IntOut(p.birthDay, result);
        if (!InRange(v, 0, 31))
            return refuse();
        p.birthDay = std::uint8_t(v);
        break;
    case K::Month:
        if (!put)
            return IntOut(p.birthMonth, result);
        if (!InRange(v, 0, 11))
            return refuse();
        p.birthMonth = std::uint8_t(v);
        break;
    case K::Height:
    case K::Weight:
        if (!put)
            return IntOut(m.kind == K::Height ? p.height : p.weight, result);
        // The upper bound for height is what its byte can hold. The weight is stored in 16 bits,
        // so 999 fits with room to spare.
        if (!InRange(v, 1, m.kind == K::Height ? 255 : 999))
            return refuse();
        if (m.kind == K::Height)
            p.height = std::uint8_t(v);
        else
            p.weight = std::int16_t(v);
        if (model) {
            model->SetHeight(p.height);
            model->SetWeight(p.weight);
        }
        // The full-body view lets the change be seen and is worked out from the new height, so it
        // must come after the store.
        SetView(kBodyView);
        break;
    case K::Jersey:
        if (!put)
            return IntOut(p.jersey, result);
        if (!InRange(v, 0, 99))
            return refuse();
        p.jersey = std::uint8_t(v);
        if (model)
            model->SetJerseyNumber(v);
        break;
    case K::Position:
        if (!put)
            return IntOut(p.position, result);
        if (!InRange(v, 0, 4))
            return refuse();
        p.position = std::uint8_t(v);
        if (model) {
            // Goalies wear their uniform number as item 5, so a player who has just become one
            // needs it sent now.
            model->SetPosition(v);
            if (v == kGoalie)
                model->SetItem(5, UniformOf(p.team));
        }
        break;
    case K::Team: {
        if (!put) {
            const std::int32_t team = p.freeAgent ? kFreeAgentTeam : p.team;
            // Reading the team also dresses the model, so this get has a visible effect.
            if (model)
                model->SetTeam(UniformOf(team));
            return IntOut(team, result);
        }
        // The bound keeps the number within the record's 16-bit field and is tested before the
        // league is asked. A team without a source table is refused too, here with S_FALSE and no
        // event.
        if (v != kFreeAgentTeam &&
            (!InRange(v, 0, 32767) || LEAGUE_GetTeamSource(v).sourceTable < 0))
            return sys::S_FALSE;
        // The flag is stored before the uniform is looked up below. For a player leaving free
        // agency, UniformOf would otherwise still see the old flag and answer with the free-agent
        // uniform.
        p.freeAgent = v == kFreeAgentTeam;
        p.team = std::int16_t(p.freeAgent ? 0 : v);
        if (model)
            model->SetTeam(UniformOf(v));
        return sys::S_OK; // no event
    }
    case K::Raw:
        if (!put)
            return IntOut(p.*m.field, result);
        // Index 1 is the visor, which is on or off; the other raw bytes go up to 49, the same span
        // as the ratings but without the offset of 50.
        if (!InRange(v, 0, m.index == 1 ? 1 : 49))
            return refuse();
        p.*m.field = std::uint8_t(v);
        if (m.index == 1) { // the visor
            if (model)
                model->SetVisor(v != 0);
            SetView(kFaceView);
        }
        break;
    case K::Rating:
        if (!put)
            return IntOut(p.*m.field + 50, result);
        // The page works in 50..99 and the record in 0..49: a put of 75 stores 25 and reads back
        // as 75. Anything below 50 has to be refused, as the subtraction would wrap round in the
        // byte.
        if (!InRange(v, 50, 99))
            return refuse();
        p.*m.field = std::uint8_t(v - 50);
        break;
    case K::Strength:
        if (!put)
            return IntOut(strength_ + 50, result);
        if (!InRange(v, 50, 99))
            return refuse();
        // Kept in the object and not in the record, so it is not part of what the brain saves, and
        // Enter sets it back to 0.
        strength_ = std::uint8_t(v - 50);
        break;
    case K::Endurance:
        if (!put)
            return IntOut(p.endurance + 50, result);
        if (!InRange(v, 50, 99))
            return refuse();
        p.endurance = std::uint8_t(v - 50);
        break;
    case K::Slider:
        // Stored page + 1; the writer keeps 49 - 3 x the stored value.
        if (!put)
            return IntOut(p.*m.field - 1, result);
        // A page value of 15 is stored as 16, for which the writer's formula gives 49 - 48 = 1; a
        // value of 16 would take it below zero. At the other end 0 is stored as 1 and gives 46.
        if (!InRange(v, 0, 15))
            return refuse();
        p.*m.field = std::uint8_t(v + 1);
        break;
    case K::Experience:
    case K::ShotPreference: {
        // Both live in the object because the record keeps neither. Opening the editor clears
        // them, and a skater preset also sets the shot preference.
        std::int32_t& kept = m.kind == K::Experience ? experience_ : shotPreference_;
        if (!put)
            return IntOut(kept, result);
        if (!InRange(v, 0, m.kind == K::Experience ? 3 : 2))
            return refuse();
        kept = v;
        break;
    }
    case K::MaskType:
        if (!put)
            return IntOut(p.maskVariant, result);
        if (!InRange(v, 0, 4))
            return refuse();
        p.maskVariant = std::uint8_t(v);
        if (model) {
            // The model only learns whether the mask is the plain style 0 or another one; the
            // exact number stays in the record.
            model->SetGoalieMaskStyle(v != 0);
            model->SetItem(5, UniformOf(p.team));
        }
        SetView(kFaceView);
        break;
    case K::Equipment: {
        const Byte field = SkaterEquipment(index);
        // A type without a field answers S_OK and leaves the result untouched, and so does a type
        // out of range.
        if (!put)
            return field ? IntOut(p.*field, result) : sys::S_OK;
        // The type is checked here because it picks the view from a table of five below. Types 1
        // and 3 pass: they store nothing but still turn the view to their part of the body.
        if (!InRange(index, 0, 4) || !InRange(v, 0, 4))
            return sys::S_FALSE;
        if (field) {
            p.*field = std::uint8_t(v);
            if (model)
                model->SetItem(index, v);
        }
        static constexpr View kViews[] = {kFaceView, kFaceView, kStickSideView, kUpperBodyView,
                                          kLowerBodyView};
        SetView(kViews[index]);
        return sys::S_OK; // no event
    }
    case K::GoalieEquipment: {
        const Byte field = GoalieEquipment(index);
        if (field == nullptr)
            return sys::S_OK;
        if (!put)
            return IntOut(p.*field, result);
        if (!InRange(v, 0, 4))
            return refuse();
        p.*field = std::uint8_t(v);
        // The goalie's visor switch acts on the model's visor as well as on its item, and turns
        // the view to the face.
        if (index == 1) {
            if (model)
                model->SetVisor(v != 0);
            SetView(kFaceView);
        }
        if (model)
            model->SetItem(5 + index, v);
        break;
    }
    case K::HeadType: {
        // An edited or cloned player answers -1, so the page shows no listed head for him. A put
        // still works and stores the value behind the chosen number.
        if (!put)
            return IntOut(cloned_ || editing_ ? -1 : CUSTOMDATA_FindHeadType(p.head), result);
        if (!InRange(v, 0, 50))
            return refuse();
        p.head = std::int16_t(CUSTOMDATA_GetHeadTypeValue(v));
        if (model)
            model->SetFace(p.head);
        SetView(kFaceView);
        break;
    }
    case K::PlayStyle:
        if (!put)
            return IntOut(index != 0 ? goalieStyle_ : skaterStyle_, result);
        // The index, not the record's position, says which preset table is meant: 0 for skaters
        // with styles 0..10, anything else for goalies with 0..5.
        if (!InRange(v, 0, index != 0 ? 5 : 10))
            return refuse();
        ApplyPlayStyle(index != 0, v);
        break;
    case K::PBPIndex:
        // The record keeps the built-in name's speech id.
        if (!put)
            return IntOut(CUSTOMDATA_FindPrefabSpeechId(p.playByPlay), result);
        if (!InRange(v, 0, CUSTOMDATA_GetPrefabNameCount() - 1))
            return refuse();
        p.playByPlay = std::int16_t(CUSTOMDATA_GetPrefabNameSpeechId(v));
        break;
    case K::NickName:
        // No nickname is stored: a get gives an empty text, and a put drops its value and only
        // fires the event.
        if (!put)
            return TextOut("", result);
        break;
    case K::Salary: {
        if (put)
            return sys::DISP_E_MEMBERNOTFOUND;
        // Worked out from the record at each read, so it follows the latest ratings. It cannot be
        // set; the overall rating is refused too, with a different code.
        std::int32_t overall = 0, salary = 0;
        brain_->GetRatingAndSalary(&overall, &salary);
        char text[64];
        TEXT_FormatMoney(text, sizeof text, salary, false);
        return TextOut(text, result);
    }
    case K::Overall: {
        if (put)
            return sys::E_NOTIMPL;
        std::int32_t overall = 0;
        brain_->GetRatingAndSalary(&overall, nullptr);
        // The brain's rating is on the stored scale, so 50 is added as for the single ratings: 30
        // shows as 80.
        return IntOut(overall + 50, result);
    }
    default:
        return sys::DISP_E_MEMBERNOTFOUND;
    }
    // Reached only by puts that were accepted, after the record and model are up to date.
    Fire();
    return sys::S_OK;
}
