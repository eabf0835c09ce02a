// The render layer on the null device with the method set, ready for the
// character archives a test writes under "gamedata/".
#pragma once

#include "charwrite/charwrite.h"
#include "lib/cmn/render_zqgl/render_layer_fixture.h"
#include "rmwrite/rmset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class CharacterFixture : public RenderLayerTest {
protected:
    // The player archive is loaded whole beside the models built from it.
    std::int32_t HeapSize() const override { return 48 << 20; }
    void SetUp() override {
        RenderLayerTest::SetUp();
        OpenWith(rmwrite::BuildRenderMethodSet().Write());
        CRender::CreateFastModelPool();
    }
    // The whole player archive, built once for the program.
    static const std::vector<std::uint8_t>& PlayersArchive() {
        static const std::vector<std::uint8_t> bytes = charwrite::BuildPlayersArchive();
        return bytes;
    }
};
