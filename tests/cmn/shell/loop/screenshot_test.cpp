// The program's own screenshots of a windowed match on Mesa (SDL's offscreen
// video, 640 x 480, where the front end's package units are pixels: pixel =
// x + 320, y + 240) at ticks an in-process headless pass found on the same
// fixed frame clock: the first face-off (the box up, no score), a tick of
// live play after the box has left, and the box's first appear after the
// first goal (the new score), the box up with the new score within two
// seconds of the goal, and two ticks of live play with the puck deep
// at either end, where the puck and a net are in view. One windowed run in
// a forked child writes them all and tells where the puck and the nets fell
// through the view and projection each frame was drawn with; only the frames
// of the few ticks before each shot feed the device. The PNG files are kept
// beside the test program.
#include "charwrite/charwrite.h"
#include "cmn/ai/airecords.h"
#include "cmn/ai/flowstate.h"
#include "cmn/ai/rink.h"
#include "cmn/gameinterface/gameprefs.h"
#include "cmn/overlays/clockscreen.h"
#include "cmn/render_zqgl/renderinit.h"
#include "cmn/render_zqgl/rensys.h"
#include "cmn/shell/loop/headless.h"
#include "in_child.h"
#include "lib/cmn/render_zqgl/viewport.h"
#include "setupgen/setupgen.h"
#include "texgen/texgen.h"

#include "headless_tree.h"
#include "support/clock_box.h"
#include "support/headless_match.h"
#include "support/png_read.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using testsupport::NearColour;

