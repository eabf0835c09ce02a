// The small drawing services the overlays and the in-game menus share: the
// front-end font sets (which fonts exist, how a package's font resource finds
// one), the four overlay font roles and the game-chat font, the standard
// overlay frame, the saved-file box, the manager's message box and the info
// panel's metrics.
#pragma once

#include <cstddef>
#include <cstdint>

// The big file of the in-game font set, open while the set loads.
constexpr const char* kOverlayFontArchive = "fe/FE_Fonts.viv";

class CRenderFont;
class CTexture;
struct UGIPanel;

// ---- font sets (0 front end, 1 in-game) ----
void RENDERFONT_SetFontSet(int set);
int RENDERFONT_CurrentSet();
int RENDERFONT_Count();
// Exact (case-sensitive) name below the current count; -1 when absent.
int RENDERFONT_IndexOf(const char* name);
// Loads "|<name>.ffn" of the set's index into the slot (while "fe/FE_Fonts.viv"
// is open); nothing when the slot already holds a font.
void RENDERFONT_Load(int index, int slot);
void RENDERFONT_LoadSet();
// Null when the name is not in the current set or its font is not loaded.
CRenderFont* RENDERFONT_Find(const char* name);
void RENDERFONT_FreeSet();

// ---- overlay fonts ----
extern CRenderFont* gOverlayFonts[4];
extern CRenderFont* gGameChatFont;
// The roles from the current set's "INGAME" font, then the game-chat font
// from the archive image (null image: the roles only).
void OVERLAYART_LoadFonts(const void* archiveImage, std::uint32_t imageSize);
void OVERLAYART_FreeFonts();

// ---- measuring: the fonts' text widths and the art's widths ----
struct OverlayMeasure {
    float (*text)(int role, const char* text); // width in font role 0..3
    float (*art)(int slot);                    // width of an art slot's texture, 0 when empty
};
// The overlay fonts and the OVART table.
const OverlayMeasure& OVERLAY_DefaultMeasure();

// ---- frames and boxes ----
struct OverlayRect {
    float x, y, w, h;
    int type; // the 2D layer's shape type
};
// The frame's eight pieces in drawing order: the corners TL, TR, BR, BL at
// their own size, then the top, bottom, left and right edges.
struct OverlayFrameLayout {
    OverlayRect piece[8];
};
// Corner sizes (w, h) of TL, TR, BL, BR and the edge texture's height.
struct OverlayFrameArt {
    float tl[2], tr[2], bl[2], br[2];
    float edge;
};
OverlayFrameLayout OVERLAY_FrameLayout(float height, float width, float x, float y,
                                       const OverlayFrameArt& art);
// Draws the standard frame with art slots 0 to 4 (nothing without them).
void OVERLAY_DrawFrame(float height, float width, float x, float y);

constexpr std::size_t kSavedFileBuffer = 128;
constexpr float kSavedFileMaxWidth = 420.0f;
// Fills `buffer` with "..." and the text and returns where the shown text
// starts: the text whole when it fits 420 pixels in font role 1, else
// shortened from the left by whole path components (and by characters once
// no backslash is left), shown after "...".
std::size_t OVERLAY_ShortenSavedPath(const char* text, char (&buffer)[kSavedFileBuffer],
                                     const OverlayMeasure& measure);
float OVERLAY_SavedFileBoxWidth(const char* text, const OverlayMeasure& measure);
float OVERLAY_SavedFileBoxWidth(const char* text);
// The saved-file box's 2D-layer callback; user data is the path text.
int OVERLAY_DrawSavedFileBox(int op, int slot, std::intptr_t text);
// The message box of overlay item kind 34.
void OVERLAY_DrawMessageBox(int slot);

// ---- info panel metrics ----
int UGI_PanelLayout(const UGIPanel* panel);
int UGI_PanelColumns(const UGIPanel* panel);
// Pixels, 0 for no panel.
int UGI_PanelWidth(const UGIPanel* panel, const OverlayMeasure& measure);
int UGI_PanelWidth(const UGIPanel* panel);
