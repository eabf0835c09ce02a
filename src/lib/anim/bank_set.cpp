/*
 * Loads an animation object, collects the banks inside it into slots keyed by id, and turns a list
 * of names into a table of animation pointers in the list's order. A load goes through LoadFile,
 * LoadMemory, Scan and AddBank; BuildTable comes after it, because FindRow fills each row by
 * looking names up in the slots. The event names and the listener table are shared by all sets:
 * gLoadedObjects counts the loaded objects, a load creates the tables when they are absent, and
 * unloading the last object releases them.
 */
#include "lib/anim/bank_set.h"

#include "lib/anim/anim_events.h"
#include "lib/anim/player_banks.h"
#include "lib/anim/player_request.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/memory/heap.h"
#include "lib/zqgl/anim/bank.h"
#include "lib/zqgl/anim/events.h"
#include "lib/zqgl/dynamic_loader.h"

#include <cstring>

namespace {

constexpr std::uint32_t kAnimHeap = 0x401;
constexpr std::uint32_t kLoadFlags = 0x400;

ZQGLAnim::EventNameMap* gEventNames = nullptr;
int gLoadedObjects = 0; // sets holding a loaded object

// Event names resolve to their event index; anything else is left to the
// loader.
Addr32 ResolveGameName(const char* name, bool* found) {
    *found = false;
    std::int32_t index = 0;
    if (!gEventNames || !ZQGLAnim::MapEventName(gEventNames, name, &index))
        return 0;
    // Another event name keeps its own index, past the listener table, so
    // its keys reach nobody instead of the first listener.
    ANIMEVENT_BindName(index, name);
    *found = true;
    // The loader gets the event number where it asked for an address. Index 0 is a valid answer,
    // so success is told through `found` and not by the returned value.
    return Addr32(index);
}

// Turns the first "_<from>" of the 24-byte entry into "_<to>"; false when there is none.
bool Turn(char* entry, char from, char to) {
    // Looking one character ahead needs the i + 1 bound, as an entry may fill all its bytes
    // without a terminator. With 'r' and 't', "pass_r" becomes "pass_t".
    for (int i = 0; i + 1 < CAnimNameMap::kNameBytes && entry[i]; ++i) {
        if (entry[i] == '_' && entry[i + 1] == from) {
            entry[i + 1] = to;
            return true;
        }
    }
    return false;
}

const void* Lookup(const CAnimBankHandle* handle, const char* entry) {
    if (!handle)
        return nullptr;
    char name[CAnimNameMap::kNameBytes + 1] = {};
    std::memcpy(name, entry, CAnimNameMap::kNameBytes);
    return handle->GetAnim(name);
}

} // namespace

// Returns at once when the tables exist, so each load may call it. The game's names must enter the
// fresh map before any object is linked.
void ANIMBANK_CreateEventTables() {
    if (gEventNames)
        return;
    gEventNames = new ZQGLAnim::EventNameMap(50);
    ANIMEVENT_ResetListeners();
    // The listener table is indexed by these first indexes.
    for (int i = 0; i < kGameEventNames; ++i) {
        std::int32_t index = 0;
        ZQGLAnim::MapEventName(gEventNames, ANIMEVENT_Name(i), &index);
    }
    PLAYERANIM_SetListenerTable(ANIMEVENT_GetListeners());
}

void ANIMBANK_ReleaseEventTables() {
    delete gEventNames;
    gEventNames = nullptr;
    ANIMEVENT_ResetListeners();
    PLAYERANIM_SetListenerTable(nullptr);
}

// ---------------------------------------------------------------------------

int CAnimBankHandle::GetCount() const {
    return bank_ && bank_->count > 0 ? bank_->count : 0;
}

const void* CAnimBankHandle::GetAnim(const char* name) const {
    return GetAnimByIndex(GetIndex(name));
}

const void* CAnimBankHandle::GetAnimByIndex(int index) const {
    if (!bank_ || index < 0 || index >= GetCount() || !bank_->records)
        return nullptr;
    return bank_->records.get()[index].get();
}

const char* CAnimBankHandle::GetName(int index) const {
    if (!bank_ || index < 0 || index >= GetCount() || !bank_->names)
        return nullptr;
    return bank_->names.get()[index].get();
}

int CAnimBankHandle::GetIndex(const char* name) const {
    return bank_ && name ? ZQGLAnim::AnimationBank::FindIndex(bank_, name) : -1;
}

