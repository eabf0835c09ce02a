/*
 * Turns the fields of registered objects into a flat run of bytes and back. A walk starts with
 * Begin, pushes an object and visits its field tables; each saved field takes the next bytes of
 * the buffer, so a load must visit the same tables in the same order as the save. A SAVE or CHECK
 * walk also notes in each table where its bytes start, and VisitField, SaveFrom and ReadField use
 * that note to reach one table or field later. The note is shared by visitors of the same m_value,
 * so it must come from a walk with this buffer's layout.
 */
#include "lib/platform/core/statevisitor.h"

#include "lib/platform/core/print.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// A whole-state buffer is half a megabyte: made afresh, its pages fault in
// each time a restore, a save or a load check takes one. A few are kept,
// zeroed, for the next.
constexpr std::size_t kKeptFrom = std::size_t(1) << 16;
constexpr std::size_t kKeptMost = 4;

struct KeptBuffers {
    std::mutex lock;
    std::vector<std::vector<std::uint8_t>> buffers;
};

KeptBuffers& Kept() {
    static KeptBuffers* kept = new KeptBuffers; // outlives every static visitor
    return *kept;
}

// Reuses a kept buffer only when its size is exactly the one asked for. The buffer leaves the
// list, so it has one owner at a time. In both cases the bytes are all zero.
std::vector<std::uint8_t> TakeBuffer(std::uint32_t capacity) {
    if (capacity >= kKeptFrom) {
        KeptBuffers& kept = Kept();
        std::lock_guard<std::mutex> hold(kept.lock);
        for (auto it = kept.buffers.begin(); it != kept.buffers.end(); ++it)
            if (it->size() == capacity) {
                std::vector<std::uint8_t> buffer = std::move(*it);
                kept.buffers.erase(it);
                return buffer;
            }
    }
    return std::vector<std::uint8_t>(capacity, 0);
}

void KeepBuffer(std::vector<std::uint8_t>&& buffer) {
    if (buffer.size() < kKeptFrom)
        return;
    // Cleared before the lock is taken, so other threads do not wait for the fill.
    std::fill(buffer.begin(), buffer.end(), std::uint8_t(0));
    KeptBuffers& kept = Kept();
    std::lock_guard<std::mutex> hold(kept.lock);
    // When four are kept already, the buffer is not moved from and is freed with its owner.
    if (kept.buffers.size() < kKeptMost)
        kept.buffers.push_back(std::move(buffer));
}

bool Saved(const FieldDesc& d, std::int32_t value) {
    // The mask has one bit for each kind of snapshot: a mask of 5 (binary 101) saves the field for
    // values 0 and 2, not for 1. The range test comes first because a shift by a negative or too
    // large count is undefined.
    return value >= 0 && value < 32 && (d.mask >> value) & 1u;
}

// The handle that a member names, in its member form.
std::int32_t MemberHandle(const FieldDesc& d, const std::uint8_t* member) {
    if (d.type & FIELD_POINTER) {
        void* object;
        // Member addresses come as bytes, so values are copied with memcpy rather than read
        // through a cast pointer.
        std::memcpy(&object, member, sizeof object);
        return FIELDTABLE_ToHandle(d.type, object);
    }
    std::int32_t h;
    switch (FIELD_Width(d.type)) {
    case 1:
        // Read as signed, so a stored 0xFF becomes -1, no object, and not 255.
        h = std::int8_t(member[0]);
        break;
    case 2: {
        std::int16_t v;
        std::memcpy(&v, member, 2);
        h = v;
        break;
    }
    default:
        std::memcpy(&h, member, 4);
        break;
    }
    return FIELDTABLE_IsValidHandle(d.type, h) ? h : -1;
}

// The reverse of MemberHandle. Narrowing keeps the low bytes, so -1 becomes 0xFF or 0xFFFF and
// reads back as -1.
void StoreMember(const FieldDesc& d, std::uint8_t* member, std::int32_t h) {
    if (d.type & FIELD_POINTER) {
        void* object = FIELDTABLE_ToPointer(d.type, h);
        std::memcpy(member, &object, sizeof object);
        return;
    }
    switch (FIELD_Width(d.type)) {
    case 1:
        member[0] = std::uint8_t(h);
        break;
    case 2: {
        const std::int16_t v = std::int16_t(h);
        std::memcpy(member, &v, 2);
        break;
    }
    default:
        std::memcpy(member, &h, 4);
        break;
    }
}

