// Groups of render objects and the scene a view port draws: children are
// appended at the end and rendered first to last.
#pragma once

#include "lib/zqgl/render_obj.h"

class CRenderObjGroup : public CRenderObj {
public:
    // Children are their owners': they unlink them before either goes, and
    // the group never touches them on its destruction.
    CRenderObjGroup() = default;

    void Render() override;
    int GetKind() override { return kKindGroup; }
    void Update() override;
    void Accept(CRenderObjVisitor* visitor) override;
    bool IsGroup() override { return true; }
    bool IsModel() override { return false; }
    virtual bool IsScene() { return false; }

    // Appends a child that belongs to no group; false otherwise.
    bool Append(CRenderObj* child);
    // Puts a child that belongs to no group first; false otherwise.
    bool Prepend(CRenderObj* child);
    // Links a child that belongs to no group just before or just after a
    // child of this group; false when either does not qualify.
    bool InsertBefore(CRenderObj* child, CRenderObj* node);
    bool InsertAfter(CRenderObj* child, CRenderObj* node);
    // Unlinks a child of this group; false when it is not one.
    bool Remove(CRenderObj* child);

    int childCount = 0;
    CRenderObj* first = nullptr;
    CRenderObj* last = nullptr;

    // Module-wide: group updates in progress, and the nesting depth whose
    // children render as soon as they update (0: the root renders at the end).
    static int sUpdateDepth;
    static int sRenderInUpdateLevel;
    static void ResetUpdateCounters();

private:
    bool Holds(const CRenderObj* child) const;
    bool Unlinked(const CRenderObj* child) const;
};

class CRenderScene : public CRenderObjGroup {
public:
    static constexpr int kNameSize = 32;

    explicit CRenderScene(const char* name = nullptr);
    bool IsScene() override { return true; }
    const char* GetName() const { return name_; }

private:
    char name_[kNameSize + 1] = {};
};
