// hockey-content <install folder> [data folder]: writes the content tree.
#include "content/content.h"

#include <cstdio>
#include <string>

// Returns 2 for a wrong argument count, 1 when a step fails and 0 otherwise. Nothing is written
// unless BuildTree succeeded, and both steps report through the same error string.
int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: hockey-content <install folder> [data folder]\n");
        return 2;
    }
    const std::string data = argc == 3 ? argv[2] : content::DefaultDataDir();
    content::Tree tree;
    std::string error;
    if (!content::BuildTree(data, &tree, &error) || !content::WriteTree(tree, argv[1], &error)) {
        std::fprintf(stderr, "hockey-content - %s\n", error.c_str());
        return 1;
    }
    return 0;
}
