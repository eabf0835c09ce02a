/*
 * Keeps a fixed set of script bundles in memory and turns the animation names of each bundle into
 * pointers that the script players can use. A slot goes through its states in order:
 * SCRIPTBANK_LoadScript names and measures it, StartLoading queues its reads, and Finish takes the
 * buffers, checks them and binds the animations. Pump moves each slot on by one step per call,
 * while ScriptRecord and FindAnimEntry push a slot forward at once and wait for its data. Adopt
 * joins the same path at Finish with images already in memory. The pointers handed out lie inside
 * memory the slot owns, so they end when ReleaseSlot empties it.
 */
#include "cmn/render_zqgl/scripts/scriptbank.h"

#include "cmn/replay/cameras/scriptcams.h"
#include "lib/animscript/script_format.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/files/asyncload.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"
#include "lib/zqgl/anim/bank.h"
#include "lib/zqgl/dynamic_loader.h"
#include "lib/zqgl/hooks.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr std::uint32_t kScriptsPool = 0x400 | 13;
constexpr int kFaceNames = 55;
// Indexed by SCRIPTBANK_OBJECT, SCRIPTBANK_SCRIPT and SCRIPTBANK_MAP, so the order must follow
// that enum.
constexpr const char* kMembers[3] = {"%s.o", "%s.abk", "%s.map"};
constexpr std::uint16_t kGroupKind = 15;

// Names the bundle's object does not define are left to the symbol pool.
Addr32 Unresolved(const char*, bool* found) {
    *found = false;
    return 0;
}

// A map name less one trailing "_t", "_r" or "_e".
void BaseName(const ScriptMapEntry& entry, char (&base)[40]) {
    // The precision stops the read after 35 characters, so a 36-byte name field without a
    // terminator is not read past its end.
    std::snprintf(base, sizeof base, "%.35s", entry.name);
    // "skate_t" has n = 7 and '_' at index 5, so it becomes "skate". One suffix goes at most:
    // "a_r_t" becomes "a_r". The test n >= 2 keeps the unsigned index from wrapping on short
    // names.
    const std::size_t n = std::strlen(base);
    if (n >= 2 && base[n - 2] == '_' &&
        (base[n - 1] == 't' || base[n - 1] == 'r' || base[n - 1] == 'e'))
        base[n - 2] = 0;
}

// A bundle's animation must lie inside the bundle's object, and a group
// animation's property table whole inside it too (the bank's record checks
// leave that to the reader); anything else makes the animation unusable.
const void* Usable(const void* animation, const DynamicLoader* loader) {
    // Eight bytes cover what is read next: the kind at offset 0 and the table address at offset 4.
    if (!animation || !loader || !loader->Contains(ARENA_toaddr(animation), 8))
        return nullptr;
    if (LE_load16(animation) != kGroupKind)
        return animation;
    const Addr32 table = LE_load32(static_cast<const std::uint8_t*>(animation) + 4);
    // A group without a table is still playable; it just carries no properties.
    if (!table)
        return animation;
    // The count word must be known to lie inside the object before it is read below.
    if (table % 4 != 0 || !loader->Contains(table, 4))
        return nullptr;
    // Read as signed so that a huge count shows as negative. The cap of 1 << 24 keeps 4 + 8 *
    // count at 134217732 or less, which cannot wrap in 32 bits.
    const std::int32_t count = std::int32_t(LE_load32(ARENA_toptr(table)));
    if (count < 0 || count > (1 << 24) || !loader->Contains(table, 4 + 8 * std::uint32_t(count)))
        return nullptr;
    return animation;
}

