/*
 * Runs the front end: it holds the loaded, cached and library packages, passes messages and
 * package commands through two queues, and draws the loaded packages through the game interface.
 * Update steps the packages and then delivers messages; their responses change scripts and focus
 * at once but only queue pushes, pops and replaces. ProcessCommands carries those out afterwards,
 * so a command does not unload a package in the middle of a delivery. The loaded list stays sorted
 * by level, which sets the order of updating, delivery, searching and drawing. Render gathers one
 * package at a time into a shared list, sorts it by depth and hands it to the game.
 */
#include "lib/cmn/feng/fengine.h"

#include "lib/cmn/feng/felistbox.h"
#include "lib/cmn/feng/fereader.h"
#include "lib/platform/core/print.h"

#include <cstring>
#include <initializer_list>

namespace {

// Used while the game has set no interface, so game_ is called throughout without a null test.
FEGameInterface g_defaultGame;
FEngine* g_engine = nullptr;

} // namespace

FEngine::FEngine() : game_(&g_defaultGame) {
    FETypeLib::Build(types);
}

FEngine::~FEngine() {
    Shutdown();
}

FEngine& FEngine::Get() {
    if (!g_engine)
        g_engine = new FEngine;
    return *g_engine;
}

// Null before the first Get and after Reset; lets a caller look without creating the engine.
FEngine* FEngine::Existing() {
    return g_engine;
}

void FEngine::Reset() {
    delete g_engine;
    g_engine = nullptr;
}

void FEngine::ReleasePackages() {
    // The queues go first, since their entries point at packages and objects.
    commands.DeleteAll();
    messages.DeleteAll();
    loaded.DeleteAll();
    cache.DeleteAll();
    // Libraries go last: packages borrow their keys.
    libraries.DeleteAll();
}

void FEngine::Shutdown() {
    ReleasePackages();
    types.DeleteAll();
    ClearInput();
    controllerCount = 0;
    nameCount = 0;
    focusNext = 0;
    std::memset(focus, 0, sizeof focus);
}

std::uint32_t FEngine::PackageCount() const {
    return loaded.count + cache.count + libraries.count;
}

void FEngine::SetGameInterface(FEGameInterface* game) {
    game_ = game ? game : &g_defaultGame;
}

// Changes the packages loaded now; PushPackage gives later ones the same bit from enabled.
void FEngine::SetEnabled(bool on) {
    enabled = on;
    for (FENode* n = loaded.head; n; n = n->next) {
        auto* p = static_cast<FEPackage*>(n);
        p->flags = std::uint8_t((p->flags & ~FEPK_Active) | (on ? FEPK_Active : 0));
    }
}

void FEngine::Restart() {
    for (FENode* n = loaded.head; n; n = n->next)
        static_cast<FEPackage*>(n)->ResetScripts();
    for (FEController& c : controllers)
        c.Clear();
    if (pointerOn)
        pointer.Clear();
}

FEPackage* FEngine::LoadPackageFromMemory(const std::uint8_t* image, std::uint32_t size,
                                          bool isLibrary) {
    return FEPackageReader::Read(image, size, *game_, this, keepNames, keepScriptNames, isLibrary);
}

// Looks in the cache under the full name, then under the part after the last slash: "ui/main/menu"
// is tried again as "menu". The game is asked for the file when both miss. Null means no name, no
// file or an unreadable image.
FEPackage* FEngine::PushPackage(const char* name, std::uint8_t level, std::uint32_t mask) {
    if (!name)
        return nullptr;
    FEPackage* p = FindCached(name);
    if (!p) {
        const char* base = name;
        for (const char* c = name; *c; ++c)
            if (*c == '/' || *c == '\\')
                base = c + 1;
        if (base != name)
            p = FindCached(base);
    }
    if (p) {
        p->ResetScripts();
        // This mark makes UnloadPackage put the package back in the cache instead of releasing it.
        p->flags |= FEPK_Cached;
        // A node sits in one list at a time, so it must leave the cache before InsertLoaded links
        // it.
        RemoveFromCache(p);
    } else {
        void* buffer = nullptr;
        bool freeAfter = false;
        std::uint32_t size = 0;
        const std::uint8_t* image = game_->LoadFile(name, &buffer, &freeAfter, &size);
        if (image)
            p = LoadPackageFromMemory(image, size, false);
        // Freed after the read, because the image may lie inside this buffer; the game decides
        // through freeAfter whether the engine frees it.
        if (freeAfter)
            FENG_Free(buffer);
        if (!p)
            return nullptr;
    }
    p->controllerMask = mask;
    // The level must be set before InsertLoaded, which sorts by it.
    p->level = level;
    p->flags = std::uint8_t((p->flags & ~FEPK_Active) | (enabled ? FEPK_Active : 0));
    game_->PackageLoaded(p);
    InsertLoaded(p);
    return p;
}

