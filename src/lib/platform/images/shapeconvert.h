// Conversion of SHAPE images between pixel types: a table-driven graph of
// single-step row converters, palette expansion, and the luminance-chrominance
// filters of type 0x68.
//
// Conversion classes, in order: 0 = 0x7A; 1 = 0x79; 2 = 0x7B and 0x64;
// 3 = 0x7E; 4 = 0x78; 5 = 0x7F; 6 = 0x7D; 7 = 0x6D; 8 = 0x66; 9 = 0x6A;
// 10 = 0x68; 11 = 0x65. Targets of 8 bits or fewer reached from direct colour
// would need an inverse colour table that nothing builds; they are refused.
#pragma once

#include <cstdint>

struct SHAPE;

// Converts count pixels of one row.
using ShapeRowFn = void (*)(std::uint8_t* destination, const std::uint8_t* source, int count);

int SHAPE_typeclass(std::uint8_t code);

// A new image of the target type; the source is never freed. alpha: the
// alpha bit that 0x78 -> 0x7E sets. swizzle: 1 swizzle the result, 0 leave it
// in row order, -1 as the source was. mip: 0 convert level 0 only, 1 build a
// full mip chain for a source without levels, -1 keep the source's levels.
// A block-compressed target (0x60, 0x61) is packed from 0x7D; 0x62 is
// refused. Reports through REPORT_error and returns null when no chain of
// steps reaches the target.
SHAPE* SHAPE_converttype(const SHAPE* image, std::uint8_t target, int alpha, int swizzle, int mip);
SHAPE* SHAPE_convert(const SHAPE* image, std::uint8_t target);
SHAPE* SHAPE_convertbits(const SHAPE* image, int bits);

// The single-step row converter from the image's type to target, or null
// when one step does not reach it. Prepares the palette tables the converter
// reads when the image has at most 8 bits and the target more; those stay
// valid until the next preparation.
ShapeRowFn SHAPE_getconverter(const SHAPE* image, std::uint8_t target, int alpha);

// The image's palette widened to 256 alpha-red-green-blue entries in table
// (entries the palette does not have are 0); a 0x64 image without a palette
// gets white with alpha i, any other image the module's default (all 0).
const std::uint32_t* SHAPE_palette32(const SHAPE* image, std::uint32_t table[256]);

// Frees a conversion table block.
void SHAPE_freetable(void* table);