// A handle takes at most four bytes, so an 8-byte pointer member shrinks to 4 in the snapshot.
// Other fields keep their full size.
std::uint32_t SnapSize(const FieldDesc& d) {
    return FIELD_IsHandle(d.type) ? (d.size < 4 ? d.size : 4) : d.size;
}

// Lowest byte first, whatever the machine's byte order: 0x0102 in two bytes is stored as 02 01.
void WriteHandle(std::uint8_t* at, std::int32_t h, std::uint32_t size) {
    const std::uint32_t u = std::uint32_t(h);
    for (std::uint32_t i = 0; i < size; ++i)
        at[i] = std::uint8_t(u >> (8 * i));
}

std::int32_t ReadHandle(const std::uint8_t* at, std::uint32_t size) {
    std::uint32_t u = 0;
    for (std::uint32_t i = 0; i < size; ++i)
        u |= std::uint32_t(at[i]) << (8 * i);
    // Two bytes FF FF give 0xFFFF; bit 15 is set, so the upper half is filled and the result is
    // -1. A size of 4 must skip this, since a shift by 32 is undefined.
    if (size > 0 && size < 4 && (u >> (8 * size - 1)) & 1u)
        u |= ~0u << (8 * size); // a short handle of -1 stays -1
    return std::int32_t(u);
}

} // namespace

CStateVisitor::CStateVisitor(std::uint32_t capacity, std::int32_t value)
    : m_buffer(TakeBuffer(capacity)), m_value(value) {}

CStateVisitor::~CStateVisitor() {
    KeepBuffer(std::move(m_buffer));
}

// Resets the walk but not the buffer, m_value or m_time, so a LOAD begun after a SAVE reads what
// that save wrote.
void CStateVisitor::Begin(std::int32_t mode, const CStateVisitor*) {
    m_mode = mode;
    m_pos = 0;
    m_lastfield = 0;
    m_depth = 0;
    m_base = nullptr;
    m_overflow = false;
    m_badhandles = 0;
}

void CStateVisitor::PushObject(const char* name, void* object) {
    if (m_depth >= kStackDepth) {
        PRINT(PRINT_ALERT, "CStateVisitor::PushObject - object stack full at %s\n", name);
        return;
    }
    m_stack[m_depth++] = Entry{name, object};
    // m_base follows the top of the stack; Copy adds field offsets to it.
    m_base = object;
}

void CStateVisitor::PopObject() {
    if (m_depth > 0)
        --m_depth;
    m_base = m_depth ? m_stack[m_depth - 1].object : nullptr;
}

// The position is compared with the size first, so the subtraction cannot wrap. An overflow lasts:
// with 2 bytes left a 4-byte field is refused, and so is a 1-byte field after it, which keeps
// later fields from landing in wrong places. The message is printed only for the first refusal.
bool CStateVisitor::Room(std::uint32_t size) {
    if (!m_overflow && m_pos <= m_buffer.size() && size <= m_buffer.size() - m_pos)
        return true;
    if (!m_overflow)
        PRINT(PRINT_ALERT, "CStateVisitor::Visit - snapshot buffer of %u bytes full at %s\n",
              unsigned(m_buffer.size()), TopName() ? TopName() : "?");
    m_overflow = true;
    return false;
}

void CStateVisitor::Copy(const FieldDesc& d) {
    const std::uint32_t size = SnapSize(d);
    if (!Room(size))
        return;
    std::uint8_t* at = m_buffer.data() + m_pos;
    // CHECK never touches the object, so it gets no member address.
    std::uint8_t* member =
        m_mode == CHECK ? nullptr : static_cast<std::uint8_t*>(m_base) + d.offset;
    if (m_mode == SAVE)
        m_lastfield = m_pos;
    if (FIELD_IsHandle(d.type)) {
        if (m_mode == SAVE) {
            WriteHandle(at, MemberHandle(d, member), size);
        } else {
            std::int32_t h = ReadHandle(at, size);
            if (!FIELDTABLE_IsValidHandle(d.type, h)) {
                // A bad handle is counted in both reading modes, but only a LOAD tells the
                // resolver and stores -1 in the member.
                ++m_badhandles;
                if (m_mode == LOAD)
                    FIELDTABLE_GetHandleResolver()->OnBadHandle(d.type, h);
                h = -1;
            }
            if (m_mode == LOAD)
                StoreMember(d, member, h);
        }
    } else if (m_mode == SAVE) {
        std::memcpy(at, member, size);
    } else if (m_mode == LOAD) {
        std::memcpy(member, at, size);
        // A damaged snapshot may hold any byte where a flag was saved; a
        // bool holding anything but 0 or 1 is undefined to read.
        if ((d.type & 0xFF) == FIELD_BOOL)
            for (std::uint32_t i = 0; i < size; ++i)
                member[i] = member[i] != 0;
    }
    // Advances by the same amount in each mode, which keeps save, load and check in step.
    m_pos += size;
}

