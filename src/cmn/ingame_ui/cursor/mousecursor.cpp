/*
 * Builds the mouse cursor from an image archive, hands out the texture of its current kind and
 * tears it down again. Creation runs from archive to texture file to library to two quads, and
 * destruction walks the same chain backwards, so the archive outlives what was made from it.
 */
#include "cmn/ingame_ui/cursor/mousecursor.h"

#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/render_allocator.h"
#include "lib/cmn/render_zqgl/render_quad.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/platform/memory/mem.h"

#include <new>

namespace {

constexpr const char* kTextures[2] = {"CRSR", "TARG"};

} // namespace

void* GMENU_AllocTextureFile(std::size_t size) noexcept {
    return CRender::GetAllocator()->Alloc("CTextureFile", size, 0);
}

MouseCursor* CURSOR_Create(void* archive, std::uint32_t size, std::int32_t owned,
                           std::int32_t kind) {
    IRenderAllocator* alloc = CRender::GetAllocator();
    void* block = alloc->Alloc("MouseCursor", sizeof(MouseCursor), 0);
    // An owned archive is freed on this path too, so the caller must not free it whether or not a
    // cursor came back.
    if (!block) {
        if (owned)
            MEM_freebuffer(archive);
        return nullptr;
    }
    auto* cursor = new (block) MouseCursor{};
    // The archive is a MEM block: the cursor frees it, not the file.
    cursor->Archive = archive;
    cursor->OwnsArchive = owned;
    cursor->File = archive ? new CTextureFile(archive, size, false) : nullptr;
    cursor->Library = new CTextureLibrary(1, 0);
    // The file must be attached before the textures are created, and the lookups below depend on
    // both.
    if (cursor->Library && cursor->File) {
        cursor->Library->SetTextureFile(0, cursor->File, false);
        cursor->Library->CreateTextures();
    }
    cursor->Quads = new (std::nothrow) CRenderObjQuad[2];
    for (int i = 0; i < 2 && cursor->Quads && cursor->Library; ++i) {
        CTexture* texture = cursor->Library->FindTexture(kTextures[i]);
        float u0 = 0, v0 = 0, u1 = 1, v1 = 1, w = 0, h = 0;
        if (!texture)
            continue;
        texture->GetUVRect(&u0, &v0, &u1, &v1, &w, &h);
        cursor->Quads[i].SetRect(0, 0, 0, w, h);
        cursor->Quads[i].SetTexture(texture);
        cursor->Quads[i].SetUVRect(u0, v0, u1, v1);
    }
    cursor->Kind = kind;
    return cursor;
}

void CURSOR_SetKind(MouseCursor* cursor, std::int32_t kind) {
    if (cursor)
        cursor->Kind = kind;
}

CTexture* CURSOR_Texture(const MouseCursor* cursor) {
    // CURSOR_SetKind stores any value, so the kind is checked here before it indexes the two
    // quads.
    if (!cursor || !cursor->Quads || (cursor->Kind != 0 && cursor->Kind != 1))
        return nullptr;
    return cursor->Quads[cursor->Kind].GetTexture();
}

void CURSOR_Destroy(MouseCursor* cursor) {
    if (!cursor)
        return;
    delete[] cursor->Quads;
    delete cursor->Library;
    delete cursor->File;
    if (cursor->OwnsArchive && cursor->Archive)
        MEM_freebuffer(cursor->Archive);
    // The block came from the render allocator through placement new, so it goes back there and
    // not through delete.
    CRender::GetAllocator()->Free(cursor);
}
