/*
 * Builds the scene's tree from eight named groups and lets callers place render objects relative
 * to them. The constructor appends the groups to the root in table order; after that, placement
 * goes by index through groups_ or by name through a search of the tree. The by-name calls find
 * the named group and then search again for its parent, since the insertion is made on the parent.
 * Only the groups are allocated and freed here; objects hung into them stay their owners'.
 */
#include "cmn/render_zqgl/hrscene.h"

#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/render_allocator.h"

#include <cstring>
#include <new>

namespace {

// The group that holds the object, searched from the group down.
CRenderObjGroup* parentOf(CRenderObjGroup* group, const CRenderObj* object) {
    for (CRenderObj* c = group->first; c != nullptr; c = c->next) {
        if (c == object)
            return group;
        if (c->IsGroup())
            if (CRenderObjGroup* found = parentOf(static_cast<CRenderObjGroup*>(c), object))
                return found;
    }
    return nullptr;
}

// Depth first in list order, so of duplicate names the first one met wins. A group that is not a
// named one is still searched inside; the starting group itself is not compared.
CRenderObjNamedGroup* findNamed(CRenderObjGroup* group, const char* name) {
    for (CRenderObj* c = group->first; c != nullptr; c = c->next) {
        if (!c->IsGroup())
            continue;
        if (auto* named = dynamic_cast<CRenderObjNamedGroup*>(c))
            if (std::strcmp(named->GetName(), name) == 0)
                return named;
        if (CRenderObjNamedGroup* found = findNamed(static_cast<CRenderObjGroup*>(c), name))
            return found;
    }
    return nullptr;
}

} // namespace

CRenderObjNamedGroup::CRenderObjNamedGroup(const char* name) {
    // At most 32 characters are kept; the zeroed byte after them ends a name that fills the space.
    if (name != nullptr)
        std::strncpy(name_, name, kNameSize);
}

// The order is that of enum Group, as the constructor names groups_[i] from entry i.
const char* const CHRScene::kGroupNames[kGroups] = {
    "Initial Group",  "Ice Below Group", "Ice Middle Group", "Ice Above Group",
    "Off Play Group", "On Play Group",   "Glass Group",      "Transparent Group"};

CHRScene::CHRScene() : CRenderScene("") {
    for (int i = 0; i < kGroups; ++i) {
        void* block =
            CRender::GetAllocator()->Alloc("CRenderObjNamedGroup", sizeof(CRenderObjNamedGroup), 0);
        groups_[i] = block ? ::new (block) CRenderObjNamedGroup(kGroupNames[i]) : nullptr;
        if (groups_[i])
            Append(groups_[i]);
    }
}

CHRScene::~CHRScene() {
    for (CRenderObjNamedGroup*& g : groups_) {
        if (!g)
            continue;
        // Whatever still hangs in the group is its owner's to unlink.
        Remove(g);
        // The group was built in place in allocator memory, so its destructor runs by hand before
        // the block goes back.
        g->~CRenderObjNamedGroup();
        CRender::GetAllocator()->Free(g);
        g = nullptr;
    }
}

CRenderObjNamedGroup* CHRScene::FindGroup(const char* name) {
    return name ? findNamed(this, name) : nullptr;
}

bool CHRScene::AppendTo(int group, CRenderObj* object) {
    CRenderObjNamedGroup* g = GetGroup(group);
    return g && g->Append(object);
}

bool CHRScene::InsertBefore(const char* name, CRenderObj* object) {
    CRenderObjNamedGroup* node = FindGroup(name);
    CRenderObjGroup* parent = node ? parentOf(this, node) : nullptr;
    return parent ? parent->InsertBefore(object, node) : Prepend(object);
}

bool CHRScene::InsertAfter(const char* name, CRenderObj* object) {
    CRenderObjNamedGroup* node = FindGroup(name);
    CRenderObjGroup* parent = node ? parentOf(this, node) : nullptr;
    return parent ? parent->InsertAfter(object, node) : Append(object);
}

bool CHRScene::PrependToRoot(CRenderObj* object) {
    return Prepend(object);
}

bool CHRScene::Unlink(CRenderObj* object) {
    CRenderObjGroup* parent = object ? parentOf(this, object) : nullptr;
    return parent && parent->Remove(object);
}
