/*
 * Holds a package's objects and lookup tables and advances its scripts by a time step. Searches
 * and table builders share one depth-first walk over the object tree. Update goes through the
 * top-level objects, and UpdateObject then moves the script time, fires the events passed, writes
 * track values into the property block and recurses into groups. Sticky flags on each object
 * record what changed and stay set until a render has happened. The target lists and the button
 * map hold plain pointers to objects, so they have to be rebuilt when the tree changes.
 */
#include "lib/cmn/feng/fepackage.h"

#include "lib/cmn/feng/felistbox.h"
#include "lib/cmn/feng/fengine.h"

#include <cstring>
#include <new>

namespace {

// Visits a parent before its children and stops at all levels as soon as a visitor returns false.
// The next pointer is read first, so a visitor may unlink the object it is given, but must not
// delete it, because its type is read afterwards.
bool walk(const FEList& list, FEObjectVisitor& visitor) {
    for (FENode* n = list.head; n;) {
        FENode* next = n->next;
        auto* object = static_cast<FEObject*>(n);
        if (!visitor.Visit(object))
            return false;
        if (object->type == FE_Group && !walk(static_cast<FEGroup*>(object)->children, visitor))
            return false;
        n = next;
    }
    return true;
}

// Adapts a callable to the visitor interface. The callable is stored by value, so results reach
// the caller only through what it captures by reference.
template <typename F> struct Lambda : FEObjectVisitor {
    explicit Lambda(F f) : f_(f) {}
    bool Visit(FEObject* object) override { return f_(object); }
    F f_;
};

template <typename F> bool walk_with(const FEList& list, F f) {
    Lambda<F> visitor(f);
    return walk(list, visitor);
}

constexpr std::uint32_t kCommonWords = 16; // the first 16 words: colour .. size

} // namespace

FEPackage::FEPackage() = default;

FEPackage::~FEPackage() {
    FENG_Free(fileName);
    FENG_Free(resources);
    // The lists were built in raw memory, so their destructors must be run by hand; this call does
    // that and then frees the array.
    SetTargetListCount(0);
    FENG_Free(resourceNames);
    FENG_Free(libraryRefs);
    FENG_Free(buttonMap.objects);
}

bool FEPackage::ForEachObject(FEObjectVisitor& visitor) const {
    return walk(objects, visitor);
}

// Returns the first match in walk order, so with duplicate hashes a parent wins over its children.
// In the callback, true means go on and false means stop.
FEObject* FEPackage::FindObjectByHash(std::uint32_t hash) const {
    FEObject* found = nullptr;
    walk_with(objects, [&](FEObject* o) {
        if (o->nameHash != hash)
            return true;
        found = o;
        return false;
    });
    return found;
}

FEObject* FEPackage::FindObjectById(std::uint32_t id) const {
    FEObject* found = nullptr;
    walk_with(objects, [&](FEObject* o) {
        if (o->id != id)
            return true;
        found = o;
        return false;
    });
    return found;
}

FEMessageResponse* FEPackage::FindResponse(std::uint32_t hash) const {
    for (FENode* n = responses.head; n; n = n->next)
        if (static_cast<FEMessageResponse*>(n)->messageHash == hash)
            return static_cast<FEMessageResponse*>(n);
    return nullptr;
}

FEMsgTargetList* FEPackage::FindTargetList(std::uint32_t hash) const {
    for (std::uint32_t i = 0; i < targetListCount; ++i)
        if (targetLists[i].messageHash == hash)
            return &targetLists[i];
    return nullptr;
}

// Each side of the change gets two messages: one sent to the object itself and one to FET_Screens
// with the object as sender. The loss is queued before the gain, and choosing the object that
// already has focus still queues both. With notify false or no engine the change is silent.
void FEPackage::SetCurrentObject(FEngine* eng, FEObject* object, bool notify) {
    if (notify && eng) {
        if (currentObject) {
            eng->QueueMessageTo(FEM_FocusLost, nullptr, this, currentObject, 0);
            eng->QueueMessage(FEM_FocusLost, currentObject, this, FET_Screens, 0);
        }
        if (object) {
            eng->QueueMessageTo(FEM_FocusGained, nullptr, this, object, 0);
            eng->QueueMessage(FEM_FocusGained, object, this, FET_Screens, 0);
        }
    }
    currentObject = object;
}

