#include "cmn/gameinterface/gamedata.h"
#include "setupgen/setupgen.h"
#include "support/capture_judge.h"
#include "support/free_ports.h"
#include "support/temp_dir.h"
#include "support/tone_power.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Each record: 64-bit state hash, the generator's call count, the tick.
constexpr std::size_t kRecord = 16;
// The stream comparisons stop at a tick limit inside the first period.
constexpr const char* kTicks = "1500";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Headless : public ::testing::Test {
protected:
    // The content tree the program plays from: the figures, their
    // animations and the AI data, so the runs pose and collide for real. A
    // copy of the build's, which some tests change.
    static void SetUpTestSuite() {
        content = new testsupport::TempDir;
        const std::string command =
            std::string("cp -r ") + HOCKEY_TEST_CONTENT + " " + (*content / "tree");
        ASSERT_EQ(std::system(command.c_str()), 0);
        ASSERT_EQ(access((*content / "tree/content-manifest.json").c_str(), R_OK), 0);
    }
    static void TearDownTestSuite() {
        delete content;
        content = nullptr;
    }
    static std::string tree() { return *content / "tree"; }

    void SetUp() override {
        // The program's settings, instance lock and user data stay in here.
        setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        setenv("HOME", dir.path().c_str(), 1);
        SetupGenOptions options;
        options.seed = 11;
        options.onePeriod = true;
        ASSERT_TRUE(SETUPGEN_Write(setup().c_str(), options));
    }
    std::string setup() const { return dir / "setup.gd"; }

    // Runs the program with the arguments; its exit status, its output in out.
    // With a folder, the program runs inside it.
    int Run(const std::string& args, std::string* out = nullptr, const std::string& cwd = "",
            int seconds = 900) {
        const std::string log = dir / "log.txt";
        // Bounded: a run that blocks fails instead of hanging the test; a
        // full match of the sanitizer build on a busy machine takes minutes.
        const std::string command = (cwd.empty() ? "" : "cd " + cwd + " && ") + "timeout " +
                                    std::to_string(seconds) + " " + std::string(HOCKEY_BINARY) +
                                    " " + args + " >" + log + " 2>&1";
        const int status = std::system(command.c_str());
        if (out)
            *out = readFile(log);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Stream(const std::string& name, const std::string& seed,
                       const std::string& extra = "") {
        const std::string path = dir / name;
        std::string out;
        const int status = Run("--headless --unpaced --setup " + setup() + " --seed " + seed +
                                   " --hashes " + path + " --max-ticks " + kTicks + " " + extra,
                               &out, tree());
        // 0: game over; 3: the tick limit came first.
        EXPECT_TRUE(status == 0 || status == 3) << out;
        EXPECT_NE(out.find("score "), std::string::npos) << out;
        return readFile(path);
    }

    // 600 ticks of seed 4, run as the tick limit ends them.
    std::string ShortStream(const std::string& name, const std::string& extra) {
        std::string out;
        const int status =
            Run("--headless --unpaced --setup " + setup() + " --seed 4 --max-ticks 600 --hashes " +
                    (dir / name) + " " + extra,
                &out, tree());
        EXPECT_EQ(status, 3) << out;
        return readFile(dir / name);
    }

    // 3200 ticks of seed 36 on a generated full-length set-up.
    std::string FullMatchStream(const std::string& name, const std::string& extra) {
        SetupGenOptions options;
        options.seed = 1;
        const std::string full = dir / "full.gd";
        EXPECT_TRUE(SETUPGEN_Write(full.c_str(), options));
        const std::string path = dir / name;
        std::string out;
        const int status = Run("--headless --unpaced --setup " + full +
                                   " --seed 36 --max-ticks 3200 --hashes " + path + " " + extra,
                               &out, tree());
        EXPECT_TRUE(status == 0 || status == 3) << out;
        return readFile(path);
    }

    // The two sides of a lockstep run (host.* and join.* in dir: end line,
    // exit status, hash stream) both ended with the status, alike: the same
    // end line (returned), and hash streams of its ticks, equal.
    std::string ExpectSameRun(int status) {
        const std::string hostOut = readFile(dir / "host.txt");
        const std::string joinOut = readFile(dir / "join.txt");
        const std::string rc = std::to_string(status) + "\n";
        EXPECT_EQ(readFile(dir / "host.rc"), rc) << hostOut;
        EXPECT_EQ(readFile(dir / "join.rc"), rc) << joinOut;
        const std::regex end("(Final|Unfinished): [^\n]*");
        std::smatch a, b;
        if (!std::regex_search(hostOut, a, end) || !std::regex_search(joinOut, b, end)) {
            ADD_FAILURE() << "no end line:\n" << hostOut << "\n" << joinOut;
            return "";
        }
        EXPECT_EQ(a.str(), b.str());
        const std::size_t at = a.str().find(" ticks ");
        const std::size_t ticks = at == std::string::npos ? 0 : std::stoul(a.str().substr(at + 7));
        const std::string hostStream = readFile(dir / "host.bin");
        EXPECT_EQ(hostStream.size(), ticks * kRecord) << a.str();
        EXPECT_TRUE(readFile(dir / "join.bin") == hostStream); // up to 1 MB: not printed
        return a.str();
    }
    // Both stopped at the tick limit, alike.
    void ExpectSameCappedRun(const std::string& ticks) {
        const std::string end = ExpectSameRun(3);
        EXPECT_NE(end.find(" ticks " + ticks + " "), std::string::npos) << end;
    }

    static testsupport::TempDir* content;
    testsupport::TempDir dir;
};
testsupport::TempDir* Headless::content = nullptr;

TEST_F(Headless, SameSetupAndSeedGiveTheSameStreamOtherSeedsAnother) {
    const std::string a = Stream("a.bin", "5");
    ASSERT_GE(a.size(), std::size_t(std::atoi(kTicks)) * kRecord);
    EXPECT_EQ(a.size() % kRecord, 0u);
    // Records are numbered from tick 1.
    EXPECT_EQ(static_cast<unsigned char>(a[12]), 1);
    EXPECT_EQ(Stream("b.bin", "5"), a);
    // Posing the figures on the display clock and reading every bone of
    // every figure between ticks changes nothing simulated.
    EXPECT_EQ(Stream("c.bin", "5", "--display-poses"), a);
    const std::string other = Stream("d.bin", "6");
    ASSERT_EQ(other.size(), a.size());
    EXPECT_NE(other.substr(0, 8), a.substr(0, 8));
}

// Reading every bone of every figure between ticks once decided whether the
// next tick sampled a figure again: this match went apart at tick 3144.
TEST_F(Headless, BoneReadsBetweenTicksLeaveAFullMatchAlone) {
    const std::string plain = FullMatchStream("plain.bin", "");
    ASSERT_EQ(plain.size(), 3200 * kRecord);
    EXPECT_TRUE(FullMatchStream("reads.bin", "--display-poses") == plain); // 51 kB: not printed
}

// The replay recorder reads the match after each tick and writes nothing
// back: recording (past the ring's 2044 frames) or not, one stream.
TEST_F(Headless, TheStreamIsTheSameWithTheReplayRecordingOrNot) {
    const std::string recorded = FullMatchStream("recorded.bin", "");
    ASSERT_EQ(recorded.size(), 3200 * kRecord);
    EXPECT_TRUE(FullMatchStream("unrecorded.bin", "--no-replay") == recorded);
}

// Audio only reads the match: with the in-game audio running on the tree's
// audio files and answering the match, or unable to start without them
// (the default answers), the stream is the same.
TEST_F(Headless, TheStreamIsTheSameWithAudioRunningOrSilent) {
    setenv("HOCKEY_AUDIO", "null", 1); // a device everywhere, so the audio does start
    const std::string running = Stream("audio.bin", "5");
    const std::string copy = dir / "silent";
    ASSERT_EQ(
        std::system(
            ("cp -r " + tree() + " " + copy + " && rm -r " + copy + "/REQUIRED/AUDMISC").c_str()),
        0);
    const std::string path = dir / "silent.bin";
    std::string out;
    const int status = Run("--headless --unpaced --setup " + setup() + " --seed 5 --hashes " +
                               path + " --max-ticks " + kTicks,
                           &out, copy);
    unsetenv("HOCKEY_AUDIO");
    EXPECT_TRUE(status == 0 || status == 3) << out;
    ASSERT_FALSE(running.empty());
    EXPECT_EQ(readFile(path), running);
}

// The director loads the scripts archive at the match's start and keeps its
// bundle 00000096 loaded; that bundle only moves a scripted light, so the
// match plays the same with the archive as without it.
TEST_F(Headless, LoadingABundleThatMovesOnlyPresentationLeavesTheStream) {
    const std::string archive = tree() + "/gamedata/scripts.viv";
    ASSERT_EQ(access(archive.c_str(), R_OK), 0);
    const std::string with = Stream("with.bin", "5");
    ASSERT_GE(with.size(), std::size_t(std::atoi(kTicks)) * kRecord);
    ASSERT_EQ(std::rename(archive.c_str(), (dir / "aside").c_str()), 0);
    const std::string without = Stream("without.bin", "5");
    ASSERT_EQ(std::rename((dir / "aside").c_str(), archive.c_str()), 0);
    EXPECT_EQ(with, without);
}

// Through SDL's audio layer on its dummy driver (no sound card): the match
// plays without errors and its stream is the one of the null device. A
// driver SDL does not have stops the start, so SDL is what played.
TEST_F(Headless, AMatchPlaysThroughSdlAudioWithTheSameStream) {
    setenv("HOCKEY_AUDIO", "null", 1);
    const std::string null = Stream("null.bin", "5");
    setenv("HOCKEY_AUDIO", "sdl", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::string sdl = Stream("sdl.bin", "5");
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    std::string out;
    EXPECT_EQ(
        Run("--headless --unpaced --setup " + setup() + " --seed 5 --max-ticks 30", &out, tree()),
        1);
    EXPECT_NE(out.find("audio device"), std::string::npos) << out;
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("HOCKEY_AUDIO");
    ASSERT_FALSE(null.empty());
    EXPECT_EQ(sdl, null);
}

// A capture's samples summed to one channel, and its rate.
struct Capture {
    std::vector<float> mono;
    int rate = 0;
};
Capture ReadCapture(const std::string& bytes) {
    Capture c;
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0)
        return c;
    auto u16 = [&](std::size_t at) {
        return unsigned(static_cast<unsigned char>(bytes[at])) |
               unsigned(static_cast<unsigned char>(bytes[at + 1])) << 8;
    };
    const int channels = int(u16(22));
    c.rate = int(u16(24) | u16(26) << 16);
    std::vector<std::int16_t> pcm((bytes.size() - 44) / 2);
    std::memcpy(pcm.data(), bytes.data() + 44, pcm.size() * 2);
    c.mono = testsupport::Mono(pcm, channels);
    return c;
}

// The largest magnitude of any sample of any channel of a capture.
int CapturePeak(const std::string& bytes) {
    int peak = 0;
    for (std::size_t at = 44; at + 2 <= bytes.size(); at += 2) {
        const auto v = std::int16_t(unsigned(static_cast<unsigned char>(bytes[at])) |
                                    unsigned(static_cast<unsigned char>(bytes[at + 1])) << 8);
        peak = std::max(peak, std::abs(int(v)));
    }
    return peak;
}

// A copy of a file beside the test program, where CI keeps it.
void KeepBesideTheTests(const std::string& from, const std::string& name) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    std::string folder(self, std::size_t(n));
    folder.erase(folder.rfind('/') + 1);
    std::ofstream(folder + name, std::ios::binary) << readFile(from);
}