// What a frame after each tick will show, as the match and the box stood.
class BoxWatch final : public HeadlessObserver {
public:
    struct Tick {
        int state = -1;
        bool shown = false, steady = false; // steady: up, not fading
        bool asleep = false;                // the box's package: it has left
        int goals[2] = {};
        float puckZ = 0;
        // Where the nearer side boards cross the view at the puck's line, as
        // a fraction of the view's height from its top (past 1: below it),
        // and each team's players on the ice whose feet are in the view; as
        // the frame after the tick was drawn.
        float boards = 0;
        int inView[2] = {};
    };
    void MatchStarted() override {
        for (int side = 0; side < 2; ++side)
            SETUP_GetUniformNumbers(side, &uniform[side], nullptr);
    }
    void TickDone(std::uint32_t tick) override {
        const ClockScreenState& box = CClockScreen::State();
        ticks.resize(tick + 1);
        Tick& t = ticks[tick];
        t.state = g_GameFlow.state;
        t.shown = box.shown != 0;
        t.steady = box.shown && !box.faded && !box.fadeWish;
        const CClockScreen* screen = CClockScreen::Get();
        t.asleep = !screen || !screen->Package() || OVERLAY_IsAsleep(screen->Package());
        for (int team = 0; team < 2; ++team)
            t.goals[team] = COACH_Get(team)->goals;
        if (const tPuck* puck = PUCK_Get())
            t.puckZ = puck->position[2];
        if (endOnceSeen && tick % 30 == 0 && Shots().last != 0)
            testsupport::EndHeadlessRun();
    }
    void FrameDone(std::uint32_t tick) override {
        CRenderViewPort* port = RENDER_GetViewPort();
        if (!port || tick >= ticks.size() || !(port->GetHeight() > 0))
            return;
        Tick& t = ticks[tick];
        const float side = AIARENA_Get().halfwidth;
        const CFVector4 boards[2] = {{-side, 0, t.puckZ, 1}, {side, 0, t.puckZ, 1}};
        CFVector4 screen[2];
        RenderVPHelper helper(port);
        helper.Update();
        helper.ProjectPoints(1, boards, screen, nullptr, 2, false);
        t.boards = (std::max(screen[0].y, screen[1].y) - port->GetY()) / port->GetHeight();
        for (int h = 0; h < AI_SKATER_HANDLES; ++h) {
            const Skater* s = SKATER_Get(h);
            if (s->place != 0 || s->team < 0 || s->team > 1)
                continue;
            const CFVector4 feet = {s->position[0], 0, s->position[2], 1};
            CFVector4 at, eye;
            helper.ProjectPoints(1, &feet, &at, nullptr, 1, false);
            helper.ProjectPoints(1, &feet, &eye, nullptr, 1, true);
            t.inView[s->team] += -eye.z > port->GetNear() && at.x >= port->GetX() &&
                                 at.x < port->GetX() + port->GetWidth() && at.y >= port->GetY() &&
                                 at.y < port->GetY() + port->GetHeight();
        }
    }
    // The ticks of the five screenshots; 0 where one has not come (yet).
    struct Found {
        std::uint32_t faceoff = 0, live = 0, goal = 0, goalUp = 0, afterGoal = 0, deep[2] = {},
                      last = 0;
    };
    Found Shots() const {
        Found f;
        f.faceoff =
            After(1, 40, [](const Tick& t) { return t.state == GAME_STATE_FACEOFF && t.steady; });
        if (f.faceoff == 0)
            return f;
        // Live play with the box gone (its package asleep for a second); if
        // its frame does not look down on the ice (the near boards low in the
        // view) with players of each team in it, the first that does.
        const auto framed = [](const Tick& t) {
            return t.boards > 0.85f && t.inView[0] >= 2 && t.inView[1] >= 2;
        };
        const auto gone = [](const Tick& t) {
            return t.state == GAME_STATE_LIVE && !t.shown && t.asleep;
        };
        f.live = After(f.faceoff, 30, gone);
        if (f.live != 0 && !framed(ticks[f.live]))
            f.live = After(f.live, 0, [&](const Tick& t) { return gone(t) && framed(t); });
        f.goal = FirstGoal();
        if (f.goal != 0) {
            // The box shows the goal at once: up and steady within two
            // seconds of it (its appear takes one).
            const std::uint32_t up = After(f.goal, 0, Steady);
            f.goalUp = up != 0 && up <= f.goal + 60 ? up : 0;
            const std::uint32_t appear = After(f.goal, 0, [](const Tick& t) { return !t.shown; });
            f.afterGoal = appear != 0 ? After(appear, 40, Steady) : 0;
        }
        // Live play with the puck deep at each end, the net behind it in view.
        for (int end = 0; end < 2; ++end)
            f.deep[end] = After(f.faceoff, 0, [end](const Tick& t) {
                return t.state == GAME_STATE_LIVE && (end ? t.puckZ > 3200 : t.puckZ < -3200);
            });
        if (f.live && f.goalUp && f.afterGoal && f.deep[0] && f.deep[1])
            f.last = std::max({f.faceoff, f.live, f.goalUp, f.afterGoal, f.deep[0], f.deep[1]});
        return f;
    }
    // A tick from `from` at the end of `run` ticks of `want` with 2 more
    // after it; 0 when there is none.
    template <class Want> std::uint32_t After(std::uint32_t from, int run, Want want) const {
        int seen = 0;
        for (std::uint32_t t = std::max(from, 1u); t + 2 < ticks.size(); ++t) {
            seen = want(ticks[t]) ? seen + 1 : 0;
            if (seen > run && want(ticks[t + 1]) && want(ticks[t + 2]))
                return t;
        }
        return 0;
    }
    // Up and steady for 40 ticks (its appear, 30 frames, has played).
    static bool Steady(const Tick& t) { return t.steady; }
    std::uint32_t FirstGoal() const {
        for (std::uint32_t t = 1; t < ticks.size(); ++t)
            if (ticks[t].goals[0] + ticks[t].goals[1] > 0)
                return t;
        return 0;
    }
    std::vector<Tick> ticks;
    std::int32_t uniform[2] = {};
    bool endOnceSeen = false; // the run ends once every screenshot has its tick
};

// Where the puck and the nets fell in each shot's frame: the points
// projected through the view and projection the frame was drawn with, in
// pixels from the top left, and whether each lies in front of the camera.
struct ShotView {
    std::uint32_t tick = 0;
    bool seen = false;
    // The puck, then each net's point half its height up.
    static constexpr int kPoints = 3;
    float x[kPoints] = {}, y[kPoints] = {};
    bool ahead[kPoints] = {};
};

class ShotCamera final : public HeadlessObserver {
public:
    explicit ShotCamera(std::vector<ShotView>* views) : views_(views) {}
    void FrameDone(std::uint32_t tick) override {
        for (ShotView& view : *views_)
            if (view.tick == tick && !view.seen)
                Project(&view);
    }

private:
    void Project(ShotView* view) {
        CRenderViewPort* port = RENDER_GetViewPort();
        const CTrajectory* puck = RENDER_GetPuckTraj();
        if (!port || !puck)
            return;
        // The puck where the frame drew it, between the last two ticks.
        const CFMatrix4& drawn = puck->output;
        CFVector4 points[ShotView::kPoints];
        points[0] = {drawn.m[3][0], drawn.m[3][1], drawn.m[3][2], 1};
        for (int net = 0; net < 2; ++net) {
            const float* at = NET_Get(44 + net)->position;
            points[1 + net] = {at[0], at[1] + 96, at[2], 1}; // 2 feet up
        }
        RenderVPHelper helper(port);
        helper.Update();
        CFVector4 screen[ShotView::kPoints], eye[ShotView::kPoints];
        helper.ProjectPoints(1, points, screen, nullptr, ShotView::kPoints, false);
        helper.ProjectPoints(1, points, eye, nullptr, ShotView::kPoints, true);
        for (int i = 0; i < ShotView::kPoints; ++i) {
            view->x[i] = screen[i].x;
            view->y[i] = screen[i].y;
            view->ahead[i] = -eye[i].z > port->GetNear(); // the view looks down -z
        }
        view->seen = true;
    }
    std::vector<ShotView>* views_;
};

