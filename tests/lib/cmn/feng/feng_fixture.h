// An engine on a fresh heap with the recording game interface installed.
#pragma once

#include "fngwrite/fngwrite.h"
#include "lib/cmn/feng/fengine.h"
#include "lib/cmn/feng/fereader.h"
#include "lib/platform/memory/heap.h"
#include "support/fe_game_fake.h"
#include "support/fresh_heap.h"

#include <memory>

class FengTest : public testsupport::FreshHeap {
protected:
    void SetUp() override {
        FreshHeap::SetUp();
        engine = new FEngine;
        engine->SetGameInterface(&game);
        freeAtStart = HEAP_totalfree(0);
    }
    void TearDown() override {
        delete engine;
        FreshHeap::TearDown();
    }

    FEPackage* Read(const fngwrite::Bytes& image, bool isLibrary = false) {
        return engine->LoadPackageFromMemory(image.data(), std::uint32_t(image.size()), isLibrary);
    }
    FEPackage* Read(const fngwrite::PackageWriter& writer) { return Read(writer.Build()); }
    // Everything the engine allocated since SetUp has gone back.
    bool NothingLeaked() const { return HEAP_totalfree(0) == freeAtStart; }

    testsupport::FakeFEGame game;
    FEngine* engine = nullptr;
    std::int32_t freeAtStart = 0;
};
