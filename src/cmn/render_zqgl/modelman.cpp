/*
 * Keeps a fixed array of model rows, where one loaded model is shared by a number of drawable
 * parts and may carry a skeleton, an animation bank and playback state. Choosing a set fills the
 * rows from a table; each row's files are loaded, then built into render objects, and unloading
 * takes them apart in reverse dependency order. Playing an animation records a callback for the
 * part and starts its request, and the advance step moves a clock shared by the rows, updates the
 * requests and then runs the callbacks that came due. Rows, set and preloaded archive live in one
 * static manager, so row indices stay meaningful only until that row is rebuilt or unloaded.
 */
#include "cmn/render_zqgl/modelman.h"

#include "lib/anim/anim_ctrl.h"
#include "lib/anim/anim_part.h"
#include "lib/anim/anim_part_array.h"
#include "lib/anim/anim_request.h"
#include "lib/anim/bank_set.h"
#include "lib/anim/skeleton.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/render_allocator.h"
#include "lib/cmn/render_zqgl/render_fast_model.h"
#include "lib/platform/core/print.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/viv.h"
#include "lib/platform/math/matrix.h"
#include "lib/platform/math/numeric.h"
#include "lib/platform/math/trig.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/threads/timesource.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr float kTwoPi = 6.2831853f;

constexpr int kMaxBones = 50;
constexpr std::uint32_t kMapEntryBytes = 24;

// The manager's own controller: its time setter keeps whole frames.
class RoundedCtrl final : public CAnimCtrl {
public:
    // Rounding happens on the way into the base class, so a time of 12.6 is stored as frame 13 and
    // no pose between two frames is asked for.
    void SetTime(float frame) override { CAnimCtrl::SetTime(float(MATH_roundtoint(frame))); }
};

class RoundedCtrlArray final : public CAnimCtrlArray {
public:
    // This override is what gives a row rounding controllers; BuildAnimation picks this array when
    // the row has MODELMAN_OWN_CONTROLLERS and the plain one otherwise.
    CAnimCtrl* CreateItem() override { return new RoundedCtrl; }
};

// A default Row is the empty state: its null pointers and zero count make lookups, the stepping
// loop and Unload pass over it, so clearing a slot is a plain assignment. The struct has no
// destructor, so assigning over a filled row frees nothing; MODELMAN_Unload has to run first.
struct Row {
    CRenderFastModel* model = nullptr;
    std::uint8_t* modelData = nullptr;
    std::uint8_t* orlData = nullptr;
    // True when modelData and orlData are heap blocks that Unload must free; false when the bytes
    // belong to someone else, as with a member of the preloaded archive.
    bool ownsModel = false;
    // Animated rows (0x2): the linked skeleton and bank objects (the row's
    // own copies, linked in place), the figures, controllers and requests.
    std::uint8_t* skeletonImage = nullptr;
    CSkeleton* skeleton = nullptr;
    CAnimBankSet* bank = nullptr;
    CAnimPartArray* figures = nullptr;
    CAnimCtrlArray* controllers = nullptr;
    CAnimRequestManager* requests = nullptr;
    // The bone map (0x40): names of 24 bytes, the row's copy.
    char* map = nullptr;
    std::uint32_t mapEntries = 0;
    // One pointer per part, count in all. An entry is null when its allocation failed, so code
    // that walks the list tests each one.
    CRenderObjFastModel** parts = nullptr;
    // Per part: the end callback and its data, and the animation it plays
    // (the requests keep a pointer to it).
    ModelManAnimCallback* callbacks = nullptr;
    void** callbackData = nullptr;
    // Requests are given the address of an element here, so the array has to stay in place until
    // the requests are deleted.
    const void** playing = nullptr;
    std::uint32_t flags = 0;
    std::int32_t count = 0;
};

struct Manager {
    void* loader = nullptr;
    std::int32_t rows = 0;
    ModelManRowDesc* table = nullptr;
    CTexture* envTexture = nullptr;
    CTexture* envTexture2 = nullptr;
    Row row[MODELMAN_MAX_ROWS];
    // Owned by the manager once handed to MODELMAN_SetPreloaded. Preloaded rows point straight
    // into it, so it must outlive them.
    void* preloaded = nullptr;
    std::uint32_t preloadedSize = 0;
    // The number of the loaded set, counted from 1, or -1 when there is none.
    std::int32_t set = -1;
};

