// The texture paste: a small texture (a team logo) put into a larger one (a
// jersey) at a fractional position, on the 4 x 4 blocks of a compressed
// destination.
#pragma once

class CTexture;

// Where TEXTURE_PasteAt pastes: trunc(size x fraction), moved one pixel at a
// time to a multiple of 4, upwards while below the centring position
// (destination half minus source half), else downwards.
int TEXTURE_PasteOrigin(int destinationSize, int sourceSize, float fraction);
// Pastes source at (fx, fy) of the destination's size.
void TEXTURE_PasteAt(CTexture* destination, CTexture* source, float fx, float fy);
// Blends source onto destination at pixel (x, y); the region is clipped to
// the destination. A block-compressed destination keeps its type and its mip
// count (none: one level).
void TEXTURE_Paste(CTexture* destination, CTexture* source, int x, int y);
