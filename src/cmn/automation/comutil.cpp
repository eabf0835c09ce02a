/*
 * Helpers shared by the page automation objects: they turn Bstrs and variants into plain C++
 * values and back, read and write properties of page objects, and build the texts those pages
 * show. Conversions pass through COMBSTR_ToText and COMVARIANT_ToInt, and lists grow in one Bstr
 * through COMBSTR_AppendText. Name helpers write the record's own text first and then let the word
 * table replace it, so a missing translation still leaves a usable name. Property helpers hand out
 * borrowed object pointers. The one state kept between calls is the static buffer of
 * COMTEXT_LabelText.
 */
#include "cmn/automation/comutil.h"

#include "cmn/league/leaguereaderwritermixin.h"
#include "cmn/league/leagueteaminforeader.h"
#include "cmn/shell/fehost.h"
#include "cmn/shell/settings.h"
#include "lib/platform/text/fehash.h"
#include "lib/platform/text/wordapi.h"
#include "sys/cp1252.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

// Appends by building a new string, since a Bstr has a fixed length. A null text adds nothing and
// succeeds, and a null *holder counts as an empty string.
sys::HRESULT COMBSTR_AppendText(sys::Bstr* holder, const char* text) {
    if (holder == nullptr)
        return sys::E_POINTER;
    if (text == nullptr)
        return sys::S_OK;
    const std::u16string piece = sys::utf16_from_cp1252(text);
    const std::uint32_t had = sys::bstr_length(*holder);
    std::u16string joined(*holder ? *holder : u"", had);
    joined += piece;
    sys::Bstr made = sys::bstr_alloc(joined.data(), std::uint32_t(joined.size()));
    if (made == nullptr)
        return sys::E_OUTOFMEMORY;
    // The old string is freed only once the new one exists, so running out of memory leaves the
    // caller's string as it was.
    sys::bstr_free(*holder);
    *holder = made;
    return sys::S_OK;
}

// The length comes from sys::bstr_length and not from a terminator, so text has to be a Bstr, not
// a plain char16_t array.
std::string COMBSTR_ToText(const char16_t* text) {
    return sys::cp1252_from_utf16(text, sys::bstr_length(text));
}

// Cuts the text to fit and terminates it: "ABCDE" into a field of 4 gives "ABC". Bytes after the
// terminator keep their old contents.
void COMBSTR_ToField(const char16_t* text, char* field, std::size_t size) {
    if (field == nullptr || size == 0)
        return;
    const std::string narrow = COMBSTR_ToText(text);
    const std::size_t n = narrow.size() < size - 1 ? narrow.size() : size - 1;
    std::memcpy(field, narrow.data(), n);
    field[n] = 0;
}

// Releases what v held before, so v must be initialized. A failed allocation is stored in v itself
// as an Error variant; a null text is not taken for such a failure.
void COMVARIANT_SetText(sys::Variant* v, const char* text) {
    if (v == nullptr)
        return;
    sys::variant_clear(v);
    sys::Bstr made = FEHOST_BstrFromText(text);
    if (text != nullptr && made == nullptr) {
        v->type = sys::Variant::Error;
        v->value = sys::E_OUTOFMEMORY;
        return;
    }
    *v = sys::Variant::Text(made);
}

void COMVARIANT_SetInt(sys::Variant* v, std::int32_t value) {
    if (v == nullptr)
        return;
    sys::variant_clear(v);
    *v = sys::Variant::Int(value);
}

// Takes an integer, or a string that is a decimal number to its last character: "12" gives 12,
// while "12x", "12 " and "" are refused. On false, *value is untouched.
bool COMVARIANT_ToInt(const sys::Variant& v, std::int32_t* value) {
    if (v.type == sys::Variant::I4) {
        *value = v.value;
        return true;
    }
    if (v.type != sys::Variant::String)
        return false;
    const std::string text = COMBSTR_ToText(v.text);
    char* end = nullptr;
    // strtol sets errno on overflow but does not reset it on success, so an older error would make
    // a good number fail.
    errno = 0;
    const long n = std::strtol(text.c_str(), &end, 10);
    // The explicit 32-bit limits matter where long is 64 bits wide; there strtol accepts
    // 3000000000 without an error.
    if (text.empty() || *end != 0 || errno != 0 || n < INT32_MIN || n > INT32_MAX)
        return false;
    *value = std::int32_t(n);
    return true;
}

