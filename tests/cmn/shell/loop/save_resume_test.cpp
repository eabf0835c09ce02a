// An in-game save made in the middle of a period and loaded, in another
// process, into a new match of the same set-up and seed: the loaded match
// restores the saved face-off and plays on from it as the unbroken match did,
// tick for tick (every fact of the match's snapshot records hashes alike).
#include "cmn/ai/snapshot/milestone.h"
#include "cmn/shell/loop/headless.h"

#include "headless_tree.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kCompared = 1500; // ticks compared from the restored face-off on
constexpr std::size_t kJoinWithin = 100;  // ticks of the face-off before the drop

// The snapshot records (the match's facts), walked into a buffer of their own.
std::uint64_t SnapshotHash(CMilestone* milestone) {
    static CStateVisitor visitor(MILESTONE_BUFFERSIZE, MILESTONE_VALUE);
    visitor.Begin(CStateVisitor::SAVE);
    milestone->VisitAll(&visitor);
    return HEADLESS_Hash(visitor.Buffer(), visitor.Position());
}

// Saves at tick saveAt (the unbroken match) or loads at tick 1 (the resumed
// one), as the in-game save and load screens do, and records the snapshot
// hash of every tick from the restore of the saved face-off on.
class SaveOrLoad final : public HeadlessObserver {
public:
    SaveOrLoad(std::string path, std::uint32_t saveAt)
        : m_path(std::move(path)), m_saveAt(saveAt) {}

    void TickDone(std::uint32_t tick) override {
        CMilestone* milestone = CMilestone::Get();
        if (!milestone)
            return;
        if (m_saveAt == 0 && tick == 1) {
            failed = failed || !milestone->LoadGame(m_path.c_str());
            m_wanted = milestone->SnapshotTime();
        } else if (m_saveAt != 0 && tick == m_saveAt) {
            failed = failed || !milestone->SaveGame(m_path.c_str());
            m_wanted = milestone->SnapshotTime();
        }
        // A take sets the restores back to 0; the face-off's restore counts 1.
        const std::int32_t restores = milestone->RestoreCount();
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
        m_hashes.push_back(SnapshotHash(milestone));
        if (m_first != 0 && tick >= m_saveAt && tick >= m_first + kCompared - 1)
            testsupport::EndHeadlessRun();
    }

    // The hashes from the restore's tick on.
    std::vector<std::uint64_t> FromRestore() const {
        if (m_first == 0)
            return {};
        return std::vector<std::uint64_t>(m_hashes.begin() + (m_first - 1), m_hashes.end());
    }
    bool failed = false;

private:
    struct Restore {
        std::uint32_t tick;
        std::int32_t time;
    };
    std::string m_path;
    std::uint32_t m_saveAt; // 0: load instead
    std::int32_t m_wanted = -1;
    std::int32_t m_restores = 0;
    std::uint32_t m_first = 0; // the tick the saved face-off was restored in
    std::vector<Restore> m_candidates;
    std::vector<std::uint64_t> m_hashes;
};

struct Case {
    std::uint32_t seed;
    std::uint32_t saveAt;
};

class SaveResume : public HeadlessTreeTest, public ::testing::WithParamInterface<Case> {
protected:
    // Plays one side in a child process (the program's main routine starts
    // once a process) and hands back its hashes from the restore on.
    std::vector<std::uint64_t> PlayInChild(std::uint32_t saveAt) {
        const std::string out = user / (saveAt ? "unbroken.bin" : "resumed.bin");
        const pid_t child = fork();
        if (child == 0) {
            const auto setup = testsupport::GeneratedSetup(1);
            SaveOrLoad watch(user / "ZRV2K001.GAM", saveAt);
            if (setup)
                PlayInTree(testsupport::UnpacedRun(setup, GetParam().seed, 100000), &watch);
            const std::vector<std::uint64_t> hashes = watch.FromRestore();
            std::ofstream(out, std::ios::binary)
                .write(reinterpret_cast<const char*>(hashes.data()),
                       std::streamsize(hashes.size() * sizeof hashes[0]));
            _exit(setup && !watch.failed && !hashes.empty() ? 0 : 3);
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
};

TEST_P(SaveResume, ALoadedSavePlaysOnAsTheUnbrokenMatch) {
    const std::vector<std::uint64_t> unbroken = PlayInChild(GetParam().saveAt);
    const std::vector<std::uint64_t> resumed = PlayInChild(0);
    ASSERT_GE(unbroken.size(), kCompared);
    ASSERT_GE(resumed.size(), kCompared);
    // The face-off taker stands where his last skating left him until the
    // puck drops; from there on the two are one match.
    std::size_t joined = 0;
    while (joined < kJoinWithin && unbroken[joined] != resumed[joined])
        ++joined;
    ASSERT_LT(joined, kJoinWithin) << "the resumed match never joins the unbroken one";
    std::size_t k = joined;
    while (k < kCompared && unbroken[k] == resumed[k])
        ++k;
    EXPECT_EQ(k, kCompared) << "the resumed match parts from the unbroken one " << k
                            << " ticks after the restored face-off";
}

// Seed 5001 saved at tick 5000 parted on the first skating tick after the
// face-off; the others save early, mid-way and late in the first period.
INSTANTIATE_TEST_SUITE_P(Seeds, SaveResume,
                         ::testing::Values(Case{5001, 5000}, Case{5003, 8000}, Case{5006, 2500}));

} // namespace