void FEPackage::ResetScripts() {
    walk_with(objects, [](FEObject* o) {
        // Force restarts the init script even where it is already current. Objects without one
        // keep their script and its time.
        o->SetScript(FE_InitHash, true);
        // Setting all four sticky bits makes the next update treat the object as changed, even if
        // no track moves.
        o->flags |= FEO_StickyBits;
        return true;
    });
}

bool FEPackage::BindResources(FEGameInterface& game) {
    // The game has to fill in the handles before the walk copies them into the objects. Objects
    // are bound whatever the answer is; it is only passed back to the caller.
    const bool answer = game.LoadResources(this, resourceCount, resources);
    walk_with(objects, [&](FEObject* o) {
        if (o->type == FE_List)
            static_cast<FEListBox*>(o)->RefreshHandles(resources, resourceCount);
        // List cells and groups have no resource of their own here.
        if (o->type == FE_List || o->type == FE_Group || o->type == FE_CodeList)
            return true;
        // An index outside the table leaves the object's handles as they were.
        if (o->resourceIndex != FE_NoResource && o->resourceIndex < resourceCount) {
            o->resourceHandle = resources[o->resourceIndex].handle;
            o->resourceHandle2 = resources[o->resourceIndex].handle2;
        }
        return true;
    });
    return answer;
}

// Works in two passes: the first counts entries and text bytes, the second fills one block laid
// out as table, entries, then strings. Both passes must select the same commands, or the second
// would run past the block. Commands with the texts "Main" and "Hud" need 2 entries and 5 + 4 = 9
// text bytes. The names are copied, so the table does not depend on the responses afterwards. Null
// means that no command names a package.
FEPackageNameTable* FEPackage::CollectPackageNames() const {
    using Entry = FEPackageName;
    std::uint32_t count = 0;
    std::size_t textBytes = 0;
    walk_with(objects, [&](FEObject* o) {
        for (FENode* n = o->responses.head; n; n = n->next) {
            const auto* r = static_cast<FEMessageResponse*>(n);
            for (std::uint32_t i = 0; i < r->commandCount; ++i) {
                if (!FENG_CommandNamesPackage(r->commands[i].code))
                    continue;
                ++count;
                if (r->commands[i].text)
                    textBytes += std::strlen(r->commands[i].text) + 1;
            }
        }
        return true;
    });
    if (!count)
        return nullptr;
    auto* block = static_cast<std::uint8_t*>(
        MEM_alloc("FEng", sizeof(FEPackageNameTable) + sizeof(Entry) * count + textBytes, 0));
    auto* table = reinterpret_cast<FEPackageNameTable*>(block);
    auto* entries = reinterpret_cast<Entry*>(block + sizeof(FEPackageNameTable));
    table->count = count;
    table->entries = entries;
    char* text = reinterpret_cast<char*>(entries + count);
    std::uint32_t i = 0;
    walk_with(objects, [&](FEObject* o) {
        for (FENode* n = o->responses.head; n; n = n->next) {
            const auto* r = static_cast<FEMessageResponse*>(n);
            for (std::uint32_t c = 0; c < r->commandCount; ++c) {
                if (!FENG_CommandNamesPackage(r->commands[c].code))
                    continue;
                entries[i].command = r->commands[c].code;
                // A command without text still gets an entry, because the first pass counted it.
                entries[i].name = nullptr;
                if (const char* t = r->commands[c].text) {
                    const std::size_t n = std::strlen(t) + 1;
                    std::memcpy(text, t, n);
                    entries[i].name = text;
                    text += n;
                }
                ++i;
            }
        }
        return true;
    });
    return table;
}

