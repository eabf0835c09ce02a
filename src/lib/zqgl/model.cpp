/*
 * Checks model records found in a loaded image, draws them, and offers models put together at run
 * time. Model::Construct walks a record's draw list, parts, texture slots, patches and variables
 * once and stores pointers to what it accepted in gModels, under the record's address. Draw,
 * DrawInstances and the lookups work from that entry and give an empty or false result for a
 * record without one. DynamicModel keeps a growing list of items instead, and DrawArray wraps one
 * item's block in a private copy whose range can change from draw to draw.
 */
#include "lib/zqgl/model.h"

#include "lib/platform/images/shape.h"
#include "lib/platform/images/shapearchive.h"
#include "lib/zqgl/device.h"
#include "lib/zqgl/device_record.h"
#include "lib/zqgl/dynamic_loader.h"
#include "lib/zqgl/hooks.h"
#include "lib/zqgl/instance_array.h"
#include "lib/zqgl/render_context.h"
#include "lib/zqgl/render_method.h"
#include "lib/zqgl/state_cache.h"
#include "lib/zqgl/symbol_pool.h"
#include "lib/zqgl/tar.h"
#include "lib/zqgl/view_port.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace ZQGL {

namespace {

// Counts read from an image are held to these limits, so a damaged one is refused before it sizes
// a loop or a list.
constexpr uint32_t kMaxItems = 4096;
constexpr int32_t kMaxParts = 256;
constexpr uint32_t kMaxEntries = 256;
constexpr uint32_t kMaxPatches = 4096;
constexpr uint32_t kMaxSlots = 256;
constexpr uint32_t kMaxVariableBytes = 4096;
constexpr int kMaxDepth = 16; // child lists may not loop

// A block is one word with the render method's address, followed by two words for each entry.
struct Item {
    RenderMethod* method;
    uint32_t* block;
    uint32_t entries;
};

struct Variable {
    const char* name;
    uint32_t size;
    uint8_t* target;
};

struct Slot {
    const char* name;
    std::vector<TAR*> tars; // the instance-th TAR of each array
};

// What the check kept: drawing never follows the image's words again.
struct LiveModel {
    std::vector<std::vector<Item>> parts; // one list when the model has no parts
    std::vector<uint8_t*> partRecords;    // per part, null without parts
    std::vector<const char*> partNames;
    std::vector<std::pair<uint32_t*, uint32_t>> patches;
    std::vector<Slot> slots;
    std::vector<Variable> variables;
    uint32_t* prepared = nullptr;
};

// Lies outside the image, under the record's arena address. References to an entry survive the
// insertion of others, but not its own erasure by Destruct.
std::unordered_map<Addr32, LiveModel> gModels;

template <class T> T* At(Addr32 address) {
    return static_cast<T*>(ARENA_toptr(address));
}

struct Checker {
    const DynamicLoader& loader;
    std::vector<std::pair<Addr32, uint32_t>> kept; // ranges patches may not touch
    std::string error;

