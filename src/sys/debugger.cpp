/*
 * Detects a tracer from the process's own status file and sends debugger text to stderr, flushed
 * at once.
 */
#include "sys/debugger.h"

#include <cstdio>
#include <cstring>

namespace sys {

bool debugger_present() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return false;
    char line[256];
    bool traced = false;
    while (std::fgets(line, sizeof line, f)) {
        // The kernel reports 0 when nobody traces the process; an unopenable file also counts as
        // untraced.
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            int pid = 0;
            std::sscanf(line + 10, "%d", &pid);
            traced = pid != 0;
            break;
        }
    }
    std::fclose(f);
    return traced;
}

void debugger_output(const char* text) {
    std::fputs(text, stderr);
    std::fflush(stderr);
}

} // namespace sys
