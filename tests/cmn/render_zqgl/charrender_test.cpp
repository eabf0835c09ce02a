// The character render system's pieces on the null device: the player
// objects over the generated player archive (slots, passes, jersey numbers,
// render states), the level-of-detail managers (keys, sorting, the on-play
// and off-play rules, capacities), the officials' file manager, and the
// per-frame visibility of the shadow and glass-reflection groups.
#include "animwrite/animwrite.h"
#include "character_fixture.h"
#include "cmn/ai/events/cues.h"
#include "cmn/render_zqgl/actors/renderactor.h"
#include "cmn/render_zqgl/actorsfile.h"
#include "cmn/render_zqgl/charlod.h"
#include "cmn/render_zqgl/charrender.h"
#include "cmn/render_zqgl/chrfileman.h"
#include "cmn/render_zqgl/hrinterface.h"
#include "cmn/render_zqgl/matchview.h"
#include "cmn/render_zqgl/playerlight.h"
#include "cmn/render_zqgl/playerobj.h"
#include "cmn/render_zqgl/skeleton/zrvskel.h"
#include "cmn/render_zqgl/tuning.h"
#include "lib/anim/body_parts.h"
#include "lib/anim/player_part.h"
#include "lib/anim/skeleton.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/cmn/render_zqgl/viewport.h"
#include "lib/platform/math/random.h"
#include "lib/platform/threads/timesource.h"
#include "lib/zqgl/device.h"
#include "lib/zqgl/tar.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Null, a part that is no model and a model without a fast model all give "", so the tables below
// write "" for an empty slot. IsModel must be asked before the static_cast, which checks nothing
// itself.
std::string NameOf(CRenderObj* part) {
    auto* m =
        part != nullptr && part->IsModel() ? static_cast<CRenderObjFastModel*>(part) : nullptr;
    return m != nullptr && m->fastModel != nullptr ? m->fastModel->GetName() : "";
}

// The pointers are copied out first, so the caller may unlink the parts from the group while still
// holding the result.
std::vector<CRenderObj*> Children(const CRenderObjGroup& g) {
    std::vector<CRenderObj*> out;
    for (CRenderObj* c = g.first; c != nullptr; c = c->next)
        out.push_back(c);
    return out;
}

// Each test sets its actors' words, then calls Build, which makes the parts from the models that
// SetUp loaded. An actor's words changed after Build do not reach the parts by themselves; the
// handedness test calls ApplyHandedness for that.
class PlayerParts : public CharacterFixture {
protected:
    void SetUp() override {
        CharacterFixture::SetUp();
        ASSERT_TRUE(RENDER_PreInit());
        // The archive has to be on the file system before AddFiles and Load look for it.
        WriteFile("gamedata/players.viv", PlayersArchive());
        files.AddFiles();
        files.Load();
    }
    // The reverse of the building order: the parts point at the file manager's fast models, so
    // they go before ReleaseModels, and the actor list goes only after both.
    void TearDown() override {
        objects.Release();
        files.ReleaseModels();
        RENDER_ReleaseActorList();
        CharacterFixture::TearDown();
    }
    // Both words are overwritten, so a second call replaces the earlier flags rather than adding
    // to them. In flags, bit 0 chooses the "stickr" models over the "stickl" ones and bit 1 gives
    // the visor.
    static CRenderActor* Actor(int handle, std::uint32_t flags = 0, bool goalie = false) {
        CRenderActor* a = RENDER_GetActorList()->Get(handle);
        a->kindWord = goalie ? 1u : 0u;
        a->secondWord = flags;
        return a;
    }
    // The hands test calls this twice with no Release between, the second time to fill slots that
    // the first had to leave empty.
    void Build() {
        ASSERT_TRUE(objects.Create(40, 0));
        objects.Build(&files);
    }
    PlayerFileManager files;
    PlayerObjects objects;
};

TEST_F(PlayerParts, SlotsFollowHandednessVisorAndKind) {
    Actor(0);
    Actor(1, 1 | 2); // left-handed, with a visor
    Actor(18, 1, true);
    Build();
    // Rows are read as player, slot, expected model. Player 0 has no flags, so slot 9 holds
    // "stickl0_2" and slot 6, the visor's, is empty; player 1 has 1 | 2 and fills both
    // differently. The goalie's stick is in slot 10, which leaves his slot 9 empty. Player 10 is
    // given no words at all and still gets a skater's body in slot 33.
    const struct {
        int player, slot;
        const char* model;
    } cases[] = {{0, 0, "player0"},   {0, 2, "player2"},    {0, 9, "stickl0_2"},
                 {0, 6, ""},          {0, 28, "pglovel"},   {0, 7, "pglovel"},
                 {1, 9, "stickr0_2"}, {1, 6, "visor0_2"},   {1, 36, "playerR"},
                 {18, 0, "goalie0"},  {18, 3, "ghelm0_1"},  {18, 7, "gblockr"},
                 {18, 10, "gstickr"}, {18, 15, "gtrapl_0"}, {18, 9, ""},
                 {18, 33, "goalieS"}, {10, 33, "playerS"}};
    for (const auto& c : cases)
        EXPECT_EQ(NameOf(objects.Get(c.player)->full[c.slot]), c.model)
            << c.player << " slot " << c.slot;
    // This compares pointers, not names: the goalie has one helmet object standing in both slots,
    // so a change made through one slot shows in the other.
    EXPECT_EQ(objects.Get(18)->full[3], objects.Get(18)->full[4]);
    EXPECT_EQ(objects.Get(0)->full[kSlotShadow]->GetKind(), ShadowObject::kTypeNumber);
    EXPECT_EQ(objects.Get(0)->full[kSlotReflection]->GetKind(), ReflectionObject::kTypeNumber);
    // Bench figures by player number.
    EXPECT_EQ(NameOf(objects.Get(7)->bench), "playerBench1");
    // Handedness changed after the build: slot 9 follows.
    Actor(0, 1);
    // Only the named player is brought up to date, and without a rebuild: his slot 9 goes from
    // "stickl0_2" to "stickr0_2".
    objects.ApplyHandedness(0);
    EXPECT_EQ(NameOf(objects.Get(0)->full[9]), "stickr0_2");
}