    // `bytes` at an aligned address inside the image.
    bool Words(Addr32 address, uint64_t bytes, const char* what, bool keep = true) {
        // The size limit is tested first, so the cast to 32 bits for Contains loses nothing. The
        // comma stores the message and still returns false.
        if (!address || (address & 3) || bytes > 0x10000000u ||
            !loader.Contains(address, uint32_t(bytes)))
            return error = std::string(what) + " outside the image", false;
        if (keep)
            kept.push_back({address, uint32_t(bytes)});
        return true;
    }
    const char* Text(Addr32 address) {
        const int64_t room = address ? loader.BytesFrom(address) : 0;
        const char* p = At<const char>(address);
        // The search stops at the image's end or after 256 bytes, whichever comes first, and the
        // name has to end before that.
        if (room <= 0 || !memchr(p, 0, std::size_t(std::min<int64_t>(room, 256))))
            return error = "a name outside the image", nullptr;
        return p;
    }
};

// cursor and left move on together, in words, so the next call picks up at the following part's
// list.
bool CheckItems(Checker& check, uint32_t*& cursor, uint32_t& left, std::vector<Item>& out) {
    if (left < 1)
        return check.error = "draw list cut short", false;
    const uint32_t count = *cursor++;
    --left;
    // Each item takes two words, its block's address and its entry count: 3 items need 6 words
    // after the count.
    if (count > kMaxItems || uint64_t(count) * 2 > left)
        return check.error = "draw list cut short", false;
    for (uint32_t i = 0; i < count; ++i) {
        const Addr32 blockAddress = cursor[0];
        const uint32_t entries = cursor[1];
        cursor += 2;
        left -= 2;
        if (entries == 0 || entries > kMaxEntries)
            return check.error = "draw item entry count out of range", false;
        // One word for the method and two per entry: 3 entries make 28 bytes. block[0] may be read
        // only after this test.
        if (!check.Words(blockAddress, 4 + 8ull * entries, "draw item"))
            return false;
        auto* block = At<uint32_t>(blockAddress);
        if (!RenderMethod::IsLive(block[0]))
            return check.error = "draw item without a constructed render method", false;
        RenderMethod* method = At<RenderMethod>(block[0]);
        std::string why;
        if (!method->CheckArguments(block, entries, check.loader, &why))
            return check.error = "draw item: " + why, false;
        out.push_back({method, block, entries});
    }
    return true;
}

// Fills live and check.kept section by section. Where patches and variables point is left to
// Construct, because a later section may still add a kept range.
bool Check(Model* m, LiveModel& live, Checker& check) {
    if (m->partCount < 0 || m->partCount > kMaxParts)
        return check.error = "part count out of range", false;
    if (m->variableCount != 0 && (m->variableCount < 0 || m->variableCount > 256))
        return check.error = "variable count out of range", false;
    if (m->variableCount > 0) {
        if (!check.Words(m->variables, sizeof(ModelVariable) * uint32_t(m->variableCount),
                         "variables"))
            return false;
        const auto* v = At<ModelVariable>(m->variables);
        for (int i = 0; i < m->variableCount; ++i) {
            const char* name = check.Text(v[i].name);
            if (!name)
                return false;
            if (v[i].size == 0 || v[i].size > kMaxVariableBytes)
                return check.error = "a variable's size out of range", false;
            // Where its bytes go is checked with the patches, once every kept range is known.
            live.variables.push_back({name, v[i].size, At<uint8_t>(v[i].target)});
        }
    }
    // The draw list: its prepared word, then the item lists.
    if (m->drawList) {
        const int64_t room = check.loader.BytesFrom(m->drawList);
        if ((m->drawList & 3) || room < 8)
            return check.error = "draw list outside the image", false;
        auto* cursor = At<uint32_t>(m->drawList);
        uint32_t left = uint32_t(std::min<int64_t>(room, 0x10000000) / 4);
        live.prepared = cursor++;
        --left;
        const int lists = m->partCount ? m->partCount : 1;
        live.parts.resize(std::size_t(lists));
        for (auto& list : live.parts)
            if (!CheckItems(check, cursor, left, list))
                return false;
        // The list's length shows only after the walk. A model without parts and with 2 items has
        // 1 + 1 + 4 words, so 24 bytes are kept.
        check.kept.push_back(
            {m->drawList, uint32_t(reinterpret_cast<uint8_t*>(cursor) -
                                   reinterpret_cast<uint8_t*>(At<uint32_t>(m->drawList)))});
    }
    if (m->partCount) {
        // The first word is no part's record, hence partCount + 1 words; part 0 lies at byte 4.
        // These words are left out of the kept ranges, as drawing reads their visibility byte anew
        // each time.
        if (!check.Words(m->partRecords, 4ull * (uint32_t(m->partCount) + 1), "part records",
                         false) ||
            !check.Words(m->partNames, 4ull * uint32_t(m->partCount), "part names"))
            return false;
        for (int i = 0; i < m->partCount; ++i) {
            live.partRecords.push_back(At<uint8_t>(m->partRecords) + 4 * (i + 1));
            const char* name = check.Text(At<uint32_t>(m->partNames)[i]);
            if (!name)
                return false;
            live.partNames.push_back(name);
        }
    }
    if (m->textureSlots) {
        const int64_t room = check.loader.BytesFrom(m->textureSlots);
        if ((m->textureSlots & 3) || room < 4)
            return check.error = "texture slots outside the image", false;
        auto* w = At<uint32_t>(m->textureSlots);
        uint32_t left = uint32_t(std::min<int64_t>(room, 0x10000000) / 4), at = 0;
        // A slot is a name's address, a count and that many record addresses; a zero word in place
        // of a name ends the list.
        for (uint32_t s = 0;; ++s) {
            if (at >= left || s > kMaxSlots)
                return check.error = "texture slots not ended", false;
            if (w[at] == 0)
                break;
            // The order matters: w[at + 1] is read only once it is known to exist, and the limit
            // of 64 keeps the sum after it from wrapping.
            if (at + 2 > left || w[at + 1] > 64 || at + 2 + w[at + 1] > left)
                return check.error = "texture slots cut short", false;
            Slot slot{check.Text(w[at]), {}};
            if (!slot.name)
                return false;
            for (uint32_t k = 0; k < w[at + 1]; ++k) {
                // The address in the list is that of instance 0, and the model's own record lies
                // further on: for instance 2, by 2 x sizeof(TAR) bytes. The max only keeps the sum
                // defined, since a negative instance is refused below.
                const uint64_t offset = uint64_t(uint32_t(std::max(m->instance, 0))) * sizeof(TAR);
                const uint64_t tar = uint64_t(w[at + 2 + k]) + offset;
                if (m->instance < 0 || tar > 0xFFFFFFFFu ||
                    !check.Words(Addr32(tar), sizeof(TAR), "a texture slot's record", false))
                    return check.error = "a texture slot's record outside the image", false;
                TAR* record = At<TAR>(Addr32(tar));
                // A record is taken as constructed only when it holds its own address.
                if (record->self.addr != Addr32(tar))
                    return check.error = "a texture slot's record not constructed", false;
                slot.tars.push_back(record);
            }
            live.slots.push_back(slot);
            at += 2 + w[at + 1];
        }
        check.kept.push_back({m->textureSlots, 4 * (at + 1)});
    }
    if (m->patchList) {
        // The count has to be checked before it is read, and then the whole list before its pairs
        // are.
        if (!check.Words(m->patchList, 4, "patch list"))
            return false;
        const uint32_t count = *At<uint32_t>(m->patchList);
        if (count > kMaxPatches || !check.Words(m->patchList, 4 + 8ull * count, "patch list"))
            return check.error = "patch list outside the image", false;
        const uint32_t* p = At<uint32_t>(m->patchList) + 1;
        for (uint32_t i = 0; i < count; ++i)
            live.patches.push_back({At<uint32_t>(p[2 * i]), p[2 * i + 1]});
    }
    return true;
}

} // namespace

