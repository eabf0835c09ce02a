/*
 * Keeps two doubly linked lists, one of screens and one of package records, and routes engine
 * messages, frame updates and package loads through them. A screen links itself in from its
 * constructor and out from its destructor, while a record is a small node that points at a package
 * the engine holds. The two lists are tied by name alone, so finding the screen of a package means
 * a name or name-hash lookup. Unloading asks the engine first and then looks at which records are
 * left. The free functions at the end handle paths, list cells, string texts, glyphs and texture
 * coordinates.
 */
#include "cmn/feng_support/fescreen.h"

#include "cmn/feng_support/fegameinterface.h"
#include "cmn/feng_support/fepackager.h"
#include "lib/cmn/feng/felistbox.h"
#include "lib/cmn/feng/fengine.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/images/font.h"
#include "lib/platform/memory/mem.h"
#include "lib/platform/text/wordapi.h"

#include <cstring>
#include <strings.h>

namespace {

constexpr std::uint32_t kCodeFlags = 0x408;
// One less than CFEScreen::kNameSize, so a buffer of this length plus one holds a cut name and its
// terminator.
constexpr std::size_t kPackageNameMax = 127;

IFEScreenCreateHook g_defaultCreateHook;

// Names up to 127 characters, compared ignoring case.
bool same_name(const char* a, const char* b) {
    // A null on either side never matches, so a package without a name cannot be found by any
    // text.
    return a && b && strncasecmp(a, b, kPackageNameMax) == 0;
}

FEngine& engine() {
    return FEngine::Get();
}

} // namespace

CFEScreen::CFEScreen(const char* text) {
    // With a null text the name stays the empty string from the member initializer. strncpy adds
    // no terminator when it cuts, hence the explicit one.
    if (text != nullptr) {
        std::strncpy(name, text, kNameSize - 1);
        name[kNameSize - 1] = '\0';
    }
    // This runs in the base constructor, so the screen is in the list before the derived part is
    // built.
    CFEScreenManager::Get().AddScreen(this);
}

CFEScreen::~CFEScreen() {
    // The base destructor runs last, so the screen is still listed while a derived destructor
    // works.
    CFEScreenManager::Get().RemoveScreen(this);
}

void* CFEScreen::operator new(std::size_t size) noexcept {
    // Because this operator is noexcept, a null result makes the new expression skip the
    // constructor and yield null, so nothing gets registered.
    return FESCREEN_AllocCode(size);
}

void CFEScreen::operator delete(void* memory) {
    MEM_freebuffer(memory);
}

FEObject* CFEScreen::FindObject(const char* objectName) const {
    return FE_FindObject(name, objectName);
}

CFEScreenManager& CFEScreenManager::Get() {
    static CFEScreenManager manager;
    return manager;
}

void CFEScreenManager::Reset() {
    CFEScreenManager& m = Get();
    // RemoveScreen moves head forward, which ends the loop. The screens are not deleted here; when
    // one is destroyed later, its destructor finds it unlisted and changes nothing.
    while (m.head != nullptr)
        m.RemoveScreen(m.head);
    // Frees the record nodes only; the engine is not asked to unload the packages.
    while (m.recordHead != nullptr)
        m.UnlinkRecord(m.recordHead);
    m.screensAdded = 0;
    m.recordsAdded = 0;
    m.createHook_ = nullptr;
    m.language_ = -1;
}

void CFEScreenManager::Create() {
    Get();
}

void CFEScreenManager::Destroy() {
    CFEScreenManager& m = Get();
    // Runs before the hook and language are reset; the manager object itself is a function static
    // and stays usable afterwards.
    m.UnloadAll();
    m.createHook_ = nullptr;
    m.language_ = -1;
}

void CFEScreenManager::SetCreateHook(IFEScreenCreateHook* hook) {
    createHook_ = hook;
}

CFEScreen* CFEScreenManager::CreateScreen(const char* text, std::uint32_t argument) {
    return (createHook_ ? createHook_ : &g_defaultCreateHook)->CreateScreen(text, argument);
}

bool CFEScreenManager::Holds(const CFEScreen* screen) const {
    // Compares addresses without reading through the argument, so it can be asked about a screen
    // that may already be deleted.
    for (const CFEScreen* s = head; s != nullptr; s = s->next)
        if (s == screen)
            return true;
    return false;
}