void FEngine::DropCommandsAndMessagesOf(const FEPackage* package, bool messagesToo) {
    // The next node is read before the current one is released, here and in the loop below.
    for (FENode* n = commands.head; n;) {
        FENode* next = n->next;
        if (static_cast<FEPackageCommand*>(n)->package == package)
            commands.Remove(n)->Release();
        n = next;
    }
    // Messages of a deleted package would name freed objects.
    for (FENode* n = messagesToo ? messages.head : nullptr; n;) {
        FENode* next = n->next;
        if (static_cast<FEMessage*>(n)->package == package)
            messages.Remove(n)->Release();
        n = next;
    }
}

// False for null or a package that is not loaded. A package marked as cached moves to the cache
// and keeps its resources and libraries. Otherwise its resources are unloaded, and the package
// itself is released unless the game refused in PackageUnloading; it leaves the loaded list either
// way.
bool FEngine::UnloadPackage(FEPackage* package) {
    if (!package || !loaded.Contains(package))
        return false;
    const bool mayDelete = game_->PackageUnloading(package);
    loaded.Remove(package);
    DropCommandsAndMessagesOf(package, mayDelete && !(package->flags & FEPK_Cached));
    if (package->flags & FEPK_Cached) {
        cache.AddTail(package);
        return true;
    }
    // Libraries go after the package: it borrows their keys.
    FEPackage* release[32];
    // Libraries are collected now because their names are read from the package, which may be gone
    // when they are released below.
    std::uint32_t releaseCount = 0;
    for (FENode* n = package->libraries.head; n; n = n->next) {
        FEPackage* lib = FindLibrary(static_cast<FENamedNode*>(n)->nameHash);
        if (!lib)
            continue;
        // For a library, level serves as a use count; the test keeps it from passing below zero.
        if (lib->level > 0)
            --lib->level;
        if (lib->level == 0 && releaseCount < 32)
            release[releaseCount++] = lib;
    }
    // Comes before Release, since the resource count and array belong to the package.
    game_->UnloadResources(package, package->resourceCount, package->resources);
    if (mayDelete)
        package->Release();
    for (std::uint32_t i = 0; i < releaseCount; ++i)
        ReleaseLibrary(release[i]);
    return true;
}

// Resolves the library names of loaded and cached packages and compares the results with this
// library. Cached packages count too, because they can return to the loaded list without being
// read again.
bool FEngine::LibraryInUse(const FEPackage* library) const {
    for (const FEList* list : {&loaded, &cache})
        for (FENode* n = list->head; n; n = n->next)
            for (FENode* l = static_cast<FEPackage*>(n)->libraries.head; l; l = l->next)
                if (FindLibrary(static_cast<FENamedNode*>(l)->nameHash) == library)
                    return true;
    return false;
}

// UnloadPackage calls this once the package has left the loaded list, so that package's own names
// no longer count as use. A refusal in CanReleaseLibrary keeps the library listed; one in
// PackageUnloading still takes it off the list and unloads its resources, but skips the release.
void FEngine::ReleaseLibrary(FEPackage* library) {
    if (!library || !libraries.Contains(library) || !game_->CanReleaseLibrary(library))
        return;
    // Use counts are not raised, so a library still named by a package stays.
    if (LibraryInUse(library))
        return;
    libraries.Remove(library);
    const bool mayDelete = game_->PackageUnloading(library);
    game_->UnloadResources(library, library->resourceCount, library->resources);
    if (mayDelete)
        library->Release();
}

// Does nothing for a package already loaded or listed as a library. The level must be set
// beforehand, as InsertLoaded places the package by it.
void FEngine::Activate(FEPackage* package) {
    if (!package || loaded.Contains(package) || libraries.Contains(package))
        return;
    RemoveFromCache(package);
    InsertLoaded(package);
}

FEPackage* FEngine::FindCached(const char* name) const {
    return name ? static_cast<FEPackage*>(cache.FindByName(name)) : nullptr;
}

void FEngine::AddToCache(FEPackage* package) {
    if (!package)
        return;
    // A node lives in one list: a loaded package joins the cache when unloaded.
    if (loaded.Contains(package))
        package->flags |= FEPK_Cached;
    else if (!cache.Contains(package) && !libraries.Contains(package))
        cache.AddTail(package);
}

void FEngine::RemoveFromCache(FEPackage* package) {
    cache.RemoveIfPresent(package);
}