// Heard in a stepped capture of a whole one-period match: every started
// event whose family's earlier sounds have died away sounds at its family's
// signature frequency from its start, well above the quarter second before
// (the puck, sticks, the crowd, chants and the referee's calls each judged
// at least once); the intro loop plays from the first second. A second
// capture of the first two minutes, undrawn (the camera still places the
// listener), is the first one's beginning, byte for byte, and the hash stream
// is the one without. The mix never clips.
TEST_F(Headless, TheAudioCaptureHearsTheMatchAndLeavesItsStreamAlone) {
    // The computer at its weakest.
    SetupGenOptions options;
    options.seed = 11;
    options.onePeriod = true;
    options.level = 0;
    ASSERT_TRUE(SETUPGEN_Write(setup().c_str(), options));
    const std::string plain = dir / "plain.bin";
    std::string out;
    auto play = [&](const std::string& hashes, const std::string& ticks, const std::string& extra) {
        const int status = Run("--headless --unpaced --setup " + setup() + " --seed 38 --hashes " +
                                   hashes + " --max-ticks " + ticks + " " + extra,
                               &out, tree());
        // The whole match; the limit only guards it.
        EXPECT_EQ(status, ticks == "12000" ? 0 : 3) << out;
    };
    play(plain, "12000", "");
    play(dir / "a.bin", "12000", "--audio-capture " + (dir / "a.wav"));
    // The second run's environment is longer, which moves its stack.
    setenv("HOCKEY_TEST_PADDING", std::string(24, 'x').c_str(), 1);
    play(dir / "b.bin", "3600", "--no-draw --audio-capture " + (dir / "b.wav"));
    unsetenv("HOCKEY_TEST_PADDING");
    const std::string stream = readFile(plain);
    ASSERT_GE(stream.size(), std::size_t(5000) * kRecord) << "a whole period";
    EXPECT_TRUE(readFile(dir / "a.bin") == stream) << "the capture changed the match";
    const std::string wav = readFile(dir / "a.wav");
    // The samples after the header and the events up to the shorter run's end.
    const std::string shorter = readFile(dir / "b.wav");
    const Capture first = ReadCapture(shorter);
    ASSERT_GE(first.mono.size(), std::size_t(3600 * first.rate / 30)) << "two minutes";
    ASSERT_GT(wav.size(), shorter.size());
    EXPECT_TRUE(wav.compare(44, shorter.size() - 44, shorter, 44) == 0) << "two captures differ";
    std::string early;
    std::istringstream all(readFile(dir / "a.wav.events"));
    for (std::string line; std::getline(all, line) && std::atoi(line.c_str()) <= 3600;)
        early += line + "\n";
    EXPECT_EQ(readFile(dir / "b.wav.events"), early);
    KeepBesideTheTests(dir / "a.wav", "match-audio.wav");
    KeepBesideTheTests(dir / "a.wav.events", "match-audio.wav.events");
    const Capture heard = ReadCapture(wav);
    ASSERT_GT(heard.rate, 0);
    // The mix never reaches full scale, and keeps its headroom: its
    // loudest sample in any speaker stays well below the limit.
    EXPECT_LT(CapturePeak(wav), 28000) << "the mix clips or nearly does";
    const std::size_t ticks = stream.size() / kRecord;
    ASSERT_GE(heard.mono.size(), ticks * std::size_t(heard.rate) / 30) << "the whole match";

    const testsupport::CaptureSounds sounds =
        testsupport::ReadCaptureSounds(readFile(tree() + "/content-manifest.json"));
    ASSERT_EQ(sounds.intro.size(), 10u);
    ASSERT_GT(sounds.loopMs, 0);
    std::vector<std::pair<int, std::string>> log;
    std::istringstream lines(readFile(dir / "a.wav.events"));
    for (std::string line; std::getline(lines, line);) {
        const std::size_t blank = line.find(' ');
        ASSERT_NE(blank, std::string::npos) << line;
        log.emplace_back(std::atoi(line.c_str()), line.substr(blank + 1));
        ASSERT_FALSE(testsupport::FamilyOf(sounds, log.back().second).empty()) << line;
    }
    const testsupport::CaptureVerdict verdict =
        testsupport::JudgeCapture(heard.mono, heard.rate, log, sounds);
    for (const std::string& fault : verdict.faults)
        ADD_FAILURE() << "not heard: " << fault;
    for (const char* kind : {"puck", "stick", "crowd", "chant", "rulecall"})
        EXPECT_GT(verdict.judged.count(kind) ? verdict.judged.at(kind) : 0, 0)
            << "no " << kind << " sound could be judged in this match";
    // The intro loop, streamed from SHARED.AST: one of the ten tunes, steady
    // once the master has faded in (a second), and still there after the
    // loop has played through three times.
    const int loop = sounds.loopMs;
    EXPECT_EQ(testsupport::JudgeIntro(heard.mono, heard.rate, sounds,
                                      {1000, loop + 500, 2 * loop + 700, 3 * loop + 700}),
              "");
}

// The commentary is heard through the match: play-by-play of live play, the
// goal call and the rink announcer's goal announcement are in the capture's
// log, and both speakers say the players' names. It is presentation: the hash stream is the one
// without a capture, and the one with colour commentary off and the play-by-play silenced.
TEST_F(Headless, TheCommentaryCallsTheMatchAndLeavesItsStreamAlone) {
    // The computer at its weakest: this seed scores early.
    SetupGenOptions options;
    options.seed = 11;
    options.onePeriod = true;
    options.level = 0;
    ASSERT_TRUE(SETUPGEN_Write(setup().c_str(), options));
    const auto play = [&](const std::string& name, const std::string& extra) {
        std::string out;
        const int status =
            Run("--headless --unpaced --setup " + setup() +
                    " --seed 39 --max-ticks 2400 --hashes " + (dir / name) + " " + extra,
                &out, tree());
        EXPECT_EQ(status, 3) << out;
        return readFile(dir / name);
    };
    const std::string heard = play("a.bin", "--audio-capture " + (dir / "a.wav"));
    const std::string plain = play("b.bin", "");
    std::system(("mkdir -p " + (dir / ".config/zrv2004")).c_str());
    std::ofstream(dir / ".config/zrv2004/settings.ini")
        << "[SOFTWARE\\ZU VEDUVI\\ZRV 2004\\Sound Settings]\n"
        << "PBP Volume=dword:00000000\nColour=dword:00000000\n";
    const std::string silent = play("c.bin", "--audio-capture " + (dir / "c.wav"));
    ASSERT_GE(plain.size(), std::size_t(2000) * kRecord);
    EXPECT_TRUE(heard == plain) << "the commentary of a capture changed the match";
    EXPECT_TRUE(silent == plain) << "commentary off changed the match";

    std::map<std::string, int> lines;
    std::istringstream log(readFile(dir / "a.wav.events"));
    // Players are named: the play-by-play names them through live play and
    // the rink announcer names the scorer with his goal, in its tick.
    int pbpNames = 0, goalTick = -1;
    bool scorerNamed = false;
    for (std::string line; std::getline(log, line);) {
        if (const std::size_t at = line.find(" Speech_"); at != std::string::npos)
            ++lines[line.substr(at + 1)];
        const int tick = std::atoi(line.c_str());
        if (line.find(" Speech_1_E001") != std::string::npos)
            goalTick = tick;
        if (const std::size_t at = line.find(" SpeechName_"); at != std::string::npos) {
            const int handle = std::atoi(line.c_str() + at + 14);
            EXPECT_TRUE(handle >= 0 && handle < 40) << line;
            pbpNames += line[at + 12] == '0';
            scorerNamed |= line[at + 12] == '1' && tick == goalTick;
        }
    }
    EXPECT_GT(pbpNames, 3) << "the play-by-play names no one";
    EXPECT_TRUE(scorerNamed) << "the goal announcement names no scorer";
    // Passes (line 0), face-offs won (21) and checks (10) are live play.
    EXPECT_GT(lines["Speech_0_0"] + lines["Speech_0_15"] + lines["Speech_0_A"], 3);
    EXPECT_GT(lines["Speech_0_5"], 0) << "no goal call";
    EXPECT_GT(lines["Speech_1_E001"], 0) << "no goal announcement";
    // A dump-in (line 14) or a shot off the net (15) left loose by the net
    // is said a second after it.
    EXPECT_GT(lines["Speech_0_E"] + lines["Speech_0_F"], 0) << "no shot said later";
    std::istringstream quiet(readFile(dir / "c.wav.events"));
    for (std::string line; std::getline(quiet, line);)
        EXPECT_EQ(line.find(" Speech_0_4D"), std::string::npos) << "colour: the goal detail";
}

