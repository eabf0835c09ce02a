/*
 * Plays small scripts on a recording player and compares what it recorded with expected lists.
 * Each test builds a spec, has it written to bytes, points the request at those bytes and steps
 * the player with Update, one frame at a time when the window starts at 0. The recorded steps,
 * events and created entity players then show which frames ran, which values the channels took and
 * which track was started. The bytes must stay in place for as long as a player uses the script.
 */
#include "lib/animscript/script_player.h"

#include "script_fixture.h"
#include "support/recording_script_players.h"

#include "bytewrite/bytewrite.h"

#include <array>
#include <set>

using namespace animscript;
using scriptwrite::KeySpec;

namespace {

class ScriptPlayerTest : public ScriptFixture {
protected:
    // Plays `spec` (kept alive in `image`) with the request's defaults
    // overridden by the caller.
    int Play(const scriptwrite::ScriptSpec& spec, ANIMSCRIPT_REQUEST request = {}) {
        // This replaces the bytes of the previous script, so the player must be idle or stopped by
        // then. The track test calls Stop before each new Play for this reason.
        image = scriptwrite::WriteScript(spec);
        request.script = AsScript(image.data());
        return player.Play(request);
    }
    // Updates until the player is idle; the results in order.
    std::vector<int> RunOut() {
        std::vector<int> results;
        // The limit of 200 turns a script that never ends into a failed comparison instead of a
        // test that hangs.
        while (player.Script() != nullptr && results.size() < 200)
            results.push_back(player.Update());
        return results;
    }

    // Declared before the player, so it is destroyed after it: a test may end while the player
    // still points into these bytes.
    scriptwrite::Bytes image;
    RecordingPlayer player;
};

// The command lasts 40 frames and the script ends at 30, so each frame from 0 to 30 has a step
// whatever the window is. The window decides only the results and which steps are silent.
TEST_F(ScriptPlayerTest, PlayWindowSetsStepsAndSilence) {
    struct Case {
        int first, last;
        int played;
        std::vector<int> results;
    };
    std::vector<int> countdown;
    for (int r = 10; r >= 0; --r)
        countdown.push_back(r);
    std::vector<int> everyFrame;
    for (int r = 30; r >= 0; --r)
        everyFrame.push_back(r);
    // Play returns the window's length, and Update counts down from it to 0. For 10..20 that is
    // 10, then eleven results from 10 to 0. For the defaults Play returns -1, and a single Update
    // returning 0 finds the player idle.
    const Case cases[] = {
        {10, 20, 10, countdown},
        {0, -1, -1, {0}}, // the request's defaults: the whole script at once, silently
        {0, 30, 30, everyFrame},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << ".." << c.last);
        // One player serves all the cases, so its record is emptied here; otherwise the steps of
        // earlier cases would add to the 31 expected.
        player.steps.clear();
        player.frames = 0;
        ANIMSCRIPT_REQUEST request;
        request.first = c.first;
        request.last = c.last;
        EXPECT_EQ(Play(Script({Entity({{Command(0, 40)}})}, 30), request), c.played);
        EXPECT_EQ(RunOut(), c.results);
        ASSERT_EQ(player.steps.size(), 31u); // frames 0..30
        // For 10..20 the frames 0 to 9 and 21 to 30 must be silent and the eleven between them
        // not. With last at -1 each frame lies past the window, so all 31 are silent.
        for (const StepRecord& s : player.steps)
            EXPECT_EQ(s.silent, s.frame < c.first || s.frame > c.last) << s.frame;
        EXPECT_EQ(player.EntityCount(), 0);
        EXPECT_EQ(player.Update(), 0);
    }
}

TEST_F(ScriptPlayerTest, DelayHoldsTheSegmentAndTheNextCommandStartsInTheSameStep) {
    ANIMSCRIPT_REQUEST request;
    request.last = 30;
    Play(Script({Entity({{Command(0, 5, 3), Command(1, 2)}})}), request);
    // Fourteen updates play frames 0 to 13, one more than the last expected step at frame 12, so
    // the entity player has finished by the final check.
    for (int k = 0; k < 14; ++k)
        player.Update();
    std::vector<std::array<int, 3>> seen;
    for (const StepRecord& s : player.steps)
        seen.push_back({s.frame, s.segment, s.segmentFrame});
    // A command of length n is stepped with segment frames 0 to n + 1. The delay of 3 puts the
    // first step at frame 3, length 5 ends at segment frame 6 on frame 9, and the second command
    // begins on that same frame and runs to segment frame 3 on frame 12.
    const std::vector<std::array<int, 3>> expected = {
        {3, 0, 0}, {4, 0, 1},  {5, 0, 2},  {6, 0, 3},
        {7, 0, 4}, {8, 0, 5},  {9, 0, 6}, // frame 6 ends it
        {9, 1, 0}, {10, 1, 1}, {11, 1, 2}, {12, 1, 3},
    };
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(player.created[0]->Playing());
}