// Places the package after the last one whose level is not higher, so equal levels keep their
// order of arrival. With levels 0, 1, 1, 2 a new 1 goes just before the 2. The variable after
// stays null when the list is empty or all levels are higher.
void FEngine::InsertLoaded(FEPackage* package) {
    FENode* after = nullptr;
    for (FENode* n = loaded.head; n; n = n->next)
        if (static_cast<FEPackage*>(n)->level <= package->level)
            after = n;
    loaded.AddAfter(after, package);
}

// The hash must be made as FEHashUpper makes it, from the name past its first two characters: a
// file "xxFonts" is found by the hash of "Fonts". Shorter names are passed over, so the offset
// stays inside the string.
FEPackage* FEngine::FindLibrary(std::uint32_t hash) const {
    for (FENode* n = libraries.head; n; n = n->next) {
        auto* lib = static_cast<FEPackage*>(n);
        // Libraries are known by their file name without its two-character prefix.
        if (lib->fileName && std::strlen(lib->fileName) >= 2 &&
            FEHashUpper(lib->fileName + 2) == hash)
            return lib;
    }
    return nullptr;
}

void FEngine::AddLibrary(FEPackage* library) {
    if (library)
        libraries.AddTail(library);
}

// Without a package name the first hit in level order wins. With one, the search ends at the first
// loaded package of that name, compared without regard to case, even if the object is not in it.
FEObject* FEngine::FindObject(std::uint32_t hash, const char* packageName) const {
    for (FENode* n = loaded.head; n; n = n->next) {
        auto* p = static_cast<FEPackage*>(n);
        if (packageName && (!p->name || FEStrICmp(p->name, packageName) != 0))
            continue;
        if (FEObject* o = p->FindObjectByHash(hash))
            return o;
        if (packageName)
            return nullptr;
    }
    return nullptr;
}

// Stops and returns false as soon as a package's visit does. The next package is read beforehand,
// so the visitor may take the current one off the list.
bool FEngine::ForEachObject(FEObjectVisitor& visitor) const {
    for (FENode* n = loaded.head; n;) {
        FENode* next = n->next;
        if (!static_cast<FEPackage*>(n)->ForEachObject(visitor))
            return false;
        n = next;
    }
    return true;
}

const FEObjectType* FEngine::FindType(std::uint32_t typeId) const {
    return FETypeLib::Find(types, typeId);
}

// Leaves targetObject null, which is how DeliverMessage knows that target holds a code.
void FEngine::QueueMessage(std::uint32_t message, FEObject* object, FEPackage* package,
                           std::int32_t target, std::uint32_t mask) {
    auto* m = new FEMessage;
    m->messageHash = message;
    m->object = object;
    m->package = package;
    m->target = target;
    m->controllerMask = mask;
    if (noticesOn)
        game_->OnMessageQueued(message, object, package, target, nullptr, mask);
    messages.AddTail(m);
}

// A null target turns into a message to all packages, which is also what happens when
// ExecuteResponse cannot find the object id of a command.
void FEngine::QueueMessageTo(std::uint32_t message, FEObject* object, FEPackage* package,
                             FEObject* target, std::uint32_t mask) {
    if (!target) {
        QueueMessage(message, object, package, FET_AllPackages, mask);
        return;
    }
    auto* m = new FEMessage;
    m->messageHash = message;
    m->object = object;
    m->package = package;
    m->targetObject = target;
    m->controllerMask = mask;
    if (noticesOn)
        game_->OnMessageQueued(message, object, package, 0, target, mask);
    messages.AddTail(m);
}

// The package's own response runs before those of the listed objects. A dormant package wakes only
// if it has a response or a target list for this message; withTargets false leaves the list out of
// both steps.
void FEngine::DeliverToPackage(FEPackage* package, std::uint32_t message, std::uint32_t mask,
                               bool withTargets) {
    const FEMessageResponse* own = package->FindResponse(message);
    FEMsgTargetList* list = withTargets ? package->FindTargetList(message) : nullptr;
    if (own || list)
        package->flags &= ~FEPK_Dormant;
    if (own)
        ExecuteResponse(own, nullptr, package, mask);
    if (!list)
        return;
    for (std::uint32_t i = 0; i < list->count; ++i)
        if (list->objects[i])
            DeliverToObject(list->objects[i], package, message, mask);
}

void FEngine::DeliverToObject(FEObject* object, FEPackage* package, std::uint32_t message,
                              std::uint32_t mask) {
    // List boxes take their scroll messages before any response.
    if (object->type == FE_List && static_cast<FEListBox*>(object)->HandleScrollMessage(message))
        return;
    // A code list has its own handler, which moves its window over the table, so it is tested
    // apart from the plain list box.
    if (object->type == FE_CodeList &&
        static_cast<FECodeListBox*>(object)->HandleCodeScrollMessage(message))
        return;
    if (const FEMessageResponse* r = object->FindResponse(message))
        ExecuteResponse(r, object, package, mask);
}

