#include "sys/winmsg.h"

#include "sys/stopsignal.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace {

std::vector<std::uint32_t> g_delivered;

std::int64_t record(sys::WindowId, std::uint32_t message, std::uint64_t, std::int64_t) {
    g_delivered.push_back(message);
    return 0;
}

} // namespace

TEST(PostedMessages, AWaitEndsWhenAnotherThreadPostsOrItsTimePasses) {
    sys::set_window_proc(record);
    g_delivered.clear();
    sys::pump_messages(0);
    EXPECT_FALSE(sys::wait_posted(0)); // nothing waits

    std::thread poster([] { sys::post_message(7, 0x401, 1, 2); });
    EXPECT_TRUE(sys::wait_posted(5000));
    poster.join();
    EXPECT_TRUE(sys::wait_posted(0)); // still waiting until pumped
    sys::pump_messages(0);
    EXPECT_EQ(g_delivered, std::vector<std::uint32_t>{0x401});
    EXPECT_FALSE(sys::wait_posted(1));
    sys::set_window_proc(nullptr);
}

// The desktop's quit (the last window closed) is no window message: it asks
// the program to stop, as a stop signal does, so a match in a window ends.
TEST(PostedMessages, TheDesktopsQuitAsksTheProgramToStop) {
    sys::stop_clear();
    SDL_Event e = {};
    e.type = SDL_QUIT;
    sys::WinMessage m[4];
    EXPECT_EQ(sys::translate_event(&e, m, 4), 0);
    EXPECT_TRUE(sys::stop_requested());
    sys::stop_clear();
}
