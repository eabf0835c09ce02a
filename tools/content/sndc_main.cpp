// sndc <install folder>: writes only the content tree's audio rows.
#include "content/content.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: sndc <install folder>\n");
        return 2;
    }
    content::Tree tree;
    std::string error;
    if (!content::BuildAudioTree(&tree, &error) || !content::WriteTree(tree, argv[1], &error)) {
        std::fprintf(stderr, "sndc - %s\n", error.c_str());
        return 1;
    }
    return 0;
}