// Runs until the queue is empty, so messages queued by responses on the way are delivered in the
// same call, after those already waiting. Each message is off the queue before it is handled, so
// DropCommandsAndMessagesOf cannot release the one in use.
void FEngine::DeliverMessage() {
    while (auto* m = static_cast<FEMessage*>(messages.PopHead())) {
        if (noticesOn)
            game_->OnMessageDelivered(m->messageHash, m->target, m->targetObject, m->object,
                                      m->package, m->controllerMask);
        // An object target takes precedence over the code, and it wakes the package whether or not
        // the object has a response.
        if (m->targetObject) {
            if (m->package)
                m->package->flags &= ~FEPK_Dormant;
            DeliverToObject(m->targetObject, m->package, m->messageHash, m->controllerMask);
        } else {
            switch (m->target) {
            case FET_AllPackages:
            case FET_PackageResponses:
                for (FENode* n = loaded.head; n;) {
                    FENode* next = n->next;
                    DeliverToPackage(static_cast<FEPackage*>(n), m->messageHash, m->controllerMask,
                                     m->target == FET_AllPackages);
                    n = next;
                }
                break;
            case FET_Game:
                game_->MessageToGame(m->messageHash, m->object, m->controllerMask, m->package);
                break;
            // Runs just the package's own response; FET_OwnPackage below also reaches the objects
            // in its target list, and needs the package to be loaded.
            case FET_OwnPackageResponse:
                if (m->package)
                    DeliverToPackage(m->package, m->messageHash, m->controllerMask, false);
                break;
            case FET_OwnPackage:
                if (m->package && loaded.Contains(m->package))
                    DeliverToPackage(m->package, m->messageHash, m->controllerMask, true);
                break;
            case FET_Screens:
                game_->MessageToScreens(m->messageHash, m->object, m->controllerMask, m->package);
                break;
            // The engine itself understands the two input switches and ignores other messages.
            case FET_Engine:
                if (m->messageHash == FEM_InputOn)
                    inputOn = 1;
                else if (m->messageHash == FEM_InputOff)
                    inputOn = 0;
                break;
            default:
                // Unknown codes are dropped.
                break;
            }
        }
        m->Release();
    }
}

