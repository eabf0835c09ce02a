/*
 * Prepares a throwaway folder for match benchmarks and clears it away afterwards. The constructor
 * points the user folders into it, writes the content tree, makes that the working folder and then
 * generates the set-up. A step that fails leaves its reason in `error`.
 */
#include "match_inputs.h"

#include "content/content.h"
#include "setupgen/setupgen.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <vector>

MatchInputs::MatchInputs(const char* folderTemplate, int setupSeed) {
    std::vector<char> folder(folderTemplate, folderTemplate + std::strlen(folderTemplate) + 1);
    if (!mkdtemp(folder.data())) {
        error = "no temp folder";
        return;
    }
    dir = folder.data();
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    content::Tree tree;
    const std::string root = dir + "/content";
    if (!content::BuildTree(content::DefaultDataDir(), &tree, &error) ||
        !content::WriteTree(tree, root, &error) || chdir(root.c_str()) != 0) {
        error = "no content tree: " + error;
        return;
    }
    setup = std::make_shared<GameData>();
    SetupGenOptions options;
    options.seed = setupSeed;
    if (!SETUPGEN_Fill(setup.get(), options))
        error = "no set-up";
}

MatchInputs::~MatchInputs() {
    std::error_code ignored;
    // Empty when mkdtemp failed, and then there is nothing to remove.
    if (!dir.empty())
        std::filesystem::remove_all(dir, ignored);
}
