// A person plays: a set-up that gives the home side to the keyboard, played
// in an offscreen SDL window whose key events the test pushes as a person's
// keyboard would make them. The keys reach the match only through the
// program's own path (the window's events, the key state, the in-game
// input's packet and the controller queue): the driven skater skates where
// the arrows point and shoots when the shot key is let go.
#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/core/shotrecord.h"
#include "cmn/ai/flowstate.h"
#include "cmn/ai/match/ctrlassign.h"
#include "cmn/ai/team/control.h"
#include "cmn/shell/display.h"
#include "window_script.h"

#include <cmath>

namespace {

CFVector3 Where(int handle) {
    return AIOBJ_GetPosition(AIOBJ_Get(handle));
}

// A person's key reaches the window as the tick ends, and the window's own
// message service takes it at once, as it does every tick of a paced match:
// an unpaced match plays as many ticks between two services as the machine
// allows, so left to the service's clock a key would land a machine-speed
// number of ticks late.
void Press(SDL_Scancode key, bool down) {
    PushKey(key, down);
    SHELL_PumpMessages(0, 0);
}

// The person's script, run after every tick: hold each arrow for a while
// during live play and watch where the driven skater goes; then, once he
// carries the puck, hold the shot key and let it go.
class Keyboard final : public HeadlessObserver {
public:
    struct Skate {
        SDL_Scancode key;
        bool done = false;
        std::uint32_t stick = 0; // the packet's direction byte while held
        int level = 0;           // and its level
        float along = 0, across = 0;
    };
    Skate skates[2] = {{SDL_SCANCODE_UP}, {SDL_SCANCODE_DOWN}};
    int releasedLevel = -1; // the packet's stick level after the last arrow let go
    bool shotSeen = false;
    int shooter = -1;
    std::string log;

    void TickDone(std::uint32_t tick) override {
        const int driven = g_CtrlAssign.slot[0].player;
        const bool live = GAMESTATE_Get() == GAME_STATE_LIVE;
        if (step_ < 2)
            SkateStep(driven, live);
        else if (step_ == 2)
            ShootStep(driven, live, tick);
    }

private:
    static constexpr int kHold = 60;   // ticks an arrow is held
    static constexpr int kSettle = 35; // of them, the turn before the measure

    void SkateStep(int driven, bool live) {
        Skate& s = skates[step_];
        const std::uint32_t word = CONTROL_Get().pads.words[0][0];
        if (held_ == 0) {
            // The last arrow's release must have reached the packet first: a
            // loaded machine may play many ticks before the window's events
            // are pumped, and the stick would still show that arrow.
            if (!live || driven < 0 || driven >= 20 || (word >> 16 & 3) != 0)
                return;
            Press(s.key, true);
            player_ = driven;
            held_ = 1;
            return;
        }
        // A stoppage or a switch of player starts the hold again.
        if (!live || driven != player_) {
            Press(s.key, false);
            held_ = 0;
            return;
        }
        // Count from the tick the key reached the match's packet: an
        // unpaced match may play several ticks before the window's events
        // are pumped, and a loaded machine more.
        if (held_ == 1 && (word >> 16 & 3) == 0)
            return;
        ++held_;
        if (held_ == kSettle) {
            from_ = Where(player_);
            s.stick = word & 0xFF;
            s.level = int(word >> 16 & 3);
        }
        if (held_ < kHold)
            return;
        const CFVector3 to = Where(player_);
        // The stick byte: 256 steps a turn, 0 along +z, 64 along +x.
        const float angle = float(s.stick) * 6.2831853f / 256.0f;
        const float dx = to.x - from_.x, dz = to.z - from_.z;
        s.along = dx * std::sin(angle) + dz * std::cos(angle);
        s.across = std::fabs(dx * std::cos(angle) - dz * std::sin(angle));
        s.done = true;
        Press(s.key, false);
        held_ = 0;
        ++step_;
        log += "arrow " + std::to_string(step_) + ": stick " + std::to_string(s.stick) + " level " +
               std::to_string(s.level) + " along " + std::to_string(s.along) + " across " +
               std::to_string(s.across) + "\n";
    }

    // The arrow that skates him towards the end his team attacks (the far
    // side of the rink from his own goalie), as the first arrows showed.
    SDL_Scancode Attack() const {
        const bool towardsPlusZ = Where(18).z < 0;
        const float angle = float(skates[0].stick) * 6.2831853f / 256.0f;
        return (std::cos(angle) > 0) == towardsPlusZ ? skates[0].key : skates[1].key;
    }