bool Model::IsLive(Addr32 record) {
    return record && gModels.count(record) != 0;
}

// Everything is gathered in a local LiveModel that enters gModels only after the last check, so a
// refused record stays unknown and is not drawn. No patch is applied here; that waits for a draw.
bool Model::Construct(Addr32 record, uint32_t size, DynamicLoader* loader, const char* name) {
    if (!CoversRecord("ZQGL::Model::Construct", name, size, sizeof(Model)))
        return false;
    auto report = [&](const std::string& why) {
        Printf(0, "ZQGL::Model::Construct - %s: %s\n", name ? name : "?", why.c_str());
        return false;
    };
    if (!loader || (record & 3) || !loader->Contains(record, sizeof(Model)))
        return report("a record outside its object");
    if (IsLive(record))
        return report("constructed twice");
    Model* m = At<Model>(record);
    // The record itself is the first kept range, so a patch cannot change its counts or list
    // addresses after they were checked.
    Checker check{*loader, {{record, sizeof(Model)}}, {}};
    LiveModel live;
    if (!Check(m, live, check))
        return report(check.error);
    // Patches and instance variables write data only: never a word that the
    // check kept, nor one of a record the object builds (a texture record
    // written over would free a pointer its bytes make up).
    const auto records = loader->RecordRanges();
    auto meets = [](const std::vector<std::pair<Addr32, uint32_t>>& ranges, Addr32 a,
                    uint32_t size) {
        // The ranges are half open and the sums are taken in 64 bits against wrapping: 8 bytes at
        // 100 meet 4 bytes at 104, but not at 108.
        for (const auto& [start, bytes] : ranges)
            if (uint64_t(a) + size > start && a < uint64_t(start) + bytes)
                return true;
        return false;
    };
    for (const auto& [address, value] : live.patches) {
        const Addr32 a = ARENA_toaddr(address);
        if (!a || (a & 3) || !loader->Contains(a, 4))
            return report("a patch outside the image");
        if (meets(check.kept, a, 4))
            return report("a patch over the model's own structure");
        if (meets(records, a, 4))
            return report("a patch over a record the object builds");
    }
    for (const Variable& v : live.variables) {
        const Addr32 a = ARENA_toaddr(v.target);
        if (!a || !loader->Contains(a, v.size))
            return report("a variable's target outside the image");
        if (meets(check.kept, a, v.size))
            return report("a variable over the model's own structure");
        if (meets(records, a, v.size))
            return report("a variable over a record the object builds");
    }
    // At frame 100 this gives 95, so a fresh model does not pass for one just drawn.
    m->lastDrawnFrame = int32_t(GetFrameCounter()) - 5;
    gModels.emplace(record, std::move(live));
    // This looks the model up in gModels, so it has to follow the emplace.
    m->PrepareDrawList();
    return true;
}