// Each period after the first opens with the play-by-play's introduction
// (line 72), though its face-off is set up while the clock still reads the
// last period's 0:00: 20-second periods put both in the first 600 ticks. The
// stream is the one without a capture.
TEST_F(Headless, TheCommentaryIntroducesTheLaterPeriods) {
    SetupGenOptions options;
    options.seed = 11;
    options.periodSeconds = 20;
    ASSERT_TRUE(SETUPGEN_Write(setup().c_str(), options));
    const auto play = [&](const std::string& name, const std::string& extra) {
        std::string out;
        EXPECT_EQ(Run("--headless --unpaced --setup " + setup() +
                          " --seed 1 --max-ticks 600 --hashes " + (dir / name) + " " + extra,
                      &out, tree()),
                  3)
            << out;
        return readFile(dir / name);
    };
    const std::string heard = play("a.bin", "--audio-capture " + (dir / "a.wav"));
    EXPECT_TRUE(heard == play("b.bin", "")) << "the introductions changed the match";
    std::vector<int> intros;
    std::istringstream log(readFile(dir / "a.wav.events"));
    for (std::string line; std::getline(log, line);)
        if (line.find(" Speech_0_48") != std::string::npos)
            intros.push_back(std::atoi(line.c_str()));
    ASSERT_EQ(intros.size(), 2u) << readFile(dir / "a.wav.events");
    EXPECT_GT(intros[1] - intros[0], 100) << "one period introduced twice";
}

// What a capture holds depends on the match alone, a rule call spoken among
// it: neither the length of the environment nor how fast the file system's
// thread reads may move them. Rule calls come at no fixed tick: the first
// of a few seeds whose capture has one is played again.
TEST_F(Headless, TheAudioCaptureIsTheSameWhateverTheEnvironment) {
    SetupGenOptions options;
    options.seed = 11;
    options.onePeriod = true;
    ASSERT_TRUE(SETUPGEN_Write(setup().c_str(), options));
    const auto capture = [&](const std::string& seed, std::size_t padding, std::string* wav,
                             std::string* log) {
        const std::string file = dir / ("s" + seed + "c" + std::to_string(padding) + ".wav");
        setenv("HOCKEY_TEST_PADDING", std::string(padding, 'x').c_str(), 1);
        std::string out;
        const int status = Run("--headless --unpaced --setup " + setup() + " --seed " + seed +
                                   " --max-ticks 4000 --audio-capture " + file,
                               &out, tree());
        unsetenv("HOCKEY_TEST_PADDING");
        EXPECT_TRUE(status == 0 || status == 3) << out;
        *wav = readFile(file);
        *log = readFile(file + ".events");
    };
    std::string seed, wav, log;
    for (const char* s : {"3", "4", "5", "6"}) {
        capture(s, 0, &wav, &log);
        if (log.find("Speech_3_") != std::string::npos) {
            seed = s;
            break;
        }
    }
    ASSERT_NE(seed, "") << "no rule call in any of the matches";
    ASSERT_GT(wav.size(), 44u);
    std::string padded, paddedLog;
    capture(seed, 24, &padded, &paddedLog);
    EXPECT_TRUE(padded == wav) << "the capture differs";
    EXPECT_EQ(paddedLog, log);
}

// The capture is stepped by the simulation: a paced or online run, or one
// whose capture would overwrite the hash stream, is refused.
TEST_F(Headless, TheAudioCaptureGoesWithAnUnpacedRunAlone) {
    const std::string wav = dir / "c.wav";
    const struct {
        std::string args;
        const char* message;
    } cases[] = {
        {"--audio-capture " + wav, "goes with --unpaced"},
        {"--unpaced --host 4000 --audio-capture " + wav, "goes with --unpaced"},
        {"--unpaced --hashes " + wav + " --audio-capture " + wav, "names the hash stream"},
        {"--unpaced --audio-capture " + setup(), "names the set-up file"},
        {"--unpaced --audio-capture", "missing value"},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(Run("--headless --setup " + setup() + " --seed 1 " + c.args, &out), 2) << c.args;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.args << ": " << out;
        EXPECT_FALSE(std::ifstream(wav).good()) << c.args;
    }
}

// A full-length match: three 20-minute periods, each intermission's menu
// continued through the command queue, to game over. Shots are taken, the
// goalies save some of them and goals are scored.
TEST_F(Headless, AFullMatchPlaysToGameOverWithShotsSavesAndGoals) {
    SetupGenOptions options;
    options.seed = 11;
    const std::string full = dir / "full.gd";
    ASSERT_TRUE(SETUPGEN_Write(full.c_str(), options));
    std::string out;
    ASSERT_EQ(
        Run("--headless --unpaced --setup " + full + " --seed 3 --max-ticks 60000", &out, tree()),
        0)
        << out;
    int goals[2] = {}, shots[2] = {}, period = -1;
    const std::size_t at = out.find("score ");
    ASSERT_NE(at, std::string::npos) << out;
    ASSERT_EQ(std::sscanf(out.c_str() + at, "score %d-%d shots %d-%d", &goals[0], &goals[1],
                          &shots[0], &shots[1]),
              4)
        << out;
    const std::size_t p = out.find(" period ", at);
    ASSERT_NE(p, std::string::npos) << out;
    period = std::atoi(out.c_str() + p + 8);
    EXPECT_GE(period, 2) << out; // the third period or overtime
    // The result as people read it before the figures: the visitors first,
    // by the set-up's short names, and when the match was decided.
    const std::string result =
        "Final: Wolves " + std::to_string(goals[1]) + ", Pilots " + std::to_string(goals[0]) + " (";
    const std::size_t r = out.rfind(result, at);
    ASSERT_NE(r, std::string::npos) << out;
    const std::string when = out.substr(r + result.size(), at - r - result.size());
    EXPECT_TRUE(when == "3rd period) " || when == "OT) " || when == "SO) ") << out;
    EXPECT_EQ(when == "3rd period) ", period == 2) << out;
    EXPECT_GE(goals[0] + goals[1], 1) << out;
    EXPECT_GT(shots[0] + shots[1], goals[0] + goals[1]) << out; // saves
    EXPECT_GE(shots[0], goals[0]) << out;
    EXPECT_GE(shots[1], goals[1]) << out;
}

// A content tree that lacks a file the match needs ends the run at once
// through the disc prompt, naming the file, before any match is played.
TEST_F(Headless, AMissingContentFileEndsTheRunNamingIt) {
    const std::string partial = dir / "partial";
    ASSERT_EQ(std::system(("cp -r " + tree() + " " + partial).c_str()), 0);
    ASSERT_EQ(std::remove((partial + "/gamedata/anims.o").c_str()), 0);
    std::string out;
    EXPECT_EQ(Run("--headless --unpaced --setup " + setup() + " --seed 1", &out, partial), 2);
    EXPECT_NE(out.find("\"gamedata/anims.o\" cannot be loaded"), std::string::npos) << out;
    EXPECT_EQ(out.find("score "), std::string::npos) << out;
}

