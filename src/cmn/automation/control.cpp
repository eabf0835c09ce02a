/*
 * Answers the front-end pages' calls by name: GetIDsOfNames turns a member name into an enum
 * value, and Invoke switches on that value, passing the text, language and skin members on to
 * invokeText. Create builds five sub-objects, which Invoke hands out with a reference added for
 * the caller. Calls the other way go through FireEvent, which looks for a handler in the page's
 * local event table and then in the global one. Start-up waits on two flags that TitleComplete and
 * MainLoaded set and startSequence consumes. The online-state and skin texts are globals, so they
 * outlive the control until CONTROL_ResetProcessTexts runs.
 */
#include "cmn/automation/control.h"

#include "cmn/automation/audioobject.h"
#include "cmn/automation/commobject.h"
#include "cmn/automation/comutil.h"
#include "cmn/automation/deviceobject.h"
#include "cmn/automation/executorserver.h"
#include "cmn/automation/leagueserver.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/shell/settings.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/filesys.h"
#include "lib/platform/files/pack.h"
#include "lib/platform/files/viv.h"
#include "lib/platform/text/wordapi.h"
#include "sys/cp1252.h"
#include "sys/diskfile.h"
#include "sys/path.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

// IZRVControl in interface order.
enum Member {
    // The values count up from 0 and are the ids that GetIDsOfNames gives out and Invoke receives.
    // A member inserted in the middle shifts the ids after it.
    kAudioInterface,
    kLeagueServerInterface,
    kExecutorServerInterface,
    kDeviceInterface,
    kUtilityInterface,
    kCommInterface,
    kSetGlobalEventTable,
    kRemoveGlobalEventTable,
    kSetLocalEventTable,
    kRemoveLocalEventTable,
    kBrowserState,
    kOnlinGameState,
    kLoadBrowserSkin,
    kSaveBrowserSkin,
    kActiveLanguage,
    kGetLocalizedText,
    kRestoreGameState,
    kQuit,
    kDebugPrint,
    kTitleComplete,
    kMainLoaded,
    kLoadScreenLoaded,
    kGetCreditsText,
    kGetVersionNum,
    kGetUserDirectory,
    kGetTextFile,
    kIsDebug,
    kIsMainLoaded,
    kIsZQSOInstalled,
    // Must stay last: it is the number of members, the length passed to the name lookup and the
    // upper bound of Invoke's range test.
    kMemberCount
};

// Each row pairs the name a page uses with its id. The spellings are what pages ask for, so
// changing one, even "OnlinGameState", breaks the pages that use it.
constexpr sys::DispatchMember kMembers[] = {
    {"AudioInterface", kAudioInterface},
    {"LeagueServerInterface", kLeagueServerInterface},
    {"ExecutorServerInterface", kExecutorServerInterface},
    {"DeviceInterface", kDeviceInterface},
    {"UtilityInterface", kUtilityInterface},
    {"CommInterface", kCommInterface},
    {"SetGlobalEventTable", kSetGlobalEventTable},
    {"RemoveGlobalEventTable", kRemoveGlobalEventTable},
    {"SetLocalEventTable", kSetLocalEventTable},
    {"RemoveLocalEventTable", kRemoveLocalEventTable},
    {"BrowserState", kBrowserState},
    {"OnlinGameState", kOnlinGameState},
    {"LoadBrowserSkin", kLoadBrowserSkin},
    {"SaveBrowserSkin", kSaveBrowserSkin},
    {"ActiveLanguage", kActiveLanguage},
    {"GetLocalizedText", kGetLocalizedText},
    {"RestoreGameState", kRestoreGameState},
    {"Quit", kQuit},
    {"DebugPrint", kDebugPrint},
    {"TitleComplete", kTitleComplete},
    {"MainLoaded", kMainLoaded},
    {"LoadScreenLoaded", kLoadScreenLoaded},
    {"GetCreditsText", kGetCreditsText},
    {"GetVersionNum", kGetVersionNum},
    {"GetUserDirectory", kGetUserDirectory},
    {"GetTextFile", kGetTextFile},
    {"IsDebug", kIsDebug},
    {"IsMainLoaded", kIsMainLoaded},
    {"IsZQSOInstalled", kIsZQSOInstalled},
};
// Catches a member added to the enum without a row here, or the reverse. It compares only the
// counts, so a row paired with the wrong id still compiles.
static_assert(sizeof kMembers / sizeof kMembers[0] == kMemberCount);

