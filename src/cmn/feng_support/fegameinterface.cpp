/*
 * Connects the front-end engine to the game: engine callbacks are passed on to the screen registry
 * (CFEScreenManager), the draw context or a hook function, so little state lives here. The two
 * long paths are package loading and unloading. PackageLoaded registers a package, pulls in the
 * packages it names through LoadDependency, which calls PackageLoaded again for a file it reads,
 * and then makes the screen and fills the texts. PackageUnloading takes this apart and may refuse.
 * One interface object, one string hook and one set of layout scales serve all callers, without
 * locking.
 */
#include "cmn/feng_support/fegameinterface.h"

#include "cmn/feng_support/fedraw.h"
#include "cmn/feng_support/fescreen.h"
#include "cmn/shell/appmsgqueue.h"
#include "lib/cmn/feng/fedrawrecord.h"
#include "lib/cmn/feng/felistbox.h"
#include "lib/cmn/feng/fengine.h"
#include "lib/platform/input/input.h"
#include "lib/platform/memory/mem.h"
#include "lib/platform/text/str.h"
#include "lib/platform/text/wordapi.h"

#include <cstring>
#include <new>
#include <strings.h>

namespace {

// Made by Create and freed by Destroy. It stays null when the allocation fails, so callers of Get
// must expect null.
CFEGameInterface* g_interface = nullptr;
FELayoutScales g_scales;

// Keeps a string's text in step with its label: a label change looks the text up at once, without
// a refresh of the whole package.
class LocalizedTextHook final : public FEStringHook {
public:
    void LabelChanged(FEString* string) override { FE_FillLocalizedText(string); }
};
LocalizedTextHook g_textHook;

// Ignores case but wants the bare name: "SafeZone.fng" matches, "fe/safezone.fng" does not.
bool is_safe_zone(const FEPackage* package) {
    return package && package->name && strcasecmp(package->name, "safezone.fng") == 0;
}

// Lets a lambda serve as the engine's object visitor. The visitor holds only a reference to the
// callable, so it must not outlive this call.
template <class Fn> void each_object(FEPackage* package, Fn visit) {
    class Visitor final : public FEObjectVisitor {
    public:
        explicit Visitor(Fn& v) : v_(v) {}
        bool Visit(FEObject* object) override {
            v_(object);
            return true;
        }

    private:
        Fn& v_;
    };
    Visitor visitor(visit);
    package->ForEachObject(visitor);
}

// The package names of the package's push commands, without their paths.
template <class Each> void each_named_package(const FEPackage* package, Each each) {
    // The table belongs to the caller and is freed after the loop, so leaving the loop early would
    // leak it. The name passed to the callback sits in a stack buffer: a callback that keeps it
    // must copy it.
    FEPackageNameTable* table = package->CollectPackageNames();
    if (!table)
        return;
    for (std::uint32_t i = 0; i < table->count; ++i) {
        const FEPackageName& e = table->entries[i];
        if (!e.name || !FE_IsPackageCommand(e.command))
            continue;
        char base[CFEScreen::kNameSize];
        FE_CopyBaseName(base, sizeof base, e.name);
        each(base);
    }
    MEM_freebuffer(table);
}

// Looks the texts of the visible cells up again. With firstRow 5 and visibleRows 3 only rows 5, 6
// and 7 are touched; cells scrolled out of view keep the text they had.
void refill_code_list(FECodeListBox* list) {
    if (!list->grid || list->totalColumns == 0 || list->totalRows == 0)
        return;
    for (std::uint32_t r = 0; r < list->visibleRows; ++r)
        for (std::uint32_t c = 0; c < list->visibleColumns; ++c) {
            const std::uint32_t column = std::uint32_t(list->firstColumn) + c;
            const std::uint32_t row = std::uint32_t(list->firstRow) + r;
            const FEListCell* cell = list->VisibleCell(column, row);
            // A string id of -1 marks a cell without a localized text, so its present text must
            // stay.
            if (!cell || cell->kind != FELC_Text || cell->stringId == -1)
                continue;
            char16_t wide[512];
            STR_towide(wide, sizeof wide / sizeof wide[0],
                       WORDAPI_findstring(std::uint32_t(cell->stringId)));
            FE_SetListCell(list, column, row, wide, cell->stringId);
        }
}

} // namespace