void FEPackage::SetFileName(const char* text) {
    FENG_Free(fileName);
    fileName = FENG_StrDup(text);
}

// Keeps the entries that fit and zeroes new ones: going from 3 to 5 keeps 3 and adds 2 empty ones,
// going from 3 to 2 drops the last. The copy is made before the old array is freed.
void FEPackage::SetLibraryRefCount(std::uint32_t n) {
    FELibraryRef* fresh = nullptr;
    if (n) {
        fresh = static_cast<FELibraryRef*>(FENG_ALLOC(sizeof(FELibraryRef) * std::size_t(n)));
        std::memset(fresh, 0, sizeof(FELibraryRef) * std::size_t(n));
        if (libraryRefCount)
            std::memcpy(fresh, libraryRefs,
                        sizeof(FELibraryRef) * (n < libraryRefCount ? n : libraryRefCount));
    }
    FENG_Free(libraryRefs);
    libraryRefs = fresh;
    libraryRefCount = n;
}

// Copies the name block, so the caller keeps its own. The resource entries start zeroed, and their
// handles are read only in BindResources. The old names are freed first, so nameBlock must not
// point into them.
void FEPackage::SetResources(const char* nameBlock, std::uint32_t nameSize, std::uint32_t count) {
    FENG_Free(resourceNames);
    FENG_Free(resources);
    resourceNames = nullptr;
    resources = nullptr;
    resourceNameSize = 0;
    resourceCount = 0;
    if (nameSize) {
        resourceNames = static_cast<char*>(FENG_ALLOC(nameSize));
        std::memcpy(resourceNames, nameBlock, nameSize);
        resourceNameSize = nameSize;
    }
    if (count) {
        resources = static_cast<FEResource*>(FENG_ALLOC(sizeof(FEResource) * std::size_t(count)));
        std::memset(resources, 0, sizeof(FEResource) * std::size_t(count));
        resourceCount = count;
    }
}

// Existing lists are destroyed, not kept, even when the count grows. FENG_ALLOC returns raw
// memory, so each list is constructed in place.
void FEPackage::SetTargetListCount(std::uint32_t n) {
    for (std::uint32_t i = 0; i < targetListCount; ++i)
        targetLists[i].~FEMsgTargetList();
    FENG_Free(targetLists);
    targetLists = nullptr;
    targetListCount = 0;
    if (!n)
        return;
    targetLists =
        static_cast<FEMsgTargetList*>(FENG_ALLOC(sizeof(FEMsgTargetList) * std::size_t(n)));
    for (std::uint32_t i = 0; i < n; ++i)
        new (&targetLists[i]) FEMsgTargetList;
    targetListCount = n;
}

// Drops the old map; the new slots stay null until BuildButtonMap fills them.
void FEPackage::SetButtonCount(std::uint32_t n) {
    FENG_Free(buttonMap.objects);
    buttonMap.objects = nullptr;
    buttonMap.count = n;
    if (n) {
        buttonMap.objects = static_cast<FEObject**>(FENG_ALLOC(sizeof(FEObject*) * std::size_t(n)));
        std::memset(buttonMap.objects, 0, sizeof(FEObject*) * std::size_t(n));
    }
}

