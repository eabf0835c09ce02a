// Writes seed files for the string-table fuzz target: a table with ids, a
// bare offsets table, and an empty-text table.
#include "bytewrite/bytewrite.h"
#include "strtabwrite/string_table_writer.h"

#include <string>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string dir = argv[1];
    bytewrite::WriteFile(dir + "/seed_ids",
                         strtabwrite::string_table({{1, "Period"}, {2, "Shots"}, {7, "\xC5ngby"}}));
    bytewrite::WriteFile(dir + "/seed_bare", strtabwrite::bare_string_table({"one", "two", ""}));
    bytewrite::WriteFile(dir + "/seed_empty", strtabwrite::string_table({{5, ""}}));
    return 0;
}
