// Writes seed files for the check-data fuzz target: the full sample files
// and a short one.
#include "bytewrite/bytewrite.h"
#include "chkwrite/chkwrite.h"

#include <string>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string dir = argv[1];
    bytewrite::WriteFile(dir + "/seed_rows", chkwrite::Rows(chkwrite::SampleRows()));
    bytewrite::WriteFile(dir + "/seed_reactions", chkwrite::Reactions(chkwrite::SampleReactions()));
    bytewrite::WriteFile(dir + "/seed_short",
                         chkwrite::Reactions({chkwrite::SampleReactions()[3]}, 40));
    return 0;
}
