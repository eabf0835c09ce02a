// The match scene's render tree: a root of eight named groups drawn in
// order, and the four placements the scene's managers use to hang their
// render objects into it.
#pragma once

#include "lib/cmn/render_zqgl/render_scene.h"

class CRenderObjNamedGroup : public CRenderObjGroup {
public:
    static constexpr int kNameSize = 32;
    explicit CRenderObjNamedGroup(const char* name = nullptr);
    const char* GetName() const { return name_; }

private:
    char name_[kNameSize + 1] = {};
};

class CHRScene : public CRenderScene {
public:
    static constexpr int kGroups = 8;
    enum Group : int {
        kInitial,
        kIceBelow,
        kIceMiddle,
        kIceAbove,
        kOffPlay,
        kOnPlay,
        kGlass,
        kTransparent
    };
    static const char* const kGroupNames[kGroups];

    // Makes the eight groups (a failed one stays null) and appends them.
    CHRScene();
    // Unlinks and deletes the groups; their children are their owners',
    // unlinked before the scene goes.
    ~CHRScene() override;

    CRenderObjNamedGroup* GetGroup(int index) const {
        return index >= 0 && index < kGroups ? groups_[index] : nullptr;
    }
    // The named group anywhere in the tree; null when absent.
    CRenderObjNamedGroup* FindGroup(const char* name);

    // The object becomes the group's last child (nothing without the group).
    bool AppendTo(int group, CRenderObj* object);
    // Just before the named group, or first in the root when it is absent.
    bool InsertBefore(const char* name, CRenderObj* object);
    // Just after the named group, or last in the root when it is absent.
    bool InsertAfter(const char* name, CRenderObj* object);
    bool PrependToRoot(CRenderObj* object);
    // Takes the object out of whichever group of the tree holds it.
    bool Unlink(CRenderObj* object);

private:
    CRenderObjNamedGroup* groups_[kGroups] = {};
};
