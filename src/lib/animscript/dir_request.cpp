/*
 * Builds, copies and frees the two parallel request lists of a directed play, and finds its shots
 * by walking the script's records. The script and the bank's category record are walked in step:
 * the category record holds the chosen variant of a sequence, the script record holds the shots
 * themselves. The shot queries all go through Shot, so their answers follow whatever variants the
 * shared category records hold at that moment. Freeing gives each request's script back through
 * the bank, so the bank has to outlive the lists.
 */
#include "lib/animscript/dir_request.h"

#include "lib/animscript/bank_data.h"
#include "lib/animscript/dir_script.h"

#include <cstring>
#include <new>

using namespace animscript;

namespace {

// Null means either n was 0 or the allocation failed; callers can't tell the two apart.
template <class T> T* NewArray(const char* tag, std::size_t n) {
    if (n == 0)
        return nullptr;
    void* p = ANIMSCRIPT_Alloc(tag, n * sizeof(T), 256);
    if (p == nullptr)
        return nullptr;
    T* a = static_cast<T*>(p);
    // The allocator need not hand out zeroed memory, so every element is value-initialized here.
    for (std::size_t i = 0; i < n; ++i)
        new (a + i) T{};
    return a;
}

template <class T> T* CopyArray(const char* tag, const T* from, std::size_t n) {
    if (from == nullptr)
        return nullptr;
    T* a = NewArray<T>(tag, n);
    if (a != nullptr)
        std::memcpy(static_cast<void*>(a), from, n * sizeof(T));
    return a;
}

// The length of a request's player array and of its entity-request array; 0 without a script, so
// nothing is copied for an empty request.
int EntitiesOf(const ANIMSCRIPT_HEADER* script) {
    return script == nullptr
               ? 0
               : Read16(reinterpret_cast<const std::uint8_t*>(script) + kScriptEntities);
}

void CopyTable(Table<CAnimScriptEntityPlayer*>& to, const Table<CAnimScriptEntityPlayer*>& from) {
    to.Allocate("CDirPlayRequest::Constructor", from.size());
    // Bounded by the new table's size, because a failed Allocate leaves it empty.
    for (std::size_t i = 0; i < to.size(); ++i)
        to[i] = from[i];
}

} // namespace

void* CDirPlayRequest::operator new(std::size_t size) noexcept {
    // Non-throwing: a refused allocation makes the new-expression null,
    // which its callers test (a throw here would end the process).
    return ANIMSCRIPT_Alloc("CDirPlayRequest::Constructor", size, 256);
}

void CDirPlayRequest::operator delete(void* memory) {
    ANIMSCRIPT_Free(memory);
}

CDirPlayRequest::CDirPlayRequest(const CDirPlayRequest& other)
    : shotCount_(other.shotCount_), script_(other.script_), bank_(other.bank_),
      flags_(other.flags_) {
    CopyTable(globals_, other.globals_);
    CopyTable(slots_, other.slots_);
    variants_.Allocate("CDirPlayRequest::Constructor", other.variants_.size());
    for (std::size_t i = 0; i < variants_.size(); ++i)
        variants_[i] = other.variants_[i];
    for (int j = 0; j < 2; ++j) {
        const ANIMSCRIPT_REQUEST_LIST& from = other.lists_[j];
        ANIMSCRIPT_REQUEST_LIST& to = lists_[j];
        to.flags = from.flags;
        to.next = -1; // a copy plays from its start
        to.requests = CopyArray("CDirPlayRequest::ANIMSCRIPT_REQUEST*", from.requests,
                                std::size_t(from.count));
        // An empty source list and a failed allocation both end here, as a list without requests.
        if (to.requests == nullptr) {
            to.flags = 0;
            continue;
        }
        to.count = from.count;
        if (from.entityRequests != nullptr)
            to.entityRequests = NewArray<ANIMSCRIPT_ENTITY_REQUEST*>(
                "CDirPlayRequest::ANIMSCRIPT_ENTITY_REQUEST **", std::size_t(from.count));
        // The byte copy still points at the source's player array, so each request must get its
        // own or both objects would free the same memory.
        for (int k = 0; k < to.count; ++k) {
            ANIMSCRIPT_REQUEST& r = to.requests[k];
            const std::size_t n = std::size_t(EntitiesOf(r.script));
            // Balances the Release that FreeList makes for this copy's request.
            if (r.script != nullptr && bank_ != nullptr)
                bank_->AddReference(r.script);
            r.players = CopyArray("CDirPlayRequest::CAnimScriptEntityPlayer **", r.players, n);
            if (to.entityRequests != nullptr)
                to.entityRequests[k] = CopyArray("CDirPlayRequest::ANIMSCRIPT_ENTITY_REQUEST *",
                                                 from.entityRequests[k], n);
        }
    }
}

