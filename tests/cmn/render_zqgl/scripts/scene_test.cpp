/*
 * Plays small scene scripts, built in memory, through the script entity database and checks what
 * reaches the puck, nets, lights, cameras and actors. Helpers assemble entities from commands with
 * constant channels, the fixture writes them to a script image and starts it on a player, and each
 * tick runs the scenes before the trajectory passes that move the driven records. Expectations
 * therefore read the shared render and camera state after a tick, not right after the play. The
 * other half of the checks is release: when a script ends or is stopped, controllers, marks, doors
 * and side bits must go back.
 */
#include "cmn/render_zqgl/actors/playerslots.h"
#include "cmn/render_zqgl/actors/renderactor.h"
#include "cmn/render_zqgl/lighteffects.h"
#include "cmn/render_zqgl/rensys.h"
#include "cmn/render_zqgl/scenetraj.h"
#include "cmn/render_zqgl/scripts/entities.h"
#include "cmn/replay/cameras/scriptcams.h"
#include "lib/animscript/script_alloc.h"
#include "scriptwrite/scriptwrite.h"
#include "support/arena_doors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <tuple>
#include <vector>

using scriptwrite::CommandSpec;
using scriptwrite::EntitySpec;
using scriptwrite::KeySpec;
using scriptwrite::ScriptSpec;