// Texts of the program, not of one opening of the front end.
std::u16string gOnlineGameState;
// "-1" stands for no team known yet; LoadBrowserSkin reads the stored setting only while this
// value is here.
std::u16string gSkinTeamId = u"-1";

sys::HRESULT textResult(const char* text, sys::Variant* result) {
    if (result == nullptr)
        return sys::E_POINTER;
    // A null text gives a null string and still succeeds; only a null string made from a real text
    // counts as out of memory. The string is not freed here, because it goes to the caller inside
    // the variant.
    sys::Bstr made = FEHOST_BstrFromText(text);
    if (made == nullptr && text != nullptr)
        return sys::E_OUTOFMEMORY;
    *result = sys::Variant::Text(made);
    return sys::S_OK;
}

// Like textResult, but for text already held as UTF-16: it is copied by length, with no trip
// through Windows-1252 that could lose characters.
sys::HRESULT wideResult(const std::u16string& text, sys::Variant* result) {
    if (result == nullptr)
        return sys::E_POINTER;
    sys::Bstr made = sys::bstr_alloc(text.data(), std::uint32_t(text.size()));
    if (made == nullptr)
        return sys::E_OUTOFMEMORY;
    *result = sys::Variant::Text(made);
    return sys::S_OK;
}

std::u16string wideOf(const sys::Variant& v) {
    return std::u16string(v.text ? v.text : u"", sys::bstr_length(v.text));
}

// Argument i as an integer (a number or a text holding one).
bool intArg(const sys::Variant* args, int count, int i, std::int32_t* value) {
    return args != nullptr && i < count && COMVARIANT_ToInt(args[i], value);
}

bool textArg(const sys::Variant* args, int count, int i, const sys::Variant** value) {
    if (args == nullptr || i >= count)
        return false;
    // An empty argument is let through as well as a string, so callers must cope with a variant
    // that carries no characters.
    if (args[i].type != sys::Variant::String && args[i].type != sys::Variant::Empty)
        return false;
    *value = &args[i];
    return true;
}

// Every rule is applied from the start of the text until its pattern is gone.
void replaceAll(std::string& text, const char* pattern, std::size_t extra, const char* with) {
    const std::size_t length = std::strlen(pattern);
    // The search restarts at 0 after each replacement, so a pattern formed by the new text and its
    // neighbours is found too. The replacement must therefore never contain the pattern, and the
    // pattern must not be empty, or the loop would not end.
    for (std::size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern)) {
        // Takes extra bytes after the pattern, but no more than the text has. With "<C>" and extra
        // 1, "a<C>\nb" loses 4 bytes from position 1; in "a<C>" only 3 are left, so 3 are cut.
        const std::size_t cut = std::min(length + extra, text.size() - at);
        text.replace(at, cut, with);
    }
}

// The front-end tree's folder on disk, without a trailing separator.
bool frontEndRoot(std::string* out) {
    // Nothing is put between the two parts, so installDir must bring its own separator at the end.
    std::string root = std::string(SHELL_Settings()->installDir) + "fe";
    std::string disk;
    if (!sys::path_resolve(root.c_str(), disk))
        return false;
    // realpath follows links, so the root has the same form as the target path GetTextFile
    // compares it with. It returns allocated memory, which is freed below once copied.
    char* real = realpath(disk.c_str(), nullptr);
    if (real == nullptr)
        return false;
    *out = real;
    std::free(real);
    return true;
}