// A hand skeleton as the content's: the root, the thumb and the fingers with
// their tips.
std::vector<std::uint8_t> HandSkeleton(const char* side) {
    animwrite::SkeletonSpec spec;
    spec.name = std::string(side) + "hand";
    for (const char* bone : {"root", "Thumb", "ThumbTip", "Fingers", "FingersTip"}) {
        animwrite::BoneSpec b;
        b.name = spec.bones.empty() ? bone : std::string(side) + bone;
        // The parent is worked out from how many bones are already in the list. The root, at size
        // 0, gets -1; the thumb, at 1, gets 0; its tip, at 2, gets 1; the fingers, at 3, get 0
        // again; their tip, at 4, gets 3. An even size thus means a tip hanging from the bone just
        // before it, which holds only while the names stay in this order.
        b.parent = spec.bones.empty()           ? -1
                   : spec.bones.size() % 2 == 0 ? int(spec.bones.size()) - 1
                                                : 0;
        spec.bones.push_back(b);
    }
    return animwrite::WriteSkeleton(spec);
}

// The bare hands are skins over the hand skeletons, posed by the hand
// figures riding on the player (their grips asked first); without those
// skeletons the slots stay empty. Gloves are drawn until a fight drops
// them, then the hands.
TEST_F(PlayerParts, BareHandsAreSkinsOverTheHandSkeletons) {
    // The first Build runs before any hand skeleton exists, to show that the missing skeletons
    // leave null slots and do not make the build fail.
    Actor(0);
    Build();
    EXPECT_EQ(objects.Get(0)->full[kSlotHandLeft], nullptr);
    EXPECT_EQ(objects.Get(0)->full[kSlotHandRight], nullptr);

    WriteFile("gamedata/lhandsk.o", HandSkeleton("l"));
    WriteFile("gamedata/rhandsk.o", HandSkeleton("r"));
    // The skeletons and the hand figures must both be there before the second Build, since the
    // hand skins are made during it. The count of 40 given to the hand figures matches the 40
    // players that Build creates.
    ASSERT_TRUE(InitBodyPartSkeletons(nullptr, "gamedata/lhandsk.o", "gamedata/rhandsk.o", false));
    CTimeSource clock;
    InitBodyAnimParts(40, &clock, &clock);
    Build();
    PlayerObject* o = objects.Get(0);
    CSkeleton* const hands[2] = {BODYPART_GetLeftHandSkeleton(), BODYPART_GetRightHandSkeleton()};
    // The loop relies on the right hand's slot following directly after the left's, and on hands[]
    // having the same order. The skins stand in full but not yet in drawn, which is what keeps
    // them out of sight while the gloves are on.
    for (int k = 0; k < 2; ++k) {
        auto* skin = dynamic_cast<RenderSkin*>(o->full[kSlotHandLeft + k]);
        ASSERT_NE(skin, nullptr) << k;
        EXPECT_EQ(NameOf(skin), k == 0 ? "lefthand" : "righthand");
        EXPECT_EQ(skin->skin, hands[k]);
        EXPECT_EQ(skin->instance, 0);
        EXPECT_TRUE(skin->poseMode3);
        EXPECT_EQ(o->drawn[kSlotHandLeft + k], nullptr);
    }
    // For state 2 the list receives the player's own group, so the names are read from o->group
    // and not from the list. The list is a local, so it is emptied before it goes out of scope;
    // otherwise the group would stay linked to a list that is gone.
    auto pass2 = [&] {
        CRenderObjGroup list;
        o->renderState = 2;
        objects.CollectDrawn(0, &list);
        std::vector<std::string> names;
        for (CRenderObj* c : Children(o->group))
            names.push_back(NameOf(c));
        while (list.first != nullptr)
            list.Remove(list.first);
        return names;
    };
    const std::vector<std::string> gloved = pass2();
    EXPECT_EQ(std::count(gloved.begin(), gloved.end(), "pglovel"), 1);
    EXPECT_EQ(std::count(gloved.begin(), gloved.end(), "lefthand"), 0);
    // The queue is cleared before the post so that RENDER_TakeCues sees this one cue, and again
    // afterwards so that nothing is left for another test. The fight is remembered outside the
    // queue: the pass below still draws bare hands after the second clear.
    CUE_Clear();
    CUE_Post(CueFightRender{0, 1});
    RENDER_TakeCues(CUE_Current());
    CUE_Clear();
    const std::vector<std::string> bare = pass2();
    // The remembered fight is dropped as soon as the names are copied, so later tests start with
    // gloves on again. Doing this before the second pass2 call would bring the gloves back into
    // it.
    RENDER_ResetMatchView();
    EXPECT_EQ(std::count(bare.begin(), bare.end(), "pglovel"), 0);
    EXPECT_EQ(std::count(bare.begin(), bare.end(), "pglover"), 0);
    EXPECT_EQ(std::count(bare.begin(), bare.end(), "lefthand"), 1);
    EXPECT_EQ(std::count(bare.begin(), bare.end(), "righthand"), 1);
    // The skins hold pointers to the hand skeletons, so they must go before those are released.
    // TearDown releases the objects once more, which therefore has to be harmless on an already
    // released set.
    objects.Release();
    BODYPART_ReleaseAnimParts();
    BODYPART_ReleaseSkeletons();
}

