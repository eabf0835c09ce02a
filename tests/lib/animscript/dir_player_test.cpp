/*
 * Plays directed scripts update by update with players that record what they are asked to do. Load
 * builds a bank with one directed script from given sequences, variants and shots; Play starts it
 * live, with choices made as it goes, while SetRequest replays choices fixed beforehand by
 * BuildRequest. The tests compare the recorded cues, events and tracks with the expected course,
 * then check that memory taken through an installed allocator comes back.
 */
#include "lib/animscript/dir_player.h"

#include "script_fixture.h"
#include "support/recording_script_players.h"

#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

using namespace animscript;
using scriptwrite::ShotSpec;

namespace {

class RecordingDirPlayer : public CDirScriptPlayer {
public:
    RecordingDirPlayer(CAnimBankData* bank, CAnimScriptPlayer* const* players, int count)
        : CDirScriptPlayer(bank, players, count),
          player0(static_cast<RecordingPlayer*>(players[0])) {}
    void Event(std::uint8_t a, std::uint8_t b, std::uint8_t c) override {
        // The frames left are logged along with the event, so a test can tell when in the shot it
        // fired.
        log << "E" << int(a) << int(b) << int(c) << "@" << FramesLeft() << " ";
    }
    void Cue(int cue) override { log << "C" << cue << " "; }
    void Stopping() override { log << "stop "; }
    void BeforeUpdate() override {
        // What plays now: the variant, the script, its entities' tracks.
        std::ostringstream tracks;
        for (int i = 0; i < player0->EntityCount(); ++i) {
            auto* e = static_cast<RecordingEntity*>(player0->EntityPlayer(i));
            // -9 marks an entity that has no player, so a missing one still takes its place in the
            // list.
            tracks << (e == nullptr ? -9 : e->startedTrack) << ",";
        }
        // One word per update: variant, script address, tracks. The address ties the text to one
        // image in memory, so only plays of the same bank compare equal as they stand.
        plays << CurrentVariantName() << ":" << static_cast<const void*>(player0->Script()) << ":"
              << tracks.str() << " ";
    }

    RecordingPlayer* player0;
    std::ostringstream log, plays;
};

// An index of 0xFFFF names no script; one is picked from the category instead. Without a cue
// argument, the cue is 0xFFFF.
ShotSpec Shot(std::uint16_t category, std::uint16_t index, std::uint16_t cue = 0xFFFF) {
    ShotSpec s;
    s.category = category;
    s.index = index;
    s.cue = cue;
    return s;
}

class DirPlayerTest : public ScriptFixture {
protected:
    // Category 0: a 10-frame script of two mapped entities, a 0-frame script,
    // and a 6-frame script of three entities with three tracks each.
    // Category 1: empty. One directed category of `sequences`.
    void Load(std::vector<scriptwrite::CatSequenceSpec> sequences,
              std::vector<std::vector<std::vector<ShotSpec>>> shots, std::uint16_t slots = 3) {
        scriptwrite::BankSpec spec;
        auto tracked = Entity({{Command(0, 9)}, {Command(1, 9)}, {Command(2, 9)}});
        // The first entity of the 6-frame script takes its track from the request, which is how a
        // shot's track shows up in the recording.
        tracked.trackFromRequest = 1;
        spec.animCategories = {
            {Script({Entity({{Command(0, 20)}}), Entity({{Command(0, 20)}})}, 10, 2),
             Script({Entity({{Command(0, 20)}})}, 0),
             Script({tracked, Entity({{Command(0, 9)}, {Command(1, 9)}, {Command(2, 9)}}),
                     Entity({{Command(0, 9)}, {Command(1, 9)}})},
                    6)},
            {}};
        spec.globalEntities = 2;
        scriptwrite::DirCategorySpec category;
        category.slots = slots;
        category.sequences = std::move(sequences);
        scriptwrite::DirScriptSpec d;
        d.shots = std::move(shots);
        category.scripts = {d};
        spec.dirCategories = {category};
        image = scriptwrite::WriteBank(spec, true);
        bank = std::make_unique<CAnimBankData>(image.data(), image.size());
        ASSERT_TRUE(bank->Loaded());
        CAnimScriptPlayer* both[2] = {&first, &second};
        dir = std::make_unique<RecordingDirPlayer>(bank.get(), both, 2);
    }
    DSCRIPT_HEADER* Directed() { return bank->DirScriptAt(0, 0); }
    // Updates until the script finishes; the update count.
    int RunOut() {
        // Update returns 1 only on the call that finishes the script; the limit of 500 keeps a
        // script that never ends from hanging the test, and gives -1.
        int updates = 0;
        while (updates < 500) {
            ++updates;
            if (dir->Update() == 1)
                return updates;
        }
        return -1;
    }

