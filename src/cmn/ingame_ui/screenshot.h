// Screenshots of a match: Print Screen (or the replay panel's button) saves
// the frame last drawn as an uncompressed Targa file "ZRV%03d.TGA" in the
// user folder, numbered past every file already there and never
// overwritten, and a notice names the file for a moment.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr std::size_t GMENU_TGAHEADER = 18;
// Below this much free space (kilobytes) nothing is written.
constexpr std::uint32_t GMENU_SCREENSHOTMINKB = 701;
// Timer ticks the notice shows.
constexpr std::int32_t GMENU_NOTICETICKS = 500;

// The match start: the next free name from number 0 on.
void GMENU_InitScreenshots();
// Frame task {once, 0, 0, slot}: writes the next file (removing itself from
// slot 0's tasks when once is non-zero); 1 when the file was written. The
// next name is prepared either way.
std::int32_t GMENU_TakeScreenshot(std::int32_t* request);
void GMENU_ScreenshotTask(std::int32_t* request);
void GMENU_HideScreenshotNotice();
void GMENU_NoticeTimer(std::int32_t* request);
// The name the next screenshot gets (empty without a user folder).
const std::string& GMENU_NextScreenshotName();
bool GMENU_ScreenshotNoticeShown();

// The Targa file of an RGB image (rows from the top): an 18-byte
// little-endian header, then blue, green, red for every pixel.
std::vector<std::uint8_t> GMENU_TgaImage(const std::uint8_t* rgb, std::uint16_t width,
                                         std::uint16_t height);