void Model::Destruct(Addr32 record) {
    // Later calls on the record find no entry, and the TAR lists handed out by GetTextureSlot are
    // dead from here on.
    gModels.erase(record);
}

void Model::PrepareDrawList() {
    auto it = gModels.find(ARENA_toaddr(this));
    // The mark lies in the image itself. A list that already carries it is left alone, so a second
    // call changes nothing.
    if (it == gModels.end() || !it->second.prepared || *it->second.prepared != 0)
        return;
    for (const auto& list : it->second.parts)
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].entries >= 2)
                PCode::StripRepeatedSetup(list[i].block, int(i));
    *it->second.prepared = 1;
}

void PublishModelMatrix(const CFMatrix4& matrix) {
    namespace V = ViewPortMatrices;
    // With row vectors the model matrix stands on the left and acts before the view. The combined
    // matrices are worked out once here, ahead of the items that are drawn with them.
    CFMatrix4* model = V::Get(V::Model);
    CFMatrix4* view = V::Get(V::View);
    CFMatrix4* viewProjection = V::Get(V::ViewProjection);
    if (!model || !view || !viewProjection)
        return;
    *model = matrix;
    *V::Get(V::ModelViewProjection) = matrix.Multiply(*viewProjection);
    *V::Get(V::ModelView) = matrix.Multiply(*view);
}