// Pixels of `colour` within `radius` of (x, y).
int ColourNear(const testsupport::RgbImage& image, float x, float y, int radius,
               std::uint32_t colour, int tolerance) {
    int count = 0;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            count += testsupport::NearColour(
                image.At(int(std::lround(x)) + dx, int(std::lround(y)) + dy), colour, tolerance);
    return count;
}

using testsupport::InChild;

// Plain records to a file and back, between a child and the test.
template <class T> bool WriteAll(const std::string& path, const T* items, std::size_t count) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(items), std::streamsize(sizeof(T) * count));
    return bool(out);
}
template <class T> bool ReadAll(const std::string& path, T* items, std::size_t count) {
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(items), std::streamsize(sizeof(T) * count));
    return bool(in);
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The folder of the test program, where the screenshots are kept.
std::string ProgramFolder() {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).parent_path().string();
}

// Pixels of a jersey colour as drawn: lit by white light, each channel the
// jersey's scaled alike, neither black nor washed out.
bool JerseyPixel(std::uint32_t pixel, std::uint32_t jersey) {
    float ratio[3];
    for (int c = 0; c < 3; ++c) {
        const float want = float((jersey >> (8 * c)) & 0xFF);
        ratio[c] = float((pixel >> (8 * c)) & 0xFF) / want;
        if (ratio[c] < 0.4f || ratio[c] > 1.3f)
            return false;
    }
    return std::abs(ratio[1] - ratio[0]) < 0.12f && std::abs(ratio[2] - ratio[0]) < 0.12f;
}

class Screenshots : public HeadlessTreeTest {};