// Object is null when the response belongs to a package: script changes then do nothing and script
// tests see no match. SkipBlock returns the index of the Else or EndBlock, and the loop's
// increment steps past it. For If, A, Else, B, EndBlock a match runs A, then Else jumps to 4;
// without a match the index becomes 2 and B runs next.
void FEngine::ExecuteResponse(const FEMessageResponse* r, FEObject* object, FEPackage* package,
                              std::uint32_t mask) {
    if (!r)
        return;
    for (std::uint32_t i = 0; i < r->commandCount; ++i) {
        const FECommand& c = r->commands[i];
        switch (c.code) {
        case FEC_SetScript:
            if (object)
                object->SetScript(c.param, true);
            break;
        case FEC_SendMessage:
            // These two values are taken as codes; any other commandTarget is read as the id of an
            // object in the package.
            if (c.commandTarget == FET_OwnPackage || c.commandTarget == FET_Game) {
                QueueMessage(c.param, object, package, c.commandTarget, mask);
            } else {
                FEObject* target =
                    package ? package->FindObjectById(std::uint32_t(c.commandTarget)) : nullptr;
                QueueMessageTo(c.param, object, package, target, mask);
            }
            break;
        case FEC_MessageToGame:
            QueueMessage(c.param, object, package, FET_Game, mask);
            break;
        case FEC_MessageToScreens:
            QueueMessage(c.param, object, package, FET_Screens, mask);
            break;
        case FEC_SetFocus:
            if (!package)
                break;
            // Zero clears the focus, while an id that is not found leaves it unchanged.
            if (c.param == 0)
                package->SetCurrentObject(this, nullptr, false);
            else if (FEObject* o = package->FindObjectById(c.param))
                package->SetCurrentObject(this, o, true);
            break;
        case FEC_SetInput:
            inputOn = c.param == 1;
            break;
        case FEC_StoreFocus:
            if (package)
                StoreFocus(package);
            break;
        case FEC_RestoreFocus: {
            if (!package)
                break;
            // The stored object comes first and the command's parameter is the fallback. If
            // nothing is found, a parameter of 0 clears the focus and an unknown id leaves it
            // alone.
            const std::uint32_t stored = StoredFocus(package);
            FEObject* o = stored ? package->FindObjectById(stored) : nullptr;
            if (o)
                package->SetCurrentObject(this, o, true);
            else if (c.param == 0)
                package->SetCurrentObject(this, nullptr, false);
            else if (FEObject* p = package->FindObjectById(c.param))
                package->SetCurrentObject(this, p, true);
            break;
        }
        case FEC_GiveToChild:
        case FEC_GiveAllToChild:
        case FEC_GiveToParent:
        case FEC_GiveAllToParent:
            if (package) {
                // The "All" codes offer every controller the package holds, the others just those
                // that caused the message.
                const bool all = c.code == FEC_GiveAllToChild || c.code == FEC_GiveAllToParent;
                const bool toChild = c.code == FEC_GiveToChild || c.code == FEC_GiveAllToChild;
                QueueHandOver(package, toChild, all ? package->controllerMask : mask);
            }
            break;
        case FEC_Replace:
            if (package)
                QueueReplace(c.text, package);
            break;
        case FEC_PushChild:
            if (package) {
                // The push must be queued before the mask is cleared, because QueuePush limits the
                // new mask to what the package still holds.
                QueuePush(c.text, package, package->controllerMask);
                package->controllerMask = 0;
            }
            break;
        case FEC_PushPerController:
            // Queues one push for each controller bit: a mask of 5 gives two, with masks 1 and 4.
            for (std::uint32_t b = 0; b < 8; ++b)
                if (mask & (1u << b))
                    QueuePush(c.text, package, 1u << b);
            break;
        case FEC_Pop:
            if (package)
                QueuePop(package);
            break;
        case FEC_PushNoControllers:
            QueuePush(c.text, package, 0);
            break;
        case FEC_PushName:
            if (package)
                PushName(package->name ? package->name : "");
            break;
        case FEC_PopName: {
            // PopName writes kNameLength bytes whatever the length of the name, so the buffer must
            // be that large.
            char name[kNameLength];
            if (package && PopName(name))
                QueueReplace(name, package);
            break;
        }
        case FEC_ClearNames:
            ClearNames();
            break;
        case FEC_IfScript:
        case FEC_IfNotScript: {
            // A missing object or script counts as no match, so FEC_IfNotScript passes then.
            const bool match =
                object && object->currentScript && object->currentScript->nameHash == c.param;
            const bool pass = c.code == FEC_IfScript ? match : !match;
            if (!pass)
                i = r->SkipBlock(i);
            break;
        }
        case FEC_Else:
            // Else is met in normal running only after the branch before it has run, so its own
            // branch is skipped.
            i = r->SkipBlock(i);
            break;
        default:
            break;
        }
    }
}

// Nothing happens to the package until ProcessCommands; the command carries the mask as it was
// when queued.
void FEngine::QueueCommand(std::uint32_t kind, const char* name, FEPackage* package,
                           std::uint32_t mask) {
    auto* c = new FEPackageCommand;
    if (name)
        c->SetName(name);
    c->kind = kind;
    c->mask = mask;
    c->package = package;
    commands.AddTail(c);
}

void FEngine::QueuePush(const char* name, FEPackage* package, std::uint32_t mask) {
    // A package can pass on only controllers it holds: mask 6 from a package with mask 3 gives 2.
    // Without a package the mask goes through whole.
    QueueCommand(FEPC_Push, name, package, package ? mask & package->controllerMask : mask);
}

void FEngine::QueuePop(FEPackage* package) {
    // The command takes the package's controllers with it, so the mask is read before it is
    // cleared. ProcessCommands gives them to the parent.
    QueueCommand(FEPC_Pop, nullptr, package, package ? package->controllerMask : 0);
    if (package)
        package->controllerMask = 0;
}

void FEngine::QueueReplace(const char* name, FEPackage* package) {
    // As with a pop, the command holds the controllers while it waits; the new package is then
    // pushed with them.
    QueueCommand(FEPC_Replace, name, package, package ? package->controllerMask : 0);
    if (package)
        package->controllerMask = 0;
}

void FEngine::QueueHandOver(FEPackage* package, bool toChild, std::uint32_t mask) {
    QueueCommand(toChild ? FEPC_ToChild : FEPC_ToParent, nullptr, package,
                 package ? mask & package->controllerMask : 0);
}

