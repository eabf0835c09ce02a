/*
 * Shows a modal box through SDL, or prints the text to stderr and returns a preset answer when
 * there is no video or SDL cannot show the box.
 */
#include "sys/msgbox.h"

#include "sys/cp1252.h"
#include "sys/winmsg.h"

#include <SDL.h>

#include <cstdio>

namespace sys {

MessageBoxResult message_box(const char* title, const char* text, MessageBoxButtons buttons) {
    std::string utf8Title = utf8_from_cp1252(title);
    std::string utf8Text = utf8_from_cp1252(text);
    MessageBoxResult quiet =
        buttons == MessageBoxButtons::Ok ? MessageBoxResult::Ok : MessageBoxResult::Cancel;
    if (!SDL_WasInit(SDL_INIT_VIDEO) || video_headless()) {
        std::fprintf(stderr, "%s: %s\n", utf8Title.c_str(), utf8Text.c_str());
        return quiet;
    }
    // The ids 0 and 1 are what SDL reports back. An Ok box passes a count of 1 and so uses just
    // the first entry.
    SDL_MessageBoxButtonData data[2] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 0, "OK"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 1, "Cancel"},
    };
    SDL_MessageBoxData box = {SDL_MESSAGEBOX_INFORMATION,
                              nullptr,
                              utf8Title.c_str(),
                              utf8Text.c_str(),
                              buttons == MessageBoxButtons::Ok ? 1 : 2,
                              data,
                              nullptr};
    int pressed = -1;
    if (SDL_ShowMessageBox(&box, &pressed) != 0) {
        std::fprintf(stderr, "%s: %s\n", utf8Title.c_str(), utf8Text.c_str());
        return quiet;
    }
    // SDL leaves -1 when the box is closed without a button, which counts as Cancel, even for an
    // Ok box.
    return pressed == 0 ? MessageBoxResult::Ok : MessageBoxResult::Cancel;
}

} // namespace sys
