#include "sys/browser_host.h"

#include <gtest/gtest.h>

namespace {

using sys::BrowserRequest;
using sys::ScriptedBrowserHost;

TEST(ScriptedBrowserHostTest, ParsesMatchesAndQuitThenQuitsForever) {
    std::vector<BrowserRequest> script;
    ASSERT_TRUE(ScriptedBrowserHost::Parse("match:30, match:5 quit", &script));
    ScriptedBrowserHost host(script);
    EXPECT_EQ(host.Poll().frames, 30);
    BrowserRequest second = host.Poll();
    EXPECT_EQ(second.kind, BrowserRequest::StartMatch);
    EXPECT_EQ(second.frames, 5);
    EXPECT_EQ(host.Poll().kind, BrowserRequest::Quit);
    EXPECT_EQ(host.Poll().kind, BrowserRequest::Quit);
}

TEST(ScriptedBrowserHostTest, RefusesUnknownWordsAndBadCounts) {
    for (const char* text : {"play", "match:", "match:0", "match:-3", "match:2x",
                             "match:99999999999999", "match:1000001"}) {
        std::vector<BrowserRequest> script{{BrowserRequest::Quit, 0}};
        EXPECT_FALSE(ScriptedBrowserHost::Parse(text, &script)) << text;
        EXPECT_EQ(script.size(), 1u) << text; // left as it was
    }
}

} // namespace
