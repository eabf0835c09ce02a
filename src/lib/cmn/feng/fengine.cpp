#include "lib/cmn/feng/fengine.h"

#include "lib/cmn/feng/fereader.h"

#include <cstring>

namespace {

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

FEngine* FEngine::Existing() {
    return g_engine;
}

void FEngine::Reset() {
    delete g_engine;
    g_engine = nullptr;
}

void FEngine::ReleasePackages() {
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
}

FEPackage* FEngine::LoadPackageFromMemory(const std::uint8_t* image, std::uint32_t size,
                                          bool isLibrary) {
    return FEPackageReader::Read(image, size, *game_, this, keepNames, keepScriptNames, isLibrary);
}

void FEngine::InsertLoaded(FEPackage* package) {
    FENode* after = nullptr;
    for (FENode* n = loaded.head; n; n = n->next)
        if (static_cast<FEPackage*>(n)->level <= package->level)
            after = n;
    loaded.AddAfter(after, package);
}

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
    // List-box scrolling comes first once list boxes are built.
    if (const FEMessageResponse* r = object->FindResponse(message))
        ExecuteResponse(r, object, package, mask);
}

void FEngine::DeliverMessage() {
    while (auto* m = static_cast<FEMessage*>(messages.PopHead())) {
        if (noticesOn)
            game_->OnMessageDelivered(m->messageHash, m->target, m->targetObject, m->object,
                                      m->package, m->controllerMask);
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
                QueuePush(c.text, package, package->controllerMask);
                package->controllerMask = 0;
            }
            break;
        case FEC_PushPerController:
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
            const bool match =
                object && object->currentScript && object->currentScript->nameHash == c.param;
            const bool pass = c.code == FEC_IfScript ? match : !match;
            if (!pass)
                i = r->SkipBlock(i);
            break;
        }
        case FEC_Else:
            i = r->SkipBlock(i);
            break;
        default:
            break;
        }
    }
}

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
    QueueCommand(FEPC_Push, name, package, package ? mask & package->controllerMask : mask);
}

void FEngine::QueuePop(FEPackage* package) {
    QueueCommand(FEPC_Pop, nullptr, package, package ? package->controllerMask : 0);
    if (package)
        package->controllerMask = 0;
}

void FEngine::QueueReplace(const char* name, FEPackage* package) {
    QueueCommand(FEPC_Replace, name, package, package ? package->controllerMask : 0);
    if (package)
        package->controllerMask = 0;
}

void FEngine::QueueHandOver(FEPackage* package, bool toChild, std::uint32_t mask) {
    QueueCommand(toChild ? FEPC_ToChild : FEPC_ToParent, nullptr, package,
                 package ? mask & package->controllerMask : 0);
}

bool FEngine::PushName(const char* name) {
    if (nameCount >= kNameStackSize)
        return false;
    std::strncpy(names[nameCount], name ? name : "", kNameLength - 1);
    names[nameCount][kNameLength - 1] = 0;
    ++nameCount;
    return true;
}

bool FEngine::PopName(char* out) {
    if (nameCount == 0)
        return false;
    --nameCount;
    std::memcpy(out, names[nameCount], kNameLength);
    return true;
}

void FEngine::StoreFocus(FEPackage* package) {
    const std::uint32_t hash = package->nameHash;
    for (FocusEntry& e : focus)
        if (e.packageHash == hash)
            e = FocusEntry{0, 0};
    focus[focusNext] = FocusEntry{hash, package->currentObject ? package->currentObject->id : 0};
    focusNext = (focusNext + 1) % kFocusSlots;
}

std::uint32_t FEngine::StoredFocus(const FEPackage* package) const {
    for (const FocusEntry& e : focus)
        if (e.packageHash == package->nameHash && e.packageHash != 0)
            return e.objectId;
    return 0;
}
