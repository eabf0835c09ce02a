// Feeds animation-script banks to the script engine: the input is a bank
// image (either byte order, any storage kind). A bank that loads is played
// the way the game plays it: every animation script on a script player whose
// entity players run transform segments, and every directed script live and
// again through a built play request. On-demand banks load every script
// from a copy of the input itself.
#include "lib/animscript/bank_data.h"
#include "lib/animscript/dir_player.h"
#include "lib/animscript/script_alloc.h"
#include "lib/animscript/script_player.h"
#include "lib/zqgl/hooks.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// An input is copied to an exactly sized buffer and opened as a bank; if it loads, its animation
// scripts and then its directed scripts are played. FuzzPlayer hands the engine FuzzEntity
// objects, which supply the three segments that commands act on. Loops over categories, scripts
// and updates are all capped, because the counts come from the input and a script need not end by
// itself. The bank has to outlive both play functions, and the buffers have to outlive the bank.
void Quiet(const char*) {}

class FuzzEntity : public CAnimScriptEntityPlayer {
public:
    FuzzEntity() {
        for (auto& s : segments_)
            s = std::make_unique<CAnimScriptTransformSegment>(this);
        segments_[2]->SetSeventhChannel(true);
    }
    // Touches the last byte the cursor claims to have left, so that a length reaching past the
    // buffer shows up as a bad read.
    void ReadExtraData(ANIMSCRIPT_CURSOR& cursor) override {
        sum_ += cursor.Left() > 0 ? cursor.at[cursor.Left() - 1] : 0;
    }
    int SegmentCount() const override { return 3; }
    // The number is not checked here: the engine has to stay below SegmentCount().
    CAnimScriptControlSegment* Segment(int number) override { return segments_[number].get(); }

private:
    std::unique_ptr<CAnimScriptTransformSegment> segments_[3];
    unsigned sum_ = 0;
};

class FuzzPlayer : public CAnimScriptPlayer {
public:
    // Entities stay in the pool until the player is destroyed, so the 256 covers all scripts it
    // plays; after that the engine gets null. The pool holds pointers, so growing it does not move
    // an entity already handed out.
    CAnimScriptEntityPlayer* CreateEntityPlayer(const ANIMSCRIPT_ENTITY_REQUEST&) override {
        if (pool_.size() >= 256)
            return nullptr;
        pool_.push_back(std::make_unique<FuzzEntity>());
        return pool_.back().get();
    }
    // Stops here because pool_ is destroyed before the base class destructor runs, and a script
    // still playing would be left with freed entities.
    ~FuzzPlayer() override { Stop(); }

private:
    std::vector<std::unique_ptr<FuzzEntity>> pool_;
};

void PlayAnimationScripts(CAnimBankData& bank) {
    FuzzPlayer player;
    for (int c = 0; c < bank.AnimCategoryCount() && c < 8; ++c) {
        for (int i = 0; i < bank.AnimScriptCount(c) && i < 8; ++i) {
            ANIMSCRIPT_HEADER* script = bank.AnimScript(c, i);
            if (script == nullptr)
                continue;
            ANIMSCRIPT_REQUEST request;
            request.script = script;
            // Cycles through -1, 0 and 1: script 0 asks for -1, script 1 for 0, script 2 for 1 and
            // script 3 for -1 again.
            request.track = i % 3 - 1;
            request.first = i % 2;
            request.last = 40;
            player.Play(request);
            for (int u = 0; u < 200 && player.Update() != 0; ++u) {
            }
            // The update cap can end the loop with the script still playing, so the player lets go
            // of it before the bank takes it back.
            player.Stop();
            bank.Release(script, (i & 1) != 0);
        }
    }
}

void PlayDirectedScripts(CAnimBankData& bank) {
    FuzzPlayer first, second;
    CAnimScriptPlayer* players[2] = {&first, &second};
    CDirScriptPlayer dir(&bank, players, 2);
    FuzzEntity slots[4], globals[2];
    CAnimScriptEntityPlayer* slotArray[4] = {&slots[0], &slots[1], &slots[2], &slots[3]};
    CAnimScriptEntityPlayer* globalArray[2] = {&globals[0], &globals[1]};
    for (int c = 0; c < bank.DirCategoryCount() && c < 4; ++c) {
        for (int i = 0; i < bank.DirScriptCount(c) && i < 4; ++i) {
            // Entity arrays as long as the bank says they are.
            std::vector<CAnimScriptEntityPlayer*> slotEntities(std::size_t(bank.MaxSlotCount()),
                                                               nullptr);
            std::vector<CAnimScriptEntityPlayer*> globalEntities(
                std::size_t(bank.GlobalEntityCount() < 22768 ? bank.GlobalEntityCount() : 22768),
                nullptr);
            // The first four slots get real entities and the rest stay null: with six slots, the
            // last two are null. Globals are treated alike, with two real ones.
            for (std::size_t k = 0; k < slotEntities.size() && k < 4; ++k)
                slotEntities[k] = slotArray[k];
            for (std::size_t k = 0; k < globalEntities.size() && k < 2; ++k)
                globalEntities[k] = globalArray[k];
            dir.SetCycleScripts((i & 1) != 0);
            dir.Play(bank.DirScriptAt(c, i), slotEntities.data(), globalEntities.data());
            // Here zero means keep going, the reverse of the animation player's Update above. The
            // cap matters most for odd scripts, which are set to cycle.
            for (int u = 0; u < 300 && dir.Update() == 0; ++u) {
            }
            // Starts the script afresh, so that the request is built from its opening state and
            // then played in its place.
            dir.Play(bank.DirScriptAt(c, i), slotEntities.data(), globalEntities.data());
            CDirPlayRequest request;
            dir.BuildRequest(&request, CDirPlayRequest::kScript | CDirPlayRequest::kLists |
                                           CDirPlayRequest::kEntityRequests);
            dir.SetRequest(&request);
            for (int u = 0; u < 300 && dir.Update() == 0; ++u) {
            }
            // The entity vectors end with this iteration, so the player is stopped while they
            // still exist.
            dir.Stop();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ZQGL::SetPrintCallback(Quiet);
    // A fixed seed makes an input take the same path each time it is run.
    ANIMSCRIPT_SeedRandom(7);
    // Exactly the input's bytes, so that the sanitizer sees any read past it.
    std::unique_ptr<std::uint8_t[]> image(new std::uint8_t[size == 0 ? 1 : size]);
    std::memcpy(image.get(), data, size);
    std::vector<std::unique_ptr<std::uint8_t[]>> loaded;
    {
        // The inner scope destroys the bank before image and loaded. The release callback does
        // nothing, so the copies handed out on demand live until the function returns.
        CAnimBankData bank(image.get(), size);
        bank.SetCallbacks(
            [&](const char*) {
                loaded.emplace_back(new std::uint8_t[size == 0 ? 1 : size]);
                std::memcpy(loaded.back().get(), data, size);
                return ANIMSCRIPT_IMAGE{loaded.back().get(), size};
            },
            [](const char*, ANIMSCRIPT_IMAGE) {});
        if (bank.Loaded()) {
            PlayAnimationScripts(bank);
            PlayDirectedScripts(bank);
        }
    }
    return 0;
}
