// The model manager: a small table of stand-alone models (camera shots,
// menus, previews) that are neither arena nor characters, each row a model
// with a number of drawable copies. The match loads a one-row set whose row
// is reserved for the camera code. CRotatingLights turns a pair of lights
// around the rows that ask for it.
#pragma once

#include <cstdint>

struct CFMatrix4;
class CRenderFastModel;
class CRenderObjFastModel;
class CTexture;

constexpr int MODELMAN_MAX_ROWS = 260;

enum ModelManFlags : std::uint32_t {
    MODELMAN_GREY = 0x1,
    MODELMAN_ANIMATED = 0x2,
    MODELMAN_OWN_CONTROLLERS = 0x4,
    MODELMAN_ORD = 0x8,
    MODELMAN_PARTS_ALT1 = 0x10,
    MODELMAN_RESERVED = 0x20,
    MODELMAN_BONEMAP = 0x40,
    MODELMAN_ALT_REQUESTS = 0x80,
    MODELMAN_ROTLIT = 0x100,
    MODELMAN_GREY2 = 0x200,
    MODELMAN_PARTS_ALT2 = 0x400,
    MODELMAN_KEEP_MAP = 0x800,
    MODELMAN_PRELOADED = 0x1000,
    MODELMAN_END = 0x2000,
};

struct ModelManRowDesc {
    const char* name;
    const char* model;
    const char* anim;
    const char* skeleton;
    const char* map;
    std::int32_t count;
    std::uint32_t flags;
    std::uint32_t hash; // filled when the row loads
};

class CRotatingLights {
public:
    static CRotatingLights* Get();  // created when absent
    static CRotatingLights* Find(); // null when absent
    static void Destroy();
    void Update();
    void Apply(CRenderObjFastModel* part) const;

    std::int32_t mode = 2;
    float step = -0.03f;
    float angle = 0.0f;
    float offset = 15.0f;
    float radius = 200.0f;
    float light[3] = {0.0f, 0.0f, 0.0f};
    float w = 1.0f;
};

void MODELMAN_Clear();
// Sets are numbered from 1; set 1 is the match's single reserved row.
// envTexture2 and loader are kept for the rows that want them.
CRotatingLights* MODELMAN_LoadSet(int set, CTexture* envTexture, CTexture* envTexture2,
                                  void* loader);
// Set the preloaded archive rows with 0x1000 read from (null: none). The
// manager frees it on MODELMAN_UnloadAll.
void MODELMAN_SetPreloaded(void* archive, std::uint32_t size);
// false when a file is missing or the row is out of range.
bool MODELMAN_LoadRowFiles(int row, const char* model, const char* anim, const char* skeleton,
                           const char* map, int count, std::uint32_t flags);
// ownsModel: the model buffers are heap blocks freed by MODELMAN_Unload.
// Animated rows (0x2) link copies of the skeleton and animation objects (and
// of the bone map with 0x40) and make their figures, controllers and
// requests; their copies are skins posed by the figures. False, with the row
// empty, when the model is missing or an animated row's skeleton or bank
// does not link, the skeleton has more than 50 bones or the bone map is no
// whole number of 24-byte entries. The data stays the caller's.
bool MODELMAN_BuildRow(int row, std::uint8_t* modelData, std::uint32_t modelSize,
                       std::uint8_t* orlData, std::uint32_t orlSize, const void* animData,
                       std::uint32_t animSize, const void* skelData, std::uint32_t skelSize,
                       const void* mapData, std::uint32_t mapSize, int count, std::uint32_t flags,
                       bool ownsModel = true);
// The play mode MODELMAN_PlayPartAnim starts a part's request with: 1 with
// play-flag bit 28, else 2; OR 16 with bit 30, OR 8 with bit 31.
std::uint32_t MODELMAN_PlayMode(std::uint32_t playFlags);
using ModelManAnimCallback = void (*)(void* data);
// Records the part's callback and starts the row's animation (by the bank's
// index, or the bone map's entry with 0x40) on the part; with play-flag bit
// 29 from frame `time` at `rate`, else from 0 at 1. The callback gets `data`
// at the end of the animation (mode 2) or at each frame (mode 1). False when
// the row has no animation objects or no such animation.
bool MODELMAN_PlayPartAnim(int row, int part, int animation, std::uint32_t playFlags,
                           ModelManAnimCallback callback, void* data, float time, float rate);
// Stops the part's request, forgets its callback and puts its figure back at
// rest.
void MODELMAN_ResetPartAnim(int row, int part);
// Once a frame: moves the rows' animation clock on by `units` of the render
// clock (9900 a second; nothing for 0 or less) and steps every animated
// part's request, calling the callbacks whose animations ended.
void MODELMAN_Advance(std::int32_t units);
// The frame a part's animation stands at, -1 while it plays none.
float MODELMAN_PartFrame(int row, int part);
int MODELMAN_FindRow(const char* name);
CRenderObjFastModel* MODELMAN_GetPart(int row, int part);
void MODELMAN_DrawPart(int row, int part, const CFMatrix4* matrix);
void MODELMAN_Unload(int row);
void MODELMAN_UnloadAll();
int MODELMAN_CurrentSet();
int MODELMAN_RowCount();
std::uint32_t MODELMAN_RowFlags(int row);