namespace {

// The current view port when it asks for sphere culling, else null.
ViewPort* CullingViewPort() {
    RenderContext* context = GetCurrentRenderContext();
    ViewPort* viewPort = context ? context->GetCurrentViewPort() : nullptr;
    return viewPort && viewPort->cullEnable ? viewPort : nullptr;
}

// Whether the sphere, its centre moved by the matrix, falls outside the view port.
bool Culled(const Model* m, const ViewPort* viewPort, const CFMatrix4& matrix) {
    if (!viewPort)
        return false;
    const CFVector3 centre(m->sphere[0] * matrix.m[0][0] + m->sphere[1] * matrix.m[1][0] +
                               m->sphere[2] * matrix.m[2][0] + matrix.m[3][0],
                           m->sphere[0] * matrix.m[0][1] + m->sphere[1] * matrix.m[1][1] +
                               m->sphere[2] * matrix.m[2][1] + matrix.m[3][1],
                           m->sphere[0] * matrix.m[0][2] + m->sphere[1] * matrix.m[1][2] +
                               m->sphere[2] * matrix.m[2][2] + matrix.m[3][2]);
    return !viewPort->IsSphereVisible(centre, m->radius);
}

// Every item, part by part, skipping hidden parts.
void ExecuteItems(const LiveModel& live) {
    for (std::size_t p = 0; p < live.parts.size(); ++p) {
        // Byte 2 of a part's record is read at each draw, so whoever gets the record from FindPart
        // or GetPart can hide the part by setting it to 0. A model without parts has one list and
        // no records.
        if (!live.partRecords.empty() && live.partRecords[p][2] == 0)
            continue;
        for (const Item& item : live.parts[p])
            item.method->Execute(item.block, item.entries);
    }
}

// Returns false for a model that is not live, is disabled, lies too deep or is culled, and its
// children are then skipped with it. A live, enabled model on a device that shows nothing gives
// true.
bool DrawModel(Model* m, const CFMatrix4& matrix, int depth) {
    auto it = gModels.find(ARENA_toaddr(m));
    if (it == gModels.end() || !m->enabled || depth > kMaxDepth)
        return false;
    const LiveModel& live = it->second;
    // Everything from the culling on only feeds the device (children
    // included): a device nobody sees is spared all of it.
    if (!DeviceShowsOutput())
        return true;
    if (Culled(m, CullingViewPort(), matrix))
        return false;
    m->lastDrawnFrame = int32_t(GetFrameCounter());
    PublishModelMatrix(matrix);
    // Matrix, patches, stream copy and scale are all set before the items run. Children overwrite
    // this state with their own, so they have to come after the parent's items.
    m->ApplyPatches();
    SetStreamCopyIndex(uint32_t(std::max(m->instance, 0)));
    SetScaleOffsetMatrix(CFVector4(m->boxA[0], m->boxA[1], m->boxA[2], m->boxA[3]),
                         CFVector4(m->boxB[0], m->boxB[1], m->boxB[2], m->boxB[3]));
    ExecuteItems(live);
    for (int list = 0; list < 3; ++list) {
        int guard = 0;
        // The guard stops a sibling chain that runs in a circle after 1024 steps; the depth limit
        // does the same for child lists.
        for (Addr32 c = m->children[list]; c && guard < 1024; ++guard) {
            // The link to the next sibling lies in the record, so a record that is not live ends
            // the chain.
            if (!Model::IsLive(c))
                break;
            Model* child = At<Model>(c);
            CFMatrix4 own;
            std::memcpy(&own, child->matrix, sizeof own);
            // The list decides the matrix: list 0 takes the parent's, list 1 the child's own
            // alone, and list 2 the product of both.
            const CFMatrix4 childMatrix = list == 0   ? matrix
                                          : list == 1 ? own
                                                      : matrix.Multiply(own);
            DrawModel(child, childMatrix, depth + 1);
            c = child->sibling;
        }
    }
    SetMatrixPaletteUpdate(true);
    return true;
}

} // namespace

bool Model::Draw(const CFMatrix4& matrix) {
    return DrawModel(this, matrix, 0);
}

// Unlike Draw, this applies no patches, draws no children and leaves lastDrawnFrame as it is. The
// group's arrays have to reach up to first + count, because their length is not known here.
bool Model::DrawInstances(InstanceGroup* group, int32_t first, int32_t count) {
    auto it = gModels.find(ARENA_toaddr(this));
    if (it == gModels.end() || !enabled || !group)
        return false;
    // As for a plain draw: a device nobody sees is fed nothing, so nothing
    // is culled or counted for it (the crowd's thousands of instances).
    if (!DeviceShowsOutput())
        return true;
    SetScaleOffsetMatrix(CFVector4(boxA[0], boxA[1], boxA[2], boxA[3]),
                         CFVector4(boxB[0], boxB[1], boxB[2], boxB[3]));
    const ViewPort* viewPort = CullingViewPort();
    // Counted in 64 bits, so that first + count cannot overflow. Without matrices nothing is
    // drawn.
    for (int64_t a = first; group->matrices && first >= 0 && a < int64_t(first) + count; ++a) {
        const InstanceState* state = group->states ? &group->states[a] : nullptr;
        const CFMatrix4& matrix = group->matrices[a];
        if ((state && state->visible == 0) || Culled(this, viewPort, matrix))
            continue;
        ++group->drawnCount;
        SetStreamCopyIndex(state ? state->copyIndex : 0);
        // The targets are shared by all instances, so each one has to copy its data and run its
        // items before the next. With size 64 and stride 16, 16 bytes are copied. The index a
        // counts from the start of the array, not from first.
        for (int32_t v = 0; v < group->variableCount; ++v) {
            const InstanceVariable& variable = group->variables[v];
            if (variable.data && variable.target)
                std::memcpy(variable.target, variable.data + std::size_t(a) * variable.stride,
                            std::min<std::size_t>(variable.size, variable.stride));
        }
        PublishModelMatrix(matrix);
        ExecuteItems(it->second);
    }
    SetMatrixPaletteUpdate(true);
    return true;
}