Manager s_man;
CRotatingLights* s_lights = nullptr;

// The rows' animation clock: render-clock units (9900 a second, 330 a frame
// of animation), moved only by MODELMAN_Advance.
struct AnimClock : CTimeSource {
    // 9900 / 330 gives 30 animation frames a second. At 60 ticks a second a caller advances 165
    // units a tick, which is half a frame at rate 1.
    AnimClock() { SetRate(9900, 330); }
};
AnimClock s_clock;

// The match's set: one row, reserved for the camera code.
ModelManRowDesc s_set1[] = {
    {"", "", "", "", "", 0, MODELMAN_RESERVED, 0},
    {"", "", "", "", "", 0, MODELMAN_END, 0},
};

struct SetDesc {
    ModelManRowDesc* rows;
    int count;
};
// Set n is entry n - 1. The count leaves out the closing MODELMAN_END row.
const SetDesc kSets[] = {{s_set1, 1}};

// FNV-1a in 32 bits over the name with a to z folded to upper case, so "Door" and "DOOR" give the
// same hash. A null name gives the starting value. The unsigned multiplication is meant to wrap.
std::uint32_t NameHash(const char* name) {
    std::uint32_t h = 2166136261u;
    for (; name && *name; ++name) {
        unsigned char c = static_cast<unsigned char>(*name);
        if (c >= 'a' && c <= 'z')
            c = static_cast<unsigned char>(c - 32);
        h = (h ^ c) * 16777619u;
    }
    return h;
}

bool RowIndexOk(int row) {
    return row >= 0 && row < MODELMAN_MAX_ROWS;
}

// Puts base into the format to make the file name and loads it. The size reported is that of the
// heap block, and it is left untouched when the load fails, which is why callers start theirs at
// 0. The caller owns the block returned.
void* Load(const char* format, const char* base, std::uint32_t memFlags, std::uint32_t* size) {
    char name[160];
    std::snprintf(name, sizeof name, format, base ? base : "");
    std::uint32_t got = 0;
    void* data = FILELOC_loadpack(name, memFlags, &got);
    if (data && size)
        *size = static_cast<std::uint32_t>(HEAP_blocksize(data));
    return data;
}

void Free(void* block) {
    if (block)
        HEAP_free(block);
}

} // namespace

// --- rotating lights ---------------------------------------------------------

CRotatingLights* CRotatingLights::Get() {
    // Made on first use with the render allocator, so Destroy has to call the destructor by hand
    // and give the block back to the same allocator. The result is null if the allocation fails,
    // and the next call tries again.
    if (!s_lights) {
        void* block = CRender::GetAllocator()->Alloc("CRotatingLights", sizeof(CRotatingLights), 0);
        s_lights = block ? ::new (block) CRotatingLights() : nullptr;
    }
    return s_lights;
}

// Unlike Get, this makes nothing and returns null until the lights exist.
CRotatingLights* CRotatingLights::Find() {
    return s_lights;
}

void CRotatingLights::Destroy() {
    if (s_lights) {
        s_lights->~CRotatingLights();
        CRender::GetAllocator()->Free(s_lights);
        s_lights = nullptr;
    }
}

void CRotatingLights::Update() {
    // One turn at most is taken off per call, for example 6.5 becomes about 0.217. The angle
    // therefore stays bounded as long as step is no larger than a full turn either way.
    if (std::fabs(angle) > kTwoPi)
        angle += angle > 0 ? -kTwoPi : kTwoPi;
    angle += step;
    const float s = MATH_sin(angle);
    const float c = MATH_cos(angle);
    // The mode picks the axis that holds the fixed offset while the other two trace a circle. In
    // mode 0 with offset 1, radius 1 and angle 0 the vector is (1, 1, 0), which normalises to
    // about (0.707, 0.707, 0).
    switch (mode) {
    case 0:
        light[0] = offset, light[1] = c * radius, light[2] = s * radius;
        break;
    case 1:
        light[0] = c * radius, light[1] = offset, light[2] = s * radius;
        break;
    default:
        light[0] = c * radius, light[1] = s * radius, light[2] = offset;
        break;
    }
    const float len = std::sqrt(light[0] * light[0] + light[1] * light[1] + light[2] * light[2]);
    // With offset and radius both 0 the vector has no length; it is then left at zero rather than
    // divided by zero.
    if (len > 0.0f)
        for (float& v : light)
            v /= len;
}