namespace {

// Stands in the low bits of an actor's kindWord; a skeleton entity of subtype 5 binds to actors
// that carry it.
constexpr int kRoleThree = 3;

// A command of `channels` channels on segment 0 whose keyed channels hold
// constants from frame 0; `extra` follows the base transform.
CommandSpec Constants(int channels, std::vector<std::pair<int, float>> values,
                      std::int16_t length = 4, scriptwrite::Bytes extra = {}) {
    // Channels without a value stay unkeyed with an empty stream. A channel number in `values`
    // must be below `channels`, because it indexes both vectors unchecked.
    CommandSpec c;
    c.channels = std::uint8_t(channels);
    c.length = length;
    c.keyed.assign(channels, false);
    c.streams.assign(channels, {});
    for (auto [channel, value] : values) {
        c.keyed[channel] = true;
        KeySpec k;
        k.type = 1;
        k.value = value;
        c.streams[channel] = {k};
    }
    // The 24 zero bytes are the base transform, so the caller's bytes always start at offset 24 of
    // the command's extra data.
    c.extra = scriptwrite::Bytes(24, 0);
    c.extra.insert(c.extra.end(), extra.begin(), extra.end());
    return c;
}

// Wraps one command in a single track. Tests adjust the returned spec, such as its extra word or
// track window, before adding it to a script.
EntitySpec Entity(std::uint8_t kind, std::uint8_t subtype, CommandSpec command) {
    EntitySpec e;
    e.kind = kind;
    e.subtype = subtype;
    e.tracks.push_back({0, 0, {std::move(command)}});
    return e;
}

// Builds the 16 bytes that follow a skeleton command's base transform: the id at 0, the flags at
// byte 10 and a float duration of one at 12. The rest stays zero. With id 7 and flags 2, the
// segment later reports animation 7 and no root motion.
scriptwrite::Bytes AnimRecord(std::uint32_t id, std::uint8_t flags) {
    scriptwrite::Bytes b(16, 0);
    std::memcpy(b.data(), &id, 4);
    b[10] = flags;
    const float duration = 1.0f;
    std::memcpy(b.data() + 12, &duration, 4);
    return b;
}

// Keeps the pointers in the order they were handed over and owns none of them, so a test can check
// both how often control came back and for which trajectory.
class RecordingHandBack final : public IScriptHandBack {
public:
    void HandBack(CTrajectory* driven) override { handed.push_back(driven); }
    std::vector<CTrajectory*> handed;
};

class Scenes : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed seed makes whatever the scripts draw at random repeat from test to test.
        ANIMSCRIPT_SeedRandom(1);
        RENDER_ResetSceneTrajs();
        CM_ResetScriptCameras();
        ASSERT_TRUE(RENDER_PreInit());
        // The render-system state with the match's puck and nets (the
        // simulation's trajectories in a game, stand-ins here).
        ASSERT_NE(CHRSystemState::Create(), nullptr);
        // The trajectories are put in a known state before the render system is given pointers to
        // them.
        for (CTrajectory* t : {&puckTraj, &netTraj[0], &netTraj[1]})
            t->Reset();
        RENDER_SetPuckTraj(&puckTraj);
        RENDER_SetNetTraj(&netTraj[0], 0);
        RENDER_SetNetTraj(&netTraj[1], 1);
        CRenderActorList* list = RENDER_GetActorList();
        // With every kind cleared, only the two actors set below can match a role, so the binding
        // order is known.
        for (int i = 0; i < list->count; ++i)
            list->actors[i].kindWord = 0;
        list->actors[5].kindWord = kRoleThree;
        list->actors[9].kindWord = 0x10 | kRoleThree; // the side bits are not tested
        db = CZRVScriptEntityDatabase::Create(nullptr);
        ASSERT_NE(db, nullptr);
        actor.Reset();
        // Only skeleton 5 gets a trajectory and a hand-back. The test that also binds skeleton 9
        // plays and stops without a tick.
        db->Skeleton(5)->SetDriven(&actor);
        db->Skeleton(5)->SetHandBack(&handBack);
    }
    void TearDown() override {
        // The database goes first, while the trajectories its players drive still exist; those are
        // then detached before the render system that was given the puck and nets is destroyed.
        CZRVScriptEntityDatabase::Destroy();
        actor.Detach();
        for (CTrajectory* t : {&puckTraj, &netTraj[0], &netTraj[1]})
            t->Detach();
        CHRSystemState::Destroy();
        RENDER_ResetSceneTrajs();
        RENDER_ReleaseActorList();
        CM_ResetScriptCameras();
    }

    // One simulation tick as the frame loop runs it: the scenes, then the
    // key and step passes over every driven record.
    void Tick() {
        // The scenes run first so that the passes after them work on this tick's values. Swapped,
        // every expectation would see the previous tick.
        SCRIPTS_Tick();
        for (int pass = 2; pass <= 3; ++pass) {
            RENDER_TrajectoryPass(pass);
            // The fixture's own actor is known only to its skeleton player, so each pass is run on
            // it by hand.
            TRAJECTORY_RunPass(&actor, pass);
        }
    }

    // The image lives as long as the test: the players use it in place.
    int Play(const std::vector<std::uint8_t>& bytes, int last = 30) {
        // The copy lets callers pass a temporary, and a list leaves earlier images where they are
        // when another is added. Playing the same bytes twice also starts the second run from a
        // fresh copy.
        std::vector<std::uint8_t>& image = images.emplace_back(bytes);
        ANIMSCRIPT_REQUEST request;
        request.script = reinterpret_cast<ANIMSCRIPT_HEADER*>(image.data());
        request.last = last;
        return db->AnimPlayer(0)->Play(request);
    }

    // An object (the puck), a light and an actor of role 3.
    std::vector<std::uint8_t> ThreeThings(std::uint16_t lastFrame = 30) {
        ScriptSpec s;
        s.lastFrame = lastFrame;
        s.entities.push_back(Entity(3, 0, Constants(6, {{0, 100}, {1, 0}, {2, 200}})));
        // Channels 7 to 9 are colour in percent and 10 is the intensity: 50% at 0.5 is written as
        // 0.25, and 25% as 0.125.
        s.entities.push_back(Entity(2, 1, Constants(11, {{7, 50}, {8, 25}, {9, 0}, {10, 0.5f}})));
        EntitySpec skater = Entity(0, 5, Constants(6, {{0, -300}, {2, 40}}, 4, AnimRecord(7, 2)));
        // The entity's extra word, low byte first. Bit 1 makes the actor keep its own side bit.
        skater.extra = {2, 0, 0, 0};
        s.entities.push_back(skater);
        // The scene's own extra word. Bit 0, clear here, is the one that moves a scene outward on
        // the wide rink.
        s.extra = {0, 0, 0, 0};
        return scriptwrite::WriteScript(s);
    }

    std::list<std::vector<std::uint8_t>> images;
    CZRVScriptEntityDatabase* db = nullptr;
    CTrajectory actor;
    CTrajectory puckTraj;
    CTrajectory netTraj[2];
    RecordingHandBack handBack;
};

} // namespace

