// A PNG file of 8-bit RGB pixels, for screenshots: stored (uncompressed)
// deflate blocks, so it needs no compression library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// rgb holds height rows of width pixels, three bytes each, top row first,
// rows pitch bytes apart. False when the file cannot be written whole.
bool PNG_writergb(const std::string& path, const std::uint8_t* rgb, int width, int height,
                  int pitch);
// The same file's bytes in memory (replacing file's content).
bool PNG_encodergb(std::vector<std::uint8_t>* file, const std::uint8_t* rgb, int width, int height,
                   int pitch);
