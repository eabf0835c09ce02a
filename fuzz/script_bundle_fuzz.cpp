// Feeds script bundles to the scripts archive: the input is a bundle's three
// members (u16 object length, u16 map length, then the object, the map and
// the script record). The archive binds the bundle (linking the object,
// naming its animations from the map), every map id is looked up, and the
// script record, when it checks out, plays on the game's script player
// through its entities and control segments until it ends.
#include "cmn/render_zqgl/actors/renderactor.h"
#include "cmn/render_zqgl/scenetraj.h"
#include "cmn/render_zqgl/scripts/entities.h"
#include "cmn/render_zqgl/scripts/scriptbank.h"
#include "cmn/replay/cameras/scriptcams.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/files/asyncload.h"
#include "lib/platform/files/filesys.h"
#include "lib/platform/math/mathproc.h"
#include "lib/platform/memory/mem.h"
#include "lib/zqgl/anim/memory_manager.h"
#include "lib/zqgl/hooks.h"

#include <cstdint>
#include <cstring>

namespace {

void Quiet(const char*) {}

std::uint8_t* Copy(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return nullptr;
    auto* p = static_cast<std::uint8_t*>(MEM_alloc("bundle member", size, 0));
    if (p)
        std::memcpy(p, data, size);
    return p;
}

CAsyncFileLoader* gLoader = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ZQGL::SetPrintCallback(Quiet);
    MATH_init();
    MEM_init();
    MEM_setuppools(0);
    FILESYS_init(16, 0, 64); // the archive looks for its file, which is not there
    ZQGLAnim::Init(256 * 1024, 0);
    RENDER_PreInit();
    gLoader = new CAsyncFileLoader; // no slots: nothing loads from disk
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4)
        return 0;
    std::size_t lengths[3] = {LE_load16(data), LE_load16(data + 2), 0};
    data += 4;
    size -= 4;
    lengths[0] = lengths[0] < size ? lengths[0] : size;
    lengths[1] = lengths[1] < size - lengths[0] ? lengths[1] : size - lengths[0];
    lengths[2] = size - lengths[0] - lengths[1];
    // Members in the archive's order: object, script record, map.
    std::uint8_t* images[3] = {Copy(data, lengths[0]),
                               Copy(data + lengths[0] + lengths[1], lengths[2]),
                               Copy(data + lengths[0], lengths[1])};
    const std::uint32_t sizes[3] = {std::uint32_t(lengths[0]), std::uint32_t(lengths[2]),
                                    std::uint32_t(lengths[1])};

    RENDER_ResetSceneTrajs();
    CM_ResetScriptCameras();
    CZRVScriptEntityDatabase* db = CZRVScriptEntityDatabase::Create(nullptr);
    auto* archive = new CScriptsArchive(*gLoader);
    db->SetArchive(archive);
    archive->Adopt(0, "00000001", images, sizes);
    const ScriptBundleSlot& slot = archive->Slot(0);
    for (std::uint32_t i = 0; i < slot.mapCount; ++i)
        if (const CScriptAnimEntry* e = archive->FindAnimEntry("00000001", slot.map[i].id))
            (void)(e->FlagTestA() + e->FloatProperty() + e->FlagTestB());

    std::uint32_t scriptSize = 0;
    if (std::uint8_t* record = archive->ScriptRecord("00000001", &scriptSize)) {
        ANIMSCRIPT_REQUEST request;
        request.script = reinterpret_cast<ANIMSCRIPT_HEADER*>(record);
        request.last = 400;
        if (db->AnimPlayer(0)->Play(request) > 0)
            for (int tick = 0; tick < 400 && db->AnimPlayer(0)->Script(); ++tick) {
                SCRIPTS_Tick();
                for (int pass = 1; pass <= 3; ++pass) {
                    RENDER_TrajectoryPass(pass);
                    CM_TrajectoryPass(pass);
                }
            }
    }
    CZRVScriptEntityDatabase::Destroy();
    delete archive;
    return 0;
}