TEST_F(Scenes, AScenMovesAnObjectALightAndAnActorThroughTheTick) {
    auto image = ThreeThings();
    // Play returns the last frame here, so 30 also shows that the whole script was accepted.
    ASSERT_EQ(Play(image), 30);
    EXPECT_TRUE(SCRIPTS_SceneActive());
    EXPECT_TRUE(db->Object(0)->Playing());
    EXPECT_TRUE(db->Light(1)->Playing());
    EXPECT_TRUE(db->Skeleton(5)->Playing());
    Tick();

    // The puck's owner holds the moved trajectory: the scene has no copy.
    const CTrajectory* puck = RENDER_GetPuckTraj();
    // Compares addresses, not values: the scene has to write into the registered trajectory
    // itself.
    ASSERT_EQ(puck, &puckTraj);
    EXPECT_FLOAT_EQ(puck->p.x, 100);
    EXPECT_FLOAT_EQ(puck->p.z, 200);
    // Scene start placed the owner's nets at their ends, net 0 turned round.
    EXPECT_FLOAT_EQ(netTraj[0].p.z, 4176);
    // A half turn about y makes the first diagonal element -1.
    EXPECT_FLOAT_EQ(netTraj[0].output.m[0][0], -1);
    EXPECT_FLOAT_EQ(netTraj[1].p.z, -4176);

    const CSceneColourRecord* light = RENDER_GetGroupTrajA(1);
    EXPECT_EQ(light->scripted, 1);
    EXPECT_FLOAT_EQ(light->colour.x, 0.25f);
    EXPECT_FLOAT_EQ(light->colour.y, 0.125f);
    EXPECT_FLOAT_EQ(light->colour.z, 0.0f);

    EXPECT_FLOAT_EQ(actor.p.x, -300);
    EXPECT_FLOAT_EQ(actor.p.z, 40);
    auto* segment = static_cast<CControlSegmentAnimPlayer*>(db->Skeleton(5)->ControlSegment());
    EXPECT_EQ(segment->AnimationId(), 7u);
    EXPECT_TRUE(segment->NoRootMotion());
    EXPECT_EQ(db->Skeleton(5)->ExtraWord(), 2u);
    EXPECT_EQ(CM_ScriptedActor(0), 5);

    // A constant holds: the next ticks keep the places.
    Tick();
    // Frames 1 and 2 are still inside the command's length of 4, so the places are held by a
    // running command and not left over from an ended one.
    Tick();
    EXPECT_FLOAT_EQ(RENDER_GetPuckTraj()->p.z, 200);
    EXPECT_FLOAT_EQ(actor.p.x, -300);
}

// Plain multiplying by 2 would turn 50%, 25% and 0% into 1, 0.5 and 0. Expecting 1 in all three
// channels shows that intensity above one also lifts the weaker channels toward white.
TEST_F(Scenes, IntensityScalesTheWrittenColourTowardWhite) {
    ScriptSpec s;
    s.entities.push_back(Entity(2, 0, Constants(11, {{7, 50}, {8, 25}, {9, 0}, {10, 2}})));
    s.extra = {0, 0, 0, 0};
    auto image = scriptwrite::WriteScript(s);
    ASSERT_GT(Play(image), 0);
    Tick();
    const CSceneColourRecord* light = RENDER_GetGroupTrajA(0);
    EXPECT_FLOAT_EQ(light->colour.x, 1);
    EXPECT_FLOAT_EQ(light->colour.y, 1);
    EXPECT_FLOAT_EQ(light->colour.z, 1);
}