sys::HRESULT COMVARIANT_IntResult(std::int32_t value, sys::Variant* result) {
    if (result == nullptr)
        return sys::E_POINTER;
    COMVARIANT_SetInt(result, value);
    return sys::S_OK;
}

// The return value covers only a null result; a failed allocation shows up as the Error variant
// that COMVARIANT_SetText stores.
sys::HRESULT COMVARIANT_TextResult(const char* text, sys::Variant* result) {
    if (result == nullptr)
        return sys::E_POINTER;
    COMVARIANT_SetText(result, text);
    return sys::S_OK;
}

// Converts the first need arguments and ignores further ones. When a later argument fails, the
// earlier entries of out are already written, so out is meaningful only on true.
bool COMARGS_Ints(const sys::Variant* args, int count, int need, std::int32_t* out) {
    if (args == nullptr || count < need)
        return false;
    for (int i = 0; i < need; ++i)
        if (!COMVARIANT_ToInt(args[i], &out[i]))
            return false;
    return true;
}

// The object stays owned by the argument; no reference is added, so a caller that keeps it must
// take its own.
sys::IDispatch* COMARGS_Object(const sys::Variant* args, int count, int i) {
    return args != nullptr && i >= 0 && i < count && args[i].type == sys::Variant::Dispatch
               ? args[i].object
               : nullptr;
}

bool COMINVOKE_IsPut(sys::InvokeKind kind) {
    return kind == sys::InvokeKind::PropertyPut || kind == sys::InvokeKind::PropertyPutRef;
}

sys::HRESULT COMDISP_GetPropertyByName(sys::IDispatch* object, const char* name,
                                       sys::Variant* out) {
    if (object == nullptr || out == nullptr)
        return sys::E_POINTER;
    return sys::dispatch_call(object, name, sys::InvokeKind::PropertyGet, nullptr, 0, out);
}

sys::HRESULT COMDISP_PutProperty(sys::IDispatch* object, std::int32_t id,
                                 const sys::Variant& value) {
    if (object == nullptr)
        return sys::E_POINTER;
    if (value.type == sys::Variant::Dispatch) {
        // An object is offered as a by-reference put first. A target that refuses that gets a
        // plain put, and the result of the second attempt is then the one returned.
        const sys::HRESULT hr =
            object->Invoke(id, sys::InvokeKind::PropertyPutRef, &value, 1, nullptr);
        if (sys::succeeded(hr))
            return hr;
    }
    return object->Invoke(id, sys::InvokeKind::PropertyPut, &value, 1, nullptr);
}

sys::HRESULT COMDISP_PutPropertyByName(sys::IDispatch* object, const char* name,
                                       const sys::Variant& value) {
    if (object == nullptr)
        return sys::E_POINTER;
    std::int32_t id = 0;
    const sys::HRESULT hr = object->GetIDsOfNames(name, &id);
    if (!sys::succeeded(hr))
        return hr;
    return COMDISP_PutProperty(object, id, value);
}

// The pointer in *out is borrowed: the variant that carried it is cleared before returning, so the
// caller must not release it. If the property holds something other than an object, the call still
// succeeds and leaves *out alone, so callers should set it to null beforehand and test it
// afterwards.
sys::HRESULT COMDISP_GetObjectProperty(sys::IDispatch* object, const char* name,
                                       sys::IDispatch** out) {
    sys::Variant v;
    const sys::HRESULT hr = COMDISP_GetPropertyByName(object, name, &v);
    if (sys::succeeded(hr) && v.type == sys::Variant::Dispatch && out != nullptr)
        *out = v.object;
    sys::variant_clear(&v); // the page holds the object
    return hr;
}

// Array elements are reached as properties named by their decimal index, so index 3 is the
// property "3" of the array object. A missing array object is a type mismatch, but an element that
// is no object succeeds with a null *out.
sys::HRESULT COMDISP_GetArrayElementObject(sys::IDispatch* object, const char* array,
                                           std::int32_t index, sys::IDispatch** out) {
    sys::IDispatch* holder = nullptr;
    sys::HRESULT hr = COMDISP_GetObjectProperty(object, array, &holder);
    if (!sys::succeeded(hr) || holder == nullptr)
        return sys::succeeded(hr) ? sys::DISP_E_TYPEMISMATCH : hr;
    char name[16];
    std::snprintf(name, sizeof name, "%d", int(index));
    sys::IDispatch* element = nullptr;
    hr = COMDISP_GetObjectProperty(holder, name, &element);
    if (sys::succeeded(hr) && out != nullptr)
        *out = element;
    return hr;
}