// First gathers the distinct message hashes with their counts, then reserves each list once at its
// full size, then fills the lists in walk order. Counts are per response, not per object: an
// object with two responses to one message is counted and pushed twice.
void FEPackage::BuildTargetLists() {
    std::uint32_t distinct = 0, room = 0;
    std::uint32_t* hashes = nullptr;
    std::uint32_t* counts = nullptr;
    walk_with(objects, [&](FEObject* o) {
        for (FENode* n = o->responses.head; n; n = n->next) {
            const std::uint32_t h = static_cast<FEMessageResponse*>(n)->messageHash;
            std::uint32_t i = 0;
            while (i < distinct && hashes[i] != h)
                ++i;
            if (i == distinct) {
                // Both arrays grow together by 32 entries, so index i means the same hash in each.
                if (distinct == room) {
                    room += 32;
                    auto* h2 = static_cast<std::uint32_t*>(FENG_ALLOC(4 * std::size_t(room)));
                    auto* c2 = static_cast<std::uint32_t*>(FENG_ALLOC(4 * std::size_t(room)));
                    if (distinct) {
                        std::memcpy(h2, hashes, 4 * std::size_t(distinct));
                        std::memcpy(c2, counts, 4 * std::size_t(distinct));
                    }
                    FENG_Free(hashes);
                    FENG_Free(counts);
                    hashes = h2;
                    counts = c2;
                }
                hashes[distinct] = h;
                counts[distinct++] = 0;
            }
            ++counts[i];
        }
        return true;
    });
    SetTargetListCount(distinct);
    for (std::uint32_t i = 0; i < distinct; ++i) {
        targetLists[i].messageHash = hashes[i];
        targetLists[i].Reserve(counts[i]);
    }
    FENG_Free(hashes);
    FENG_Free(counts);
    walk_with(objects, [&](FEObject* o) {
        for (FENode* n = o->responses.head; n; n = n->next)
            if (FEMsgTargetList* list =
                    FindTargetList(static_cast<FEMessageResponse*>(n)->messageHash))
                list->Push(o);
        return true;
    });
}

// Counts first, then stores the flagged objects in walk order. The map does not follow later
// changes to FEO_InButtonMap; it has to be built again.
void FEPackage::BuildButtonMap() {
    std::uint32_t n = 0;
    walk_with(objects, [&](FEObject* o) {
        n += (o->flags & FEO_InButtonMap) ? 1 : 0;
        return true;
    });
    SetButtonCount(n);
    std::uint32_t i = 0;
    walk_with(objects, [&](FEObject* o) {
        if (o->flags & FEO_InButtonMap)
            buttonMap.objects[i++] = o;
        return true;
    });
}

void FEPackage::Update(FEngine* eng, std::int32_t dt) {
    // Stored before any object is updated, because the flag and event helpers take the engine from
    // the package.
    engine = eng;
    step = dt;
    for (FENode* n = objects.head; n;) {
        FENode* next = n->next;
        UpdateObject(static_cast<FEObject*>(n), dt);
        n = next;
    }
}

namespace {

// Sticky bits clear only once a render has shown the change.
void clear_sticky(const FEngine* engine, FEObject* o, std::uint32_t bits) {
    // Without an engine there is no render to wait for, so the bits clear at once.
    if (!engine || engine->renderedSinceUpdate)
        o->flags &= ~bits;
}

// Null means that the track does not fit in the object's block, and callers then skip the write.
void* destination(FEObject* o, const FETrack& t) {
    const std::uint32_t size = FEDataTypeSize(t.dataType);
    if (!o->data || size == 0 || 4u * t.wordOffset + size > o->dataSize)
        return nullptr;
    return o->data + 4 * t.wordOffset;
}

} // namespace

