// MD5 message digests (RFC 1321) over a 32-bit byte count.
#pragma once

#include <cstdint>

struct MD5Context {
    std::uint32_t state[4];
    std::uint32_t count; // bytes hashed so far
    std::uint8_t buffer[64];
};

void MD5_init(MD5Context* context);
// A length of -1 hashes up to the terminating NUL.
void MD5_update(MD5Context* context, const void* data, std::int32_t length);
// Length 16: the raw digest; 33 or more: 32 lower-case hexadecimal digits
// and a NUL. Other lengths write nothing.
void MD5_final(MD5Context* context, void* out, std::int32_t length);
