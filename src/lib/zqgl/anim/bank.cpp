/*
 * Checks the animation banks of a loaded object file against the file's image, binds their
 * records, and looks up animations and properties by binary search. BindAnimationBank lets Problem
 * check the bank's own arrays and names, marks the bank as accepted, and has BankCheck judge each
 * record before the memory manager gets it. FindIndex answers only for accepted banks, so a bank
 * must be bound first, and dropping it ends that. A refused animation does not refuse its bank.
 */
#include "lib/zqgl/anim/bank.h"

#include "lib/platform/core/lebytes.h"
#include "lib/zqgl/anim/memory_manager.h"
#include "lib/zqgl/anim/record_check.h"
#include "lib/zqgl/dynamic_loader.h"
#include "lib/zqgl/hooks.h"
#include "lib/zqgl/symbol_pool.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace ZQGLAnim {

namespace {

// Banks whose records and tables were checked when they bound: only these are
// searched.
std::unordered_set<Addr32>& AcceptedBanks() {
    // Created on the first call and shared by binding, lookup and dropping; a bank is known by its
    // arena address alone.
    static std::unordered_set<Addr32> banks;
    return banks;
}

// Groups nest; deeper or circular nesting is refused.
constexpr int kMaxGroupDepth = 32;
// Also caps the entries of property tables. At the cap a table of 12-byte entries takes 4 +
// 1048576 * 12 = 12582916 bytes, so the 32-bit size products in Table and Problem cannot wrap.
constexpr std::int32_t kMaxAnimations = 1 << 20;
// Binding walks a group's tree once per path: shared children are counted per
// use, so that a small image cannot ask for an endless walk.
constexpr std::uint64_t kMaxGroupTree = 1 << 16;

// Lives for one binding and keeps a verdict per record address, so a record shared by several
// groups or names is checked and reported once. It holds a reference to the loader, which must
// outlive it.
class BankCheck {
public:
    BankCheck(const DynamicLoader& loader, Addr32 bank) : loader_(loader), bank_(bank) {}

    // A zero-terminated text wholly inside the image.
    bool Text(Addr32 at) const {
        if (!loader_.Contains(at, 1))
            return false;
        const auto* p = static_cast<const char*>(ARENA_toptr(at));
        // The range is widened before each byte is read, so the scan ends with the image; a text
        // without a zero by then fails.
        for (std::uint32_t n = 0; loader_.Contains(at, n + 1); ++n)
            if (p[n] == 0)
                return true;
        return false;
    }

    bool Table(Addr32 at, std::uint32_t entrySize) const {
        if (at % 4 != 0 || !loader_.Contains(at, 4))
            return false;
        const std::int32_t count = std::int32_t(LE_load32(ARENA_toptr(at)));
        // Sign and cap are tested before the multiplication, because a negative count turned
        // unsigned would wrap the product. An empty table needs just the 4 bytes of its count.
        return count >= 0 && count <= kMaxAnimations &&
               loader_.Contains(at, 4 + std::uint32_t(count) * entrySize);
    }

    // Checks a record once (children first); a bad one is refused by name.
    bool Record(Addr32 at, int depth) {
        auto seen = state_.find(at);
        if (seen != state_.end())
            return seen->second == kGood; // kBusy: a group that contains itself
        if (depth > kMaxGroupDepth || !loader_.Contains(at, 4)) {
            state_[at] = kBad;
            detail::RefuseRecord(ARENA_toptr(at), bank_);
            return false;
        }
        // Marked before the children are visited: if group A holds B and B holds A, the inner
        // visit to A finds kBusy, so B and then A are refused instead of recursing without end.
        state_[at] = kBusy;
        tree_[at] = 1;
        height_[at] = 1;
        const bool good = Fields(at, depth);
        state_[at] = good ? kGood : kBad;
        if (!good)
            detail::RefuseRecord(ARENA_toptr(at), bank_);
        return good;
    }

private:
    enum State { kBusy, kGood, kBad };

