// Captures what REPORT_error reports while the object lives.
#pragma once

#include "lib/platform/core/print.h"

#include <string>
#include <vector>

class ReportCapture {
public:
    ReportCapture();
    ~ReportCapture();
    const std::vector<std::string>& texts() const;
    bool contains(const std::string& text) const;

private:
    ReportFn previous_;
};
