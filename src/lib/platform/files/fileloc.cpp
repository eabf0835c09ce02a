/*
 * Turns file names and table ids into real paths under an install root, a disc root or a user
 * root, and loads what they name. A load tries the in-memory preload archive first, then (for
 * names) open big files, then the disk, and may ask for the disc and try again. One static Locator
 * holds the roots, the table archive kept open, the preload image and the flags that pick a root
 * for each table row. FILELOC_init has to run before loads by id, since it starts the file layers
 * and computes those flags; each load outcome goes to an observer.
 */
#include "lib/platform/files/fileloc.h"

#include "lib/platform/core/print.h"
#include "lib/platform/files/asyncfile.h"
#include "lib/platform/files/bigfile.h"
#include "lib/platform/files/file.h"
#include "lib/platform/files/fileloc_table.h"
#include "lib/platform/files/filesys.h"
#include "lib/platform/files/osfile.h"
#include "lib/platform/files/pack.h"
#include "lib/platform/files/viv.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"
#include "lib/platform/text/wordapi.h"
#include "sys/diagnostic.h"
#include "sys/directory.h"

#include <cstring>
#include <strings.h>
#include <utility>

namespace {

// Stands in the preload name while the slot is empty, so FILELOC_preloadname has text to return
// either way.
constexpr const char* NOPRELOAD = "NoFileLoaded";
constexpr const char* USERFOLDER = "ZRV 2004";

// Situation folders of the ditty table; the clubs' folders come with the
// league data.
const char* const DITTYFOLDERS[] = {
    "CUP_PRESENTATION", "END_OF_PERIOD", "FIGHT",    "GOAL_AWAY",          "GENERIC",
    "GOAL_HOME",        "PEN_AWAY",      "PEN_HOME", "PLAYOFF_SERIES_WIN", "PUCK_OVER",
    "TIME_RUNNING_OUT",
};

// State shared by the whole module. No lock guards it here, so code that changes roots, the
// preload or the table archive must not run alongside loads that read them.
struct Locator {
    FileLocPromptFn prompt = nullptr;
    FileLocDamagedFn damaged = nullptr;
    // Stored through withseparator, so a non-empty root ends in a separator and names can be
    // appended directly.
    std::string installroot;
    // Empty means no separate disc root; discroot() then answers with the install root.
    std::string discroot;
    // Empty means there is nowhere to write user files; FILELOC_getfolder and
    // FILELOC_makeuserfolders both stop early on that.
    std::string userroot;
    // Tested here just for zero or non-zero: zero makes FILELOC_getfolder ignore a request for the
    // disc.
    std::uint32_t installtype = 0;
    // 1 when the archive of that folder row could not be opened under the install root, so its
    // path is built from the disc root. Filled by setflags.
    std::uint8_t ondisc[FILELOC_FOLDERROWS] = {};
    // The same flag per file row; rows inside an archive copy the archive's flag.
    std::uint8_t fileondisc[FILELOC_FILEROWS] = {};
    // Current table archive.
    std::string tablearchive;
    // Meaningful while tableopen is true; closetablearchive resets handle, flag and name together.
    std::int32_t tablehandle = 0;
    bool tableopen = false;
    // Preload slot.
    void* preload = nullptr;
    std::uint32_t preloadsize = 0;
    std::string preloadname = NOPRELOAD;
    bool initialised = false;
};

Locator g;

class SilentObserver : public IFileLocObserver {
public:
    void Opened(const char*, bool) override {}
};
SilentObserver g_silent;
// Never null: clearing the observer puts g_silent back, which lets note() call through it without
// a test.
IFileLocObserver* g_observer = &g_silent;

void note(const std::string& path, bool found) {
    g_observer->Opened(path.c_str(), found);
}

bool isseparator(char c) {
    return c == '/' || c == '\\';
}

std::string withseparator(const char* root) {
    // Null and "" both stay empty rather than becoming "/", which would turn a missing root into
    // the top of the file system. "data" becomes "data/", while "data\" is left alone.
    std::string r = root ? root : "";
    if (!r.empty() && !isseparator(r.back()))
        r += '/';
    return r;
}

bool hasany(const char* name, const char* chars) {
    return std::strpbrk(name, chars) != nullptr;
}

// A colon anywhere in the name counts, not just after a drive letter, and so does a leading slash.
// A leading backslash does not.
bool isabsolute(const char* name) {
    return std::strchr(name, ':') || name[0] == '/';
}

const std::string& discroot() {
    return g.discroot.empty() ? g.installroot : g.discroot;
}

void* heapalloc(const char* tag, std::uint32_t size, std::uint32_t flags) noexcept {
    return MEM_alloc(tag, size, flags);
}
void heapfree(void* block) {
    MEM_freebuffer(block);
}

// Opens the path read-only on the calling thread, without the device queues;
// open big files count.
bool existsdirect(const char* path, std::uint32_t* size) {
    std::int32_t file = 0;
    // A zero handle is treated as not opened even when the call itself reports success.
    if (!FILESYS_openpath(path, OSFILE_READONLY, true, &file) || !file)
        return false;
    std::uint32_t flags = 0, bytes = 0;
    OSFILE_info(file, &flags, &bytes);
    OSFILE_close(file);
    if (size)
        *size = bytes;
    return true;
}

// Archive names are equal when they match ignoring case and separators, the
// shorter one being allowed to be a prefix of the longer.
bool samearchive(const std::string& a, const char* b) {
    // Comparing just the shorter length gives the prefix rule: "data\Teams" against
    // "DATA/teams.viv" checks 10 characters and matches, so an archive may be named without its
    // extension.
    const std::size_t n = std::min(a.size(), std::strlen(b));
    for (std::size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (isseparator(x) && isseparator(y))
            continue;
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which a plain char above 127 can be.
        if (std::tolower(static_cast<unsigned char>(x)) !=
            std::tolower(static_cast<unsigned char>(y)))
            return false;
    }
    return true;
}

// A member of an archive image copied into a new block, unpacked when packed,
// with extra zero bytes after it.
void* copymember(const void* image, std::uint32_t imagesize, const char* member,
                 std::uint32_t flags, std::uint32_t extra, std::uint32_t* size) {
    std::uint32_t offset = 0, bytes = 0;
    // An entry at offset 0 is treated as not found.
    if (!VIV_findentry(image, imagesize, member, 0, &offset, &bytes) || offset == 0)
        return nullptr;
    const void* data = VIV_memberdata(image, imagesize, member);
    if (!data)
        return nullptr;
    const std::uint32_t unpacked = PACK_unpackedsize(data, bytes);
    // PACK_unpackedsize giving 0 marks a member that is stored plain, so its stored size is used
    // for the copy.
    const std::uint32_t length = unpacked ? unpacked : bytes;
    auto* out = static_cast<std::uint8_t*>(MEM_alloc(member, length + extra, flags));
    if (!out)
        return nullptr;
    if (unpacked) {
        // A short unpack is a failure: the half-filled block is freed here, since the caller sees
        // just null.
        if (PACK_unpack(data, bytes, out, length) != unpacked) {
            MEM_freebuffer(out);
            return nullptr;
        }
    } else {
        std::memcpy(out, data, length);
    }
    // The padding lies beyond the reported size. A 100-byte member with extra 4 takes a 104-byte
    // block, bytes 100 to 103 are zero, and *size is 100.
    std::memset(out + length, 0, extra);
    if (size)
        *size = length;
    return out;
}

void* frompreload(const char* name, std::uint32_t flags, std::uint32_t* size) {
    if (!g.preload)
        return nullptr;
    // Works on a copy with forward slashes, the form in which the member is then looked up.
    std::string member = name;
    for (char& c : member)
        if (c == '\\')
            c = '/';
    void* data = copymember(g.preload, g.preloadsize, member.c_str(), flags, 0, size);
    // A miss is not reported, because the caller goes on to look elsewhere and reports the final
    // outcome itself.
    if (data)
        note(g.preloadname + "|" + member, true);
    return data;
}

// FILE_loadpackquiet's steps, keeping the unpacked size: the packed bytes go to
// the other end of the heap, a file that is not packed comes back as loaded.
void* loadpackquiet(const char* path, std::uint32_t flags, std::uint32_t* size) {
    std::uint32_t bytes = 0;
    // The XOR flips the heap end asked for, so the short-lived packed block and the lasting
    // unpacked one do not lie next to each other and freeing the first leaves no hole beside the
    // second.
    void* packed = FILE_loadsizequiet(path, &bytes, flags ^ HEAP_TOP);
    if (!packed)
        return nullptr;
    const std::uint32_t unpacked = PACK_unpackedsize(packed, bytes);
    if (unpacked == 0) {
        *size = bytes;
        return packed;
    }
    void* data = MEM_alloc(path, unpacked, flags);
    // Both the allocation and the unpacking can fail; either way control reaches the release of
    // the packed block below, and null is returned.
    if (data && PACK_unpack(packed, bytes, data, unpacked) != unpacked) {
        MEM_freebuffer(data);
        data = nullptr;
    }
    MEM_freebuffer(packed);
    *size = unpacked;
    return data;
}

void* loadquiet(const char* path, std::uint32_t flags, std::uint32_t* size, bool pack) {
    std::uint32_t bytes = 0;
    void* data =
        pack ? loadpackquiet(path, flags, &bytes) : FILE_loadsizequiet(path, &bytes, flags);
    // The caller's size is written on success alone, so a failed load leaves its old value in
    // place.
    if (data && size)
        *size = bytes;
    return data;
}

// Asks for the disc; false when there is nobody to ask or the person gives up.
bool prompt(const std::string& path) {
    return g.prompt && g.prompt(path.c_str());
}

void* loadbyname(const char* name, std::uint32_t flags, std::uint32_t* size, bool pack,
                 bool prompting) {
    if (!name || !*name)
        return nullptr;
    // A preload hit ends the search before any path is resolved. It comes back unpacked even when
    // pack is false, because copymember unpacks whatever is packed.
    if (void* data = frompreload(name, flags, size))
        return data;
    std::string resolved;
    FILELOC_resolvepath(resolved, name);
    // A name not on disk may be a member of an open big file.
    const bool tryopen = pack ? !hasany(name, "|\\/") : resolved.find('|') == std::string::npos;
    // The leading bar asks for a member of any open big file. With pack set, "a.fsh" is tried as
    // "|a.fsh" but "dir/a.fsh" is not; without it, the resolved path is tried as long as it holds
    // no bar already.
    if (tryopen) {
        const std::string member = "|" + resolved;
        if (void* data = loadquiet(member.c_str(), flags, size, pack)) {
            note(member, true);
            return data;
        }
    }
    // Resolved again only after the disc prompt: nothing between changes
    // what the first resolution found.
    for (bool first = true;; first = false) {
        if (!first)
            FILELOC_resolvepath(resolved, name);
        if (void* data = loadquiet(resolved.c_str(), flags, size, pack)) {
            note(resolved, true);
            return data;
        }
        // A true answer from the prompt starts another round, so the loop ends on a successful
        // load, on a refusal, or at once when prompting is off.
        if (!prompting || !prompt(resolved)) {
            note(resolved, false);
            return nullptr;
        }
    }
}

void closetablearchive() {
    // The handle is closed just when one is open, which makes a second call harmless.
    if (g.tableopen)
        FILE_closebigfile(g.tablehandle, FILE_DEFAULTPRIORITY);
    g.tableopen = false;
    g.tablehandle = 0;
    g.tablearchive.clear();
}

// Tests the install root alone: a file missing there is marked as being on the disc without
// looking for it there. FILELOC_init is the one caller, so roots changed after it do not refresh
// the flags.
void setflags() {
    std::uint32_t size = 0;
    // Archive rows come first because the file loop below copies their results.
    for (int row = FILELOC_FIRSTARCHIVE; row < FILELOC_FOLDERROWS; ++row) {
        const FileLocFolder& a = FILELOC_folders[row];
        const std::string path = g.installroot + FILELOC_folders[a.kind].name + "/" + a.name;
        g.ondisc[row] = existsdirect(path.c_str(), &size) ? 0 : 1;
    }
    for (int id = 0; id < FILELOC_FILEROWS; ++id) {
        const FileLocRow& r = FILELOC_files[id];
        // The location decides the case: an archive row takes that archive's flag, a real folder
        // is probed on disk, and the empty folder gets 0, meaning the install root.
        if (r.location >= FILELOC_FIRSTARCHIVE) {
            g.fileondisc[id] = g.ondisc[r.location];
        } else if (r.location < FILELOC_EMPTYFOLDER) {
            const std::string path =
                g.installroot + FILELOC_folders[r.location].name + "/" + r.name;
            g.fileondisc[id] = existsdirect(path.c_str(), &size) ? 0 : 1;
        } else {
            g.fileondisc[id] = 0;
        }
    }
}

} // namespace

