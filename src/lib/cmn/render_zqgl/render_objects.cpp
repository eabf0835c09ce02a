// Loading and linking object files against the layer: the shader-constant
// names bind to the tops of the layer's stacks at link time, everything else
// to the library's symbol pool.
#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/render_registers.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/filesys.h"
#include "lib/zqgl/dynamic_loader.h"
#include "lib/zqgl/hooks.h"
#include "lib/zqgl/symbol_pool.h"

#include <cstring>
#include <new>

namespace {

// Object files load into pool 4 with the large-alignment flag.
constexpr std::uint32_t kObjectFlags = 4 | 0x400;

DynamicLoader* makeLoader(std::uint8_t* buffer, std::uint32_t size) {
    void* memory = ZQGL::Alloc(sizeof(DynamicLoader), "DynamicLoader");
    if (memory == nullptr)
        return nullptr;
    return new (memory) DynamicLoader(buffer, size, CRender::ResolveModelSymbol);
}

void destroyLoader(DynamicLoader* loader) {
    loader->Unload();
    loader->~DynamicLoader();
    ZQGL::Free(loader, sizeof(DynamicLoader));
}

Addr32 stackTop(int stack, bool* found) {
    const Addr32 top = CRender::GetShaderConstant(stack);
    // An empty stack leaves the name unresolved: the loader reports it.
    *found = top != 0;
    return top;
}

} // namespace

DynamicLoader* CRender::LoadObject(const char* fileName, bool pack) {
    if (fileName == nullptr)
        return nullptr;
    std::uint32_t size = 0;
    void* buffer = pack ? FILELOC_loadpacknoprompt(fileName, kObjectFlags, &size)
                        : FILELOC_loadnoprompt(fileName, kObjectFlags, &size);
    if (buffer == nullptr)
        return nullptr;
    DynamicLoader* loader = makeLoader(static_cast<std::uint8_t*>(buffer), size);
    // A refused object is as good as a missing one.
    if (loader == nullptr || !loader->IsLoaded()) {
        if (loader != nullptr)
            destroyLoader(loader);
        FILESYS_free(buffer);
        return nullptr;
    }
    return loader;
}

DynamicLoader* CRender::LinkObject(std::uint8_t* buffer, int size) {
    if (buffer == nullptr || size <= 0)
        return nullptr;
    return makeLoader(buffer, std::uint32_t(size));
}

DynamicLoader* CRender::LinkObjectRange(std::uint8_t* buffer, std::uint32_t split,
                                        std::uint8_t* second, std::uint32_t secondSize) {
    if (buffer == nullptr)
        return nullptr;
    void* memory = ZQGL::Alloc(sizeof(DynamicLoader), "DynamicLoader");
    if (memory == nullptr)
        return nullptr;
    return new (memory)
        DynamicLoader(buffer, split, second, secondSize, false, CRender::ResolveModelSymbol);
}

void CRender::ReleaseObject(DynamicLoader* loader, bool freeBuffer) {
    if (loader == nullptr)
        return;
    std::uint8_t* buffer = loader->GetBuffer();
    destroyLoader(loader);
    // Loaded buffers come from the file system's allocator.
    if (freeBuffer)
        FILESYS_free(buffer);
}

Addr32 CRender::ResolveModelSymbol(const char* name, bool* found) {
    bool ignored = false;
    if (found == nullptr)
        found = &ignored;
    *found = true;
    if (name == nullptr) {
        *found = false;
        return 0;
    }
    if (std::strcmp(name, "ColourScaleFactor") == 0 || std::strcmp(name, "StadiumDimmer") == 0)
        return stackTop(kConstColourScale, found);
    if (std::strcmp(name, "EnvmapColour") == 0)
        return stackTop(kConstEnvmap, found);
    // Stack D holds the address of a texture's access record.
    if (std::strcmp(name, "spectexture") == 0)
        return stackTop(kConstSpecTexture, found);
    if (std::strcmp(name, "gShadowColour") == 0)
        return stackTop(kConstShadow, found);
    if (std::strcmp(name, "gFixedZValue") == 0) {
        *found = RENDER_FixedZAddress() != 0;
        return RENDER_FixedZAddress();
    }
    if (std::strcmp(name, "ReflectionParams") == 0) {
        *found = RENDER_ReflectionAddress() != 0;
        return RENDER_ReflectionAddress();
    }
    if (std::strcmp(name, "MultiPassScale") == 0)
        return stackTop(kConstMultiPass, found);
    if (std::strcmp(name, "gpIrradiance") == 0)
        return stackTop(kConstIrradiance, found);
    if (std::strcmp(name, "gpFaceIrradiance") == 0)
        return stackTop(kConstFaceIrradiance, found);
    return ZQGL::GetSymbolPool().Find(name, *found);
}
