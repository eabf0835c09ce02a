// 32-bit handles for the objects that behaviour values name (entities, event
// channels): a value is 32 bits wide in the formats, so it holds a handle,
// never an address. A handle carries a generation, so a stale one finds
// nothing instead of a reused object.
#pragma once

#include <cstdint>
#include <vector>

template <typename T> class HandleTable {
public:
    std::uint32_t Add(T* object) {
        for (std::uint32_t i = 0; i < m_slots.size(); ++i)
            if (!m_slots[i].object) {
                m_slots[i].object = object;
                return Make(i);
            }
        if (m_slots.size() >= 0xFFFF)
            return 0;
        m_slots.push_back(Slot{object, 1});
        return Make(std::uint32_t(m_slots.size() - 1));
    }
    void Remove(std::uint32_t handle) {
        if (Slot* s = Find(handle)) {
            s->object = nullptr;
            s->generation = std::uint16_t(s->generation + 1 ? s->generation + 1 : 1);
        }
    }
    T* Get(std::uint32_t handle) const {
        const Slot* s = const_cast<HandleTable*>(this)->Find(handle);
        return s ? s->object : nullptr;
    }

private:
    struct Slot {
        T* object;
        std::uint16_t generation;
    };
    std::uint32_t Make(std::uint32_t index) const {
        return std::uint32_t(m_slots[index].generation) << 16 | (index + 1);
    }
    Slot* Find(std::uint32_t handle) {
        const std::uint32_t index = (handle & 0xFFFF) - 1;
        if (!(handle & 0xFFFF) || index >= m_slots.size() ||
            m_slots[index].generation != handle >> 16 || !m_slots[index].object)
            return nullptr;
        return &m_slots[index];
    }
    std::vector<Slot> m_slots;
};