TEST_F(PlayerParts, PassesListTheirPartsInOrderAndStatesChooseWhatIsDrawn) {
    Actor(0, 2); // a visor
    Build();
    PlayerObject* o = objects.Get(0);
    // CollectPass fills the player's own group from the slot table it is given. The comparison
    // below is of the whole list, so the order counts as well: body, stick, helmet, visor.
    o->CollectPass(1, o->drawn);
    std::vector<std::string> names;
    for (CRenderObj* c : Children(o->group))
        names.push_back(NameOf(c));
    EXPECT_EQ(names, (std::vector<std::string>{"player1", "stickl0_2", "phelm_1", "visor0_2"}));
    EXPECT_EQ(o->GetPassNode(4), nullptr);
    // The group still holds the four parts of pass 1 here. A count of 0 shows that collecting
    // starts by emptying the group, even for a pass that lists nothing.
    o->CollectPass(7, o->drawn);
    EXPECT_EQ(o->group.childCount, 0);

    CRenderObjGroup list;
    // These are render states, not pass numbers: state 7 draws two parts although pass 7 lists
    // none. In states 7 and 8 the parts are linked into the list directly, and states 3 and 6 both
    // give the bench figure. State -1 adds nothing.
    const struct {
        int state;
        std::vector<std::string> drawn;
    } cases[] = {{8, {"phelm_1", "visor0_2"}},
                 {7, {"phelm_1", "visor0_2"}},
                 {3, {"playerBench0"}},
                 {6, {"playerBench0"}},
                 {-1, {}}};
    for (const auto& c : cases) {
        o->renderState = c.state;
        objects.CollectDrawn(0, &list);
        std::vector<std::string> got;
        for (CRenderObj* child : Children(list))
            got.push_back(NameOf(child));
        EXPECT_EQ(got, c.drawn) << c.state;
        // Each case must start from an empty list, or the parts of the one before would be counted
        // with its own.
        while (list.first != nullptr)
            list.Remove(list.first);
    }
    // State 2 draws the detailed pass through the lit group.
    o->renderState = 2;
    // Unlike the states above, this one links a single node, the player's group, and the parts
    // hang below it. The group is unlinked again at the end because the list dies with the test.
    objects.CollectDrawn(0, &list);
    ASSERT_EQ(list.first, &o->group);
    EXPECT_EQ(NameOf(o->group.first), "player2");
    list.Remove(list.first);
}

TEST_F(PlayerParts, JerseyNumbersBindTheirDigitsAndGeometry) {
    Build();
    // Digit textures of distinct colours, as a uniform file holds them.
    WriteFile("gamedata/digits.fsh", charwrite::ColourTextures({{"NMA0", 0xFF000000u},
                                                                {"NMA7", 0xFF000070u},
                                                                {"NMA1", 0xFF000010u},
                                                                {"ARM7", 0xFF000071u},
                                                                {"ARM0", 0xFF000001u}},
                                                               8));
    CTextureFile* uniform = new CTextureFile("gamedata/digits.fsh", 0);
    ASSERT_NE(uniform->GetArchive(), nullptr);
    uniform->CreateTextures(false);
    // Textures are compared by the shape behind the bound TAR, as a pointer, so equal results mean
    // the very same picture in the uniform file. A slot the model lacks, or one with nothing
    // bound, gives null. The part must be a model, since the cast is unchecked.
    auto boundShape = [](CRenderObj* part, const char* slot) -> const SHAPE* {
        auto* m = static_cast<CRenderObjFastModel*>(part);
        int count = 0;
        ZQGL::TAR* const* tars = nullptr;
        m->FindTextureSlot(slot, &count, &tars);
        return count > 0 && tars[0] != nullptr ? tars[0]->GetShape() : nullptr;
    };
    // Byte 2 of a named item's record is its visible flag. An item the model does not have also
    // counts as not shown, so a true result proves both that it exists and that it is on.
    auto shown = [](CRenderObj* part, const char* name) {
        const std::uint8_t* record = static_cast<CRenderObjFastModel*>(part)->FindNamedItem(name);
        return record != nullptr && record[2] != 0;
    };
    CRenderObj** t = objects.Get(0)->full;
    // A one-digit number binds the same digit to both texture slots and shows the single panel
    // "NumbersDGT1", with "NumbersDGT2a" off. It is checked on the bodies of all three detail
    // levels, in slots 0 to 2.
    PLAYEROBJ_SetJerseyNumber(t, uniform, 7);
    for (int slot : {0, 1, 2}) {
        EXPECT_EQ(boundShape(t[slot], "NMA0"), uniform->FindTexture("NMA7")->GetShape()) << slot;
        EXPECT_EQ(boundShape(t[slot], "NMA1"), uniform->FindTexture("NMA7")->GetShape()) << slot;
        EXPECT_TRUE(shown(t[slot], "NumbersDGT1"));
        EXPECT_FALSE(shown(t[slot], "NumbersDGT2a"));
    }
    // The textures keep their own names.
    EXPECT_NE(uniform->FindTexture("NMA7"), nullptr);
    // With two digits the slots part: for 70, "NMA0" takes the tens, 7, and "NMA1" the units, 0.
    // The panels swap too, the single one going off and the two-digit one coming on, which shows
    // that a new number undoes the old one's choice.
    PLAYEROBJ_SetJerseyNumber(t, uniform, 70);
    EXPECT_EQ(boundShape(t[2], "NMA0"), uniform->FindTexture("NMA7")->GetShape());
    EXPECT_EQ(boundShape(t[2], "NMA1"), uniform->FindTexture("NMA0")->GetShape());
    EXPECT_FALSE(shown(t[2], "NumbersDGT1"));
    EXPECT_TRUE(shown(t[2], "NumbersDGT2b"));
    delete uniform;
}