void CFEScreenManager::AddScreen(CFEScreen* screen) {
    // Appending a listed screen a second time would overwrite its links and cut the list, so
    // duplicates are turned away.
    if (screen == nullptr || Holds(screen))
        return;
    screen->prev = tail;
    screen->next = nullptr;
    (tail != nullptr ? tail->next : head) = screen;
    tail = screen;
    ++screenCount;
    ++screensAdded;
}

void CFEScreenManager::RemoveScreen(CFEScreen* screen) {
    // An unlisted screen has null links, and unlinking it would set head and tail from those
    // nulls, losing the whole list.
    if (screen == nullptr || !Holds(screen))
        return;
    (screen->prev != nullptr ? screen->prev->next : head) = screen->next;
    (screen->next != nullptr ? screen->next->prev : tail) = screen->prev;
    screen->next = screen->prev = nullptr;
    --screenCount;
}

CFEScreen* CFEScreenManager::FindScreen(const char* text) const {
    for (CFEScreen* s = head; s != nullptr && text != nullptr; s = s->next)
        if (strcasecmp(s->name, text) == 0)
            return s;
    return nullptr;
}

FEPackage* CFEScreenManager::PushPackage(const char* text) {
    return engine().PushPackage(text, 0, 255);
}

void CFEScreenManager::AddPackageRecord(FEPackage* package) {
    if (!package)
        return;
    auto* r = static_cast<PackageRecord*>(MEM_alloc("CFEScreenManager", sizeof(PackageRecord), 0));
    // Without a record the package is also not prepared or marked active below.
    if (!r)
        return;
    *r = PackageRecord{};
    // Records are appended, so walking from recordHead visits packages in the order they were
    // recorded.
    r->package = package;
    r->prev = recordTail;
    (recordTail ? recordTail->next : recordHead) = r;
    recordTail = r;
    ++recordCount;
    ++recordsAdded;
    package->BuildTargetLists();
    package->BuildButtonMap();
    package->ResetScripts();
    package->flags |= FEPK_Active;
}

void CFEScreenManager::UnlinkRecord(PackageRecord* r) {
    (r->prev ? r->prev->next : recordHead) = r->next;
    (r->next ? r->next->prev : recordTail) = r->prev;
    --recordCount;
    // The node is freed here, so callers must take r->next or the package pointer beforehand if
    // they still need it.
    MEM_freebuffer(r);
}

CFEScreenManager::PackageRecord* CFEScreenManager::FindRecord(const char* text) const {
    for (PackageRecord* r = recordHead; r && text; r = r->next)
        if (same_name(r->package->name, text))
            return r;
    return nullptr;
}

FEPackage* CFEScreenManager::FindPackage(const char* text) const {
    PackageRecord* r = FindRecord(text);
    return r ? r->package : nullptr;
}

void CFEScreenManager::RemovePackage(const char* text) {
    // The screen goes before the record; its destructor takes it out of the screens list. Neither
    // step touches the package itself.
    if (CFEScreen* s = FindScreen(text))
        delete s;
    if (PackageRecord* r = FindRecord(text))
        UnlinkRecord(r);
}

void CFEScreenManager::ActivatePackage(FEPackage* package) {
    if (!package)
        return;
    package->ResetScripts();
    package->flags |= FEPK_Active;
    FEngine& e = engine();
    // A package that is already loaded only gets its scripts reset and its flag set; activating it
    // twice is avoided.
    if (e.loaded.Contains(package))
        return;
    // A cached package must leave the cache before it is activated, and its screen, which may have
    // been disabled meanwhile, is switched on again.
    if (e.cache.Contains(package)) {
        e.RemoveFromCache(package);
        if (CFEScreen* s = FindScreen(package->name))
            s->disabled = 0;
    }
    e.Activate(package);
}

void CFEScreenManager::UnloadPackage(const char* text) {
    PackageRecord* r = FindRecord(text);
    if (!r)
        return;
    FEPackage* package = r->package;
    // The unload may free the name with the package.
    char saved[kPackageNameMax + 1];
    std::strncpy(saved, package->name ? package->name : "", kPackageNameMax);
    saved[kPackageNameMax] = '\0';
    FEngine& e = engine();
    e.UnloadPackage(package);
    // Looked up afresh by the saved name, since the unload may have removed the record and r would
    // then point at freed memory.
    r = FindRecord(saved);
    if (!r)
        return;
    // Kept as a dependency or cached: take it back and unload it for good.
    r->package->flags &= std::uint8_t(~FEPK_Cached);
    // With the cached flag cleared, this moves the package from the cache back to the loaded ones,
    // so that the second unload finds it there.
    ActivatePackage(r->package);
    e.UnloadPackage(r->package);
    // A package the engine would not let go still loses its record, so that
    // the registry never points at it.
    if ((r = FindRecord(saved)) != nullptr && !e.loaded.Contains(r->package) &&
        !e.cache.Contains(r->package))
        RemovePackage(saved);
}