    bool Fields(Addr32 at, int depth) {
        const auto* bytes = static_cast<const std::uint8_t*>(ARENA_toptr(at));
        const std::uint16_t kind = LE_load16(bytes);
        if (kind >= kChannelKinds || (kind >= 3 && kind <= 9))
            return false; // kinds 3-9 are made only by code
        // A group: property table address at 4, u16 child count at 8, child addresses from 12. The
        // fixed 12 bytes are confirmed before the count is read, and the whole child list before a
        // child is followed.
        if (kind == 15) {
            if (!loader_.Contains(at, 12))
                return false;
            const std::uint16_t children = LE_load16(bytes + 8);
            if (!loader_.Contains(at, 12 + 4u * children))
                return Refuse(at, "children outside the image");
            if (children * sizeof(void*) >= kMaxSmallRequest)
                return Refuse(at, "too many children");
            const Addr32 table = LE_load32(bytes + 4);
            if (table && !Table(table, sizeof(PropertyValueEntry)))
                return Refuse(at, "property table outside the image");
            bool good = true;
            std::uint64_t tree = 1;
            int height = 1;
            // A bad child does not end the loop, so its siblings are still checked and reported. A
            // null child is allowed and adds nothing to tree or height.
            for (int i = children - 1; i >= 0; --i) {
                const Addr32 child = LE_load32(bytes + 12 + 4 * i);
                if (child && !Record(child, depth + 1))
                    good = false;
                // A leaf counts 1, a group naming it twice 3, a group naming that one twice 7.
                // Sixteen such levels give 65535 and pass; a seventeenth gives 131071 and is
                // refused, though only 17 records exist.
                tree += child ? tree_[child] : 0;
                height = std::max(height, child ? height_[child] + 1 : 1);
            }
            tree_[at] = tree;
            // The depth argument misses paths through records already judged. A chain of 20 groups
            // checked on its own and then hung below 20 more returns at once at its top, but the
            // heights add up to 40, over the limit of 32.
            height_[at] = height;
            // Binding recurses as deep as the tallest path, whichever way it is reached.
            return good && tree <= kMaxGroupTree && height <= kMaxGroupDepth;
        }
        if (const char* problem = CheckRecord(loader_, at))
            return Refuse(at, problem);
        return true;
    }

    // Only reports the reason; Record marks the record as bad when the false comes back.
    bool Refuse(Addr32 at, const char* problem) const {
        ZQGL::Printf(0, "ZQGLAnim::BindAnimationBank - record at %u refused: %s\n", at, problem);
        return false;
    }

