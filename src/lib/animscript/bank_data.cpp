/*
 * Checks an animation bank image, converts its header to little-endian where needed, and builds
 * lookup tables that point into it. The CAnimBankData constructor runs HeaderWalk over the whole
 * image before Load, and the readers depend on that, as they do no bounds checks of their own.
 * Load picks one of two managers: in kind 0 the scripts lie inside the image, in kind 1 they are
 * fetched by id through callbacks and reference counted. The image is neither copied nor freed
 * here, so it must outlive the bank. One map shared by all banks leads from an on-demand script
 * back to its bank and entry.
 */
#include "lib/animscript/bank_data.h"

#include "lib/platform/core/lebytes.h"
#include "lib/zqgl/hooks.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

using namespace animscript;

namespace {

// The bindings of on-demand script images (their reserved words at 64 and
// 68 in the original layout), kept beside the images.
struct Binding {
    CAnimBankData* bank;
    ANIMSCRIPTDATA* entry;
};

// The key is the image address, so an image has one binding at a time: a later CreateEntry with
// the same address replaces the earlier one.
std::unordered_map<const ANIMSCRIPT_HEADER*, Binding>& Bindings() {
    static std::unordered_map<const ANIMSCRIPT_HEADER*, Binding> bindings;
    return bindings;
}

// Answers the current position and moves on, wrapping at the end: with count 3 and next 2 it
// answers 2 and leaves 0. An empty category gives -1 before the modulo, which would otherwise
// divide by zero.
int Rotate(std::int32_t& next, std::uint32_t count) {
    if (count == 0)
        return -1;
    const int index = next;
    next = static_cast<std::int32_t>((static_cast<std::uint32_t>(next) + 1) % count);
    return index;
}

// Pads with zeros to eight digits, so 42 becomes "00000042". The buffer must hold 12 bytes, enough
// for the longest 32-bit value with its sign and terminator.
void NameOf(std::int32_t id, char* buffer) {
    std::snprintf(buffer, 12, "%.8d", static_cast<int>(id));
}

} // namespace

// Only CreateEntry adds bindings, so scripts stored inside a kind 0 image answer null.
CAnimBankData* ANIMSCRIPT_BankOf(const ANIMSCRIPT_HEADER* script) {
    const auto it = Bindings().find(script);
    return it == Bindings().end() ? nullptr : it->second.bank;
}

// ---- kind 0 ---------------------------------------------------------------

bool CBankFileScriptDataManager::Read(std::uint8_t*& cursor, bool) {
    // The image was checked and its header converted: a first walk counts
    // the scripts, the second fills the tables.
    const std::uint32_t cats = LE_load32(cursor);
    // The conversion swaps header words and counts only. Each script keeps its own byte order, so
    // its size is read according to its own flag, both here and in the second walk.
    std::uint8_t* p = cursor + 4;
    std::size_t total = 0;
    for (std::uint32_t c = 0; c < cats; ++c) {
        const std::uint32_t n = LE_load32(p);
        p += 4;
        for (std::uint32_t i = 0; i < n; ++i)
            p += Read32(p + kScriptSize, Reversed(p + kScriptFlag));
        total += n;
    }
    if (!cats_.Allocate("CBankFileScriptDataManager::ANIMCATINFO", cats) ||
        !scripts_.Allocate("CBankFileScriptDataManager::ANIMSCRIPT_HEADER*", total)) {
        // Both tables are dropped together, or the category table would report scripts that have
        // no pointers.
        cats_.Reset();
        scripts_.Reset();
        return false;
    }
    p = cursor + 4;
    std::uint32_t first = 0;
    for (std::uint32_t c = 0; c < cats; ++c) {
        const std::uint32_t n = LE_load32(p);
        p += 4;
        // Holds the count, a random starting point for the rotation, and the offset into the flat
        // script table. Counts of 3 and 2 give offsets 0 and 3.
        cats_[c] = {n, ANIMSCRIPT_RandomBelow(n), first};
        for (std::uint32_t i = 0; i < n; ++i) {
            scripts_[first + i] = AsScript(p);
            p += Read32(p + kScriptSize, Reversed(p + kScriptFlag));
        }
        first += n;
    }
    // The cursor now stands just past the last script, where Load goes on to read the global
    // entity count.
    cursor = p;
    return true;
}

