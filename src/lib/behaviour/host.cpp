/*
 * Holds the one current host that memory requests and log text go through, falling back to the C
 * heap and stderr.
 */
#include "lib/behaviour/host.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

class DefaultHost final : public EngineHost {
public:
    void Log(const char* text) override { std::fputs(text, stderr); }
    void* Alloc(std::size_t size, const char*) noexcept override { return std::malloc(size); }
    void Free(void* memory) override { std::free(memory); }
};

DefaultHost g_default;
EngineHost* g_host = &g_default;

} // namespace

// Memory goes back to whichever host is current when it is freed, so the host should not change
// while blocks are outstanding.
void OXAENGINE_SetHost(EngineHost* host) {
    g_host = host ? host : &g_default;
}

EngineHost& OXAENGINE_Host() {
    return *g_host;
}

void OXAENGINE_Logf(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_host->Log(text);
}
