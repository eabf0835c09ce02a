#include "cmn/render_zqgl/arenacomponent.h"

ArenaComponent* ARENA_CreateComponent(int slot) {
    switch (slot) {
    default:
        return slot >= 0 && slot < ArenaComponents::kCount ? new ArenaComponent(0, 0, 0, 0)
                                                           : nullptr;
    }
}
