// An in-game save made in the middle of a period and loaded, in another
// process, into a new match of the same set-up and seed: the loaded match
// restores the saved face-off and plays on from it as the unbroken match did,
// tick for tick (the whole match state, the per-tick hash stream's, hashes
// alike from the restore on). The save carries the storyteller's block of
// its stories' states, which the load gives back to the new match's.
#include "cmn/ai/snapshot/milestone.h"
#include "cmn/shell/loop/headless.h"
#include "cmn/storyteller2/storyteller.h"
#include "lib/platform/core/lebytes.h"

#include "headless_tree.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::uint32_t kCompared = 900; // ticks compared from the restored face-off on

// Where in the play the save is made.
enum class At {
    Play,     // after the snapshot's face-off (live play or its stoppage)
    Stoppage, // between a snapshot's take and its face-off
};

// Saves at the first tick from saveAt on that is at the asked place (the
// unbroken match) or loads at tick 1 (the resumed one), as the in-game save
// and load screens do, and records the whole state's hash after every tick.
class SaveOrLoad final : public HeadlessObserver {
public:
    // toTheEnd: the match plays on to its end instead of kCompared ticks.
    SaveOrLoad(std::string path, std::uint32_t saveAt, At at, bool toTheEnd)
        : m_path(std::move(path)), m_saveAt(saveAt), m_at(at), m_toTheEnd(toTheEnd) {}

    void TickDone(std::uint32_t tick) override {
        CMilestone* milestone = CMilestone::Get();
        if (!milestone)
            return;
        // A take sets the restores back to 0 until its face-off's restore.
        const std::int32_t restores = milestone->RestoreCount();
        if (tick == 1)
            CStoryteller::Get().PrepareSave(fresh);
        if (m_saveAt == 0 && tick == 1) {
            failed = failed || !milestone->LoadGame(m_path.c_str());
            m_wanted = milestone->SnapshotTime();
            CStoryteller::Get().PrepareSave(story);
        } else if (m_saveAt != 0 && m_wanted < 0 && tick >= m_saveAt &&
                   (restores == 0) == (m_at == At::Stoppage)) {
            failed = failed || !milestone->SaveGame(m_path.c_str());
            m_wanted = milestone->SnapshotTime();
            CStoryteller::Get().PrepareSave(story);
        }
        const bool restored = restores > m_restores;
        m_restores = restores;
        if (restored && m_first == 0)
            m_candidates.push_back({tick, milestone->SnapshotTime()});
        if (m_first == 0 && m_wanted >= 0)
            for (const auto& c : m_candidates)
                if (c.time == m_wanted && (m_saveAt != 0 || c.tick > 1)) {
                    m_first = c.tick;
                    break;
                }
        m_hashes.push_back(HEADLESS_StateHash());
        if (!m_toTheEnd && m_first != 0 && m_wanted >= 0 && tick >= m_first + kCompared - 1)
            testsupport::EndHeadlessRun();
    }

    // The hashes from the restore's tick on.
    std::vector<std::uint64_t> FromRestore() const {
        if (m_first == 0)
            return {};
        return std::vector<std::uint64_t>(m_hashes.begin() + (m_first - 1), m_hashes.end());
    }
    bool failed = false;
    // The story block of a new match, and as saved or loaded.
    std::uint8_t fresh[CStoryteller::kSaveSize] = {};
    std::uint8_t story[CStoryteller::kSaveSize] = {};

private:
    struct Restore {
        std::uint32_t tick;
        std::int32_t time;
    };
    std::string m_path;
    std::uint32_t m_saveAt; // 0: load instead
    At m_at;
    bool m_toTheEnd;
    std::int32_t m_wanted = -1; // the saved snapshot's time; -1 before the save
    std::int32_t m_restores = 0;
    std::uint32_t m_first = 0; // the tick the saved face-off was restored in
    std::vector<Restore> m_candidates;
    std::vector<std::uint64_t> m_hashes;
};

struct Case {
    std::uint32_t seed;
    std::uint32_t saveAt;
    At at;
    // A one-period match played to its end: the final hashes too are alike.
    bool toTheEnd = false;
};