int CBankFileScriptDataManager::AnimCategoryCount() const {
    return static_cast<int>(cats_.size());
}
// A bad category gives -1, which callers can tell from an empty one at 0.
int CBankFileScriptDataManager::AnimScriptCount(int cat) const {
    if (cat < 0 || static_cast<std::size_t>(cat) >= cats_.size())
        return -1;
    return static_cast<int>(cats_[cat].count);
}
ANIMSCRIPT_HEADER* CBankFileScriptDataManager::AnimScript(int cat, int i) {
    // A bad category counts as -1, so the first test already refuses it for every i that the
    // second lets through.
    if (AnimScriptCount(cat) <= i || i < 0)
        return nullptr;
    return scripts_[cats_[cat].first + i];
}
int CBankFileScriptDataManager::NextAnimScriptIndex(int cat) {
    if (AnimScriptCount(cat) < 0)
        return -1;
    return Rotate(cats_[cat].next, cats_[cat].count);
}
ANIMSCRIPT_HEADER* CBankFileScriptDataManager::NextAnimScript(int cat) {
    // For an empty or bad category the index is -1, which AnimScript turns into null.
    return AnimScript(cat, NextAnimScriptIndex(cat));
}
int CBankFileScriptDataManager::IndexOfAnimScript(int cat, const ANIMSCRIPT_HEADER* script) {
    const int n = AnimScriptCount(cat);
    for (int i = 0; i < n; ++i)
        if (scripts_[cats_[cat].first + i] == script)
            return i;
    return -1;
}
// These scripts live as long as the image, so nothing is counted; this and Release only answer
// whether a script was given.
bool CBankFileScriptDataManager::AddReference(ANIMSCRIPT_HEADER* script) {
    return script != nullptr;
}
bool CBankFileScriptDataManager::Release(ANIMSCRIPT_HEADER* script, bool) {
    return script != nullptr;
}
// Kind 0 has no flat ids, so this and the id, name and count queries below give fixed answers: no
// position, id -1, an empty name and a count of -1.
bool CBankFileScriptDataManager::FlatIndexToCategory(int, int* cat, int* i) const {
    *cat = -1;
    *i = -1;
    return false;
}
int CBankFileScriptDataManager::ScriptId(int, int) const {
    return -1;
}
int CBankFileScriptDataManager::ScriptName(int, int, char* buffer) const {
    buffer[0] = 0;
    return 0;
}
int CBankFileScriptDataManager::RefCount(const ANIMSCRIPT_HEADER*) const {
    return -1;
}
int CBankFileScriptDataManager::RefCountByName(const char*) const {
    return -1;
}
int CBankFileScriptDataManager::RefCount(int, int) const {
    return -1;
}

// ---- kind 1 ---------------------------------------------------------------

CMultiAnimBankData::CMultiAnimBankData(CAnimBankData* bank) : bank_(bank) {}

// head refers to the bucket itself, and FreeEntry unlinks the entry from that bucket, which is
// what moves the loop on. Entries go even if references are still held, so script pointers from
// this bank must not be used afterwards.
CMultiAnimBankData::~CMultiAnimBankData() {
    for (ANIMSCRIPTDATA*& head : buckets_)
        while (head != nullptr)
            FreeEntry(head, true);
}

// A kind 1 image lists only counts. Scripts get flat ids that run on across the categories: with
// counts 3 and 2, script 1 of category 1 has id 4.
bool CMultiAnimBankData::Read(std::uint8_t*& cursor, bool) {
    const std::uint32_t cats = LE_load32(cursor);
    if (!cats_.Allocate("CBankFileScriptDataManager::ANIMCATINFO", cats))
        return false;
    std::uint8_t* p = cursor + 4;
    std::uint32_t first = 0;
    for (std::uint32_t c = 0; c < cats; ++c) {
        const std::uint32_t n = LE_load32(p);
        p += 4;
        cats_[c] = {n, ANIMSCRIPT_RandomBelow(n), first};
        first += n;
    }
    // The cast fits because HeaderWalk refuses a total above INT32_MAX.
    total_ = static_cast<std::int32_t>(first);
    cursor = p;
    return true;
}