sys::HRESULT COMDISP_SetArrayElement(sys::IDispatch* object, const char* array, std::int32_t index,
                                     const sys::Variant& value) {
    sys::IDispatch* holder = nullptr;
    const sys::HRESULT hr = COMDISP_GetObjectProperty(object, array, &holder);
    if (!sys::succeeded(hr) || holder == nullptr)
        return hr;
    char name[16];
    std::snprintf(name, sizeof name, "%d", int(index));
    return COMDISP_PutPropertyByName(holder, name, value);
}

// Writes an item as its number, a comma and its text, so 5 and "Boston" append "5,Boston", with
// another comma when more is set. Text is not escaped, so a comma inside it would read as a
// separator.
sys::HRESULT COMLIST_AddItem(const char* text, std::int32_t value, sys::Bstr* list, bool more) {
    char number[16];
    std::snprintf(number, sizeof number, "%d,", int(value));
    sys::HRESULT hr = COMBSTR_AppendText(list, number);
    if (sys::succeeded(hr))
        hr = COMLIST_AddText(text, list, more);
    return hr;
}

sys::HRESULT COMLIST_AddTextItem(std::int32_t textId, std::int32_t value, sys::Bstr* list,
                                 bool more) {
    return COMLIST_AddItem(WORDAPI_getstring(0, textId), value, list, more);
}

sys::HRESULT COMLIST_AddText(const char* text, sys::Bstr* list, bool more) {
    sys::HRESULT hr = COMBSTR_AppendText(list, text);
    if (sys::succeeded(hr) && more)
        hr = COMBSTR_AppendText(list, ",");
    return hr;
}

// Replaces *list with "id,name,id,name..." for the teams that pass the filters. *list must be null
// or an owned Bstr, because it is freed first. If an append fails, the loop stops and *list keeps
// the part built so far.
sys::HRESULT COMLIST_TeamList(std::int32_t selector, sys::Bstr* list, bool skipAllStars,
                              bool skipCustom, bool withFreeAgents, std::int32_t excluded) {
    if (list == nullptr)
        return sys::E_POINTER;
    sys::bstr_free(*list);
    *list = nullptr;
    CLeagueTeamInfoReader reader;
    reader.ReadAllTeams(selector, false);
    bool any = false;
    sys::HRESULT hr = sys::S_OK;
    for (std::int32_t i = 0; i < reader.Count() && sys::succeeded(hr); ++i) {
        CLeagueTeamRecord team{};
        reader.GetTeam(i, &team);
        const int id = team.teamIndex;
        // The all-star test and the excluded team both go by team index, not by the art id that
        // the name lookup uses.
        if ((skipAllStars && id >= 30 && id <= 33) || id == excluded ||
            (skipCustom && team.custom == 1))
            continue;
        char name[sizeof team.shortName + 1] = {};
        COMTEXT_TeamNameOfRecord(name, sizeof name, team, false);
        // The separator goes before an item and not after it, because whether another team follows
        // is unknown until the filters have run.
        if (any)
            hr = COMBSTR_AppendText(list, ",");
        if (sys::succeeded(hr))
            hr = COMLIST_AddItem(name, id, list, false);
        any = true;
    }
    if (withFreeAgents && sys::succeeded(hr)) {
        if (any)
            hr = COMBSTR_AppendText(list, ",");
        // Free agents have no team record; they get the fixed id 10000 and a name from the word
        // table.
        if (sys::succeeded(hr))
            hr = COMLIST_AddTextItem(48, 10000, list, false);
    }
    return hr;
}