const ZQGLAnim::PropertyNames* CAnimBankHandle::GetPropertyTable() const {
    return bank_ ? bank_->properties.get() : nullptr;
}

// ---------------------------------------------------------------------------

CAnimBankSet::~CAnimBankSet() {
    Clear();
}

void CAnimBankSet::Resize(int n) {
    delete[] handles_;
    delete[] ids_;
    handles_ = nullptr;
    ids_ = nullptr;
    slotCount_ = n > 0 ? n : 0;
    if (!slotCount_)
        return;
    handles_ = new CAnimBankHandle[std::size_t(slotCount_)];
    // An id of -1 marks a free slot, so no bank can be added under it: AddBank would take a free
    // slot for a duplicate and refuse.
    ids_ = new std::int32_t[std::size_t(slotCount_)];
    for (int i = 0; i < slotCount_; ++i)
        ids_[i] = -1;
}

void CAnimBankSet::Clear() {
    // An external handle is someone else's: only the slot goes.
    if (external_)
        for (int i = 0; i < slotCount_; ++i)
            handles_[i].SetBank(nullptr);
    delete[] handles_;
    delete[] ids_;
    handles_ = nullptr;
    ids_ = nullptr;
    slotCount_ = 0;
    FreeTable();
    UnloadObject();
    external_ = 0;
}

bool CAnimBankSet::AddBank(const ZQGLAnim::AnimationBank* bank, std::int32_t id) {
    if (!slotCount_)
        return false;
    // The whole id list is checked before a slot is taken, since a gap may come before the
    // duplicate: with ids {-1, 7}, adding 7 must fail and not fill slot 0.
    for (int i = 0; i < slotCount_; ++i)
        if (ids_[i] == id)
            return false;
    for (int i = 0; i < slotCount_; ++i) {
        if (ids_[i] == -1) {
            ids_[i] = id;
            handles_[i].SetBank(bank);
            return true;
        }
    }
    return false;
}

bool CAnimBankSet::RemoveKey(std::int32_t id) {
    for (int i = 0; i < slotCount_; ++i) {
        if (ids_[i] == id) {
            ids_[i] = -1;
            handles_[i].SetBank(nullptr);
            return true;
        }
    }
    return false;
}

CAnimBankHandle* CAnimBankSet::FindByKey(std::int32_t id) {
    for (int i = 0; i < slotCount_; ++i)
        if (ids_[i] == id)
            return &handles_[i];
    return nullptr;
}

CAnimBankHandle* CAnimBankSet::GetHandle(int slot) const {
    return slot >= 0 && slot < slotCount_ ? &handles_[slot] : nullptr;
}

// An attached handle's slot keeps the id -1, so external_ is what marks it as occupied.
const CAnimBankHandle* CAnimBankSet::FirstBank() const {
    return slotCount_ > 0 && (external_ || ids_[0] != -1) ? &handles_[0] : nullptr;
}

// Zero names still allocate one zeroed row, so after this call a null table_ means a failed
// allocation and not an empty list. For 10 names at 3 entries and 8-byte pointers the table takes
// 240 bytes.
bool CAnimBankSet::AllocateTable(int names) {
    FreeTable();
    const int per = EntriesPerName();
    const int n = names > 0 ? names : 0;
    table_ = static_cast<const void**>(
        HEAP_alloc("AnimTable", (n > 0 ? n : 1) * per * std::int32_t(sizeof(void*)), kAnimHeap));
    if (!table_)
        return false;
    std::memset(table_, 0, std::size_t(n > 0 ? n : 1) * std::size_t(per) * sizeof(void*));
    tableLength_ = n;
    return true;
}

bool CAnimBankSet::BuildTable(CAnimNameMap* map) {
    const int n = map ? map->Count() : 0;
    if (!AllocateTable(n))
        return false;
    const int per = EntriesPerName();
    // Row i starts at entry per * i: with three entries per name, name 5 fills entries 15 to 17.
    // FindRow and EntriesPerName must therefore agree on the row width.
    for (int i = 0; i < n; ++i)
        FindRow(map->Entry(i), table_ + per * i);
    return true;
}

void CAnimBankSet::FindRow(char* entry, const void** row) {
    *row = nullptr;
    if (external_) {
        *row = Lookup(FirstBank(), entry);
        return;
    }
    // Stops at the first hit, so the lowest occupied slot wins when several banks hold the name.
    for (int i = 0; i < slotCount_ && !*row; ++i)
        if (ids_[i] != -1)
            *row = Lookup(&handles_[i], entry);
}

