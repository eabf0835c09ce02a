/*
 * Swaps in its own report routine for the object's lifetime and keeps the formatted reports in one
 * process-wide list, which the next capture empties when it starts.
 */
#include "support/report_capture.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {
std::mutex g_mutex;
std::vector<std::string> g_texts;

void capture(const char* format, ...) {
    // vsnprintf cuts a longer report to 1023 characters and the ending zero.
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(g_mutex);
    g_texts.emplace_back(text);
}
} // namespace

ReportCapture::ReportCapture() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_texts.clear();
    previous_ = REPORT_setroutine(capture);
}

ReportCapture::~ReportCapture() {
    REPORT_setroutine(previous_);
}

const std::vector<std::string>& ReportCapture::texts() const {
    return g_texts;
}

bool ReportCapture::contains(const std::string& text) const {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Whole texts are compared, so a fragment does not match.
    for (const std::string& t : g_texts)
        if (t == text)
            return true;
    return false;
}
