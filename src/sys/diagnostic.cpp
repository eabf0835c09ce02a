/*
 * Formats a line and passes it to the installed sink, or to stderr without one.
 */
#include "sys/diagnostic.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace sys {

namespace {
std::atomic<DiagnosticSink*> gSink{nullptr};
} // namespace

DiagnosticSink* diagnostic_set_sink(DiagnosticSink* sink) {
    return gSink.exchange(sink);
}

void diagnostic(const char* format, ...) {
    // Longer lines are cut to 1023 characters, since vsnprintf keeps room for the terminator.
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (DiagnosticSink* sink = gSink.load())
        sink->line(text);
    else
        std::fprintf(stderr, "%s\n", text);
}

} // namespace sys
