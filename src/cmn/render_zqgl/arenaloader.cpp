/*
 * Turns the entry tables of the registered components into textures, models, data blocks and
 * render objects. Load opens the big archive, queues the nested archives and the files the tables
 * name, reads them in one pass and hands the loader to Build, which fetches each file again under
 * the same formatted name. Build works in stages, and all components finish one stage before the
 * next begins, with component hooks run between stages in slot order. A file that can't be fetched
 * is skipped, so components must cope with empty slots. The texture library and the kept .orl list
 * live only as long as Build runs.
 */
#include "cmn/render_zqgl/arenaloader.h"

#include "cmn/render_zqgl/arenalights.h"
#include "cmn/render_zqgl/hrscene.h"
#include "cmn/render_zqgl/rensys.h"
#include "cmn/shell/mainwindow.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/render_allocator.h"
#include "lib/cmn/render_zqgl/render_fast_model.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/cmn/render_zqgl/texture_manager.h"
#include "lib/platform/files/crc.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/multiload.h"
#include "lib/platform/files/viv.h"
#include "lib/platform/memory/arena.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"
#include "lib/platform/threads/timesource.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <string>

namespace {

constexpr std::uint32_t kLoadFlags = 0x500;
// Passed to both the open and the matching close in Load, so one change keeps the two in step.
constexpr int kBigFilePriority = 100;
// Room for a pattern of up to 32 characters with its number filled in, plus a four-character
// extension. BuildName cuts whatever does not fit.
constexpr std::size_t kNameSize = 64;

// Team numbers in the order their archives are added.
constexpr int kTeamShorts[] = {6, 7, 16, 19, 2, 0};

// Archives already reported as failing the checks, by name and bytes: the
// same damaged archive is reported by the first load only, however many
// matches load the arena after.
// Member names are kept whole: a cut name would never compare equal again.
struct Reported {
    char name[256];
    std::uint32_t size;
    std::uint32_t crc;
};
// A ring of the last eight reports. Once eight others have followed a report, its slot is
// overwritten and the same archive can be reported again.
Reported g_reported[8];
int g_reportedNext = 0;

// Asks and records in one step: a miss stores the key and returns false, so the next call with the
// same name and bytes returns true. Name, size and CRC must all match, so a copy damaged in
// another way counts as new.
bool reportedBefore(const char* name, const void* image, std::uint32_t size) {
    const std::uint32_t crc = CRC32_compute(image, size);
    for (const Reported& r : g_reported)
        if (r.size == size && r.crc == crc && std::strcmp(r.name, name) == 0)
            return true;
    Reported& r = g_reported[g_reportedNext];
    // Keeps the index in 0..7: after slot 7 it goes back to 0 and the oldest entry is the next to
    // go.
    g_reportedNext = (g_reportedNext + 1) % int(std::size(g_reported));
    std::snprintf(r.name, sizeof r.name, "%s", name);
    r.size = size;
    r.crc = crc;
    return false;
}

// An archive member of the arena comes from disk: its image, as the file
// loader holds it, must pass the archive checks before any of its members is
// used. One that fails is left out as a missing one is.
void checkArchive(CMultipleFileLoader& files, int index, const char* name) {
    std::uint32_t size = 0;
    const void* image = files.GetArchive(index, &size);
    if (!image)
        return;
    const char* problem = VIV_problem(image, size, size);
    if (!problem)
        return;
    // Archive names are queued with a leading bar. It is dropped here because the path below adds
    // its own: "|common.viv" is reported as "gamedata/arena.viv|common.viv".
    if (*name == '|')
        ++name;
    if (!reportedBefore(name, image, size)) {
        char path[std::char_traits<char>::length(ArenaFileLoader::kArenaFile) + 1 + 256];
        std::snprintf(path, sizeof path, "%s|%s", ArenaFileLoader::kArenaFile, name);
        FILELOC_damaged(path, problem);
    }
    // Outside the report test on purpose: a damaged archive is dropped on each load, including
    // those where its report is held back.
    files.DropArchive(index);
}

// Gives 0 when there is no system state or clock. It feeds just the load note, so a missing clock
// costs nothing but the time shown there.
std::int32_t now() {
    const CHRSystemState* s = CHRSystemState::Get();
    return s && s->clock ? s->clock->GetRaw() : 0;
}

// Visits the filled slots in slot order. Counting, queueing and each build stage go through here,
// so they agree on which components take part and in what order.
template <class F> void forEachComponent(ArenaComponent* const* slots, F f) {
    for (int i = 0; i < ArenaFileLoader::kSlots; ++i)
        if (slots[i])
            f(*slots[i]);
}

// Links a new object into the scene and records its parent, but only when the scene accepted it.
// Insertion before or after a group makes the object a sibling of that group, so its parent is the
// scene; appending makes it a child, so its parent is the group.
void place(ArenaComponent& c, int index, CRenderObjFastModel* object, const ArenaInstanceEntry& e,
           CHRScene* scene) {
    // Without a scene, or with a group number outside the scene's range, the object stays unplaced
    // but still belongs to its component.
    if (!scene || e.group < 0 || e.group >= CHRScene::kGroups)
        return;
    const char* name = CHRScene::kGroupNames[e.group];
    switch (e.placement) {
    case kArenaBeforeGroup:
        if (scene->InsertBefore(name, object))
            c.SetInstanceParent(index, scene);
        break;
    case kArenaAppendToGroup:
        if (scene->AppendTo(e.group, object))
            c.SetInstanceParent(index, scene->GetGroup(e.group));
        break;
    case kArenaAfterGroup:
        if (scene->InsertAfter(name, object))
            c.SetInstanceParent(index, scene);
        break;
    // Placements such as kArenaNotPlaced end here: the object is made and stored, and the
    // component's own hook decides where it goes.
    default:
        break;
    }
}

} // namespace

