// Feeds objects to the dynamic loader: raw bytes when they begin like an ELF
// file, otherwise byte patches over a sound object made by the writer, so that
// the search starts from objects that link. An image is copied into an arena
// block, whose surroundings the sanitizer watches, and is linked against the
// pool, a callback, an earlier object and the run-time types.
#include "dynamic_loader_sample.h"
#include "elfwrite/elfwrite.h"
#include "lib/platform/memory/mem.h"
#include "lib/zqgl/dynamic_loader.h"
#include "lib/zqgl/hooks.h"
#include "lib/zqgl/symbol_pool.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using namespace elfwrite;

// Links one object per input, whole or split over two blocks, and then queries every symbol it
// reports. The one-time setup builds the template and fills the pool and the type registries that
// linking consults through the callbacks below. Each input first loads a small helper object, so
// that its symbol exists when the object under test links, and tears everything down in reverse
// order.
std::vector<std::uint8_t> gTemplate;
Addr32 gPooled = 0;

void Quiet(const char*) {}

// Refuses a record for which CoversRecord fails at 8 bytes. The lookup's answer is dropped: the
// call is there to re-enter the loader from inside its own callback.
bool Construct(Addr32, std::uint32_t size, DynamicLoader* loader, const char* name) {
    if (!ZQGL::CoversRecord("Construct", name, size, 8))
        return false;
    Addr32 a = 0;
    loader->GetAddr("Model", name, &a);
    return true;
}
void Destroy(Addr32) {}

// The first letter of the text decides ownership: with 'o' the block is handed over, otherwise it
// is freed here and 0 returned, so nothing leaks.
Addr32 ConstructRuntime(const char* text, DynamicLoader*, std::uint32_t* value, bool* owned,
                        const char*) {
    void* p = ZQGL::Alloc(8, nullptr);
    *value = 8;
    *owned = text[0] == 'o';
    if (!*owned) {
        ZQGL::Free(p, 8);
        return 0;
    }
    return ARENA_toaddr(p);
}
// The value is the 8 that ConstructRuntime stored, used here as the block's size.
void DestroyRuntime(Addr32 object, std::uint32_t value) {
    ZQGL::Free(ARENA_toptr(object), value);
}

// Answers any name beginning with 'c', such as the sample's cAnswered, with the pooled block;
// other names are reported as not found.
Addr32 Callback(const char* name, bool* found) {
    *found = name[0] == 'c';
    return *found ? gPooled : 0;
}

std::vector<std::uint8_t> Earlier() {
    ObjectWriter w;
    std::uint16_t data = w.AddSection(".data");
    w.AppendWord(data, 0);
    w.AddSymbol("gEarlier", data, 0, 4);
    return w.Write();
}

void Exercise(DynamicLoader& loader) {
    const int count = loader.GetSymbolCount();
    // Runs from -1 to count inclusive, so an index just outside each end is asked for too.
    for (int i = -1; i <= count; ++i) {
        SymbolInfo info = loader.GetSymbolInfo(i);
        Addr32 a = 0;
        loader.GetAddr(info.type, info.name, &a);
    }
    int index = 0;
    Addr32 a = 0;
    // Ends only because the call moves index on and finally fails.
    while (loader.FindAddressFrom("Bone", index, a)) {
    }
    loader.Resolve();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ZQGL::SetPrintCallback(Quiet);
    gTemplate = Sample();
    gPooled = ARENA_toaddr(MEM_alloc("pooled", 16, 0));
    ZQGL::GetSymbolPool().Add("gPooled", gPooled);
    ZQGL::GetObjectTypeRegistry().Register("RenderMethod", Construct, Destroy);
    ZQGL::GetObjectTypeRegistry().Register("Model", Construct, Destroy);
    ZQGL::GetRuntimeAllocRegistry().Register("FuzzState", ConstructRuntime, DestroyRuntime);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> object;
    std::uint32_t split = 0;
    // The literal is in two pieces because E is a hex digit and would otherwise join the \x7F
    // escape.
    if (size >= 4 && std::memcmp(data,
                                 "\x7F"
                                 "ELF",
                                 4) == 0) {
        object.assign(data, data + size);
    } else {
        object = gTemplate;
        // An odd first byte splits the object at that many 256ths of its size: 0x81 cuts 512 bytes
        // at 258.
        if (size > 0 && (data[0] & 1))
            split = std::uint32_t(object.size() * data[0] / 256);
        // Each patch is three bytes, a big-endian offset wrapped to the object's size and the new
        // value; an incomplete last patch is ignored.
        for (std::size_t i = 1; i + 2 < size; i += 3) {
            std::size_t at = (std::size_t(data[i]) << 8 | data[i + 1]) % object.size();
            object[at] = data[i + 2];
        }
    }
    if (object.empty())
        return 0;

    const std::vector<std::uint8_t> earlierBytes = Earlier();
    auto* earlierImage = static_cast<std::uint8_t*>(MEM_alloc("earlier", earlierBytes.size(), 0));
    std::memcpy(earlierImage, earlierBytes.data(), earlierBytes.size());
    auto* earlier = new DynamicLoader(earlierImage, std::uint32_t(earlierBytes.size()), nullptr);

    if (split == 0 || split >= object.size()) {
        auto* image = static_cast<std::uint8_t*>(MEM_alloc("image", object.size(), 0));
        std::memcpy(image, object.data(), object.size());
        {
            // The inner scope destroys the loader before its image is freed.
            DynamicLoader loader(image, std::uint32_t(object.size()), Callback);
            Exercise(loader);
        }
        MEM_deletearray(image);
    } else {
        const std::uint32_t tailSize = std::uint32_t(object.size()) - split;
        auto* head = static_cast<std::uint8_t*>(MEM_alloc("head", split, 0));
        auto* tail = static_cast<std::uint8_t*>(MEM_alloc("tail", tailSize, 0));
        std::memcpy(head, object.data(), split);
        std::memcpy(tail, object.data() + split, tailSize);
        {
            DynamicLoader loader(head, split, tail, tailSize, true, Callback);
            Exercise(loader);
        }
        MEM_deletearray(head);
        MEM_deletearray(tail);
    }
    delete earlier;
    MEM_deletearray(earlierImage);
    return 0;
}