// The kind is a set of bits tested in turn: pop, push, then hand-over. A replace has both the pop
// and the push bits and passes through both steps. Commands queued while this runs are handled in
// the same call.
void FEngine::ProcessCommands() {
    while (auto* c = static_cast<FEPackageCommand*>(commands.PopHead())) {
        FEPackage* p = c->package;
        // Level for the push below, less one. A push from level 2 lands on 3; a replace at level 2
        // first lowers this to 1 and lands on 2 again. With no package it is -1, so the new
        // package gets level 0.
        std::int32_t n = p ? std::int32_t(p->level) : -1;
        const bool replace = (c->kind & FEPC_Replace) == FEPC_Replace;
        FEPackage* replaced = nullptr; // compared only: it may be freed
        FEPackage* replacedParent = nullptr;
        if ((c->kind & FEPC_Pop) && n >= 0) {
            if (replace) {
                replaced = p;
                replacedParent = p->parent;
            } else {
                // Children of a popped package move up to its parent before it can be freed, so no
                // parent pointer is left naming it.
                for (FENode* o = loaded.head; o; o = o->next)
                    if (static_cast<FEPackage*>(o)->parent == p)
                        static_cast<FEPackage*>(o)->parent = p->parent;
            }
            if (p->parent)
                p->parent->controllerMask |= c->mask;
            // This also drops other commands queued for the package; the current one is already
            // off the queue. The pointer is cleared because the package may now be freed, and the
            // hand-over step then skips it.
            UnloadPackage(p);
            p = nullptr;
            --n;
        }
        if (c->kind & FEPC_Push) {
            FEPackage* pushed = PushPackage(c->name, std::uint8_t(n + 1), c->mask);
            if (replace && replaced) {
                // A failed replace hands the children to the old parent.
                FEPackage* heir = pushed ? pushed : replacedParent;
                if (pushed)
                    pushed->parent = replacedParent;
                for (FENode* o = loaded.head; o; o = o->next)
                    if (o != pushed && static_cast<FEPackage*>(o)->parent == replaced)
                        static_cast<FEPackage*>(o)->parent = heir;
            } else if (pushed && p) {
                // The controllers move from the parent to the new child; when the push fails the
                // parent keeps those it has.
                pushed->parent = p;
                p->controllerMask &= ~c->mask;
            }
        }
        if ((c->kind & (FEPC_ToParent | FEPC_ToChild)) && p) {
            FEPackage* to = nullptr;
            if (c->kind & FEPC_ToParent) {
                to = p->parent;
            } else {
                // The first child in the loaded list takes the controllers, which is the one with
                // the lowest level.
                for (FENode* o = loaded.head; o && !to; o = o->next)
                    if (static_cast<FEPackage*>(o)->parent == p)
                        to = static_cast<FEPackage*>(o);
            }
            if (to) {
                // Only controllers still held here can move: mask 3 on a package holding 6 moves 2
                // and leaves 4.
                const std::uint32_t bits = c->mask & p->controllerMask;
                p->controllerMask &= ~bits;
                to->controllerMask |= bits;
                // Queued during ProcessCommands, this is picked up by the second delivery in
                // Update.
                QueueMessage(FEM_ControllersHandedOver, nullptr, to, FET_OwnPackage, c->mask);
            }
        }
        c->Release();
    }
}

// When disabled, each package is updated once with the whole time, and messages and commands stay
// queued. When enabled, the time is cut into steps of at most kMaxStep, with delivery and commands
// after each step, so long frames do not skip over what happens between them.
void FEngine::Update(std::int32_t ticks) {
    if (noticesOn)
        game_->OnUpdateBegin();
    if (!enabled) {
        for (FENode* n = loaded.head; n;) {
            FENode* next = n->next;
            static_cast<FEPackage*>(n)->Update(this, ticks);
            n = next;
        }
        if (noticesOn)
            game_->OnUpdateEnd();
        return;
    }
    // Input is read once for the whole time, before the first step.
    if (inputOn)
        UpdateInput(ticks);
    // Negative time counts as 0. The loop still runs once then, with a step of 0, so queued
    // messages and commands are served. Two and a half times kMaxStep gives two full steps and one
    // half step.
    std::int32_t remaining = ticks > 0 ? ticks : 0;
    do {
        const std::int32_t step = remaining < kMaxStep ? remaining : kMaxStep;
        remaining -= step;
        for (FENode* n = loaded.head; n;) {
            FENode* next = n->next;
            auto* p = static_cast<FEPackage*>(n);
            if (!(p->flags & (FEPK_Dormant | FEPK_Paused)))
                p->Update(this, step);
            n = next;
        }
        // Messages go before commands because their responses queue the commands. Commands can
        // queue messages in turn, hence the second delivery; commands that one queues wait for the
        // next pass.
        DeliverMessage();
        ProcessCommands();
        if (messages.count)
            DeliverMessage();
        renderedSinceUpdate = 0;
    } while (remaining > 0);
    if (noticesOn)
        game_->OnUpdateEnd();
}

