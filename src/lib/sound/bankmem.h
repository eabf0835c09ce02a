// Bounds-checked little-endian access to a bank instance's memory, shared by
// the routines and the sound targets.
#pragma once

#include "lib/sound/bankroutine.h"
#include "lib/sound/plin.h"

#include <cstdint>
#include <cstring>

// Bounds-checked access to the instance: an access outside faults the call
// and reads 0.
struct SndBankMem {
    // Borrowed, not owned: copies of this struct share one context and so one fault flag, which
    // nothing here clears.
    SndRoutineContext* c;

    bool in(std::uint32_t at, std::uint32_t bytes) {
        // The sum is 64-bit because 0xFFFFFFFC plus 4 would wrap to 0 in 32 bits and pass. An
        // access may end exactly at size.
        if (at >= c->floor && std::uint64_t(at) + bytes <= c->size)
            return true;
        c->fault = true;
        return false;
    }
    std::int32_t i32(std::uint32_t at) {
        if (!in(at, 4))
            return 0;
        std::uint32_t v;
        // memcpy lets the offset be unaligned.
        std::memcpy(&v, c->memory + at, 4);
        return std::int32_t(v);
    }
    void i32(std::uint32_t at, std::int32_t v) {
        if (in(at, 4))
            std::memcpy(c->memory + at, &v, 4);
    }
    float f32(std::uint32_t at) {
        if (!in(at, 4))
            return 0.0f;
        float v;
        std::memcpy(&v, c->memory + at, 4);
        return v;
    }
    void f32(std::uint32_t at, float v) {
        if (in(at, 4))
            std::memcpy(c->memory + at, &v, 4);
    }
    std::uint8_t u8(std::uint32_t at) { return in(at, 1) ? c->memory[at] : 0; }
    void u8(std::uint32_t at, std::uint8_t v) {
        if (in(at, 1))
            c->memory[at] = v;
    }
    std::uint16_t u16(std::uint32_t at) {
        if (!in(at, 2))
            return 0;
        std::uint16_t v;
        std::memcpy(&v, c->memory + at, 2);
        return v;
    }
    void u16(std::uint32_t at, std::uint16_t v) {
        if (in(at, 2))
            std::memcpy(c->memory + at, &v, 2);
    }
    // A failed read gives the unbound handle rather than zero bytes.
    PlinHandle handle(std::uint32_t at) {
        PlinHandle h = PLIN_UNBOUND;
        if (in(at, 8))
            std::memcpy(&h, c->memory + at, 8);
        return h;
    }
    void handle(std::uint32_t at, const PlinHandle& h) {
        if (in(at, 8))
            std::memcpy(c->memory + at, &h, 8);
    }
    // Checks the whole range once and hands out a raw pointer into the instance, for library calls
    // that take an array. The caller must look at the fault flag before using it; 0 bytes at
    // exactly size still pass.
    void* at(std::uint32_t at, std::uint32_t bytes) {
        return in(at, bytes) ? c->memory + at : nullptr;
    }
};