int Model::GetVariableCount() {
    auto it = gModels.find(ARENA_toaddr(this));
    return it == gModels.end() ? 0 : int(it->second.variables.size());
}

bool Model::GetVariable(int index, const char** name, uint32_t* size, uint8_t** target) {
    auto it = gModels.find(ARENA_toaddr(this));
    // On false the outputs keep the values the caller gave them.
    if (it == gModels.end() || index < 0 || index >= int(it->second.variables.size()))
        return false;
    const Variable& v = it->second.variables[std::size_t(index)];
    *name = v.name;
    *size = v.size;
    *target = v.target;
    return true;
}

void Model::EndDraw() {
    SetMatrixPaletteUpdate(false);
}

const uint32_t* Model::ApplyPatches() {
    auto it = gModels.find(ARENA_toaddr(this));
    if (it == gModels.end() || !patchList)
        return nullptr;
    for (const auto& [address, value] : it->second.patches)
        *address = value;
    // Points just past the last pair: with 3 patches, 7 words after the list's start.
    return At<uint32_t>(patchList) + 1 + 2 * it->second.patches.size();
}

uint8_t* Model::FindPart(const char* name) {
    auto it = gModels.find(ARENA_toaddr(this));
    if (it == gModels.end() || !name)
        return nullptr;
    for (std::size_t i = 0; i < it->second.partNames.size(); ++i)
        if (std::strcmp(it->second.partNames[i], name) == 0)
            return it->second.partRecords[i];
    return nullptr;
}

// Hidden parts are merged as well, since their visibility byte can change between draws.
int Model::MergeStreamCopies(uint32_t maxInstances, const char* tag) {
    auto it = gModels.find(ARENA_toaddr(this));
    if (it == gModels.end())
        return 0;
    int made = 0;
    for (const std::vector<Item>& items : it->second.parts)
        for (const Item& item : items)
            if (item.method)
                made += item.method->MergeStreamCopies(item.block, item.entries, maxInstances, tag);
    return made;
}

int Model::GetPartCount() {
    auto it = gModels.find(ARENA_toaddr(this));
    return it == gModels.end() ? 0 : int(it->second.partNames.size());
}

bool Model::GetPart(int index, const char** name, uint8_t** record) {
    auto it = gModels.find(ARENA_toaddr(this));
    if (it == gModels.end() || index < 0 || index >= int(it->second.partNames.size()))
        return false;
    *name = it->second.partNames[std::size_t(index)];
    *record = it->second.partRecords[std::size_t(index)];
    return true;
}

int Model::GetTextureSlotCount() {
    auto it = gModels.find(ARENA_toaddr(this));
    return it == gModels.end() ? 0 : int(it->second.slots.size());
}

bool Model::GetTextureSlot(int index, const char** name, int* count, TAR* const** tars) {
    auto it = gModels.find(ARENA_toaddr(this));
    if (it == gModels.end() || index < 0 || index >= int(it->second.slots.size()))
        return false;
    // tars points into the slot's own list, so it is good only until Destruct.
    const Slot& slot = it->second.slots[std::size_t(index)];
    *name = slot.name;
    *count = int(slot.tars.size());
    *tars = slot.tars.data();
    return true;
}

int Model::FindTextureSlot(const char* name, int* count) {
    *count = 0;
    auto it = gModels.find(ARENA_toaddr(this));
    if (it == gModels.end() || !name)
        return -1;
    // A hit returns the model's instance number, not the slot's position, and counts the records
    // of the first slot with that name.
    for (const Slot& slot : it->second.slots)
        if (std::strcmp(slot.name, name) == 0) {
            *count = int(slot.tars.size());
            return instance;
        }
    return -1;
}

bool Model::BindSlotByName(const char* name, const SHAPE* image) {
    auto it = gModels.find(ARENA_toaddr(this));
    if (it == gModels.end() || !name)
        return false;
    bool bound = false;
    // Slots may share a name, so the search goes on after a hit and binds them all.
    for (const Slot& slot : it->second.slots)
        if (std::strcmp(slot.name, name) == 0) {
            for (TAR* tar : slot.tars)
                tar->Bind(image);
            bound = true;
        }
    return bound;
}

