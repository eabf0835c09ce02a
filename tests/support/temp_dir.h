// A fresh folder under the temp folder, removed with everything in it when the
// object goes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // Writes a file of these bytes in the folder; its path.
    std::string put(const std::string& name, const std::vector<std::uint8_t>& bytes) const;

private:
    std::string path_;
};

} // namespace testsupport
