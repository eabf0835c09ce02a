// Writes seed files for the goalie coverage fuzz target: the rectangle bank
// and a two-record bank.
#include "bytewrite/bytewrite.h"
#include "goalcovwrite/goalcovwrite.h"

#include <string>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string dir = argv[1];
    bytewrite::WriteFile(dir + "/seed_bank", goalcovwrite::Bank(goalcovwrite::RectangleBank()));
    bytewrite::WriteFile(dir + "/seed_small",
                         goalcovwrite::Bank({goalcovwrite::Rectangle(2, 6, 5, 4, 1),
                                             goalcovwrite::Rectangle(0, 3, 20, 3, -1)}));
    return 0;
}
