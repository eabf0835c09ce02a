// Block compression of SHAPE images into and out of the DXT1 (type 0x60) and
// DXT3 (0x61) layouts, and decoding of DXT1, DXT3 and DXT5 (0x62).
#pragma once

#include <cstdint>

struct SHAPE;

// Packs every level of image (converted to 0x7D first when it is not) into
// a new type 0x60 (mode 1) or 0x61 (mode 3) image with the same header
// width and height. Quality 100 searches every pair of colours; lower values
// may stop a block's search once its error is small. Null when the image
// cannot be converted or the mode is not 1 or 3.
SHAPE* SHAPE_dxtpack(const SHAPE* image, int mode, int quality);
// Mode 1 below 26 bits per pixel, else mode 3; quality 100.
SHAPE* SHAPE_todxt(const SHAPE* image);

// Compresses one block of up to 4 x 4 pixels (alpha-red-green-blue words,
// row by row with a stride of 4; width and height are the pixels that exist)
// into 8 bytes (mode 1) or 16 bytes (mode 3).
void SHAPE_dxtblock(const std::uint32_t pixels[16], int width, int height, int mode, int quality,
                    std::uint8_t* out);

// Decodes one level of width x height pixels (multiples of 4) of blocks in
// mode 1, 3 or 5 into alpha-red-green-blue words, width words per row.
void SHAPE_dxtdecode(std::uint32_t* destination, const std::uint8_t* source, int width, int height,
                     int mode);