TEST_F(ScriptPlayerTest, ChannelsFollowConstantsAndCurves) {
    ANIMSCRIPT_REQUEST request;
    request.last = 30;
    // x^3 from frame 10 for 4 frames, after a constant 7 from frame 0.
    Play(Script({Entity(
             {{Command(0, 20, 0, {KeySpec{0, 1, 7.0f}, KeySpec{10, 2, 0, {1, 0, 0, 0}, 4}})}})}),
         request);
    for (int k = 0; k < 17; ++k)
        player.Update();
    std::vector<std::pair<float, float>> seen;
    for (const StepRecord& s : player.steps)
        seen.push_back({s.value, s.delta});
    // Frames 0 to 9 hold the constant. At frame 10 the cubic is already at x = 1, so the value is
    // 1 and the delta 1 - 7 = -6. At x = 4, on frame 13, it reaches 64 with delta 64 - 27 = 37,
    // and frames 14 to 16 hold 64 with no delta: 17 steps for 17 updates.
    std::vector<std::pair<float, float>> expected(10, {7.0f, 0.0f});
    expected.insert(expected.end(),
                    {{1, -6}, {8, 7}, {27, 19}, {64, 37}, {64, 0}, {64, 0}, {64, 0}});
    EXPECT_EQ(seen, expected);
    CAnimScriptCurveChannel* c = player.created[0]->TransformSegment(0).Channel(0);
    EXPECT_FALSE(c->CurveRuns());
    EXPECT_FALSE(c->ConstantReceived()); // only on the key's own frame
    // AddDelta only adds while no value source of the channel's own holds.
    c->AddDelta(2);
    EXPECT_EQ(c->Delta(), 0.0f);
    // Channel 1 has no keys, so nothing of its own holds its value and the added delta is kept.
    CAnimScriptCurveChannel* unkeyed = player.created[0]->TransformSegment(0).Channel(1);
    unkeyed->AddDelta(2);
    EXPECT_EQ(unkeyed->Delta(), 2.0f);
}

