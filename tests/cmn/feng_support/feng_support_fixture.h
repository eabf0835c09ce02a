// The front-end support over the render layer on the null graphics system:
// the program's engine with the game's interface installed, packages served
// from "fe/FEng.viv" (written by the test before its first load), a resource
// hook that answers handles by resource name, and the draw context on an
// 800 x 600 mode.
#pragma once

#include "../../lib/cmn/render_zqgl/render_layer_fixture.h"
#include "cmn/feng_support/fedraw.h"
#include "cmn/feng_support/fegameinterface.h"
#include "cmn/feng_support/fepackager.h"
#include "cmn/feng_support/fescreen.h"
#include "fngwrite/fngwrite.h"
#include "lib/cmn/feng/fengine.h"
#include "lib/platform/files/pack.h"
#include "lib/platform/text/wordapi.h"
#include "support/recording_screen.h"
#include "vivwrite/archive_writer.h"

#include <map>
#include <string>
#include <vector>

class FEngSupportTest : public RenderLayerTest {
protected:
    void SetUp() override {
        RenderLayerTest::SetUp();
        StartRender();
        if (IsSkipped() || HasFatalFailure())
            return;
        handles().clear();
        CFEGameInterface::Create();
        game = CFEGameInterface::Get();
        game->SetResourceHook(&ResolveResource);
        FEngine::Get().SetGameInterface(game);
        CFEScreenManager::Create();
        CFEScreenManager::Get().SetCreateHook(&hook);
        hook.journal = &journal;
    }
    void TearDown() override {
        ReleaseFrontEnd();
        RenderLayerTest::TearDown();
    }
    // The null graphics system at 800 x 600.
    virtual void StartRender() { Open(800, 600); }
    void ReleaseFrontEnd() {
        CFEScreenManager::Destroy();
        CFEScreenManager::Reset();
        CFEGameInterface::Destroy();
        FE_DeleteDrawContext();
        FEngine::Reset();
        FEPACKAGER_Destroy();
        FE_LayoutScales() = FELayoutScales{};
    }

    static std::vector<std::uint8_t> Packed(const std::vector<std::uint8_t>& bytes) {
        std::vector<std::uint8_t> out(PACK_maxpackedsize(bytes.size()));
        out.resize(PACK_packto(bytes.data(), std::uint32_t(bytes.size()), out.data(), true));
        return out;
    }
    // Every package in "fe/FEng.viv", by its name.
    void WritePackages(const std::vector<fngwrite::PackageWriter>& packages) {
        vivwrite::ArchiveWriter feng;
        for (const fngwrite::PackageWriter& p : packages)
            feng.add(p.name, Packed(p.Build()));
        WriteFile("fe/FEng.viv", feng.build());
    }
    static fngwrite::PackageWriter Package(const std::string& name,
                                           std::vector<fngwrite::Object> objects = {}) {
        fngwrite::PackageWriter p;
        p.name = name;
        p.fileName = name;
        p.objects = std::move(objects);
        return p;
    }
    // An object whose response to "Go" pushes the named package.
    static fngwrite::Object Pusher(std::uint32_t id, const std::string& child) {
        fngwrite::Object o = fngwrite::SimpleObject(1, id, "Pusher");
        o.responses = {{fngwrite::Hash("Go"), {{513, 0, 0, child}}}};
        return o;
    }

    static std::map<std::string, std::uintptr_t>& handles() {
        static std::map<std::string, std::uintptr_t> table;
        return table;
    }
    static void ResolveResource(FEResource* r) {
        auto it = handles().find(r->name ? r->name : "");
        r->handle = it != handles().end() ? it->second : 0;
    }

    CFEGameInterface* game = nullptr;
    testsupport::RecordingScreenHook hook;
    std::vector<std::string> journal;
};
