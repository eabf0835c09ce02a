// The behaviour engine reaches memory and logging only through its host. The
// host installs one EngineHost before anything else; until then (and after
// OXAENGINE_SetHost(nullptr)) a default on the C heap that logs to stderr
// stands in, so no caller tests for null.
#pragma once

#include <cstddef>

class EngineHost {
public:
    virtual ~EngineHost() = default;
    virtual void Nothing() {}
    virtual void Log(const char* text) = 0;
    virtual void* Alloc(std::size_t size, const char* tag) noexcept = 0;
    virtual void Free(void* memory) = 0;
};

// nullptr restores the default.
void OXAENGINE_SetHost(EngineHost* host);
EngineHost& OXAENGINE_Host();

// Formats into a 256-byte buffer and passes the text to the host's Log.
void OXAENGINE_Logf(const char* format, ...) __attribute__((format(printf, 1, 2)));