// The bank's property-name table, when it and every name it points at lie
// inside the bundle's object; null otherwise (the names are not looked at).
const ZQGLAnim::PropertyNames* UsableNames(const ZQGLAnim::PropertyNames* table,
                                           const DynamicLoader* loader) {
    if (!table || !loader)
        return nullptr;
    const Addr32 at = ARENA_toaddr(table);
    // The order of the tests matters: count is read only after its own four bytes are known to be
    // inside. With the cap of 1 << 20 the size is at most 4 + 12 * 1048576 = 12582916, so it
    // cannot overflow.
    if (at % 4 != 0 || !loader->Contains(at, 4) || table->count < 0 || table->count > (1 << 20) ||
        !loader->Contains(at, 4 + 12 * std::uint32_t(table->count)))
        return nullptr;
    for (std::int32_t i = 0; i < table->count; ++i) {
        const Addr32 name = ARENA_toaddr(table->Entries()[i].name.get());
        // The search for the terminator is limited to the bytes left in the object, so a name that
        // runs off the end is refused.
        const std::int64_t room = name ? loader->BytesFrom(name) : 0;
        if (!name || !loader->Contains(name, 1) ||
            !std::memchr(ARENA_toptr(name), 0, std::size_t(room)))
            return nullptr;
    }
    return table;
}

// An absent property and a stored zero look the same to the callers.
std::int32_t FlagsOf(const void* animation, std::uint16_t key) {
    std::int32_t flags = 0;
    return SCRIPT_AnimProperty(animation, key, &flags) ? flags : 0;
}

} // namespace

// ---- utilities --------------------------------------------------------------

void SCRIPT_BundleName(char* buffer, std::uint32_t id) {
    // The buffer must hold at least nine characters, eight digits and the terminator. Id 1234
    // gives "00001234"; larger ids are clamped to 99999999 so that they are not cut to a different
    // id.
    std::snprintf(buffer, 9, "%08u", id > 99999999u ? 99999999u : id);
}

bool SCRIPT_AnimProperty(const void* animation, std::uint16_t key, std::int32_t* out) {
    if (!animation || LE_load16(animation) != kGroupKind)
        return false;
    // The table address is followed as it stands. For a bundle's animations Usable has already
    // checked that the table lies inside the object.
    const Addr32 table = LE_load32(static_cast<const std::uint8_t*>(animation) + 4);
    if (!table)
        return false;
    return ZQGLAnim::PropertyValues::Get(
        static_cast<const ZQGLAnim::PropertyValues*>(ARENA_toptr(table)), key, out);
}

std::int32_t SCRIPT_EntityBehaviour(int type) {
    // Types count from 1 and the table from 0. Type 5 takes kIds[4] = 13 and gives (2048 + 13) *
    // 65536 = 135069696, with the low 16 bits zero.
    static constexpr int kIds[16] = {1, 16, 14, 15, 13, 0, 6, 7, 9, 10, 2, 3, 8, 5, 11, 12};
    if (type < 1 || type > 16)
        return CM_DefaultBehaviourId();
    return (2048 + kIds[type - 1]) * 65536;
}

CFQuaternion SCRIPT_Conjugate(const CFQuaternion& q) {
    // This equals the inverse only for a quaternion of unit length.
    return {-q.x, -q.y, -q.z, q.w};
}

// ---- animation entries -------------------------------------------------------

void CScriptAnimEntry::Set(std::uint16_t flagKey, const void* const anims[3], const char* name,
                           int index) {
    flagKey_ = flagKey;
    // The pointers are copied, not the animations, so an entry must not outlive the object image
    // they point into.
    for (int i = 0; i < 3; ++i)
        anims_[i] = anims[i];
    // Cut to 33 characters to fit name_; FindAnimEntry cuts its search name to the same length,
    // and the two must stay equal.
    std::snprintf(name_, sizeof name_, "%.33s", name);
    // Only the low 16 bits are kept: index 65541 is stored as 5.
    index_ = std::uint32_t(index) & 0xFFFF;
}

int CScriptAnimEntry::FlagTestA() const {
    return (FlagsOf(anims_[0], flagKey_) & 0x10) != 0 ? 1 : 0;
}