// The components in the slots are not deleted here, so their owner must outlive any load that uses
// them.
ArenaFileLoader::~ArenaFileLoader() = default;

// The slot a component lands in fixes its turn in each load stage, so the order of these calls
// matters to hooks that look at other components.
void ArenaFileLoader::AddComponent(ArenaComponent* component) {
    for (ArenaComponent*& slot : slots_)
        if (!slot) {
            slot = component;
            return;
        }
}

// Counts table rows, not files that exist. That makes it an upper bound, which sizes the .orl list
// and, doubled, part of the loader's file list.
int ArenaFileLoader::CountModels() const {
    int n = 0;
    forEachComponent(slots_, [&](ArenaComponent& c) { n += c.ModelCount(); });
    return n;
}

// Also an upper bound by rows. It sizes the texture library as well as the file list, and missing
// files leave library slots unused at the end.
int ArenaFileLoader::CountTextures() const {
    int n = 0;
    forEachComponent(slots_, [&](ArenaComponent& c) { n += c.TextureCount(); });
    return n;
}

int ArenaFileLoader::CountData() const {
    int n = 0;
    forEachComponent(slots_, [&](ArenaComponent& c) { n += c.DataCount(); });
    return n;
}

// Load queues files under these names and Build fetches them by the same names, so both must pass
// the same pattern, index and extension. For example "AD%02d" with index 8, where short 8 is 5,
// and ".fsh" gives "AD05.fsh".
char* ArenaFileLoader::BuildName(char* buffer, std::size_t size, const char* pattern,
                                 int settingsIndex, const char* extension,
                                 const ArenaSettings& settings) {
    if (!buffer || size == 0)
        return buffer;
    buffer[0] = 0;
    // One byte more than the 32 that can be copied, all zero, so the pattern stays terminated even
    // when it is cut.
    char name[33] = {};
    std::memcpy(name, pattern ? pattern : "", pattern ? strnlen(pattern, 32) : 0);
    if (settingsIndex >= 0 && settingsIndex < 20) {
        // The tables' patterns hold one integer conversion and nothing else
        // that printf reads.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        std::snprintf(buffer, size, name, int(settings.s[settingsIndex]));
#pragma GCC diagnostic pop
    } else {
        // The text goes through "%s" rather than serving as the format, so a percent sign in a
        // name without a number is copied as it is.
        std::snprintf(buffer, size, "%s", name);
    }
    // The length is measured again because snprintf returns the length it wanted, not what it
    // wrote. After a cut that number would point past the buffer; strlen leaves at least one byte
    // for the terminator.
    const std::size_t used = std::strlen(buffer);
    std::snprintf(buffer + used, size - used, "%s", extension ? extension : "");
    return buffer;
}

