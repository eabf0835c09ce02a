// Lines the system layer must tell the person running the program (a user
// file it will not touch, a write that failed, a folder it refuses to use).
// They go to standard error until the program's log installs itself.
#pragma once

namespace sys {

class DiagnosticSink {
public:
    virtual ~DiagnosticSink() = default;
    // One line, without its line break.
    virtual void line(const char* text) = 0;
};

// Installs sink (null: standard error again); returns the one it replaces,
// null for standard error.
DiagnosticSink* diagnostic_set_sink(DiagnosticSink* sink);
void diagnostic(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace sys
