/*
 * Puts itself in place as the diagnostic sink and stores each line under a lock, so lines may
 * arrive from other threads.
 */
#include "support/diagnostic_capture.h"

namespace testsupport {

// Keeps the earlier sink for the destructor, so nested captures must end in reverse order.
DiagnosticCapture::DiagnosticCapture() : previous_(sys::diagnostic_set_sink(this)) {}

DiagnosticCapture::~DiagnosticCapture() {
    sys::diagnostic_set_sink(previous_);
}

void DiagnosticCapture::line(const char* text) {
    std::lock_guard<std::mutex> hold(lock_);
    lines_.emplace_back(text);
}

std::vector<std::string> DiagnosticCapture::lines() const {
    std::lock_guard<std::mutex> hold(lock_);
    return lines_;
}

int DiagnosticCapture::count(const std::string& text) const {
    std::lock_guard<std::mutex> hold(lock_);
    // A line counts once however often it holds the text.
    int n = 0;
    for (const std::string& l : lines_)
        n += l.find(text) != std::string::npos;
    return n;
}

} // namespace testsupport