// The add helper goes on counting past max without writing, and the return value is clamped, so a
// short array gets the first names and their true count.
int ArenaFileLoader::ArchiveNames(const ArenaSettings& settings, char (*names)[32], int max) {
    int n = 0;
    auto add = [&](const char* text) {
        if (n < max)
            std::snprintf(names[n], sizeof names[n], "%s", text);
        ++n;
    };
    add("|common.viv");
    add(ARENA_IsWideRinkKind(settings.s[1]) ? "|intarena.viv" : "|zrvarena.viv");
    // One place per entry of kTeamShorts. Adding a short to that list means enlarging this array
    // and the archive array in Load.
    int seen[6];
    int distinct = 0;
    // With shorts 6, 7, 16, 19, 2 and 0 holding 3, 5, 3, 3, 5 and 0, the names added are team_03,
    // team_05 and team_00, which makes five archives with the two fixed ones.
    for (int s : kTeamShorts) {
        const int team = settings.s[s];
        bool repeat = false;
        for (int k = 0; k < distinct; ++k)
            repeat = repeat || seen[k] == team;
        if (repeat)
            continue;
        seen[distinct++] = team;
        char name[32];
        std::snprintf(name, sizeof name, "team_%02d.viv", team);
        add(name);
    }
    return n < max ? n : max;
}

void ArenaFileLoader::Load(const ArenaSettings& settings, CHRScene* scene) {
    const std::int32_t start = now();
    const std::int32_t freeBefore = HEAP_totalfree(0);
    const int models = CountModels();
    const int textures = CountTextures();
    const int data = CountData();

    std::int32_t handle = 0;
    bool opened = FILELOC_openbigfile(kArenaFile, kLoadFlags, kBigFilePriority, &handle);
    if (!opened) {
        // Without the archive its members would be asked for by their own
        // names: the disc prompt names the archive itself (a headless run
        // ends there), and opens it once it can be read.
        if (void* image = FILELOC_load(kArenaFile, 0)) {
            // The image was loaded just to get the archive readable, so it is released at once and
            // the archive is opened properly.
            HEAP_free(image);
            opened = FILELOC_openbigfile(kArenaFile, kLoadFlags, kBigFilePriority, &handle);
        }
    }

    // Two fixed archives and at most six distinct teams, the most that ArchiveNames can produce.
    char archives[2 + 6][32];
    const int archiveCount = ArchiveNames(settings, archives, 2 + 6);
    // Each model row queues two files, an .ord and an .orl, hence twice the model count.
    CMultipleFileLoader files(textures + 2 * models + data,
                              archiveCount > kArchives ? archiveCount : kArchives, 0);
    WaitForMainWindow();
    for (int i = 0; i < archiveCount; ++i) {
        // AddArchive's result is one higher than the index that GetArchive and DropArchive take.
        // The check runs before any file is queued.
        const int index = files.AddArchive(archives[i], true) - 1;
        checkArchive(files, index, archives[i]);
    }

    char name[kNameSize];
    forEachComponent(slots_, [&](ArenaComponent& c) {
        for (int i = 0; i < c.ModelCount(); ++i) {
            const ArenaModelEntry* e = c.GetModelEntry(i);
            if (!e)
                continue;
            files.AddFile(BuildName(name, sizeof name, e->name, e->settings, ".ord", settings),
                          true);
            files.AddFile(BuildName(name, sizeof name, e->name, e->settings, ".orl", settings),
                          e->temporary == 0);
        }
        for (int i = 0; i < c.TextureCount(); ++i)
            if (const ArenaTextureEntry* e = c.GetTextureEntry(i))
                files.AddFile(BuildName(name, sizeof name, e->name, e->settings, ".fsh", settings),
                              e->temporary == 0);
        // Data patterns carry their own extension, so none is added here. Build must use the same
        // empty extension to find them.
        for (int i = 0; i < c.DataCount(); ++i)
            if (const ArenaDataEntry* e = c.GetDataEntry(i))
                files.AddFile(BuildName(name, sizeof name, e->name, e->settings, "", settings),
                              e->temporary == 0);
    });

    WaitForMainWindow();
    files.Load();
    WaitForMainWindow();

    // Must run while the loader object is alive, because Build fetches its buffers from it.
    Build(settings, scene, files);

    if (opened)
        FILELOC_closeviv(handle, kBigFilePriority);
    // Free memory before minus free memory after, so a positive change is memory used. The loader
    // still exists at this point, so files nobody fetched count towards it.
    std::snprintf(note_, sizeof note_, "    ARENAFILELOADER: Time Loading %d, Memory Change %d\n",
                  int(now() - start), int(freeBefore - HEAP_totalfree(0)));
    // The loader's destruction frees, with its warning, what nobody fetched.
}

