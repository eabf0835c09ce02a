/*
 * Builds an animated figure from packed files, plays one animation at a time on it and takes it
 * down again. Loading reads the files and passes the raw blocks to the build step, which makes the
 * body skeleton, parts, controllers, requests and bank in that order. Playing starts a request,
 * advancing moves the actor's clock and updates the request, and applying the pose evaluates it
 * before the body skeleton is posed. Actors can share one bank set, whose user count is file-level
 * state kept by build and release.
 */
#include "cmn/fesystem/feactormanager.h"

#include "lib/anim/anim_ctrl.h"
#include "lib/anim/anim_part_array.h"
#include "lib/anim/anim_request.h"
#include "lib/anim/bank_set.h"
#include "lib/anim/player_banks.h"
#include "lib/anim/skeleton.h"
#include "lib/platform/core/print.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/memory/heap.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kSharedBankName = "fe/play_an";
constexpr float kBlendFrames = 3;

bool s_sharing = false;
CAnimBankSet* s_sharedBank = nullptr;
// Counts the actors whose bank is s_sharedBank; the set is deleted when the last of them is
// released.
int s_sharedUsers = 0;

CAnimRequest* RequestOf(const FEActor* actor) {
    return actor && actor->bodyRequests ? actor->bodyRequests->GetRequest(0) : nullptr;
}

void* LoadNamed(const char* format, const char* name, std::uint32_t flags, std::uint32_t* size) {
    if (!name)
        return nullptr;
    // The path is cut at 159 characters. "%s.o" with "fe/play_an" gives "fe/play_an.o".
    char path[160];
    std::snprintf(path, sizeof path, format, name);
    return FILELOC_loadpack(path, flags, size);
}

} // namespace

FEActor::~FEActor() {
    FEACTOR_Release(this);
}

void FEACTOR_SetBankSharing(bool on) {
    // Read only while loading. Actors that already share the bank keep it, since release compares
    // bank pointers and not this switch.
    s_sharing = on;
}

int FEACTOR_SharedBankUsers() {
    return s_sharedBank ? s_sharedUsers : 0;
}

bool FEACTOR_Load(FEActor* actor, const char* body, const char* face, const char* bank,
                  const char* map) {
    if (!actor)
        return false;
    // Must come before the sharing test below: if this actor was the last user, the shared bank
    // goes away here and has to be loaded again.
    FEACTOR_Release(actor);
    void* bodyData = LoadNamed("%s.o", body, 1025, nullptr);
    void* faceData = LoadNamed("%s.o", face, 1025, nullptr);
    const bool shared =
        s_sharing && s_sharedBank && bank && std::strcmp(bank, kSharedBankName) == 0;
    // No block is read when the shared bank is already there; the build step then attaches the
    // existing set.
    void* bankData = shared ? nullptr : LoadNamed("%s.o", bank, 1025, nullptr);
    std::uint32_t mapSize = 0;
    void* mapData = LoadNamed("%s.map", map, 1, &mapSize);
    // The last argument is also true for the first user, whose freshly loaded bank thereby becomes
    // the shared one.
    return FEACTOR_Build(actor, bodyData, faceData, bankData, mapData, mapSize,
                         s_sharing && bank && std::strcmp(bank, kSharedBankName) == 0);
}

bool FEACTOR_Build(FEActor* actor, void* bodyData, void* faceData, void* bankData, void* mapData,
                   std::uint32_t mapSize, bool share) {
    if (!actor) {
        for (void* block : {bodyData, faceData, bankData, mapData})
            if (block)
                HEAP_free(block);
        return false;
    }
    // Expects a released actor, as these slots are overwritten without freeing. The blocks are
    // stored before any check, so each failure below can free them through FEACTOR_Release.
    actor->blocks[0] = bodyData;
    actor->blocks[1] = faceData;
    actor->blocks[3] = mapData;
    auto fail = [&](const char* why) {
        PRINT(PRINT_ALERT, "FEACTOR_Build - %s\n", why);
        // The bank block has no slot in blocks, so it is freed here as long as no bank set has
        // taken it.
        if (bankData && !actor->bank)
            HEAP_free(bankData);
        FEACTOR_Release(actor);
        return false;
    };
    if (!bodyData)
        return fail("no body skeleton");
    actor->body = new CSkeleton;
    if (!actor->body->Load(static_cast<std::uint8_t*>(bodyData), -1))
        return fail("the body skeleton does not load");
    actor->bodyParts = new CAnimPartArray;
    if (!actor->bodyParts->Init(actor->body, 1))
        return fail("no figure on the body skeleton");
    // Sets the clock that the controllers are given next; FEACTOR_Advance counts time in the same
    // 9900 steps per second.
    actor->clock.SetRate(9900, 330);
    actor->bodyControllers = new CAnimCtrlArray;
    actor->bodyControllers->Init(2, &actor->clock, &actor->clock);
    actor->bodyRequests = new CAnimRequestManager;
    actor->bodyRequests->Init(1, actor->bodyControllers, actor->bodyParts);

    if (bankData) {
        auto* bank = new CAnimBankSet;
        // The set owns the block from here, loaded or not.
        if (!bank->LoadMemory(static_cast<std::uint8_t*>(bankData), -1)) {
            delete bank;
            // The set took the block with it, so clearing the pointer stops fail from freeing it a
            // second time.
            bankData = nullptr;
            return fail("the animation bank does not load");
        }
        actor->bank = bank;
        if (share && !s_sharedBank) {
            s_sharedBank = bank;
            s_sharedUsers = 1;
        }
    } else if (s_sharedBank) {
        actor->bank = s_sharedBank;
        // From here on nothing fails, so a user once counted is given back only by
        // FEACTOR_Release.
        ++s_sharedUsers;
    } else {
        return fail("no animation bank");
    }
    if (mapData && mapSize >= std::uint32_t(CAnimNameMap::kNameBytes)) {
        actor->map = new CAnimNameMap;
        // Whole names only: a shorter remainder at the end of the file is not counted, and a file
        // smaller than one name is ignored.
        const int names = int(mapSize / CAnimNameMap::kNameBytes);
        actor->map->SetFromFile(static_cast<char*>(mapData), mapSize, names);
        // The table belongs to the bank, so an actor joining a shared bank that has other users
        // leaves it as it is.
        if (actor->bank != s_sharedBank || s_sharedUsers == 1)
            actor->bank->BuildTable(actor->map);
    }
    if (faceData) {
        actor->face = new CSkeleton;
        // The face is optional: a face that does not load is dropped and the build still succeeds.
        // Its block stays in the actor until release.
        if (!actor->face->Load(static_cast<std::uint8_t*>(faceData), -1)) {
            delete actor->face;
            actor->face = nullptr;
        }
    }
    return true;
}