FELayoutScales& FE_LayoutScales() {
    return g_scales;
}

// The string hook and the name settings are applied on every call, even when the interface already
// exists; only the object itself is made once.
void CFEGameInterface::Create() {
    FENG_SetStringHook(&g_textHook);
    FEngine& engine = FEngine::Get();
    engine.keepNames = 0;
    engine.keepScriptNames = 0;
    if (g_interface)
        return;
    void* memory = MEM_alloc("CFEGameInterface", sizeof(CFEGameInterface), 0);
    g_interface = memory ? new (memory) CFEGameInterface : nullptr;
}

// Tries again on each call while there is no object. Use Existing where a lookup must not create
// one, as in shutdown code.
CFEGameInterface* CFEGameInterface::Get() {
    if (!g_interface)
        Create();
    return g_interface;
}

CFEGameInterface* CFEGameInterface::Existing() {
    return g_interface;
}

void CFEGameInterface::Destroy() {
    if (!g_interface)
        return;
    // The engine must let go of the object before it is freed, or it would call into released
    // memory. Existing is used so that shutdown does not make an engine, and an interface
    // installed by someone else is left in place.
    if (FEngine* engine = FEngine::Existing(); engine && &engine->Game() == g_interface)
        engine->SetGameInterface(nullptr);
    FENG_SetStringHook(nullptr);
    // The object was built by placement new in a MEM_alloc block, so the destructor is run by hand
    // and the block goes back through MEM_freebuffer; a plain delete would not match.
    g_interface->~CFEGameInterface();
    MEM_freebuffer(g_interface);
    g_interface = nullptr;
}

// The returned pointer and *buffer are the same block. freeAfterUse is always set to true, which
// makes the caller responsible for freeing it.
const std::uint8_t* CFEGameInterface::LoadFile(const char* name, void** buffer, bool* freeAfterUse,
                                               std::uint32_t* size) {
    std::uint32_t bytes = 0;
    void* image = CFEScreenManager::Get().LoadArtFile(name, &bytes);
    if (buffer)
        *buffer = image;
    if (freeAfterUse)
        *freeAfterUse = true;
    if (size)
        *size = bytes;
    return static_cast<const std::uint8_t*>(image);
}

// The result tells whether a hook is installed, not whether the resources were found: with a hook
// it is true even for no records.
bool CFEGameInterface::LoadResources(FEPackage*, std::uint32_t count, FEResource* records) {
    if (!resourceHook)
        return false;
    for (std::uint32_t i = 0; i < count && records; ++i)
        resourceHook(&records[i]);
    return true;
}

void CFEGameInterface::UnloadResources(FEPackage*, std::uint32_t count, FEResource* records) {
    if (!releaseHook)
        return;
    for (std::uint32_t i = 0; i < count && records; ++i)
        releaseHook(&records[i]);
}

void CFEGameInterface::PackageLoaded(FEPackage* package) {
    if (!package)
        return;
    CFEScreenManager& registry = CFEScreenManager::Get();
    if (!registry.FindPackage(package->name)) {
        // The record must go in before the dependencies are loaded. LoadDependency skips a name
        // the registry knows, and this is what stops two packages that name each other from
        // loading each other without end.
        registry.AddPackageRecord(package);
        each_named_package(package, [&](const char* base) {
            LoadDependency(base);
            registry.SetOwner(base, package);
        });
        registry.CreateScreen(package->name, package->controllerMask);
    }
    // Also reached by a package that already had a record: its texts are filled again and its
    // screen is enabled.
    each_object(package, [](FEObject* o) { FE_RefreshObjectText(o); });
    package->Update(&FEngine::Get(), 0);
    registry.EnableScreenOf(package);
    registry.SendMessage(FEM_PackageLoaded, nullptr, 0, package);
}