float CScriptAnimEntry::FloatProperty() const {
    std::int32_t bits = 0;
    if (!SCRIPT_AnimProperty(anims_[1], 0, &bits))
        return 0;
    float f;
    // The property holds the bit pattern of a float, so the bits are copied rather than converted:
    // 0x3F800000 becomes 1.0, not 1065353216.
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

bool CScriptAnimEntry::FlagTestB() const {
    return (FlagsOf(anims_[0], flagKey_) & 2) != 0;
}

// ---- the archive -------------------------------------------------------------

CScriptsArchive::CScriptsArchive(const CAsyncFileLoader& loader) : fileLoader_(loader) {
    SCRIPTBANK_Load();
}

void CScriptsArchive::SCRIPTBANK_Load() {
    header_ = ArchiveHeader::Open(SCRIPTBANK_ARCHIVE, fileLoader_, kScriptsPool);
    // The resolved path is kept because StartLoading builds each member path from it.
    FILELOC_resolvepath(archivePath_, SCRIPTBANK_ARCHIVE);
    if (header_)
        bigFileOpen_ = FILELOC_openbigfile(SCRIPTBANK_ARCHIVE, 13, 0, &bigFile_);
    std::uint32_t size = 0;
    // The face names do not depend on the archive and load even when it is absent. The buffer
    // stays allocated until the destructor has released faceNames_.
    faceFile_ = static_cast<char*>(FILELOC_loadnoprompt(SCRIPTBANK_FACEMAP, 13, &size));
    if (faceFile_)
        faceNames_.SetFromFile(faceFile_, size, kFaceNames);
}

CScriptsArchive::~CScriptsArchive() {
    // The slots go first: ReleaseSlot waits for reads still using the archive, and the facial sets
    // were built from faceNames_, which is released further down.
    for (ScriptBundleSlot& s : slots_)
        ReleaseSlot(s);
    if (bigFileOpen_)
        FILELOC_closeviv(bigFile_, 0);
    delete header_;
    faceNames_.Release();
    if (faceFile_)
        HEAP_free(faceFile_);
}

ScriptBundleSlot* CScriptsArchive::Rename(int slot, const char* name) {
    if (slot < 0 || slot >= SCRIPTBANK_SLOTS || !name)
        return nullptr;
    ScriptBundleSlot& s = slots_[slot];
    // This clears the slot's own name too, so the name passed in must not point into the slot.
    ReleaseSlot(s);
    // The field keeps 11 characters. A longer name would be cut, and FindSlot would then not match
    // it.
    std::snprintf(s.name, sizeof s.name, "%s", name);
    return &s;
}

void CScriptsArchive::SCRIPTBANK_LoadScript(int slot, const char* name) {
    ScriptBundleSlot* named = Rename(slot, name);
    if (!named)
        return;
    ScriptBundleSlot& s = *named;
    for (int m = 0; m < 3; ++m) {
        char member[32];
        std::snprintf(member, sizeof member, kMembers[m], s.name);
        // Without an archive header each size is 0, so the members count as absent. The slot still
        // moves on and ends ready but empty.
        s.sizes[m] = header_ ? header_->MemberSize(member) : 0;
        s.present[m] = s.sizes[m] != 0;
    }
    s.state = 1;
}

void CScriptsArchive::StartLoading(int slot) {
    // The index is not checked here; callers pass one from FindSlot, Load or Pump.
    ScriptBundleSlot& s = slots_[slot];
    for (int m = 0; m < 3; ++m) {
        if (!s.present[m])
            continue;
        // For bundle 00000012 and m = 1 the path is archivePath_ followed by "|00000012.abk".
        char member[32];
        std::snprintf(member, sizeof member, kMembers[m], s.name);
        // The members are read through the archive as it was opened: by
        // its resolved path (a name the loader cannot hold loads nothing).
        const std::string path = archivePath_ + "|" + member;
        s.loads[m] = const_cast<CAsyncFileLoader&>(fileLoader_)
                         .StartLoad(path.c_str(), kScriptsPool, m == SCRIPTBANK_SCRIPT ? 149 : 150);
        if (!s.loads[m])
            s.present[m] = 0; // no load slot: the member counts as absent
    }
    // The state advances even when no read could be started; Finish then finds nothing to take.
    s.state = 2;
}

// The member's image becomes the slot's; a failed load leaves it absent.
void CScriptsArchive::Take(ScriptBundleSlot& s, int m) {
    CAsyncLoadSlot* load = s.loads[m];
    // A null load means the member was absent, adopted or already taken, so a repeated call does
    // nothing.
    if (!load)
        return;
    load->Wait();
    if (load->state == ASYNCLOAD_LOADED && load->buffer) {
        // The mark goes on before Cancel: from here the slot owns the buffer, and ReleaseSlot or
        // CheckScript frees it.
        load->flags |= ASYNCLOAD_TAKEN;
        s.images[m] = load->buffer;
        s.loaded[m] = load->size;
    }
    load->Cancel();
    s.loads[m] = nullptr;
}

void CScriptsArchive::Adopt(int slot, const char* name, std::uint8_t* const images[3],
                            const std::uint32_t sizes[3]) {
    ScriptBundleSlot* named = Rename(slot, name);
    if (!named)
        return;
    ScriptBundleSlot& s = *named;
    for (int m = 0; m < 3; ++m) {
        s.images[m] = images[m];
        s.loaded[m] = images[m] ? sizes[m] : 0;
        s.sizes[m] = s.loaded[m];
        s.present[m] = images[m] != nullptr;
    }
    // Finish acts only on state 2. Rename left the loads null, so its Take calls return at once
    // and the images set here stay.
    s.state = 2;
    Finish(slot);
}

// The script record must hold together within its member: the players walk
// it by its own sizes. A record that does not is refused (left absent).
void CScriptsArchive::CheckScript(ScriptBundleSlot& s) {
    // A reference to the slot's own pointer, so that clearing it below also keeps ReleaseSlot from
    // freeing the buffer a second time.
    std::uint8_t*& image = s.images[SCRIPTBANK_SCRIPT];
    s.script = image;
    if (!image)
        return;
    const char* why = "";
    if (animscript::CheckScript(image, s.loaded[SCRIPTBANK_SCRIPT], &why) != 0)
        return;
    ZQGL::Printf(0, "CScriptsArchive::CheckScript - script record of %s refused: %s\n", s.name,
                 why);
    MEM_freebuffer(image);
    image = nullptr;
    s.script = nullptr;
    s.loaded[SCRIPTBANK_SCRIPT] = 0;
}

void CScriptsArchive::Finish(int slot) {
    ScriptBundleSlot& s = slots_[slot];
    // Stops a second call from running Bind again over the objects it has already allocated.
    if (s.state != 2)
        return;
    for (int m = 0; m < 3; ++m)
        Take(s, m);
    // ScriptRecord may have done this check before; repeating it on an accepted or refused record
    // gives the same result.
    CheckScript(s);
    s.object = s.images[SCRIPTBANK_OBJECT];
    if (const std::uint8_t* map = s.images[SCRIPTBANK_MAP]) {
        const std::uint32_t size = s.loaded[SCRIPTBANK_MAP];
        const std::uint32_t n = size >= 4 ? LE_load32(map) : 0;
        // Never more entries than whole ones in the member.
        const std::uint32_t whole = size >= 4 ? (size - 4) / sizeof(ScriptMapEntry) : 0;
        s.mapCount = n < whole ? n : whole;
        s.map = reinterpret_cast<const ScriptMapEntry*>(map + 4);
    }
    Bind(s);
    s.state = 3;
}

void CScriptsArchive::Bind(ScriptBundleSlot& s) {
    // Made even without an object, because the entries and the facial set below use the handle in
    // either case.
    s.lookup = new CAnimBankHandle;
    if (s.object) {
        s.loader = new DynamicLoader(s.object, s.loaded[SCRIPTBANK_OBJECT], Unresolved);
        int at = 0;
        Addr32 bank = 0;
        // The bank's own fields are read before any of its names: its header
        // must lie whole and aligned inside the object.
        if (s.loader->IsLoaded() && s.loader->FindAddressFrom("AnimationBank", at, bank) && bank &&
            bank % 4 == 0 && s.loader->Contains(bank, sizeof(ZQGLAnim::AnimationBank)))
            s.lookup->SetBank(static_cast<const ZQGLAnim::AnimationBank*>(ARENA_toptr(bank)));
    }
    if (s.mapCount) {
        s.entries = new CScriptAnimEntry[s.mapCount];
        // The key belongs to this bundle's own name table, so it is looked up for each bundle and
        // copied into its entries.
        ZQGLAnim::PropertyNames::FindKey(UsableNames(s.lookup->GetPropertyTable(), s.loader),
                                         "zrvflags", &s.flagKey);
        // There is one entry per map line, so "skate_r" and "skate_t" give two entries with the
        // base name "skate" and the same three animations.
        for (std::uint32_t i = 0; i < s.mapCount; ++i) {
            char base[40];
            BaseName(s.map[i], base);
            const void* anims[3];
            static constexpr const char* kForms[3] = {"%s_r", "%s_t", "%s_e"};
            for (int k = 0; k < 3; ++k) {
                char name[48];
                std::snprintf(name, sizeof name, kForms[k], base);
                anims[k] = Usable(s.lookup->GetAnim(name), s.loader);
            }
            s.entries[i].Set(s.flagKey, anims, base, int(i));
        }
    }
    if (faceNames_.Count() > 0) {
        s.facial = new CScriptAnimBankSet;
        // The set works through the slot's lookup and does not own it; ReleaseSlot deletes both,
        // the set first.
        s.facial->AttachExternal(s.lookup);
        s.facial->BuildTable(&faceNames_);
    }
}

void CScriptsArchive::ReleaseSlot(ScriptBundleSlot& s) {
    // A load still reading keeps its archive member open: it settles first,
    // so the archive can be closed behind it.
    if (s.state == 2)
        for (CAsyncLoadSlot*& load : s.loads)
            if (load) {
                load->Wait();
                load->Cancel();
                load = nullptr;
            }
    // Users go before what they use: the facial set before the lookup, the lookup before the
    // loader, and the images last, since the bank and the animations lie in the object image.
    delete s.facial;
    delete[] s.entries;
    delete s.lookup;
    delete s.loader;
    for (std::uint8_t* image : s.images)
        if (image)
            MEM_freebuffer(image);
    // Resets state to 0 and drops the name, the held mark and each stale pointer in one step.
    s = ScriptBundleSlot{};
}

void CScriptsArchive::Pump() {
    for (int i = 0; i < SCRIPTBANK_SLOTS; ++i) {
        ScriptBundleSlot& s = slots_[i];
        // A slot started in this call is looked at again in the next one at the earliest.
        if (s.state == 1) {
            StartLoading(i);
        } else if (s.state == 2) {
            // A member already taken (the script record, by ScriptRecord) has arrived.
            auto arrived = [&](int m) {
                return !s.present[m] || !s.loads[m] || s.loads[m]->state == ASYNCLOAD_LOADED ||
                       s.loads[m]->state == ASYNCLOAD_FAILED;
            };
            // Animations need both the object and the map, so with one absent only the script
            // record is awaited here. If the other is still being read, Finish waits for it.
            const bool objectOrMapAbsent =
                !s.present[SCRIPTBANK_OBJECT] || !s.present[SCRIPTBANK_MAP];
            if (arrived(SCRIPTBANK_SCRIPT) &&
                (objectOrMapAbsent || (arrived(SCRIPTBANK_OBJECT) && arrived(SCRIPTBANK_MAP))))
                Finish(i);
        }
    }
}

int CScriptsArchive::FindSlot(const char* name) const {
    if (!name)
        return -1;
    // A slot counts as found from the moment it is named, so callers must look at its state before
    // using its data.
    for (int i = 0; i < SCRIPTBANK_SLOTS; ++i)
        if (slots_[i].state != 0 && std::strcmp(slots_[i].name, name) == 0)
            return i;
    return -1;
}

bool CScriptsArchive::Load(const char* name, bool hold) {
    if (!name || FindSlot(name) >= 0)
        return false;
    int chosen = -1;
    for (int i = 0; i < SCRIPTBANK_SLOTS && chosen < 0; ++i) {
        const ScriptBundleSlot& s = slots_[i];
        // A held load may replace a loaded bundle that is not held. With slot 0 held, slot 1
        // loaded but not held and slot 2 free, it picks slot 1; a load without hold picks slot 2.
        if (hold ? !s.held : (!s.held && s.state == 0))
            chosen = i;
    }
    // A held load when all three are held reuses the first slot.
    if (chosen < 0 && hold)
        chosen = 0;
    if (chosen < 0)
        return false;
    ReleaseSlot(slots_[chosen]);
    SCRIPTBANK_LoadScript(chosen, name);
    StartLoading(chosen);
    // Set last, because naming the slot resets it, held included.
    slots_[chosen].held = hold ? 1 : 0;
    return true;
}

void CScriptsArchive::Request(const char* name) {
    const int i = FindSlot(name);
    if (i >= 0)
        slots_[i].held = 1;
    else
        Load(name, true);
}

std::uint8_t* CScriptsArchive::ScriptRecord(const char* name, std::uint32_t* size) {
    const int i = FindSlot(name);
    if (i < 0)
        return nullptr;
    ScriptBundleSlot& s = slots_[i];
    if (s.state == 1)
        StartLoading(i);
    // Waits for the script record alone. The object and map keep loading, the slot stays in state
    // 2, and Pump or FindAnimEntry finishes it later.
    if (s.state == 2 && s.loads[SCRIPTBANK_SCRIPT]) {
        Take(s, SCRIPTBANK_SCRIPT);
        CheckScript(s);
    }
    if (size)
        *size = s.script ? s.loaded[SCRIPTBANK_SCRIPT] : 0;
    return s.script;
}

void CScriptsArchive::Release(const char* name) {
    const int i = FindSlot(name);
    if (i >= 0)
        ReleaseSlot(slots_[i]);
}

const CScriptAnimEntry* CScriptsArchive::FindAnimEntry(const char* name, std::uint32_t id) {
    const int i = FindSlot(name);
    if (i < 0)
        return nullptr;
    ScriptBundleSlot& s = slots_[i];
    // Unlike ScriptRecord, this waits for the whole bundle, since the entries exist only after
    // Bind.
    if (s.state == 1)
        StartLoading(i);
    if (s.state == 2)
        Finish(i);
    // The id leads to a map name, and its base name to the first entry that shares it. An id whose
    // name is "skate_t" may therefore return the entry made for an earlier "skate_r".
    for (std::uint32_t k = 0; k < s.mapCount; ++k)
        if (s.map[k].id == id) {
            char base[40];
            BaseName(s.map[k], base);
            base[33] = 0; // the entries keep 33 characters
            for (std::uint32_t e = 0; e < s.mapCount; ++e)
                if (std::strcmp(s.entries[e].Name(), base) == 0)
                    return &s.entries[e];
            return nullptr;
        }
    return nullptr;
}

const void* const* CScriptsArchive::FacialEntry(const char* name, int index) {
    const int i = FindSlot(name);
    // Does not push the loading on: the result is null until Bind has run, and also when no face
    // names were loaded.
    if (i < 0 || !slots_[i].facial)
        return nullptr;
    return slots_[i].facial->GetEntry(index);
}

bool CScriptsArchive::ExactlyTwoHeld() const {
    int n = 0;
    // A bundle counts as held while it is still loading.
    for (const ScriptBundleSlot& s : slots_)
        n += s.held ? 1 : 0;
    return n == 2;
}