// The manifest marks which files a headless match needs, and the program
// agrees: without a needed file the run ends with status 2 naming it, and
// without any of the others the match plays.
TEST_F(Headless, TheManifestSaysWhichFilesAHeadlessMatchNeeds) {
    const std::string manifest = readFile(tree() + "/content-manifest.json");
    const std::regex entry(
        R"re(\{"path": "([^"]+)", "size": [0-9]+, "reader": "[^"]*", "headless": (true|false)\})re");
    const std::string copy = dir / "partial";
    ASSERT_EQ(std::system(("cp -r " + tree() + " " + copy).c_str()), 0);
    const std::string match =
        "--headless --unpaced --setup " + setup() + " --seed 1 --max-ticks 30";
    int files = 0;
    std::vector<std::string> unneeded;
    // Each needed file alone ends the run naming it.
    for (auto it = std::sregex_iterator(manifest.begin(), manifest.end(), entry);
         it != std::sregex_iterator(); ++it) {
        const std::string path = (*it)[1];
        ++files;
        if ((*it)[2] != "true") {
            unneeded.push_back(path);
            continue;
        }
        ASSERT_EQ(std::rename((copy + "/" + path).c_str(), (dir / "aside").c_str()), 0) << path;
        std::string out;
        const int status = Run(match, &out, copy);
        ASSERT_EQ(std::rename((dir / "aside").c_str(), (copy + "/" + path).c_str()), 0) << path;
        EXPECT_EQ(status, 2) << path << ": " << out;
        EXPECT_NE(out.find(path + "\" cannot be loaded"), std::string::npos) << out;
    }
    EXPECT_GE(files, 20);
    // The others all at once: the match plays without any of them.
    for (const std::string& path : unneeded)
        ASSERT_EQ(std::remove((copy + "/" + path).c_str()), 0) << path;
    std::string out;
    EXPECT_EQ(Run(match, &out, copy), 3) << out;
    // the manifest itself, the scripts archive, the nine audio files (the
    // intro loops' stream among them), ten songs and three ditty files, the
    // nine speech files and the three local announcers' nine, the in-game
    // fonts, the overlay packages, their images and the string set among
    // them, the front end's fifteen page files and the desktop window's blank one, the
    // camera archive, the transitions' archive, the clubs' 31 logo archives
    // and the player-creation preview's animations, their name list, its
    // items and its backdrop
    EXPECT_EQ(unneeded.size(), 105u);
}

// A damaged content file ends the run as a missing one does: status 2,
// naming the file (or the archive's member), before any match is played and
// without hanging. Each case damages one file of one copy of the tree (the
// AI's data files, the skeletons, the bank and its name map, the collision
// archive, the scene's, the figures' and the overlays' archives, the
// crowd's model) the way a bad copy or disc would, and puts it back after.
TEST_F(Headless, ADamagedContentFileEndsTheRunNamingIt) {
    enum Damage { Empty, Half, Random, RandomMiddle, FlipHeader, Row9, Extra, FirstNames };
    const struct {
        const char* file;
        Damage damage;
    } cases[] = {
        {"geomlib/geomlib.viv", RandomMiddle},
        {"geomlib/geomlib.viv", Half},
        {"GAMEDATA/pickups.bin", Empty},
        {"GAMEDATA/onetimes.bin", Random},
        {"GAMEDATA/puckpick.bin", Row9},
        {"GAMEDATA/chkiddat.bin", Extra},
        {"GAMEDATA/chkreact.bin", Random},
        {"gamedata/dekes.atr", Half},
        {"gamedata/goalcov.bin", Half},
        {"gamedata/anims.o", Half},
        {"gamedata/anims.o", Random},
        {"gamedata/anims.o", FlipHeader},
        {"gamedata/zrv.map", Half},
        {"gamedata/zrv.map", FirstNames},
        {"gamedata/skel.o", Empty},
        // Archives opened whole by the file system: once a deadlock between
        // the file thread's fatal stop and the loader waiting on it.
        {"gamedata/arena.viv", Half},
        {"gamedata/jerseys.viv", FlipHeader},
        {"ugi/gamedata.viv", Half},
        {"ugi/gamedata.viv", FlipHeader},
        // Once a quiet end with status 0 after the render set-up.
        {"ugi/gamedata.viv", RandomMiddle},
        // Once taken without a word.
        {"gamedata/faceskel.o", Empty},
        {"gamedata/NIScrowd.o", Empty},
        {"gamedata/NIScrowd.o", FlipHeader},
        {"gamedata/lhandsk.o", Half},
        {"gamedata/rhandsk.o", RandomMiddle},
        {"ugi/ugiall.viv", Half},
        {"gamedata/actor.viv", RandomMiddle},
        {"gamedata/actor.viv", FlipHeader},
        {"gamedata/characs.viv", RandomMiddle},
        {"gamedata/players.viv", RandomMiddle},
        {"gamedata/players.viv", Empty},
    };
    std::mt19937 random(68);
    const std::string copy = dir / "damaged";
    ASSERT_EQ(std::system(("cp -r " + tree() + " " + copy).c_str()), 0);
    for (const auto& c : cases) {
        const std::string path = copy + "/" + c.file;
        const std::string intact = readFile(path);
        std::string bytes = intact;
        ASSERT_GT(bytes.size(), 64u) << c.file;
        switch (c.damage) {
        case Empty:
            bytes.clear();
            break;
        case Half:
            bytes.resize(bytes.size() / 2);
            break;
        case Random:
        case RandomMiddle:
            for (std::size_t i = c.damage == Random ? 0 : bytes.size() / 3;
                 i < (c.damage == Random ? bytes.size() : 2 * bytes.size() / 3); ++i)
                bytes[i] = char(random());
            break;
        case FlipHeader:
            for (std::size_t i = 0; i < 64; ++i)
                bytes[i] = char(~bytes[i]);
            break;
        case Row9: // the first pickup grid record names row 9 of 8
            bytes[12] = 9;
            break;
        case Extra:
            bytes.append(20, '\0');
            break;
        case FirstNames: // whole names, but not the referee's drop (403) and after
            bytes.resize(400 * 24);
            break;
        }
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        std::string out;
        EXPECT_EQ(Run("--headless --unpaced --setup " + setup() + " --seed 1 --max-ticks 3000",
                      &out, copy, 300),
                  2)
            << c.file << ": " << out;
        // The file by its name in the tree, or a member of it after a '|'.
        const std::string name = std::string(c.file).substr(std::string(c.file).find('/') + 1);
        const std::regex named("\"[^\"\n]*" + std::regex_replace(name, std::regex("\\."), "\\.") +
                               "(\\|[^\"\n]*)?\" is damaged");
        EXPECT_TRUE(std::regex_search(out, named)) << c.file << ": " << out;
        EXPECT_EQ(out.find("score "), std::string::npos) << c.file << ": " << out;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << intact;
    }
}

// Bad input ends the program before any match: a message, a non-zero exit
// and no hash stream.
TEST_F(Headless, BadInputIsRefusedBeforeAnyMatch) {
    const std::string shortFile = dir / "short.gd";
    std::ofstream(shortFile, std::ios::binary) << std::string(100, '\0');
    // A line-up naming player 99.
    std::string bytes = readFile(setup());
    bytes[offsetof(GameData, team) + offsetof(GameTeamRecord, forwardLines)] = char(99);
    const std::string damaged = dir / "damaged.gd";
    std::ofstream(damaged, std::ios::binary) << bytes;
    bytes = readFile(setup());
    bytes[offsetof(GameData, savedGameMode)] = 1;
    const std::string resumed = dir / "resumed.gd";
    std::ofstream(resumed, std::ios::binary) << bytes;

    const std::string hashes = dir / "h.bin";
    const struct {
        std::string args;
        const char* message;
    } cases[] = {
        {"--setup " + (dir / "none.gd") + " --seed 1", "no such file"},
        {"--setup " + shortFile + " --seed 1", "wrong size"},
        {"--setup " + damaged + " --seed 1", "a line-up names no player"},
        {"--setup " + resumed + " --seed 1", "not a new local match"},
        {"--setup " + setup() + " --seed 12x", "--seed: not a number"},
        {"--setup " + setup() + " --seed 4294967296", "--seed: not a number"},
        {"--setup " + setup() + " --seed", "missing value"},
        {"--setup " + setup(), "needs --seed"},
        {"--seed 1", "needs --setup"},
        {"--setup " + setup() + " --seed 1 --frobnicate", "unknown argument"},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(Run("--headless --unpaced --hashes " + hashes + " " + c.args, &out), 2) << c.args;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.args << ": " << out;
        EXPECT_EQ(out.find("_InitLoop"), std::string::npos) << c.args;
        EXPECT_TRUE(readFile(hashes).empty()) << c.args;
    }
}

// The program says how it is used: on --help (at once, whatever else is
// given), and with what was wrong on a bad option or when nothing is asked.
TEST_F(Headless, TheProgramPrintsItsUsage) {
    std::string out;
    EXPECT_EQ(Run("--help", &out), 0) << out;
    EXPECT_EQ(out.find("usage: hockey --headless|--window"), 0u) << out;
    for (const char* word : {"--setup F", "--max-ticks N", "--host PORT", "PORT+1", "Exit status",
                             "--home keyboard", "./dev run --window"})
        EXPECT_NE(out.find(word), std::string::npos) << word << ": " << out;
    EXPECT_EQ(Run("--headless --frobnicate --help", &out), 0) << out;
    const struct {
        std::string args;
        const char* message;
    } cases[] = {
        {"--headless --frobnicate", "unknown argument: --frobnicate"},
        {"--setup " + setup() + " --seed 1", "--headless or in a --window"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.args, &out), 2) << c.args << ": " << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.args << ": " << out;
        if (c.args != cases[1].args) {
            EXPECT_NE(out.find("usage: hockey"), std::string::npos) << c.args << ": " << out;
        }
        EXPECT_EQ(out.find("_InitLoop"), std::string::npos) << c.args;
    }
}

// What is drawn, how often and on which clock only reads the match: a run
// that skips drawing, one drawing every frame on the null device and one
// drawing three frames a tick on the fixed frame clock write one stream.
TEST_F(Headless, DrawingAndTheFrameClockLeaveTheStreamAlone) {
    const std::string undrawn = ShortStream("a.bin", "--no-draw");
    ASSERT_EQ(undrawn.size(), 600 * kRecord);
    EXPECT_TRUE(ShortStream("b.bin", "") == undrawn);
    EXPECT_TRUE(ShortStream("c.bin", "--frames-per-tick 3 --frame-clock fixed") == undrawn);
}

TEST_F(Headless, PresentationOptionsAreCheckedBeforeAnyMatch) {
    const std::string base = "--setup " + setup() + " --seed 1 ";
    const struct {
        std::string args;
        const char* message;
    } cases[] = {
        {"--headless --unpaced --size 800x600x2", "--size: not a size"},
        {"--window --unpaced --size 32x24", "--size: not a size"},
        {"--window --unpaced --size 800", "--size: not a size"},
        {"--headless --unpaced --size 640x480", "--size goes with --window"},
        {"--headless --unpaced --frames-per-tick 0", "--frames-per-tick: not a number"},
        {"--headless --unpaced --frames-per-tick 61", "--frames-per-tick: not a number"},
        {"--headless --frames-per-tick 3", "--frames-per-tick goes with --unpaced"},
        {"--headless --unpaced --frame-clock real", "only \"fixed\""},
        {"--headless --frame-clock fixed", "--frame-clock fixed goes with --unpaced"},
        {"--headless --unpaced --frame-clock fixed --audio-capture " + (dir / "a.wav"),
         "--frame-clock fixed goes with"},
        {"--window --unpaced --screenshot 0:" + (dir / "s.png"), "--screenshot: not a tick"},
        {"--window --unpaced --screenshot 10", "--screenshot: not a tick"},
        {"--window --unpaced --screenshot 10:", "--screenshot: not a tick"},
        {"--window --unpaced --screenshot 10+:" + (dir / "s.png"), "--screenshot: not a tick"},
        {"--window --unpaced --screenshot 10+-1:" + (dir / "s.png"), "--screenshot: not a tick"},
        {"--window --unpaced --screenshot 10+3601:" + (dir / "s.png"), "--screenshot: not a tick"},
        {"--headless --unpaced --screenshot 10:" + (dir / "s.png"), "goes with --window"},
        {"--window --unpaced --no-draw --screenshot 10:" + (dir / "s.png"), "goes with --window"},
        {"--window --unpaced --screenshot 10:" + setup(), "names the set-up file"},
        {"--window --unpaced --screenshot 10:/dev/null", "not a regular file"},
        {"--window --unpaced --screenshot 10:" + (dir / "s.png") +
             " --screenshot 20:" + (dir / "s.png"),
         "--screenshot: names another output"},
        {"--window --unpaced --screenshot-lead 3", "--screenshot-lead goes with --screenshot"},
        {"--window --unpaced --screenshot 10:" + (dir / "s.png") + " --screenshot-lead 0",
         "--screenshot-lead: not a number"},
        {"--window --unpaced --size", "missing value"},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(Run(base + c.args, &out), 2) << c.args;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.args << ": " << out;
        EXPECT_EQ(out.find("_InitLoop"), std::string::npos) << c.args;
    }
}

