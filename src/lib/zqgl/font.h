// The font drawing back end: the platform's bitmap fonts lay text out into
// glyphs and these callbacks draw them as screen-space textured quads, many
// characters to one draw, through one batch shared by every font.
#pragma once

#include "lib/platform/images/font.h"

#include <cstdint>

struct SHAPE;

namespace ZQGL {

struct TAR;

namespace Font {

// The callbacks as the font module takes them.
const FontOps& Ops();

void SetImage(FONT* font);
void Begin(FONT* font);
void AddGlyph(FONT* font, const std::uint8_t* glyph, float x, float y);
struct GlyphEntry {
    const std::uint8_t* glyph;
    float x, y;
};
void AddGlyphs(FONT* font, const GlyphEntry* entries, int count);
int End(FONT* font);
int Release(FONT* font);

// The drawing state of a prepared font (made on first use of these).
void SetColour(FONT* font, std::uint32_t colour);
std::uint32_t GetColour(FONT* font);
// z of the text (0 at creation).
void SetDepth(FONT* font, float z);
float GetDepth(FONT* font);
// 0: over everything (no depth writes); 1: depth tested and written.
void SetDepthChoice(FONT* font, int choice);
// 1: the second filter mode (linear); otherwise points.
void SetFilterChoice(FONT* font, int choice);
// An image drawn instead of the one the font's data names (null: its own).
// Set before the font is prepared.
void SetImageOverride(FONT* font, SHAPE* image);
// The record the font draws with, null before SetImage.
TAR* GetTAR(FONT* font);
const SHAPE* GetImage(FONT* font);
// Users of the shared batch and whether its arrays exist (tests).
int GetBatchUsers();
bool HasBatch();
int GetBatchCharacters();
// Forgets every font state without touching the device (library shut-down).
void ResetAll();

} // namespace Font
} // namespace ZQGL

// The image converted to the font texture format of the current device
// (32 or 16 bits as its back buffer), its height padded to a power of two
// with cleared rows; null on failure. Freed with FONT_freeshape.
SHAPE* FONT_convertshapetype(const SHAPE* image);
void FONT_freeshape(SHAPE* image);