// FreeEntry uses the unload callback in force when an entry is freed, not the one set when it was
// loaded.
void CMultiAnimBankData::SetCallbacks(ANIMSCRIPT_LoadFn load, ANIMSCRIPT_UnloadFn unload) {
    load_ = std::move(load);
    unload_ = std::move(unload);
}

int CMultiAnimBankData::Bucket(std::int32_t id) {
    // 32-bit signed arithmetic with arithmetic shifts; the additions wrap.
    auto add = [](std::int32_t a, std::int32_t b) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) +
                                         static_cast<std::uint32_t>(b));
    };
    auto shl = [](std::int32_t a, int n) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) << n);
    };
    // The shifts and xors spread the id over the low seven bits, and the mask gives 0 to 127 even
    // when h is negative. Id 0 becomes -1, then 0, then -1 and 0 again, so bucket 0; id 1 lands in
    // bucket 17.
    std::int32_t h = add(id, ~shl(id, 15));
    h ^= h >> 10;
    h = add(h, shl(h, 3));
    h ^= h >> 6;
    h = add(h, ~shl(h, 11));
    h ^= h >> 16;
    return h & 127;
}

// Refusing negative ids lets callers pass on the -1 of ScriptId unchecked.
ANIMSCRIPTDATA* CMultiAnimBankData::Find(std::int32_t id) const {
    if (id < 0)
        return nullptr;
    for (ANIMSCRIPTDATA* e = buckets_[Bucket(id)]; e != nullptr; e = e->next)
        if (e->id == id)
            return e;
    return nullptr;
}

ANIMSCRIPTDATA* CMultiAnimBankData::CreateEntry(std::int32_t id, ANIMSCRIPT_IMAGE image,
                                                bool byCallback, std::uintptr_t callerValue) {
    // The purge must come before the new entry is linked: that entry starts with no references and
    // would be freed at once.
    if (purgePending_)
        Purge(); // the pending byte stays set: every later creation purges too
    void* memory = ANIMSCRIPT_Alloc("CMultiAnimBankData::ANIMSCRIPTDATA", sizeof(ANIMSCRIPTDATA),
                                    alignof(ANIMSCRIPTDATA));
    // Ownership of the image has not passed on yet, so on null the caller still has to dispose of
    // it.
    if (memory == nullptr)
        return nullptr;
    auto* e = new (memory)
        ANIMSCRIPTDATA{id, std::uint8_t(byCallback ? 1 : 0), 0, image, callerValue, nullptr};
    // Ties the script pointer that callers receive to this entry, which is how AddReference and
    // Release find it again.
    Bindings()[AsScript(image.data)] = {bank_, e};
    ANIMSCRIPTDATA*& head = buckets_[Bucket(id)];
    e->next = head;
    head = e;
    return e;
}

// Unlinks the entry and drops its binding before the unload callback runs, so neither lookup can
// reach an image that is being given back.
void CMultiAnimBankData::FreeEntry(ANIMSCRIPTDATA* entry, bool unload) {
    for (ANIMSCRIPTDATA** link = &buckets_[Bucket(entry->id)]; *link != nullptr;
         link = &(*link)->next) {
        if (*link == entry) {
            *link = entry->next;
            break;
        }
    }
    const auto it = Bindings().find(AsScript(entry->image.data));
    // If the same image was added again under another id, the binding belongs to that newer entry
    // and has to stay.
    if (it != Bindings().end() && it->second.entry == entry)
        Bindings().erase(it);
    // Only images that came from the load callback go back through unload; those given to
    // AddScript remain the caller's.
    if (unload && entry->loadedByCallback && unload_) {
        char name[12];
        NameOf(entry->id, name);
        unload_(name, entry->image);
    }
    entry->~ANIMSCRIPTDATA();
    ANIMSCRIPT_Free(entry);
}

void CMultiAnimBankData::Purge() {
    for (ANIMSCRIPTDATA* head : buckets_) {
        for (ANIMSCRIPTDATA* e = head; e != nullptr;) {
            // next is read first because FreeEntry destroys e.
            ANIMSCRIPTDATA* next = e->next;
            if (e->refs == 0)
                FreeEntry(e, true);
            e = next;
        }
    }
}