// Returns null when the silent default was in place, so a caller can hand the result back later to
// restore exactly what it found.
IFileLocObserver* FILELOC_setobserver(IFileLocObserver* observer) {
    IFileLocObserver* old = g_observer == &g_silent ? nullptr : g_observer;
    g_observer = observer ? observer : &g_silent;
    return old;
}

FileLocDamagedFn FILELOC_setdamaged(FileLocDamagedFn fn) {
    const FileLocDamagedFn old = g.damaged;
    g.damaged = fn;
    return old;
}

void FILELOC_damaged(const char* path, const char* what) {
    path = path ? path : "";
    what = what ? what : "";
    if (g.damaged)
        g.damaged(path, what);
    else
        PRINT(PRINT_ALERT, "FILELOC_damaged - \"%s\" is damaged: %s\n", path, what);
}

void FILELOC_damagedmember(const char* archive, const char* member, const char* what) {
    const std::string where =
        std::string(archive ? archive : "") + "|" + std::string(member ? member : "");
    FILELOC_damaged(where.c_str(), what);
}

FileLocPromptFn FILELOC_setprompt(FileLocPromptFn fn) {
    const FileLocPromptFn old = g.prompt;
    g.prompt = fn;
    return old;
}

// Call before FILELOC_init, which computes the per-file flags from the install root. A null disc
// root makes the install root serve for both.
void FILELOC_setroots(const char* installroot, const char* discroot) {
    g.installroot = withseparator(installroot);
    g.discroot = discroot ? withseparator(discroot) : std::string();
}