CDirPlayRequest::~CDirPlayRequest() {
    Clear();
}

// A null array with a positive count still gives a table of that size, filled with null entities.
// The old table is freed before the new one is filled, so the arrays passed in must not be the
// request's own.
void CDirPlayRequest::SetEntities(int slotCount, CAnimScriptEntityPlayer* const* slots,
                                  int globalCount, CAnimScriptEntityPlayer* const* globals) {
    slots_.Allocate("CDirPlayRequest::Constructor", slotCount < 0 ? 0 : std::size_t(slotCount));
    for (std::size_t i = 0; i < slots_.size(); ++i)
        slots_[i] = slots == nullptr ? nullptr : slots[i];
    globals_.Allocate("CDirPlayRequest::Constructor",
                      globalCount < 0 ? 0 : std::size_t(globalCount));
    for (std::size_t i = 0; i < globals_.size(); ++i)
        globals_[i] = globals == nullptr ? nullptr : globals[i];
}

// Both lists get the same length, so one shot number indexes either of them. With shots at 0 or
// below, the old lists are freed and the result is still true. After a false, a list already built
// stays until the next FreeList.
bool CDirPlayRequest::BuildLists(int shots) {
    for (ANIMSCRIPT_REQUEST_LIST& list : lists_) {
        FreeList(list);
        if (shots <= 0)
            continue;
        list.requests = NewArray<ANIMSCRIPT_REQUEST>("CDirPlayRequest::ANIMSCRIPT_REQUEST*",
                                                     std::size_t(shots));
        if (list.requests == nullptr)
            return false;
        list.count = shots;
        list.flags = ANIMSCRIPT_REQUEST_LIST::kRequests;
    }
    return true;
}

void CDirPlayRequest::FreeList(ANIMSCRIPT_REQUEST_LIST& list) {
    for (int k = 0; k < list.count && list.requests != nullptr; ++k) {
        ANIMSCRIPT_REQUEST& r = list.requests[k];
        if (r.script != nullptr && bank_ != nullptr)
            bank_->Release(r.script, true);
        ANIMSCRIPT_Free(r.players);
        // The inner arrays go first, while the outer one that points to them still exists.
        if (list.entityRequests != nullptr)
            ANIMSCRIPT_Free(list.entityRequests[k]);
    }
    ANIMSCRIPT_Free(list.entityRequests);
    ANIMSCRIPT_Free(list.requests);
    list = ANIMSCRIPT_REQUEST_LIST{};
}

void CDirPlayRequest::Clear() {
    // Must come before bank_ is cleared: FreeList releases scripts through it and would otherwise
    // skip them.
    for (ANIMSCRIPT_REQUEST_LIST& list : lists_)
        FreeList(list);
    slots_.Reset();
    globals_.Reset();
    variants_.Reset();
    flags_ = 0;
    shotCount_ = 0;
    script_ = nullptr;
    bank_ = nullptr;
}

int CDirPlayRequest::SequenceCount() const {
    const std::uint8_t* category = bank_ == nullptr ? nullptr : bank_->CategoryOf(script_);
    // Qualified because the member function of the same name hides the free one.
    return category == nullptr ? 0 : int(animscript::SequenceCount(category));
}