sys::HRESULT intResult(std::int32_t value, sys::Variant* result) {
    if (result == nullptr)
        return sys::E_POINTER;
    *result = sys::Variant::Int(value);
    return sys::S_OK;
}

// The page's table argument: an object, or nothing at all.
bool tableArgument(const sys::Variant* args, int count, sys::IDispatch** table) {
    // Exactly one argument is accepted. An empty one passes with a null table, which setTable then
    // ignores: setting nothing succeeds but does not remove a table already there.
    if (count != 1 || args == nullptr)
        return false;
    if (args[0].type == sys::Variant::Dispatch) {
        *table = args[0].object;
        return true;
    }
    *table = nullptr;
    return args[0].type == sys::Variant::Empty;
}

} // namespace

// Puts the texts that outlive a control back to their starting values. With the skin team at "-1"
// again, the next LoadBrowserSkin goes back to the stored setting.
void CONTROL_ResetProcessTexts() {
    gOnlineGameState.clear();
    gSkinTeamId = u"-1";
    FEHOST_SetPendingPage("");
}

// Reads a file of the front-end tree in two stages: the name is checked as text first, then the
// path it leads to on disk. The text is cleared at the start, so each failure leaves it empty,
// which invokeText relies on when it ignores the result.
bool CZRVControlObject::GetTextFile(const std::string& name, std::string* text) {
    text->clear();
    if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') != std::string::npos)
        return false;
    // No step may climb out: ".." is refused wherever it stands.
    std::size_t start = 0;
    // Walks the name step by step, with both slashes as separators. Whole steps are compared:
    // "a/../b" is refused at its second step, while "a..b" is one step and passes. The test is <=
    // so that an empty last step, as in "a/", still ends the loop normally.
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    std::string root, disk;
    if (!frontEndRoot(&root))
        return false;
    if (!sys::path_resolve((std::string(SHELL_Settings()->installDir) + "fe/" + name).c_str(),
                           disk))
        return false;
    // Links are followed to their end, which must still lie inside the tree.
    char* real = realpath(disk.c_str(), nullptr);
    // realpath also fails for a path that does not exist, so a missing file ends here.
    if (real == nullptr)
        return false;
    const std::string target = real;
    std::free(real);
    // The separator after the root must be checked too. With root "/g/fe", the path "/g/fe2/x" has
    // the same first 5 characters, but its next one is "2" and not "/". The size test refuses the
    // root itself and keeps the index in range.
    if (target.size() <= root.size() + 1 || target.compare(0, root.size(), root) != 0 ||
        target[root.size()] != '/')
        return false;
    // Opens the resolved path that was just compared, not the name the page gave.
    const int fd = sys::file_open(target.c_str(), sys::FileOpen{});
    if (fd < 0)
        return false;
    const std::int64_t size = sys::file_size(fd);
    bool ok = false;
    // A file of exactly the limit is still read, a larger one is refused whole and not cut. The
    // size is tested before the buffer is allocated.
    if (size >= 0 && size <= CONTROL_TEXTFILELIMIT) {
        std::string data(std::size_t(size), '\0');
        ok = sys::file_pread(fd, data.data(), data.size(), 0) == size;
        if (ok)
            *text = data.c_str(); // the text ends at its first zero byte
    }
    sys::file_close(fd);
    return ok;
}