// A skeleton client that answers one pose for every figure: bone b moved
// to (b * 10 + shift, 0, 0), its skin matrix transposed as animation's are.
class FixedPose : public ISkeletonClient {
public:
    // The figure's number is ignored, and every type but 0 gets null, so a part that asked for
    // another kind of pose would not receive these matrices.
    CFMatrix4* GetPose(int, int type, int) override { return type == 0 ? pose : nullptr; }
    int GetPartProperty(int, int) override { return 0; }
    void SetPartProperty(int, int, int) override {}
    // All 64 entries are rewritten, so this has to be called before the first draw reads the pose.
    // The offset goes into m[0][3], the transposed place: with a shift of 500, bone 3 holds 530
    // there.
    void Shift(float shift) {
        for (int b = 0; b < 64; ++b) {
            pose[b] = g_IdentityMatrix;
            pose[b].m[0][3] = At(b, shift);
        }
    }
    static float At(int bone, float shift) { return float(bone) * 10 + shift; }
    CFMatrix4 pose[64];
};

// The skeleton is given a pointer to client, which is a member of the fixture and so is still
// there when TearDown releases the skeleton.
class PosedPlayer : public PlayerParts {
protected:
    void SetUp() override {
        PlayerParts::SetUp();
        WriteFile("gamedata/skel.o", animwrite::WriteSkeleton(animwrite::PlayerSkeleton()));
        ASSERT_TRUE(InitZRVSkeletons(nullptr));
        // The skeleton object exists only once InitZRVSkeletons has succeeded, so the pose client
        // can be set no earlier.
        SKELETON_Get()->SetCallbacks(&client);
    }
    void TearDown() override {
        // The skins and the skeleton go while their heap is there.
        objects.Release();
        SKELETON_Release();
        PlayerParts::TearDown();
    }
    FixedPose client;
};

TEST_F(PosedPlayer, RigidPartsRideTheirBonesAndSkinsTakeTheDisplayPose) {
    Actor(0);
    Build();
    PlayerObject* o = objects.Get(0);
    CSkeleton* skeleton = SKELETON_Get();
    CRenderObjGroup list;
    // The second round uses the same objects with every bone moved by 500. It would fail if the
    // parts kept the pose of their first collection and did not take it anew each time.
    for (const float shift : {0.0f, 500.0f}) {
        client.Shift(shift);
        o->renderState = 2;
        objects.CollectDrawn(0, &list);
        // The transforms checked below are set during CollectDrawn, so the group can be unlinked
        // at once, leaving the list empty for the next round.
        list.Remove(&o->group);
        const struct {
            int slot;
            const char* bone;
        } cases[] = {{9, "stick_rot"}, {28, "lHand"}, {29, "rHand"}, {4, "head"}, {5, "head"}};
        for (const auto& c : cases) {
            const int b = skeleton->FindBone(c.bone);
            ASSERT_GE(b, 0);
            const auto* part = static_cast<CRenderObjFastModel*>(o->full[c.slot]);
            ASSERT_NE(part, nullptr) << c.slot;
            // The pose carries its offset in m[0][3], while a rigid part wants it in m[3][0], so
            // the matrix has to be transposed on the way. The zero expected in m[0][3] rules out a
            // part that merely copied the pose.
            EXPECT_EQ(part->transform.m[3][0], FixedPose::At(b, shift)) << c.slot << " " << shift;
            EXPECT_EQ(part->transform.m[0][3], 0.0f) << c.slot << " " << shift;
        }
        // The bodies' bone blocks take the pose as they draw.
        auto* body = static_cast<RenderSkin*>(o->full[2]);
        // Nothing is really drawn in this test, so the pose update that belongs to drawing is
        // called by hand.
        body->UpdatePose();
        const auto* torso =
            static_cast<const CFMatrix4*>(body->FindPartSymbol("BoneMatrices.Torso"));
        const auto* panel =
            static_cast<const CFMatrix4*>(body->FindPartSymbol("BoneMatrices.NumbersDGT1"));
        ASSERT_NE(torso, nullptr);
        ASSERT_NE(panel, nullptr);
        // Both blocks are indexed by the skeleton's own bone numbers: entry neck of the torso
        // block holds the neck, and entry 1 of the number panel's block holds bone 1. In contrast
        // to the rigid parts above, the offset stays in m[0][3].
        const int neck = skeleton->FindBone("neck");
        // The blocks keep the skin matrices as they come.
        EXPECT_EQ(torso[neck].m[0][3], FixedPose::At(neck, shift)) << shift;
        EXPECT_EQ(panel[1].m[0][3], FixedPose::At(1, shift)) << shift;
    }
}

// --- level of detail ------------------------------------------------------

class RuleProbe : public OnPlayPlayerLODManager {
public:
    using LODManager::OffPlayRule;
    using LODManager::OnPlayRule;
};

// Only handle 5 is forced, so the rule table chooses between forced and ordinary rows by the
// handle alone.
class FixedQuery : public ILODActorQuery {
public:
    bool Installed() const override { return true; }
    int Query(int handle, int) override { return handle == 5 ? 1 : 0; }
};

TEST(LevelOfDetail, KindZeroSortsCloseKeysByHandleAndCulledRecordsLast) {
    CRenderActor actors[4];
    LODRecord records[4];
    const struct {
        int handle;
        float key;
    } rows[] = {{3, 0.5f}, {9, 0.5005f}, {1, kLODKeyNotVisible}, {2, kLODKeyOutside}};
    OnPlayPlayerLODManager m;
    // The manager keeps pointers to the records, and the records point at the actors, so both
    // arrays are declared to outlast the sorting. The metric is simply the row number, which makes
    // the second expected order easy to read off.
    for (int i = 0; i < 4; ++i) {
        actors[i].handle = rows[i].handle;
        records[i].actor = &actors[i];
        records[i].key = rows[i].key;
        records[i].metric = float(i);
        m.Add(&records[i]);
    }
    m.Sort(0);
    // Handles 9 and 3 have keys only 0.0005 apart. After them come the culled ones, the record
    // outside the view ahead of the one that is not visible.
    const int order0[4] = {9, 3, 2, 1};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(m.Get(i)->Handle(), order0[i]) << i;
    // Sorting by metric takes no notice of culling: the rows' metrics 3, 2, 1, 0 put handles 2 and
    // 1 in front although both have culled keys.
    m.Sort(3); // metric descending
    const int order3[4] = {2, 1, 9, 3};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(m.Get(i)->Handle(), order3[i]) << i;
}