// Compares names of at most four characters, with case, and returns the first match in archive
// order; a longer name finds nothing.
const SHAPE* FindShapeInFile(const void* archive, uint32_t size, const char* name) {
    if (!archive || !name || SHAPE_archiveproblem(archive, size))
        return nullptr;
    const uint32_t count = SHAPE_archivecount(archive, size);
    for (uint32_t i = 0; i < count; ++i) {
        const SHAPE* image = SHAPE_archiveimage(archive, size, i);
        if (!image)
            continue;
        char text[8] = {};
        const char* attached = SHAPE_findname(image);
        // The attached name is used when it fits in four characters, otherwise the archive's entry
        // name, which may be padded.
        if (attached && std::strlen(attached) < 5) {
            std::memcpy(text, attached, std::strlen(attached));
        } else {
            char entry[8] = {};
            if (!SHAPE_entryname(archive, size, i, entry))
                continue;
            std::memcpy(text, entry, strnlen(entry, 4));
            // Trailing blanks go and inner ones stay: "ab  " becomes "ab", while "a b " becomes "a
            // b".
            for (int k = 3; k >= 0 && (text[k] == ' ' || text[k] == 0); --k)
                text[k] = 0;
        }
        text[4] = 0;
        if (std::strcmp(text, name) == 0)
            return image;
    }
    return nullptr;
}

void Model::BindFromShapeFile(const void* archive, uint32_t size) {
    auto it = gModels.find(ARENA_toaddr(this));
    if (it == gModels.end())
        return;
    for (const Slot& slot : it->second.slots) {
        // Without an archive each slot gets the fail shape. With one, a slot whose name is not
        // found there keeps what it had.
        const SHAPE* image = archive ? FindShapeInFile(archive, size, slot.name) : GetFailShape();
        if (!image)
            continue;
        for (TAR* tar : slot.tars)
            tar->Bind(image);
    }
}

DynamicModel::DynamicModel() : matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1) {}

DynamicModel::~DynamicModel() {
    // The sizes follow capacity_, which is what Alloc was asked for, not count_. The blocks and
    // draw arrays that the lists point to are not freed here.
    Free(items_, sizeof(Item) * std::size_t(capacity_));
    Free(arrays_, sizeof(DrawArray*) * std::size_t(capacity_));
}

// Returns the item's index, or -1 without memory. Only the block's address is kept, so the block
// has to stay alive while the model is drawn.
int DynamicModel::AddItem(const uint32_t* block, uint32_t entries) {
    if (count_ == capacity_) {
        // The capacity goes from 0 to 16, then 32, 64 and so on.
        const int capacity = capacity_ <= 15 ? 16 : capacity_ * 2;
        auto* items = static_cast<Item*>(
            Alloc(sizeof(Item) * std::size_t(capacity), "Dynamic Model Geoprim list"));
        auto* arrays = static_cast<DrawArray**>(
            Alloc(sizeof(DrawArray*) * std::size_t(capacity), "Dynamic Model Draw Array list"));
        // The old lists are still in place here, so a failure leaves the model as it was.
        if (!items || !arrays) {
            Free(items, sizeof(Item) * std::size_t(capacity));
            Free(arrays, sizeof(DrawArray*) * std::size_t(capacity));
            return -1;
        }
        std::memset(arrays, 0, sizeof(DrawArray*) * std::size_t(capacity));
        if (count_) {
            std::memcpy(items, items_, sizeof(Item) * std::size_t(count_));
            std::memcpy(arrays, arrays_, sizeof(DrawArray*) * std::size_t(count_));
        }
        Free(items_, sizeof(Item) * std::size_t(capacity_));
        Free(arrays_, sizeof(DrawArray*) * std::size_t(capacity_));
        items_ = items;
        arrays_ = arrays;
        capacity_ = capacity;
    }
    items_[count_] = {block, entries};
    arrays_[count_] = nullptr;
    return count_++;
}

int DynamicModel::AddDrawArray(DrawArray* array) {
    if (!array || !array->Block())
        return -1;
    const int index = AddItem(array->Block(), array->Entries());
    if (index >= 0)
        arrays_[index] = array;
    return index;
}

