// Builds big-file archives (".viv") in memory or on disk: all three
// directory types, an optional version trailer, and the layout of what was
// written so that a test can damage a chosen field.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vivwrite {

class ArchiveWriter {
public:
    enum class Type {
        C0FB = 1, // 16-bit header fields, 3-byte offsets and sizes
        BIGF = 2, // 4-byte fields
        BIG = 3,  // "BIG" and a digit: offset fields of 1..8 bytes, sizes of min(width, 4)
    };

    // Where each part of the built archive lies.
    struct Layout {
        std::uint32_t headersize = 0;          // start of file to end of directory
        std::vector<std::uint32_t> entry;      // byte position of each directory entry
        std::vector<std::uint32_t> dataoffset; // byte position of each member's data
        std::uint32_t trailer = 0;             // position of the trailer, 0 when none
    };

    explicit ArchiveWriter(Type type = Type::BIGF, int fieldwidth = 4);

    // Members are written in the order added; data follows the directory.
    ArchiveWriter& add(std::string name, std::string_view data);
    ArchiveWriter& add(std::string name, const std::vector<std::uint8_t>& data);
    // Ends the header with letter, version (0..999 as three digits) and number.
    ArchiveWriter& trailer(char letter, int version, std::uint32_t number);
    // Pads the start of every member's data to a multiple of alignment bytes.
    ArchiveWriter& align(std::uint32_t alignment);

    std::vector<std::uint8_t> build(Layout* layout = nullptr) const;
    // Writes the archive to a file; false when it cannot be written.
    bool write(const std::string& path, Layout* layout = nullptr) const;

private:
    struct Member {
        std::string name;
        std::vector<std::uint8_t> data;
    };
    Type type_;
    int width_;
    std::uint32_t alignment_ = 1;
    bool trailer_ = false;
    char letter_ = 0;
    int version_ = 0;
    std::uint32_t number_ = 0;
    std::vector<Member> members_;
};

} // namespace vivwrite