TEST_F(Scenes, AMirroredSceneTurnsAlongTheRink) {
    // Mode 3 stands for a scene mirrored along the rink: z changes sign, x stays. The hook belongs
    // to this test's database, which TearDown destroys.
    db->SetPlacementHook([](ANIMSCRIPT_HEADER*, float*, std::uint32_t& mode, std::uint32_t,
                            CAnimScriptEntityPlayer**) { mode = 3; });
    ScriptSpec s;
    // Heading 90 degrees about y; mirrored along the rink it becomes 90 too
    // (pi - h), while a heading of 0 becomes 180.
    s.entities.push_back(Entity(3, 0, Constants(6, {{0, 100}, {2, 200}, {4, 0}})));
    s.extra = {0, 0, 0, 0};
    auto image = scriptwrite::WriteScript(s);
    ASSERT_GT(Play(image), 0);
    Tick();
    const CTrajectory* puck = RENDER_GetPuckTraj();
    EXPECT_FLOAT_EQ(puck->p.x, 100);
    EXPECT_FLOAT_EQ(puck->p.z, -200);
    CFMatrix4 m;
    puck->q.ToMatrix(m);
    // A bare reflection along z would flip only this element. Both diagonals at -1 mean a real
    // half turn, which is what a quaternion can hold.
    EXPECT_NEAR(m.m[2][2], -1, 1e-5); // facing turned round
    EXPECT_NEAR(m.m[0][0], -1, 1e-5);
}

TEST_F(Scenes, TheStopHandsControlBack) {
    RecordingArenaDoors doors;
    // Occupies a player slot before the scene starts, so that the -1 expected at the end shows the
    // stop freeing it.
    RENDER_AttachToActor(3, 12, "head");
    auto image = ThreeThings(6);
    ASSERT_EQ(Play(image, 6), 6);
    Tick();
    ASSERT_EQ(RENDER_GetGroupTrajA(1)->scripted, 1);
    // The limit of 10 ticks turns a script that never ends into a failed check below instead of a
    // hang. The other tests that wait for an end do the same.
    for (int i = 0; i < 10 && db->AnimPlayer(0)->Script(); ++i)
        Tick();
    EXPECT_EQ(db->AnimPlayer(0)->Script(), nullptr);
    EXPECT_FALSE(SCRIPTS_SceneActive());
    EXPECT_FALSE(db->Skeleton(5)->Playing());
    // Three entities were playing, but only the skeleton has a hand-back, and it must be called
    // exactly once.
    ASSERT_EQ(handBack.handed.size(), 1u);
    EXPECT_EQ(handBack.handed[0], &actor);
    // Every driven record is let go: the controllers no longer hold them.
    EXPECT_EQ(actor.controller, nullptr);
    EXPECT_EQ(RENDER_GetPuckTraj()->controller, nullptr);
    // The light goes back to its mount.
    EXPECT_EQ(RENDER_GetGroupTrajA(1)->controller, RENDER_GetGroupTrajB(1));
    EXPECT_EQ(RENDER_GetGroupTrajA(1)->scripted, 0);
    // The six doors close at once, the slots are free, the marks cleared.
    ASSERT_EQ(doors.swings.size(), 6u);
    for (int d = 0; d < 6; ++d)
        EXPECT_EQ(doors.swings[d], (RecordingArenaDoors::Swing{d, 0, 0}));
    EXPECT_EQ(RENDER_GetPlayerSlot(3)->actor, -1);
    EXPECT_EQ(CM_ScriptedActorCount(), 0);
}