void CRotatingLights::Apply(CRenderObjFastModel* part) const {
    if (!part)
        return;
    const CFVector3 direction{light[0], light[1], light[2]};
    part->SetLight(0, direction, 0xffffffffu);
    part->SetLight(1, direction, 0xffffffffu);
}

// --- manager -----------------------------------------------------------------

void MODELMAN_Clear() {
    // Forgets the rows and the archive without freeing them, so this is for a manager that holds
    // nothing yet; use MODELMAN_UnloadAll to release what is loaded.
    for (Row& row : s_man.row)
        row = Row();
    s_man.set = -1;
    s_man.preloaded = nullptr;
    s_man.preloadedSize = 0;
}

void MODELMAN_SetPreloaded(void* archive, std::uint32_t size) {
    // Takes over the new archive and frees the old one, unless both are the same block. Rows built
    // from the old archive must be unloaded before this, as their model bytes lie inside it.
    if (s_man.preloaded && s_man.preloaded != archive)
        Free(s_man.preloaded);
    s_man.preloaded = archive;
    s_man.preloadedSize = archive ? size : 0;
}

CRotatingLights* MODELMAN_LoadSet(int set, CTexture* envTexture, CTexture* envTexture2,
                                  void* loader) {
    // Asking for the set already loaded changes nothing: the textures and loader passed in are
    // ignored too.
    if (set == s_man.set)
        return CRotatingLights::Get();
    // The number is checked before anything is unloaded, so a bad one leaves the current set in
    // place.
    if (set < 1 || set > static_cast<int>(sizeof kSets / sizeof kSets[0])) {
        PRINT(PRINT_ALERT, "MODELMAN_LoadSet - no set %d\n", set);
        return CRotatingLights::Get();
    }
    if (s_man.set >= 0)
        MODELMAN_UnloadAll();
    const SetDesc& desc = kSets[set - 1];
    s_man.set = set;
    s_man.table = desc.rows;
    s_man.rows = desc.count;
    s_man.loader = loader;
    s_man.envTexture = envTexture;
    s_man.envTexture2 = envTexture2;

    // Rows load in order until the end row; everything after is cleared.
    for (int i = 0; i < MODELMAN_MAX_ROWS; ++i)
        s_man.row[i] = Row();
    for (int i = 0; i < desc.count && !(desc.rows[i].flags & MODELMAN_END); ++i) {
        ModelManRowDesc& rd = desc.rows[i];
        // Reserved rows get their hash as well, though no files are loaded for them; other code
        // may fill such a row later and MODELMAN_FindRow will then find it.
        rd.hash = NameHash(rd.name);
        if (!(rd.flags & MODELMAN_RESERVED))
            MODELMAN_LoadRowFiles(i, rd.model, rd.anim, rd.skeleton, rd.map, rd.count, rd.flags);
    }
    if (set == 1) {
        for (int i = 0; i < desc.count; ++i) {
            const Row& row = s_man.row[i];
            // Rows that were reserved or failed to load have no parts at this point and drop out
            // on the null test.
            for (int p = 0; row.parts && p < row.count; ++p) {
                if (!row.parts[p])
                    continue;
                row.parts[p]->SetRenderState(2, 1);
                if (row.flags & MODELMAN_ROTLIT)
                    row.parts[p]->SetColour(3, 0xffdcdcdcu);
            }
        }
    }
    return CRotatingLights::Get();
}

