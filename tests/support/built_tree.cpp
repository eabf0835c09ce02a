/*
 * Gives tests the build's content tree, either as bytes in memory or as a copy on disk that they
 * may change.
 */
#include "support/built_tree.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace testsupport {

const std::map<std::string, std::vector<unsigned char>>& BuiltTree() {
    // Read once, at the first call, and shared by later calls in the same program; changes on disk
    // after that are not seen.
    static const auto tree = [] {
        std::map<std::string, std::vector<unsigned char>> files;
        const std::filesystem::path root = HOCKEY_TEST_CONTENT;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file())
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            // The generic form has forward slashes on each platform, so the keys are the same
            // everywhere.
            files[entry.path().lexically_relative(root).generic_string()] =
                std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
        }
        return files;
    }();
    return tree;
}

bool CopyBuiltTree(const std::filesystem::path& to, std::string* error) {
    std::error_code failure;
    std::filesystem::create_directories(to, failure);
    // These overloads report through failure instead of throwing, and a failed directory skips the
    // copy. Files already in the target that the tree lacks are kept.
    if (!failure)
        std::filesystem::copy(HOCKEY_TEST_CONTENT, to,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing,
                              failure);
    if (failure) {
        *error =
            "cannot copy the build's content tree to " + to.string() + ": " + failure.message();
        return false;
    }
    return true;
}

} // namespace testsupport
