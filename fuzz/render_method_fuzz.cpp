// Feeds render-method objects to the loader on the null graphics device: raw
// bytes when they begin like an ELF file, otherwise byte patches over the
// sample object, so that the search starts from methods that construct. Each
// constructed method is then run for both slots over an argument block whose
// entries point at small arena blocks. No texture slot may name a record
// after the run: the next input's effects would reach it once freed.
#include "lib/platform/memory/mem.h"
#include "lib/zqgl/device.h"
#include "lib/zqgl/device_record.h"
#include "lib/zqgl/dynamic_loader.h"
#include "lib/zqgl/effect.h"
#include "lib/zqgl/hooks.h"
#include "lib/zqgl/model.h"
#include "lib/zqgl/render_method.h"
#include "render_method_sample.h"
#include "sys/gfx_null.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

std::vector<std::uint8_t> gTemplate;
std::uint32_t* gArgs = nullptr;  // the argument data block
std::uint32_t* gBlock = nullptr; // the argument block
std::uint32_t* gSlot = nullptr;  // entry 6: the slot value, with room behind it
constexpr std::uint32_t kEntries = 8;
// Argument data is the caller's to size (code or a checked model): enough
// for the largest read any command can make of three elements.
constexpr std::uint32_t kArgWords = 4096;

void Quiet(const char*) {}

void Run(DynamicLoader& loader) {
    int index = 0;
    Addr32 a = 0;
    while (loader.FindAddressFrom("RenderMethod", index, a)) {
        if (!ZQGL::RenderMethod::IsLive(a))
            continue;
        auto* m = static_cast<ZQGL::RenderMethod*>(ARENA_toptr(a));
        for (std::uint16_t slot : {0, 1}) {
            gSlot[0] = slot;
            ZQGL::SetStreamCopyIndex(slot * 2);
            m->Execute(gBlock, kEntries);
        }
    }
    index = 0;
    const CFMatrix4 identity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    while (loader.FindAddressFrom("Model", index, a))
        if (ZQGL::Model::IsLive(a)) {
            auto* model = static_cast<ZQGL::Model*>(ARENA_toptr(a));
            model->Draw(identity);
            if (std::uint8_t* part = model->FindPart("b"))
                part[2] ^= 1;
            model->Draw(identity);
            model->EndDraw();
        }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ZQGL::SetPrintCallback(Quiet);
    gTemplate = RenderMethodSample();
    // No call log: nothing reads it, and kept it grew by every draw of every
    // input, most of each input's time. The methods still run.
    auto gfx = std::make_unique<sys::NullGfxSystem>();
    gfx->keepLog = false;
    gfx->drawsUnlogged = true;
    ZQGL::InstallGfxSystem(std::move(gfx));
    auto* record = new ZQGL::DeviceRecord();
    ZQGL::InitDevice();
    ZQGL::Device* device = record->CreateDevice();
    device->SetDisplaySize(640, 480);
    device->SetWindowMode(1);
    device->SetMode();
    gArgs = static_cast<std::uint32_t*>(MEM_alloc("args", 4 * kArgWords, 0));
    for (std::uint32_t i = 0; i < kArgWords; ++i)
        gArgs[i] = 0x3F800000; // 1.0f
    gArgs[0] = 3;              // header: indexes, vertices, primitives, preloaded
    gArgs[1] = 3;
    gArgs[2] = 1;
    gArgs[3] = 0;
    gSlot = static_cast<std::uint32_t*>(MEM_alloc("slot", 4 * kArgWords, 0));
    std::memset(gSlot, 0, 4 * kArgWords);
    gBlock = static_cast<std::uint32_t*>(MEM_alloc("block", 4 * (1 + 2 * kEntries), 0));
    gBlock[0] = 0;
    for (std::uint32_t e = 0; e < kEntries; ++e) {
        gBlock[1 + 2 * e] = e == 0 || e == 6 ? 1 : 3;
        gBlock[2 + 2 * e] = ARENA_toaddr(e == 6 ? gSlot : gArgs);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> object;
    if (size >= 4 && std::memcmp(data,
                                 "\x7F"
                                 "ELF",
                                 4) == 0) {
        object.assign(data, data + size);
    } else {
        object = gTemplate;
        for (std::size_t i = 0; i + 2 < size; i += 3) {
            std::size_t at = (std::size_t(data[i]) << 8 | data[i + 1]) % object.size();
            object[at] = data[i + 2];
        }
    }
    if (object.empty())
        return 0;
    auto* image = static_cast<std::uint8_t*>(MEM_alloc("image", object.size(), 0));
    std::memcpy(image, object.data(), object.size());
    {
        DynamicLoader loader(image, std::uint32_t(object.size()), nullptr);
        Run(loader);
    }
    for (int slot = 0; slot < ZQGL::kTextureSlots; ++slot)
        if (ZQGL::TextureSlot(slot) != nullptr)
            std::abort();
    MEM_deletearray(image);
    return 0;
}
