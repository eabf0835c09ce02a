/*
 * Checks the automation helpers: counted UTF-16 strings, conversion from Windows-1252, and member
 * lookup by name. The cases include null arguments, which must give an empty result or an error
 * code rather than a crash.
 */
#include "sys/automation.h"
#include "sys/cp1252.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Automation, StringsCarryTheirLengthAndATerminator) {
    const std::u16string text = u"Jägare \u20AC";
    sys::Bstr s = sys::bstr_alloc(text.c_str(), std::uint32_t(text.size()));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(sys::bstr_length(s), text.size());
    EXPECT_EQ(std::u16string(s), text);
    sys::bstr_free(s);
    sys::Bstr blank = sys::bstr_alloc(nullptr, 3); // room for three characters, zeroed
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(sys::bstr_length(blank), 3u);
    EXPECT_EQ(blank[0], 0);
    // Index 3 is the terminator, just past the three characters counted.
    EXPECT_EQ(blank[3], 0);
    sys::bstr_free(blank);
    EXPECT_EQ(sys::bstr_length(nullptr), 0u);
    sys::bstr_free(nullptr);
    // 0x40000000 characters of two bytes each need 0x80000000 bytes, one more than a signed 32-bit
    // size can hold.
    EXPECT_EQ(sys::bstr_alloc(u"", 0x40000000u), nullptr) << "a length whose bytes overflow";
}

TEST(Automation, Windows1252BecomesUtf16) {
    // Byte 0x80 becomes the euro sign, U+20AC; 0x81 has no character in Windows-1252 and passes
    // through as U+0081.
    EXPECT_EQ(sys::utf16_from_cp1252("a\x80\xE4\x9F\x81"), u"a\u20AC\u00E4\u0178\u0081");
    EXPECT_EQ(sys::utf16_from_cp1252(nullptr), u"");
}

TEST(Automation, MembersAreFoundWithoutRegardToCase) {
    const sys::DispatchMember table[] = {{"MainLoaded", 20}, {"Quit", 17}};
    std::int32_t id = -1;
    EXPECT_EQ(sys::dispatch_find(table, 2, "mainloaded", &id), sys::S_OK);
    EXPECT_EQ(id, 20);
    EXPECT_EQ(sys::dispatch_find(table, 2, "QUIT", &id), sys::S_OK);
    EXPECT_EQ(id, 17);
    EXPECT_EQ(sys::dispatch_find(table, 2, "Quit2", &id), sys::DISP_E_UNKNOWNNAME);
    EXPECT_EQ(sys::dispatch_find(table, 2, nullptr, &id), sys::E_POINTER);
    EXPECT_EQ(sys::dispatch_call(nullptr, "Quit", sys::InvokeKind::Method), sys::E_POINTER);
}

} // namespace