// Null asks the system for the data folder, and the install root is the last resort, so the
// install root should be set first. With "/data" the result is "/data/ZRV 2004/".
void FILELOC_setuserroot(const char* documents) {
    std::string base = documents ? documents : sys::user_data_folder();
    if (base.empty())
        base = g.installroot;
    // A relative root would put the user's files into whatever folder the
    // program was started from.
    if (base.empty() || base[0] != '/') {
        g.userroot.clear();
        sys::diagnostic("FILELOC_setuserroot - no home or data folder: the user's files are "
                        "not written");
        return;
    }
    g.userroot = withseparator(base.c_str()) + USERFOLDER + "/";
}

void FILELOC_setinstalltype(std::uint32_t installtype) {
    g.installtype = installtype;
}

// Repeated calls return true without doing the work again. The flag is set last, so a failed
// FILESYS_init leaves the module uninitialised and a later call can try again.
bool FILELOC_init() {
    if (g.initialised)
        return true;
    // Until the start-up names the data folder, it lies beside the program.
    if (g.installroot.empty())
        FILELOC_setroots(sys::executable_folder().c_str(), nullptr);
    // Comes after the install root is settled, because FILELOC_setuserroot may fall back on it.
    if (g.userroot.empty())
        FILELOC_setuserroot(nullptr);
    // The allocator pair is installed before FILESYS_init so that the file system has it from its
    // start.
    FILESYS_setmemfuncs(heapalloc, heapfree);
    if (!FILESYS_init(0, 0, 0))
        return false;
    ASYNCFILE_init(16, 256);
    // Opens files through FILESYS, so it has to wait until that is running.
    setflags();
    FILELOC_makeuserfolders();
    g.initialised = true;
    return true;
}