namespace {
// The category-sequence record and sequence record of sequence s.
bool SequenceAt(CAnimBankData* bank, DSCRIPT_HEADER* script, int s, std::uint8_t** catSeq,
                std::uint8_t** seq) {
    std::uint8_t* category = bank == nullptr ? nullptr : bank->CategoryOf(script);
    if (category == nullptr || s < 0 || s >= int(SequenceCount(category)))
        return false;
    std::uint8_t* cs = category + kCategoryHead;
    std::uint8_t* sq = Bytes(script) + kDirScriptHead;
    // Records vary in size, so reaching sequence s means stepping over all earlier ones in both
    // chains.
    for (int i = 0; i < s; ++i) {
        cs = Next16(cs);
        sq = Next16(sq);
    }
    *catSeq = cs;
    *seq = sq;
    return true;
}
} // namespace

int CDirPlayRequest::VariantCount(int sequence) const {
    std::uint8_t *cs, *sq;
    return SequenceAt(bank_, script_, sequence, &cs, &sq) ? int(animscript::VariantCount(cs)) : 0;
}

void CDirPlayRequest::SetVariant(int sequence, int variant) {
    std::uint8_t *cs, *sq;
    if (!SequenceAt(bank_, script_, sequence, &cs, &sq))
        return;
    // Changes the record shared with other plays, so Shot sees the new choice at once. The variant
    // isn't range-checked here; Shot skips a sequence whose choice is out of range.
    SetChosenVariant(cs, variant);
    // The request's own choice, which it puts back whenever it plays.
    if (std::size_t(sequence) < variants_.size())
        variants_[std::size_t(sequence)] = std::int16_t(variant);
}

// Counts n down across the chosen variants. With chosen variants of 2 and 3 shots, n = 3 drops to
// 1 over the first sequence, and the second sequence's shot at index 1 is returned. The walk ends
// with null once SequenceAt runs out of sequences.
std::uint8_t* CDirPlayRequest::Shot(int n) const {
    if (n < 0)
        return nullptr;
    for (int s = 0;; ++s) {
        std::uint8_t *cs, *sq;
        if (!SequenceAt(bank_, script_, s, &cs, &sq))
            return nullptr;
        const int chosen = ChosenVariant(cs);
        // A sequence with no valid choice adds no shots, so the numbering runs on past it.
        if (chosen < 0 || chosen >= int(animscript::VariantCount(cs)))
            continue;
        std::uint8_t* variant = VariantOf(sq, chosen);
        std::uint8_t* shot = FirstShot(variant);
        for (unsigned k = 0; k < animscript::ShotCount(variant); ++k, shot = Next16(shot))
            if (n-- == 0)
                return shot;
    }
}

bool CDirPlayRequest::HasSecondScript(int shot) const {
    const std::uint8_t* s = Shot(shot);
    return s != nullptr && Read16(s + kShotSecond) != 0;
}

bool CDirPlayRequest::ShotScript(int shot, bool second, int* category, int* index) const {
    const std::uint8_t* s = Shot(shot);
    *category = -1;
    *index = -1;
    if (s == nullptr || (second && Read16(s + kShotSecond) == 0))
        return false;
    *category = Read16(s + (second ? kShotCategory2 : kShotCategory));
    // A stored 0xFFFF is reported as index -1, and the call still returns true.
    const int i = Read16(s + (second ? kShotIndex2 : kShotIndex));
    *index = i == 0xFFFF ? -1 : i;
    return true;
}

int CDirPlayRequest::ScriptId(int shot) const {
    int cat, index;
    if (!ShotScript(shot, false, &cat, &index) || bank_ == nullptr)
        return -1;
    return bank_->ScriptId(cat, index);
}

int CDirPlayRequest::ScriptName(int shot, char* buffer) const {
    int cat, index;
    if (!ShotScript(shot, false, &cat, &index) || bank_ == nullptr) {
        // Leaves the caller an empty string instead of an unset buffer.
        buffer[0] = 0;
        return -1;
    }
    return bank_->ScriptName(cat, index, buffer);
}