    scriptwrite::Bytes image;
    std::unique_ptr<CAnimBankData> bank;
    RecordingPlayer first, second;
    std::unique_ptr<RecordingDirPlayer> dir;
};

TEST_F(DirPlayerTest, ShotsRunTheirFramesFireEventsByProgressAndEmptyShotsTakeOneUpdate) {
    ShotSpec ten = Shot(0, 0, 4);
    // Event times are progress through the shot on a scale to 255: 0 fires as it starts, 128 with
    // 5 of 10 frames left, 255 with none left.
    ten.events = {{0, 1, 0, 0}, {128, 2, 0, 0}, {255, 3, 0, 0}};
    Load({{"seq", 0, {"v"}}}, {{{ten, Shot(1, 0, 5), Shot(0, 1, 6), Shot(0, 0, 7)}}});
    dir->SetCycleScripts(false);
    dir->SetRandomVariant(false);
    dir->Play(Directed(), nullptr, nullptr);
    std::vector<std::string> perUpdate;
    int result = 0;
    for (int u = 0; u < 14 && result == 0; ++u) {
        dir->log.str("");
        result = dir->Update();
        perUpdate.push_back(dir->log.str());
    }
    // Update 1 starts the 10-frame shot; 5 frames are left at update 6 and
    // none at update 11; the empty-category shot and the 0-frame shot take
    // one update each.
    ASSERT_EQ(perUpdate.size(), 14u);
    EXPECT_EQ(perUpdate[0], "C4 E100@10 ");
    EXPECT_EQ(perUpdate[5], "E200@5 ");
    EXPECT_EQ(perUpdate[10], "E300@0 ");
    EXPECT_EQ(perUpdate[11], "C5 ");
    EXPECT_EQ(perUpdate[12], "C6 ");
    EXPECT_EQ(perUpdate[13], "C7 ");
    for (int u : {1, 2, 3, 4, 6, 7, 8, 9})
        EXPECT_EQ(perUpdate[u], "") << u;
    EXPECT_EQ(dir->ShotCounter(), 3); // counted from -1 in a live play
    EXPECT_EQ(result, 0);
    // Stopping in mid-shot fires the rest at once.
    dir->Play(Directed(), nullptr, nullptr);
    // Three updates leave 8 of 10 frames, so the event at 0 has fired already and those at 128 and
    // 255 are still due when Stop comes.
    for (int u = 0; u < 3; ++u)
        dir->Update();
    dir->log.str("");
    dir->Stop();
    EXPECT_EQ(dir->log.str(), "stop E200@0 E300@0 ");
    EXPECT_EQ(dir->Script(), nullptr);
    EXPECT_EQ(dir->ShotCounter(), -1);
    EXPECT_EQ(first.Script(), nullptr);
    // An idle player returns 0; 1 is kept for the update that finishes a script.
    EXPECT_EQ(dir->Update(), 0);
}

TEST_F(DirPlayerTest, FinishesAfterTheLastShotOfTheLastSequence) {
    Load({{"one", 0, {"a"}}, {"two", 0, {"b"}}}, {{{Shot(0, 1)}}, {{Shot(0, 1), Shot(0, 1)}}});
    dir->SetCycleScripts(false);
    dir->Play(Directed(), nullptr, nullptr);
    EXPECT_FALSE(dir->IsFinished() && dir->Script() == nullptr);
    EXPECT_EQ(RunOut(), 4); // three 0-frame shots, then the finishing update
    EXPECT_EQ(dir->Script(), nullptr);
    EXPECT_TRUE(dir->IsFinished());
    EXPECT_EQ(dir->Update(), 0);
}

TEST_F(DirPlayerTest, StoredVariantChoicesHoldUnlessChanceIsOn) {
    struct Case {
        const char* name;
        std::uint16_t stored;
        bool random;
        bool fixed; // the same variant every play
    };
    // There are three variants, so a stored 1 names v1 and a stored 5 names none.
    const Case cases[] = {
        {"stored choice kept", 1, false, true},
        {"out-of-range choice replaced", 5, false, false},
        {"chance re-chooses", 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The bank is built again for each case, because a chosen variant is written back into the
        // image and would carry over.
        Load({{"seq", c.stored, {"v0", "v1", "v2"}}}, {{{Shot(0, 1)}, {Shot(0, 1)}, {Shot(0, 1)}}});
        dir->SetRandomVariant(c.random);
        std::set<std::string> seen;
        for (int play = 0; play < 12; ++play) {
            dir->Play(Directed(), nullptr, nullptr);
            dir->Update();
            seen.insert(dir->CurrentVariantName());
            dir->Stop();
        }
        if (c.fixed)
            EXPECT_EQ(seen, (std::set<std::string>{"v1"}));
        else if (c.random)
            EXPECT_GT(seen.size(), 1u);
        else
            EXPECT_EQ(seen.size(), 1u); // chosen once, then written back and kept
        for (const std::string& name : seen)
            EXPECT_TRUE(name == "v0" || name == "v1" || name == "v2") << name;
    }
}

TEST_F(DirPlayerTest, MapsLeadingEntitiesOntoSlotsAndGlobals) {
    ShotSpec shot = Shot(0, 0);
    // The map is used up in order: the first script has two mapped entities and takes entries 0
    // and 1, the second script takes 2 and 3. Entries from 10000 on count globals, so 10001 is
    // global 1.
    shot.second = true;
    shot.category2 = 0;
    shot.index2 = 0;
    shot.extra2 = 33;
    // First script: slot 2, global 1; second script: global 2 (past the
    // global count) and slot 3 (past the category's slot count).
    shot.map = {2, 10001, 10002, 3};
    Load({{"seq", 0, {"v"}}}, {{{shot}}});
    dir->SetCycleScripts(false);
    // Four slots are passed although the category has three, so slot 3 is refused by the
    // category's count and not for want of an entry.
    RecordingEntity slots[4] = {RecordingEntity(&first), RecordingEntity(&first),
                                RecordingEntity(&first), RecordingEntity(&first)};
    RecordingEntity globals[2] = {RecordingEntity(&first), RecordingEntity(&first)};
    CAnimScriptEntityPlayer* slotArray[4] = {&slots[0], &slots[1], &slots[2], &slots[3]};
    CAnimScriptEntityPlayer* globalArray[2] = {&globals[0], &globals[1]};
    dir->Play(Directed(), slotArray, globalArray);
    dir->Update();
    EXPECT_EQ(first.EntityPlayer(0), &slots[2]);
    EXPECT_EQ(first.EntityPlayer(1), &globals[1]);
    ASSERT_EQ(second.created.size(), 2u);
    EXPECT_EQ(second.EntityPlayer(0), second.created[0].get());
    EXPECT_EQ(second.EntityPlayer(1), second.created[1].get());
    // extra2 reaches the second script's entities only; the first script's keep -1.
    EXPECT_EQ(second.created[0]->request.extra, 33);
    EXPECT_EQ(static_cast<RecordingEntity*>(first.EntityPlayer(0))->request.extra, -1);
}

TEST_F(DirPlayerTest, NegativeMapEntriesGiveNoEntity) {
    ShotSpec shot = Shot(0, 0);
    // Neither entry names a slot or a global, so the player makes its own entities and leaves the
    // given slots alone.
    shot.map = {-5, -1};
    Load({{"seq", 0, {"v"}}}, {{{shot}}});
    dir->SetCycleScripts(false);
    RecordingEntity slot(&first);
    CAnimScriptEntityPlayer* slotArray[3] = {&slot, &slot, &slot};
    dir->Play(Directed(), slotArray, nullptr);
    dir->Update();
    ASSERT_EQ(first.created.size(), 2u);
    EXPECT_EQ(first.EntityPlayer(0), first.created[0].get());
    EXPECT_EQ(first.EntityPlayer(1), first.created[1].get());
}

TEST_F(DirPlayerTest, ARequestReplaysTheSamePlayEveryTime) {
    auto tracked = [](std::uint16_t track) {
        // The script is left open and the track is set, so the request has to settle one and pass
        // on the other.
        ShotSpec s = Shot(0, 0xFFFF);
        s.track = track;
        return s;
    };
    Load({{"one", 0xFFFF, {"a", "b", "c"}}, {"two", 0xFFFF, {"d", "e", "f"}}},
         {{{tracked(0), tracked(1)}, {tracked(2)}, {tracked(1), tracked(2), tracked(0)}},
          {{tracked(2)}, {tracked(0), tracked(0)}, {tracked(1)}}});
    dir->SetCycleScripts(false);
    dir->Play(Directed(), nullptr, nullptr);
    CDirPlayRequest request;
    // The return value is the number of shots over the chosen variants of both sequences; it
    // depends on the choice, so the test compares with it and not with a constant.
    const int shots =
        dir->BuildRequest(&request, CDirPlayRequest::kScript | CDirPlayRequest::kLists |
                                        CDirPlayRequest::kEntityRequests);
    EXPECT_EQ(request.ShotCount(), shots);
    EXPECT_EQ(request.Flags(), 0x111u);
    EXPECT_EQ(request.SequenceCount(), 2);
    EXPECT_EQ(request.VariantCount(1), 3);
    EXPECT_EQ(request.List(0).count, shots);
    int category = 0, index = 0;
    EXPECT_TRUE(request.ShotScript(0, false, &category, &index));
    EXPECT_EQ(category, 0);
    EXPECT_GE(index, 0);
    EXPECT_FALSE(request.HasSecondScript(0));
    EXPECT_FALSE(request.ShotScript(shots, false, &category, &index));

    auto playOnce = [&] {
        dir->plays.str("");
        dir->SetRequest(&request);
        // A play from a request starts its counter at 0, where a live play starts at -1.
        EXPECT_EQ(dir->ShotCounter(), 0);
        EXPECT_NE(dir->HeldRequest(), nullptr);
        RunOut();
        return dir->plays.str();
    };
    const std::string once = playOnce();
    // Live plays in between re-choose the shared variant records.
    for (int k = 0; k < 5; ++k) {
        dir->Play(Directed(), nullptr, nullptr);
        RunOut();
    }
    const std::string twice = playOnce();
    EXPECT_EQ(once, twice);
    EXPECT_NE(once.find(":0,"), std::string::npos); // request tracks reach the entities
    // A copy plays the same, and so does the held request set again.
    CDirPlayRequest copy(request);
    dir->plays.str("");
    dir->SetRequest(&copy);
    RunOut();
    EXPECT_EQ(dir->plays.str(), once);
    dir->SetRequest(&copy);
    dir->plays.str("");
    // Passing the player the request it already holds must work too, so setting one may not
    // destroy the old one before reading the new.
    dir->SetRequest(dir->HeldRequest());
    RunOut();
    EXPECT_EQ(dir->plays.str(), once);
}

TEST_F(DirPlayerTest, ALivePlayRepeatsFromTheSameSeed) {
    Load({{"one", 0xFFFF, {"a", "b", "c"}}, {"two", 0xFFFF, {"d", "e", "f"}}},
         {{{Shot(0, 0xFFFF)}, {Shot(0, 2), Shot(0, 0xFFFF)}, {Shot(0, 2)}},
          {{Shot(0, 0xFFFF)}, {Shot(0, 0)}, {Shot(0, 2), Shot(0, 0)}}});
    auto play = [&](std::uint32_t seed) {
        // Playing writes choices back into the image, so each run gets its own copy.
        auto fresh = scriptwrite::Bytes(image);
        // Seeded before the bank is built, since building it already draws from the generator.
        ANIMSCRIPT_SeedRandom(seed);
        CAnimBankData b(fresh.data(), fresh.size());
        CAnimScriptPlayer* both[2] = {&first, &second};
        RecordingDirPlayer d(&b, both, 2);
        d.Play(b.DirScriptAt(0, 0), nullptr, nullptr);
        for (int u = 0; u < 500 && d.Update() == 0; ++u) {
        }
        std::string s = d.plays.str();
        // Script addresses differ between images: keep variants and tracks.
        std::string out;
        std::istringstream in(s);
        // Keeps the text before the first colon and from the last one on, so v:0x12:1,2, becomes
        // v:1,2, and the address drops out.
        for (std::string word; in >> word;)
            out += word.substr(0, word.find(':')) + word.substr(word.rfind(':')) + " ";
        return out;
    };
    const std::string a = play(11);
    EXPECT_EQ(a, play(11));
    std::set<std::string> others;
    for (std::uint32_t seed = 12; seed < 20; ++seed)
        others.insert(play(seed));
    EXPECT_GT(others.size(), 1u);
}

} // namespace

namespace {

// g_live forgets a block when it is freed, while g_tags keeps each tag, so the test can check both
// leaks and coverage at the end.
std::map<void*, std::string> g_live;
std::set<std::string> g_tags;

void* CountingAlloc(const char* tag, std::size_t size, std::size_t) noexcept {
    void* p = std::malloc(size);
    g_live[p] = tag;
    g_tags.insert(tag);
    return p;
}
void CountingFree(void* p) {
    // Erasing must remove one entry: a block freed twice or not taken from CountingAlloc gives 0.
    EXPECT_EQ(g_live.erase(p), 1u);
    std::free(p);
}

TEST_F(DirPlayerTest, EveryTableGoesThroughTheInstalledAllocatorAndComesBack) {
    g_live.clear();
    g_tags.clear();
    ANIMSCRIPT_SetAllocator(CountingAlloc, CountingFree);
    {
        ShotSpec shot = Shot(0, 0);
        shot.second = true;
        shot.map = {0, 1, 2};
        Load({{"seq", 0xFFFF, {"a", "b"}}}, {{{shot, Shot(0, 2)}, {Shot(0, 1)}}});
        dir->Play(Directed(), nullptr, nullptr);
        auto* request = new CDirPlayRequest;
        dir->BuildRequest(request, CDirPlayRequest::kScript | CDirPlayRequest::kLists |
                                       CDirPlayRequest::kEntityRequests);
        dir->SetRequest(request);
        RunOut();
        delete request;
        // The player was built on the bank, so it goes first.
        dir.reset();
        bank.reset();
    }
    // Put back only when nothing is left: blocks from CountingAlloc must go to CountingFree, or
    // g_live would keep them.
    ANIMSCRIPT_SetAllocator(nullptr, nullptr);
    EXPECT_TRUE(g_live.empty());
    for (const char* tag :
         {"CAnimBankData::Constructor", "CBankFileScriptDataManager::ANIMCATINFO",
          "CBankFileScriptDataManager::DIRCATINFO", "CDirPlayRequest::Constructor",
          "CDirPlayRequest::ANIMSCRIPT_REQUEST*", "CDirPlayRequest::CAnimScriptEntityPlayer **",
          "CDirPlayRequest::ANIMSCRIPT_ENTITY_REQUEST **",
          "CDirPlayRequest::ANIMSCRIPT_ENTITY_REQUEST *"})
        EXPECT_EQ(g_tags.count(tag), 1u) << tag;
}

} // namespace