bool FILELOC_isready() {
    return g.initialised;
}

void FILELOC_shutdown() {
    if (!g.initialised)
        return;
    // The preload block and the table archive are released while the file layers still run. The
    // roots are kept, so a later FILELOC_init reuses them.
    FILELOC_purgepreload();
    closetablearchive();
    ASYNCFILE_shutdown();
    FILESYS_shutdown();
    g.initialised = false;
}

void FILELOC_getfolder(std::string& out, int kind, bool usedisc) {
    // Kinds 1 and 3 lie under the user root whatever usedisc says; the other kinds choose between
    // disc and install root.
    if (kind == 1 || kind == 3) {
        out = g.userroot;
        if (out.empty())
            return; // no user folder: nothing to name
    } else if (usedisc && g.installtype != 0)
        out = discroot();
    else
        out = g.installroot;
    // A kind outside the folder range yields the bare root.
    if (kind >= 0 && kind < FILELOC_EMPTYFOLDER) {
        out += FILELOC_folders[kind].name;
        out += '/';
    }
}

const char* FILELOC_getuserroot() {
    return g.userroot.c_str();
}

// Returns true when out is a member name inside the table archive, false when it is a disk path
// or, for an id out of range, empty. For a member it also opens the archive, a side effect that
// FILELOC_loadbyid and FILELOC_selecttablearchive rely on.
bool FILELOC_buildpath(std::string& out, int id) {
    out.clear();
    if (id < 0 || id >= FILELOC_FILEROWS)
        return false;
    const FileLocRow& row = FILELOC_files[id];
    const std::string& root = g.fileondisc[id] ? discroot() : g.installroot;
    // FILELOC_fixname edits in place, so the table's name is copied first; snprintf cuts it to 31
    // characters and ends it with a null.
    char name[32];
    std::snprintf(name, sizeof name, "%s", row.name);
    FILELOC_fixname(name);
    if (row.location <= FILELOC_EMPTYFOLDER) {
        out = root + FILELOC_folders[row.location].name;
        // Id 0 yields the folder path alone, without a file name.
        if (id != 0) {
            if (row.location != FILELOC_EMPTYFOLDER)
                out += '/';
            out += name;
        }
        return false;
    }
    const FileLocFolder& archive = FILELOC_folders[row.location];
    std::string path = root;
    if (archive.kind >= 1 && archive.kind < FILELOC_EMPTYFOLDER) {
        path += FILELOC_folders[archive.kind].name;
        path += '/';
    }
    path += archive.name;
    // The archive stays open between calls, so a run of ids from the same archive need not open it
    // each time.
    if (!g.tableopen || path != g.tablearchive)
        FILELOC_openviv(path.c_str());
    out = name;
    return true;
}