bool MODELMAN_LoadRowFiles(int row, const char* model, const char* anim, const char* skeleton,
                           const char* map, int count, std::uint32_t flags) {
    if (!RowIndexOk(row))
        return false;
    std::uint8_t* modelData = nullptr;
    std::uint8_t* orlData = nullptr;
    std::uint32_t modelSize = 0, orlSize = 0, animSize = 0, skelSize = 0, mapSize = 0;
    void* animData = nullptr;
    void* skelData = nullptr;
    void* mapData = nullptr;
    // A preloaded row is built over the archive's own bytes, hence the false for ownsModel at the
    // end. No skeleton or bank is passed, so a row that is also flagged MODELMAN_ANIMATED is
    // refused by BuildAnimation.
    if (flags & MODELMAN_PRELOADED) {
        if (!s_man.preloaded)
            return false;
        char name[160];
        std::uint32_t offset = 0;
        std::snprintf(name, sizeof name, "%s.o", model ? model : "");
        VIV_find(s_man.preloaded, s_man.preloadedSize, name, 0, &offset, &modelSize);
        modelData = static_cast<std::uint8_t*>(
            const_cast<void*>(VIV_memberdata(s_man.preloaded, s_man.preloadedSize, name)));
        if (!modelData)
            return false;
        return MODELMAN_BuildRow(row, modelData, modelSize, nullptr, 0, nullptr, 0, nullptr, 0,
                                 nullptr, 0, count, flags, false);
    }
    if (flags & MODELMAN_ANIMATED) {
        skelData = Load("%s.o", skeleton, 1025, &skelSize);
        animData = Load("%s.o", anim, 1025, &animSize);
        if (flags & MODELMAN_BONEMAP)
            mapData = Load("%s.map", map, 1, &mapSize);
    }
    if (flags & MODELMAN_ORD) {
        modelData = static_cast<std::uint8_t*>(Load("%s.ord", model, 1028, &modelSize));
        orlData = static_cast<std::uint8_t*>(Load("%s.orl", model, 1284, &orlSize));
    } else {
        modelData = static_cast<std::uint8_t*>(Load("%s.o", model, 1028, &modelSize));
    }
    // An ORD model needs both of its files; one without the other counts as missing. In that case
    // BuildRow is not called, and whatever the row held before stays as it was.
    bool ok = modelData && (!(flags & MODELMAN_ORD) || orlData);
    if (ok)
        ok = MODELMAN_BuildRow(row, modelData, modelSize, orlData, orlSize, animData, animSize,
                               skelData, skelSize, mapData, mapSize, count, flags, true);
    else {
        PRINT(PRINT_ALERT, "MODELMAN_LoadRowFiles - model %s missing\n", model ? model : "");
        Free(modelData);
        Free(orlData);
    }
    // The row links copies of its own; with 0x800 the map file is still
    // freed, as the row keeps its copy.
    Free(animData);
    Free(skelData);
    Free(mapData);
    return ok;
}