// In an inactive package the time still advances and tracks are still evaluated, but no events
// fire and scripts neither loop, chain nor park.
void FEPackage::UpdateObject(FEObject* o, std::int32_t dt) {
    const bool active = flags & FEPK_Active;
    if (o->flags & (FEO_CodeChanged | FEO_ColorRunning | FEO_CommonRunning))
        o->flags |= FEO_Changed;
    else
        clear_sticky(engine, o, FEO_Changed);
    FEScript* s = o->currentScript;
    bool parkedBefore = false, parkedAfter = false;
    if (s) {
        const std::int32_t old = s->time;
        const std::int32_t now = std::int32_t(std::uint32_t(old) + std::uint32_t(dt));
        const std::int32_t length = s->length;
        // Times wrap like the 32-bit words they are; a parked script sits at length + 1.
        const std::int32_t parked = std::int32_t(std::uint32_t(length) + 1);
        s->time = now;
        if (now < length) {
            if (active && s->eventCount) {
                // In a looping script, a time that moved backwards counts as having passed the
                // end, so the events up to the end fire before those from the start.
                if (s->Loops() && now < old) {
                    FireEvents(engine, o, s, old, length);
                    FireEvents(engine, o, s, 0, now);
                } else {
                    FireEvents(engine, o, s, old, now);
                }
            }
        } else if (active) {
            if (s->chained) {
                FEScript* c = s->chained;
                // The old script's closing values must be in the block before the switch, since
                // SetCurrentScript bases the relative tracks of the new script on them. The
                // overshoot is carried on: with length 100, old time 90 and a step of 25, the
                // chained script starts at 15.
                ApplyTracks(o, s);
                s->time = 0;
                FireEvents(engine, o, s, old, length);
                o->SetCurrentScript(c);
                c->time = std::int32_t(std::uint32_t(now) - std::uint32_t(length));
                FireEvents(engine, o, c, 0, c->time);
            } else if (!s->Loops()) {
                FireEvents(engine, o, s, old, length);
                // Parking one past the end keeps closing events from repeating. On the next update
                // the range runs from length + 1 to length, which FireEvents rejects, while
                // starting at length would match an event there again.
                s->time = parked;
            } else if (length <= 0) {
                // A looping script without length is held at 0, which also avoids a division by
                // zero below.
                s->time = 0;
            } else {
                FireEvents(engine, o, s, old, length);
                // With length 100, old time 90 and a step of 25, 115 % 100 gives 15, after events
                // from 90 to 100 and then 0 to 15 have fired. A step spanning several loops fires
                // no events for the whole loops in between.
                s->time = now % length;
                FireEvents(engine, o, s, 0, s->time);
                o->StartScript();
            }
        }
        // Read again, because chaining may have switched the script; the new one is then applied
        // in this same update.
        FEScript* cur = o->currentScript;
        parkedBefore = cur == s && old == parked;
        parkedAfter = cur == s && s->time == parked;
        // A script parked before and after this step would only write the same values again,
        // unless code has changed a base key.
        const bool skip = parkedBefore && parkedAfter && !(o->flags & FEO_CodeChanged) && active;
        if (!skip)
            ApplyTracks(o, cur);
    }
    switch (o->type) {
    case FE_Group: {
        auto* g = static_cast<FEGroup*>(o);
        for (FENode* n = g->children.head; n;) {
            FENode* next = n->next;
            UpdateObject(static_cast<FEObject*>(n), dt);
            n = next;
        }
        // The bits are handed down after the children's own updates, which might otherwise clear
        // them before a render.
        for (FENode* n = g->children.head; n; n = n->next)
            static_cast<FEObject*>(n)->flags |= o->flags & FEO_StickyBits;
        break;
    }
    case FE_List:
        static_cast<FEListBox*>(o)->Update(dt);
        break;
    case FE_CodeList:
        static_cast<FECodeListBox*>(o)->UpdateCode(dt);
        break;
    case FE_Movie:
        // A movie's clock stands still in an inactive package, and the return also skips the
        // clearing of sticky bits below.
        if (!active)
            return;
        static_cast<FEMovie*>(o)->movieTime += std::uint32_t(dt);
        break;
    default:
        break;
    }
    // ApplyTracks was skipped for a parked script, so the running bits it would have cleared are
    // cleared here.
    if (active && parkedBefore && parkedAfter && !(o->flags & FEO_CodeChanged))
        clear_sticky(engine, o, FEO_ColorRunning | FEO_CommonRunning);
    // A change by code has been folded into the changed bit above; once a
    // render has seen it, it is spent, or the object would be re-laid out
    // every frame for ever.
    clear_sticky(engine, o, FEO_CodeChanged);
}