void* FILELOC_loadbyid(int id, std::uint32_t flags, std::uint32_t* size) {
    // Before the file layer runs there is nothing to read (and no disc to ask for).
    if (!g.initialised)
        return nullptr;
    std::string path;
    // Its return value is not needed yet, but for a row in an archive this call has already opened
    // that archive, even if the preload then supplies the data.
    FILELOC_buildpath(path, id);
    if (path.empty())
        return nullptr;
    if (void* data = frompreload(path.c_str(), flags, size))
        return data;
    for (;;) {
        // Built again each round, since after the prompt an archive that failed to open before may
        // now open. The observer gets the "archive|member" form, while the load uses the bare
        // name.
        const bool member = FILELOC_buildpath(path, id);
        const std::string opened = member ? g.tablearchive + "|" + path : path;
        if (void* data = loadquiet(path.c_str(), flags, size, false)) {
            note(opened, true);
            return data;
        }
        if (!prompt(path)) {
            note(opened, false);
            return nullptr;
        }
    }
}

void* FILELOC_load(const char* name, std::uint32_t flags, std::uint32_t* size) {
    return loadbyname(name, flags, size, false, true);
}

void* FILELOC_loadnoprompt(const char* name, std::uint32_t flags, std::uint32_t* size) {
    return loadbyname(name, flags, size, false, false);
}

void* FILELOC_loadpack(const char* name, std::uint32_t flags, std::uint32_t* size) {
    return loadbyname(name, flags, size, true, true);
}