bool FEACTOR_PlayAnimation(FEActor* actor, int entry, float speed, float start, int flags) {
    if (!actor)
        return false;
    actor->entry = entry;
    actor->speed = speed;
    // The start is scaled by the speed, here and in the request: start 10 at speed 2 begins at 20.
    actor->start = start * speed;
    actor->playing = true;
    CAnimRequest* request = RequestOf(actor);
    if (!request || !actor->bank)
        return true; // an actor without a bank only records the request
    const CAnimBankHandle* handle = actor->bank->GetHandle(0);
    const void* animation = handle ? handle->GetAnimByIndex(entry) : nullptr;
    // Leaves before the flush, so an unknown entry does not stop the animation that is running.
    if (!animation)
        return false;
    if (actor->loop)
        flags |= 8;
    // Play gets the address of this field, which lives as long as the actor, unlike the local
    // pointer.
    actor->animation = animation;
    request->Flush();
    request->Play(&actor->animation, 1, 0, std::uint32_t(flags), speed, start * speed, kBlendFrames,
                  nullptr);
    request->Activate();
    return request->active != nullptr;
}

bool FEACTOR_IsPlaying(const FEActor* actor) {
    if (!actor)
        return false;
    // With a request and a bank the request decides; the playing flag answers only for actors that
    // lack one of them.
    if (const CAnimRequest* request = RequestOf(actor); request && actor->bank)
        return request->active && !request->IsDone();
    return actor->playing;
}

float FEACTOR_GetFrame(const FEActor* actor) {
    const CAnimRequest* request = RequestOf(actor);
    // Zero stands both for no active animation and for its first frame, so use FEACTOR_IsPlaying
    // to tell them apart.
    return request && request->active ? request->active->currentFrame : 0;
}

float FEACTOR_GetLength(const FEActor* actor) {
    const CAnimRequest* request = RequestOf(actor);
    return request && request->active ? request->active->frameCount : 0;
}

void FEACTOR_Advance(FEActor* actor, float seconds) {
    if (!actor || seconds <= 0)
        return;
    // Half a second adds 4950 steps; the cast drops any fraction. The clock moves first so that
    // the request update sees the new time.
    actor->clock.AddTime(std::int32_t(seconds * 9900.0f));
    if (CAnimRequest* request = RequestOf(actor))
        request->Update();
}

void FEACTOR_ApplyPose(FEActor* actor) {
    // Evaluation comes before GetPose, so the body is posed after the current frame is worked out.
    // Without an active request the body is still posed.
    if (CAnimRequest* request = RequestOf(actor); request && request->active)
        request->EvalSQT(0);
    if (actor && actor->body)
        actor->body->GetPose(0, 0, 1);
}

void FEACTOR_Release(FEActor* actor) {
    if (!actor)
        return;
    // The request is stopped while its controllers and parts still exist, and the request manager
    // is deleted before the objects it was set up with.
    if (CAnimRequest* request = RequestOf(actor))
        request->Flush();
    delete actor->bodyRequests;
    delete actor->bodyControllers;
    delete actor->bodyParts;
    actor->bodyRequests = nullptr;
    actor->bodyControllers = nullptr;
    actor->bodyParts = nullptr;
    if (actor->bank) {
        if (actor->bank == s_sharedBank) {
            // With two users the first release leaves the count at 1 and the set in place; the
            // second brings it to 0 and deletes the set.
            if (--s_sharedUsers <= 0) {
                s_sharedBank->Unload();
                delete s_sharedBank;
                s_sharedBank = nullptr;
                s_sharedUsers = 0;
            }
        } else {
            actor->bank->Unload();
            delete actor->bank;
        }
        actor->bank = nullptr;
    }
    delete actor->map;
    actor->map = nullptr;
    for (CSkeleton** s : {&actor->body, &actor->face})
        if (*s) {
            (*s)->Unload();
            delete *s;
            *s = nullptr;
        }
    // Freed last, since the skeletons were loaded from these blocks. Clearing each pointer lets
    // release run again harmlessly, as it does when the destructor follows an explicit call.
    for (int i : {0, 1, 3})
        if (actor->blocks[i]) {
            HEAP_free(actor->blocks[i]);
            actor->blocks[i] = nullptr;
        }
    actor->animation = nullptr;
    actor->playing = false;
}
