// The player-creation preview's files, written by the content's own writers
// into a test's install folder, and the program's asynchronous loader over
// that folder. Teams 1 and 2 have sound uniforms ("uni0010.viv",
// "uni0020.viv"); team 5's uniform archive holds two members, not three.
#pragma once

#include "animwrite/animwrite.h"
#include "charwrite/charwrite.h"
#include "cmn/fesystem/feplayermanager.h"
#include "cmn/render_zqgl/tuning.h"
#include "lib/anim/anim.h"
#include "lib/anim/skeleton.h"
#include "lib/platform/files/asyncload.h"
#include "lib/platform/threads/synctask.h"
#include "vivwrite/archive_writer.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace previewtest {

inline const std::vector<std::uint8_t>& PlayersArchive() {
    static const std::vector<std::uint8_t> bytes = charwrite::BuildPlayersArchive();
    return bytes;
}

template <class Write> void WriteContent(Write write) {
    write("gamedata/players.viv", PlayersArchive());
    write("gamedata/skel.o", charwrite::FlatPlayerSkeletonFile());
    const int bones = int(charwrite::DefaultPlayerBones().size());
    write("fe/play_an.o", charwrite::BuildPreviewBank(bones));
    write("fe/play_an.map", animwrite::WriteNameMap(charwrite::PreviewAnimationNames()));
    write("fe/CP_Art.viv", charwrite::BuildCreatePlayerArt());
    write("fe/CP_Back.fsh", charwrite::BuildCreatePlayerBackdrop());
    vivwrite::ArchiveWriter jerseys;
    jerseys.add("common.viv", charwrite::CommonArchive({}));
    for (int uniform : {10, 20})
        jerseys.add("uni" + std::to_string(10000 + uniform).substr(1) + ".viv",
                    charwrite::UniformArchive(uniform));
    vivwrite::ArchiveWriter short5;
    short5.add("uni0050.fsh", charwrite::ColourTextures({{"TORS", 0xFF00FF00u}}, 8));
    short5.add("glov0050.fsh", charwrite::ColourTextures({{"GLOV", 0xFF00FF00u}}, 8));
    jerseys.add("uni0050.viv", short5.build());
    write("gamedata/jerseys.viv", jerseys.build());
    write("gamedata/masks.viv", charwrite::BuildMasksArchive({1, 2, 5}, {}));
    write("gamedata/face2004.viv", charwrite::BuildFaceArchive());
    vivwrite::ArchiveWriter tuning;
    const std::string script = charwrite::PreviewAnimationScript();
    tuning.add("playeranims.txt", std::vector<std::uint8_t>(script.begin(), script.end()));
    write("db/tuning.viv", tuning.build());
}

// The program's loader over the install folder (with its trailing '/'),
// and the animation system and render tuning as the program's start leaves
// them.
struct Loads {
    void Start(const std::string& root) {
        ANIM_Init();
        CSkeleton::InitMaxBones(50);
        TUNING_Create(); // the render tuning's defaults light the figure
        files.CreateSlots();
        std::snprintf(files.roots[0], sizeof files.roots[0], "%s", root.c_str());
        FEPlayerManager::SetFileLoader(&files);
    }
    void Stop() {
        FEPlayerManager::Destroy();
        FEPlayerManager::SetFileLoader(nullptr);
        files.DestroySlots();
        TUNING_Destroy();
        CSkeleton::ReleaseBuffers();
        ANIM_Shutdown();
    }
    CAsyncFileLoader files;
};

// Frames of the page until the preview's loads are in: the program's frame
// services the cooperative tasks and updates the preview. False when they
// never arrive.
inline bool Settle(FEPlayerManager* preview, float dt = 0) {
    for (int i = 0; i < 5000; ++i) {
        SYNCTASK_service(0);
        preview->Update(dt);
        if (!preview->IsLoading())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

} // namespace previewtest
