// What the frame render needs of the modules above the scene: the front
// end's drawing around the overlays, the overlays' own step, the replay
// transition and the overlays' corner test inside the main pass, and two
// questions (is the in-game menu open, is an online session active). The
// scene cannot call up, so they come through this one interface; the
// default draws nothing and answers "no menu, no session, no overlay step".
// The shell installs the program's at start-up.
#pragma once

class CRenderViewPort;

class ISceneUpperPasses {
public:
    virtual ~ISceneUpperPasses() = default;
    // Around the overlays: the front end's quad batch opens and flushes.
    virtual void FrontEndBegin() {}
    virtual void FrontEndEnd() {}
    // The overlays' per-frame step exists (the overlay package set up).
    virtual bool HasOverlayStep() { return false; }
    // The overlay screens' update, then the front-end engine's frame, by dt seconds.
    virtual void OverlayFrame(float dt) { (void)dt; }
    // Main pass only: the replay transition's wipe, and whether the followed
    // actor lies in the overlays' corner of the view port.
    virtual void DrawTransition(CRenderViewPort* viewPort) { (void)viewPort; }
    virtual void OverlayFadeCheck(CRenderViewPort* viewPort) { (void)viewPort; }
    virtual bool IsMenuOpen() { return false; }
    virtual bool IsSessionActive() { return false; }
};

ISceneUpperPasses& RENDER_UpperPasses();
// nullptr restores the default.
void RENDER_SetUpperPasses(ISceneUpperPasses* passes);