void CFEGameInterface::LoadDependency(const char* name) {
    if (!name)
        return;
    FEngine& engine = FEngine::Get();
    CFEScreenManager& registry = CFEScreenManager::Get();
    // The cache is asked for the name as given, then for the name without its path.
    FEPackage* p = engine.FindCached(name);
    if (!p)
        p = engine.FindCached(FE_BaseName(name));
    if (p) {
        p->flags |= FEPK_Cached;
        registry.EnableScreenOf(p);
        each_object(p, [](FEObject* o) {
            // A cached package still holds the state of its last use, so its objects go back to
            // the start of their INIT script before it is shown again.
            o->SetScript(FEHashUpper("INIT"), true);
            if (o->currentScript)
                o->currentScript->time = 0;
            o->flags |= FEO_StickyBits;
        });
        p->controllerMask = 255;
        p->level = 0;
    } else if (!registry.FindPackage(name)) {
        void* buffer = nullptr;
        bool freeAfter = false;
        std::uint32_t size = 0;
        const std::uint8_t* image = LoadFile(name, &buffer, &freeAfter, &size);
        if (!image)
            return;
        p = engine.LoadPackageFromMemory(image, size, false);
        // Freed before the result is tested, so that a package that fails to parse does not leak
        // its file image.
        if (freeAfter)
            MEM_freebuffer(buffer);
        if (!p)
            return;
        // Must be set before PackageLoaded, which hands the mask to CreateScreen.
        p->controllerMask = 255;
        p->level = 0;
        PackageLoaded(p);
        p->flags |= FEPK_Cached;
        engine.AddToCache(p);
        registry.DisableScreenOf(p);
    }
    if (CFEScreen* s = registry.FindScreen(name))
        s->disabled = 0;
}

// Returns false to keep the package: that happens when it is cached and the registry still counts
// it as a shared dependency. Its draw data has been released and the notices sent by then, so
// listeners hear of the unloading in either case.
bool CFEGameInterface::PackageUnloading(FEPackage* package) {
    if (!package)
        return true;
    CFEScreenManager& registry = CFEScreenManager::Get();
    each_object(package, [](FEObject* o) { FEDRAW_ReleaseObjectData(o); });
    if (CAppMessageQueue* queue = APP_GetMessageQueue()) {
        if (EventNode* node = queue->PostEvent(std::uint16_t(kAppMsgPackageUnloading), false)) {
            char text[sizeof node->payload] = {};
            // Copies one character less than the zeroed buffer holds, so a long name is cut but
            // still terminated; the payload length counts the terminator.
            std::strncpy(text, package->name ? package->name : "", sizeof text - 1);
            node->SetPayload(text, std::uint32_t(std::strlen(text) + 1));
        }
    }
    registry.SendMessage(FEM_PackageUnloading, nullptr, 0, package);
    if ((package->flags & FEPK_Cached) && registry.IsSharedDependency(package)) {
        registry.DisableScreenOf(package);
        return false;
    }
    char name[CFEScreen::kNameSize] = {};
    std::strncpy(name, package->name ? package->name : "", sizeof name - 1);
    registry.RemovePackage(name);
    // A dependency goes too unless another package names it. If A and B both name C, unloading A
    // leaves C in place, and unloading B later takes C with it.
    each_named_package(package, [&](const char* base) {
        if (!registry.IsNamedByOther(base, package))
            registry.UnloadPackage(base);
    });
    package->flags &= std::uint8_t(~FEPK_Cached);
    return true;
}

bool CFEGameInterface::CanReleaseLibrary(FEPackage*) {
    return false;
}

void CFEGameInterface::MessageToGame(std::uint32_t message, FEObject* object, std::uint32_t mask,
                                     FEPackage* package) {
    CFEScreenManager::Get().SendMessage(message, object, mask, package);
}

