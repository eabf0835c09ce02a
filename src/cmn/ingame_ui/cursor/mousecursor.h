// The in-game mouse cursor: two textured quads of the render layer, the arrow
// ("CRSR") and the target marker ("TARG") of the image archive "ovmouse.fsh".
// The overlay art creates it at match start and destroys it at the end; the
// menu toolkit shows it, hides it and moves it with the pointer.
#pragma once

#include <cstddef>
#include <cstdint>

class CRenderObjQuad;
class CTexture;
class CTextureFile;
class CTextureLibrary;

enum : std::int32_t { CURSOR_ARROW = 0, CURSOR_TARGET = 1 };

struct MouseCursor {
    std::int32_t Visible; // 1 while shown
    std::int32_t X, Y;    // the pointer in the menu's coordinates
    std::int32_t Spare[2];
    CRenderObjQuad* Quads; // two: 0 the arrow, 1 the target
    CTextureFile* File;    // owned
    CTextureLibrary* Library;
    std::int32_t Kind; // which quad the cursor shows
    void* Archive;     // the image archive, a MEM block
    std::int32_t OwnsArchive;
};

// archive: an unpacked image archive (a MEM block of size bytes), freed with
// the cursor when owned. Null when no memory; a texture missing from the
// archive leaves its quad without texture.
MouseCursor* CURSOR_Create(void* archive, std::uint32_t size, std::int32_t owned,
                           std::int32_t kind);
void CURSOR_SetKind(MouseCursor* cursor, std::int32_t kind);
// The texture of the kind shown (null when none).
CTexture* CURSOR_Texture(const MouseCursor* cursor);
// Accepts null.
void CURSOR_Destroy(MouseCursor* cursor);
// size bytes tagged "CTextureFile" from the render layer's allocator.
void* GMENU_AllocTextureFile(std::size_t size) noexcept;