namespace {

// A copy of an object file in a heap block of its own: linking writes into
// the image, and the caller's data may sit at any offset of an archive.
std::uint8_t* CopyImage(const void* data, std::uint32_t size, const char* tag) {
    // The upper limit is there because the size is passed to the heap as a signed 32-bit number.
    // Null or empty data gives null, which callers must tell apart from a failed allocation when
    // empty is allowed.
    if (!data || size == 0 || size > 0x7fffffffu)
        return nullptr;
    auto* copy = static_cast<std::uint8_t*>(HEAP_alloc(tag, std::int32_t(size), 0));
    if (copy)
        std::memcpy(copy, data, size);
    return copy;
}

// The animation objects of an animated row. False, with none of them made,
// when the skeleton or bank does not link, the skeleton has more than 50
// bones or the bone map is no whole number of entries.
bool BuildAnimation(Row& r, const void* animData, std::uint32_t animSize, const void* skelData,
                    std::uint32_t skelSize, const void* mapData, std::uint32_t mapSize) {
    // Checked before anything is allocated. Entries are 24 bytes, so a map of 72 bytes holds 3
    // names and one of 70 is refused.
    if ((r.flags & MODELMAN_BONEMAP) && (!mapData || mapSize % kMapEntryBytes != 0)) {
        PRINT(PRINT_ALERT, "MODELMAN_BuildRow - bone map of %u bytes refused\n", mapSize);
        return false;
    }
    // Stored in the row at once, so that after a failure further down the caller's MODELMAN_Unload
    // frees it. The bank image has no such owner yet and must be freed by hand on each exit until
    // the bank set takes it.
    r.skeletonImage = CopyImage(skelData, skelSize, "MODELMAN skeleton");
    std::uint8_t* bankImage = CopyImage(animData, animSize, "MODELMAN animation");
    if (!r.skeletonImage || !bankImage) {
        Free(bankImage);
        return false;
    }
    r.skeleton = new CSkeleton;
    if (!r.skeleton->Load(r.skeletonImage, std::int32_t(skelSize)) ||
        r.skeleton->GetBoneCount() > kMaxBones) {
        PRINT(PRINT_ALERT, "MODELMAN_BuildRow - skeleton refused (%d bones)\n",
              r.skeleton->GetBoneCount());
        Free(bankImage);
        return false;
    }
    r.bank = new CAnimBankSet;
    if (!r.bank->LoadMemory(bankImage, -1)) { // the set owns the image from here
        Free(bankImage);
        PRINT(PRINT_ALERT, "MODELMAN_BuildRow - no animation bank\n");
        return false;
    }
    if (r.flags & MODELMAN_BONEMAP) {
        r.mapEntries = mapSize / kMapEntryBytes;
        r.map = reinterpret_cast<char*>(CopyImage(mapData, mapSize, "MODELMAN map"));
        // A map of zero bytes is accepted and simply has no entries, so a null copy is an error
        // only when there was something to copy.
        if (!r.map && mapSize > 0)
            return false;
    }
    r.figures = new CAnimPartArray;
    // From here the objects build on each other: figures need the skeleton, and requests need both
    // the controllers and the figures.
    if (!r.figures->Init(r.skeleton, r.count))
        return false;
    r.controllers =
        (r.flags & MODELMAN_OWN_CONTROLLERS) ? new RoundedCtrlArray : new CAnimCtrlArray;
    // Two controllers are set aside per part, so a row of 3 parts gets 6. Both time sources are
    // the shared clock, which is why animations stand still until MODELMAN_Advance moves it.
    r.controllers->Init(2 * r.count, &s_clock, &s_clock);
    r.requests = new CAnimRequestManager;
    r.requests->Init(r.count, r.controllers, r.figures);
    // The trailing parentheses zero the arrays, so a part has no callback and no animation until
    // it is played.
    r.callbacks = new ModelManAnimCallback[std::size_t(r.count)]();
    r.callbackData = new void*[std::size_t(r.count)]();
    r.playing = new const void*[std::size_t(r.count)]();
    return true;
}

void FreeAnimation(Row& r) {
    // Users go before what they use: requests hold the controllers, the figures and pointers into
    // playing, and figures hold the skeleton. The skeleton was linked inside its image, so the
    // image is freed after it. Fields that BuildAnimation did not reach are null and are skipped
    // or deleted harmlessly.
    delete r.requests;
    delete r.controllers;
    delete r.figures;
    if (r.bank) {
        r.bank->Unload();
        delete r.bank;
    }
    if (r.skeleton) {
        r.skeleton->Unload();
        delete r.skeleton;
    }
    Free(r.skeletonImage);
    Free(r.map);
    delete[] r.callbacks;
    delete[] r.callbackData;
    delete[] r.playing;
    r.requests = nullptr;
    r.controllers = nullptr;
    r.figures = nullptr;
    r.bank = nullptr;
    r.skeleton = nullptr;
    r.skeletonImage = nullptr;
    r.map = nullptr;
    r.mapEntries = 0;
    r.callbacks = nullptr;
    r.callbackData = nullptr;
    r.playing = nullptr;
}

// Callbacks that animations raised while MODELMAN_Advance steps the
// requests; they run after the steps, so that one may unload rows. A part
// reset or unloaded meanwhile loses its calls.
struct PendingCall {
    int row, part;
    ModelManAnimCallback callback;
    void* data;
};
std::vector<PendingCall> s_pending;
// True only during the stepping loop of MODELMAN_Advance. It makes DispatchEvent queue its calls
// and makes a nested Advance return at once.
bool s_advancing = false;

// The animation events' dispatcher: the controller's tag is row x 65536 +
// part, whose recorded callback gets its data.
void DispatchEvent(CAnimCtrl* ctrl) {
    if (!ctrl)
        return;
    // Undoes the packing done in MODELMAN_PlayPartAnim: row 2, part 5 is tag 131077, and the shift
    // and mask give back 2 and 5. BuildRow limits the count to 0xffff so that a part number fits
    // in the low half.
    const int row = int(ctrl->tag >> 16), part = int(ctrl->tag & 0xffff);
    if (!RowIndexOk(row))
        return;
    const Row& r = s_man.row[row];
    if (!r.callbacks || part >= r.count || !r.callbacks[part])
        return;
    // The callback and its data are copied into the queue, so playing something else on the part
    // afterwards does not alter a call already waiting. Outside the stepping loop there is nothing
    // to protect, and the callback runs directly.
    if (s_advancing)
        s_pending.push_back({row, part, r.callbacks[part], r.callbackData[part]});
    else
        r.callbacks[part](r.callbackData[part]);
}

// Drops the waiting calls of a part (-1: of every part of the row).
void DropPending(int row, int part) {
    std::erase_if(s_pending, [&](const PendingCall& c) {
        return c.row == row && (part < 0 || c.part == part);
    });
}

// The common check for the animation calls: null for a bad row or part and also for a row without
// animation, which has no requests.
CAnimRequest* PartRequest(int row, int part) {
    if (!RowIndexOk(row))
        return nullptr;
    const Row& r = s_man.row[row];
    return r.requests && part >= 0 && part < r.count ? r.requests->GetRequest(part) : nullptr;
}

} // namespace