bool CZRVControlObject::GetCreditsText(std::int32_t area, std::string* text) {
    // The area number is the index into this list, so its order is part of what the pages rely on.
    // Inside this method the name hides the dispatch table above.
    static const char* const kMembers[] = {"credits_development.txt",  "credits_qa.txt",
                                           "credits_localization.txt", "credits_zqcsupport.txt",
                                           "credits_legal_pc.txt",     "credits_audio.txt",
                                           "credits_specialthanks.txt"};
    text->clear();
    if (area < 0 || area > 6 || !FILELOC_isready())
        return false;
    std::uint32_t size = 0;
    void* archive = FILELOC_loadnoprompt("db/tuning.viv", 0, &size);
    if (archive == nullptr)
        return false;
    std::uint32_t offset = 0, packed = 0;
    // The tests run in this order because each needs the one before: the archive must be well
    // formed before it is searched, and offset and packed are set by the search. The last test
    // subtracts so that it cannot wrap: with size 100 and offset 10, packed may be at most 90.
    bool ok = VIV_problem(archive, size, size) == nullptr &&
              VIV_findentry(archive, size, kMembers[area], 0, &offset, &packed) != nullptr &&
              offset <= size && packed <= size - offset;
    if (ok) {
        const auto* member = static_cast<const std::uint8_t*>(archive) + offset;
        const std::uint32_t unpacked = PACK_unpackedsize(member, packed);
        // The extra zero byte ends the text, since the member may unpack to exactly its stated
        // size. The size is widened before the addition so that it cannot wrap at 32 bits.
        std::vector<char> buffer(std::size_t(unpacked) + 1, '\0');
        ok = unpacked != 0 && PACK_unpack(member, packed, buffer.data(), unpacked) == unpacked;
        if (ok)
            *text = buffer.data();
    }
    // The archive is freed before ok is looked at, so success and failure both pass through here.
    // The text was already copied out of it.
    FILESYS_free(archive);
    if (!ok)
        return false;
    replaceAll(*text, "<T>", 0, "<P>");
    replaceAll(*text, "<H>", 0, "<P>");
    replaceAll(*text, "<I>", 0, "   ");
    replaceAll(*text, "<C>", 1, "<BR>"); // with the line break after it
    return true;
}

// Looks the text up by a map number that is not the string set's number: map 0 reads set 0, map 1
// reads set 2, and map 3 reads only the first 30 entries of set 0. An unlisted map or an id out of
// range gives "Notfound", which is put in upper case like the rest when asked.
std::string CZRVControlObject::GetLocalizedText(std::int32_t map, std::int32_t id, bool upper) {
    const char* text = "Notfound";
    if (map == 0 && id >= 0 && id < 4740)
        text = WORDAPI_getstring(0, id);
    else if (map == 1 && id >= 0 && id < 943)
        text = WORDAPI_getstring(2, id);
    else if (map == 3 && id >= 0 && id < 30)
        text = WORDAPI_getstring(0, id);
    if (!upper)
        return text;
    std::vector<char> buffer(std::strlen(text) + 1);
    WORDAPI_copyuppername(buffer.data(), buffer.size(), text);
    return buffer.data();
}

// Reports only whether the number is a known language. The language and the saved setting change
// before the strings are loaded, so true does not mean that the new strings are in place.
bool CZRVControlObject::SetActiveLanguage(std::int32_t language) {
    if (language < 0 || language >= WORDAPI_LANGUAGES)
        return false;
    WORDAPI_setlanguage(language);
    SHELL_Settings()->languageId = std::uint32_t(language);
    const WordApiState* state = WORDAPI_get();
    // Remembers whether the archive was held on entry. It is released below only when this method
    // took the hold, so a caller that holds it for further loads keeps it.
    const bool held = state != nullptr && state->archiveheld;
    // Without the file locator (tools, tests) there is nothing to load from.
    if (held || (FILELOC_isready() && WORDAPI_holdarchive())) {
        WORDAPI_loadset(0, 0); // front-end strings
        WORDAPI_loadset(2, 3); // platform strings
        if (!held)
            WORDAPI_releasearchive();
    }
    return true;
}