TEST_F(Scenes, EntitiesComeFromThePoolByKindAndSubtype) {
    // Two role-3 skeletons bind actors 5 and 9 in actor order; a third finds none.
    ScriptSpec s;
    // No channel is keyed in these commands, because only the choice of entity player is checked
    // and nothing is ticked.
    for (int i = 0; i < 3; ++i)
        s.entities.push_back(Entity(0, 5, Constants(6, {}, 4, AnimRecord(1, 0))));
    // Net by its end: z = 0 with mode 0 takes net object 2.
    s.entities.push_back(Entity(3, 1, Constants(6, {})));
    s.entities.push_back(Entity(2, 5, Constants(11, {}))); // no light 5
    s.entities.push_back(Entity(9, 0, Constants(6, {})));  // no kind 9
    s.extra = {0, 0, 0, 0};
    auto image = scriptwrite::WriteScript(s);
    ASSERT_GT(Play(image), 0);
    CZRVAnimScriptPlayer* p = db->AnimPlayer(0);
    EXPECT_EQ(p->EntityPlayer(0), db->Skeleton(5));
    EXPECT_EQ(p->EntityPlayer(1), db->Skeleton(9));
    // An entity without a match leaves a null player at its own index, so those after it are not
    // shifted.
    EXPECT_EQ(p->EntityPlayer(2), nullptr);
    EXPECT_EQ(p->EntityPlayer(3), db->Object(2));
    EXPECT_EQ(p->EntityPlayer(4), nullptr);
    EXPECT_EQ(p->EntityPlayer(5), nullptr);
    p->Stop();

    // Mirroring swaps the rink's ends, so the same net entity at z = 0 now takes object 1 instead
    // of object 2.
    db->SetPlacementHook([](ANIMSCRIPT_HEADER*, float*, std::uint32_t& mode, std::uint32_t,
                            CAnimScriptEntityPlayer**) { mode = 3; });
    ASSERT_GT(Play(image), 0);
    EXPECT_EQ(p->EntityPlayer(3), db->Object(1));
    p->Stop();
}

TEST_F(Scenes, ACommandTooShortForItsAnimationRecordEndsTheEntity) {
    ScriptSpec s;
    // Eight bytes follow the base transform where an animation record needs 16. The keyed x of 10
    // must not reach the actor, so the length has to be checked before anything is applied.
    s.entities.push_back(Entity(0, 5, Constants(6, {{0, 10}}, 4, scriptwrite::Bytes(8, 0))));
    s.extra = {0, 0, 0, 0};
    auto image = scriptwrite::WriteScript(s);
    ASSERT_GT(Play(image), 0);
    Tick();
    EXPECT_FALSE(db->Skeleton(5)->Playing());
    EXPECT_FLOAT_EQ(actor.p.x, 0); // never moved
}

TEST_F(Scenes, AnEndedLightIsWrittenWithoutItsBaseThenLetGo) {
    CSceneColourRecord* record = RENDER_GetGroupTrajA(0);
    // The base is added to the script's colour: 50% at intensity 1 gives 0.5, plus 0.1 makes 0.6,
    // while the unkeyed green shows the bare 0.1.
    record->baseColour = {0.1f, 0.1f, 0.1f, 1};
    ScriptSpec s;
    s.lastFrame = 20;
    s.entities.push_back(Entity(2, 0, Constants(11, {{7, 50}, {10, 1}}, 2)));
    s.extra = {0, 0, 0, 0};
    ASSERT_GT(Play(scriptwrite::WriteScript(s), 20), 0);
    Tick();
    EXPECT_FLOAT_EQ(record->colour.x, 0.6f); // the base added while the command runs
    EXPECT_FLOAT_EQ(record->colour.y, 0.1f);
    // These two ticks run frames 1 and 2, the last ones the command of length 2 covers, so the
    // base is still included and the controller still set.
    Tick();
    Tick();
    EXPECT_FLOAT_EQ(record->colour.x, 0.6f);
    EXPECT_NE(record->controller, nullptr);
    Tick(); // frame 3 (length + 1) ends the command
    // The final write leaves the base out, 0.5 instead of 0.6, and green drops to 0.
    EXPECT_FLOAT_EQ(record->colour.x, 0.5f);
    EXPECT_FLOAT_EQ(record->colour.y, 0.0f);
    // Released at the step, the light is back on its mount.
    EXPECT_EQ(record->controller, RENDER_GetGroupTrajB(0));
    EXPECT_EQ(record->scripted, 0);
}