int CMultiAnimBankData::AnimCategoryCount() const {
    return static_cast<int>(cats_.size());
}
int CMultiAnimBankData::AnimScriptCount(int cat) const {
    if (cat < 0 || static_cast<std::size_t>(cat) >= cats_.size())
        return -1;
    return static_cast<int>(cats_[cat].count);
}
int CMultiAnimBankData::ScriptId(int cat, int i) const {
    if (i < 0 || AnimScriptCount(cat) <= i)
        return -1;
    return static_cast<int>(cats_[cat].first) + i;
}
// The buffer must hold 12 bytes, as NameOf requires, and is left untouched when the position is
// bad.
int CMultiAnimBankData::ScriptName(int cat, int i, char* buffer) const {
    const int id = ScriptId(cat, i);
    if (id < 0)
        return -1;
    NameOf(id, buffer);
    return 8;
}

// Finds the script or loads it on first use, and adds one reference for each successful call, so
// each needs its own Release. An entry that dropped to zero but has not been purged is simply
// taken up again without a new load.
ANIMSCRIPT_HEADER* CMultiAnimBankData::AnimScript(int cat, int i) {
    const int id = ScriptId(cat, i);
    if (id < 0)
        return nullptr;
    ANIMSCRIPTDATA* e = Find(id);
    if (e == nullptr && load_) {
        char name[12];
        NameOf(id, name);
        const ANIMSCRIPT_IMAGE image = load_(name);
        // A null image means the load failed, so there is nothing to hand back to unload.
        if (image.data == nullptr)
            return nullptr;
        const char* why = "";
        // Loaded images are checked before any entry exists; a refused one goes straight back
        // through the unload callback.
        if (CheckScript(image.data, image.size, &why) == 0) {
            ZQGL::Printf(0, "CMultiAnimBankData::AnimScript - script \"%s\" refused: %s\n", name,
                         why);
            if (unload_)
                unload_(name, image);
            return nullptr;
        }
        e = CreateEntry(id, image, true, 0);
        if (e == nullptr) {
            if (unload_)
                unload_(name, image);
            return nullptr;
        }
    }
    if (e == nullptr)
        return nullptr;
    // CreateEntry leaves the count at 0, so this gives a fresh entry its first reference.
    ++e->refs;
    return AsScript(e->image.data);
}

int CMultiAnimBankData::NextAnimScriptIndex(int cat) {
    if (AnimScriptCount(cat) < 0)
        return -1;
    return Rotate(cats_[cat].next, cats_[cat].count);
}
ANIMSCRIPT_HEADER* CMultiAnimBankData::NextAnimScript(int cat) {
    return AnimScript(cat, NextAnimScriptIndex(cat));
}

// Works from the entry's flat id instead of comparing pointers, so a script of this bank that lies
// in another category gives -1.
int CMultiAnimBankData::IndexOfAnimScript(int cat, const ANIMSCRIPT_HEADER* script) {
    const ANIMSCRIPTDATA* e = EntryOf(script);
    int c = -1, i = -1;
    if (e == nullptr || !FlatIndexToCategory(e->id, &c, &i) || c != cat)
        return -1;
    return i;
}

ANIMSCRIPTDATA* CMultiAnimBankData::EntryOf(const ANIMSCRIPT_HEADER* script) const {
    const auto it = Bindings().find(script);
    // The map is shared between banks, so the bank is compared too; this keeps AddReference and
    // Release from touching another bank's entry.
    if (it == Bindings().end() || it->second.bank != bank_)
        return nullptr;
    return it->second.entry;
}

bool CMultiAnimBankData::AddReference(ANIMSCRIPT_HEADER* script) {
    ANIMSCRIPTDATA* e = EntryOf(script);
    if (e == nullptr)
        return false;
    ++e->refs;
    return true;
}

// A script with no references is refused, so the count cannot fall below zero. With unloadNow the
// last release frees the entry, and the script pointer must not be used again. Without it the
// entry stays findable until the next CreateEntry purges it.
bool CMultiAnimBankData::Release(ANIMSCRIPT_HEADER* script, bool unloadNow) {
    ANIMSCRIPTDATA* e = EntryOf(script);
    if (e == nullptr || e->refs == 0)
        return false;
    if (--e->refs == 0) {
        if (unloadNow)
            FreeEntry(e, true);
        else
            purgePending_ = 1;
    }
    return true;
}

