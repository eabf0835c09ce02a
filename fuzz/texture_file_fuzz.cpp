// Feeds arbitrary bytes to the render layer's texture files as an image
// archive: every texture made must lie inside its image and carry a name of
// at most four characters; an unsound archive makes none.
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/platform/core/print.h"
#include "lib/platform/images/shape.h"
#include "lib/platform/images/shapearchive.h"
#include "lib/platform/memory/mem.h"

#include <cstdlib>
#include <cstring>

namespace {
void ignore(const char*, ...) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        MEM_ensureinit();
        REPORT_setroutine(ignore);
        return true;
    }();
    (void)ready;
    if (size > (1u << 16))
        return 0;
    const auto n = static_cast<std::uint32_t>(size);
    const bool sound = SHAPE_archiveproblem(data, n) == nullptr;
    // The file's own copy, as a loaded file would be.
    void* copy = MEM_alloc("fuzz archive", size != 0 ? size : 1, 0);
    if (copy == nullptr)
        return 0;
    std::memcpy(copy, data, size);
    {
        CTextureFile file(copy, n, false);
        const int made = file.CreateTextures(false);
        if (!sound && made != 0)
            std::abort();
        for (int i = 0; i < made; ++i) {
            CTexture* t = file.GetTexture(i);
            int x, y, w, h;
            t->GetRect(&x, &y, &w, &h);
            if (std::strlen(t->GetName()) > 4 || x + w > t->GetFullWidth() ||
                y + h > t->GetFullHeight())
                std::abort();
            if (t->GetShape() != nullptr && (t->GetFullWidth() != SHAPE_width(t->GetShape()) ||
                                             t->GetFullHeight() != SHAPE_height(t->GetShape())))
                std::abort();
            if (file.FindTexture(t->GetName()) == nullptr)
                std::abort();
        }
        if (file.GetTexture(made) != nullptr)
            std::abort();
        file.FindTexture("HOME");
        CTexture texture;
        file.InitTextureByName("HOME", &texture);
    }
    MEM_deletearray(copy);
    return 0;
}
