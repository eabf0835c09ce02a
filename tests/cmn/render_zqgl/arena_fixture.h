// The render layer on the null device with a main window, ready for arena
// loads from a generated "gamedata/arena.viv"; the print log of a load.
#pragma once

#include "arenawrite/arenagen.h"
#include "cmn/render_zqgl/arenacomponent.h"
#include "cmn/render_zqgl/arenaloader.h"
#include "lib/cmn/render_zqgl/render_layer_fixture.h"
#include "lib/platform/core/print.h"
#include "lib/platform/input/window.h"
#include "rmwrite/rmset.h"

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

// A settings record with these (index, value) shorts, the rest 0.
inline ArenaSettings Settings(std::initializer_list<std::pair<int, int>> values) {
    ArenaSettings s{};
    for (const auto& [index, value] : values)
        s.s[index] = std::int16_t(value);
    return s;
}

class ArenaFixture : public RenderLayerTest {
protected:
    void SetUp() override {
        RenderLayerTest::SetUp();
        OpenWith(rmwrite::BuildRenderMethodSet().Write());
        setmainwindow(kShellWindow, 0, 0); // the loads wait for it
    }
    void TearDown() override {
        ArenaComponents::Destroy();
        WINDOW_reset();
        RenderLayerTest::TearDown();
    }
    // Loads and returns what the load printed on the file channel.
    std::string LoadLogged(ArenaFileLoader& loader, const ArenaSettings& s, CHRScene* scene) {
        return Logged([&] { loader.Load(s, scene); });
    }
    // The generated standard arena written and loaded whole into the scene.
    ArenaComponents* LoadGeneratedArena(CHRScene* scene, std::unique_ptr<ArenaFileLoader>& loader) {
        arenawrite::ArenaWriter a;
        arenawrite::AddGeneratedArena(a, {0});
        WriteFile("gamedata/arena.viv", a.Build());
        ArenaComponents* set = ArenaComponents::Create(ArenaComponents::kAll);
        loader = std::make_unique<ArenaFileLoader>();
        for (ArenaComponent* c : set->component)
            loader->AddComponent(c);
        LoadLogged(*loader, Settings({}), scene);
        return set;
    }
    // What f printed on the file channel.
    template <class F> std::string Logged(F f) {
        const std::string path = dir / "print.log";
        EXPECT_TRUE(PRINTFILE_open(path.c_str()));
        PRINT_setchannel(PRINT_FILE, true);
        f();
        PRINT_setchannel(PRINT_FILE, false);
        PRINTFILE_close();
        std::ifstream in(path);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
};
