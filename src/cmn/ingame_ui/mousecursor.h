// The in-game mouse cursor over its image archive (textures "CRSR" and
// "TARG"). The menus that draw it come later; until then the cursor keeps its
// archive and the state word the overlays set.
#pragma once

#include "lib/platform/memory/mem.h"

#include <cstdint>

class CMouseCursor : public MemObject {
public:
    // data: an unpacked image archive (a MEM block), freed with the cursor
    // when owned.
    CMouseCursor(void* data, int owns, std::int32_t state);
    ~CMouseCursor();
    CMouseCursor(const CMouseCursor&) = delete;
    CMouseCursor& operator=(const CMouseCursor&) = delete;

    void* Data() const { return data_; }
    std::int32_t state = 0;

private:
    void* data_ = nullptr;
    bool owns_ = false;
};
