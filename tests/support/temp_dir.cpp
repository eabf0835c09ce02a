/*
 * Makes its folder under TMPDIR, or under /tmp when that is unset or empty.
 */
#include "support/temp_dir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace testsupport {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/hockey-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so pattern then holds the real path.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("TempDir: mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::put(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    const std::string path = *this / name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        throw std::runtime_error("TempDir: cannot write " + path);
    std::fclose(f);
    return path;
}

} // namespace testsupport