TEST(LevelOfDetail, TheRulesGiveStatesByMetricDetailAndActorFlags) {
    // The thresholds are shared by the whole program, so they are put back to their defaults
    // before the table takes its numbers from them.
    LOD_Thresholds() = LODThresholds{};
    const float on = LOD_Thresholds().on, off1 = LOD_Thresholds().off1,
                off2 = LOD_Thresholds().off2;
    FixedQuery query;
    // Metrics are given as multiples of the thresholds. At detail 0 the on-play threshold doubles,
    // so 1.5 times it falls short and gives 0, while 2.5 times it passes and gives 1. The off-play
    // row with off2 * 1.1 at detail 0 must miss twice off2 yet pass twice off1, so it holds only
    // while off1 is below 0.55 of off2.
    const struct {
        bool onPlay;
        int detail, handle, state;
        float metric;
        std::uint8_t second, pairs, shown, attach;
        int expected;
        std::uint8_t drawn;
    } cases[] = {
        {true, 255, 1, 0, on * 1.5f, 1, 0, 1, 1, 1, 1},    // larger than the threshold
        {true, 0, 1, 0, on * 1.5f, 1, 0, 1, 1, 0, 1},      // detail 0 doubles it
        {true, 0, 1, 0, on * 2.5f, 1, 0, 1, 1, 1, 1},      //
        {true, 255, 5, 0, 0, 1, 0, 1, 1, 6, 1},            // forced
        {true, 255, 5, 0, 0, 0, 0, 1, 1, 8, 1},            // forced, second flag clear
        {true, 255, 1, 0, 0, 1, 1, 1, 1, 1, 1},            // a draw pair: plain
        {true, 255, 1, -1, 0, 0, 0, 1, 1, 7, 1},           // culled, second flag clear
        {true, 255, 1, -1, 0, 1, 0, 1, 1, -1, 0},          // culled
        {false, 255, 1, 0, 0, 1, 3, 1, 1, 2, 1},           // draw pairs
        {false, 255, 1, 0, 0, 1, 0, 0, 1, 2, 1},           // not shown
        {false, 255, 1, 0, off2 * 1.1f, 1, 0, 1, 1, 2, 1}, //
        {false, 0, 1, 0, off2 * 1.1f, 1, 0, 1, 1, 1, 1},   // doubled: only past the first
        {false, 255, 1, 0, off1 * 1.1f, 1, 0, 1, 1, 1, 1}, //
        {false, 255, 1, 0, 0, 1, 0, 1, 0, 1, 1},           // attachment mode 0
        {false, 255, 1, 0, 0, 1, 0, 1, 1, 0, 1},           //
    };
    // This installs a pointer to a local object for the whole program; it has to be taken out
    // again before the test ends.
    LOD_SetActorQuery(&query);
    for (const auto& c : cases) {
        CRenderActor a;
        a.handle = c.handle;
        a.effectSlotRequest = c.second;
        a.drawFlags = c.pairs;
        a.flags = std::uint8_t(c.shown << 1);
        a.attachMode = c.attach & 3;
        // The flag starts as the opposite of what the row expects, so the check below passes only
        // if the rule itself writes it.
        a.flag0 = std::uint8_t(1 - c.drawn);
        LODRecord r;
        r.actor = &a;
        r.state = c.state;
        r.metric = c.metric;
        RuleProbe m;
        m.detail = c.detail;
        m.Add(&r);
        // The manager is new for each row and holds just one record, so no row is affected by the
        // one before.
        c.onPlay ? m.OnPlayRule() : m.OffPlayRule();
        EXPECT_EQ(r.state, c.expected) << c.onPlay << " " << c.metric << " " << c.detail;
        EXPECT_EQ(a.flag0, c.drawn) << c.onPlay << " " << c.metric;
        // State 7 turns a culled record back into a drawn one, so the rule must also replace its
        // culled key, or the record would go on being sorted among the culled.
        if (c.expected == 7) {
            EXPECT_EQ(r.key, kLODKeyHelmet);
        }
    }
    // Passing null does not leave the getter without an answer: it still returns a query, one that
    // says it is not installed.
    LOD_SetActorQuery(nullptr);
    EXPECT_FALSE(LOD_GetActorQuery().Installed());
    EXPECT_FLOAT_EQ(LOD_DetailFactor(0), 2.0f);
    EXPECT_FLOAT_EQ(LOD_DetailFactor(255), 1.0f);
}

