// Message boxes: SDL's, with the game's Windows-1252 text shown as UTF-8;
// without a display the text goes to stderr and the box answers at once.
#pragma once

namespace sys {

enum class MessageBoxButtons { Ok, OkCancel };
enum class MessageBoxResult { Ok, Cancel };

// Headless (no video, or the dummy or offscreen driver): prints and returns
// Ok for an Ok box, Cancel for an OkCancel box, so nothing waits for a person.
MessageBoxResult message_box(const char* title, const char* text, MessageBoxButtons buttons);

} // namespace sys
