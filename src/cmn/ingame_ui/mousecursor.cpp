/*
 * Frees the image archive with the cursor only when it owns it.
 */
#include "cmn/ingame_ui/mousecursor.h"

CMouseCursor::CMouseCursor(void* data, int owns, std::int32_t initialState)
    : state(initialState), data_(data), owns_(owns != 0) {}

CMouseCursor::~CMouseCursor() {
    if (owns_ && data_)
        MEM_freebuffer(data_);
}