void* FILELOC_loadpacknoprompt(const char* name, std::uint32_t flags, std::uint32_t* size) {
    return loadbyname(name, flags, size, true, false);
}

std::uint32_t FILELOC_loadat(const char* name, void* buffer, std::int32_t largest) {
    std::string resolved;
    FILELOC_resolvepath(resolved, name);
    const std::uint32_t read = FILE_loadat(resolved.c_str(), buffer, largest);
    // Reading zero bytes is reported as not found.
    note(resolved, read != 0);
    return read;
}

void* FILELOC_loadbigheader(const char* name, std::uint32_t flags, std::uint32_t* size) {
    std::string resolved;
    FILELOC_resolvepath(resolved, name);
    void* header = FILE_loadbigheaderquiet(resolved.c_str(), flags, size);
    note(resolved, header != nullptr);
    return header;
}

void* FILELOC_loadmember(const char* member, const char* archive, std::uint32_t flags,
                         std::uint32_t* size) {
    if (!member || !archive)
        return nullptr;
    // A matching preload settles the outcome: if the member is not in it, null is returned and the
    // archive on disk is not tried.
    if (g.preload && samearchive(g.preloadname, archive)) {
        void* data = copymember(g.preload, g.preloadsize, member, flags, 4, size);
        note(g.preloadname + "|" + member, data != nullptr);
        return data;
    }
    std::uint32_t imagesize = 0;
    void* image = FILELOC_loadpacknoprompt(archive, 0x500, &imagesize);
    if (!image)
        return nullptr;
    void* data = copymember(image, imagesize, member, flags, 4, size);
    // The image can go at once because copymember returned a separate block, which the caller now
    // owns. Four zero bytes follow the data but are not counted in the size.
    MEM_freebuffer(image);
    note(std::string(archive) + "|" + member, data != nullptr);
    return data;
}

void* FILELOC_copymember(const void* image, std::uint32_t imagesize, const char* member,
                         std::uint32_t flags, std::uint32_t* size) {
    if (!image || !member)
        return nullptr;
    return copymember(image, imagesize, member, flags, 4, size);
}

bool FILELOC_openbigfile(const char* name, std::uint32_t flags, int priority,
                         std::int32_t* handle) {
    std::string resolved;
    FILELOC_resolvepath(resolved, name);
    const bool opened = FILE_openbigfile(resolved.c_str(), flags, priority, handle);
    note(resolved, opened);
    return opened;
}

// For handles from FILELOC_openbigfile. The table archive has its own handle, which
// closetablearchive closes.
bool FILELOC_closeviv(std::int32_t handle, int priority) {
    return FILE_closebigfile(handle, priority);
}

// Closes the current table archive first, so a failed open, or a null name, leaves none open. The
// returned pointer belongs to the module and holds until the table archive next changes.
const char* FILELOC_openviv(const char* name) {
    closetablearchive();
    if (!name)
        return nullptr;
    std::string path = name;
    const std::size_t slash = path.find_last_of("/\\");
    // The search for a dot starts at the last separator, so dots in folder names do not count:
    // "a.b/teams" becomes "a.b/teams.viv".
    if (path.find('.', slash == std::string::npos ? 0 : slash) == std::string::npos)
        path += ".viv";
    std::int32_t handle = 0;
    const bool opened = FILE_openbigfile(path.c_str(), HEAP_TOP, FILE_DEFAULTPRIORITY, &handle);
    note(path, opened);
    if (!opened)
        return nullptr;
    g.tablearchive = path;
    g.tablehandle = handle;
    g.tableopen = true;
    return g.tablearchive.c_str();
}

void FILELOC_selecttablearchive(const char* name) {
    if (!name) {
        closetablearchive();
        return;
    }
    for (int id = 0; id < FILELOC_FILEROWS; ++id) {
        if (strcasecmp(FILELOC_files[id].name, name) == 0) {
            std::string out;
            // Called for its side effect of opening the archive that holds this row; the path is
            // dropped. A row that is a plain disk file leaves the current archive as it was.
            FILELOC_buildpath(out, id);
            return;
        }
    }
}