namespace {

// Four rows of four, with the translation in elements 12 to 14.
struct Matrix {
    float m[16];
};

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Row vectors: a then b.
Matrix multiply(const float* a, const float* b) {
    // Starts at zero because the products are added up in place.
    Matrix r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                r.m[i * 4 + j] += a[i * 4 + k] * b[k * 4 + j];
    return r;
}

// Gives zeros when the object has no such property of 12 bytes, that is, three floats.
void vector_property(const FEObject* o, std::uint32_t id, float out[3]) {
    out[0] = out[1] = out[2] = 0;
    if (const void* p = o->Property(id, 12))
        std::memcpy(out, p, 12);
}

// Builds a group's matrix so that a point turns about the pivot and then moves by the position. A
// missing rotation counts as the identity quaternion, stored as x, y, z, w.
Matrix local_matrix(const FEObject* g) {
    float pivot[3], pos[3];
    float q[4] = {0, 0, 0, 1};
    vector_property(g, FEP_Pivot, pivot);
    vector_property(g, FEP_Position, pos);
    if (const void* p = g->Property(FEP_Rotation, 16))
        std::memcpy(q, p, 16);
    Matrix r{};
    std::memcpy(r.m, kIdentity, sizeof r.m);
    // With no turn and no pivot only the translation is left, so the rotation terms are skipped.
    if (q[3] == 1.0f && pivot[0] == 0 && pivot[1] == 0 && pivot[2] == 0) {
        r.m[12] = pos[0];
        r.m[13] = pos[1];
        r.m[14] = pos[2];
        return r;
    }
    // The terms below form a pure rotation only for a quaternion of unit length; it is not
    // normalised here.
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    // Rotation for row vectors (v' = v * m).
    r.m[0] = 1 - 2 * (y * y + z * z);
    r.m[1] = 2 * (x * y + w * z);
    r.m[2] = 2 * (x * z - w * y);
    r.m[4] = 2 * (x * y - w * z);
    r.m[5] = 1 - 2 * (x * x + z * z);
    r.m[6] = 2 * (y * z + w * x);
    r.m[8] = 2 * (x * z + w * y);
    r.m[9] = 2 * (y * z - w * x);
    r.m[10] = 1 - 2 * (x * x + y * y);
    // Turn about the pivot.
    for (int j = 0; j < 3; ++j) {
        // The translation is chosen so that the pivot itself lands on pivot plus position. With
        // pivot (1, 0, 0) and a quarter turn about z, turned is (0, 1, 0) and the translation is
        // position plus (1, -1, 0), which brings the pivot back to (1, 0, 0) plus position.
        const float turned = pivot[0] * r.m[j] + pivot[1] * r.m[4 + j] + pivot[2] * r.m[8 + j];
        r.m[12 + j] = pos[j] + pivot[j] - turned;
    }
    return r;
}

} // namespace

// Objects with zero alpha are left out and keep their old groupIndex.
void FEngine::AddRenderItem(FEObject* object, const float matrix[16], std::uint16_t group) {
    if (object->Color().a == 0)
        return;
    object->groupIndex = group;
    float pivot[3], pos[3];
    vector_property(object, FEP_Pivot, pivot);
    vector_property(object, FEP_Position, pos);
    const float x = pivot[0] + pos[0], y = pivot[1] + pos[1], z = pivot[2] + pos[2];
    // The z of the object's pivot point after the matrix; the third column is all that is needed
    // for it.
    const float depth = x * matrix[2] + y * matrix[6] + z * matrix[10] + matrix[14];
    // Written as a negation so that a NaN depth is dropped too. SortRenderList relies on positive
    // depths.
    if (!(depth > 0))
        return;
    if (renderCount < kRenderMax) {
        renderList[renderCount++] = FERenderItem{object, depth};
        return;
    }
    // Objects past kRenderMax are not drawn. The flag limits the count and the print to once for
    // each package.
    FEPackage* p = static_cast<FEPackage*>(renderPackage_);
    if (p && !p->renderOverflowReported) {
        p->renderOverflowReported = true;
        ++renderOverflows;
        PRINT(PRINT_GRAPHICS, "FEngine::Render - package %s draws more than %u objects\n",
              p->name ? p->name : "?", kRenderMax);
    }
}

// A group with zero alpha hides its whole subtree, as its children are never visited.
void FEngine::RenderGroup(FEGroup* group, const float parent[16], std::uint16_t groupNumber) {
    if (group->Color().a == 0)
        return;
    const Matrix local = local_matrix(group);
    const Matrix world = multiply(local.m, parent);
    // Numbers start at 1 in each package, since 0 stands for the top level. The group records its
    // parent's number and passes its own to its children.
    const std::uint16_t number = ++groupCounter;
    group->groupIndex = groupNumber;
    game_->BeginGroup(number, group);
    RenderChildren(group->children, world.m, number);
}

