// The field visitor: walks registered objects and copies their fields into a
// flat snapshot buffer (save) or back out of it (load), handles in place of
// pointers. Every access stays inside the buffer: a walk that would pass its
// end stops there and reports it.
#pragma once

#include "lib/platform/core/fieldtable.h"

#include <cstdint>
#include <vector>

class CStateVisitor {
public:
    enum Mode : std::int32_t {
        SAVE = 0,
        LOAD = 1,
        CHECK = 2, // reads like a load, writes nothing: counts the faults only
    };
    static constexpr int kStackDepth = 32;

    CStateVisitor(std::uint32_t capacity, std::int32_t value);
    ~CStateVisitor();
    CStateVisitor(const CStateVisitor& other) = default;
    CStateVisitor& operator=(const CStateVisitor& other) = default;

    void Begin(std::int32_t mode, const CStateVisitor* other = nullptr);
    void PushObject(const char* name, void* object);
    void PopObject();
    void Visit(FieldTableReg* reg);
    bool VisitField(const FieldTableReg* reg, std::uint32_t fieldoffset, const void* source);
    bool SaveFrom(FieldTableReg* reg, const void* base);
    // Copies the snapshot bytes of one field that is not a handle (found as
    // VisitField finds it) into out, when its size is size.
    bool ReadField(const FieldTableReg* reg, std::uint32_t fieldoffset, void* out,
                   std::uint32_t size) const;

    std::uint8_t* Buffer() { return m_buffer.data(); }
    const std::uint8_t* Buffer() const { return m_buffer.data(); }
    std::uint32_t Capacity() const { return std::uint32_t(m_buffer.size()); }
    std::uint32_t Position() const { return m_pos; }
    std::int32_t Mode() const { return m_mode; }
    std::int32_t Value() const { return m_value; }
    void* Base() const { return m_base; }
    const char* TopName() const { return m_depth ? m_stack[m_depth - 1].name : nullptr; }
    // Faults of the walk since Begin: it ran past the buffer's end, or a
    // handle read back was not one of its kind (loaded as none).
    bool Overflowed() const { return m_overflow; }
    // Game-timer time at which the buffer's snapshot was taken.
    std::int32_t Time() const { return m_time; }
    void SetTime(std::int32_t time) { m_time = time; }
    std::int32_t BadHandles() const { return m_badhandles; }

private:
    struct Entry {
        const char* name;
        void* object;
    };
    void Copy(const FieldDesc& d);
    bool Room(std::uint32_t size);

    std::vector<std::uint8_t> m_buffer;
    std::uint32_t m_pos = 0;
    std::uint32_t m_lastfield = 0; // offset of the last field written
    std::int32_t m_value;
    std::int32_t m_mode = SAVE;
    void* m_base = nullptr;
    Entry m_stack[kStackDepth] = {};
    std::int32_t m_depth = 0;
    bool m_overflow = false;
    std::int32_t m_badhandles = 0;
    std::int32_t m_time = 0;
};