bool CMultiAnimBankData::FlatIndexToCategory(int flat, int* cat, int* i) const {
    *cat = -1;
    *i = -1;
    if (flat < 0 || flat >= total_)
        return false;
    for (std::size_t c = 0; c < cats_.size(); ++c) {
        // Takes the first category that ends beyond flat. Empty ones are passed over because their
        // end equals their start: with counts 3, 0 and 2, flat 3 belongs to category 2, index 0.
        if (static_cast<std::uint32_t>(flat) < cats_[c].first + cats_[c].count) {
            *cat = static_cast<int>(c);
            *i = flat - static_cast<int>(cats_[c].first);
            return true;
        }
    }
    return false;
}

int CMultiAnimBankData::RefCount(const ANIMSCRIPT_HEADER* script) const {
    const ANIMSCRIPTDATA* e = EntryOf(script);
    return e == nullptr ? 0 : e->refs;
}
int CMultiAnimBankData::RefCountByName(const char* name) const {
    if (name == nullptr)
        return 0;
    char* end = nullptr;
    // Base 10 is given outright so that the leading zeros of names such as "00000042" are not read
    // as octal. Text with trailing characters, or a number outside the int range, counts as no
    // references.
    const long id = std::strtol(name, &end, 10);
    if (end == name || *end != 0 || id < 0 || id > INT_MAX)
        return 0;
    const ANIMSCRIPTDATA* e = Find(static_cast<std::int32_t>(id));
    return e == nullptr ? 0 : e->refs;
}
int CMultiAnimBankData::RefCount(int cat, int i) const {
    const ANIMSCRIPTDATA* e = Find(ScriptId(cat, i));
    return e == nullptr ? 0 : e->refs;
}

// Registers an image the caller supplies, under an id that must lie within the bank and not be in
// use. The entry starts with one reference, held by the caller and given up through RemoveEntry or
// Release. On null the image stays with the caller.
ANIMSCRIPTDATA* CMultiAnimBankData::AddScript(int id, ANIMSCRIPT_IMAGE image,
                                              std::uintptr_t callerValue) {
    if (id < 0 || id >= total_ || image.data == nullptr || Find(id) != nullptr)
        return nullptr;
    const char* why = "";
    if (CheckScript(image.data, image.size, &why) == 0) {
        ZQGL::Printf(0, "CMultiAnimBankData::AddScript - script %d refused: %s\n", id, why);
        return nullptr;
    }
    ANIMSCRIPTDATA* e = CreateEntry(id, image, false, callerValue);
    if (e != nullptr)
        e->refs = 1;
    return e;
}

// Drops one reference and frees the entry only when none remain, so a script that others still
// hold survives. Unlike a plain Release, it does not wait for a purge.
void CMultiAnimBankData::RemoveEntry(ANIMSCRIPTDATA* entry) {
    if (entry == nullptr)
        return;
    if (entry->refs > 0)
        --entry->refs;
    if (entry->refs == 0)
        FreeEntry(entry, true);
}

std::uintptr_t CMultiAnimBankData::CallerValue(const ANIMSCRIPTDATA* entry) {
    return entry == nullptr ? 0 : entry->callerValue;
}
std::uintptr_t CMultiAnimBankData::SwapCallerValue(ANIMSCRIPTDATA* entry, std::uintptr_t value) {
    if (entry == nullptr)
        return 0;
    const std::uintptr_t old = entry->callerValue;
    entry->callerValue = value;
    return old;
}
// Also true for ids outside the bank, since Find has no entry for them.
bool CMultiAnimBankData::IsUnloaded(int flat) const {
    return Find(flat) == nullptr;
}

// ---- the bank ---------------------------------------------------------------

namespace {

// The header walk, shared by the check and the conversion: visits every
// header word and category count (offsets into the image) and every record
// with the room it has. Answers false with a reason when something does not
// fit.
struct HeaderWalk {
    const std::uint8_t* image;
    std::size_t size;
    bool rev;
    // Offsets of the words to swap later. They are gathered during the walk so that a bank refused
    // halfway has not been modified.
    std::vector<std::size_t> words; // header words and counts met
    const char* why = "";

    bool Word(std::size_t at, std::uint32_t& value) {
        // at > size is tested first because size - at is unsigned and would wrap to a huge value.
        if (at > size || size - at < 4) {
            why = "header past the end of the image";
            return false;
        }
        value = Read32(image + at, rev);
        words.push_back(at);
        return true;
    }