// Walks the tree depth first and flattens it: groups recurse with their combined matrix, and other
// objects go into the one render list.
void FEngine::RenderChildren(const FEList& objects, const float matrix[16],
                             std::uint16_t groupNumber) {
    for (FENode* n = objects.head; n; n = n->next) {
        auto* o = static_cast<FEObject*>(n);
        if (o->type == FE_Group)
            RenderGroup(static_cast<FEGroup*>(o), matrix, groupNumber);
        else
            AddRenderItem(o, matrix, groupNumber);
    }
}

// A radix sort on the bits of the depths, lowest byte first, giving ascending depth. Positive
// floats order like their bits read as unsigned integers: 1.0 is 0x3F800000 and 2.0 is 0x40000000.
// Each pass is stable, so objects of equal depth keep their tree order. The arrays swap after each
// pass, and the even number of passes leaves the result in renderList, where Render reads it.
void FEngine::SortRenderList() {
    std::uint32_t counts[256];
    FERenderItem* from = renderList;
    FERenderItem* to = renderSorted;
    for (int pass = 0; pass < 4; ++pass) {
        const int shift = pass * 8;
        std::memset(counts, 0, sizeof counts);
        for (std::uint32_t i = 0; i < renderCount; ++i) {
            std::uint32_t key;
            // Copying the bytes reads the float's bits without breaking the aliasing rules.
            std::memcpy(&key, &from[i].depth, 4);
            ++counts[(key >> shift) & 0xFF];
        }
        std::uint32_t total = 0;
        // Turns the counts into the first output index of each byte value: 2, 0, 3 becomes 0, 2,
        // 2.
        for (std::uint32_t& c : counts) {
            const std::uint32_t here = c;
            c = total;
            total += here;
        }
        for (std::uint32_t i = 0; i < renderCount; ++i) {
            std::uint32_t key;
            std::memcpy(&key, &from[i].depth, 4);
            to[counts[(key >> shift) & 0xFF]++] = from[i];
        }
        FERenderItem* t = from;
        from = to;
        to = t;
    }
}

// Each package is collected, sorted and handed over by itself, so depths are not compared between
// packages and the list order decides. A package with nothing to draw still gets its begin and end
// calls.
void FEngine::Render() {
    for (FENode* n = loaded.head; n; n = n->next) {
        auto* p = static_cast<FEPackage*>(n);
        if (p->flags & FEPK_Dormant)
            continue;
        groupCounter = 0;
        game_->BeginPackageRender(p);
        renderCount = 0;
        // Set during collection so that AddRenderItem can tell which package overflowed the list.
        renderPackage_ = p;
        RenderChildren(p->objects, kIdentity, 0);
        renderPackage_ = nullptr;
        if (renderCount) {
            SortRenderList();
            game_->RenderObjects(renderList, renderCount);
        }
        game_->EndPackageRender(p);
    }
    renderedSinceUpdate = enabled;
}

// False when the stack is full. Longer names are cut to kNameLength - 1 characters; strncpy writes
// no terminator in that case, so it is set by hand.
bool FEngine::PushName(const char* name) {
    if (nameCount >= kNameStackSize)
        return false;
    std::strncpy(names[nameCount], name ? name : "", kNameLength - 1);
    names[nameCount][kNameLength - 1] = 0;
    ++nameCount;
    return true;
}

// False on an empty stack, with out left untouched.
bool FEngine::PopName(char* out) {
    if (nameCount == 0)
        return false;
    --nameCount;
    std::memcpy(out, names[nameCount], kNameLength);
    return true;
}

// Clears an earlier entry of the same package first, because StoredFocus returns the first match
// and could otherwise give the old object. Slots are used in a ring, so once all are taken the
// next store overwrites the one written longest ago.
void FEngine::StoreFocus(FEPackage* package) {
    const std::uint32_t hash = package->nameHash;
    for (FocusEntry& e : focus)
        if (e.packageHash == hash)
            e = FocusEntry{0, 0};
    // No current object is stored as id 0, which FEC_RestoreFocus treats like nothing stored.
    focus[focusNext] = FocusEntry{hash, package->currentObject ? package->currentObject->id : 0};
    focusNext = (focusNext + 1) % kFocusSlots;
}

// A hash of 0 marks an empty slot, so a package whose hash is 0 never matches.
std::uint32_t FEngine::StoredFocus(const FEPackage* package) const {
    for (const FocusEntry& e : focus)
        if (e.packageHash == package->nameHash && e.packageHash != 0)
            return e.objectId;
    return 0;
}