void CFEScreenManager::UnloadAll() {
    while (recordHead) {
        // Kept as an address to tell whether the head record has gone. Each pass tries three steps
        // in turn: engine unload, removal by name, then a direct unlink.
        PackageRecord* first = recordHead;
        char saved[kPackageNameMax + 1];
        std::strncpy(saved, first->package->name ? first->package->name : "", kPackageNameMax);
        saved[kPackageNameMax] = '\0';
        UnloadPackage(saved);
        // A record that the unload could not remove would loop forever.
        if (recordHead == first)
            RemovePackage(saved);
        // The last resort also covers a package with a null name: its saved name is empty and no
        // name lookup can reach its record.
        if (recordHead == first)
            UnlinkRecord(first);
    }
    // Deleting a screen advances head through its destructor. This catches screens that had no
    // package record.
    while (head)
        delete head;
    if (CFEPackager* packager = FEPACKAGER_Get()) {
        packager->CloseArchives();
        packager->CloseFEngViv();
    }
}

void CFEScreenManager::SetDisabledOf(const FEPackage* package, std::int32_t value) {
    if (!package)
        return;
    if (CFEScreen* s = FindScreen(package->name))
        s->disabled = value;
}

void CFEScreenManager::EnableScreenOf(const FEPackage* package) {
    SetDisabledOf(package, 0);
}

void CFEScreenManager::DisableScreenOf(const FEPackage* package) {
    SetDisabledOf(package, 1);
}

void CFEScreenManager::SendMessage(std::uint32_t hash, FEObject* object, std::uint32_t mask,
                                   FEPackage* package) {
    for (CFEScreen* s = head; s;) {
        // Read before the handlers run, because a screen may delete itself in one of them.
        CFEScreen* next = s->next;
        if (!s->disabled) {
            s->OnMessage(hash, object, mask, package);
            // Holds comes before the name is read: OnMessage may have deleted the screen, and then
            // s must not be followed. Ownership is decided by comparing the package's name hash
            // with the hash of the screen's name.
            if (package && Holds(s) && package->nameHash == FEHashUpper(s->name))
                s->OnOwnPackageMessage(hash, object, mask, package);
        }
        s = next;
    }
}

void CFEScreenManager::SendScreensMessage(std::uint32_t hash, FEObject* object, std::uint32_t mask,
                                          FEPackage* package) {
    for (CFEScreen* s = head; s;) {
        CFEScreen* next = s->next;
        if (!s->disabled)
            s->OnScreensMessage(hash, object, mask, package);
        s = next;
    }
}

bool CFEScreenManager::OfferListCell(FEListBox* list, std::uint32_t column, std::uint32_t row) {
    // Screens are asked in the order they registered, and the first to return true ends the
    // search, so later ones never see the cell.
    for (CFEScreen* s = head; s; s = s->next)
        if (!s->disabled && s->OnListCell(list, column, row))
            return true;
    return false;
}

void CFEScreenManager::Update(float seconds) {
    const int language = WORDAPI_getlanguage();
    // The first call only stores the language, as language_ is still -1. Going from 0 to 2 later
    // refreshes each recorded package once, before the screens run, so they see the new texts.
    if (language_ >= 0 && language != language_)
        for (PackageRecord* r = recordHead; r; r = r->next)
            FE_RefreshPackageTexts(r->package);
    language_ = language;
    for (CFEScreen* s = head; s;) {
        CFEScreen* next = s->next;
        if (!s->disabled)
            s->Update(seconds);
        s = next;
    }
}

FEObject* CFEScreenManager::FindObject(const char* packageName, std::uint32_t hash) const {
    // The named package has priority, since the same hash may occur in several packages. If it is
    // unknown or lacks the object, the records are searched in order and the first hit wins.
    if (PackageRecord* r = FindRecord(packageName))
        if (FEObject* o = r->package->FindObjectByHash(hash))
            return o;
    for (PackageRecord* r = recordHead; r; r = r->next)
        if (FEObject* o = r->package->FindObjectByHash(hash))
            return o;
    return nullptr;
}

