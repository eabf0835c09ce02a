// Reads back the PNG files the program's screenshot writes: 8-bit RGB, no
// interlace, every row filter 0, the image data in stored (uncompressed)
// deflate blocks. Anything else is refused: no compression library needed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct RgbImage {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels; // 0xRRGGBB, top row first

    // 0xDEADBEEF outside the image, which matches no colour a test expects.
    std::uint32_t At(int x, int y) const;
};

// False with the reason in why when the file is missing or not of that form.
bool ReadRgbPng(const std::string& path, RgbImage* image, std::string* why);

} // namespace testsupport