TEST(LevelOfDetail, ManagersHoldTheirCapacityAndPartitionCulledRecordsFromTheEnd) {
    ActorOnPlayLODManager actors;
    LODRecord records[8];
    // Add returns the index the record was given. When the manager is full it returns -1, and the
    // count stays at 7.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(actors.Add(&records[i]), i);
    EXPECT_EQ(actors.Add(&records[7]), -1);
    EXPECT_EQ(actors.GetCount(), 7);
    const int capacities[5] = {
        OnPlayPlayerLODManager().GetCapacity(), OffPlayerPlayerLODManager().GetCapacity(),
        VisibilityManager().GetCapacity(), ActorOnPlayLODManager().GetCapacity(),
        ActorOffPlayLODManager().GetCapacity()};
    EXPECT_EQ(std::vector<int>(capacities, capacities + 5), (std::vector<int>{43, 45, 18, 7, 7}));

    // Without a view every visible record is outside; not-visible ones say so.
    class Hidden : public PlayerLODRecord {
    public:
        bool IsVisible() const override { return false; }
    };
    LODRecord a, c;
    Hidden b;
    VisibilityManager m;
    m.Add(&a);
    m.Add(&b);
    m.Add(&c);
    // All three records are culled, so the order comes out reversed: a, added first, stands last.
    // For b the visibility answer goes before the view test, so it is marked not visible and not
    // outside.
    m.FrustumPartition(nullptr);
    EXPECT_EQ(m.Get(0), &c);
    EXPECT_EQ(m.Get(1), &b);
    EXPECT_EQ(m.Get(2), &a);
    EXPECT_EQ(b.state, kLODNotVisible);
    EXPECT_EQ(b.key, kLODKeyNotVisible);
    EXPECT_EQ(a.state, kLODOutside);
    EXPECT_EQ(a.key, kLODKeyOutside);
}

// Figures over the player skeleton whose every bone stands at the figure's
// own point, and a camera at the origin looking down -z.
class FiguresInView : public CharacterFixture {
protected:
    // This answers only type 1 poses, with the offset in row 3, for parts 0 to 63. There is one
    // pose array for all figures, rewritten at every call, so a returned pointer holds a figure's
    // pose only until the next figure is asked for.
    class PointPose : public ISkeletonClient {
    public:
        CFMatrix4* GetPose(int part, int type, int) override {
            if (type != 1 || part < 0 || part >= 64)
                return nullptr;
            for (CFMatrix4& m : pose) {
                m = g_IdentityMatrix;
                m.m[3][0] = at[part].x, m.m[3][1] = at[part].y, m.m[3][2] = at[part].z;
            }
            return pose;
        }
        int GetPartProperty(int, int) override { return 0; }
        void SetPartProperty(int, int, int) override {}
        CFVector4 at[64] = {};
        CFMatrix4 pose[64];
    };
    void SetUp() override {
        CharacterFixture::SetUp();
        ASSERT_TRUE(RENDER_PreInit());
        CHRInterface::Create();
        // The camera test looks the "upback" bone up by name, so it is added to the description
        // before the file is written and the skeleton loaded from it.
        animwrite::SkeletonSpec skeleton = animwrite::PlayerSkeleton();
        animwrite::BoneSpec upback;
        upback.name = "upback";
        upback.parent = 0;
        skeleton.bones.push_back(upback);
        WriteFile("gamedata/skel.o", animwrite::WriteSkeleton(skeleton));
        ASSERT_TRUE(InitZRVSkeletons(nullptr));
        ASSERT_TRUE(PLAYERANIM_CreateParts(SKELETON_Get(), kPlayerPartCount));
        // The figures' own answers give way to fixed points after the
        // array installed itself.
        SKELETON_Get()->SetCallbacks(&client);
        // An actor finds its figure through its handle, so each gets its own index; then
        // client.at[h] is the point where actor h stands.
        for (int h = 0; h < RENDER_ACTORS; ++h)
            RENDER_GetActorList()->Get(h)->handle = h;
        view = std::make_unique<CRenderViewPort>(0, 0, 800, 600, 25, 24000, &camera);
        view->Begin();
        view->End();
    }
    // The view goes first because it points at the camera, and the player parts go before the
    // skeleton they were made over. One test releases the parts itself, so that release may come a
    // second time here.
    void TearDown() override {
        view.reset();
        PLAYERANIM_ReleaseParts();
        SKELETON_Release();
        CHRInterface::Destroy();
        RENDER_ReleaseActorList();
        CharacterFixture::TearDown();
    }
    static void SetMode(int figure, int mode) {
        PLAYERANIM_GetParts()->GetPlayer(figure)->SetMode(mode);
    }
    PointPose client;
    CRenderCamera camera;
    std::unique_ptr<CRenderViewPort> view;
};