IFrontEndControl* CZRVControlObject::Create() {
    auto* control = new (std::nothrow) CZRVControlObject;
    if (control == nullptr)
        return nullptr;
    control->executorServer_ = CZRVExecutorServerObject::Create();
    control->comm_ = CZRVCommObject::Create(control);
    control->leagueServer_ = CZRVLeagueServerObject::Create();
    control->audio_ = CZRVAudioObject::Create();
    control->device_ = CZRVDeviceObject::Create();
    // The parts are checked together after all were tried. The destructor tests each pointer
    // before releasing it, so a control with some parts missing can be given up through Release.
    if (control->executorServer_ == nullptr || control->comm_ == nullptr ||
        control->leagueServer_ == nullptr || control->audio_ == nullptr ||
        control->device_ == nullptr) {
        control->Release();
        return nullptr;
    }
    return control;
}

CZRVControlObject::~CZRVControlObject() {
    if (executorServer_)
        executorServer_->Release();
    if (comm_)
        comm_->Release();
    if (leagueServer_)
        leagueServer_->Release();
    ReleaseAudioObject();
    if (device_)
        device_->Release();
    setTable(&globalTable_, nullptr, true);
    setTable(&localTable_, nullptr, true);
}

std::uint32_t CZRVControlObject::AddRef() {
    return std::uint32_t(++refs_);
}

std::uint32_t CZRVControlObject::Release() {
    // The count is kept in a local because the member is gone once the object has deleted itself.
    std::int32_t left = --refs_;
    if (left == 0)
        delete this;
    return std::uint32_t(left);
}

// Sets or clears one event table slot, which owns a reference to its table. A filled slot is not
// replaced: a second set is ignored until the first table has been removed.
void CZRVControlObject::setTable(sys::IDispatch** slot, sys::IDispatch* table, bool clear) {
    if (clear) {
        // The slot is emptied before the release, so code that runs during the release no longer
        // finds the old table here.
        sys::IDispatch* old = *slot;
        *slot = nullptr;
        if (old)
            old->Release();
        return;
    }
    if (*slot != nullptr || table == nullptr)
        return;
    table->AddRef();
    *slot = table;
}

void CZRVControlObject::FireEvent(const char* name) {
    if (closing_ || name == nullptr)
        return;
    sys::IDispatch* target = nullptr;
    std::int32_t id = 0;
    // The local table is asked first, and a handler there hides a global one of the same name. The
    // global table is tried when there is no local one or it does not know the name; an event
    // unknown to both is dropped.
    if (localTable_ && sys::succeeded(localTable_->GetIDsOfNames(name, &id)))
        target = localTable_;
    else if (globalTable_ && sys::succeeded(globalTable_->GetIDsOfNames(name, &id)))
        target = globalTable_;
    if (target == nullptr)
        return;
    // The handler may remove its own table: hold it across the call.
    target->AddRef();
    target->Invoke(id, sys::InvokeKind::Method, nullptr, 0, nullptr);
    target->Release();
}

// Starts a new count, so it has to run before the load screens report. Reports made earlier are
// forgotten.
void CZRVControlObject::SetExpectedLoadScreens(std::int32_t count) {
    expectedLoadScreens_ = count;
    loadedLoadScreens_ = 0;
}

namespace {

// Leaves the league screen a part of the league has open: season central,
// a match's set-up (purging an online connection with it) or a creation. A
// part missing, or without the member, is skipped.
void leaveLeague(sys::IDispatch* league) {
    struct Part {
        const char* object;
        const char* asks;
        const char* leaves;
        int purges; // the leave takes the purge flag
    };
    static constexpr Part kParts[] = {{"ManagerInterface", "IsInCentral", "ExitCentral", 0},
                                      {"ProviderInterface", "IsInSetup", "ExitSetup", 1},
                                      {"CreateInterface", "IsInCreate", "ExitCreate", 0}};
    for (const Part& p : kParts) {
        sys::Variant part;
        if (sys::succeeded(sys::dispatch_call(league, p.object, sys::InvokeKind::PropertyGet,
                                              nullptr, 0, &part)) &&
            part.type == sys::Variant::Dispatch && part.object != nullptr) {
            sys::Variant in;
            std::int32_t open = 0;
            if (sys::succeeded(sys::dispatch_call(part.object, p.asks, sys::InvokeKind::Method,
                                                  nullptr, 0, &in)) &&
                COMVARIANT_ToInt(in, &open) && open != 0) {
                // The flag is built for each part, but p.purges is the argument count: with 0 the
                // method is called without arguments, with 1 it receives the flag.
                sys::Variant purge = sys::Variant::Int(1);
                sys::dispatch_call(part.object, p.leaves, sys::InvokeKind::Method, &purge,
                                   p.purges);
            }
            // Cleared even when the call failed or the part was not open, so that whatever the
            // variant holds is released. The same goes for the part itself below, whose reference
            // is needed until its leave call has returned.
            sys::variant_clear(&in);
        }
        sys::variant_clear(&part);
    }
}

} // namespace