bool MODELMAN_BuildRow(int row, std::uint8_t* modelData, std::uint32_t modelSize,
                       std::uint8_t* orlData, std::uint32_t orlSize, const void* animData,
                       std::uint32_t animSize, const void* skelData, std::uint32_t skelSize,
                       const void* mapData, std::uint32_t mapSize, int count, std::uint32_t flags,
                       bool ownsModel) {
    if (!RowIndexOk(row) || !modelData || count < 0 || count > 0xffff)
        return false;
    // Bad arguments are turned away before this, so they leave the old row intact. From here the
    // old contents are gone, and modelData must therefore not be a block that this same row owns.
    MODELMAN_Unload(row);
    Row& r = s_man.row[row];
    // Set before BuildAnimation, which reads the flags and count from the row, and before any
    // failure, so that Unload knows whether the model bytes are its to free.
    r.flags = flags;
    r.count = count;
    r.modelData = modelData;
    r.orlData = orlData;
    r.ownsModel = ownsModel;
    if ((flags & MODELMAN_ANIMATED) &&
        !BuildAnimation(r, animData, animSize, skelData, skelSize, mapData, mapSize)) {
        MODELMAN_Unload(row);
        return false;
    }
    char name[32];
    std::snprintf(name, sizeof name, "MODELMAN: %d", row);
    IRenderAllocator* allocator = CRender::GetAllocator();
    void* block = allocator->Alloc("CRenderFastModel", sizeof(CRenderFastModel), 0);
    if (!block)
        return false;
    r.model =
        (flags & MODELMAN_ORD) && orlData
            ? ::new (block) CRenderFastModel(name, modelData, modelSize, orlData, orlSize, false)
            : ::new (block) CRenderFastModel(name, modelData, static_cast<int>(modelSize), false);
    // A count of 0 is allowed: the row then has a model that MODELMAN_FindRow can find, but no
    // part to get or draw.
    if (count > 0) {
        void* list = allocator->Alloc("MODELMAN parts", sizeof(CRenderObjFastModel*) * count, 0);
        r.parts = static_cast<CRenderObjFastModel**>(list);
        for (int p = 0; r.parts && p < count; ++p) {
            // An animated row's copies are skins posed by their figures.
            if (r.skeleton) {
                void* obj = allocator->Alloc("RenderSkin", sizeof(RenderSkin), 0);
                r.parts[p] = obj ? ::new (obj) RenderSkin(r.model, r.skeleton, p) : nullptr;
            } else {
                void* obj = allocator->Alloc("CRenderObjFastModel", sizeof(CRenderObjFastModel), 0);
                r.parts[p] = obj ? ::new (obj) CRenderObjFastModel(r.model) : nullptr;
            }
        }
    }
    return true;
}

