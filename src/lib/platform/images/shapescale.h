// Half-size images, mip chains and the swizzled pixel order of SHAPE images.
#pragma once

struct SHAPE;

// An image with levels: its levels 1..n as a new image. Without levels: a
// new image of half the width and height (odd sides lose their last row or
// column) for types 0x79, 0x7B, 0x7F, 0x66 (top-left pixel of every 2 x 2
// block) and 0x7E, 0x78, 0x6D, 0x7D, 0x65 (the block's mean per channel,
// rounded down); null for any other type or a side of 1.
SHAPE* SHAPE_halfsize(const SHAPE* image);
// Level 0 of image followed by levels halved from it, at most log2 of the
// smaller side of them; null if a halving fails.
SHAPE* SHAPE_mipped(const SHAPE* image, int levels);
SHAPE* SHAPE_fullmips(const SHAPE* image);
// Copies with the pixels of every level in swizzled or row order and flag
// 0x2000 set or clear. Swizzling needs power-of-two sides (null otherwise);
// 4-bit and block-compressed pixels are not moved.
SHAPE* SHAPE_swizzled(const SHAPE* image);
SHAPE* SHAPE_unswizzled(const SHAPE* image);
