// Captures the system layer's diagnostic lines while the object lives.
#pragma once

#include "sys/diagnostic.h"

#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

class DiagnosticCapture : public sys::DiagnosticSink {
public:
    DiagnosticCapture();
    ~DiagnosticCapture() override;
    void line(const char* text) override;
    std::vector<std::string> lines() const;
    // Lines that hold text.
    int count(const std::string& text) const;

private:
    sys::DiagnosticSink* previous_;
    mutable std::mutex lock_;
    std::vector<std::string> lines_;
};

} // namespace testsupport