void CFEGameInterface::MessageToScreens(std::uint32_t message, FEObject* object, std::uint32_t mask,
                                        FEPackage* package) {
    CFEScreenManager::Get().SendScreensMessage(message, object, mask, package);
}

void CFEGameInterface::BeginPackageRender(FEPackage* package) {
    if (is_safe_zone(package))
        g_scales.x = g_scales.y = 1.0f;
}

// Copies the saved pair back, so code that changes x and y for good must set savedX and savedY as
// well, or the change is lost after the safe zone package is drawn.
void CFEGameInterface::EndPackageRender(FEPackage* package) {
    if (is_safe_zone(package)) {
        g_scales.x = g_scales.savedX;
        g_scales.y = g_scales.savedY;
    }
}

// Without a draw context the group is dropped; GetGroupMatrix then reports false and RenderObjects
// draws nothing.
void CFEGameInterface::BeginGroup(std::uint16_t number, FEGroup* group) {
    if (CFEDrawContext* context = FEDRAW_GetContext())
        context->BeginGroup(number, group);
}

bool CFEGameInterface::GetGroupMatrix(std::uint16_t number, float matrix[16]) {
    CFEDrawContext* context = FEDRAW_GetContext();
    return context && context->GetGroupMatrix(number, matrix);
}

void CFEGameInterface::RenderObjects(const FERenderItem* items, std::uint32_t count) {
    if (CFEDrawContext* context = FEDRAW_GetContext())
        context->RenderObjects(items, count);
}