// The league's open screen is left before the active executor is released. Either half is skipped
// when there is nothing to leave or release.
void CZRVControlObject::RestoreGameState() {
    if (leagueServer_ != nullptr && leagueServer_->Current() != nullptr)
        leaveLeague(leagueServer_->Current());
    CGameExecutorManager* manager = GAMEEXEC_GetManager();
    if (manager && manager->GetActiveExecutor())
        manager->ReleaseExecutor();
}

void CZRVControlObject::Quit() {
    // Set first, so FireEvent stays silent while the game state is taken down and afterwards.
    closing_ = true;
    RestoreGameState();
    FEHOST_RaiseState(CFrontEndHost::Quit);
}

void CZRVControlObject::TitleComplete() {
    titleComplete_ = true;
    startSequence();
}

void CZRVControlObject::MainLoaded() {
    mainLoaded_ = true;
    startSequence();
}

// Called after either flag is set, so the two reports may come in any order. Title and main page
// together start the music and raise Running. The main page alone, with the host already Running,
// only fires FrontEndLoaded. Otherwise mainLoaded_ stays set and waits for the title.
void CZRVControlObject::startSequence() {
    if (!mainLoaded_)
        return;
    const CFrontEndHost* host = FEHOST_GetHost();
    if (titleComplete_) {
        if (audio_) {
            audio_->StartMusic();
            audio_->EnableMenuSounds(true);
        }
        FEHOST_RaiseState(CFrontEndHost::Running);
        // Both flags are used up, so a later MainLoaded without a new title takes the other
        // branch. IsMainLoaded also goes back to 0 here.
        titleComplete_ = false;
        mainLoaded_ = false;
    } else if (host && host->m_state == CFrontEndHost::Running) {
        FireEvent("FrontEndLoaded");
        mainLoaded_ = false;
    }
}

// May be called more than once: the pointer becomes null, and the destructor, startSequence and
// Invoke all test it.
void CZRVControlObject::ReleaseAudioObject() {
    if (audio_)
        audio_->Release();
    audio_ = nullptr;
}

void CZRVControlObject::LoadScreenLoaded() {
    // Ignores reports beyond the expected number, so the state is raised once per count. With 2
    // expected, the first report does nothing, the second raises LoadingPagesLoaded and a third
    // returns here. With 0 expected it is never raised.
    if (loadedLoadScreens_ >= expectedLoadScreens_)
        return;
    if (++loadedLoadScreens_ == expectedLoadScreens_)
        FEHOST_RaiseState(CFrontEndHost::LoadingPagesLoaded);
}

sys::HRESULT CZRVControlObject::GetIDsOfNames(const char* name, std::int32_t* id) {
    return sys::dispatch_find(kMembers, kMemberCount, name, id);
}

