// The base of every render object. It lives beside the library's drawable
// records so that objects of the library (instance arrays) and of the render
// layer above (groups, quads, fast models) share one tree without an include
// running upward.
#pragma once

class CRenderObj;

// Objects that walk a tree for its models; the first operation gets each one.
class CRenderObjVisitor {
public:
    virtual ~CRenderObjVisitor() = default;
    virtual void Visit(CRenderObj* object) = 0;
};

class CRenderObj {
public:
    using Callback = void (*)(CRenderObj*);

    // Kinds answered by GetKind.
    static constexpr int kKindModel = 1;
    static constexpr int kKindQuad = 5;
    static constexpr int kKindGroup = 6;

    CRenderObj() = default;
    CRenderObj(const CRenderObj&) = delete;
    CRenderObj& operator=(const CRenderObj&) = delete;

    virtual ~CRenderObj() = default;
    virtual void Render() {}
    virtual int GetKind() { return 0; }
    virtual void Update() {
        if (update != nullptr)
            update(this);
    }
    virtual void Accept(CRenderObjVisitor* /*visitor*/) {}
    virtual bool IsGroup() { return false; }
    virtual bool IsModel() { return false; }

    CRenderObj* next = nullptr;
    CRenderObj* previous = nullptr;
    Callback preRender = nullptr;
    Callback postRender = nullptr;
    Callback update = nullptr;
    bool visible = true;
};
