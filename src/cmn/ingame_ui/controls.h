// The toolkit's stock controls and the four item kinds they draw with:
// rectangles, shapes, scaled texts and render modes. Generic controls,
// labels, images, text and list buttons, arrow buttons, toggles, spinners,
// meters and sliders; the scrolling kinds are in scrolllist.h and
// stattable.h.
#pragma once

#include "cmn/ingame_ui/toolkit.h"

#include <cstdint>

class CRenderFont;
class CTexture;

// Kind tags of items and controls.
constexpr std::uint32_t GMKIND_RECT = DITEM_Tag("RCT");
constexpr std::uint32_t GMKIND_SHAPE = DITEM_Tag("SHP");
constexpr std::uint32_t GMKIND_TEXT = DITEM_Tag("GTX");
constexpr std::uint32_t GMKIND_GENERIC = DITEM_Tag("SYS");
constexpr std::uint32_t GMKIND_LABEL = DITEM_Tag("GLB");
constexpr std::uint32_t GMKIND_IMAGE = DITEM_Tag("GSH");
constexpr std::uint32_t GMKIND_BUTTON = DITEM_Tag("BTN");
constexpr std::uint32_t GMKIND_ARROW = DITEM_Tag("GSB");
constexpr std::uint32_t GMKIND_TOGGLE = DITEM_Tag("GST");
constexpr std::uint32_t GMKIND_SPINNER = DITEM_Tag("GTG");
constexpr std::uint32_t GMKIND_SLIDER = DITEM_Tag("GVL");
constexpr std::uint32_t GMKIND_THUMB = DITEM_Tag("GVK");

// Item flags of the toolkit's kinds.
enum : std::uint32_t {
    GMITEM_EXACT = 0x02,    // shapes: transparent pixels (255) are not hit
    GMITEM_STRETCH = 0x200, // shapes: drawn width x height
    GMITEM_TILE = 0x400,    // shapes: repeated over width x height
};

// Text colours of the stock controls.
enum : std::uint32_t {
    GMCOLOUR_WHITE = 0xFFFFFFFF,
    GMCOLOUR_YELLOW = 0xFFFFFF00,
    GMCOLOUR_PRESSED = 0xFFFFD400,
    GMCOLOUR_DISABLED = 0x55A0A0A0,
};

// ---- items ----
void GMENU_InitRect(DrawItem* item, std::int32_t x, std::int32_t y, std::uint8_t align,
                    std::uint16_t mask, std::int32_t visible, std::int32_t width,
                    std::int32_t height, std::uint32_t colour);
void GMENU_InitGradientRect(DrawItem* item, std::int32_t x, std::int32_t y, std::uint8_t align,
                            std::uint16_t mask, std::int32_t visible, std::int32_t width,
                            std::int32_t height, const std::uint32_t colours[4]);
// visible > 1 also tests the shape's pixels.
void GMENU_InitShape(DrawItem* item, std::int32_t x, std::int32_t y, std::uint8_t align,
                     std::uint16_t mask, std::int32_t visible, CTexture* shape,
                     std::int32_t orientation);
void GMENU_InitSizedShape(DrawItem* item, std::int32_t x, std::int32_t y, std::uint8_t align,
                          std::uint16_t mask, std::int32_t visible, CTexture* shape,
                          std::int32_t width, std::int32_t height, std::int32_t orientation);
void GMENU_SetShapeOrientation(DrawItem* item, std::int32_t code);
// owns: the item frees the text (a MEM block) when released.
void GMENU_InitText(DrawItem* item, std::int32_t x, std::int32_t y, std::uint8_t align,
                    std::uint16_t mask, std::int32_t visible, const char* text, CRenderFont* font,
                    std::uint32_t colour, std::int32_t owns, float scale);
// With a maximum width, a wider text is squeezed (scale = width / text width).
void GMENU_SetText(DrawItem* item, const char* text);
void GMENU_SetTextWidth(DrawItem* item, std::int32_t width);
void GMENU_SetTextColour(DrawItem* item, std::uint32_t colour);
const char* GMENU_GetText(const DrawItem* item);
void GMENU_InitRenderMode(DrawItem* item, float value, std::int32_t flag);

// The menu font of the stock controls (null until the overlay fonts load).
CRenderFont* GMENU_MenuFont();

// ---- controls ----
void GMENU_InitControl(GmenuControl* control, std::int32_t x, std::int32_t y,
                       std::int32_t itemCount, GmenuHandler userHandler);
// GMENU_InitControl with the kind and sound set; false when the control or
// its items are missing.
bool GMENU_InitKindControl(GmenuControl* control, std::int32_t x, std::int32_t y,
                           std::int32_t itemCount, GmenuHandler userHandler, std::uint32_t kind,
                           std::uint8_t soundSet);
