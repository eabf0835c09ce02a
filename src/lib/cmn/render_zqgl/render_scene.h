// The scene a view port draws: the render-object tree comes with the
// drawing; until then a scene draws nothing.
#pragma once

class CRenderScene {
public:
    virtual ~CRenderScene() = default;
    virtual void Render();
};