namespace {

constexpr std::int32_t kFirstNationalArt = 30;
constexpr std::int32_t kLastLocalizedArt = 53;
constexpr std::int32_t kDraftPickText = 1665;

// The word-table key of a national or all-star team's name; empty below art
// id 30. From 34 on the full name is the only one.
std::string TeamNameKey(std::int32_t artId, const char* name, bool full) {
    switch (artId) {
    case 30:
        return full ? "ASE_FULLTEAM_NAME" : "EAS_SHORTTEAM_NAME";
    case 31:
        return full ? "ASW_FULLTEAM_NAME" : "WES_SHORTTEAM_NAME";
    case 32:
        return full ? "ASNA_FULLTEAM_NAME" : "NA_SHORTTEAM_NAME";
    case 33:
        return full ? "ASWORLD_FULLTEAM_NAME" : "WOR_SHORTTEAM_NAME";
    // These three art ids have fixed keys; the default case builds the key from the record's short
    // name, so "ABC" gives "T_ABC_FULLTEAM_NAME".
    case 37:
        return "T_CZECH_FULLTEAM_NAME";
    case 38:
        return "T_ENGLAND_FULLTEAM_NAME";
    case 51:
        return "T_SWITZ_FULLTEAM_NAME";
    default:
        return artId < kFirstNationalArt ? std::string()
                                         : "T_" + std::string(name) + "_FULLTEAM_NAME";
    }
}

// Copies the key's text over out when the word table has one.
bool CopyWord(const std::string& key, char* out, std::size_t size) {
    // On false for an empty key, out is untouched. Callers rely on this by writing the fallback
    // text before they call.
    if (key.empty())
        return false;
    const std::uint32_t id = FEHashUpper(key.c_str());
    return WORDAPI_isunloaded(id) != 0 && WORDAPI_copystring(id, out, size);
}

// A fixed record field as a text.
template <std::size_t N> std::string Field(const char (&field)[N]) {
    // A name that fills the whole field has no terminator, so the scan is bounded by the field's
    // size.
    return std::string(field, strnlen(field, N));
}

// The team's record; false when no map row names the team. The reader's
// status also answers for the strategy row, which a team may lack.
bool ReadTeamRecord(CLeagueTeamInfoReader& reader, std::int32_t team, CLeagueTeamRecord* out) {
    // On false, *out is untouched, so callers zero the record first.
    if (LEAGUE_GetTeamSource(team).sourceTable < 0)
        return false;
    reader.ReadTeam(team, out);
    return true;
}

void Copy(char* out, std::size_t size, const std::string& text) {
    // The text goes through "%s" so that a percent sign in a name is not read as a format. Text
    // that is too long is cut and terminated.
    if (out && size)
        std::snprintf(out, size, "%s", text.c_str());
}

} // namespace

// Custom teams and art ids below 30 keep the name stored in the record. For the others the
// word-table key is built from the short name, even when the full name is asked for.
void COMTEXT_TeamNameOfRecord(char* out, std::size_t size, const CLeagueTeamRecord& team,
                              bool full) {
    const std::string name = full ? Field(team.fullName) : Field(team.shortName);
    Copy(out, size, name);
    if (team.custom == 1 || team.artId < kFirstNationalArt || !out)
        return;
    CopyWord(TeamNameKey(team.artId, Field(team.shortName).c_str(), full), out, size);
}

void COMTEXT_TeamName(std::int32_t team, char* out, std::size_t size, CLeagueTeamInfoReader& reader,
                      bool full) {
    CLeagueTeamRecord record{};
    if (!ReadTeamRecord(reader, team, &record)) {
        Copy(out, size, "");
        return;
    }
    COMTEXT_TeamNameOfRecord(out, size, record, full);
}

// Returns true only when a word-table text was copied; on false, a non-null out with room holds
// the given name as it came. The art id has to lie in 30-53.
bool COMTEXT_LocalizeTeamName(char* out, std::size_t size, const char* name, std::int32_t artId,
                              bool full) {
    Copy(out, size, name ? name : "");
    if (!out || artId < kFirstNationalArt || artId > kLastLocalizedArt)
        return false;
    return CopyWord(TeamNameKey(artId, name ? name : "", full), out, size);
}

void COMTEXT_LocalizeTeamAbbreviation(const char* abbreviation, char* out, std::size_t size) {
    Copy(out, size, abbreviation ? abbreviation : "");
    if (out && abbreviation)
        CopyWord(std::string(abbreviation) + "_ABBRTEAM_NAME", out, size);
}

void COMTEXT_TeamAbbreviation(std::int32_t team, char* out, std::size_t size,
                              CLeagueTeamInfoReader& reader) {
    CLeagueTeamRecord record{};
    if (!ReadTeamRecord(reader, team, &record)) {
        Copy(out, size, "");
        return;
    }
    const std::string abbreviation = Field(record.abbreviation);
    Copy(out, size, abbreviation);
    // Unlike the full names, abbreviations are looked up for every art id; only a custom team
    // keeps its own.
    if (record.custom == 1 || !out)
        return;
    CopyWord(record.artId == 38 ? "ENG_ABBRTEAM_NAME" : abbreviation + "_ABBRTEAM_NAME", out, size);
}

