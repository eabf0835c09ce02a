#include "anim_fixture.h"
#include "lib/anim/body_parts.h"
#include "lib/anim/skeleton.h"
#include "lib/platform/files/fileloc.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

class BodyParts : public AnimRuntime {
protected:
    void SetUp() override {
        AnimRuntime::SetUp();
        CSkeleton::InitMaxBones(50);
        const auto bytes = animwrite::WriteSkeleton(TestSkeleton(6, "face"));
        std::filesystem::create_directories(dir / "gamedata");
        for (const char* name : {"gamedata/faceskel.o", "gamedata/lhandsk.o"})
            std::ofstream(dir / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        std::ofstream(dir / "gamedata/rhandsk.o", std::ios::binary) << "not an object";
        FILELOC_setroots(dir.path().c_str(), dir.path().c_str());
        FILELOC_setuserroot(dir.path().c_str());
        FILELOC_setinstalltype(0);
        FILELOC_setprompt(nullptr);
        ASSERT_TRUE(FILELOC_init());
    }
    void TearDown() override {
        BODYPART_ReleaseSkeletons();
        CSkeleton::ReleaseBuffers();
        FILELOC_shutdown();
        AnimRuntime::TearDown();
    }
    testsupport::TempDir dir;
};

} // namespace

TEST_F(BodyParts, EachSkeletonLoadsOrIsReportedAbsent) {
    EXPECT_FALSE(InitBodyPartSkeletons("gamedata/faceskel.o", "gamedata/lhandsk.o",
                                       "gamedata/rhandsk.o", false));
    ASSERT_NE(BODYPART_GetFaceSkeleton(), nullptr);
    EXPECT_EQ(BODYPART_GetFaceSkeleton()->GetBoneCount(), 6);
    EXPECT_NE(BODYPART_GetLeftHandSkeleton(), nullptr);
    EXPECT_EQ(BODYPART_GetRightHandSkeleton(), nullptr); // refused
    EXPECT_TRUE(InitBodyPartSkeletons(nullptr, "gamedata/lhandsk.o", nullptr, false));
    EXPECT_EQ(BODYPART_GetFaceSkeleton(), nullptr); // released first
    EXPECT_FALSE(InitBodyPartSkeletons("gamedata/none.o", nullptr, nullptr, false));
    BODYPART_ReleaseSkeletons();
    EXPECT_EQ(BODYPART_GetLeftHandSkeleton(), nullptr);
}