bool FILELOC_exists(const char* path) {
    return path && existsdirect(path, nullptr);
}

std::uint32_t FILELOC_existsresolved(const char* name) {
    std::string resolved;
    FILELOC_resolvepath(resolved, name);
    std::uint32_t size = 0;
    // An existing but empty file also gives 0, the same as a missing one.
    return existsdirect(resolved.c_str(), &size) ? size : 0;
}

// Returns false with out holding the name unchanged when nothing was found, so callers can still
// try it as given. An absolute name returns true without being looked for.
bool FILELOC_resolvepath(std::string& out, const char* name) {
    out = name ? name : "";
    if (!name || !*name)
        return false;
    if (isabsolute(name))
        return true;
    const char* bar = std::strchr(name, '|');
    // Only the part before the bar is tested on disk. For "misc/a.viv|b" that is the first 10
    // characters; "|b" is put back on success, and whether the member exists is not checked.
    const std::size_t archive = bar ? std::size_t(bar - name) : std::strlen(name);
    if (archive == 0)
        return false; // "|member": a member of any open big file
    // The candidates reuse one buffer: a load by name resolves every name it
    // is asked for, most of them missing.
    thread_local std::string candidate;
    // The install root wins over the disc root. as_const gives both pointers the same type, which
    // the braced list needs to compile.
    for (const std::string* root : {&std::as_const(g.installroot), &discroot()}) {
        candidate.assign(*root).append(name, archive);
        if (existsdirect(candidate.c_str(), nullptr)) {
            out = candidate;
            out.append(bar ? bar : "");
            return true;
        }
    }
    return false;
}

bool FILELOC_resolvefolderfile(std::string& out, int archiverow) {
    if (archiverow < FILELOC_FIRSTARCHIVE || archiverow >= FILELOC_FOLDERROWS) {
        out.clear();
        return false;
    }
    const FileLocFolder& a = FILELOC_folders[archiverow];
    const std::string name = std::string(FILELOC_folders[a.kind].name) + "/" + a.name;
    return FILELOC_resolvepath(out, name.c_str());
}

void FILELOC_addpreload(const char* archive) {
    // Emptying the slot first keeps the new archive from being looked up inside the old one, and
    // leaves the slot empty if the load fails.
    FILELOC_purgepreload();
    if (!archive)
        return;
    std::uint32_t size = 0;
    g.preload = FILELOC_loadpack(archive, 0x500, &size);
    if (g.preload) {
        g.preloadsize = size;
        // Kept as the caller wrote it, not resolved, since FILELOC_loadmember compares it with
        // archive names given the same way.
        g.preloadname = archive;
    }
}

void FILELOC_purgepreload() {
    if (g.preload)
        MEM_freebuffer(g.preload);
    g.preload = nullptr;
    g.preloadsize = 0;
    g.preloadname = NOPRELOAD;
}

const char* FILELOC_preloadname() {
    return g.preloadname.c_str();
}

void FILELOC_fixname(char* text) {
    if (!text)
        return;
    // Languages 0 to 4 all get the English letters; with any other value the text keeps its dollar
    // signs.
    const int language = WORDAPI_getlanguage();
    if (language < 0 || language > 4)
        return;
    // Three bytes replace three without a terminator, so the rest survives: "menu$$$.viv" becomes
    // "menuENG.viv". Without such a run the first single dollar is replaced, so "a$.viv" becomes
    // "aE.viv".
    if (char* run = std::strstr(text, "$$$")) {
        std::memcpy(run, "ENG", 3);
        return;
    }
    if (char* one = std::strchr(text, '$'))
        *one = 'E';
}

void FILELOC_makeuserfolders() {
    const std::string& root = g.userroot;
    if (root.empty())
        return;
    sys::make_directory(root.c_str());
    // Parents are listed before their children, as "USER" must exist before "USER/ditties", and
    // that before the situation folders made below.
    for (const char* sub : {"USER", "DB", "ZQSO", "USER/menu tunes", "USER/ditties"})
        sys::make_directory((root + sub).c_str());
    for (const char* name : DITTYFOLDERS)
        sys::make_directory((root + "USER/ditties/" + name).c_str());
}