TEST_F(Screenshots, TheBoxFollowsTheMatchOverTheIceAndThePlayers) {
    SetupGenOptions options;
    options.seed = 1;
    const std::string setupPath = user / "setup.gd";
    ASSERT_TRUE(SETUPGEN_Write(setupPath.c_str(), options));
    const auto setup = testsupport::GeneratedSetup(options.seed);
    ASSERT_TRUE(setup);

    // The headless pass on the frame clock the windowed run will use. Goals
    // come at no fixed tick: it goes on until every screenshot has its tick,
    // within about a match's worth of ticks.
    BoxWatch watch;
    watch.endOnceSeen = true;
    HeadlessRun run = testsupport::UnpacedRun(setup, 186, 26000);
    run.fixedFrameClock = true;
    // In a child of its own too: SDL's video, started on its dummy driver,
    // would not start again for the window in this process's children.
    const std::string watched = user / "ticks.bin";
    ASSERT_EQ(InChild([&] {
                  PlayInTree(run, &watch);
                  return WriteAll(watched, watch.ticks.data(), watch.ticks.size()) &&
                                 WriteAll(watched + ".uniform", watch.uniform, 2)
                             ? 0
                             : 1;
              }),
              0);
    watch.ticks.resize(std::filesystem::file_size(watched) / sizeof(BoxWatch::Tick));
    ASSERT_TRUE(ReadAll(watched, watch.ticks.data(), watch.ticks.size()));
    ASSERT_TRUE(ReadAll(watched + ".uniform", watch.uniform, 2));
    const BoxWatch::Found found = watch.Shots();
    ASSERT_NE(found.faceoff, 0u) << "the box is up at the first face-off";
    ASSERT_NE(found.live, 0u) << "the box leaves during live play";
    ASSERT_NE(found.goal, 0u) << "a goal within " << run.maxTicks << " ticks";
    ASSERT_NE(found.goalUp, 0u) << "the box shows the goal within two seconds";
    ASSERT_NE(found.afterGoal, 0u) << "the box comes back after the goal";
    ASSERT_NE(found.deep[0], 0u) << "the puck deep at the negative end";
    ASSERT_NE(found.deep[1], 0u) << "the puck deep at the positive end";
    const std::uint32_t faceoff = found.faceoff, live = found.live, afterGoal = found.afterGoal,
                        goalUp = found.goalUp;
    const std::uint32_t deep[2] = {found.deep[0], found.deep[1]};
    const std::uint32_t last = found.last;

    // The windowed run in a forked child (the GL driver never loads in the
    // test program, whose leak checker would trip over the driver's threads
    // at exit), stopped just after its last screenshot; the frames of the 3
    // ticks up to each are drawn.
    const struct {
        const char* name;
        std::uint32_t tick;
    } shots[] = {{"faceoff", faceoff},      {"live", live},      {"goal", goalUp},
                 {"after-goal", afterGoal}, {"deep-0", deep[0]}, {"deep-1", deep[1]}};
    std::vector<ShotView> views(std::size(shots));
    HeadlessRun windowed = run;
    windowed.window = true;
    windowed.width = 640;
    windowed.height = 480;
    windowed.maxTicks = last + 1;
    windowed.screenshotLead = 3;
    for (std::size_t n = 0; n < std::size(shots); ++n) {
        const std::string file = ProgramFolder() + "/screenshot-" + shots[n].name + ".png";
        std::filesystem::remove(file);
        windowed.screenshots.push_back({shots[n].tick, file});
        views[n].tick = shots[n].tick;
    }
    const std::string log = user / "window.txt", seen = user / "views.bin";
    const int status = InChild([&] {
        if (!std::freopen(log.c_str(), "w", stderr))
            return 1;
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("HOME", user.path().c_str(), 1);
        ShotCamera camera(&views);
        const HeadlessResult& result = PlayInTree(windowed, &camera);
        return WriteAll(seen, views.data(), views.size()) && result.capped &&
                       !result.screenshotFault
                   ? 0
                   : 1;
    });
    const std::string out = ReadText(log);
    if (out.find("--window: no OpenGL window can be made") != std::string::npos)
        GTEST_SKIP() << "no OpenGL window here";
    ASSERT_EQ(status, 0) << out;
    ASSERT_TRUE(ReadAll(seen, views.data(), views.size())) << "the child's projections";

    const std::uint32_t underlay = testsupport::ClockUnderlayColour();
    const float* r = testsupport::ClockUnderlayRect();
    // Inside the underlay, clear of the texts (they start 13 units below its
    // top), and beyond its right end.
    const struct {
        const char* what;
        float x, y;
        bool inside;
    } points[] = {
        {"the underlay's top left", r[0] + 10, r[1] + 5, true},
        {"the underlay's top middle", r[0] + 100, r[1] + 5, true},
        {"the underlay's top right", r[0] + r[2] - 5, r[1] + 5, true},
        {"the underlay's bottom right", r[0] + r[2] - 5, r[1] + r[3] - 5, true},
        {"right of the underlay", r[0] + r[2] + 20, r[1] + 5, false},
    };
    const std::uint32_t ice = texgen::palette::kIce & 0xFFFFFF;
    const std::uint32_t jersey[2] = {charwrite::JerseyColour(watch.uniform[0]) & 0xFFFFFF,
                                     charwrite::JerseyColour(watch.uniform[1]) & 0xFFFFFF};
    // What each frame shows. Box (1 up, 0 gone, -1 either): the underlay and
    // the scores of the tick; without it not one pixel of the underlay's
    // colour. Ice: most of the picture, under the presentation presets that
    // frame the play on it. Players: enough pixels of each team's jersey
    // for a few figures (a figure's chest alone is some 60 pixels here) in live play. Puck: its
    // colour where it falls, on the dot at the first face-off and wherever play has taken it.
    const struct {
        std::uint32_t tick;
        int box;
        bool ice, players, puck;
    } expect[] = {{faceoff, 1, true, false, true},   {live, 0, true, true, true},
                  {goalUp, 1, false, false, false},  {afterGoal, 1, true, false, false},
                  {deep[0], -1, false, false, true}, {deep[1], -1, false, false, true}};
    const std::uint32_t puckColour = texgen::palette::kPuck & 0xFFFFFF;
    const std::uint32_t netColour = texgen::palette::kNetFrame & 0xFFFFFF;
    int netsSeen[2] = {};
    for (std::size_t n = 0; n < std::size(shots); ++n) {
        SCOPED_TRACE(shots[n].name);
        const std::string file = ProgramFolder() + "/screenshot-" + shots[n].name + ".png";
        testsupport::RgbImage image;
        std::string why;
        ASSERT_TRUE(testsupport::ReadRgbPng(file, &image, &why)) << why;
        ASSERT_EQ(image.width, 640);
        ASSERT_EQ(image.height, 480);
        const auto at = [&](float x, float y) { return image.At(int(x + 320), int(y + 240)); };
        const BoxWatch::Tick& then = watch.ticks[expect[n].tick];
        const ShotView& view = views[n];
        ASSERT_TRUE(view.seen) << "the frame's projection";
        const auto inPicture = [&](int i) {
            return view.ahead[i] && view.x[i] >= 4 && view.x[i] < 636 && view.y[i] >= 4 &&
                   view.y[i] < 476;
        };
        if (expect[n].puck) {
            ASSERT_TRUE(inPicture(0)) << view.x[0] << ", " << view.y[0];
            EXPECT_GE(ColourNear(image, view.x[0], view.y[0], 3, puckColour, 8), 2)
                << "the puck at " << view.x[0] << ", " << view.y[0];
        }
        // A net in the picture shows its frame's colour (drawn unlit, and
        // nothing else in the arena has it) about its point; hardly a pixel
        // of it where neither is.
        int framed = 0;
        for (int net = 0; net < 2; ++net) {
            if (!inPicture(1 + net))
                continue;
            ++netsSeen[net];
            const int near = ColourNear(image, view.x[1 + net], view.y[1 + net], 40, netColour, 6);
            framed += near;
            EXPECT_GE(near, 40) << "net " << net << " at " << view.x[1 + net] << ", "
                                << view.y[1 + net];
        }
        if (!inPicture(1) && !inPicture(2)) {
            for (int y = 0; y < 480; ++y)
                for (int x = 0; x < 640; ++x)
                    framed += NearColour(image.At(x, y), netColour, 6);
            // A few of the spectators' shaded pixels come near it.
            EXPECT_LT(framed, 20) << "the nets' colour with neither net in the picture";
        }
        if (expect[n].box == 1) {
            for (const auto& p : points)
                EXPECT_EQ(NearColour(at(p.x, p.y), underlay, 8), p.inside) << p.what;
            EXPECT_EQ(testsupport::ClockDigit("HOME SCORE", at), std::to_string(then.goals[0]));
            EXPECT_EQ(testsupport::ClockDigit("AWAY SCORE", at), std::to_string(then.goals[1]));
        } else if (expect[n].box == 0) {
            int boxed = 0;
            for (int y = 0; y < 480; ++y)
                for (int x = 0; x < 640; ++x)
                    boxed += NearColour(image.At(x, y), underlay, 8);
            // The box would be thousands of its pixels; a blue line's edge,
            // blended over the ice, may come near it in a few.
            EXPECT_LT(boxed, 40) << "the underlay's colour with the box gone";
        }
        int iced = 0, dressed[2] = {};
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                const std::uint32_t pixel = image.At(x, y);
                // The sheet wears through the period and lets more of the
                // darker layer beneath show: some twenty levels by its end.
                iced += NearColour(pixel, ice, 24);
                for (int team = 0; team < 2; ++team)
                    dressed[team] += JerseyPixel(pixel, jersey[team]);
            }
        if (expect[n].ice) {
            EXPECT_GT(iced, 480 * 640 / 2) << "the ice is most of the picture";
        }
        // Over the stands, up to the top of the picture: stands, not the
        // clear colour or the floor beyond the lower stands.
        if (expect[n].players) {
            int open = 0;
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 640; ++x) {
                    const std::uint32_t pixel = image.At(x, y) & 0xFFFFFF;
                    open += pixel == 0 || NearColour(pixel, 0x303438, 6);
                }
            EXPECT_LT(open, 640 * 48 / 50) << "the top of the picture shows no stands";
        }
        if (expect[n].players) {
            for (int team = 0; team < 2; ++team)
                EXPECT_GT(dressed[team], 150)
                    << "team " << team << "'s jersey, " << std::hex << jersey[team];
        }
    }
    EXPECT_EQ(watch.ticks[afterGoal].goals[0] + watch.ticks[afterGoal].goals[1], 1);
    EXPECT_EQ(watch.ticks[goalUp].goals[0] + watch.ticks[goalUp].goals[1], 1);
    EXPECT_GT(netsSeen[0], 0) << "a picture with the negative end's net";
    EXPECT_GT(netsSeen[1], 0) << "a picture with the positive end's net";
}

} // namespace