class SaveResume : public HeadlessTreeTest, public ::testing::WithParamInterface<Case> {
protected:
    // Plays one side in a child process (the program's main routine starts
    // once a process) and hands back its hashes from the restore on.
    std::vector<std::uint64_t> PlayInChild(std::uint32_t saveAt) {
        const std::string out = user / (saveAt ? "unbroken.bin" : "resumed.bin");
        const pid_t child = fork();
        if (child == 0) {
            const bool toTheEnd = GetParam().toTheEnd;
            const auto setup = testsupport::GeneratedSetup(1, toTheEnd);
            SaveOrLoad watch(save, saveAt, GetParam().at, toTheEnd);
            bool ended = !toTheEnd;
            if (setup)
                ended = PlayInTree(testsupport::UnpacedRun(setup, GetParam().seed, 100000), &watch)
                            .gameOver ||
                        ended;
            const std::vector<std::uint64_t> hashes = watch.FromRestore();
            std::ofstream(out, std::ios::binary)
                .write(reinterpret_cast<const char*>(hashes.data()),
                       std::streamsize(hashes.size() * sizeof hashes[0]));
            std::ofstream(out + ".story", std::ios::binary)
                .write(reinterpret_cast<const char*>(watch.fresh), sizeof watch.fresh)
                .write(reinterpret_cast<const char*>(watch.story), sizeof watch.story);
            _exit(setup && ended && !watch.failed && !hashes.empty() ? 0 : 3);
        }
        int status = -1;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "saveAt " << saveAt;
        std::ifstream in(out, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        std::vector<std::uint64_t> hashes(bytes.size() / sizeof(std::uint64_t));
        std::memcpy(hashes.data(), bytes.data(), hashes.size() * sizeof hashes[0]);
        return hashes;
    }
    // The kind of whole state the save carries; 0 without one.
    std::uint16_t SavedKind() const {
        std::ifstream in(save, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        if (bytes.size() <= GAMEFILE_WHOLE + GAMEFILE_WHOLEHEADER)
            return 0;
        return LE_load16(bytes.data() + GAMEFILE_WHOLE + 6);
    }
    // A child's story blocks: the new match's, then the saved or loaded one.
    std::pair<std::string, std::string> StoryBlocks(const char* name) const {
        std::ifstream in(user / name, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        if (bytes.size() != 2 * CStoryteller::kSaveSize)
            return {};
        return {bytes.substr(0, CStoryteller::kSaveSize), bytes.substr(CStoryteller::kSaveSize)};
    }
    std::string SavedStoryBlock() const {
        std::ifstream in(save, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        return bytes.size() >= GAMEFILE_SIZE ? bytes.substr(GAMEFILE_STORY, GAMEFILE_STORYSIZE)
                                             : std::string();
    }
    const std::string save = user / "ZRV2K001.GAM";
};

TEST_P(SaveResume, ALoadedSavePlaysOnAsTheUnbrokenMatch) {
    const std::vector<std::uint64_t> unbroken = PlayInChild(GetParam().saveAt);
    EXPECT_EQ(SavedKind(),
              GetParam().at == At::Play ? GAMEFILE_WHOLE_RESTORED : GAMEFILE_WHOLE_SAVED);
    const std::vector<std::uint64_t> resumed = PlayInChild(0);
    // The stories moved on before the save; the file holds their states and
    // the loaded match takes them up byte for byte.
    const auto [fresh, saved] = StoryBlocks("unbroken.bin.story");
    const auto [newmatch, loaded] = StoryBlocks("resumed.bin.story");
    ASSERT_FALSE(saved.empty());
    EXPECT_NE(saved, fresh);
    EXPECT_EQ(SavedStoryBlock(), saved);
    EXPECT_EQ(newmatch, fresh);
    EXPECT_EQ(loaded, saved);
    if (GetParam().toTheEnd) {
        ASSERT_FALSE(unbroken.empty());
        EXPECT_EQ(unbroken.size(), resumed.size()) << "the resumed match ends at another tick";
        EXPECT_EQ(unbroken, resumed);
        return;
    }
    ASSERT_GE(unbroken.size(), kCompared);
    ASSERT_GE(resumed.size(), kCompared);
    std::size_t k = 0;
    while (k < kCompared && unbroken[k] == resumed[k])
        ++k;
    EXPECT_EQ(k, kCompared) << "the resumed match parts from the unbroken one " << k
                            << " ticks after the restored face-off";
}

// Seed 5001 saved at tick 5000 parted on the first skating tick after the
// face-off; the others save early, mid-way and late in the first period, in
// play after the face-off or in a stoppage before it; the last plays a
// one-period match on to its end.
INSTANTIATE_TEST_SUITE_P(Seeds, SaveResume,
                         ::testing::Values(Case{5001, 5000, At::Play}, Case{5003, 8000, At::Play},
                                           Case{5006, 2500, At::Play},
                                           Case{5002, 4000, At::Stoppage},
                                           Case{5004, 7000, At::Stoppage},
                                           Case{5005, 5500, At::Play, true}));

} // namespace