void FEPackage::ApplyTracks(FEObject* o, FEScript* s) {
    if (!s)
        return;
    const bool active = flags & FEPK_Active;
    const std::int32_t t = s->time;
    // A track at word 0 is the colour and goes first, because the alpha it writes decides whether
    // the other tracks are evaluated at all.
    if (s->trackCount && s->tracks[0].wordOffset == 0) {
        FETrack& colour = s->tracks[0];
        if (active) {
            if (colour.trackFlags & FETrack_Finished)
                clear_sticky(engine, o, FEO_ColorRunning);
            else
                o->flags |= FEO_ColorRunning;
            if (void* d = destination(o, colour))
                colour.EvaluateActive(t, d);
        } else if (void* d = destination(o, colour)) {
            colour.Evaluate(t, d);
        }
    }
    std::int32_t alpha = 0;
    // Alpha is the fourth colour word, at byte 12. A block too small for a colour leaves it 0, so
    // the object counts as invisible and the loop below is skipped.
    if (o->data && o->dataSize >= 16)
        std::memcpy(&alpha, o->data + 12, 4);
    const std::uint32_t n = s->trackCount & 0xFF;
    if (alpha != 0 && n) {
        bool running = false;
        for (std::uint32_t i = 0; i < n; ++i) {
            FETrack& track = s->tracks[i];
            void* d = destination(o, track);
            if (active) {
                if (d)
                    track.EvaluateActive(t, d);
                // Only unfinished tracks within the common words mark the object as running; a
                // track further on is evaluated without setting the bit.
                if (track.wordOffset < kCommonWords && !(track.trackFlags & FETrack_Finished))
                    running = true;
            } else if (d) {
                track.Evaluate(t, d);
            }
        }
        if (active) {
            if (running)
                o->flags |= FEO_CommonRunning;
            else
                clear_sticky(engine, o, FEO_CommonRunning);
        }
    } else if (active) {
        clear_sticky(engine, o, FEO_CommonRunning);
    }
    // Repeated after the tracks so that a change made in this update shows in the flag at once,
    // not one update later.
    if (o->flags & (FEO_CodeChanged | FEO_ColorRunning | FEO_CommonRunning))
        o->flags |= FEO_Changed;
}

// Fires the events from `from` up to but not including `to`, except that the script's end is
// included. With length 100, steps 0 to 50 and 50 to 100 fire an event at 50 once, in the second
// step, and an event at 100 in that step too. Both loops rely on events sorted by ascending time.
void FEPackage::FireEvents(FEngine* eng, FEObject* o, FEScript* s, std::int32_t from,
                           std::int32_t to) {
    if (to < from || !eng)
        return;
    std::uint32_t i = 0;
    while (i < s->eventCount && s->events[i].time < from)
        ++i;
    for (; i < s->eventCount; ++i) {
        const FEEvent e = s->events[i];
        if (!(e.time < to || (e.time == to && to == s->length)))
            break;
        switch (e.target) {
        case FET_AllPackages:
            // A focus move sent to all packages looks for the object with id 0; if there is none,
            // the focus is cleared.
            if (e.messageHash == FEM_MoveFocus)
                SetCurrentObject(eng, FindObjectById(0), true);
            else
                eng->QueueMessage(e.messageHash, o, this, FET_AllPackages, 0);
            break;
        case FET_Game:
            // The game is called directly here, whereas the other targets go through the engine's
            // queue.
            eng->Game().MessageToGame(e.messageHash, o, 0, this);
            break;
        case FET_OwnPackage:
        case FET_Screens:
        case FET_Engine:
            eng->QueueMessage(e.messageHash, o, this, e.target, 0);
            break;
        default: {
            // Any other target value is an object id, looked up in this package only. If it is not
            // found, a focus move clears the focus, and any other message goes to all packages
            // instead.
            FEObject* target = FindObjectById(std::uint32_t(e.target));
            if (e.messageHash == FEM_MoveFocus)
                SetCurrentObject(eng, target, true);
            else if (target)
                eng->QueueMessageTo(e.messageHash, o, this, target, 0);
            else
                eng->QueueMessage(e.messageHash, o, this, FET_AllPackages, 0);
            break;
        }
        }
    }
}