// Translates the top bits of the caller's flags into the request's mode bits. Bit 28 chooses 1
// instead of 2, bit 30 adds 16 and bit 31 adds 8, so 0xC0000000 gives 2 + 16 + 8 = 26. Bit 29 is
// left to MODELMAN_PlayPartAnim.
std::uint32_t MODELMAN_PlayMode(std::uint32_t playFlags) {
    std::uint32_t mode = (playFlags & (1u << 28)) ? 1u : 2u;
    if (playFlags & (1u << 30))
        mode |= 16u;
    if (playFlags & (1u << 31))
        mode |= 8u;
    return mode;
}

bool MODELMAN_PlayPartAnim(int row, int part, int animation, std::uint32_t playFlags,
                           ModelManAnimCallback callback, void* data, float time, float rate) {
    CAnimRequest* request = PartRequest(row, part);
    if (!request)
        return false;
    Row& r = s_man.row[row];
    r.callbacks[part] = callback;
    r.callbackData[part] = data;
    const CAnimBankHandle* bank = r.bank->GetHandle(0);
    const void* anim = nullptr;
    if (!bank) {
        anim = nullptr;
    } else if (r.flags & MODELMAN_BONEMAP) {
        // With a bone map the number picks a name, and the bank is searched by that name; without
        // one it is the bank's own index. A number outside the map leaves anim null and the call
        // returns false.
        if (animation >= 0 && std::uint32_t(animation) < r.mapEntries) {
            // One byte longer than an entry and zeroed, so a name that fills its 24 bytes still
            // ends in a zero.
            char name[kMapEntryBytes + 1] = {};
            std::memcpy(name, r.map + std::size_t(animation) * kMapEntryBytes, kMapEntryBytes);
            anim = bank->GetAnim(name);
        }
    } else {
        anim = bank->GetAnimByIndex(animation);
    }
    if (!anim)
        return false;
    r.playing[part] = anim;
    // The caller's time and rate count only with bit 29 set; otherwise the animation starts at 0
    // with rate 1.
    const bool timed = (playFlags & (1u << 29)) != 0;
    request->Flush();
    // The address passed is that of the row's own element, not of the local anim, because the
    // request goes on using it after this function returns.
    request->Play(&r.playing[part], 1, std::uint32_t(row) << 16 | std::uint32_t(part),
                  MODELMAN_PlayMode(playFlags), timed ? rate : 1.0f, timed ? time : 0.0f, 0.0f,
                  DispatchEvent);
    request->Activate();
    return request->active != nullptr;
}

void MODELMAN_ResetPartAnim(int row, int part) {
    CAnimRequest* request = PartRequest(row, part);
    if (!request)
        return;
    Row& r = s_man.row[row];
    // Cleared before the flush, so an event raised while flushing finds no callback, and calls
    // already queued by the current Advance are dropped as well.
    r.callbacks[part] = nullptr;
    r.callbackData[part] = nullptr;
    DropPending(row, part);
    request->Flush();
    if (request->part)
        request->part->ResetPose(nullptr);
}

void MODELMAN_Advance(std::int32_t units) {
    if (s_advancing)
        return;
    // Zero or negative units leave the clock alone, but the requests are still updated.
    if (units > 0)
        s_clock.AddTime(units);
    s_advancing = true;
    for (Row& r : s_man.row)
        for (int p = 0; r.requests && p < r.count; ++p)
            if (CAnimRequest* request = r.requests->GetRequest(p))
                request->Update();
    // Lowered before the queue is run, so a callback may itself call MODELMAN_Advance.
    s_advancing = false;
    while (!s_pending.empty()) {
        // Copied and removed before the call, since the callback may unload rows or reset parts
        // and so change the queue. For the same reason the loop looks at the front afresh each
        // time instead of holding an iterator.
        const PendingCall call = s_pending.front();
        s_pending.erase(s_pending.begin());
        call.callback(call.data);
    }
}

