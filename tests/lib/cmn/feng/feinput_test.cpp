/*
 * Drives the engine's input handling with made-up button words and pointer states and checks which
 * messages come out and where the focus goes. Load builds a package in memory, pushes it and
 * connects one controller; Focus picks the current object; Frame sets the held buttons and runs
 * one update. The test objects answer a message by sending the same hash to the game, so the
 * game's log shows what was delivered and in which order. Presses are told from holds by comparing
 * updates, so tests release the buttons with Frame(0) before a new press.
 */
#include "feng_fixture.h"
#include "lib/cmn/feng/feinput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace fngwrite;

// Bits of the button word. FEPressedMessage and FEReleasedMessage take the bit number instead:
// Accept is 16, so its release is FEReleasedMessage(4), and the unnamed bit 32 is number 5.
constexpr std::uint32_t Up = 1, Down = 2, Left = 4, Right = 8, Accept = 16;

// A button-map object at (x, y) answering each of `messages` by sending it to the game.
Object Button(std::uint32_t id, float x, float y, std::vector<std::uint32_t> messages,
              std::uint32_t flags = 0) {
    Object o = SimpleObject(3, id, "b" + std::to_string(id));
    o.flags = 0x10000000 | flags;
    // The position sits at words 7 and 8, counted from 0. Changing the number of words in front of
    // them would move the button.
    o.properties = {255, 255, 255, 255, 0,       0,       0,       Word(x), Word(y),
                    0,   0,   0,   0,   Word(1), Word(1), Word(1), Word(1)};
    // The message's own hash is used as the command's value, so GameHashes() lists exactly which
    // of these messages the object received.
    for (std::uint32_t m : messages)
        o.responses.push_back({m, {{FEC_MessageToGame, m, 0, ""}}});
    return o;
}

// Directions run clockwise from 0 for up: 2 is right, 4 down, 6 left, and the odd numbers are the
// diagonals between them.
std::vector<std::uint32_t> AllDirections() {
    std::vector<std::uint32_t> out;
    for (std::uint32_t d = 0; d < 8; ++d)
        out.push_back(FEDirectionMessage(d));
    return out;
}

class FEInputTest : public FengTest {
protected:
    FEPackage* Load(std::vector<Object> objects, std::vector<Response> own = {}) {
        PackageWriter w;
        w.name = "menu";
        // The count has to be read before the next line moves the objects away.
        w.buttons = std::uint32_t(objects.size());
        w.objects = std::move(objects);
        w.packageResponses = std::move(own);
        game.files["menu.fng"] = w.Build();
        FEPackage* p = engine->PushPackage("menu.fng", 0, 0x1);
        EXPECT_NE(p, nullptr) << FEPackageReader::LastProblem();
        // One controller with no button held, so the first Frame that sets a bit counts as a
        // press.
        engine->controllerCount = 1;
        game.buttons = {0};
        return p;
    }
    // Sets the field directly, so the game's log is not touched by a focus message. Load has to
    // come first, as the object is looked up in the package.
    void Focus(FEPackage* p, std::uint32_t id) { p->currentObject = p->FindObjectById(id); }
    // Holds the buttons for one update of `ticks`.
    void Frame(std::uint32_t buttons, std::int32_t ticks = 20) {
        game.buttons[0] = buttons;
        engine->Update(ticks);
    }
};

TEST_F(FEInputTest, AHeldDirectionRepeatsAfter320ThenEvery120) {
    // FEO_KeepFocus keeps the object current, so the repeats go on reaching it instead of moving
    // the focus.
    FEPackage* p = Load({Button(1, 100, 100, AllDirections(), FEO_KeepFocus)});
    Focus(p, 1);
    std::vector<int> fired;
    for (int t = 0; t <= 700; t += 20) {
        const std::size_t before = game.toGame.size();
        Frame(Right);
        if (game.toGame.size() > before)
            fired.push_back(t);
    }
    // The press fires at once, the first repeat comes at 320, and then 320 + 120 = 440, 560 and
    // 680. The next would be at 800, after the loop ends.
    EXPECT_EQ(fired, (std::vector<int>{0, 320, 440, 560, 680}));
    EXPECT_EQ(game.toGame.back().hash, FEDirectionMessage(2));
    EXPECT_EQ(game.toGame.back().mask, 1u);
    // Released and pressed again: the first wait is the long one again.
    Frame(0);
    fired.clear();
    for (int t = 0; t <= 340; t += 20) {
        const std::size_t before = game.toGame.size();
        Frame(Right);
        if (game.toGame.size() > before)
            fired.push_back(t);
    }
    EXPECT_EQ(fired, (std::vector<int>{0, 320}));
}