void CAnimBankSet::FreeTable() {
    HEAP_free(table_);
    table_ = nullptr;
    tableLength_ = 0;
}

const void* const* CAnimBankSet::GetEntry(int index) const {
    if (!table_ || index < 0 || index >= tableLength_)
        return nullptr;
    return table_ + EntriesPerName() * index;
}

void CAnimBankSet::UnloadObject() {
    // Clear and Unload come here with nothing loaded too; returning early keeps gLoadedObjects
    // matched to real loads.
    if (!loader_ && !buffer_)
        return;
    delete loader_; // unloads the object
    loader_ = nullptr;
    if (ownsBuffer_)
        HEAP_free(buffer_);
    buffer_ = nullptr;
    ownsBuffer_ = 0;
    current_ = 0;
    if (gLoadedObjects > 0 && --gLoadedObjects == 0)
        ANIMBANK_ReleaseEventTables();
}

bool CAnimBankSet::LoadMemory(std::uint8_t* buffer, std::int32_t size) {
    Clear();
    if (!buffer)
        return false;
    // Order matters: Clear may unload the last object and with it the event tables, so they are
    // created after it, and they must exist before the loader is built, which resolves names
    // through them. The count goes up before Scan because UnloadObject lowers it again on a
    // refused buffer.
    ANIMBANK_CreateEventTables();
    const bool owned = size < 0;
    const std::uint32_t bytes = owned ? std::uint32_t(HEAP_blocksize(buffer)) : std::uint32_t(size);
    ++gLoadedObjects;
    buffer_ = buffer;
    ownsBuffer_ = owned;
    loader_ = new DynamicLoader(buffer, bytes, ResolveGameName);
    if (!Scan()) {
        // A refused buffer stays the caller's.
        ownsBuffer_ = 0;
        UnloadObject();
        return false;
    }
    return true;
}

bool CAnimBankSet::LoadFile(const char* name, bool packed) {
    auto* image = static_cast<std::uint8_t*>(packed ? FILELOC_loadpack(name, kLoadFlags)
                                                    : FILELOC_load(name, kLoadFlags));
    if (!image)
        return false;
    // The -1 makes the image the set's on success. On refusal LoadMemory gives up ownership, so
    // the image is freed here, once.
    if (!LoadMemory(image, -1)) {
        HEAP_free(image);
        return false;
    }
    return true;
}

bool CAnimBankSet::Scan() {
    int count = 0;
    int at = 0;
    Addr32 address = 0;
    while (loader_->FindAddressFrom("AnimationBank", at, address))
        if (address)
            ++count;
    if (!count)
        return false;
    if (slotCount_ < count)
        Resize(count);
    at = 0;
    while (loader_->FindAddressFrom("AnimationBank", at, address)) {
        if (!address)
            continue;
        current_ = address;
        // FindAddressFrom leaves `at` past the match, so at - 1 is a different id for each bank: a
        // match that leaves `at` at 5 gets id 4.
        AddBank(static_cast<const ZQGLAnim::AnimationBank*>(ARENA_toptr(address)), at - 1);
    }
    current_ = 0;
    return true;
}

void CAnimBankSet::Unload() {
    for (int i = 0; i < slotCount_; ++i)
        ids_[i] = -1;
    FreeTable();
    UnloadObject();
}

// Copies the handle, so a later SetBank on the original is not seen here. The flag is set last
// because Clear resets it.
void CAnimBankSet::AttachExternal(CAnimBankHandle* handle) {
    Clear();
    Resize(1);
    if (handle)
        handles_[0] = *handle;
    external_ = 1;
}

// An entry "pass_r" is looked up as "pass_r", "pass_t" and "pass_e". The map's own entry is
// rewritten on the way, so building again from the same map would start from "pass_e".
void CPlayerAnimBankSet::FindRow(char* entry, const void** row) {
    const CAnimBankHandle* first = FirstBank();
    row[0] = Lookup(first, entry);
    // A name without the pair is looked up as it stands.
    Turn(entry, 'r', 't');
    row[1] = Lookup(first, entry);
    Turn(entry, 't', 'e');
    row[2] = Lookup(first, entry);
}

void CFirstBankSet::FindRow(char* entry, const void** row) {
    *row = Lookup(FirstBank(), entry);
}
