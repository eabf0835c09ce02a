// Feeds arbitrary bytes to the front-end package reader. The first byte picks
// the read mode (bit 0 library, bit 1 names off); the rest is the image. A
// package that reads must survive updates, message delivery, every object's
// responses, resets and clones, and be released whole.
#include "fngwrite/fngwrite.h"
#include "lib/cmn/feng/fengine.h"
#include "lib/cmn/feng/fereader.h"
#include "lib/platform/memory/mem.h"

#include <cstdlib>
#include <cstring>

namespace {

// Serves the input as "input.fng" and one small library under the name the
// seeds use.
class Game : public FEGameInterface {
public:
    const std::uint8_t* input = nullptr;
    std::uint32_t inputSize = 0;

    const std::uint8_t* LoadFile(const char* name, void** buffer, bool* freeAfterUse,
                                 std::uint32_t* size) override {
        *buffer = nullptr;
        *freeAfterUse = false;
        *size = 0;
        if (name && std::strcmp(name, "input.fng") == 0) {
            *size = inputSize;
            return input;
        }
        if (!name || std::strcmp(name, "lib.fng") != 0)
            return nullptr;
        static const fngwrite::Bytes image = [] {
            fngwrite::PackageWriter lib;
            lib.fileName = "x:lib.fng";
            lib.objects = {fngwrite::SimpleObject(1, 40, "Button")};
            return lib.Build();
        }();
        *size = std::uint32_t(image.size());
        return image.data();
    }
};

struct Exercise : FEObjectVisitor {
    FEngine* engine;
    FEPackage* package;
    bool Visit(FEObject* o) override {
        for (FENode* n = o->responses.head; n; n = n->next)
            engine->ExecuteResponse(static_cast<FEMessageResponse*>(n), o, package, 0xFF);
        FEObject* copy = o->Clone(false);
        delete copy;
        o->SetPosition(1, 2, 3, true);
        o->SetColor(FEColor{1, 1, 1, 1}, true);
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Game game;
    static FEngine* engine = [] {
        MEM_ensureinit();
        auto* e = new FEngine;
        e->SetGameInterface(&game);
        return e;
    }();
    if (size < 1 || size > (1u << 16))
        return 0;
    const std::uint8_t mode = data[0];
    engine->keepNames = engine->keepScriptNames = (mode & 2) ? 0 : 1;
    // Served for this input only: a package command may push it again.
    game.input = data + 1;
    game.inputSize = std::uint32_t(size - 1);
    FEPackage* p = nullptr;
    if (mode & 1) {
        p = engine->LoadPackageFromMemory(data + 1, std::uint32_t(size - 1), true);
        engine->AddLibrary(p);
    } else {
        p = engine->PushPackage("input.fng", 0, 0xFF);
    }
    if (p) {
        for (std::int32_t dt : {0, 7, 50, 1000, 20})
            p->Update(engine, dt);
        Exercise visit;
        visit.engine = engine;
        visit.package = p;
        p->ForEachObject(visit);
        for (FENode* n = p->responses.head; n; n = n->next)
            engine->ExecuteResponse(static_cast<FEMessageResponse*>(n), nullptr, p, 1);
        engine->DeliverMessage();
        p->ResetScripts();
        p->BuildTargetLists();
        p->BuildButtonMap();
        FEPackageNameTable* names = p->CollectPackageNames();
        MEM_freebuffer(names);
        p->Update(engine, 33);
        engine->DeliverMessage();
        engine->Update(45);
        engine->Render();
        engine->UnloadPackage(p);
    } else if (FEPackageReader::LastProblem()[0] == 0) {
        std::abort(); // a refusal always says why
    }
    engine->ReleasePackages();
    game.input = nullptr;
    game.inputSize = 0;
    return 0;
}