void GMENU_InitLabel(GmenuControl* control, std::int32_t x, std::int32_t y, std::uint8_t align,
                     const char* text, CRenderFont* font, std::uint32_t colour, std::int32_t owns);
void GMENU_InitImage(GmenuControl* control, std::int32_t x, std::int32_t y, std::uint8_t align,
                     CTexture* shape);
void GMENU_InitSizedImage(GmenuControl* control, std::int32_t x, std::int32_t y, std::uint8_t align,
                          CTexture* shape, std::int32_t width, std::int32_t height);
void GMENU_InitTextButton(GmenuControl* control, std::int32_t x, std::int32_t y, std::uint8_t align,
                          std::int32_t width, std::int32_t height, const char* text,
                          GmenuHandler userHandler, std::int32_t maxWidth);
void GMENU_EnableTextButton(GmenuControl* control);
void GMENU_DisableTextButton(GmenuControl* control);
void GMENU_SetButtonText(GmenuControl* control, const char* text);
void GMENU_InitListButton(GmenuControl* control, const char* text, std::uint8_t align,
                          std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                          GmenuHandler userHandler);
void GMENU_InitArrowButton(GmenuControl* control, std::int32_t x, std::int32_t y,
                           std::uint8_t align, CTexture* normal, CTexture* focused,
                           CTexture* pressed, GmenuHandler userHandler);
// An arrow button of the overlay art's arrows (entries 10 and 11) turned by
// the 2D layer's orientation code, with its id in the flags.
void GMENU_InitArtArrow(GmenuControl* control, std::int32_t x, std::int32_t y, std::uint8_t align,
                        std::int32_t orientation, std::uint32_t id, GmenuHandler userHandler);
void GMENU_InitToggle(GmenuControl* control, std::int32_t x, std::int32_t y, std::uint8_t align,
                      CTexture* const shapes[4], std::int32_t state, GmenuHandler userHandler);
void GMENU_SetToggle(GmenuControl* control, std::int32_t state);
void GMENU_InitSpinner(GmenuControl* control, std::int32_t x, std::int32_t y,
                       std::uint8_t labelAlign, const char* label, std::int32_t valueX,
                       std::uint8_t align, const char* const* texts, std::int32_t count,
                       std::int32_t index, std::int32_t width, GmenuHandler userHandler);
void GMENU_InitSpinnerNoLabel(GmenuControl* control, std::int32_t x, std::int32_t y,
                              std::int32_t valueX, std::uint8_t align, const char* const* texts,
                              std::int32_t count, std::int32_t index, std::int32_t width,
                              GmenuHandler userHandler);
void GMENU_SetSpinnerIndex(GmenuControl* control, std::int32_t index);
void GMENU_EnableSpinner(GmenuControl* control);
void GMENU_DisableSpinner(GmenuControl* control);
int GMENU_SpinnerHandler(GmenuControl* control, std::int32_t event);
void GMENU_InitMeter(GmenuControl* control, std::int32_t x, std::int32_t y, std::uint8_t align,
                     std::int32_t width, std::int32_t percent, GmenuHandler userHandler);
// The meter's bar colour for a percentage.
std::uint32_t GMENU_MeterColour(std::int32_t percent);
void GMENU_InitSlider(GmenuControl* control, std::int32_t x, std::int32_t y, std::uint8_t align,
                      const char* label, std::int32_t trackX, std::int32_t trackY,
                      std::int32_t width, std::int32_t steps, std::int32_t value,
                      GmenuHandler userHandler);
void GMENU_SetSliderValue(GmenuControl* control, std::int32_t value);
int GMENU_SliderHandler(GmenuControl* control, std::int32_t event);
int GMENU_SliderArrowHandler(GmenuControl* control, std::int32_t event);
int GMENU_SliderTrackHandler(GmenuControl* control, std::int32_t event);

// The timed message: a shaded box with a centred white text over the area
// (x, y, width, height), pushed as a level of slot 0 and popped once
// `duration` platform timer ticks have passed. owns: the label frees the
// text.
void GMENU_ShowMessage(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                       const char* text, std::int32_t owns, std::int32_t duration);

// ---- small accessors ----
void GMENU_SetVisible(GmenuControl* control, std::int32_t on);
void GMENU_SetColour(GmenuControl* control, std::uint32_t colour);
// The spinner's index or the slider's value; 0 for other kinds.
std::int32_t GMENU_GetValue(const GmenuControl* control);
void GMENU_SetDestroyCallback(GmenuControl* control, GmenuDestroy destroy);
