#include "cmn/ai/core/actorsetup.h"

#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/physics/bodycoll.h"
#include "cmn/render_zqgl/skeleton/zrvskel.h"
#include "lib/anim/player_request.h"
#include "lib/geomlib/geomlib.h"
#include "lib/geomlib/resolver.h"
#include "lib/geomlib/shapes.h"
#include "lib/platform/core/debugflags.h"
#include "lib/platform/core/print.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/viv.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"

#include <cstdint>

namespace {

constexpr const char* kFiles[kCollisionTemplates] = {
    "player-body.gld",     "player-stick.gld",    "goalie-body.gld",
    "goalie-stick.gld",    "goalie-lblocker.gld", "goalie-rblocker.gld",
    "goalie-ltrapper.gld", "goalie-rtrapper.gld", "net.gld"};

// The shapes point into the archive's image, so it lives as long as they do.
void* g_archive = nullptr;
GEOMLIB::CGeomShape* g_templates[kCollisionTemplates] = {};

GEOMLIB::CGeomShape* LoadTemplate(const char* file, std::uint32_t archiveSize) {
    std::uint32_t offset = 0, size = 0;
    if (!VIV_findentry(g_archive, archiveSize, file, 0, &offset, &size) || size == 0 ||
        offset > archiveSize || size > archiveSize - offset) {
        PRINT(PRINT_ALERT, "Actor_InitCollision - \"%s\" holds no \"%s\"\n", kCollisionArchive,
              file);
        return nullptr;
    }
    GEOMLIB::CGeomShape* shape = GEOMLIB::GeomLib()->LoadShapes(
        static_cast<const std::uint8_t*>(g_archive) + offset, size, 1, BODYCOLL_ResolveName);
    if (!shape)
        PRINT(PRINT_ALERT, "Actor_InitCollision - \"%s\" in \"%s\" is not a usable shape\n", file,
              kCollisionArchive);
    return shape;
}

} // namespace

bool Actor_InitCollision() {
    ACTOR_ReleaseCollision();
    std::uint32_t size = 0;
    g_archive = FILELOC_load(kCollisionArchive, MP_GEOMLIB, &size);
    if (!g_archive) {
        PRINT(PRINT_ALERT,
              "Actor_InitCollision - cannot load \"%s\"; the players have no body "
              "collision\n",
              kCollisionArchive);
        return false;
    }
    bool whole = true;
    for (int i = 0; i < kCollisionTemplates; ++i) {
        g_templates[i] = LoadTemplate(kFiles[i], size);
        whole = whole && g_templates[i];
    }
    // The sets expect every template: a partial archive gives none.
    if (!whole) {
        ACTOR_ReleaseCollision();
        return false;
    }
    BodyTemplates t{};
    for (int i = 0; i < 6; ++i)
        t.shape[i] = g_templates[i];
    t.trapper[0] = g_templates[6];
    t.trapper[1] = g_templates[7];
    t.net = g_templates[8];
    BODYCOLL_SetTemplates(t);
    if (!BODYCOLL_CreatePool(SKELETON_Get())) {
        PRINT(PRINT_ALERT,
              "Actor_InitCollision - the templates of \"%s\" do not fit the player "
              "skeleton\n",
              kCollisionArchive);
        ACTOR_ReleaseCollision();
        return false;
    }
    return true;
}

void ACTOR_ReleaseCollision() {
    for (int h = 0; h < AI_HANDLES; ++h) {
        CAIObject* actor = AIOBJ_Get(h);
        if (actor && actor->kind == 0 && actor->collision) {
            BODYCOLL_Release(static_cast<CBodyCollision*>(actor->collision));
            actor->collision = nullptr;
        }
    }
    BODYCOLL_ReleasePool();
    BODYCOLL_SetTemplates({});
    for (GEOMLIB::CGeomShape*& shape : g_templates) {
        delete shape;
        shape = nullptr;
    }
    if (g_archive)
        HEAP_free(g_archive);
    g_archive = nullptr;
}

GEOMLIB::CGeomShape* ACTOR_GetCollisionTemplate(int index) {
    return index >= 0 && index < kCollisionTemplates ? g_templates[index] : nullptr;
}

namespace {

template <class F> void EachPlayerRequest(F f) {
    for (int h = 0; h < 40; ++h)
        if (CPlayerAnimRequest* request = PLAYERANIM_GetRequest(h))
            f(*request);
}

} // namespace

void ACTOR_SetBigHead(bool on) {
    EachPlayerRequest([on](CPlayerAnimRequest& r) { r.lookAt.bigHead = on ? 1 : 0; });
}

void ACTOR_SetHeadScale(float scale) {
    EachPlayerRequest([scale](CPlayerAnimRequest& r) { r.lookAt.headScale = scale; });
}

void ACTOR_InitBigHead() {
    ACTOR_SetBigHead(DEBUGFLAGS_IsSet(2));
    if (DEBUGFLAGS_IsSet(4))
        ACTOR_SetHeadScale(1.0f);
}