void CStateVisitor::Visit(FieldTableReg* reg) {
    if (!reg)
        return;
    // A check walks the same layout as a save: it finds the same places.
    if ((m_mode == SAVE || m_mode == CHECK) && m_value >= 0 && m_value < 3)
        reg->offsets[m_value] = std::int32_t(m_pos);
    // Tested after the offset is noted, so a table visited without an object still has its place
    // recorded.
    if (!m_base)
        return;
    for (const FieldDesc& d : reg->compact)
        if (Saved(d, m_value))
            Copy(d);
}

// Overwrites one field of a snapshot already taken; source points at the member, not at its
// object. The place is found by adding up the sizes of the saved fields before it, so the full
// list must describe the same bytes in the same order as the compact list that Visit walks.
bool CStateVisitor::VisitField(const FieldTableReg* reg, std::uint32_t fieldoffset,
                               const void* source) {
    if (!reg || !source || m_value < 0 || m_value >= 3 || reg->offsets[m_value] < 0)
        return false;
    std::uint32_t at = std::uint32_t(reg->offsets[m_value]);
    for (const FieldDesc& d : reg->full) {
        if (!Saved(d, m_value))
            continue;
        const std::uint32_t size = SnapSize(d);
        if (d.offset == fieldoffset) {
            // Written as a subtraction so that it cannot overflow: in a buffer of 100 bytes, an
            // 8-byte field may start at 92 at the latest.
            if (size > m_buffer.size() || at > m_buffer.size() - size)
                return false;
            const auto* from = static_cast<const std::uint8_t*>(source);
            if (FIELD_IsHandle(d.type))
                WriteHandle(m_buffer.data() + at, MemberHandle(d, from), size);
            else
                std::memcpy(m_buffer.data() + at, from, size);
            return true;
        }
        at += size;
    }
    return false;
}

bool CStateVisitor::ReadField(const FieldTableReg* reg, std::uint32_t fieldoffset, void* out,
                              std::uint32_t size) const {
    if (!reg || !out || m_value < 0 || m_value >= 3 || reg->offsets[m_value] < 0)
        return false;
    std::uint32_t at = std::uint32_t(reg->offsets[m_value]);
    for (const FieldDesc& d : reg->full) {
        if (!Saved(d, m_value))
            continue;
        const std::uint32_t snapsize = SnapSize(d);
        if (d.offset == fieldoffset) {
            // Handles are refused because their bytes here are in snapshot form, not in the
            // member's.
            if (FIELD_IsHandle(d.type) || snapsize != size || size > m_buffer.size() ||
                at > m_buffer.size() - size)
                return false;
            std::memcpy(out, m_buffer.data() + at, size);
            return true;
        }
        at += snapsize;
    }
    return false;
}

// Saves one table again from another object, at the place noted for it. It borrows the running
// walk's state for Copy and puts it back afterwards, so it can be called in the middle of a walk.
bool CStateVisitor::SaveFrom(FieldTableReg* reg, const void* base) {
    if (!reg || !base || m_value < 0 || m_value >= 3 || reg->offsets[m_value] < 0)
        return false;
    const std::uint32_t pos = m_pos, last = m_lastfield;
    const std::int32_t mode = m_mode;
    void* const oldbase = m_base;
    const bool overflow = m_overflow;
    m_pos = std::uint32_t(reg->offsets[m_value]);
    m_mode = SAVE;
    // Cleared so that an earlier overflow does not make Room refuse these fields; the walk's own
    // flag returns below.
    m_overflow = false;
    m_base = const_cast<void*>(base);
    for (const FieldDesc& d : reg->compact)
        if (Saved(d, m_value))
            Copy(d);
    // On false, the fields before the buffer's end have already been written.
    const bool ok = !m_overflow;
    m_pos = pos;
    m_lastfield = last;
    m_mode = mode;
    m_base = oldbase;
    m_overflow = overflow;
    return ok;
}