TEST_F(Scenes, CamerasTakeTheirSlotByTheRequestsExtraWord) {
    // Follows the base transform as a little-endian word, so these bytes read back as 0x1234.
    const scriptwrite::Bytes setting = {0x34, 0x12, 0, 0};
    ScriptSpec s;
    EntitySpec camera = Entity(1, 0, Constants(12, {{0, 10}}, 8, setting));
    // The track covers frames 2 to 12 only, so the first tick has to run on to frame 2 before the
    // camera has anything to show.
    camera.tracks[0].first = 2;
    camera.tracks[0].last = 12;
    s.entities.push_back(camera);
    s.extra = {0, 0, 0, 0};
    auto bytes = scriptwrite::WriteScript(s);
    ASSERT_GT(Play(bytes), 0);
    EXPECT_EQ(db->AnimPlayer(0)->EntityPlayer(0), db->Camera(0));
    EXPECT_TRUE(CM_IsSlot0Scripted());
    Tick(); // frames 0-2: the window starts at the track's first frame
    EXPECT_EQ(db->AnimPlayer(0)->Frame(), 3);
    EXPECT_EQ(CM_GetScriptRecord(0)->setting, 0x1234u);
    // The slot must be released here, before the same script is started on the second player.
    db->AnimPlayer(0)->Stop();
    EXPECT_FALSE(CM_IsSlot0Scripted());

    // Built by hand because the fixture's Play uses player 0 and leaves the request's extra word
    // alone. The extra of 2 selects camera 1 on player 1.
    std::vector<std::uint8_t>& image = images.emplace_back(bytes);
    ANIMSCRIPT_REQUEST request;
    request.script = reinterpret_cast<ANIMSCRIPT_HEADER*>(image.data());
    request.last = 30;
    request.extra = 2;
    ASSERT_GT(db->AnimPlayer(1)->Play(request), 0);
    EXPECT_EQ(db->AnimPlayer(1)->EntityPlayer(0), db->Camera(1));
    EXPECT_EQ(CM_GetScriptedCamera(), 2);
    db->AnimPlayer(1)->Stop();
}

TEST_F(Scenes, OnTheWideRinkFlaggedScenesMoveOutward) {
    RENDER_RinkSetup().wide = 1;
    // The flagged scenes move 360 away from the centre on their own side: 100 becomes 460 and -100
    // becomes -460. Without the flag, 100 stays.
    for (auto [flags, x, placed] : std::vector<std::tuple<std::uint8_t, float, float>>{
             {1, 100, 460}, {1, -100, -460}, {0, 100, 100}}) {
        ScriptSpec s;
        // The keyed x is 0, so the puck's place comes from the scene's origin alone.
        s.origin[0] = x;
        s.entities.push_back(Entity(3, 0, Constants(6, {{0, 0}})));
        s.extra = {flags, 0, 0, 0};
        ASSERT_GT(Play(scriptwrite::WriteScript(s)), 0);
        Tick();
        EXPECT_FLOAT_EQ(RENDER_GetPuckTraj()->p.x, placed) << x;
        db->AnimPlayer(0)->Stop();
    }
    // The rink setup is shared state outside the fixture, so it is put back for the tests that
    // follow.
    RENDER_RinkSetup().wide = 0;
}

TEST_F(Scenes, AScriptedActorTakesItsSideBitAndGetsItBackAtTheStop) {
    // With extra word 0 the bit is set during the scene and cleared after it, and two refreshes
    // are counted. With 2 the bit never changes and no refresh is counted.
    for (auto [extra, during, refreshes] : std::vector<std::tuple<std::uint8_t, int, int>>{
             {0, 1, 2}, {2, 0, 0}}) { // extra word bit 1 keeps the actor's own bit
        // Each case expects its own refresh count, so the state is reset before the second one
        // starts.
        RENDER_ResetSceneTrajs();
        RENDER_GetActorList()->actors[5].flags = 0;
        ScriptSpec s;
        s.lastFrame = 6;
        EntitySpec skater = Entity(0, 5, Constants(6, {{0, 1}}, 3, AnimRecord(1, 0)));
        skater.extra = {extra, 0, 0, 0};
        s.entities.push_back(skater);
        s.extra = {0, 0, 0, 0};
        ASSERT_EQ(Play(scriptwrite::WriteScript(s), 6), 6);
        Tick();
        EXPECT_EQ(RENDER_GetActorList()->actors[5].flags & 1, during) << int(extra);
        for (int i = 0; i < 10 && db->AnimPlayer(0)->Script(); ++i)
            Tick();
        EXPECT_EQ(RENDER_GetActorList()->actors[5].flags & 1, 0) << int(extra);
        EXPECT_EQ(RENDER_RefreshCount(5), refreshes) << int(extra);
    }
}

