/*
 * Reads an animation script into a table with one entry per name hash in the caller's list, then
 * steps through those entries while an actor plays them. Read fills events and chains and picks
 * the starting entry; Start makes an entry current and re-arms its events; Update takes the
 * actor's frame and animation length, fires the events that are due and, with auto-play, starts
 * another entry near the end. One index serves the hash list, the table and the actor's bank
 * alike.
 */
#include "cmn/fesystem/feanimmanager.h"

#include "cmn/fesystem/feactormanager.h"
#include "lib/platform/math/random.h"
#include "lib/platform/text/fehash.h"
#include "lib/platform/text/parser.h"

#include <cstring>
#include <new>

CFEAnimScriptManager::CFEAnimScriptManager(const char* archive, const char* file,
                                           const std::uint32_t* ids, int count)
    : count_(count > 0 ? count : 0) {
    entries_ = new (std::nothrow) FEAnimEntry[std::size_t(count_)];
    CParser script(archive, file, 0, 0);
    Read(script, ids);
}

CFEAnimScriptManager::CFEAnimScriptManager(CParser& script, const std::uint32_t* ids, int count)
    : count_(count > 0 ? count : 0) {
    entries_ = new (std::nothrow) FEAnimEntry[std::size_t(count_)];
    Read(script, ids);
}

CFEAnimScriptManager::~CFEAnimScriptManager() {
    delete[] entries_;
}

void CFEAnimScriptManager::Read(CParser& script, const std::uint32_t* ids) {
    // Without a table the count drops to 0, which turns Start and Update into no-ops and makes
    // Entry return null.
    if (!entries_) {
        count_ = 0;
        return;
    }
    auto find = [&](const char* name) {
        const std::uint32_t hash = FEHashUpper(name);
        // Entry 0 stands for no animation and never matches.
        for (int i = 1; i < count_; ++i)
            if (ids && ids[i] == hash)
                return i;
        return -1;
    };
    int entry = -1, first = -1;
    while (const char* command = script.FindCommand()) {
        if (std::strcmp(command, "ANIMATION:") == 0) {
            const char* name = script.GetOptionalString();
            // An unknown or missing name gives -1, so the events and chains under it are skipped
            // until the next known animation.
            entry = name ? find(name) : -1;
            if (first < 0)
                first = entry;
        } else if (std::strcmp(command, "EVENT:") == 0) {
            if (entry < 0 || script.GetArgCount() < 2)
                continue;
            FEAnimEntry& e = entries_[entry];
            const char* name = script.GetOptionalString();
            const std::int16_t frame = script.GetShort();
            if (e.eventCount < FEAnimEntry::kEvents)
                e.events[e.eventCount++] = {std::int32_t(FEHashUpper(name)), frame, 0};
        } else if (std::strcmp(command, "CHAIN:") == 0) {
            if (entry < 0 || script.GetArgCount() < 1)
                continue;
            const int next = find(script.GetOptionalString());
            if (next >= 0)
                entries_[entry].chain = next;
        }
    }
    current_ = first >= 0 ? first : 0;
}

void CFEAnimScriptManager::Start(int entry) {
    if (entry == -1 || count_ == 0)
        return;
    current_ = entry >= count_ || entry < 0 ? 0 : entry;
    FEAnimEntry& e = entries_[current_];
    for (FEAnimEvent& ev : e.events)
        ev.fired = 0;
    if (autoPlay && actor)
        FEACTOR_PlayAnimation(actor, current_, speed, 0, 0);
}

void CFEAnimScriptManager::Update(float frame, float length) {
    if (!enabled || count_ == 0)
        return;
    if (current_ < 0)
        Start(0);
    FEAnimEntry& e = entries_[current_];
    // The second event fires 35 frames before the end, whatever the script said.
    e.events[1].frame = std::int16_t(length - 35);
    // Only the first eventCount slots are looked at, so an entry with fewer than two events never
    // fires the rewritten second one. With a length of 200 that event gets frame 165 and fires on
    // the first update past it.
    for (int i = 0; i < e.eventCount; ++i) {
        FEAnimEvent& ev = e.events[i];
        if (!ev.fired && float(ev.frame) < frame) {
            ev.fired = 1;
            OnEvent(std::uint32_t(ev.hash));
        }
    }
    if (!autoPlay || !actor)
        return;
    if (FEACTOR_IsPlaying(actor) && frame < length - 5)
        return;
    // Another entry than the one playing; with only one other, that one.
    if (count_ < 2)
        return;
    // With count_ at 4 the remainder is 0 to 2 and the pick 1 to 3, so entry 0 is never drawn. The
    // redraw needs a third entry: with count_ at 2 the pick is always 1 and the loop would not
    // end.
    int next = RAND_NextPresentation() % (count_ - 1) + 1;
    while (next == current_ && count_ > 2)
        next = RAND_NextPresentation() % (count_ - 1) + 1;
    Start(next);
}

void CFEAnimScriptManager::Restart() {
    if (enabled)
        Start(current_);
}

const std::uint32_t* FEANIM_PreviewList() {
    static const std::uint32_t kList[kPreviewAnimations] = {0, FEHashUpper("PSKP04_F2180RFP2"),
                                                            FEHashUpper("PSKP04_TRANSP_T3"),
                                                            FEHashUpper("PSKP04_TRANSP_T4")};
    return kList;
}
