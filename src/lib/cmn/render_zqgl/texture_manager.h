// The texture manager of the render layer. Only what the layer's core calls
// exists yet; the manager itself comes with the drawing.
#pragma once

class CTextureManager {
public:
    // Frees the blocks the manager owns once the device holds no reference
    // to them. It owns none yet.
    static void ReleaseOwned();
};
