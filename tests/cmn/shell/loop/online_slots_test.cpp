// The controller slots two processes take in the online set-up exchange are
// the slots their match plays (each side's first slot is active, its person
// drives a skater of that side, both machines see the same assignment), and a
// team the joiner picks there is the one both machines play.
#include "cmn/ai/match/ctrlassign.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/online/setupwire.h"
#include "cmn/online/teamblock.h"
#include "cmn/shell/loop/headless.h"

#include "headless_tree.h"
#include "support/free_ports.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <random>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// At one tick: the active-slot mask, the stamp, the holding terminals and
// each slot's team and driven player.
struct SlotWatch final : HeadlessObserver {
    std::string seen;
    void TickDone(std::uint32_t tick) override {
        if (tick != kAt)
            return;
        std::ostringstream out;
        out << "mask " << (g_GameData.activeControllers & 0xFFF) << " stamp "
            << (g_GameData.activeControllers >> 28) << " local " << int(g_GameData.localTerminal);
        for (int s = 0; s < CTRLASSIGN_SLOTS; ++s)
            out << " | " << s << ':' << int(g_GameData.slotBytes[s]) << ' '
                << int(g_CtrlAssign.slot[s].team) << ' ' << int(g_CtrlAssign.slot[s].player);
        seen = out.str();
    }
    static constexpr std::uint32_t kAt = 40;
};

// The slots above, and as the match starts both teams and whether the away
// side's block is the team this machine's league holds, with a digest of
// its bytes.
struct SlotAndTeamWatch final : HeadlessObserver {
    SlotWatch slots;
    std::string teams;
    void TickDone(std::uint32_t tick) override { slots.TickDone(tick); }
    void MatchStarted() override {
        OnlineTeamBlock block;
        GAMESETUP_MakeTeamBlock(reinterpret_cast<const std::uint8_t*>(&g_GameData), 1, 0, &block);
        std::uint32_t digest = 2166136261u;
        for (int i = 0; i < TEAMBLOCK_SENT; ++i)
            digest = (digest ^ block.bytes[i]) * 16777619u;
        std::ostringstream out;
        out << int(g_GameData.teamIndex[0]) << ' ' << int(g_GameData.teamIndex[1]) << " verified "
            << GAMESETUP_VerifyTeam(block) << " digest " << digest;
        teams = out.str();
    }
};

class OnlineSlots : public HeadlessTreeTest {
protected:
    // One side of an online exhibition from the master database, in a child
    // process; the joiner picks the away team `team` in the set-up exchange.
    // Its observations go to `file` once the run is over (a child that left
    // early writes none).
    pid_t Side(int online, int port, int team, const std::string& hashes, const std::string& file) {
        const pid_t child = fork();
        if (child != 0)
            return child;
        if (online == 2)
            sleep(1); // the host listens first
        std::filesystem::current_path(Tree());
        HeadlessRun run = testsupport::UnpacedRun(nullptr, 4, kTicks);
        run.exhibition = true;
        run.online = online;
        run.host = "127.0.0.1";
        run.port = port;
        run.hashPath = hashes;
        run.onlineTeam = online == 2 ? team : -1;
        SlotAndTeamWatch watch;
        SHELL_SetHeadlessObserver(&watch);
        const HeadlessResult& r = SHELL_PlayHeadless(run);
        std::ofstream(file) << r.ticks << '\n' << watch.slots.seen << '\n' << watch.teams << '\n';
        std::fflush(nullptr);
        _exit(0);
    }
    static constexpr int kTicks = 60;
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// The host takes the home side's first slot, the joiner the away side's; the
// joiner also picks its away team: it loads the team from its own league and
// supplies it, the host fetches it, and both play the same team, one that
// each machine's league verifies. One match run serves every check.
TEST_F(OnlineSlots, EachSidesTakenSlotAndTheJoinersPickedTeamPlayOnBothMachines) {
    const int port = testsupport::FreeLoopbackPorts(3);
    constexpr int kTeam = 5;
    const std::string host = user / "host.txt", join = user / "join.txt";
    const pid_t h = Side(1, port, kTeam, user / "host.bin", host);
    ASSERT_GT(h, 0);
    const pid_t j = Side(2, port, kTeam, user / "join.bin", join);
    ASSERT_GT(j, 0);
    int status = 0;
    ASSERT_EQ(waitpid(j, &status, 0), j);
    ASSERT_EQ(waitpid(h, &status, 0), h);
    std::istringstream hin(Read(host)), jin(Read(join));
    std::string hticks, hseen, hteams, jticks, jseen, jteams;
    ASSERT_TRUE(std::getline(hin, hticks) && std::getline(hin, hseen) && std::getline(hin, hteams))
        << "the host left early";
    ASSERT_TRUE(std::getline(jin, jticks) && std::getline(jin, jseen) && std::getline(jin, jteams))
        << "the joiner left early";
    EXPECT_EQ(hticks, std::to_string(kTicks));
    EXPECT_EQ(jticks, std::to_string(kTicks));
    // The exhibition's own home team (17) stays; its away team (0) is replaced.
    EXPECT_EQ(hteams.rfind("17 " + std::to_string(kTeam) + " verified 1", 0), 0u) << hteams;
    EXPECT_EQ(hteams, jteams);
    // Slots 0 and 6 (bits 0 and 6), each stamped with its own terminal.
    EXPECT_EQ(hseen.substr(0, hseen.find(" | ")), "mask 65 stamp 1 local 1") << hseen;
    EXPECT_EQ(jseen.substr(0, jseen.find(" | ")), "mask 65 stamp 2 local 2") << jseen;
    // The assignment is the same on both machines.
    EXPECT_EQ(hseen.substr(hseen.find(" | ")), jseen.substr(jseen.find(" | "))) << jseen;
    // Slot 0 held by the host drives a home skater, slot 6 held by the
    // joiner an away skater; no other slot plays.
    int slot = 0, terminal = 0, team = 0, player = 0;
    std::istringstream in(hseen.substr(hseen.find(" | ")));
    std::string bar;
    char colon = 0;
    while (in >> bar >> slot >> colon >> terminal >> team >> player) {
        if (slot == 0 || slot == 6) {
            EXPECT_EQ(terminal, slot == 0 ? 1 : 2) << hseen;
            EXPECT_EQ(team, slot / 6) << hseen;
            EXPECT_GE(player, 0) << hseen;
        } else {
            EXPECT_EQ(team, -1) << slot << ": " << hseen;
        }
    }
    EXPECT_EQ(slot, CTRLASSIGN_SLOTS - 1) << hseen;
    const std::string a = Read(user / "host.bin");
    EXPECT_EQ(a.size(), std::size_t(kTicks) * HEADLESS_RECORDSIZE);
    EXPECT_TRUE(a == Read(user / "join.bin"));
}

} // namespace