    bool Run() {
        std::uint32_t version = 0, kind = 0, cats = 0;
        std::size_t at = 4;
        if (!Word(at, version))
            return false;
        if (version != kBankVersion) {
            why = "version is not 110";
            return false;
        }
        if (!Word(8, kind) || !Word(12, cats))
            return false;
        at = 16;
        // Each category needs at least its 4-byte count, so 20 bytes left allow at most 5.
        // Dividing the room avoids the overflow that multiplying cats by 4 could cause.
        if (cats > (size - at) / 4) {
            why = "animation-category count past the image";
            return false;
        }
        std::uint64_t total = 0;
        for (std::uint32_t c = 0; c < cats; ++c) {
            std::uint32_t n = 0;
            if (!Word(at, n))
                return false;
            at += 4;
            total += n;
            // The sum is 64-bit and tested after each addition, so it cannot wrap before it is
            // refused. Flat ids and total_ are signed 32-bit, hence this limit.
            if (total > INT32_MAX) {
                why = "too many animation scripts";
                return false;
            }
            // On-demand banks hold only the counts; the next count follows directly.
            if (kind != 0)
                continue;
            // Turns down an impossible count early, judged by the smallest size a script can have;
            // the loop then checks each script for its real size.
            if (n > (size - at) / kScriptHead) {
                why = "script count past the image";
                return false;
            }
            for (std::uint32_t i = 0; i < n; ++i) {
                const std::size_t s = CheckScript(image + at, size - at, &why);
                if (s == 0)
                    return false;
                at += s;
            }
        }
        std::uint32_t global = 0, dirCats = 0;
        if (!Word(at, global) || !Word(at + 4, dirCats))
            return false;
        at += 8;
        // Every directed category takes at least a count word and a category head, which bounds
        // the number that can fit.
        if (global > INT32_MAX || dirCats > (size - at) / (4 + kCategoryHead)) {
            why = "directed-category count past the image";
            return false;
        }
        for (std::uint32_t c = 0; c < dirCats; ++c) {
            std::uint32_t n = 0;
            if (!Word(at, n))
                return false;
            at += 4;
            const std::uint8_t* category = image + at;
            // The category is checked before its scripts because CheckDirScript takes it as an
            // input.
            const std::size_t cs = CheckCategory(category, size - at, &why);
            if (cs == 0)
                return false;
            at += cs;
            if (n > (size - at) / kDirScriptHead) {
                why = "directed-script count past the image";
                return false;
            }
            for (std::uint32_t i = 0; i < n; ++i) {
                const std::size_t ds = CheckDirScript(image + at, size - at, category, &why);
                if (ds == 0)
                    return false;
                at += ds;
            }
        }
        return true;
    }
};

} // namespace

CAnimBankData::CAnimBankData(std::uint8_t* image, std::size_t size) : image_(image) {
    // Eight bytes cover the byte-order word and the version, the two words read before the walk
    // begins.
    if (image == nullptr || size < 8) {
        ZQGL::Printf(0, "CAnimBankData::CAnimBankData - bank refused: too short for its header\n");
        return;
    }
    // A first word of zero marks a header in reversed byte order; zero reads the same either way
    // round.
    HeaderWalk walk{image, size, LE_load32(image) == 0, {}};
    version_ = Read32(image + 4, walk.rev);
    if (!walk.Run()) {
        ZQGL::Printf(0, "CAnimBankData::CAnimBankData - bank refused: %s\n", walk.why);
        return;
    }
    // Only a bank that checked out whole is converted, so a refused image is
    // left as it came.
    if (walk.rev) {
        for (std::size_t at : walk.words)
            LE_store32(image + at, Swap32(LE_load32(image + at)));
        // Marks the header as converted, so a second bank made from the same image does not swap
        // it back.
        LE_store32(image, 1);
    }
    Load();
}

