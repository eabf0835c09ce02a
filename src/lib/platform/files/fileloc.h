// The game-level file locator: knows the install root, the disc root and the
// user root, loads files by name or by their id in the file table, keeps one
// preloaded archive image, and asks for the game disc through a hook when a
// file cannot be found anywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Asks the person to insert the game disc for path. Returns true when a retry
// may succeed; false gives the load up. With no hook installed (headless runs
// and tests) every prompt fails at once.
using FileLocPromptFn = bool (*)(const char* path);
FileLocPromptFn FILELOC_setprompt(FileLocPromptFn prompt);

// A content file that loaded but does not hold what its reader needs: the
// reader names it and what is wrong (path as the reader asked for it) and
// goes on as without the file. The handler may end the process (a headless
// run treats a damaged file as a missing one); with none installed an alert
// is printed. Returns the handler before.
using FileLocDamagedFn = void (*)(const char* path, const char* what);
FileLocDamagedFn FILELOC_setdamaged(FileLocDamagedFn damaged);
void FILELOC_damaged(const char* path, const char* what);
// The same for a member of an archive, named "archive|member".
void FILELOC_damagedmember(const char* archive, const char* member, const char* what);

// Roots as the start-up finds them; each ends in a separator (one is added
// when missing). A null disc root means the install root.
void FILELOC_setroots(const char* installroot, const char* discroot);
// Sets the user root to <documents>/ZRV 2004/ where <documents> is the user's
// data folder (the install root when there is none); an explicit folder
// replaces <documents> (tests). When that leaves no absolute folder the user
// root stays empty and is reported: no user folder is made, and
// FILELOC_getfolder names none for the user's kinds (1 and 3).
void FILELOC_setuserroot(const char* documents);
// The settings record's install-type word: nonzero lets FILELOC_getfolder use
// the disc root.
void FILELOC_setinstalltype(std::uint32_t installtype);

// Told of every file the locator is asked to load or open: the path it
// opened (an archive member as "archive|member") and whether it was had. The
// installed default records nothing; an audit installs its own.
class IFileLocObserver {
public:
    virtual ~IFileLocObserver() = default;
    virtual void Opened(const char* path, bool found) = 0;
};
// Installs the observer (null puts the default back); returns the one before.
IFileLocObserver* FILELOC_setobserver(IFileLocObserver* observer);

bool FILELOC_init();
void FILELOC_shutdown();
// Between a successful FILELOC_init and FILELOC_shutdown.
bool FILELOC_isready();

void FILELOC_getfolder(std::string& out, int kind, bool usedisc);
const char* FILELOC_getuserroot();
// True when the file lies in an archive: out is then the member name and that
// archive is the current table archive. False when out is a full path.
bool FILELOC_buildpath(std::string& out, int id);
// On-disc flag of a file row (1: read it from the disc root).
int FILELOC_ondisc(int id);

// Loads return a heap block (free with HEAP_free) and its size through size
// when asked. The prompting forms ask for the disc until the file loads or the
// prompt gives up; the noprompt forms return null at once. A load by id
// before FILELOC_init returns null.
void* FILELOC_loadbyid(int id, std::uint32_t flags, std::uint32_t* size = nullptr);
void* FILELOC_load(const char* name, std::uint32_t flags, std::uint32_t* size = nullptr);
void* FILELOC_loadnoprompt(const char* name, std::uint32_t flags, std::uint32_t* size = nullptr);
void* FILELOC_loadpack(const char* name, std::uint32_t flags, std::uint32_t* size = nullptr);
void* FILELOC_loadpacknoprompt(const char* name, std::uint32_t flags,
                               std::uint32_t* size = nullptr);
std::uint32_t FILELOC_loadat(const char* name, void* buffer, std::int32_t largest);
void* FILELOC_loadbigheader(const char* name, std::uint32_t flags, std::uint32_t* size = nullptr);
// Member data followed by 4 zero bytes (size excludes them); null when the
// archive or the member is missing.
void* FILELOC_loadmember(const char* member, const char* archive, std::uint32_t flags,
                         std::uint32_t* size = nullptr);
// The same from an archive image already loaded (several members, one read);
// null when the member is missing or does not unpack.
void* FILELOC_copymember(const void* image, std::uint32_t imagesize, const char* member,
                         std::uint32_t flags, std::uint32_t* size = nullptr);

bool FILELOC_openbigfile(const char* name, std::uint32_t flags, int priority, std::int32_t* handle);
bool FILELOC_closeviv(std::int32_t handle, int priority);
// Makes name (".viv" added when it has no '.') the current table archive;
// null closes it. Returns the name as opened, or null.
const char* FILELOC_openviv(const char* name);
void FILELOC_selecttablearchive(const char* name);

bool FILELOC_exists(const char* path);
std::uint32_t FILELOC_existsresolved(const char* name);
// A name holding ':' or starting with '/' is used as it is; otherwise the part
// before any '|' is looked for under the install root, then the disc root.
bool FILELOC_resolvepath(std::string& out, const char* name);
bool FILELOC_resolvefolderfile(std::string& out, int archiverow);

void FILELOC_addpreload(const char* archive);
void FILELOC_purgepreload();
// Name of the preloaded archive, "NoFileLoaded" when none.
const char* FILELOC_preloadname();

// The language placeholder: "$$$" becomes "ENG", else the first "$" becomes
// "E", while the current language is 0..4.
void FILELOC_fixname(char* text);
void FILELOC_makeuserfolders();
