/*
 * Saves the current frame as a numbered TGA file and shows the file's name on screen for a while.
 * The name is found ahead of time by prepare and kept in gNext; GMENU_TakeScreenshot writes to it,
 * puts up the notice sprite and then prepares the next name. GMENU_NoticeTimer runs as a frame
 * task and takes the notice down once its time is up. One notice at a time is tracked, in gNotice.
 */
#include "cmn/ingame_ui/screenshot.h"

#include "cmn/ingame_ui/controls.h"
#include "cmn/ingame_ui/toolkit.h"
#include "cmn/render_zqgl/r2d.h"
#include "cmn/render_zqgl/readback.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/files/file.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/threads/timer.h"
#include "sys/directory.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Empty when no folder was found; GMENU_TakeScreenshot then searches again.
std::string gNext;         // the next file's name
std::int32_t gCounter = 0; // the number after the next file's
std::int32_t gNotice = -1; // the notice's sprite
char gNoticeText[64];

// The next free name from number `from` on; the counter stands one higher.
void prepare(std::int32_t from) {
    gNext.clear();
    std::string folder;
    FILELOC_getfolder(folder, 3, false);
    if (folder.empty())
        return;
    for (std::int32_t n = std::max(from, 0);; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "ZRV%03d.TGA", int(n));
        // No separator is added, so the folder must already end in one.
        const std::string path = folder + name;
        if (!FILELOC_exists(path.c_str())) {
            gNext = path;
            gCounter = n + 1;
            return;
        }
    }
}

int drawNotice(int op, int, std::intptr_t) {
    if (op != R2D_OP_DRAW)
        return 0;
    const float width = std::min(420.0f, R2D_FontTextWidth(GMENU_MenuFont(), gNoticeText) + 20);
    R2D_FillRect(0, 0, width, 56, 0xC0101010);
    R2D_SetFont(GMENU_MenuFont());
    R2D_SetColour(GMCOLOUR_WHITE);
    R2D_Print(0, 10, 20, gNoticeText);
    return 0;
}

} // namespace

std::vector<std::uint8_t> GMENU_TgaImage(const std::uint8_t* rgb, std::uint16_t width,
                                         std::uint16_t height) {
    // Widening before the multiplication keeps large sizes such as 65535 x 65535 from overflowing
    // int. With a null rgb the pixels stay zero.
    std::vector<std::uint8_t> out(GMENU_TGAHEADER + std::size_t(width) * height * 3, 0);
    out[2] = 2; // uncompressed true colour
    LE_store16(&out[12], width);
    LE_store16(&out[14], height);
    out[16] = 24;
    out[17] = 0x20; // rows from the top
    for (std::size_t i = 0; rgb && i < std::size_t(width) * height; ++i) {
        // TGA stores blue first: RGB 10, 20, 30 is written as 30, 20, 10.
        out[GMENU_TGAHEADER + 3 * i] = rgb[3 * i + 2];
        out[GMENU_TGAHEADER + 3 * i + 1] = rgb[3 * i + 1];
        out[GMENU_TGAHEADER + 3 * i + 2] = rgb[3 * i];
    }
    return out;
}

void GMENU_InitScreenshots() {
    gCounter = 0;
    prepare(0);
}

const std::string& GMENU_NextScreenshotName() {
    return gNext;
}

bool GMENU_ScreenshotNoticeShown() {
    return gNotice >= 0;
}

std::int32_t GMENU_TakeScreenshot(std::int32_t* request) {
    // A nonzero first word removes the frame task, so that it takes one picture rather than one
    // every frame.
    if (request && request[0])
        GMENU_RemoveFrameTask(0, GMENU_ScreenshotTask);
    if (gNext.empty())
        prepare(gCounter);
    std::string folder;
    FILELOC_getfolder(folder, 3, false);
    std::int32_t written = 0;
    std::vector<std::uint8_t> rgb;
    std::uint32_t width = 0, height = 0;
    // The null device has no pixels: no file and no notice.
    if (!gNext.empty() && sys::free_kilobytes(folder.c_str()) >= GMENU_SCREENSHOTMINKB &&
        RENDER_ReadBackFrame(&rgb, &width, &height) && width <= 0xFFFF && height <= 0xFFFF) {
        const std::vector<std::uint8_t> file =
            GMENU_TgaImage(rgb.data(), std::uint16_t(width), std::uint16_t(height));
        written = FILE_save(gNext.c_str(), file.data(), std::uint32_t(file.size())) ? 1 : 0;
    }
    if (written) {
        // The earlier notice and its timer go first; otherwise gNotice would lose the old sprite's
        // number and the old timer could end the new notice early.
        GMENU_HideScreenshotNotice();
        const std::size_t slash = gNext.find_last_of("/\\");
        std::snprintf(gNoticeText, sizeof gNoticeText, "%s",
                      slash == std::string::npos ? gNext.c_str() : gNext.c_str() + slash + 1);
        gNotice = R2D_AddSprite(40, 50, 420, 56, nullptr, drawNotice, -1, 0, 1, 0);
        if (gNotice >= 0)
            GMENU_AddFrameTask(GMENU_NoticeTimer, TIMER_getcount(), 0, 0, 0);
    }
    // Must follow the notice text, which is cut from gNext. It runs after a failed shot too: if
    // ZRV004.TGA could not be written, the search goes on from ZRV005.TGA.
    prepare(gCounter);
    return written;
}

void GMENU_ScreenshotTask(std::int32_t* request) {
    GMENU_TakeScreenshot(request);
}

void GMENU_HideScreenshotNotice() {
    if (gNotice >= 0)
        R2D_StopSprite(gNotice);
    gNotice = -1;
    GMENU_RemoveFrameTask(0, GMENU_NoticeTimer);
}

void GMENU_NoticeTimer(std::int32_t* request) {
    // The unsigned difference survives the counter wrapping: from 0xFFFFFFF0 to 0x10 is 32 ticks.
    if (!request || std::int32_t(std::uint32_t(TIMER_getcount()) - std::uint32_t(request[0])) <
                        GMENU_NOTICETICKS)
        return;
    GMENU_HideScreenshotNotice();
}