// Runs only on an image that HeaderWalk accepted and whose header is now little-endian. The
// manager consumes its part first and moves the cursor on, and the directed part is read from
// there.
void CAnimBankData::Load() {
    // Any kind other than 0 is treated as on demand, as in HeaderWalk.
    kind_ = LE_load32(image_ + 8) == 0 ? 0 : 1;
    std::uint8_t* cursor = image_ + 12;
    void* memory = ANIMSCRIPT_Alloc("CAnimBankData::Constructor",
                                    kind_ == 0 ? sizeof(CBankFileScriptDataManager)
                                               : sizeof(CMultiAnimBankData),
                                    alignof(CMultiAnimBankData));
    if (memory == nullptr)
        return;
    bool read;
    if (kind_ == 0) {
        auto* m = new (memory) CBankFileScriptDataManager();
        data_ = m;
        read = m->Read(cursor, false);
    } else {
        auto* m = new (memory) CMultiAnimBankData(this);
        data_ = m;
        read = m->Read(cursor, false);
    }
    if (!read) {
        // The object was built by placement new in ANIMSCRIPT_Alloc memory, so it needs an
        // explicit destructor call and ANIMSCRIPT_Free, not delete.
        data_->~CAnimScriptDataManager();
        ANIMSCRIPT_Free(data_);
        data_ = nullptr;
        return;
    }
    globalCount_ = static_cast<std::int32_t>(LE_load32(cursor));
    const std::uint32_t dirCats = LE_load32(cursor + 4);
    cursor += 8;
    std::uint8_t* p = cursor;
    std::size_t total = 0;
    for (std::uint32_t c = 0; c < dirCats; ++c) {
        const std::uint32_t n = LE_load32(p);
        p += 4;
        // Category and directed-script records both begin with a 16-bit size and carry a
        // byte-order flag at byte 2, so one expression steps over either.
        p += Read16(p, Reversed(p + 2));
        for (std::uint32_t i = 0; i < n; ++i)
            p += Read16(p, Reversed(p + 2));
        total += n;
    }
    if (!dirCats_.Allocate("CBankFileScriptDataManager::DIRCATINFO", dirCats) ||
        !dirScripts_.Allocate("CBankFileScriptDataManager::DSCRIPT_HEADER*)", total)) {
        dirCats_.Reset();
        dirScripts_.Reset();
        return;
    }
    // Set only once both tables exist, because the directed lookups check their category against
    // this count alone.
    dirCount_ = static_cast<std::int32_t>(dirCats);
    p = cursor;
    std::uint32_t first = 0;
    for (std::uint32_t c = 0; c < dirCats; ++c) {
        const std::uint32_t n = LE_load32(p);
        p += 4;
        std::uint8_t* category = p;
        p += Read16(p, Reversed(p + 2));
        dirCats_[c] = {n, ANIMSCRIPT_RandomBelow(n), category, first};
        for (std::uint32_t i = 0; i < n; ++i) {
            DSCRIPT_HEADER* d = AsDirScript(p);
            dirScripts_[first + i] = d;
            // The reverse lookup that lets CategoryOf answer without a search through the tables.
            dirCategoryOf_[d] = static_cast<int>(c);
            p += Read16(p, Reversed(p + 2));
        }
        first += n;
    }
}

// Destroying a kind 1 manager also frees its entries, which may call the unload callback, so
// whatever that callback uses must still be alive.
CAnimBankData::~CAnimBankData() {
    if (data_ != nullptr) {
        data_->~CAnimScriptDataManager();
        ANIMSCRIPT_Free(data_);
    }
}

// A kind 0 bank, or one without a manager, fails the cast and ignores the callbacks.
void CAnimBankData::SetCallbacks(ANIMSCRIPT_LoadFn load, ANIMSCRIPT_UnloadFn unload) {
    if (auto* multi = dynamic_cast<CMultiAnimBankData*>(data_))
        multi->SetCallbacks(std::move(load), std::move(unload));
}