TEST_F(FEInputTest, DiagonalsWinOverSingleDirections) {
    FEPackage* p = Load({Button(1, 100, 100, AllDirections(), FEO_KeepFocus)});
    Focus(p, 1);
    // Opposite directions are covered too: with Up and Down held together, up is chosen.
    const struct {
        std::uint32_t buttons;
        std::uint32_t direction;
    } cases[] = {{Up | Left, 7}, {Up | Right, 1}, {Down | Left, 5}, {Down | Right, 3}, {Up, 0},
                 {Left, 6},      {Down, 4},       {Right, 2},       {Up | Down, 0}};
    for (const auto& c : cases) {
        game.toGame.clear();
        Frame(c.buttons);
        EXPECT_EQ(game.GameHashes(), (std::vector<std::uint32_t>{FEDirectionMessage(c.direction)}))
            << c.buttons;
        // Without this release the next case could count as a held direction and wait for the
        // repeat time.
        Frame(0);
    }
}

TEST_F(FEInputTest, FindNearestScoresDistanceAndAngle) {
    const struct {
        float fromX, fromY;
        std::uint32_t direction;
        std::uint32_t wrap;
        std::uint32_t expect; // 0: none
    } cases[] = {
        {100, 100, 2, 0, 2}, // (300, 110) beats the nearer (150, 200) off the line
        {100, 100, 4, 0, 3}, // down: (150, 200)
        {100, 100, 6, 0, 4}, // left: (20, 100)
        {100, 100, 0, 0, 0}, // nothing above
        {600, 100, 2, 0, 0}, // nothing to the right without wrap
        {600, 100, 2, 1, 4}, // wraps onto (20, 100)
        {100, 100, 0, 2, 3}, // up wraps vertically onto (150, 200)
    };
    // Button 5 lies exactly on the line to the right of (100, 100) but carries the 0x4000000 flag,
    // and no case expects it to be found.
    FEPackage* p = Load({Button(1, 0, 0, {}), Button(2, 300, 110, {}), Button(3, 150, 200, {}),
                         Button(4, 20, 100, {}), Button(5, 400, 100, {}, 0x4000000)});
    FEObject* from = p->FindObjectById(1);
    for (const auto& c : cases) {
        from->SetPosition(c.fromX, c.fromY, 0, false);
        FEObject* found = p->buttonMap.FindNearest(from, c.direction, game, c.wrap);
        EXPECT_EQ(found ? found->id : 0u, c.expect) << c.fromX << "," << c.direction;
    }
    // Inside a group the game's matrix places the object.
    FEObject* three = p->FindObjectById(3);
    // The group index picks groupMatrices[1], whose last row adds 500 to x and nothing to y.
    // Button 3 moves from (150, 200) to (650, 200), 50 right of and 100 below the new start.
    three->groupIndex = 1;
    game.groupMatrices[1] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 500, 0, 0, 1};
    from->SetPosition(600, 100, 0, false);
    EXPECT_EQ(p->buttonMap.FindNearest(from, 4, game, 0), three); // now at (650, 200)
}