// round counts from 0 and is shown from 1: with a format of "%s pick %d", the abbreviation "BOS"
// and round 2 give "BOS pick 3". A team without a record leaves the abbreviation empty.
void COMTEXT_DraftPickLabel(std::int32_t team, std::int32_t round, char* out, std::size_t size) {
    if (!out || size == 0)
        return;
    CLeagueTeamRecord record{};
    {
        CLeagueTeamInfoReader reader;
        ReadTeamRecord(reader, team, &record);
    }
    const std::string abbreviation = Field(record.abbreviation);
    const char* format = WORDAPI_getstring(0, kDraftPickText);
    // The format comes from the word table: its first %s and %d are filled,
    // anything else is copied as it stands.
    std::string text;
    bool textDone = false, numberDone = false;
    // Expanding by hand means a specifier without a matching argument stays plain text, where
    // printf would read an argument that was not passed. "%%" gives one percent sign, and a lone
    // one at the end is copied.
    for (const char* p = format ? format : ""; *p; ++p) {
        if (p[0] == '%' && p[1] == 's' && !textDone) {
            text += abbreviation;
            textDone = true;
            ++p;
        } else if (p[0] == '%' && p[1] == 'd' && !numberDone) {
            text += std::to_string(round + 1);
            numberDone = true;
            ++p;
        } else if (p[0] == '%' && p[1] == '%') {
            text += '%';
            ++p;
        } else {
            text += *p;
        }
    }
    Copy(out, size, text);
}

// length counts the terminator, so 4 leaves at most 3 characters. Shorter text is not changed.
void COMTEXT_Truncate(char* text, std::size_t length) {
    if (text == nullptr || length == 0)
        return;
    if (std::strlen(text) >= length)
        text[length - 1] = 0;
}

std::int32_t COMTEXT_BoolTextId(std::int32_t flag) {
    return flag != 0 ? 1085 : 1084;
}

// Gives the word-table text of the key, or a readable form of the key itself:
// "CPRAT_STYLE_PLAYER_TWO_WAY" becomes "Two Way". The fallback lives in a static string that the
// next fallback overwrites, so callers must copy the result if they keep it.
const char* COMTEXT_LabelText(const char* key) {
    if (key == nullptr)
        return "";
    const char* text = WORDAPI_getstringbyid(0, FEHashUpper(key));
    if (text != nullptr && text[0] != '\0' && std::strcmp(text, WORDAPI_UNLOADED) != 0)
        return text;
    // The first match wins, so the longer "CPRAT_STYLE_PLAYER_" and "CPRAT_STYLE_GOALIE_" must
    // stand before "CPRAT_STYLE_"; otherwise "Player" or "Goalie" would remain in the label.
    static constexpr const char* kKinds[] = {"CP_COUNTRY_",
                                             "CITY_",
                                             "CPRAT_STYLE_PLAYER_",
                                             "CPRAT_STYLE_GOALIE_",
                                             "CPRAT_STYLE_",
                                             "CPRAT_EXP_",
                                             "CTINF_",
                                             "CTARN_"};
    std::string_view label(key);
    for (const char* kind : kKinds)
        if (label.starts_with(kind)) {
            label.remove_prefix(std::strlen(kind));
            break;
        }
    static std::string readable;
    readable.clear();
    bool wordStart = true;
    for (std::size_t i = 0; i < label.size(); ++i) {
        const auto c = static_cast<unsigned char>(label[i]);
        if (c == '_') {
            readable += ' ';
            wordStart = true;
            continue;
        }
        // A number ending a word stands apart: "CHANT1" reads "Chant 1".
        if (std::isdigit(c) && !wordStart &&
            !std::isdigit(static_cast<unsigned char>(label[i - 1])))
            readable += ' ';
        readable += char(wordStart ? std::toupper(c) : std::tolower(c));
        wordStart = false;
    }
    return readable.c_str();
}

// An unknown position gives -1, whereas COMTEXT_AttributeTextId answers 0 for an unknown column.
std::int32_t COMTEXT_PositionTextId(std::int32_t position) {
    static constexpr std::int32_t kIds[] = {143, 144, 145, 148, 149};
    return position >= 0 && position < 5 ? kIds[position] : -1;
}