TEST_F(ScriptPlayerTest, EntitiesTakeTheirTrackFromTheRequestTheirDefaultOrChance) {
    struct Case {
        const char* name;
        std::uint8_t fromRequest;
        int requestTrack;
        bool random;
        std::uint8_t defaultTrack;
        int started; // -9: not started
    };
    // A request track of -1 means none and falls back to the entity's default. A track out of
    // range, such as 5 of three, does not fall back: the entity is not started.
    const Case cases[] = {
        {"request track over chance", 1, 2, true, 0, 2},
        {"request track without chance", 1, 2, false, 0, 2},
        {"default when the request is ignored", 0, 2, false, 1, 1},
        {"default when the request has none", 1, -1, false, 1, 1},
        {"request track out of range", 1, 5, true, 0, -9},
        {"default out of range", 0, -1, false, 3, -9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto entity = Entity({{Command(0, 2)}, {Command(1, 2)}, {Command(2, 2)}});
        entity.trackFromRequest = c.fromRequest;
        entity.defaultTrack = c.defaultTrack;
        player.created.clear();
        player.SetRandomTrack(c.random);
        ANIMSCRIPT_REQUEST request;
        request.track = c.requestTrack;
        Play(Script({entity}), request);
        // An entity player is created even where no track can be started; it is then missing from
        // EntityPlayer(0), though still in the created list.
        ASSERT_EQ(player.created.size(), 1u);
        EXPECT_EQ(player.created[0]->startedTrack, c.started);
        EXPECT_EQ(player.EntityPlayer(0) != nullptr, c.started != -9);
        player.Stop();
    }
    // By chance: a track of the entity, drawn from the engine's generator.
    player.SetRandomTrack(true);
    // SetUp seeds the generator with 1, so the 20 draws are the same in each run. The set must
    // hold each of the three tracks at least once and nothing else.
    std::set<int> chosen;
    for (int k = 0; k < 20; ++k) {
        player.created.clear();
        Play(Script({Entity({{Command(0, 2)}, {Command(1, 2)}, {Command(2, 2)}})}));
        chosen.insert(player.created[0]->startedTrack);
        player.Stop();
    }
    EXPECT_EQ(chosen, (std::set<int>{0, 1, 2}));
}

TEST_F(ScriptPlayerTest, SkipsCommandsItCannotRunAndFiresEvents) {
    auto wrongChannels = Command(0, 2);
    wrongChannels.channels = 5;
    auto shortExtra = Command(0, 2);
    shortExtra.extra = {1, 2, 3, 4};
    auto withEvents = Command(1, 4);
    withEvents.events = {{1, 1, 2, -3}, {3, 4, 5, 6}};
    // Six floats of four bytes make the 24 bytes of a full base transform. Bytes 0 to 3 hold the
    // first float in little-endian order, and byte 1 keeps its zero.
    withEvents.extra.assign(24, 0);
    withEvents.extra[0] = 0x00;
    withEvents.extra[2] = 0x80;
    withEvents.extra[3] = 0x3F; // 1.0f
    ANIMSCRIPT_REQUEST request;
    request.last = 30;
    Play(Script({Entity({{Command(7, 2), wrongChannels, Command(0, 0), shortExtra, withEvents}})}),
         request);
    // The last command needs six steps, so eight updates suffice only if the four skipped commands
    // use up at most two frames between them.
    for (int k = 0; k < 8; ++k)
        player.Update();
    std::vector<std::pair<int, int>> seen;
    for (const StepRecord& s : player.steps)
        seen.push_back({s.segment, s.segmentFrame});
    EXPECT_EQ(seen,
              (std::vector<std::pair<int, int>>{{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}}));
    EXPECT_EQ(player.events, (std::vector<std::string>{"1:1,2,-3", "3:4,5,6"}));
    EXPECT_EQ(player.created[0]->TransformSegment(1).BaseTransform()[0], 1.0f);
}

TEST_F(ScriptPlayerTest, RefusesWhatItCannotPlay) {
    // This player is made for one entity and the script has two. The script is refused as a whole:
    // nothing is created, not even for the first entity.
    RecordingPlayer small(1);
    image =
        scriptwrite::WriteScript(Script({Entity({{Command(0, 2)}}), Entity({{Command(0, 2)}})}));
    ANIMSCRIPT_REQUEST request;
    request.script = AsScript(image.data());
    request.last = 30;
    EXPECT_EQ(small.Play(request), 0);
    EXPECT_EQ(small.Script(), nullptr);
    EXPECT_TRUE(small.created.empty());
    request.script = nullptr;
    EXPECT_EQ(player.Play(request), 0);
    // A script that does not hold together within its own size.
    auto bad = scriptwrite::WriteScript(Script({Entity({{Command(0, 2)}})}));
    // Zeroes the word right after the script head, which the refusal message names as the entity
    // size.
    bytewrite::Put32(bad, kScriptHead, 0);
    request.script = AsScript(bad.data());
    EXPECT_EQ(player.Play(request), 0);
    EXPECT_NE(Printed().find("CAnimScriptPlayer::Play - script refused: bad entity size"),
              std::string::npos);
    // An entity player busy with another script is left out.
    image = scriptwrite::WriteScript(Script({Entity({{Command(0, 9)}})}));
    request.script = AsScript(image.data());
    ASSERT_EQ(player.Play(request), 30);
    CAnimScriptEntityPlayer* busy = player.EntityPlayer(0);
    RecordingPlayer other;
    auto second = scriptwrite::WriteScript(Script({Entity({{Command(0, 9)}})}));
    CAnimScriptEntityPlayer* players[1] = {busy};
    ANIMSCRIPT_REQUEST shared;
    shared.script = AsScript(second.data());
    shared.players = players;
    // The result -1 is what a request with the default window returns, not the 0 of a refusal. The
    // script is accepted, its entity stays without a player, and none is created in place of the
    // busy one.
    EXPECT_EQ(other.Play(shared), -1);
    EXPECT_EQ(other.EntityPlayer(0), nullptr);
    EXPECT_TRUE(other.created.empty());
}

TEST_F(ScriptPlayerTest, HoldsAReferenceToAnOnDemandScriptWhilePlaying) {
    scriptwrite::BankSpec spec;
    spec.kind = 1;
    spec.animCategories = {{Script({})}};
    auto bankImage = scriptwrite::WriteBank(spec);
    CAnimBankData bank(bankImage.data(), bankImage.size());
    auto scriptImage = scriptwrite::WriteScript(Script({Entity({{Command(0, 3)}})}, 5), true);
    bank.SetCallbacks(
        [&](const char*) {
            return ANIMSCRIPT_IMAGE{scriptImage.data(), scriptImage.size()};
        },
        nullptr);
    ANIMSCRIPT_REQUEST request;
    request.script = bank.AnimScript(0, 0);
    request.last = 5;
    ASSERT_EQ(player.Play(request), 5);
    // One reference belongs to the caller through AnimScript, the other to the player while it
    // plays.
    EXPECT_EQ(bank.RefCount(0, 0), 2);
    // The player is a fixture member and outlives the local bank, so it has to finish and give up
    // its reference before this test returns.
    RunOut();
    EXPECT_EQ(bank.RefCount(0, 0), 1);
    EXPECT_EQ(player.steps.size(), 5u); // segment frames 0..4
    // With the player's reference gone the caller's is the last, so this release leaves the script
    // unloaded.
    EXPECT_TRUE(bank.Release(request.script, true));
    EXPECT_TRUE(static_cast<CMultiAnimBankData*>(bank.DataManager())->IsUnloaded(0));
}

} // namespace