// Paced in a window on Mesa, frames as they come, for some 20 seconds of play;
// then asked to stop, as closing the window (the desktop's quit) or a stop
// signal asks: the windowed match ends there, the program exits 0 with its
// end line, and the ticks it played are those of an undrawn headless run of
// as many ticks. One run for both: a windowed start under the sanitizers
// costs more than the play.
TEST_F(Headless, APacedWindowedMatchAskedToStopEndsCleanlyWithTheUndrawnStream) {
    const std::string stream = dir / "w.bin", log = dir / "w.txt";
    const std::string command = "cd " + tree() +
                                " && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "
                                "LSAN_OPTIONS=detect_leaks=0 exec " +
                                std::string(HOCKEY_BINARY) + " --window --size 320x240 --setup " +
                                setup() + " --seed 4 --hashes " + stream + " --max-ticks 100000 >" +
                                log + " 2>&1";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Stopped once the stream shows 600 played ticks (it is written in blocks).
    struct stat st {};
    for (int i = 0;
         i < 9000 && (stat(stream.c_str(), &st) != 0 || st.st_size < off_t(600 * kRecord)); ++i)
        usleep(100000);
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    std::string out = readFile(log);
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), 0) << out;
    EXPECT_NE(out.find("the match was stopped before game over"), std::string::npos) << out;
    EXPECT_NE(out.find("score "), std::string::npos) << out;
    const std::string played = readFile(stream);
    ASSERT_GE(played.size(), 600 * kRecord) << out;
    ASSERT_EQ(played.size() % kRecord, 0u);
    const std::string ticks = std::to_string(played.size() / kRecord);
    ASSERT_EQ(Run("--headless --unpaced --no-draw --setup " + setup() + " --seed 4 --max-ticks " +
                      ticks + " --hashes " + (dir / "a.bin"),
                  &out, tree()),
              3)
        << out;
    EXPECT_TRUE(readFile(dir / "a.bin") == played);
}

// A screenshot that cannot be written (a folder that is not there is refused
// before the match, so here the file-size limit stops the write) is reported
// and the match goes on.
TEST_F(Headless, AScreenshotThatCannotBeWrittenIsReportedAndTheMatchGoesOn) {
    const std::string log = dir / "shot.txt";
    const std::string command =
        "cd " + tree() +
        " && (trap '' XFSZ; ulimit -f 1; SDL_VIDEODRIVER=offscreen LSAN_OPTIONS=detect_leaks=0 "
        "timeout 900 " +
        std::string(HOCKEY_BINARY) + " --window --size 320x240 --unpaced --setup " + setup() +
        " --seed 4 --max-ticks 4 --screenshot 2:" + (dir / "shot.png") + "; echo $? >" +
        (dir / "shot.rc") + ") 2>&1 | cat >" + log;
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string out = readFile(log);
    EXPECT_EQ(readFile(dir / "shot.rc"), "3\n") << out;
    EXPECT_NE(out.find("--screenshot: cannot write"), std::string::npos) << out;
    EXPECT_NE(out.find("ticks 4 "), std::string::npos) << out;
}