// The -1 covers a bad row or part, a row without animation and a part with nothing active; 0 is a
// real frame.
float MODELMAN_PartFrame(int row, int part) {
    const CAnimRequest* request = PartRequest(row, part);
    return request && request->active ? request->active->currentFrame : -1.0f;
}

int MODELMAN_FindRow(const char* name) {
    if (!name || !s_man.table)
        return -1;
    const std::uint32_t hash = NameHash(name);
    // Searches the rows of the current set's table and compares hashes alone, so case does not
    // matter and two names with equal hashes would give the first row. Rows without a model, such
    // as a reserved one not yet filled, are skipped.
    for (int i = 0; i < s_man.rows; ++i)
        if (s_man.row[i].model && s_man.table[i].hash == hash)
            return i;
    return -1;
}

CRenderObjFastModel* MODELMAN_GetPart(int row, int part) {
    if (!RowIndexOk(row))
        return nullptr;
    const Row& r = s_man.row[row];
    return r.parts && part >= 0 && part < r.count ? r.parts[part] : nullptr;
}

void MODELMAN_DrawPart(int row, int part, const CFMatrix4* matrix) {
    CRenderObjFastModel* obj = MODELMAN_GetPart(row, part);
    if (!obj)
        return;
    // The transform is stored in the part and stays there after the draw; a null matrix resets it
    // to identity rather than keeping the last one.
    obj->transform = matrix ? *matrix : g_IdentityMatrix;
    const std::uint32_t flags = s_man.row[row].flags;
    CRender::PushColour(1, (flags & (MODELMAN_GREY | MODELMAN_GREY2)) ? 0x80808080u : 0u);
    // Tests the existing lights instead of calling Get, so drawing does not create them.
    if ((flags & MODELMAN_ROTLIT) && s_lights)
        s_lights->Apply(obj);
    obj->Render();
    // Matches the push above; the early return for a missing part comes before the push, which
    // keeps the colour stack balanced.
    CRender::PopColour(1);
}

void MODELMAN_Unload(int row) {
    if (!RowIndexOk(row))
        return;
    // Done first, so a callback that unloads a row during MODELMAN_Advance also cancels the calls
    // still waiting for that row.
    DropPending(row, -1);
    Row& r = s_man.row[row];
    IRenderAllocator* allocator = CRender::GetAllocator();
    // Parts are built on the model, and the model on its data, so they go in that order. Skinned
    // parts also refer to the skeleton, which is why FreeAnimation comes after them. Each object
    // was made by placement new and needs its destructor called before the allocator takes the
    // block.
    for (int p = 0; r.parts && p < r.count; ++p) {
        if (!r.parts[p])
            continue;
        r.parts[p]->~CRenderObjFastModel();
        allocator->Free(r.parts[p]);
    }
    if (r.parts)
        allocator->Free(r.parts);
    if (r.model) {
        r.model->~CRenderFastModel();
        allocator->Free(r.model);
    }
    if (r.ownsModel) {
        Free(r.modelData);
        Free(r.orlData);
    }
    FreeAnimation(r);
    // Leaves the slot empty, so unloading it again finds nothing to free.
    r = Row();
}

void MODELMAN_UnloadAll() {
    // Pointers obtained earlier from MODELMAN_LoadSet or Get end here; the next Get makes a new
    // object.
    CRotatingLights::Destroy();
    for (int i = 0; i < MODELMAN_MAX_ROWS; ++i)
        MODELMAN_Unload(i);
    // Frees the archive, and only after the loop above, because preloaded rows use model bytes
    // inside it.
    MODELMAN_SetPreloaded(nullptr, 0);
    s_man.envTexture = nullptr;
    s_man.envTexture2 = nullptr;
    s_man.table = nullptr;
    s_man.rows = 0;
    s_man.set = -1;
}

int MODELMAN_CurrentSet() {
    return s_man.set;
}

int MODELMAN_RowCount() {
    // Counts the rows of the set's table, including reserved or failed ones, not the models
    // actually loaded.
    return s_man.rows;
}

std::uint32_t MODELMAN_RowFlags(int row) {
    // A bad index and an empty row both give 0, so the result cannot tell them apart.
    return RowIndexOk(row) ? s_man.row[row].flags : 0u;
}