// Handles the members that Invoke lists for it. A new one needs a case here and an entry in that
// list; without the entry Invoke answers E_NOTIMPL and never gets here.
sys::HRESULT CZRVControlObject::invokeText(std::int32_t id, sys::InvokeKind kind,
                                           const sys::Variant* args, int count,
                                           sys::Variant* result) {
    const sys::Variant* text = nullptr;
    std::int32_t a = 0, b = 0, c = 0;
    switch (id) {
    case kBrowserState:
        if (!COMINVOKE_IsPut(kind))
            return textResult(FEHOST_GetPendingPage(), result);
        if (!textArg(args, count, 0, &text))
            return sys::DISP_E_TYPEMISMATCH;
        FEHOST_SetPendingPage(COMBSTR_ToText(text->text).c_str()); // cut to the buffer
        return sys::S_OK;
    case kOnlinGameState:
        if (!COMINVOKE_IsPut(kind))
            return wideResult(gOnlineGameState, result);
        if (!textArg(args, count, 0, &text))
            return sys::DISP_E_TYPEMISMATCH;
        gOnlineGameState = wideOf(*text);
        return sys::S_OK;
    case kLoadBrowserSkin: {
        if (args == nullptr || count < 1 || args[0].type != sys::Variant::Dispatch)
            return sys::DISP_E_TYPEMISMATCH;
        if (gSkinTeamId == u"-1") {
            char stored[64] = {};
            std::uint32_t size = sizeof stored;
            SHELL_SetSettingsKey(nullptr);
            if (SHELL_ReadRegistryValue(stored, "FavourTeam", &size) == 0)
                gSkinTeamId = sys::utf16_from_cp1252(stored);
        }
        sys::Bstr value = sys::bstr_alloc(gSkinTeamId.data(), std::uint32_t(gSkinTeamId.size()));
        if (value == nullptr)
            return sys::E_OUTOFMEMORY;
        // The put's result is ignored, so a page object without TeamID still gets S_OK. The string
        // remains this method's own and is freed right after.
        COMDISP_PutPropertyByName(args[0].object, "TeamID", sys::Variant::Text(value));
        sys::bstr_free(value);
        return sys::S_OK;
    }
    case kSaveBrowserSkin: {
        if (args == nullptr || count < 1 || args[0].type != sys::Variant::Dispatch)
            return sys::DISP_E_TYPEMISMATCH;
        sys::Variant team;
        // When TeamID cannot be read or is not a string, the team already in memory is kept, and
        // that is what gets written below.
        if (sys::succeeded(COMDISP_GetPropertyByName(args[0].object, "TeamID", &team)) &&
            team.type == sys::Variant::String)
            gSkinTeamId = wideOf(team).substr(0, 63); // the stored value holds 64 bytes
        sys::variant_clear(&team);
        SHELL_SetSettingsKey(nullptr);
        SHELL_WriteString(sys::cp1252_from_utf16(gSkinTeamId.data(), gSkinTeamId.size()).c_str(),
                          "FavourTeam");
        return sys::S_OK;
    }
    case kActiveLanguage:
        if (!COMINVOKE_IsPut(kind))
            return intResult(WORDAPI_getlanguage(), result);
        if (!intArg(args, count, 0, &a))
            return sys::DISP_E_TYPEMISMATCH;
        return SetActiveLanguage(a) ? sys::S_OK : sys::E_INVALIDARG;
    case kGetLocalizedText:
        // The arguments are map, id and the upper-case flag, and all three must be present and
        // numeric.
        if (!intArg(args, count, 0, &a) || !intArg(args, count, 1, &b) ||
            !intArg(args, count, 2, &c))
            return sys::DISP_E_TYPEMISMATCH;
        return textResult(GetLocalizedText(a, b, c != 0).c_str(), result);
    case kGetCreditsText: {
        if (!intArg(args, count, 0, &a))
            return sys::DISP_E_TYPEMISMATCH;
        std::string credits;
        // An area outside 0..6 is the caller's mistake and gives an error, while credits that
        // cannot be loaded read as empty text with success.
        if (!GetCreditsText(a, &credits))
            return a < 0 || a > 6 ? sys::E_INVALIDARG : textResult("", result);
        return textResult(credits.c_str(), result);
    }
    case kGetVersionNum:
        return textResult("version 1.04", result);
    case kGetUserDirectory:
        return textResult(FILELOC_getuserroot(), result);
    case kGetTextFile: {
        if (!textArg(args, count, 0, &text))
            return sys::DISP_E_TYPEMISMATCH;
        std::string data;
        // The result is not needed: a refused or unreadable file has left data empty, and the page
        // gets an empty text.
        GetTextFile(COMBSTR_ToText(text->text), &data);
        return textResult(data.c_str(), result);
    }
    default:
        return sys::DISP_E_MEMBERNOTFOUND;
    }
}

