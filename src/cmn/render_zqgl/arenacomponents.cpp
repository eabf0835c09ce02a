/*
 * Maps a slot number to a new arena part; the order is fixed, as arenaeffects.cpp looks for the
 * boards in component[1] and the glass in component[3], and other numbers give null.
 */
#include "cmn/render_zqgl/arenacomponent.h"
#include "cmn/render_zqgl/arenaparts.h"

ArenaComponent* ARENA_CreateComponent(int slot) {
    switch (slot) {
    case 0:
        return new IceComponent;
    case 1:
        return new BoardComponent;
    case 2:
        return new NetComponent;
    case 3:
        return new GlassComponent;
    case 4:
        return new StadiumComponent;
    case 5:
        return new PuckComponent;
    case 6:
        return new CrowdComponent;
    case 7:
        return new LightComponent;
    case 8:
        return new ScoreBoardComponent;
    default:
        return nullptr;
    }
}
