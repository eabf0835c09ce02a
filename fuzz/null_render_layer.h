// The render layer on the null graphics device for targets that load game
// content through it: memory with the program's pools, a file system rooted
// in a scratch folder holding "gamedata/" and the render-method set, the
// first mode set, no call log kept, reports silenced.
#pragma once

#include "cmn/render_zqgl/actors/renderactor.h"
#include "fuzz_files.h"
#include "lib/cmn/render_zqgl/render.h"
#include "rmwrite/rmset.h"
#include "sys/gfx_null.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>

namespace nullrender {

using fuzzfiles::Put;

// The scratch folder's root, with "gamedata/" and the render-method set, on
// the null device in its first mode; empty when something could not be made.
inline std::string Ready(const char* folder) {
    const std::string root = fuzzfiles::Ready(folder);
    if (root.empty() || mkdir((root + "/gamedata").c_str(), 0700) != 0)
        return {};
    const auto methods = rmwrite::BuildRenderMethodSet().Write();
    if (!Put(root + "/gamedata/zqglrm.o", methods.data(), methods.size()))
        return {};
    // No call log: nothing reads it, and kept it grows by every call of
    // every input.
    auto* gfx = new sys::NullGfxSystem;
    gfx->keepLog = false;
    CRender::InstallSystem(gfx);
    if (!CRender::Init(false) || !CRender::InitMode(800, 600, 7, false, 0))
        return {};
    return root;
}

// Ready, with damaged files reported to nobody.
inline std::string ReadyQuiet(const char* folder) {
    const std::string root = Ready(folder);
    if (!root.empty())
        FILELOC_setdamaged(fuzzfiles::IgnoreDamaged);
    return root;
}

// ReadyQuiet, with the fast-model pool and the actor list that models and
// skins are built into.
inline std::string ReadyModels(const char* folder) {
    const std::string root = ReadyQuiet(folder);
    if (root.empty())
        return {};
    CRender::CreateFastModelPool();
    return RENDER_PreInit() ? root : std::string();
}

// ReadyModels for a target that only reads: every file it puts is served
// from memory (fuzzfiles::ServeFromMemory).
inline std::string ReadyModelsInMemory(const char* folder) {
    fuzzfiles::ServeFromMemory();
    return ReadyModels(folder);
}

} // namespace nullrender