sys::HRESULT CZRVControlObject::Invoke(std::int32_t id, sys::InvokeKind kind,
                                       const sys::Variant* args, int count, sys::Variant* result) {
    sys::IDispatch* table = nullptr;
    switch (id) {
    case kExecutorServerInterface:
        if (result == nullptr)
            return sys::E_POINTER;
        // The added reference belongs to the caller, who gets it inside the variant; the control
        // keeps its own until it is destroyed. The other interface cases do the same.
        executorServer_->AddRef();
        *result = sys::Variant::Object(executorServer_);
        return sys::S_OK;
    case kCommInterface:
        if (result == nullptr)
            return sys::E_POINTER;
        comm_->AddRef();
        *result = sys::Variant::Object(comm_);
        return sys::S_OK;
    case kLeagueServerInterface:
        if (result == nullptr)
            return sys::E_POINTER;
        leagueServer_->AddRef();
        *result = sys::Variant::Object(leagueServer_);
        return sys::S_OK;
    case kAudioInterface:
        if (result == nullptr)
            return sys::E_POINTER;
        if (audio_ == nullptr) // released as the front end closes
            return sys::E_FAIL;
        audio_->AddRef();
        *result = sys::Variant::Object(audio_);
        return sys::S_OK;
    case kDeviceInterface:
        if (result == nullptr)
            return sys::E_POINTER;
        device_->AddRef();
        *result = sys::Variant::Object(device_);
        return sys::S_OK;
    case kSetGlobalEventTable:
    case kSetLocalEventTable:
        if (!tableArgument(args, count, &table))
            return sys::DISP_E_TYPEMISMATCH;
        setTable(id == kSetGlobalEventTable ? &globalTable_ : &localTable_, table);
        return sys::S_OK;
    case kRemoveGlobalEventTable:
        RemoveGlobalEventTable();
        return sys::S_OK;
    case kRemoveLocalEventTable:
        RemoveLocalEventTable();
        return sys::S_OK;
    case kRestoreGameState:
        RestoreGameState();
        return sys::S_OK;
    case kQuit:
        Quit();
        return sys::S_OK;
    case kTitleComplete:
        TitleComplete();
        return sys::S_OK;
    case kMainLoaded:
        MainLoaded();
        return sys::S_OK;
    case kLoadScreenLoaded:
        LoadScreenLoaded();
        return sys::S_OK;
    case kBrowserState:
    case kOnlinGameState:
    case kLoadBrowserSkin:
    case kSaveBrowserSkin:
    case kActiveLanguage:
    case kGetLocalizedText:
    case kGetCreditsText:
    case kGetVersionNum:
    case kGetUserDirectory:
    case kGetTextFile:
        return invokeText(id, kind, args, count, result);
    case kIsDebug:
        return intResult(0, result);
    case kIsMainLoaded:
        return intResult(mainLoaded_ ? 1 : 0, result);
    case kIsZQSOInstalled: {
        const CFrontEndHost* host = FEHOST_GetHost();
        return intResult(host && host->m_onlineServices ? 1 : 0, result);
    }
    default:
        // Separates a member that has a name but no case, such as DebugPrint or UtilityInterface,
        // from an id that is not in the enum at all.
        if (id >= 0 && id < kMemberCount)
            return sys::E_NOTIMPL;
        return sys::DISP_E_MEMBERNOTFOUND;
    }
}
