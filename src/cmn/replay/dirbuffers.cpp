/*
 * Holds two directed scripts ready to play, each as a built request whose bundles are already
 * being loaded. A descriptor enters through Claim, which fills a free slot and starts its loading;
 * Activate makes that slot's request current, Prefetch continues loading from it, and Release
 * empties the slot for the next claim. The slots share one script archive, so the order of the
 * loads decides who gets its room. Prefetch does nothing until a slot has been activated.
 */
#include "cmn/replay/dirbuffers.h"

#include "cmn/ai/match/situation.h"
#include "cmn/render_zqgl/scripts/entities.h"
#include "cmn/render_zqgl/scripts/scriptbank.h"
#include "cmn/replay/director.h"
#include "lib/animscript/bank_data.h"
#include "lib/animscript/dir_player.h"
#include "lib/animscript/dir_script.h"

#include <cstring>
#include <memory>

namespace {

DirScriptBufferManager* gManager = nullptr;

// The bundle of a shot's first or second script; false when the shot names
// none the bank can say (a script still to be chosen).
bool ShotBundle(const CDirPlayRequest& request, int shot, bool second, char* name) {
    int category = -1, index = -1;
    CAnimBankData* bank = DIR_GetBank();
    if (!bank || !request.ShotScript(shot, second, &category, &index) || index < 0)
        return false;
    return bank->ScriptName(category, index, name) >= 0 && name[0] != 0;
}

// False when the archive cannot take the bundle.
bool Fetch(CScriptsArchive& archive, const char* name) {
    return archive.FindSlot(name) >= 0 || archive.Load(name, false);
}

} // namespace

bool DirScriptSlot::SameDescriptor(const ScriptDescriptor& d) const {
    // The descriptor is seven 32-bit words without padding, so comparing bytes is the same as
    // comparing fields.
    return std::memcmp(&descriptor, &d, sizeof d) == 0;
}

void DirScriptSlot::Fill(const ScriptDescriptor& d) {
    descriptor = d;
    // Taken before the checks: a descriptor the bank does not have still occupies the slot, with
    // an empty request, and the same claim finds it again.
    inUse = 1;
    request.Clear();
    CAnimBankData* bank = DIR_GetBank();
    CZRVScriptEntityDatabase* db = CZRVScriptEntityDatabase::Get();
    if (!bank || d.category < 0 || d.category >= bank->DirCategoryCount() || d.index < 0 ||
        d.index >= bank->DirScriptCount(d.category))
        return;
    DSCRIPT_HEADER* set = bank->DirScriptAt(d.category, d.index);
    const std::uint8_t* category = bank->DirCategory(d.category);
    if (!set || !category)
        return;
    const int roles = int(animscript::SlotCount(category));
    // The array is zero-filled and one longer than the role count, so the entry after the last
    // role is null. It is declared before the builder and therefore outlives it.
    std::unique_ptr<CAnimScriptEntityPlayer*[]> entities(new CAnimScriptEntityPlayer*[roles + 1]());
    for (int i = 0; i < roles; ++i) {
        const std::int32_t actor = SITUATION_GetValue(i);
        entities[i] = actor < 0 || !db ? nullptr : db->Skeleton(actor);
    }
    // A player of its own builds the request: the director's may be playing
    // the other slot.
    CDirScriptPlayer builder(bank, nullptr, 0);
    builder.SetRandomVariant(false);
    builder.SetCycleScripts(false); // the shots keep their scripts: play loads what was fetched
    builder.Play(set, entities.get(), nullptr);
    builder.BuildRequest(&request, CDirPlayRequest::kScript);
    builder.Stop();
    for (int i = 0, n = request.SequenceCount(); i < n; ++i) {
        // A variant the sequence lacks falls back to 0: asking for 2 is kept with three variants
        // and becomes 0 with two.
        const int role = i < 5 ? d.roles[i] : 0;
        request.SetVariant(i, role >= 0 && role < request.VariantCount(i) ? role : 0);
    }
    DIR_PrefetchRequest(request, 0);
}

DirScriptBufferManager* DirScriptBufferManager::Create() {
    if (!gManager)
        gManager = new DirScriptBufferManager;
    return gManager;
}

void DirScriptBufferManager::Destroy() {
    if (!gManager)
        return;
    for (DirScriptSlot& s : gManager->slots_)
        s.request.Clear();
    delete gManager;
    gManager = nullptr;
}

DirScriptBufferManager* DirScriptBufferManager::Get() {
    return gManager;
}

int DirScriptBufferManager::Claim(const ScriptDescriptor& d) {
    // The first slot that is free or already holds d is taken. With A in slot 0 and slot 1 free,
    // claiming B gives 1, A again gives 0, and C then gives -1 until a slot is released.
    for (int i = 0; i < kSlots; ++i) {
        DirScriptSlot& s = slots_[i];
        if (s.inUse) {
            if (s.SameDescriptor(d))
                return i;
            continue;
        }
        s.Fill(d);
        return i;
    }
    return -1;
}

bool DirScriptBufferManager::Activate(int slot) {
    if (slot < 0 || slot >= kSlots)
        return false;
    DirScriptSlot& s = slots_[slot];
    // Set even for a slot not in use; the false result tells the caller that nothing was prepared.
    current_ = &s.request;
    if (!s.inUse)
        return false;
    DIR_PrepareScript(s.descriptor.category, s.descriptor.index);
    return true;
}

bool DirScriptBufferManager::Release(int slot) {
    // Cleared whichever slot is named, even one out of range, so Prefetch rests until the next
    // Activate.
    current_ = nullptr;
    if (slot < 0 || slot >= kSlots || !slots_[slot].inUse)
        return false;
    DirScriptSlot& s = slots_[slot];
    s.inUse = 0;
    s.request.Clear();
    s.descriptor = ScriptDescriptor{};
    return true;
}

void DirScriptBufferManager::Prefetch(int from) {
    if (from < 0 || !current_)
        return;
    // The playing request goes first because it needs its bundles soonest. If the archive stops
    // it, the other slot is still tried.
    DIR_PrefetchRequest(*current_, from);
    for (const DirScriptSlot& s : slots_)
        if (&s.request != current_ && s.inUse)
            DIR_PrefetchRequest(s.request, 0);
}

void DIR_PrefetchRequest(const CDirPlayRequest& request, int from) {
    CScriptsArchive* archive = DIR_GetArchive();
    if (!archive)
        return;
    char name[16];
    for (int shot = from < 0 ? 0 : from; shot < request.ShotCount(); ++shot) {
        // A shot whose bundle has no name yet is passed over; only a bundle the archive refuses
        // ends the walk.
        if (request.HasSecondScript(shot) && ShotBundle(request, shot, true, name) &&
            !Fetch(*archive, name))
            return;
        if (ShotBundle(request, shot, false, name) && !Fetch(*archive, name))
            return;
    }
}