std::int32_t COMTEXT_AttributeTextId(bool goalie, std::int32_t column) {
    static constexpr std::int32_t kGoalie[17] = {1095, 1096, 1098, 1106, 1102, 2065,
                                                 1108, 1109, 1714, 1715, 1716, 1717,
                                                 1724, 1110, 2959, 2960, 0};
    static constexpr std::int32_t kSkater[20] = {1095, 1096, 1098, 1106, 2295, 1102, 2065,
                                                 1104, 1097, 1099, 1100, 1101, 1712, 4511,
                                                 1103, 1105, 1107, 2067, 2066, 2960};
    if (column < 0)
        return 0;
    if (goalie)
        return column < 17 ? kGoalie[column] : 0;
    return column < 20 ? kSkater[column] : 0;
}

// Copies text, writing the German sharp s (0xDF in code page 1252) as "SS" when the language is 2.
// The count returned includes the terminator: four letters ending in a sharp s give 6. If limit is
// reached first, the copy is cut without a terminator, so the caller must work by the count. Empty
// text returns 0 and writes nothing.
std::size_t COMTEXT_ExpandSharpS(const char* text, char* out, std::size_t limit) {
    if (text == nullptr || out == nullptr || *text == 0)
        return 0;
    const bool german = WORDAPI_getlanguage() == 2;
    std::size_t n = 0;
    for (const char* p = text; n < limit; ++p) {
        if (german && static_cast<unsigned char>(*p) == 0xDF) {
            out[n++] = 'S';
            if (n < limit)
                out[n++] = 'S';
            continue;
        }
        out[n++] = *p;
        if (*p == 0)
            break;
    }
    return n;
}

bool COMDATE_IsLeapYear(std::int32_t year) {
    // Century years are leap only when divisible by 400: 2000 is, 1900 is not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Months count from 0, so 1 is February and 3, 5, 8 and 10 are the months of 30 days. A month
// outside 0-11 gives -1.
std::int32_t COMDATE_DaysInMonth(std::int32_t year, std::int32_t month) {
    if (month < 0 || month > 11)
        return -1;
    if (month == 1)
        return COMDATE_IsLeapYear(year) ? 29 : 28;
    return month == 3 || month == 5 || month == 8 || month == 10 ? 30 : 31;
}

// Filter 0 covers what filters 1 and 2 cover together; position 4 passes only filter 3, and an
// unknown filter passes nothing.
bool COMPOS_FitsFilter(std::int32_t position, std::int32_t filter) {
    switch (filter) {
    case 0:
        return position >= 0 && position <= 3;
    case 1:
        return position >= 0 && position <= 2;
    case 2:
        return position == 3;
    case 3:
        return position == 4;
    default:
        return false;
    }
}

// Packs the 13 rules into their bit fields of *word. The word is updated, not rebuilt: bits 15, 16
// and 27-31 belong to no field and keep their value, so *word must be initialized.
void COMRULES_PackWord(const std::int32_t rules[13], std::uint32_t* word) {
    if (rules == nullptr || word == nullptr)
        return;
    struct Field {
        int rule, shift, bits;
    };
    // Rules in stored order: skill, period, penalty, fighting, offside, icing,
    // two-line, injury, referee, rink, tie-breaker, minor penalty, hero.
    static constexpr Field kFields[13] = {
        {0, 0, 2},  {1, 2, 4},  {2, 6, 3},  {3, 23, 2},  {4, 9, 1},   {5, 10, 1}, {6, 11, 1},
        {7, 12, 1}, {8, 25, 2}, {9, 17, 2}, {10, 19, 3}, {11, 22, 1}, {12, 13, 2}};
    std::uint32_t w = *word;
    for (const Field& f : kFields) {
        const std::uint32_t mask = ((1u << f.bits) - 1) << f.shift;
        // Clears the field and then sets it: rule 2 with value 5 becomes 5 << 6 = 0x140 under the
        // mask 0x1C0. Masking the shifted value keeps one that is too large out of its neighbours,
        // so 17 in the 4-bit period field is stored as 1.
        w = (w & ~mask) | ((std::uint32_t(rules[f.rule]) << f.shift) & mask);
    }
    *word = w;
}

// The game directory is joined without a separator, so the setting has to end in one already. The
// result has no trailing slash.
void COMPATH_CommonImagesDir(std::string* out) {
    if (out != nullptr)
        *out = std::string(SHELL_Settings()->gameDirectory) + "fe/zrv/images2/common";
}
