/*
 * Keeps render objects as children of a group in a doubly linked sibling chain and walks that
 * chain to update, draw or visit them. The links live in the children themselves, so an object has
 * room for one chain at a time, and inserts refuse an object that still has neighbours. Drawing
 * happens from Render or during Update, at a nesting depth chosen by a static level that all
 * groups share.
 */
#include "lib/cmn/render_zqgl/render_scene.h"

#include <cstring>

int CRenderObjGroup::sUpdateDepth = 0;
int CRenderObjGroup::sRenderInUpdateLevel = 0;

namespace {

// Callers test visible first, so the hooks of a hidden child do not run either.
void renderChild(CRenderObj* child) {
    if (child->preRender != nullptr)
        child->preRender(child);
    child->Render();
    if (child->postRender != nullptr)
        child->postRender(child);
}

} // namespace

void CRenderObjGroup::ResetUpdateCounters() {
    sUpdateDepth = 0;
    sRenderInUpdateLevel = 0;
}

bool CRenderObjGroup::Holds(const CRenderObj* child) const {
    for (const CRenderObj* c = first; c != nullptr; c = c->next)
        if (c == child)
            return true;
    return false;
}

bool CRenderObjGroup::Append(CRenderObj* child) {
    // A linked object (or this group itself) would corrupt the sibling chain.
    if (!Unlinked(child))
        return false;
    child->previous = last;
    child->next = nullptr;
    if (last != nullptr)
        last->next = child;
    else
        first = child;
    last = child;
    ++childCount;
    return true;
}

// The only child of this group has null links on both sides too, so it is recognised by comparing
// with first.
bool CRenderObjGroup::Unlinked(const CRenderObj* child) const {
    return child != nullptr && child != this && child->next == nullptr &&
           child->previous == nullptr && child != first;
}

bool CRenderObjGroup::Prepend(CRenderObj* child) {
    if (first == nullptr)
        return Append(child);
    return InsertBefore(child, first);
}

bool CRenderObjGroup::InsertBefore(CRenderObj* child, CRenderObj* node) {
    if (!Unlinked(child) || node == nullptr || !Holds(node))
        return false;
    child->next = node;
    // Read before node->previous is overwritten below, or the left neighbour would be lost.
    child->previous = node->previous;
    if (node->previous != nullptr)
        node->previous->next = child;
    else
        first = child;
    node->previous = child;
    ++childCount;
    return true;
}

bool CRenderObjGroup::InsertAfter(CRenderObj* child, CRenderObj* node) {
    if (!Unlinked(child) || node == nullptr || !Holds(node))
        return false;
    // With the last node left to Append, node->next cannot be null below.
    if (node == last)
        return Append(child);
    child->previous = node;
    child->next = node->next;
    node->next->previous = child;
    node->next = child;
    ++childCount;
    return true;
}

bool CRenderObjGroup::Remove(CRenderObj* child) {
    if (child == nullptr || !Holds(child))
        return false;
    if (child->previous != nullptr)
        child->previous->next = child->next;
    else
        first = child->next;
    if (child->next != nullptr)
        child->next->previous = child->previous;
    else
        last = child->previous;
    // Cleared links let Unlinked accept the object again. They also end a walk standing on this
    // child, so a hook must not remove its own object.
    child->next = child->previous = nullptr;
    --childCount;
    return true;
}

void CRenderObjGroup::Render() {
    if (!visible)
        return;
    for (CRenderObj* c = first; c != nullptr; c = c->next)
        if (c->visible)
            renderChild(c);
}

// Depth is 1 in the outermost group's loop. Level 1 draws each of its visible children right after
// that child's update, level 2 does so one group deeper, and level 0 draws the tree after all
// updates.
void CRenderObjGroup::Update() {
    CRenderObj::Update();
    ++sUpdateDepth;
    for (CRenderObj* c = first; c != nullptr; c = c->next) {
        c->Update();
        if (sUpdateDepth == sRenderInUpdateLevel && c->visible)
            renderChild(c);
    }
    --sUpdateDepth;
    if (sUpdateDepth == 0 && sRenderInUpdateLevel == 0)
        Render();
}

void CRenderObjGroup::Accept(CRenderObjVisitor* visitor) {
    for (CRenderObj* c = first; c != nullptr; c = c->next)
        c->Accept(visitor);
}

CRenderScene::CRenderScene(const char* name) {
    if (name != nullptr)
        std::strncpy(name_, name, kNameSize);
}