bool CFEScreenManager::NamesPackage(const char* text, const FEPackage* package) {
    if (!text || !package)
        return false;
    FEPackageNameTable* table = package->CollectPackageNames();
    if (!table)
        return false;
    bool named = false;
    for (std::uint32_t i = 0; i < table->count && !named; ++i) {
        const FEPackageName& e = table->entries[i];
        // Only push commands count as naming a package; other entries of the table are passed
        // over.
        if (!e.name || !FE_IsPackageCommand(e.command))
            continue;
        // Only a leading backslash strips the path: "\fe\a.fng" is compared as "a.fng", but
        // "fe/a.fng" is compared whole.
        const char* n = e.name[0] == '\\' ? FE_BaseName(e.name) : e.name;
        // Case matters here, unlike in the lookups by FindRecord and FindScreen.
        named = std::strcmp(n, text) == 0;
    }
    // CollectPackageNames hands over the table, so it is freed on the way out, after the last use
    // of its entries.
    MEM_freebuffer(table);
    return named;
}

bool CFEScreenManager::IsNamedByOther(const char* text, const FEPackage* package) const {
    // A package the engine has loaded counts as named at once, without a look at what other
    // packages push.
    if (FEPackage* p = FindPackage(text))
        if (engine().loaded.Contains(p))
            return true;
    for (PackageRecord* r = recordHead; r; r = r->next)
        if (r->package != package && NamesPackage(text, r->package))
            return true;
    return false;
}

void CFEScreenManager::SetOwner(const char* text, const void* owner) {
    // Matches by hash rather than by text, and only the first record with that hash gets the
    // owner. An unknown name changes nothing.
    const std::uint32_t hash = FEHashUpper(text);
    for (PackageRecord* r = recordHead; r; r = r->next)
        if (r->package->nameHash == hash) {
            r->owner = owner;
            return;
        }
}

bool CFEScreenManager::IsSharedDependency(const FEPackage* package) const {
    if (!package)
        return false;
    PackageRecord* mine = nullptr;
    for (PackageRecord* r = recordHead; r && !mine; r = r->next)
        if (r->package == package)
            mine = r;
    // A package without an owner was not loaded as a dependency, so it is never a shared one, even
    // if others name it.
    if (!mine || !mine->owner)
        return false;
    // The package's own record is left out, so a package that pushes itself does not count as
    // shared.
    for (PackageRecord* r = recordHead; r; r = r->next)
        if (r != mine && NamesPackage(package->name, r->package))
            return true;
    return false;
}

void CFEScreenManager::SetPackageFiles(const char* text) {
    CFEPackager* packager = FEPACKAGER_Get();
    // Only the names are set here, for slots 0 and 1.
    packager->SetArchiveName(0, text);
    packager->SetArchiveName(1, "fe/online.viv");
}

void* CFEScreenManager::LoadArtFile(const char* text, std::uint32_t* size) {
    if (!text)
        return nullptr;
    // Applies the same backslash rule as NamesPackage, so a file is requested by the bare name.
    const char* n = text[0] == '\\' ? FE_BaseName(text) : text;
    return FEPACKAGER_Get()->LoadPackage(n, size);
}

void* FESCREEN_AllocCode(std::size_t size) noexcept {
    return MEM_alloc("FE Package Code", size, kCodeFlags);
}

bool FE_IsPackageCommand(std::uint32_t type) {
    return type == FEC_PushChild || type == FEC_PushPerController || type == FEC_PushNoControllers;
}

const char* FE_BaseName(const char* path) {
    if (!path)
        return nullptr;
    const char* base = path;
    // Both separators count, and the last one wins: "\fe/menu\a.fng" gives "a.fng". A path that
    // ends in a separator gives an empty string.
    for (const char* c = path; *c; ++c)
        if (*c == '/' || *c == '\\')
            base = c + 1;
    return base;
}

void FE_CopyBaseName(char* destination, std::size_t size, const char* source) {
    if (!destination || size == 0)
        return;
    // A null source is copied as an empty string, so the destination is terminated in every case
    // where it has room.
    const char* from = source ? (source[0] == '\\' ? FE_BaseName(source) : source) : "";
    std::strncpy(destination, from, size - 1);
    destination[size - 1] = '\0';
}