void CFEGameInterface::GameSlot15(float matrix[16]) {
    if (!matrix)
        return;
    // Writes the identity matrix: indices 0, 5, 10 and 15 are the diagonal.
    for (int i = 0; i < 16; ++i)
        matrix[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

std::uint32_t CFEGameInterface::GetControllerButtons(std::uint32_t controller, std::int32_t) {
    return controllerHook ? controllerHook(controller) : 0;
}

// Without a mouse the buttons read as released, while x and y keep whatever the caller had in the
// sample.
void CFEGameInterface::GetPointerState(FEPointerSample* sample) {
    if (!sample)
        return;
    const auto* mouse = reinterpret_cast<const MouseState*>(MOUSE_getstate(INPUT_STATE_READ));
    sample->buttons = 0;
    if (!mouse)
        return;
    sample->x = std::int16_t(mouse->x);
    sample->y = std::int16_t(mouse->y);
    if (mouse->buttons[0])
        sample->buttons |= 1;
    if (mouse->buttons[1])
        sample->buttons |= 2;
}

// The edges count as inside: for a rectangle from (10, 20) to (110, 70) the point (110, 70) is a
// hit. Object types without a screen rectangle are never hit.
int CFEGameInterface::IsPointInObject(float x, float y, FEObject* object) {
    float rect[4];
    if (!object || !FEDRAW_GetObjectScreenRect(object, rect))
        return 0;
    return x >= rect[0] && x <= rect[2] && y >= rect[1] && y <= rect[3] ? 1 : 0;
}

// The answer is left in listCellTaken, which the next call overwrites, so read it straight after
// the update.
void CFEGameInterface::UpdateListCell(FEListBox* list, std::uint32_t column, std::uint32_t row) {
    listCellTaken = CFEScreenManager::Get().OfferListCell(list, column, row);
}

void FE_FillLocalizedText(FEString* string) {
    if (!string || (string->flags & 1))
        return;
    const char* text = WORDAPI_findstring(string->labelHash);
    const std::size_t n = std::strlen(text);
    // Each source byte widens to at most one 16-bit unit, so n + 1 units hold the text and its
    // terminator. The pointer is tested afterwards in case the reservation failed.
    string->text.Reserve(std::uint32_t(n + 1));
    if (string->text.text)
        STR_towide(string->text.text, n + 1, text);
}

void FE_RefreshObjectText(FEObject* object) {
    if (!object || (object->flags & 1))
        return;
    if (object->type == FE_String)
        FE_FillLocalizedText(static_cast<FEString*>(object));
    else if (object->type == FE_CodeList)
        refill_code_list(static_cast<FECodeListBox*>(object));
}

void FE_RefreshPackageTexts(FEPackage* package) {
    if (package)
        each_object(package, [](FEObject* o) { FE_RefreshObjectText(o); });
}

// Searches from the narrowest place to the widest. A package that is not in the engine's loaded
// list is first looked up in the registry; then come the named package, all of the engine's
// packages and the registry once more. The result can therefore belong to a package other than the
// one named.
FEObject* FE_FindObjectByHash(const char* packageName, std::uint32_t hash) {
    CFEScreenManager& registry = CFEScreenManager::Get();
    FEngine& engine = FEngine::Get();
    if (!engine.loaded.FindByName(packageName))
        if (FEObject* o = registry.FindObject(packageName, hash))
            return o;
    if (packageName)
        if (FEObject* o = engine.FindObject(hash, packageName))
            return o;
    if (FEObject* o = engine.FindObject(hash, nullptr))
        return o;
    return registry.FindObject(packageName, hash);
}

FEObject* FE_FindObject(const char* packageName, const char* objectName) {
    return objectName ? FE_FindObjectByHash(packageName, FEHashUpper(objectName)) : nullptr;
}

FEPackage* FE_FindPackage(const char* name) {
    return CFEScreenManager::Get().FindPackage(name);
}

// The loaded list is tried before the registry. When neither knows the name, the message is still
// queued, with a null package.
void FE_PostMessage(const CFEScreen* screen, std::uint32_t hash, const char* packageName,
                    std::uint32_t mask) {
    const char* name = packageName ? packageName : (screen ? screen->name : nullptr);
    FEngine& engine = FEngine::Get();
    auto* package = static_cast<FEPackage*>(name ? engine.loaded.FindByName(name) : nullptr);
    if (!package)
        package = FE_FindPackage(name);
    engine.QueueMessage(hash, nullptr, package, 0, mask);
}

// Dots are folded too, so "My file.v1" becomes "My_file_v1"; an extension has to be added after
// the call.
void FE_FoldFileName(char* text) {
    if (!text)
        return;
    static constexpr struct {
        const char* from;
        char to;
    } kPairs[] = {
        {" .-'", '_'},
        {"\xC5\xC4", 'A'},
        {"\xD6", 'O'},
        {"\xDC", 'U'},
        {"\xA7", '_'},
        {"\xE5\xE4\xE0\xE2", 'a'},
        {"\xEB\xE8\xE9\xEA", 'e'},
        {"\xEF\xEE", 'i'},
        {"\xF6\xF4", 'o'},
        {"\xFC\xF9\xFB", 'u'},
        {"\xE7", 'c'},
        {"\x9C", '_'},
        // Not in the game's table: a name must never make a path.
        {"/\\:", '_'},
    };
    for (char* c = text; *c; ++c) {
        // Plain char may be signed; without the cast, bytes from 0x80 up would compare as negative
        // and be taken for control characters.
        const auto byte = static_cast<unsigned char>(*c);
        if (byte < 0x20 || byte == 0x7F) {
            *c = '_';
            continue;
        }
        // The first matching pair wins, and the break keeps the replaced character from being
        // tested against later pairs. The loop condition keeps *c from being zero, which strchr
        // would find in every string.
        for (const auto& pair : kPairs)
            if (std::strchr(pair.from, *c)) {
                *c = pair.to;
                break;
            }
    }
}

void FE_CopyWide(char16_t* destination, std::size_t capacity, const char16_t* source) {
    if (!destination || capacity == 0)
        return;
    std::size_t n = 0;
    // Leaves room for the terminator: with capacity 4, "abcdef" is copied as "abc".
    for (; source && source[n] && n + 1 < capacity; ++n)
        destination[n] = source[n];
    destination[n] = 0;
}
