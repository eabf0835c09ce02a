// The content tree the build wrote with the content tool (HOCKEY_TEST_CONTENT),
// for tests that read or play from a whole tree: copying it, or reading it
// back, costs milliseconds, where building it again costs half a minute a
// test program under the sanitizers. One test compares it with a tree built
// afresh, so a stale or different tree is caught there.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

// The build's tree, every file by its path under the root ("gamedata/x.o").
const std::map<std::string, std::vector<unsigned char>>& BuiltTree();
// The build's tree copied to `to` (made if missing); false with `error` set
// when it cannot be.
bool CopyBuiltTree(const std::filesystem::path& to, std::string* error);

} // namespace testsupport