// A window that cannot be made ends the run naming why, not as a finished
// match, and no other backend takes over.
TEST_F(Headless, AWindowThatCannotBeMadeEndsTheRunNamingTheCause) {
    setenv("SDL_VIDEODRIVER", "nosuchdriver", 1);
    std::string out;
    const int status =
        Run("--window --unpaced --setup " + setup() + " --seed 1 --max-ticks 30", &out, tree());
    unsetenv("SDL_VIDEODRIVER");
    EXPECT_EQ(status, 2) << out;
    EXPECT_NE(out.find("--window: no OpenGL window can be made (video driver nosuchdriver)"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("score "), std::string::npos) << out;
}

// The final state hash the program prints.
std::string FinalHash(const std::string& out) {
    const std::size_t at = out.find(" final ");
    return at == std::string::npos ? std::string() : out.substr(at + 7, 16);
}

// Record i's state hash as the program prints it.
std::string RecordHash(const std::string& stream, std::size_t i) {
    std::uint64_t hash = 0;
    for (int b = 7; b >= 0; --b)
        hash = hash << 8 | static_cast<unsigned char>(stream[i * kRecord + b]);
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// --max-ticks N plays and records exactly N ticks, paced or not; the final
// hash is the last record's, and a run without a stream prints the same.
TEST_F(Headless, TheTickLimitPlaysExactlyThatManyTicks) {
    for (const char* pacing : {"--unpaced", ""}) {
        const std::string args = std::string("--headless ") + pacing + " --setup " + setup() +
                                 " --seed 2 --max-ticks 40";
        const std::string hashes = dir / "limit.bin";
        std::string out, plain;
        EXPECT_EQ(Run(args + " --hashes " + hashes, &out, tree()), 3) << out;
        EXPECT_NE(out.find(" ticks 40 "), std::string::npos) << pacing << ": " << out;
        const std::string stream = readFile(hashes);
        ASSERT_EQ(stream.size(), 40 * kRecord) << pacing;
        EXPECT_EQ(static_cast<unsigned char>(stream[39 * kRecord + 12]), 40);
        EXPECT_EQ(FinalHash(out), RecordHash(stream, 39)) << pacing;
        EXPECT_EQ(Run(args, &plain, tree()), 3) << plain;
        EXPECT_EQ(FinalHash(plain), RecordHash(stream, 39)) << pacing << ": " << plain;
        // Cut short in the first period, with the clock's time left.
        EXPECT_TRUE(
            std::regex_search(out, std::regex("(^|\n)Unfinished: Wolves 0, Pilots 0 \\(1st period, "
                                              "[0-9]+:[0-5][0-9] left\\) score 0-0 ")))
            << out;
    }
}

// A match played to its end prints one final hash with or without a stream:
// the last tick's, not the state the match's end sequence leaves after it.
TEST_F(Headless, AMatchPlayedToItsEndPrintsTheLastTicksHashWithOrWithoutAStream) {
    const std::string args = "--headless --unpaced --setup " + setup() + " --seed 4";
    const std::string hashes = dir / "end.bin";
    std::string plain, streamed;
    ASSERT_EQ(Run(args, &plain, tree()), 0) << plain;
    ASSERT_EQ(Run(args + " --hashes " + hashes, &streamed, tree()), 0) << streamed;
    const std::string stream = readFile(hashes);
    ASSERT_GE(stream.size(), kRecord);
    ASSERT_EQ(stream.size() % kRecord, 0u);
    EXPECT_EQ(FinalHash(streamed), RecordHash(stream, stream.size() / kRecord - 1)) << streamed;
    EXPECT_EQ(FinalHash(plain), FinalHash(streamed)) << plain;
    // A one-period match ends with its first period.
    EXPECT_TRUE(std::regex_search(
        plain, std::regex("(^|\n)Final: Wolves [0-9]+, Pilots [0-9]+ \\(1st period\\) score ")))
        << plain;
}

// A hash stream whose writes fail (here past a file size limit) fails the
// run, yet the final hash printed is the match's own, as a run without a
// stream prints it.
TEST_F(Headless, AStreamThatCannotBeWrittenStillPrintsTheRealFinalHash) {
    const std::string args =
        "--headless --unpaced --setup " + setup() + " --seed 4 --max-ticks 100";
    std::string plain;
    EXPECT_EQ(Run(args, &plain, tree()), 3) << plain;
    // 100 records pass the limit of 1 block; the limit's signal is ignored,
    // so the write fails instead.
    const std::string log = dir / "limited.txt";
    const std::string command = "cd " + tree() + " && (trap '' XFSZ; ulimit -f 1; timeout 900 " +
                                std::string(HOCKEY_BINARY) + " " + args + " --hashes " +
                                (dir / "h.bin") + "; echo $? >" + (dir / "limited.rc") +
                                ") 2>&1 | cat >" + log;
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string broken = readFile(log);
    EXPECT_EQ(readFile(dir / "limited.rc"), "1\n") << broken;
    EXPECT_NE(broken.find("could not be written"), std::string::npos) << broken;
    ASSERT_EQ(FinalHash(plain).size(), 16u) << plain;
    EXPECT_NE(FinalHash(plain), "0000000000000000");
    EXPECT_EQ(FinalHash(broken), FinalHash(plain)) << broken;
}

// An output in a folder that is not there (or a path through a regular
// file) is refused before any match, naming it and the reason.
TEST_F(Headless, AnOutputThatCannotBeMadeIsRefusedBeforeTheMatch) {
    const struct {
        std::string option;
        const char* reason;
    } cases[] = {
        {"--hashes " + (dir / "none/h.bin"), "No such file or directory"},
        {"--hashes " + setup() + "/h.bin", "Not a directory"},
        {"--audio-capture " + (dir / "none/a.wav"), "No such file or directory"},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(
            Run("--headless --unpaced --setup " + setup() + " --seed 4 --max-ticks 30 " + c.option,
                &out, tree()),
            2)
            << c.option << ": " << out;
        EXPECT_NE(out.find("cannot be made: "), std::string::npos) << out;
        EXPECT_NE(out.find(c.reason), std::string::npos) << out;
        EXPECT_EQ(out.find("_InitLoop"), std::string::npos) << out;
    }
}

// --hashes must not take the set-up file (by any name) or a file that is
// not regular: a FIFO without a reader would block the run for ever.
TEST_F(Headless, HashesThatWouldReplaceTheSetupOrBlockAreRefused) {
    const std::string link = dir / "link.gd";
    ASSERT_EQ(::link(setup().c_str(), link.c_str()), 0);
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string before = readFile(setup());
    const struct {
        std::string hashes;
        const char* message;
    } cases[] = {
        {setup(), "--hashes: names the set-up file"},
        {link, "--hashes: names the set-up file"},
        {fifo, "--hashes: not a regular file"},
        {"/dev/null", "--hashes: not a regular file"},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(Run("--headless --unpaced --setup " + setup() +
                          " --seed 1 --max-ticks 5 --hashes " + c.hashes,
                      &out, tree()),
                  2)
            << c.hashes << ": " << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.hashes << ": " << out;
        EXPECT_EQ(out.find("_InitLoop"), std::string::npos) << c.hashes;
    }
    EXPECT_EQ(readFile(setup()), before);
}

} // namespace

namespace {

// Two processes on loopback agree one match through the set-up exchange
// (each takes a controller slot of its side and is ready) and play it in
// lockstep through the host's server, the joiner's side driven by its
// controller script: both print the same end line and write the same hash
// stream.
TEST_F(Headless, TwoProcessesPlayOneMatchInLockstepOverLoopback) {
    const std::string ticks = "150";
    const std::string common =
        "--headless --unpaced --setup " + setup() + " --seed 4 --max-ticks " + ticks + " --hashes ";
    const int port = testsupport::FreeLoopbackPorts(3);
    const std::string host = dir / "host.bin", join = dir / "join.bin";
    const std::string binary = std::string(HOCKEY_BINARY);
    const std::string command =
        "cd " + tree() + " && (timeout 900 " + binary + " " + common + host + " --host " +
        std::to_string(port) + " >" + (dir / "host.txt") + " 2>&1; echo $? >" + (dir / "host.rc") +
        ") & sleep 1; cd " + tree() + " && timeout 900 " + binary + " " + common + join +
        " --join 127.0.0.1:" + std::to_string(port) + " >" + (dir / "join.txt") +
        " 2>&1; echo $? >" + (dir / "join.rc") + "; wait";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ExpectSameCappedRun(ticks);
}

// Two sides of an online match on loopback, each with its own arguments
// and stream (host.* and join.* in dir: output, exit status, stream, and
// end.t, the wall time each ended at). The joiner runs as process $J of the
// shell, the relay (if any) as $P, the host listens on port $H, and `between`
// runs while both play; each side is bounded. A spoofing relay starts its
// spoofing at SIGUSR1.
class OnlinePair : public Headless {
protected:
    void Play(const std::string& hostArgs, const std::string& joinArgs,
              const std::string& between = "true", int bound = 600, const std::string& proxy = "",
              const std::string& spoof = "") {
        const std::string seconds = std::to_string(bound);
        const int port = testsupport::FreeLoopbackPorts(3);
        // With a proxy (its loss, duplicates, delay and seed) the joiner
        // reaches the host through it.
        int joinPort = port;
        std::string relay;
        if (!proxy.empty()) {
            do
                joinPort = testsupport::FreeLoopbackPorts(3);
            while (joinPort >= port - 2 && joinPort <= port + 2);
            relay = std::string(HOCKEY_LOSSY_PROXY) + " " + std::to_string(joinPort) + " " +
                    std::to_string(port) + " " + proxy + " " + seconds + " " + spoof + " & P=$!; ";
        }
        const std::string binary = std::string(HOCKEY_BINARY);
        const auto out = [&](const std::string& name) { return std::string(dir / name); };
        const std::string command =
            "cd " + tree() + " || exit 1; H=" + std::to_string(port) + "; " + relay + "(timeout " +
            seconds + " " + binary + " " + hostArgs + " --hashes " + out("host.bin") + " --host " +
            std::to_string(port) + " >" + out("host.txt") + " 2>&1; echo $? >" + out("host.rc") +
            "; date +%s.%N >" + out("host.t") + ") & sleep 1; (exec " + binary + " " + joinArgs +
            " --hashes " + out("join.bin") + " --join 127.0.0.1:" + std::to_string(joinPort) +
            " >" + out("join.txt") + " 2>&1) & J=$!; (sleep " + seconds +
            " & S=$!; trap \"kill $S 2>/dev/null; exit\" TERM; wait $S; kill -KILL $J "
            "2>/dev/null) & W=$!; " +
            between + "; wait $J; echo $? >" + out("join.rc") + "; date +%s.%N >" + out("join.t") +
            "; kill $W" + (relay.empty() ? "" : "; kill $P") + "; wait";
        ASSERT_EQ(std::system(("bash -c '" + command + "'").c_str()), 0) << command;
        hostOut = readFile(dir / "host.txt");
        joinOut = readFile(dir / "join.txt");
    }
    // (The watchdog ends its sleep when it is ended: a sleep left behind would
    // hold the test's output open, and ctest with it, for the whole bound.)
    // Shell: waits (bounded) until the joiner has written its first records
    // (the stream is written in blocks of 256).
    std::string JoinerPlaying() const {
        return "for i in $(seq 1200); do [ $(stat -c %s " + std::string(dir / "join.bin") +
               " 2>/dev/null || echo 0) -ge 4096 ] && break; sleep 0.25; done";
    }
    double Seconds(const std::string& name) const {
        return std::atof(readFile(dir / name).c_str());
    }
    int Status(const std::string& side) const {
        return std::atoi(readFile(dir / (side + ".rc")).c_str());
    }
    // The joiner was killed at the time in kill.t: the host ended the match
    // within the lockstep's limit (30 s of silence), status 2, naming the cause.
    void ExpectTheHostEndedOnTheKilledJoiner() {
        EXPECT_EQ(Status("host"), 2) << hostOut;
        EXPECT_NE(hostOut.find("hockey - the other side stopped answering"), std::string::npos)
            << hostOut;
        const double after = Seconds("host.t") - Seconds("kill.t");
        EXPECT_GT(after, 29.0);
        EXPECT_LT(after, 45.0);
    }
    std::string hostOut, joinOut;
};

// A whole online match past both intermissions: every period, each
// intermission the host ends once both sides have voted (the pair used to
// stand still at the first), then overtime and the shoot-out as the match
// leads (10-second periods keep it short; they mostly end level). Both sides
// end with the same end line and hash stream. A shoot-out between the two
// idle people who hold a slot on each side cannot end (each attempt is a
// person's, and with no input it ends only at its time limit, 0-0), so a
// match still level after overtime is cut by the tick limit in its shoot-out.
TEST_F(OnlinePair, AWholeMatchPlaysPastBothIntermissionsAlikeOnBothSides) {
    SetupGenOptions options;
    options.seed = 1;
    options.periodSeconds = 10;
    const std::string brief = dir / "brief.gd";
    ASSERT_TRUE(SETUPGEN_Write(brief.c_str(), options));
    const std::string common =
        "--headless --unpaced --setup " + brief + " --seed 1 --max-ticks 6000";
    // Paced at 30 ticks a second at best: a few thousand ticks.
    Play(common, common, "true", 900);
    const bool ended = readFile(dir / "host.rc") == "0\n";
    const std::string end = ExpectSameRun(ended ? 0 : 3);
    // Decided in the third period or in overtime, or still level in the
    // shoot-out.
    std::smatch m;
    ASSERT_TRUE(
        std::regex_search(end, m, std::regex("\\((3rd period|OT|SO)\\) .* period ([0-9]+)")))
        << end;
    EXPECT_EQ(m[1].str() == "3rd period", m[2].str() == "2") << end;
    EXPECT_EQ(m[1].str() == "SO", m[2].str() == "255") << end;
    if (!ended) {
        EXPECT_EQ(m[1].str(), "SO") << "only a shoot-out between idle people goes on: " << end;
    }
}

// Through a relay that loses half the datagrams each way from the first
// (and duplicates some and delays each by up to 150 ms, which reorders them)
// the two still agree the match, step by step, and play it alike.
TEST_F(OnlinePair, TheSetUpAndTheMatchGoThroughHalfTheDatagramsLost) {
    const std::string common =
        "--headless --unpaced --setup " + setup() + " --seed 4 --max-ticks 300";
    Play(common, common, "true", 600, "0.5 0.02 150 11");
    ExpectSameCappedRun("300");
}

// A side killed mid-match: the other waits for it, never plays on alone, and
// ends within the lockstep's limit (30 s of silence) with status 2 naming
// the cause.
TEST_F(OnlinePair, AKilledJoinerEndsTheHostsMatchWithinTheLimit) {
    const std::string common =
        "--headless --unpaced --setup " + setup() + " --seed 4 --max-ticks 20000";
    Play(common, common, JoinerPlaying() + "; kill -KILL $J; date +%s.%N >" + (dir / "kill.t"));
    ExpectTheHostEndedOnTheKilledJoiner();
}

// A joiner stopped mid-match ends the host's match the same way; continued
// after the host has gone, it ends too, naming the cause.
TEST_F(OnlinePair, AStoppedJoinerEndsBothSidesOnceContinued) {
    const std::string common =
        "--headless --unpaced --setup " + setup() + " --seed 4 --max-ticks 20000";
    Play(common, common,
         JoinerPlaying() + "; kill -STOP $J; for i in $(seq 240); do [ -s " + (dir / "host.rc") +
             " ] && break; sleep 0.5; done; kill -CONT $J");
    EXPECT_EQ(Status("host"), 2) << hostOut;
    EXPECT_NE(hostOut.find("hockey - the other side stopped answering"), std::string::npos)
        << hostOut;
    EXPECT_EQ(Status("join"), 2) << joinOut;
    EXPECT_NE(joinOut.find("stopped answering"), std::string::npos) << joinOut;
}

// A joiner stopped for less than the limit is waited for: continued, it
// catches up and both sides play on to the tick limit alike.
TEST_F(OnlinePair, AJoinerStoppedBrieflyCatchesUpAndBothPlayOnAlike) {
    const std::string common =
        "--headless --unpaced --setup " + setup() + " --seed 4 --max-ticks 600";
    Play(common, common, JoinerPlaying() + "; kill -STOP $J; sleep 10; kill -CONT $J");
    ExpectSameCappedRun("600");
}

// A stranger who spoofs the joiner's address (the relay, through which the
// host sees the joiner) sends the host connect requests under new
// identities and data datagrams of random numbers and bytes from the first
// records on: the two sides still play the match to the tick limit alike.
TEST_F(OnlinePair, SpoofedDatagramsFromTheJoinersAddressDoNotPartTheSides) {
    const std::string common =
        "--headless --unpaced --setup " + setup() + " --seed 4 --max-ticks 600";
    Play(common, common, JoinerPlaying() + "; kill -USR1 $P", 600, "0 0 0 5", "both");
    ExpectSameCappedRun("600");
}

// Nor do they keep the match of a joiner killed meanwhile alive: the host
// ends within the lockstep's limit, naming the cause.
TEST_F(OnlinePair, SpoofedDatagramsDoNotKeepAKilledJoinersMatchAlive) {
    const std::string common =
        "--headless --unpaced --setup " + setup() + " --seed 4 --max-ticks 20000";
    Play(common, common,
         JoinerPlaying() + "; kill -USR1 $P; sleep 2; kill -KILL $J; date +%s.%N >" +
             (dir / "kill.t"),
         600, "0 0 0 6", "both");
    ExpectTheHostEndedOnTheKilledJoiner();
}

// A third process joining a host whose match is under way is told at once
// that the match is taken, well before its link's 30-second time-out, and
// the two playing sides go on undisturbed.
TEST_F(OnlinePair, AThirdJoiningAnOccupiedHostIsToldAtOnceThatItIsTaken) {
    const std::string common =
        "--headless --unpaced --setup " + setup() + " --seed 4 --max-ticks 900";
    const std::string third = "cd " + tree() + " && date +%s.%N >" + (dir / "third.start") +
                              "; timeout 120 " + HOCKEY_BINARY + " " + common +
                              " --join 127.0.0.1:$H >" + (dir / "third.txt") + " 2>&1; echo $? >" +
                              (dir / "third.rc") + "; date +%s.%N >" + (dir / "third.t");
    Play(common, common, JoinerPlaying() + "; (" + third + ")");
    ExpectSameCappedRun("900");
    const std::string out = readFile(dir / "third.txt");
    EXPECT_EQ(Status("third"), 2) << out;
    EXPECT_NE(out.find("hockey - the online match could not be set up: the host's match is taken"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("score "), std::string::npos) << out;
    EXPECT_LT(Seconds("third.t") - Seconds("third.start"), 29.0);
}

// Set-ups one byte apart part the two matches from the first tick (an
// injury bit of the home side's first player, outside the record the set-up
// exchange agrees): the state hashes travelling with the lockstep's input
// show it, and both sides stop at the first difference with the same
// message and status 2.
TEST_F(OnlinePair, SidesOutOfStepBothStopAtTheFirstDifference) {
    std::string other = readFile(setup());
    constexpr std::size_t kInjury = 3896 + 14; // player stats 0 of team 0, flags bit 20
    ASSERT_GT(other.size(), kInjury);
    other[kInjury] = char(other[kInjury] ^ 0x10);
    { std::ofstream(dir / "other.gd", std::ios::binary) << other; }
    const std::string args = "--headless --unpaced --seed 4 --max-ticks 20000 --setup ";
    Play(args + setup(), args + (dir / "other.gd"));
    EXPECT_EQ(Status("host"), 2) << hostOut;
    EXPECT_EQ(Status("join"), 2) << joinOut;
    const std::regex stop("the match went out of step at tick ([0-9]+)");
    std::smatch a, b;
    ASSERT_TRUE(std::regex_search(hostOut, a, stop)) << hostOut;
    ASSERT_TRUE(std::regex_search(joinOut, b, stop)) << joinOut;
    EXPECT_EQ(a.str(), b.str());
    EXPECT_LE(std::atoi(a[1].str().c_str()), 300);
}

// The two sides of one online match present it differently: the host in a
// window with sound (the scene, the crowd, the ditties and the sound events
// draw their random numbers), the joiner headless and silent. What either
// presents never reaches the match: the same end line and hash stream.
TEST_F(Headless, AWindowedSideWithSoundAndAHeadlessSidePlayTheSameOnlineMatch) {
    const std::string ticks = "300";
    const std::string common =
        "--unpaced --setup " + setup() + " --seed 6 --max-ticks " + ticks + " --hashes ";
    const int port = testsupport::FreeLoopbackPorts(3);
    const std::string binary = std::string(HOCKEY_BINARY);
    const std::string command =
        "cd " + tree() +
        " && (SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy HOCKEY_AUDIO=sdl "
        "LSAN_OPTIONS=detect_leaks=0 timeout 900 " +
        binary + " --window --size 320x240 " + common + (dir / "host.bin") + " --host " +
        std::to_string(port) + " >" + (dir / "host.txt") + " 2>&1; echo $? >" + (dir / "host.rc") +
        ") & sleep 1; cd " + tree() + " && HOCKEY_AUDIO=null timeout 900 " + binary +
        " --headless " + common + (dir / "join.bin") + " --join 127.0.0.1:" + std::to_string(port) +
        " >" + (dir / "join.txt") + " 2>&1; echo $? >" + (dir / "join.rc") + "; wait";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ExpectSameCappedRun(ticks);
}

TEST_F(Headless, OnlineArgumentsAreChecked) {
    for (const char* args : {"--host 0", "--host 70000", "--join 127.0.0.1", "--join :5000",
                             "--host 5000 --join 127.0.0.1:5000"}) {
        std::string out;
        EXPECT_EQ(Run("--headless --unpaced --setup " + setup() + " --seed 1 " + args, &out), 2)
            << args;
    }
}

} // namespace

namespace {

// A league saved in a user folder by the season runner, and its tables.
class LeagueGame : public Headless {
protected:
    // The runner's line for the league in the user folder: "type 3: played
    // N, phase P, tables H".
    std::string Tables(const std::string& user) {
        const std::string out = dir / "tables.txt";
        const std::string command = std::string(HOCKEY_SEASONRUN) + " " + tree() + " " + user +
                                    " tables 3 Ice >" + out + " 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << readFile(out);
        return readFile(out);
    }
    void Create(const std::string& user) {
        const std::string command =
            std::string(HOCKEY_SEASONRUN) + " " + tree() + " " + user + " create 3 Ice >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    static constexpr const char* kGame = "--headless --unpaced --league 3:Ice --game 0 --seed 3 ";
};

// The match is set up from the league's game through the league, played to
// the end of its one period, recorded and the league saved: the league read
// back holds the game as played.
TEST_F(LeagueGame, AFinishedLeagueGameIsRecordedAndTheLeagueSaved) {
    const std::string user = dir / "data";
    Create(user);
    const std::string before = Tables(user);
    ASSERT_NE(before.find("played 0,"), std::string::npos) << before;
    std::string out;
    ASSERT_EQ(Run(std::string(kGame) + "--one-period --max-ticks 40000", &out, tree()), 0) << out;
    EXPECT_NE(out.find("league recorded"), std::string::npos) << out;
    const std::string after = Tables(user);
    EXPECT_NE(after.find("played 1,"), std::string::npos) << after;
    // A match cut short by its tick limit leaves the league as it was.
    ASSERT_EQ(Run(std::string("--headless --unpaced --league 3:Ice --game 1 --seed 3 ") +
                      "--one-period --max-ticks 100",
                  &out, tree()),
              3)
        << out;
    EXPECT_NE(out.find("league not recorded"), std::string::npos) << out;
    EXPECT_EQ(Tables(user), after);
}

// The scripted front end plays a person's league game as the pages do: the
// league loaded through the league server, today's game set up by its
// provider and played, the manager's report records it and saves the league.
TEST_F(LeagueGame, TheScriptedFrontEndPlaysAPersonsLeagueGameAndRecordsIt) {
    const std::string user = dir / "data";
    const std::string command =
        std::string(HOCKEY_SEASONRUN) + " " + tree() + " " + user + " create 3 Ice 0 0 >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const auto frontEnd = [&](const std::string& script, const std::string& data) {
        const std::string log = dir / "frontend.txt";
        const std::string run =
            "cd " + tree() + " && env -u DISPLAY -u WAYLAND_DISPLAY -u HOCKEY_BROWSER" +
            " XDG_DATA_HOME=" + data + " XDG_CONFIG_HOME=" + (dir / "config") +
            " SDL_VIDEODRIVER=dummy HOCKEY_GFX=null HOCKEY_AUDIO=null HOCKEY_FRONTEND='" + script +
            "' timeout 900 " + HOCKEY_BINARY + " >" + log + " 2>&1";
        const int status = std::system(run.c_str());
        return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(log));
    };
    const auto [status, out] = frontEnd("league:3:Ice:200 quit", user);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(Tables(user).find("played 1,"), std::string::npos) << out;
}

// Two processes, each with its own copy of the league, set the same league
// game up through the set-up exchange and play it in lockstep: the same end
// line and hash stream on both, and both leagues still equal (the tick limit
// ends the match before its period does, so neither records it).
TEST_F(LeagueGame, TwoProcessesSetUpAndPlayOneLeagueGameInLockstep) {
    const std::string host = dir / "host", join = dir / "join";
    Create(host);
    Create(join);
    const std::string ticks = "150";
    const std::string common = std::string(kGame) + "--max-ticks " + ticks + " --hashes ";
    const int port = testsupport::FreeLoopbackPorts(3);
    const std::string binary = std::string(HOCKEY_BINARY);
    const auto side = [&](const std::string& user, const std::string& name,
                          const std::string& args) {
        return "cd " + tree() + " && XDG_DATA_HOME=" + user + " timeout 900 " + binary + " " +
               common + (dir / (name + ".bin")) + " " + args + " >" + (dir / (name + ".txt")) +
               " 2>&1; echo $? >" + (dir / (name + ".rc"));
    };
    const std::string command =
        "(" + side(host, "host", "--host " + std::to_string(port)) + ") & sleep 1; " +
        side(join, "join", "--join 127.0.0.1:" + std::to_string(port)) + "; wait";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ExpectSameCappedRun(ticks);
    EXPECT_EQ(Tables(host), Tables(join));
}

// Two processes play one league game in lockstep to the end of its one
// period: the same end line, final hash and hash stream on both, each records
// the game in its own copy of the league, and the two leagues' tables are
// equal afterwards.
TEST_F(LeagueGame, TwoProcessesPlayALeagueGameToItsEndAndRecordItAlike) {
    const std::string host = dir / "host", join = dir / "join";
    Create(host);
    Create(join);
    const std::string before = Tables(host);
    const std::string common = std::string(kGame) + "--one-period --max-ticks 40000 --hashes ";
    const int port = testsupport::FreeLoopbackPorts(3);
    const std::string binary = std::string(HOCKEY_BINARY);
    const auto side = [&](const std::string& user, const std::string& name,
                          const std::string& args) {
        return "cd " + tree() + " && XDG_DATA_HOME=" + user + " timeout 1800 " + binary + " " +
               common + (dir / (name + ".bin")) + " " + args + " >" + (dir / (name + ".txt")) +
               " 2>&1; echo $? >" + (dir / (name + ".rc"));
    };
    const std::string command =
        "(" + side(host, "host", "--host " + std::to_string(port)) + ") & sleep 1; " +
        side(join, "join", "--join 127.0.0.1:" + std::to_string(port)) + "; wait";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string hostOut = readFile(dir / "host.txt");
    const std::string joinOut = readFile(dir / "join.txt");
    EXPECT_EQ(readFile(dir / "host.rc"), "0\n") << hostOut;
    EXPECT_EQ(readFile(dir / "join.rc"), "0\n") << joinOut;
    const std::regex end("score [^\n]*");
    std::smatch a, b;
    ASSERT_TRUE(std::regex_search(hostOut, a, end)) << hostOut;
    ASSERT_TRUE(std::regex_search(joinOut, b, end)) << joinOut;
    EXPECT_EQ(a.str(), b.str());
    EXPECT_NE(hostOut.find("league recorded"), std::string::npos) << hostOut;
    EXPECT_NE(joinOut.find("league recorded"), std::string::npos) << joinOut;
    const std::string hostStream = readFile(dir / "host.bin");
    EXPECT_GT(hostStream.size(), std::size_t(1000) * kRecord);
    EXPECT_EQ(readFile(dir / "join.bin"), hostStream);
    const std::string after = Tables(host);
    EXPECT_NE(after.find("played 1,"), std::string::npos) << after;
    EXPECT_NE(after, before);
    EXPECT_EQ(Tables(join), after);
}

// A season (the full season's regular season and playoffs) in which team 0's
// first game is played by the program and every other game simulated reaches
// its end; its tables read back from the saved league are those the run
// printed, and the same seed gives the same champion and tables. The two
// runs go side by side: each spends its time in its one played match.
TEST_F(LeagueGame, ASeasonMixingPlayedAndSimulatedGamesEndsAlikeForOneSeed) {
    std::string command;
    for (int run = 0; run < 2; ++run) {
        const std::string name = "season" + std::to_string(run);
        command += "(" + std::string(HOCKEY_SEASONRUN) + " " + tree() + " " + (dir / name) +
                   " play 3 0 1 5 " + HOCKEY_BINARY + " --one-period >" + (dir / (name + ".txt")) +
                   " 2>" + (dir / (name + ".err")) + "; echo $? >" + (dir / (name + ".rc")) +
                   ") & ";
    }
    command += "wait";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string lines[2];
    for (int run = 0; run < 2; ++run) {
        const std::string name = "season" + std::to_string(run);
        lines[run] = readFile(dir / (name + ".txt"));
        ASSERT_EQ(readFile(dir / (name + ".rc")), "0\n") << readFile(dir / (name + ".err"));
        std::smatch m;
        ASSERT_TRUE(std::regex_search(lines[run], m,
                                      std::regex("played 1, champion (\\d+), "
                                                 "tables ([0-9a-f]+)")))
            << lines[run];
        const std::string tablesOut = dir / "tables.txt";
        const std::string read = std::string(HOCKEY_SEASONRUN) + " " + tree() + " " + (dir / name) +
                                 " tables 3 SeasonPlay >" + tablesOut + " 2>&1";
        ASSERT_EQ(std::system(read.c_str()), 0) << readFile(tablesOut);
        const std::string tables = readFile(tablesOut);
        EXPECT_NE(tables.find("phase 7,"), std::string::npos) << tables;
        EXPECT_NE(tables.find("tables " + m[2].str()), std::string::npos) << tables;
        // Only the time taken may differ between the runs.
        lines[run] = lines[run].substr(0, lines[run].find(", seconds"));
    }
    EXPECT_EQ(lines[0], lines[1]);
}

// A league that cannot be written or read is reported with its file and the
// system's reason: a save into a folder that runs through a regular file,
// and a damaged saved league, by the season runner and by the game.
TEST_F(LeagueGame, ALeagueThatCannotBeWrittenOrReadNamesItsFile) {
    const std::string blocked = dir / "blocked";
    ASSERT_EQ(
        std::system(
            ("mkdir -p '" + blocked + "/ZRV 2004' && touch '" + blocked + "/ZRV 2004/DB'").c_str()),
        0);
    const std::string out = dir / "season.txt";
    const std::string create = std::string(HOCKEY_SEASONRUN) + " " + tree() + " " + blocked +
                               " create 3 Ice >" + out + " 2>&1";
    EXPECT_EQ(WEXITSTATUS(std::system(create.c_str())), 1);
    std::string text = readFile(out);
    EXPECT_NE(text.find("league \"Ice\" could not be written to " + blocked +
                        "/ZRV 2004/DB/Ice.sea: Not a directory"),
              std::string::npos)
        << text;

    const std::string user = dir / "data";
    Create(user);
    const std::string league = user + "/ZRV 2004/DB/Ice.sea";
    std::string bytes = readFile(league);
    ASSERT_GT(bytes.size(), 200u);
    for (std::size_t i = 100; i < 200; ++i)
        bytes[i] = char(~bytes[i]);
    std::ofstream(league, std::ios::binary | std::ios::trunc) << bytes;
    const std::string tables = std::string(HOCKEY_SEASONRUN) + " " + tree() + " " + user +
                               " tables 3 Ice >" + out + " 2>&1";
    EXPECT_EQ(WEXITSTATUS(std::system(tables.c_str())), 1);
    text = readFile(out);
    EXPECT_NE(text.find("(" + league + ") is damaged"), std::string::npos) << text;
    EXPECT_EQ(Run(std::string(kGame) + "--one-period", &text, tree()), 2) << text;
    EXPECT_NE(text.find("(" + league + ") is damaged"), std::string::npos) << text;
}

// An online league in three processes over loopback: the commissioner hosts
// a type-10 league; a client downloads it and checks out the home team of
// game 0, plays that game's first period on its own, then sends it up and
// checks the team in. Both leagues record the game once and end with equal
// tables; the commissioner's notices reach the client's chat.
TEST_F(LeagueGame, ACommissionerAndItsClientKeepOneLeagueOverLoopback) {
    const std::string host = dir / "host", join = dir / "join";
    ASSERT_EQ(std::system((std::string(HOCKEY_SEASONRUN) + " " + tree() + " " + host +
                           " create 10 Net >/dev/null")
                              .c_str()),
              0);
    const auto tables = [&](const std::string& user, const char* type) {
        const std::string out = dir / "tables.txt";
        EXPECT_EQ(std::system((std::string(HOCKEY_SEASONRUN) + " " + tree() + " " + user +
                               " tables " + type + " Net >" + out + " 2>&1")
                                  .c_str()),
                  0);
        return readFile(out);
    };
    std::smatch first;
    const std::string before = tables(host, "10");
    ASSERT_TRUE(std::regex_search(before, first, std::regex("game 0: home ([0-9]+)"))) << before;
    const std::string team = first[1];

    const int port = testsupport::FreeLoopbackPorts(3);
    const std::string binary = std::string(HOCKEY_BINARY);
    const auto side = [&](const std::string& user, const std::string& name,
                          const std::string& args) {
        return "cd " + tree() + " && XDG_DATA_HOME=" + user + " timeout 900 " + binary + " " +
               args + " >" + (dir / (name + ".txt")) + " 2>&1; echo $? >" + (dir / (name + ".rc"));
    };
    const std::string client =
        "--headless --league-client 9:Net --join 127.0.0.1:" + std::to_string(port) + " ";
    const std::string command =
        "(" +
        side(host, "host",
             "--headless --commissioner 10:Net --host " + std::to_string(port) + " --clients 2") +
        ") & sleep 1; " + side(join, "fetch", client + "--download --checkout " + team) + "; " +
        side(join, "play", "--headless --unpaced --league 9:Net --game 0 --seed 3 --one-period") +
        "; " + side(join, "send", client + "--update --checkin " + team) + "; wait";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const auto& [name, lines] :
         {std::pair{"host", std::vector<std::string>{"commissioner: 2 clients served"}},
          std::pair{"fetch", std::vector<std::string>{"download: league 9:Net received",
                                                      "checkout: team " + team + " checked out",
                                                      "chat: client has checked out "}},
          std::pair{"play", std::vector<std::string>{"league recorded"}},
          std::pair{"send", std::vector<std::string>{"update: done",
                                                     "checkin: team " + team + " checked in",
                                                     "chat: client has joined the league.",
                                                     "chat: client has played a game with "}}}) {
        const std::string out = readFile(dir / (std::string(name) + ".txt"));
        EXPECT_EQ(readFile(dir / (std::string(name) + ".rc")), "0\n") << name << ": " << out;
        for (const std::string& line : lines)
            EXPECT_NE(out.find(line), std::string::npos) << name << ": " << out;
    }
    const std::string hosted = tables(host, "10");
    EXPECT_NE(hosted.find("played 1,"), std::string::npos) << hosted;
    EXPECT_NE(hosted, before);
    const std::string joined = tables(join, "9");
    EXPECT_EQ(joined.substr(joined.find(':')), hosted.substr(hosted.find(':')));
}

// The league service's arguments, each wrong one refused before anything
// starts (exit status 2); a client whose league is not there and does not
// download it first ends the same way.
TEST_F(LeagueGame, LeagueServiceArgumentsAreChecked) {
    for (const char* args :
         {"--commissioner 9:Net --host 5000", "--commissioner 10:Net",
          "--commissioner 3:Ice --host 5000", "--commissioner 10:Net --join 127.0.0.1:5000",
          "--commissioner 10:Net --host 5000 --update",
          "--league-client 9:Net --join 127.0.0.1:5000",
          "--league-client 10:Net --join 127.0.0.1:5000 --update",
          "--league-client 9:Net --host 5000 --update",
          "--league-client 9:Net --join 127.0.0.1:5000 --checkout 50",
          "--league-client 9:Net --join 127.0.0.1:5000 --checkout 1:123456789",
          "--league-client 9:Net --join 127.0.0.1:5000 --checkin 1:pw",
          "--league-client 9:Net --join 127.0.0.1:5000 --clients 1 --update",
          "--league-client 9:Nobody --join 127.0.0.1:5000 --update"}) {
        std::string out;
        EXPECT_EQ(Run(std::string("--headless ") + args, &out, tree(), 120), 2)
            << args << ": " << out;
    }
}

TEST_F(LeagueGame, LeagueArgumentsAreChecked) {
    for (const char* args :
         {"--league 3:Ice", "--game 0", "--league 3 --game 0", "--league 0:Ice --game 0",
          "--league 3:../x --game 0", "--league 3:Ice --game x", "--one-period",
          "--league 3:Ice --game 0 --setup /nonexistent", "--league 3:Nobody --game 0"}) {
        std::string out;
        EXPECT_EQ(Run(std::string("--headless --unpaced --seed 1 ") + args, &out, tree()), 2)
            << args << ": " << out;
    }
}

} // namespace