TEST_F(FiguresInView, ActorSlotsAndPropsShowWhileTheirFiguresDo) {
    SetMode(42, 2);
    SetMode(40, 2);
    SetMode(44, 0);
    SetMode(52, 1);
    // An actor slot i is figure 40 + i, and a prop i is figure 47 + i: slot 2 reads figure 42 and
    // prop 5 reads figure 52. The answer is the figure's mode itself, not just 0 or 1. Slot -1 and
    // prop 18, one past the last figure 64, answer 0.
    const struct {
        int (*query)(int);
        int i, value;
    } cases[] = {
        {CHRInterface::GetActorVisibility, 2, 2}, {CHRInterface::GetActorVisibility, 0, 2},
        {CHRInterface::GetActorVisibility, 4, 0}, {CHRInterface::GetActorVisibility, -1, 0},
        {CHRInterface::GetPropVisibility, 5, 1},  {CHRInterface::GetPropVisibility, 6, 0},
        {CHRInterface::GetPropVisibility, 18, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(c.query(c.i), c.value) << c.i;

    // Slots 0 and 1 in view are shown by state 6; the hidden figure's slot
    // is not visible whatever the view.
    ActorOnPlayLODManager manager;
    ActorLODRecord slots[3];
    const int handles[3] = {42, 40, 44};
    // All three stand at the same point, 2000 in front of the camera and well between the near and
    // far planes, so only the figures' modes can make their states differ.
    for (int i = 0; i < 3; ++i) {
        slots[i].slotHandle = handles[i];
        slots[i].actor = RENDER_GetActorList()->Get(handles[i]);
        slots[i].centre = {0, 0, -2000, 1};
        manager.Add(&slots[i]);
    }
    manager.Classify(view.get());
    EXPECT_EQ(slots[0].state, 6);
    EXPECT_EQ(slots[1].state, 6);
    EXPECT_EQ(slots[2].state, kLODNotVisible);

    // Without figures nothing is hidden: the third record is in view.
    PLAYERANIM_ReleaseParts();
    EXPECT_EQ(CHRInterface::GetActorVisibility(4), 1);
    // The same record was marked not visible above, so this also shows that classifying again
    // clears an earlier culled state.
    manager.Classify(view.get());
    EXPECT_EQ(slots[2].state, 0);
}

TEST_F(FiguresInView, ACharacterTheCameraStandsInCountsAsOutsideUnlessPlayIsLive) {
    // The camera may come within the near plane plus a third of the radius
    // of the "upback" bone; the centre alone is well inside the view.
    const float reach = view->GetNear() + 288.0f / 3.0f;
    // With the near plane at 25 the reach is 25 + 96 = 121. Figure 0 stands at 116 and is too
    // close; figure 1, at 126, is not. Figure 2, at (3, 4, -111), is about 111.1 away and too
    // close again. Its x and y are there for the bone read at the end.
    client.at[0] = {0, 0, -(reach - 5), 1};
    client.at[1] = {0, 0, -(reach + 5), 1};
    client.at[2] = {3, 4, -(reach - 10), 1};
    OffPlayerPlayerLODManager manager;
    PlayerLODRecord records[3];
    for (int i = 0; i < 3; ++i) {
        records[i].actor = RENDER_GetActorList()->Get(i);
        records[i].centre = {0, 0, -2000, 1};
        manager.Add(&records[i]);
    }
    // Both rounds use the same records, so the live one also proves that a record culled before
    // comes back. All centres are equal, so record 0 must then get the same key as record 1.
    for (const std::uint8_t live : {0, 1}) {
        CHRInterface::Get()->livePlay = live;
        manager.ComputeKeys(view.get());
        const std::int32_t near = live ? 0 : kLODOutside;
        EXPECT_EQ(records[0].state, near) << int(live);
        EXPECT_EQ(records[1].state, 0) << int(live);
        EXPECT_EQ(records[2].state, near) << int(live);
        EXPECT_EQ(records[0].key, live ? records[1].key : kLODKeyOutside);
    }
    // The bone read itself: the figure's point, w 1; a bone the skeleton
    // lacks reads nothing.
    CFVector4 at{9, 9, 9, 9};
    const int upback = SKELETON_Get()->FindBone("upback");
    // The vector starts as all nines so that each component written can be told apart. The bone
    // count is the first index past the last bone; that read fails and leaves the 3 from the
    // earlier read in place.
    ASSERT_TRUE(RENDER_GetActorList()->Get(2)->GetBonePosition(&at, upback));
    EXPECT_EQ(at.x, 3.0f);
    EXPECT_EQ(at.y, 4.0f);
    EXPECT_EQ(at.w, 1.0f);
    EXPECT_FALSE(
        RENDER_GetActorList()->Get(2)->GetBonePosition(&at, SKELETON_Get()->GetBoneCount()));
    EXPECT_EQ(at.x, 3.0f);
}

TEST_F(FiguresInView, CrowdFiguresAreFoundByKindAndDrawnOutsidePlayWhileShown) {
    const struct {
        int figure;
        float u, v;
    } cells[] = {{47, 0, 0}, {52, 5.0f / 6, 0}, {53, 0, 1.0f / 3}, {64, 5.0f / 6, 2.0f / 3}};
    // The texture has six cells across and three down, filled row by row from figure 47. Figure 53
    // is number 6, so it starts the second row at (0, 1/3); figure 64 is number 17 = 2 * 6 + 5,
    // the last cell.
    for (const auto& c : cells) {
        float u = -1, v = -1;
        CROWD_FigureCell(c.figure, &u, &v);
        EXPECT_FLOAT_EQ(u, c.u) << c.figure;
        EXPECT_FLOAT_EQ(v, c.v) << c.figure;
    }

    const struct {
        int figure;
        std::uint32_t kind;
        int mode;
    } figures[] = {{50, 6, 1}, {52, 7, 0}, {53, 6, 2}, {55, 2, 1}};
    // The kind is in the low four bits, and 2 << 4 is put above it so that a search comparing the
    // whole word would find nobody. Kinds 6 and 7 are crowd figures. Figure 55 is shown but has
    // kind 2, so it must be passed over.
    for (const auto& f : figures) {
        RENDER_GetActorList()->Get(f.figure)->kindWord = f.kind | 2u << 4;
        SetMode(f.figure, f.mode);
        client.at[f.figure] = {0, 0, -2000, 1};
    }
    WriteFile("gamedata/NIScrowd.o", charwrite::BuildCrowdFigure());
    CharacterRenderSystem system;
    system.crowd = new NISCrowdFileManager;
    ASSERT_EQ(system.crowd->Load(), 1);
    // Finding comes first, since the skins are built for the figures found and stand at the same
    // indices.
    system.FindCrowdFigures();
    system.BuildCrowdFigures();
    // The found figures are packed from the front in rising order, whether shown or not: 52 is
    // listed although its mode is 0. Unused records hold -1, down to the last one at index 17.
    const int found[4] = {50, 52, 53, -1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(system.crowdFigures[i].figure, found[i]) << i;
        EXPECT_EQ(system.crowdSkins[i] != nullptr, found[i] >= 0) << i;
    }
    EXPECT_EQ(system.crowdFigures[17].figure, -1);
    for (CrowdFigureRecord& f : system.crowdFigures)
        system.crowdVisibility.Add(&f);

    // Outside play the shown figures in view join the characters; a hidden
    // one does not.
    system.initialised = 1;
    // Update culls against the current viewport, so it must be set before the call. It is
    // program-wide while the view belongs to this fixture, so it is cleared straight afterwards.
    CRender::SetCurrentViewPort(view.get(), false);
    system.Update();
    CRender::SetCurrentViewPort(nullptr, false);
    EXPECT_EQ(system.crowdFigures[0].state, 0);
    EXPECT_EQ(system.crowdFigures[1].state, kLODNotVisible);
    const std::vector<CRenderObj*> drawn = Children(system.characters);
    EXPECT_EQ(drawn, (std::vector<CRenderObj*>{system.crowdSkins[0], system.crowdSkins[2]}));
}

// --- officials and the system ----------------------------------------------

TEST(Officials, TheTwoCoachTexturesAlwaysDiffer) {
    // The generator's state is passed in, so each seed gives a repeatable pair, and a failure
    // names the seed that caused it.
    for (std::uint32_t seed = 0; seed < 2000; ++seed) {
        std::uint32_t state = seed;
        ActorsFileManager m;
        m.PickCoachTextures(&state);
        EXPECT_STRNE(m.GetTextureName(0), m.GetTextureName(1)) << seed;
        EXPECT_EQ(std::string(m.GetTextureName(0)).rfind("coach0", 0), 0u);
    }
    // The program-wide generator's own sequence is left where it was.
    RAND_Seed(7);
    // The generator is seeded alike twice, with AddFiles between the second seeding and its first
    // draw. If AddFiles took even one number from it, the draws would no longer agree.
    const int next = RAND_Next();
    RAND_Seed(7);
    ActorsFileManager m;
    m.AddFiles();
    EXPECT_EQ(RAND_Next(), next);
}

class OfficialModels : public CharacterFixture {};

TEST_F(OfficialModels, TheRefereesShadowIsAShadowObjectAndCoachesTakeTheirTextures) {
    WriteFile("gamedata/actor.viv", charwrite::BuildActorArchive());
    std::uint32_t state = 4;
    ActorsFileManager m;
    // The pick comes before Load, because the chosen names decide which texture files are loaded.
    m.PickCoachTextures(&state);
    EXPECT_EQ(m.Load(), ActorsFileManager::kModels);
    for (int t = 0; t < ActorsFileManager::kTextures; ++t)
        EXPECT_NE(m.GetTextureFile(t), nullptr) << t;
    // The shadow comes back as a RenderSkin pointer, but its kind shows that the model number made
    // the manager create a ShadowObject.
    RenderSkin* shadow = m.CreateSkin(ActorsFileManager::kModelShadow, nullptr, 40);
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->GetKind(), ShadowObject::kTypeNumber);
    int count = 0;
    ZQGL::TAR* const* tars = nullptr;
    // The coaches' first object wears "coachxx", the second "coachyy".
    CRenderObjFastModel* first = m.CreateObject(0);
    // The manager counts the objects it makes of this model, so the same call gives a different
    // coach each time; swapping the two calls would swap their textures.
    CRenderObjFastModel* second = m.CreateObject(0);
    first->FindTextureSlot("COAC", &count, &tars);
    ASSERT_GT(count, 0);
    // The first shape is kept aside because the second FindTextureSlot call overwrites count and
    // tars.
    const SHAPE* a = tars[0]->GetShape();
    second->FindTextureSlot("COAC", &count, &tars);
    ASSERT_GT(count, 0);
    EXPECT_EQ(a, m.GetTextureFile(0)->FindTexture("COAC")->GetShape());
    EXPECT_EQ(tars[0]->GetShape(), m.GetTextureFile(1)->FindTexture("COAC")->GetShape());
    CHR_Delete(first);
    CHR_Delete(second);
    CHR_Delete(shadow);
}

class CharacterSystem : public CharacterFixture {};

TEST_F(CharacterSystem, PlayerDetailGatesShadowsAndGlassReflections) {
    // The pairs stand on both sides of each step: level 1 starts at 62, level 2 at 103 and level 4
    // at 205. Level 3 is not given for any of them.
    const struct {
        int detail, level;
    } levels[] = {{0, 0}, {61, 0}, {62, 1}, {102, 1}, {103, 2}, {204, 2}, {205, 4}, {255, 4}};
    for (const auto& l : levels)
        EXPECT_EQ(CharacterRenderSystem::PlayerDetailLevel(l.detail), l.level) << l.detail;

    ASSERT_TRUE(TUNING_Create());
    ZQGL::Device* device = CRender::GetContext();
    ASSERT_NE(device, nullptr);
    // Two conditions must hold together, a detail of at least 154 and stencil bits on the device;
    // even detail 255 shows nothing with none. Both 153 and 154 lie within level 2, so this limit
    // is separate from the level steps above.
    const struct {
        int detail;
        std::uint32_t stencil;
        bool shown;
    } cases[] = {{153, 8, false}, {154, 8, true}, {154, 0, false}, {255, 0, false}};
    for (const auto& c : cases) {
        device->stencilBits = c.stencil;
        // Both detail words get the same value, so the result does not depend on whether Update
        // takes play to be live.
        for (const int kind : {RENDER_DETAIL_ONPLAYPLAYER, RENDER_DETAIL_OFFPLAYPLAYER})
            TUNING_Get()->detail[kind] = std::uint32_t(c.detail);
        // A new system for each case keeps the visible flags of the last one from carrying over.
        // It is marked as initialised by hand, since nothing is loaded here.
        CharacterRenderSystem system;
        system.initialised = 1;
        system.Update();
        EXPECT_EQ(system.shadows.visible, c.shown) << c.detail << " " << c.stencil;
        EXPECT_EQ(system.glassReflections.visible, c.shown) << c.detail << " " << c.stencil;
        EXPECT_TRUE(system.characters.visible);
        EXPECT_TRUE(system.iceReflections.visible);
    }
    TUNING_Destroy();
}

} // namespace