void FE_SetListCell(FEListBox* list, std::uint32_t column, std::uint32_t row, const char16_t* text,
                    std::int32_t value) {
    if (!list)
        return;
    FEListCell* cell = nullptr;
    std::size_t capacity = 0; // characters with the terminator; 0: an owned copy
    if (list->type == FE_CodeList) {
        auto* code = static_cast<FECodeListBox*>(list);
        // A code list box has only its visible cells to write to; a cell outside them comes back
        // null and the call ends below.
        cell = code->VisibleCell(column, row);
        // Visible cells show texts of the pool, each poolLength + 1 long.
        const char16_t* pool = code->PoolText(0);
        const std::size_t span = std::size_t(code->poolCount) * (code->poolLength + 1);
        // The pool is one run of equal slots, and the remainder is the offset inside a slot. With
        // poolLength 31 a slot is 32 long; a text 70 characters into the pool sits 6 into its
        // slot, so capacity is 26 and the write cannot reach the next text.
        if (cell && cell->text && pool && cell->text >= pool && cell->text < pool + span)
            capacity =
                code->poolLength + 1 - std::size_t(cell->text - pool) % (code->poolLength + 1);
        else if (cell)
            cell->text = nullptr; // not ours to write
    } else {
        cell = list->Cell(column, row);
    }
    if (!cell)
        return;
    if (capacity) {
        // A null text writes just the terminator, which empties the cell. The n + 1 test keeps one
        // place free for it.
        std::size_t n = 0;
        for (; text && text[n] && n + 1 < capacity; ++n)
            cell->text[n] = text[n];
        cell->text[n] = 0;
    } else if (list->type != FE_CodeList && cell->text) {
        // SetCellText works on the list's current cell, so the selection is moved to the target
        // and put back, leaving the user's position unchanged.
        const std::int32_t current = list->currentColumn, currentRow = list->currentRow;
        list->currentColumn = std::int32_t(column);
        list->currentRow = std::int32_t(row);
        list->SetCellText(text ? text : u"");
        list->currentColumn = current;
        list->currentRow = currentRow;
    }
    // Stored for any cell that was found, even when it has no text buffer and the text was
    // dropped.
    cell->stringId = value;
}

void FE_SetStringText(FEObject* object, const char16_t* text) {
    // The type test must precede the cast to FEString. A null text leaves the old text in place,
    // while an empty one clears it.
    if (!object || object->type != FE_String || !text)
        return;
    static_cast<FEString*>(object)->text.Assign(text);
    object->flags |= FEO_CodeChanged | 0x1;
}

const std::uint8_t* FE_FindGlyph(const void* font, std::uint32_t code) {
    if (!font)
        return nullptr;
    const auto* p = static_cast<const std::uint8_t*>(font);
    // The header fields are little-endian: a 16-bit glyph count at 10, flags at 12 and the table's
    // offset from the font start at 20. The wide flag makes records 16 bytes long instead of 12.
    const std::uint32_t count = LE_load16(p + 10);
    const std::uint32_t size = (LE_load32(p + 12) & FONT_WIDE) ? 16 : 12;
    const std::uint8_t* table = p + LE_load32(p + 20);
    // Most fonts hold a glyph for every code from 32 on.
    const std::uint32_t guess = code - 32;
    // Code 65 guesses record 33, at byte 396 in a 12-byte table, and is taken only if that record
    // starts with 65. Codes below 32 wrap around in the subtraction, so they are excluded first.
    if (code >= 32 && guess < count && LE_load16(table + std::size_t(guess) * size) == code)
        return table + std::size_t(guess) * size;
    // Fonts with gaps in their codes end up here, as the guessed record then holds another code.
    return FONT_findglyph(code, table, count, size);
}

void FE_RemapUVs(bool skip, float* u0, float* v0, float* u1, float* v1, CTexture* texture) {
    if (skip || !texture)
        return;
    float left = 0, top = 0, right = 1, bottom = 1, w = 0, h = 0;
    texture->GetUVRect(&left, &top, &right, &bottom, &w, &h);
    // A texture that fills its whole surface needs no change. Otherwise 0 to 1 is scaled into the
    // rectangle: with left 0.25 and right 0.75, a u of 1 becomes 0.75 and a u of 0.5 stays 0.5.
    if (left == 0 && top == 0 && right == 1 && bottom == 1)
        return;
    *u0 = left + (right - left) * *u0;
    *u1 = left + (right - left) * *u1;
    *v0 = top + (bottom - top) * *v0;
    *v1 = top + (bottom - top) * *v1;
}