void DynamicModel::Draw() {
    PublishModelMatrix(matrix);
    SetStreamCopyIndex(0);
    DrawItems();
}

int DynamicModel::DrawItems() {
    for (int i = 0; i < count_; ++i) {
        if (DrawArray* array = arrays_[i]) {
            // The array draws through a model of its own, so that one needs this model's matrix
            // first.
            array->SetMatrix(matrix);
            array->Draw(array->First(), array->Count());
            continue;
        }
        const Item& item = items_[i];
        // AddItem does not check a block's method, so it is tested at each draw; an item that
        // fails is skipped but still counted in the result.
        if (item.block && RenderMethod::IsLive(item.block[0]))
            static_cast<RenderMethod*>(ARENA_toptr(item.block[0]))
                ->Execute(item.block, item.entries);
    }
    return count_;
}

// An entry index outside the block becomes -1, which switches that step off in Draw. Without a
// block, or with more than 256 entries, no header is allocated and no item is added.
DrawArray::DrawArray(const uint32_t* block, uint32_t entries, int32_t maximum, int32_t countEntry,
                     int32_t subHeaderEntry, bool keepValues)
    : model_(new DynamicModel()), source_(block), entries_(block ? entries : 0),
      maximum_(std::max(maximum, 0)),
      countEntry_(countEntry >= 0 && uint32_t(countEntry) < entries_ ? countEntry : -1),
      subHeaderEntry_(subHeaderEntry >= 0 && uint32_t(subHeaderEntry) < entries_ ? subHeaderEntry
                                                                                 : -1),
      keepValues_(keepValues ? 1 : 0) {
    if (!entries_ || entries_ > 256)
        return;
    // In the arena: the method reads the block and the sub-header by address.
    header_ = static_cast<uint32_t*>(Alloc(4 * (1 + 2 * entries_ + 4), "ZQGL::DrawArray header"));
    if (!header_)
        return;
    // The copy takes 1 + 2 x entries words and the sub-header 4 more: with 3 entries, 11 words or
    // 44 bytes. Draw reads the caller's block again through source_, so that block has to stay
    // alive too.
    std::memcpy(header_, block, 4 * (1 + 2 * entries_));
    std::memset(header_ + 1 + 2 * entries_, 0, 16);
    model_->AddItem(header_, entries_);
}

DrawArray::~DrawArray() {
    delete model_;
    if (header_)
        Free(header_, 4 * (1 + 2 * entries_ + 4));
}

bool DrawArray::SetMatrix(const CFMatrix4& matrix) {
    model_->matrix = matrix;
    return true;
}

bool DrawArray::Draw(int32_t first, int32_t count) {
    // busy_ turns away a draw of the same array from inside its own draw.
    if (busy_ || !header_)
        return false;
    busy_ = 1;
    first_ = first;
    count_ = count;
    // With a maximum of 100, a first of -5 becomes 0 and a count of 250 becomes 100. first_ and
    // count_ keep the values as asked.
    const uint32_t from = uint32_t(std::clamp(first, 0, maximum_));
    const uint32_t size = uint32_t(std::clamp(count, 0, maximum_));
    // The second word of each entry is taken afresh from the source, so changes made there are
    // seen. The first word becomes the start, unless the values are to be kept.
    for (uint32_t k = 0; k < entries_; ++k) {
        header_[2 + 2 * k] = source_[2 + 2 * k];
        if (!keepValues_)
            header_[1 + 2 * k] = from;
    }
    // This has to follow the loop, which would otherwise write the start over the count.
    if (countEntry_ >= 0)
        header_[1 + 2 * countEntry_] = size;
    if (subHeaderEntry_ >= 0) {
        uint32_t* sub = header_ + 1 + 2 * entries_;
        sub[0] = size;
        sub[1] = from;
        sub[2] = 0;
        // 0 on the first draw and 1 on later ones, since firstDraw_ is cleared only after the
        // model has drawn.
        sub[3] = firstDraw_ ? 0 : 1;
        header_[1 + 2 * subHeaderEntry_] = 1;
        header_[2 + 2 * subHeaderEntry_] = ARENA_toaddr(sub);
    }
    model_->Draw();
    firstDraw_ = 0;
    busy_ = 0;
    return true;
}

} // namespace ZQGL