    void LetGo() {
        if (arrow_ != SDL_SCANCODE_UNKNOWN)
            Press(arrow_, false);
        if (held_ > 0 && held_ <= kWindUp)
            Press(SDL_SCANCODE_SPACE, false);
        arrow_ = SDL_SCANCODE_UNKNOWN;
        held_ = 0;
    }

    void ShootStep(int driven, bool live, std::uint32_t tick) {
        // A few ticks after the window took the last arrow's release from
        // its queue (an unpaced match may play several ticks between two
        // pumps of the window's events).
        if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYUP) > 0 &&
            sinceArrows_ == 0)
            return;
        if (++sinceArrows_ <= 3) {
            releasedLevel = int(CONTROL_Get().pads.words[0][0] >> 16 & 3);
            return;
        }
        const Skater* carrier = AI_GetPuckCarrier();
        const bool carries =
            live && carrier && driven >= 0 && carrier->handle == driven && driven < 18;
        const ShotRecord& shot = SHOT_GetCurrent();
        if (held_ > kWindUp && shot.actor == player_ && (shot.flags & 2) != 0) {
            shotSeen = true;
            shooter = player_;
            log += "shot by " + std::to_string(player_) + " at tick " + std::to_string(tick) + "\n";
            LetGo();
            step_ = 3;
            testsupport::EndHeadlessRun();
            return;
        }
        if (held_ > 0) {
            // Wound up for kWindUp ticks, then let go: a wrist shot.
            if (++held_ == kWindUp + 1)
                Press(SDL_SCANCODE_SPACE, false);
            if (held_ > kWindUp + 30) {
                ++misses;
                LetGo(); // the shot did not come: the next time he has the puck
            }
            return;
        }
        if (!carries) {
            LetGo();
            return;
        }
        // With the puck he skates to the attacked end; past its blue line
        // he winds up.
        player_ = driven;
        if (arrow_ == SDL_SCANCODE_UNKNOWN) {
            arrow_ = Attack();
            Press(arrow_, true);
        }
        const float z = Where(driven).z;
        if ((Where(18).z < 0 ? z : -z) > 1500) {
            Press(SDL_SCANCODE_SPACE, true);
            held_ = 1;
        }
    }

public:
    int misses = 0; // wind-ups that brought no shot

private:
    static constexpr int kWindUp = 6;
    int sinceArrows_ = 0;
    SDL_Scancode arrow_ = SDL_SCANCODE_UNKNOWN;
    int step_ = 0;
    int held_ = 0;
    int player_ = -1;
    CFVector3 from_{};
};

class PersonPlay : public WindowTreeTest {};

TEST_F(PersonPlay, TheKeyboardSkatesAndShootsTheHomeSidesDrivenSkater) {
    auto setup = KeyboardAtHome(3);
    ASSERT_TRUE(setup);
    HeadlessRun run = testsupport::UnpacedRun(setup, 12, 9000);
    run.window = true;
    run.width = 320;
    run.height = 240;
    run.draw = false; // the window and its events, without the cost of drawing
    Keyboard keyboard;
    InWindow(run, &keyboard, [&](const HeadlessResult& result) {
        std::printf("%s", keyboard.log.c_str());
        EXPECT_FALSE(result.capped) << "the script came to its end";
        for (const Keyboard::Skate& s : keyboard.skates) {
            EXPECT_TRUE(s.done);
            EXPECT_EQ(s.level, 2) << "an arrow key moves the stick all the way";
            // He skates where the stick points: far along it, less across.
            EXPECT_GT(s.along, 150.0f);
            EXPECT_LT(s.across, s.along);
        }
        // The arrows point opposite ways, and so does the stick.
        EXPECT_EQ((keyboard.skates[0].stick + 128) & 0xFF, keyboard.skates[1].stick);
        EXPECT_EQ(keyboard.releasedLevel, 0) << "the stick rests with no arrow held";
        EXPECT_TRUE(keyboard.shotSeen) << "the shot key shoots";
        std::printf("wind-ups without a shot: %d\n", keyboard.misses);
        EXPECT_GE(keyboard.shooter, 0);
        EXPECT_LT(keyboard.shooter, 20) << "a home skater";
    });
}

} // namespace