    const DynamicLoader& loader_;
    Addr32 bank_;
    std::unordered_map<Addr32, State> state_;
    std::unordered_map<Addr32, std::uint64_t> tree_; // records a walk from here visits
    std::unordered_map<Addr32, int> height_;         // levels of groups from here down
};

// Returns the first problem found, or null for none. The order matters: the record's range is
// confirmed before its count is read, the count before the arrays are measured, and the arrays
// before their names are followed. The animation records are left to BankCheck::Record.
const char* Problem(BankCheck& check, const DynamicLoader& loader, Addr32 at) {
    if (!loader.Contains(at, sizeof(AnimationBank)))
        return "the record lies outside its object";
    if (at % 4 != 0)
        return "the record is not on a word boundary";
    const auto* bank = static_cast<const AnimationBank*>(ARENA_toptr(at));
    if (bank->count < 0 || bank->count > kMaxAnimations)
        return "bad animation count";
    const std::uint32_t n = std::uint32_t(bank->count);
    // A bank without animations may have null arrays: their range is not tested, and address 0
    // passes the alignment test below.
    if (n &&
        (!loader.Contains(bank->records.addr, 4 * n) || !loader.Contains(bank->names.addr, 4 * n)))
        return "the record or name array lies outside its object";
    if (bank->records.addr % 4 != 0 || bank->names.addr % 4 != 0)
        return "the record or name array is not on a word boundary";
    if (bank->properties && !check.Table(bank->properties.addr, sizeof(PropertyNameEntry)))
        return "the property-name table lies outside its object";
    if (bank->properties) {
        const PropertyNames* table = bank->properties.get();
        for (std::int32_t i = 0; i < table->count; ++i)
            if (!check.Text(table->Entries()[i].name.addr))
                return "a property name lies outside its object";
    }
    for (std::uint32_t i = 0; i < n; ++i)
        if (!check.Text(bank->names.get()[i].addr))
            return "an animation name lies outside its object";
    return nullptr;
}

// Binary search; compare gives the sign of the wanted key minus the entry's. The entries must be
// sorted: in an unsorted table the search still ends but can miss an entry. With 5 entries and the
// match at index 3, it tries 2, moves lo to 3, and hits 3. A count of 0 gives -1 at once.
template <class Entry, class Compare>
int Search(const Entry* entries, std::int32_t count, Compare compare) {
    int lo = 0, hi = count - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int order = compare(entries[mid]);
        if (order == 0)
            return mid;
        if (order > 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

} // namespace

bool PropertyNames::FindKey(const PropertyNames* table, const char* name, std::uint16_t* key) {
    // Answered before the null test, so this name is found without any table, and an entry of the
    // same name in a table is never reached.
    if (std::strcmp(name, "FPS") == 0) { // the built-in table of one entry
        *key = 1;
        return true;
    }
    if (!table)
        return false;
    const int i = Search(table->Entries(), table->count, [name](const PropertyNameEntry& e) {
        return std::strcmp(name, e.name.get());
    });
    if (i < 0)
        return false;
    *key = table->Entries()[i].key;
    return true;
}

bool PropertyValues::Get(const PropertyValues* table, std::uint16_t key, std::int32_t* value) {
    if (!table)
        return false;
    // Two u16 keys differ by less than 65536, so the int difference keeps its sign.
    const int i = Search(table->Entries(), table->count,
                         [key](const PropertyValueEntry& e) { return int(key) - int(e.key); });
    if (i < 0)
        return false;
    *value = table->Entries()[i].value;
    return true;
}

// The index serves the records array too, as both arrays have count entries. The record there may
// be null or refused, because a bank stays accepted when some of its animations fail.
int AnimationBank::FindIndex(const AnimationBank* bank, const char* name) {
    if (!bank || !AcceptedBanks().count(ARENA_toaddr(bank)))
        return -1;
    const Ptr32<const char>* names = bank->names.get();
    return Search(names, bank->count,
                  [name](const Ptr32<const char>& e) { return std::strcmp(name, e.get()); });
}

bool BindAnimationBank(Addr32 at, std::uint32_t size, DynamicLoader* loader, const char* name) {
    MemoryManager* manager = GetMemoryManager();
    if (!manager || !loader)
        return false;
    if (!ZQGL::CoversRecord("ZQGLAnim::BindAnimationBank", name, size, sizeof(AnimationBank)))
        return false;
    BankCheck check(*loader, at);
    if (const char* problem = Problem(check, *loader, at)) {
        ZQGL::Printf(0, "ZQGLAnim::BindAnimationBank - bank \"%s\" refused: %s\n", name, problem);
        return false;
    }
    AcceptedBanks().insert(at);
    const auto* bank = static_cast<const AnimationBank*>(ARENA_toptr(at));
    int refused = 0;
    // Counts array slots, not records: a bad record listed under two names counts twice but is
    // reported once.
    for (int i = bank->count - 1; i >= 0; --i) {
        const Addr32 record = bank->records.get()[i].addr;
        if (record && !check.Record(record, 0))
            ++refused;
    }
    if (refused)
        ZQGL::Printf(0, "ZQGLAnim::BindAnimationBank - bank \"%s\": %d animation(s) refused\n",
                     name, refused);
    // The second pass gets its verdicts from the first, without new reports, and binds a record
    // listed several times once. Slots A, B, A bind the last A, then B, and skip the first slot.
    std::unordered_set<Addr32> bound;
    for (int i = bank->count - 1; i >= 0; --i) {
        const Addr32 record = bank->records.get()[i].addr;
        if (record && check.Record(record, 0) && bound.insert(record).second)
            manager->BindChannelData(ARENA_toptr(record), at);
    }
    return true;
}

// After this FindIndex gives -1 for each bank until it is bound again.
void DropAllBanks() {
    AcceptedBanks().clear();
}

// A stale address in the accepted set would let FindIndex search whatever is loaded there next.
// Dropping a bank that was never accepted leaves the set as it is.
void DropAnimationBank(Addr32 bank) {
    AcceptedBanks().erase(bank);
    detail::DropBankEntries(bank);
}

} // namespace ZQGLAnim
