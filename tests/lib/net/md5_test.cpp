/*
 * Checks MD5 digests against known values, with the text fed whole, in pieces or up to its NUL,
 * and read back as hex or raw bytes.
 */
#include "lib/net/md5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

std::string Hex(const std::string& text, int pieces = 1) {
    MD5Context c;
    MD5_init(&c);
    // The added 1 keeps the step above zero for short texts. With 3 pieces, 80 characters go in as
    // 27, 27 and 26; an empty text makes no update call at all.
    std::size_t step = text.size() / std::size_t(pieces) + 1;
    for (std::size_t at = 0; at < text.size(); at += step)
        MD5_update(&c, text.data() + at, std::int32_t(std::min(step, text.size() - at)));
    char out[40];
    MD5_final(&c, out, sizeof out);
    return out;
}

TEST(Md5, TestSuiteOfTheRfc) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [text, digest] : cases) {
        EXPECT_EQ(Hex(text), digest) << text;
        EXPECT_EQ(Hex(text, 3), digest) << text << " in pieces";
    }
}

TEST(Md5, NulTerminatedTextAndRawDigest) {
    MD5Context c;
    MD5_init(&c);
    // Length -1 means up to the NUL. A 16-byte output receives the raw digest, whereas the 40-byte
    // one above receives hex text.
    MD5_update(&c, "abc", -1);
    unsigned char raw[16];
    MD5_final(&c, raw, 16);
    EXPECT_EQ(raw[0], 0x90);
    EXPECT_EQ(raw[15], 0x72);
}

} // namespace