// A light effect moves and aims the scene's scriptable light: the light
// follows the record while the script holds it, as a glow for subtype 1 and
// a lens flare otherwise, and hides once the script lets go.
TEST_F(Scenes, ALightEffectMovesAndAimsAScriptableLight) {
    // The pairs are the entity's subtype and the light's mode, which run opposite ways: subtype 1
    // gives mode 0 with an omni, subtype 0 gives mode 1 without one.
    for (auto [subtype, mode] : std::vector<std::pair<std::uint8_t, int>>{{1, 0}, {0, 1}}) {
        ScriptSpec s;
        s.lastFrame = 6;
        // At (100, 300, -2000) looking at the ice below it; colour percent,
        // intensity, scalar A (the range), B and the angle in degrees.
        s.entities.push_back(Entity(4, subtype,
                                    Constants(14,
                                              {{0, 100},
                                               {1, 300},
                                               {2, -2000},
                                               {3, 100},
                                               {4, 0},
                                               {5, -2000},
                                               {7, 50},
                                               {8, 25},
                                               {9, 100},
                                               {10, 1},
                                               {11, 400},
                                               {13, 90}},
                                              3)));
        s.extra = {0, 0, 0, 0};
        ASSERT_EQ(Play(scriptwrite::WriteScript(s), 6), 6);
        // Starting the script is not enough to show the light: the record is held only once a tick
        // has run.
        CRenderObjScriptableLight light(0);
        light.Update();
        EXPECT_FALSE(light.visible) << "no script holds the record yet";
        Tick();
        // The record's mode is the reverse of the light's, so it equals the subtype: 1 for the
        // glow, 0 for the flare.
        EXPECT_EQ(RENDER_GetOfficialTraj(0)->mode, 1 - mode);
        light.Update();
        ASSERT_TRUE(light.visible);
        EXPECT_EQ(light.mode, mode);
        EXPECT_EQ(light.omni != nullptr, mode == 0);
        EXPECT_NEAR(light.position.x, 100, 1e-3);
        EXPECT_NEAR(light.position.y, 300, 1e-3);
        EXPECT_NEAR(light.position.z, -2000, 1e-3);
        // The target (100, 0, -2000) less the position (100, 300, -2000) is (0, -300, 0), which
        // normalises to straight down.
        EXPECT_NEAR(light.direction.x, 0, 1e-5);
        EXPECT_NEAR(light.direction.y, -1, 1e-5) << "aimed down at its target";
        EXPECT_NEAR(light.direction.z, 0, 1e-5);
        // Stored blue first and cut, not rounded: 100% is 255, 25% is 63.75 and becomes 63, 50% is
        // 127.5 and becomes 127.
        const std::uint8_t bgra[4] = {255, 63, 127, 255};
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(light.colour[c], bgra[c]) << c;
        EXPECT_FLOAT_EQ(light.range, 400);
        // The script gives 90 degrees in channel 13; the light holds radians.
        EXPECT_NEAR(light.angle, 3.14159265f / 2, 1e-5);
        EXPECT_FLOAT_EQ(light.intensity, 1);
        for (int i = 0; i < 10 && db->AnimPlayer(0)->Script(); ++i)
            Tick();
        // The light looks at the record only when updated, so it needs one more call after the
        // script has ended before it hides.
        light.Update();
        EXPECT_FALSE(light.visible) << "let go at the scene's end";
    }
}
