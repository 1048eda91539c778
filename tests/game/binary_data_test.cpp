// The binary data classes from C++: MD5 against digests made by Python's
// hashlib, and the memory streamer's storage exchange.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "lib/varrow_misc/binary_streamer.h"
#include "lib/varrow_misc/md5.h"

namespace {

using varrow_misc::BinaryStreamerMemory;

// Builds lowercase hex with two digits per byte, so byte 0x0a becomes "0a" and a 16-byte digest
// becomes 32 characters; the 3-char buffer holds the two digits plus the terminator snprintf
// writes.
std::string Hex(const u8* bytes, int n)
{
    std::string out;
    char two[3];
    for (int i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02x", bytes[i]);
        out += two;
    }
    return out;
}

// Hashes the whole string in one call and returns the hex form, so it compares directly with a
// hashlib hexdigest string.
std::string Md5Hex(const std::string& text)
{
    u8 digest[16];
    varrow_misc::Md5(text.data(), text.size(), digest);
    return Hex(digest, 16);
}

// Digests from python3 hashlib.md5; the lengths straddle the padding block.
TEST(Md5, MatchesReferenceDigests)
{
    std::string kilobyte;
    // The bytes 0 to 255 four times, then 'x', give 1025 bytes, which leaves a partial final block
    // after sixteen full ones.
    for (int i = 0; i < 4 * 256; ++i) kilobyte += char(i & 255);
    kilobyte += 'x';
    const struct {
        std::string text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
        {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
        {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
        {kilobyte, "fd61fe62baf03b637fdf6ff3c11ea0ab"},
    };
    // The size is streamed because the text may be empty or unprintable.
    for (const auto& c : cases) EXPECT_EQ(Md5Hex(c.text), c.digest) << c.text.size() << " bytes";
}

// A digest is taken from a copy: hashing goes on, in pieces of any size.
TEST(Md5, DigestMidwayAndPiecewiseUpdates)
{
    varrow_misc::Md5Context context;
    context.Update("a", 1);
    // Two updates of one and two bytes must give the same digest as "abc" hashed at once.
    context.Update("bc", 2);
    u8 digest[16];
    context.Digest(digest);
    EXPECT_EQ(Hex(digest, 16), "900150983cd24fb0d6963f7d28e17f72");
    const std::string rest(61, 'a');
    // 61 single-byte updates bring the total to 64 bytes, the same input that the one-shot Md5Hex
    // hashes for comparison.
    for (char c : rest) context.Update(&c, 1);
    context.Digest(digest);
    EXPECT_EQ(Hex(digest, 16), Md5Hex("abc" + rest));
}

TEST(BinaryStreamerMemory, OpenMemoryExchangesTheStorage)
{
    BinaryStreamerMemory s;
    // Big-endian order puts the bytes 1, 2, 3, 4 in storage.
    s.WriteInt32BE(0x01020304);
    std::vector<u8> other{9, 8};
    // The vectors swap: `other` receives the written bytes and the streamer now reads {9, 8}.
    EXPECT_TRUE(s.OpenMemory(BinaryStreamerMemory::kRead, &other));
    EXPECT_EQ(other, (std::vector<u8>{1, 2, 3, 4}));
    EXPECT_EQ(s.Tell(), 0u);
    EXPECT_EQ(s.GetModeFlags(), BinaryStreamerMemory::kRead | BinaryStreamerMemory::kOpenedMemory);
    // Big-endian reading of {9, 8} gives 0x0908 and uses both bytes, so the stream is at its end.
    EXPECT_EQ(s.ReadInt16BE(), 0x0908);
    EXPECT_TRUE(s.IsEnd());
    EXPECT_FALSE(s.OpenFile(BinaryStreamerMemory::kRead, "x"));
    s.Close();
    EXPECT_EQ(s.GetContents(), nullptr);
}

}  // namespace