TEST_F(FEInputTest, DirectionsMoveTheFocusUnlessTheObjectKeepsIt) {
    for (std::uint32_t flags : {0u, std::uint32_t(FEO_KeepFocus)}) {
        SCOPED_TRACE(flags);
        FEPackage* p = Load({Button(1, 100, 100, {FEDirectionMessage(2)}, flags),
                             Button(2, 300, 110, {FEM_FocusGained})});
        Focus(p, 1);
        game.toGame.clear();
        Frame(Right);
        FEObject* expect = p->FindObjectById(flags ? 1 : 2);
        EXPECT_EQ(p->currentObject, expect);
        // The direction message goes out first, even when the focus moves. The new object's
        // FEM_FocusGained follows it.
        std::vector<std::uint32_t> want = {FEDirectionMessage(2)};
        if (!flags)
            want.push_back(FEM_FocusGained);
        EXPECT_EQ(game.GameHashes(), want);
        engine->UnloadPackage(p);
        // Releases Right before the second round, which would otherwise start with the direction
        // already held.
        Frame(0);
    }
}

TEST_F(FEInputTest, AcceptGoesToTheObjectElseThePackage) {
    // The package has responses for the same buttons, but while the focused object answers them
    // they must stay silent.
    FEPackage* p = Load({Button(1, 0, 0, {FEM_AcceptOnObject, FEM_AcceptReleased})},
                        {{FEM_AcceptOnPackage, {{FEC_MessageToGame, FEM_AcceptOnPackage, 0, ""}}},
                         {FEReleasedMessage(4), {{FEC_MessageToGame, 1, 0, ""}}},
                         {FEPressedMessage(5), {{FEC_MessageToGame, 5, 0, ""}}}});
    Focus(p, 1);
    Frame(Accept);
    Frame(Accept); // held: nothing more
    Frame(0);
    EXPECT_EQ(game.GameHashes(),
              (std::vector<std::uint32_t>{FEM_AcceptOnObject, FEM_AcceptReleased}));
    game.toGame.clear();
    p->currentObject = nullptr;
    // With no current object the package answers both presses in one update. Of the two releases
    // just bit 4 has a response, the one that sends 1.
    Frame(Accept | 32);
    Frame(0);
    EXPECT_EQ(game.GameHashes(), (std::vector<std::uint32_t>{FEM_AcceptOnPackage, 5, 1}));
    // Input off, or a package without the controller: nothing.
    game.toGame.clear();
    // Accept goes down while input is off and up after it is on again. Neither edge may send
    // anything.
    engine->inputOn = 0;
    Frame(Accept);
    engine->inputOn = 1;
    Frame(0);
    // Controller 0 has mask bit 0x1, as the repeat test shows, so a package with mask 0x2 does not
    // hear it.
    p->controllerMask = 0x2;
    Frame(Accept);
    EXPECT_TRUE(game.toGame.empty());
}

TEST_F(FEInputTest, PointerClicksInsideAndTakesFocusByHovering) {
    FEPackage* p =
        Load({Button(1, 0, 0, {FEM_AcceptOnObject, FEM_AcceptReleased}),
              Button(2, 50, 0, {FEM_FocusGained}), Button(3, 90, 0, {FEM_FocusGained}, 0x4000000)});
    engine->pointerOn = 1;
    Focus(p, 1);
    FEObject* one = p->FindObjectById(1);
    // The test says which objects lie under the pointer through pointIn; the coordinates are not
    // matched against button positions here.
    game.pointIn = {one};
    game.pointer = {10, 10, 0, 1};
    engine->Update(20);
    game.pointer.buttons = 0;
    engine->Update(20);
    EXPECT_EQ(game.GameHashes(),
              (std::vector<std::uint32_t>{FEM_AcceptOnObject, FEM_AcceptReleased}));
    game.toGame.clear();
    // Button 3 comes first in the list but carries 0x4000000, so the hover must settle on button
    // 2.
    game.pointIn = {p->FindObjectById(3), p->FindObjectById(2)};
    game.pointer.x = 60;
    engine->Update(20);
    EXPECT_EQ(p->currentObject, p->FindObjectById(2));
    EXPECT_EQ(game.GameHashes(), (std::vector<std::uint32_t>{FEM_FocusGained}));
}

} // namespace
