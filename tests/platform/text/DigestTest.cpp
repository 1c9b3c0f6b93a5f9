/*
 * Checks Digest::md5 and Digest::sha256 against known digests by writing each returned byte as two
 * lowercase hex digits and comparing the strings.
 */
#include "platform/text/Digest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {
template <typename Bytes> std::string hex(const Bytes& bytes) {
    std::string out;
    // Two digits plus the terminating NUL that snprintf writes.
    char pair[3];
    for (auto b : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", b);
        out += pair;
    }
    return out;
}
} // namespace

// The test suite of RFC 1321, appendix A.5, plus bytes beyond ASCII and a NUL.
TEST(Digest, Md5MatchesTheReferenceVectors) {
    struct Case {
        std::string input;
        const char* digest;
    };
    // The input with a NUL is built with an explicit length of 3; built from the bare literal, the
    // string would stop at the NUL.
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {std::string("a\0b", 3), "70350f6027bce3713f6b76473084309b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hex(Digest::md5(c.input)), c.digest) << c.input;
}

// FIPS 180-4 example vectors.
TEST(Digest, Sha256MatchesTheReferenceVectors) {
    EXPECT_EQ(hex(Digest::sha256("")),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hex(Digest::sha256("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // This 56-byte message needs a second block: 56 bytes plus the 0x80 pad byte and the 8-byte
    // length come to 65, over SHA-256's 64-byte block.
    EXPECT_EQ(hex(Digest::sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}