int CAnimBankData::DirCategoryCount() const {
    return dirCount_;
}
std::uint8_t* CAnimBankData::DirCategory(int cat) const {
    if (cat < 0 || cat >= dirCount_)
        return nullptr;
    return dirCats_[cat].category;
}
// A bad category counts as 0 here, not -1 as in AnimScriptCount, so loops and the range check in
// DirScriptAt need no special case.
int CAnimBankData::DirScriptCount(int cat) const {
    if (cat < 0 || cat >= dirCount_)
        return 0;
    return static_cast<int>(dirCats_[cat].count);
}
DSCRIPT_HEADER* CAnimBankData::DirScriptAt(int cat, int i) const {
    if (i < 0 || i >= DirScriptCount(cat))
        return nullptr;
    return dirScripts_[dirCats_[cat].first + i];
}
int CAnimBankData::NextDirScriptIndex(int cat) {
    if (cat < 0 || cat >= dirCount_)
        return -1;
    return Rotate(dirCats_[cat].next, dirCats_[cat].count);
}
// An empty or bad category gives index -1, which DirScriptAt answers with null.
DSCRIPT_HEADER* CAnimBankData::NextDirScript(int cat) {
    return DirScriptAt(cat, NextDirScriptIndex(cat));
}
int CAnimBankData::IndexOfDirScript(int cat, const DSCRIPT_HEADER* script) const {
    for (int i = 0, n = DirScriptCount(cat); i < n; ++i)
        if (dirScripts_[dirCats_[cat].first + i] == script)
            return i;
    return -1;
}
// From here on the script queries pass to the manager. Without one, because its memory or tables
// could not be had, they answer -1, null or false.
int CAnimBankData::AnimCategoryCount() const {
    return data_ == nullptr ? -1 : data_->AnimCategoryCount();
}
int CAnimBankData::AnimScriptCount(int cat) const {
    return data_ == nullptr ? -1 : data_->AnimScriptCount(cat);
}
ANIMSCRIPT_HEADER* CAnimBankData::AnimScript(int cat, int i) {
    return data_ == nullptr ? nullptr : data_->AnimScript(cat, i);
}
int CAnimBankData::NextAnimScriptIndex(int cat) {
    return data_ == nullptr ? -1 : data_->NextAnimScriptIndex(cat);
}
ANIMSCRIPT_HEADER* CAnimBankData::NextAnimScript(int cat) {
    return data_ == nullptr ? nullptr : data_->NextAnimScript(cat);
}
int CAnimBankData::IndexOfAnimScript(int cat, const ANIMSCRIPT_HEADER* script) {
    return data_ == nullptr ? -1 : data_->IndexOfAnimScript(cat, script);
}
bool CAnimBankData::AddReference(ANIMSCRIPT_HEADER* script) {
    return data_ != nullptr && data_->AddReference(script);
}
bool CAnimBankData::Release(ANIMSCRIPT_HEADER* script, bool unloadNow) {
    return data_ != nullptr && data_->Release(script, unloadNow);
}
bool CAnimBankData::FlatIndexToCategory(int flat, int* cat, int* i) const {
    if (data_ == nullptr) {
        *cat = -1;
        *i = -1;
        return false;
    }
    return data_->FlatIndexToCategory(flat, cat, i);
}
int CAnimBankData::ScriptId(int cat, int i) const {
    return data_ == nullptr ? -1 : data_->ScriptId(cat, i);
}
int CAnimBankData::ScriptName(int cat, int i, char* buffer) const {
    if (data_ == nullptr) {
        // Terminates the buffer so that a caller who ignores the -1 still reads an empty string.
        buffer[0] = 0;
        return -1;
    }
    return data_->ScriptName(cat, i, buffer);
}
int CAnimBankData::GlobalEntityCount() const {
    return globalCount_;
}
int CAnimBankData::RefCount(const ANIMSCRIPT_HEADER* script) const {
    return data_ == nullptr ? -1 : data_->RefCount(script);
}
int CAnimBankData::RefCountByName(const char* name) const {
    return data_ == nullptr ? -1 : data_->RefCountByName(name);
}
int CAnimBankData::RefCount(int cat, int i) const {
    return data_ == nullptr ? -1 : data_->RefCount(cat, i);
}

std::uint8_t* CAnimBankData::CategoryOf(const DSCRIPT_HEADER* script) const {
    const auto it = dirCategoryOf_.find(script);
    return it == dirCategoryOf_.end() ? nullptr : dirCats_[it->second].category;
}

// Gives the largest slot count over the directed categories, or 0 when there are none. Each value
// is read in its category's own byte order, which the header conversion leaves alone.
int CAnimBankData::MaxSlotCount() const {
    int most = 0;
    for (int c = 0; c < dirCount_; ++c) {
        const std::uint8_t* category = dirCats_[c].category;
        const int slots = Read16(category + kCategorySlots, Reversed(category + 2));
        most = slots > most ? slots : most;
    }
    return most;
}
