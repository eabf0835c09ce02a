// Writes seed inputs for the archive directory fuzz target: archives of each
// directory type and field width, with and without a version trailer and
// aligned members, holding names and data like the content tree's.
#include "vivwrite/archive_writer.h"

#include <string>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    using vivwrite::ArchiveWriter;
    const std::string folder = argv[1];
    const struct {
        const char* name;
        ArchiveWriter::Type type;
        int width;
        bool trailer;
        std::uint32_t alignment;
    } forms[] = {
        {"bigf", ArchiveWriter::Type::BIGF, 4, false, 1},
        {"bigf_trailer", ArchiveWriter::Type::BIGF, 4, true, 16},
        {"c0fb", ArchiveWriter::Type::C0FB, 3, false, 1},
        {"c0fb_trailer", ArchiveWriter::Type::C0FB, 3, true, 4},
        {"big3", ArchiveWriter::Type::BIG, 3, false, 1},
        {"big8", ArchiveWriter::Type::BIG, 8, true, 8},
    };
    for (const auto& f : forms) {
        ArchiveWriter writer(f.type, f.width);
        writer.add("a", "the first member")
            .add("player-body.gld", std::string(40, 'b'))
            .add("dir/net.gld", std::string("\0\1\2\3", 4))
            .add("empty", "");
        if (f.trailer)
            writer.trailer('L', 231, 7);
        writer.align(f.alignment);
        if (!writer.write(folder + "/seed_" + f.name))
            return 1;
    }
    return 0;
}