void ArenaFileLoader::Build(const ArenaSettings& settings, CHRScene* scene,
                            CMultipleFileLoader& files) {
    const int models = CountModels();
    const int textures = CountTextures();
    // Sized by table rows and filled from the front, so missing files leave spare slots at the end
    // and no gaps.
    library_ = new CTextureLibrary(textures, 1);
    if (models > 0) {
        orl_ = static_cast<std::uint8_t**>(
            MEM_alloc("ArenaFileLoader", sizeof(std::uint8_t*) * std::size_t(models), 0));
        if (orl_)
            std::memset(orl_, 0, sizeof(std::uint8_t*) * std::size_t(models));
    }
    char name[kNameSize];

    // Texture files: each owns its loaded .fsh.
    forEachComponent(slots_, [&](ArenaComponent& c) {
        for (int i = 0; i < c.TextureCount(); ++i) {
            const ArenaTextureEntry* e = c.GetTextureEntry(i);
            if (!e)
                continue;
            std::uint32_t size = 0;
            void* fsh = files.GetFile(
                BuildName(name, sizeof name, e->name, e->settings, ".fsh", settings), &size);
            // A missing texture file leaves the component's slot as it was, and later stages skip
            // it when it is null.
            if (!fsh)
                continue;
            CTextureFile* file = new CTextureFile(fsh, size, true);
            if (file && !file->GetArchive()) {
                delete file; // refused; the file freed its image
                file = nullptr;
            }
            c.SetTextureFile(i, file);
        }
    });
    int librarySlot = 0;
    forEachComponent(slots_, [&](ArenaComponent& c) {
        // The hook runs before this component's files enter the library, so it may still rename
        // textures or remove a file. The ice component does the first and the scoreboard the
        // second, and the loop below then reads the slots afresh.
        c.OnTexturesLoaded(settings);
        for (int i = 0; i < c.TextureCount(); ++i) {
            CTextureFile* file = c.GetTextureFile(i);
            if (!file)
                continue;
            if (library_)
                library_->SetTextureFile(librarySlot++, file, false);
            file->CreateTextures(false);
        }
    });
    // The library stays registered from here to the end of the build, which covers model
    // construction and all later hooks.
    CTextureManager* manager = CTextureManager::GetInstance();
    if (manager && library_)
        manager->AddLibrary(library_);
    CRender::FlushDevice();

    // Models; the .orl is only needed while linking.
    int kept = 0;
    IRenderAllocator* allocator = CRender::GetAllocator();
    forEachComponent(slots_, [&](ArenaComponent& c) {
        for (int i = 0; i < c.ModelCount(); ++i) {
            const ArenaModelEntry* e = c.GetModelEntry(i);
            if (!e)
                continue;
            std::uint32_t ordSize = 0, orlSize = 0;
            auto* ord = static_cast<std::uint8_t*>(files.GetFile(
                BuildName(name, sizeof name, e->name, e->settings, ".ord", settings), &ordSize));
            auto* orl = static_cast<std::uint8_t*>(files.GetFile(
                BuildName(name, sizeof name, e->name, e->settings, ".orl", settings), &orlSize));
            if (orl && orl_)
                orl_[kept++] = orl;
            else if (orl)
                MEM_freebuffer(orl);
            // A row without an .ord gets no model. Its .orl has already been fetched by then, so
            // it is not left behind in the loader.
            if (!ord)
                continue;
            // Light sets live outside the arena until they move into it;
            // only an arena address can stand on the colour-scale stack.
            const float* scale =
                e->lightSet >= 0 ? ArenaLightSets::Get(e->lightSet).scaled : nullptr;
            const bool pushed = scale && ARENA_contains(scale);
            // The colour scale is in force just while the constructor runs. Remembering whether it
            // was pushed keeps the pop below matched.
            if (pushed)
                CRender::PushShaderConstant(kConstColourScale, ARENA_toaddr(scale));
            void* block = allocator->Alloc("CRenderFastModel", sizeof(CRenderFastModel), 0);
            CRenderFastModel* model =
                block ? ::new (block) CRenderFastModel(
                            BuildName(name, sizeof name, e->name, e->settings, "", settings), ord,
                            ordSize, orl, orlSize, true)
                      : nullptr;
            // With no model to take the .ord, it has to be freed here.
            if (!model)
                MEM_freebuffer(ord);
            if (pushed)
                CRender::PopShaderConstant(kConstColourScale);
            c.SetModel(i, model);
        }
    });
    // Runs once the models of all components exist, not just those of the component being called.
    forEachComponent(slots_, [&](ArenaComponent& c) { c.OnModelsBuilt(settings); });

    forEachComponent(slots_, [&](ArenaComponent& c) {
        for (int i = 0; i < c.DataCount(); ++i) {
            const ArenaDataEntry* e = c.GetDataEntry(i);
            if (!e)
                continue;
            ArenaData image;
            image.bytes = files.GetFile(
                BuildName(name, sizeof name, e->name, e->settings, "", settings), &image.size);
            if (image.bytes)
                c.SetData(i, new ArenaData(image));
        }
    });
    forEachComponent(slots_, [&](ArenaComponent& c) { c.OnDataLoaded(settings); });

    forEachComponent(slots_, [&](ArenaComponent& c) {
        for (int i = 0; i < c.InstanceCount(); ++i) {
            const ArenaInstanceEntry* e = c.GetInstanceEntry(i);
            if (!e)
                continue;
            void* block = allocator->Alloc("CRenderObjFastModel", sizeof(CRenderObjFastModel), 0);
            if (!block)
                continue;
            // The index refers to the component's own models, and several objects may share one,
            // as the two net posts do. A model that failed to load gives an object built on null,
            // so its slot is still filled.
            auto* object = ::new (block) CRenderObjFastModel(c.GetModel(e->model));
            if (e->transform)
                object->transform = *e->transform;
            object->preRender = e->preRender;
            object->postRender = e->postRender;
            object->update = e->update;
            if (e->setup)
                e->setup->Apply(object);
            // Stored before it is placed, because place records the parent under this index.
            c.SetInstance(i, object);
            place(c, i, object, *e, scene);
        }
    });
    // Slot order matters here: the glass hook asks the boards for door objects that the boards
    // hook creates, and goes without them if it runs first.
    forEachComponent(slots_, [&](ArenaComponent& c) { c.OnInstancesBuilt(settings, scene); });

    // Taken out of the manager before it is deleted, so the manager is not left with a dangling
    // pointer.
    if (manager && library_)
        manager->RemoveLibrary(library_);
    delete library_;
    library_ = nullptr;
    // The buffers go before the array that lists them. Only the first kept entries were filled.
    for (int i = 0; i < kept; ++i)
        MEM_freebuffer(orl_[i]);
    if (orl_)
        MEM_freebuffer(orl_);
    orl_ = nullptr;
}
