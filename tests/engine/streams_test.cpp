// Memory, buffered and inflating streams and the byte-order reader.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/allocator.h"
#include "engine/file/buffered_stream.h"
#include "engine/file/endian_stream_reader.h"
#include "engine/file/mem_stream.h"
#include "engine/file/memory_file_system.h"
#include "engine/file/zlib_stream.h"

using namespace orm;

namespace {

// The same seed always gives the same bytes: the top 8 bits of each mt19937 draw.
std::vector<u8> Pattern(size_t n, u32 seed = 1) {
    std::vector<u8> v(n);
    std::mt19937 rng(seed);
    for (auto& b : v) b = static_cast<u8>(rng() >> 24);
    return v;
}

std::vector<u8> Deflate(const std::vector<u8>& in, int level = 6) {
    // compressBound gives the largest possible output; the vector is then shrunk to what compress2
    // wrote.
    uLongf size = compressBound(static_cast<uLong>(in.size()));
    std::vector<u8> out(size);
    EXPECT_EQ(compress2(out.data(), &size, in.data(), static_cast<uLong>(in.size()), level), Z_OK);
    out.resize(size);
    return out;
}

// A memory stream that records the size of every read the layer above asks for.
class RecordingStream : public MemStream_c {
public:
    // The seekable flag is set after the base constructor runs, so one source can serve both
    // seekable and unseekable tests.
    RecordingStream(const void* data, i32 size, bool seekable) : MemStream_c(data, size, false) {
        m_seekable = seekable;
    }
    u32 Read(void* buffer, u32 count) override {
        // Records the count asked for, not the count returned.
        reads.push_back(count);
        return MemStream_c::Read(buffer, count);
    }
    std::vector<u32> reads;
};

// A stream over a vector's bytes; the inflating stream takes ownership of it.
Stream_c* OwnedMemStream(const std::vector<u8>& bytes) {
    // At least one byte is allocated so an empty vector still yields a block, and the copy is
    // skipped when there is nothing to copy.
    void* copy = EngineMalloc(static_cast<u32>(bytes.size() ? bytes.size() : 1));
    if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
    return new MemStream_c(copy, static_cast<i32>(bytes.size()), true);
}

TEST(MemStream, FlagsSeekClampAndOffsets) {
    // With null data the stream is neither readable nor seekable, and its read pointer reports
    // size 0 although 10 was given.
    MemStream_c none(nullptr, 10, false);
    EXPECT_FALSE(none.IsReadable());
    EXPECT_FALSE(none.IsSeekable());
    u32 size = 7;
    EXPECT_EQ(none.GetReadPointer(&size), nullptr);
    EXPECT_EQ(size, 0u);

    const char text[] = "0123456789";
    MemStream_c s(text, 10, false);
    EXPECT_TRUE(s.IsReadable() && s.IsSeekable() && !s.IsWritable());
    // Seeks clamp to [0, 10]: -5 from the start gives 0, 5 past the end gives 10, and INT64_MIN or
    // INT64_MAX from the current position clamp instead of overflowing.
    EXPECT_EQ(s.Seek(-5, Stream_c::kSeekStart), 0);
    EXPECT_EQ(s.Seek(5, Stream_c::kSeekEnd), 10);
    EXPECT_EQ(s.Seek(-3, Stream_c::kSeekCurrent), 7);
    EXPECT_EQ(s.Seek(INT64_MIN, Stream_c::kSeekCurrent), 0);
    EXPECT_EQ(s.Seek(INT64_MAX, Stream_c::kSeekCurrent), 10);
    s.Seek(4, Stream_c::kSeekStart);
    EXPECT_EQ(static_cast<const char*>(s.GetReadPointer(&size))[0], '4');
    EXPECT_EQ(size, 6u);
    char buf[16] = {};
    // Offsets before the block or past its end read nothing.
    EXPECT_EQ(s.ReadAt(buf, 4, -2), 0u);
    // -0x100000000 has zero low 32 bits; it must still read nothing instead of being taken as
    // offset 0.
    EXPECT_EQ(s.ReadAt(buf, 4, -0x100000000ll), 0u);
    EXPECT_EQ(s.ReadAt(buf, 4, 10), 0u);
    // From offset 8 only 2 of the 10 bytes remain, so 100 requested gives 2.
    EXPECT_EQ(s.ReadAt(buf, 100, 8), 2u);
    // ReadAt left the position at 4, so Read returns the 6 bytes from there.
    EXPECT_EQ(s.Read(buf, 100), 6u);
    EXPECT_EQ(std::string(buf, 6), "456789");
    EXPECT_EQ(s.Write("x", 1), 0u);
}

TEST(BufferedStream, LargeReadsGoStraightToTheSource) {
    const auto data = Pattern(20000);
    RecordingStream src(data.data(), static_cast<i32>(data.size()), true);
    BufferedStream_c b(&src, 4096);
    // The buffered stream reports none of the three flags, although reads and seeks on it work.
    EXPECT_FALSE(b.IsReadable() || b.IsSeekable() || b.IsWritable());
    std::vector<u8> out(10000);
    // 10000 is more than the 4096-byte buffer, so it is passed to the source as one read.
    EXPECT_EQ(b.Read(out.data(), 10000), 10000u);
    EXPECT_EQ(src.reads, (std::vector<u32>{10000}));
    EXPECT_EQ(std::memcmp(out.data(), data.data(), 10000), 0);
    // Small reads are served from one refill.
    src.reads.clear();
    u8 small[10];
    for (int i = 0; i < 5; ++i) EXPECT_EQ(b.Read(small, 10), 10u);
    EXPECT_EQ(src.reads, (std::vector<u32>{4096}));
    // Five reads of 10 after position 10000 end at byte 10049.
    EXPECT_EQ(small[9], data[10049]);
    EXPECT_EQ(b.Tell(), 10050);
    EXPECT_EQ(b.Size(), 20000);
}

TEST(BufferedStream, SeekLandsWhereTellSays) {
    const auto data = Pattern(50000, 3);
    MemStream_c src(data.data(), static_cast<i32>(data.size()), false);
    BufferedStream_c b(&src, 4096);
    u8 x[100];
    // The source is now at 4096 while Tell reports 100, so seeks must count from what was
    // delivered, not from the source position.
    ASSERT_EQ(b.Read(x, 100), 100u);  // the buffer holds 4096, 100 of them delivered
    EXPECT_EQ(b.Tell(), 100);
    b.Seek(50, Stream_c::kSeekCurrent);
    EXPECT_EQ(b.Tell(), 150);
    ASSERT_EQ(b.Read(x, 1), 1u);
    EXPECT_EQ(x[0], data[150]);
    // After reading byte 150 the position is 151, so -51 lands on 100.
    b.Seek(-51, Stream_c::kSeekCurrent);
    ASSERT_EQ(b.Read(x, 1), 1u);
    EXPECT_EQ(x[0], data[100]);
    EXPECT_EQ(b.Seek(1000, Stream_c::kSeekStart), 1000);
    ASSERT_EQ(b.Read(x, 1), 1u);
    EXPECT_EQ(x[0], data[1000]);
    b.Seek(-10, Stream_c::kSeekEnd);
    // Ten bytes before the 50000-byte end leave 10 to read.
    ASSERT_EQ(b.Read(x, 100), 10u);
    EXPECT_EQ(x[9], data[49999]);
}

TEST(BufferedStream, ForwardSkipOverAnUnseekableSource) {
    const auto data = Pattern(30000, 5);
    RecordingStream src(data.data(), static_cast<i32>(data.size()), false);
    BufferedStream_c b(&src, 4096);
    // Over an unseekable source, Seek returns 1 or 0 for success, not a position; the 10000-byte
    // skip is read through as 4096 + 4096 + 1808.
    EXPECT_EQ(b.Seek(10000, Stream_c::kSeekCurrent), 1);
    EXPECT_EQ(src.reads, (std::vector<u32>{4096, 4096, 1808}));
    EXPECT_EQ(b.Seek(0, Stream_c::kSeekCurrent), 1);
    // Backward and absolute seeks fail and leave the position at 10000, as the read below shows.
    EXPECT_EQ(b.Seek(-1, Stream_c::kSeekCurrent), 0);
    EXPECT_EQ(b.Seek(5, Stream_c::kSeekStart), 0);
    u8 x[10];
    ASSERT_EQ(b.Read(x, 10), 10u);
    EXPECT_EQ(x[0], data[10000]);
    // A skip inside what the buffer holds uses those bytes first.
    EXPECT_EQ(b.Seek(100, Stream_c::kSeekCurrent), 1);
    ASSERT_EQ(b.Read(x, 1), 1u);
    EXPECT_EQ(x[0], data[10110]);
    // The skip reads to the end of the 30000 bytes and reports failure.
    EXPECT_EQ(b.Seek(100000, Stream_c::kSeekCurrent), 0);  // runs off the end

    // The same over an in-memory file stream, which is not seekable.
    RamFileSystem_c fs;
    {
        std::unique_ptr<Stream_c> w(fs.OpenWrite("f", false, 0));
        w->Write(data.data(), static_cast<u32>(data.size()));
    }
    std::unique_ptr<Stream_c> r(fs.OpenRead("f", kShareRead, 0));
    BufferedStream_c br(r.get(), 4096);
    EXPECT_EQ(br.Seek(10000, Stream_c::kSeekCurrent), 1);
    ASSERT_EQ(br.Read(x, 1), 1u);
    EXPECT_EQ(x[0], data[10000]);
}

TEST(InflatingStream, SmallBuffersAndForwardOnlyReads) {
    std::vector<u8> plain = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'};
    {
        // 10 bytes of output with a 4-byte buffer, so single-byte reads cross buffer boundaries.
        ZLibCompressedStream_c z(OwnedMemStream(Deflate(plain)), 10, 4);
        EXPECT_TRUE(z.IsReadable());
        EXPECT_FALSE(z.IsSeekable() || z.IsWritable());
        EXPECT_EQ(z.Size(), 10);
        u8 out[16] = {};
        for (int i = 0; i < 10; ++i) {
            ASSERT_EQ(z.Read(out + i, 1), 1u) << i;
            EXPECT_EQ(out[i], plain[i]);
        }
        // Reading at the end gives 0 and does not mark the stream failed.
        EXPECT_EQ(z.Read(out, 1), 0u);
        EXPECT_FALSE(z.IsFailed());
    }
    {
        ZLibCompressedStream_c z(OwnedMemStream(Deflate(plain)), 10, 4);
        u8 out[16] = {};
        // From offset 6, 8 bytes asked gives the 4 that exist; with 4-byte buffers the last buffer
        // starts at 8.
        EXPECT_EQ(z.ReadAt(out, 8, 6), 4u);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), "ghij");
        EXPECT_EQ(z.GetBufferStart(), 8);
        // Offset 3 lies before the current buffer, and the stream only reads forward.
        EXPECT_EQ(z.ReadAt(out, 2, 3), 0u);  // behind the current buffer
        // Seek from the end is not clamped: 10 + 2 gives 12.
        EXPECT_EQ(z.Seek(2, Stream_c::kSeekEnd), 12);
    }
    // A stream dropped before it was read stops its thread.
    { ZLibCompressedStream_c z(OwnedMemStream(Deflate(plain)), 10, 4); }
}

TEST(InflatingStream, LargeDataInVariedPieces) {
    std::vector<u8> plain(3 * 1000 * 1000);
    std::mt19937 rng(9);
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<u8>((i / 7) ^ (rng() % 3 == 0 ? rng() : 0));
    // The 0x40000-byte buffer is smaller than most pieces asked for, which reach 700000 bytes, so
    // single reads span several buffers.
    ZLibCompressedStream_c z(OwnedMemStream(Deflate(plain)), static_cast<i64>(plain.size()), 0x40000);
    std::vector<u8> out(plain.size());
    size_t pos = 0;
    std::uniform_int_distribution<u32> piece(1, 700000);
    while (pos < out.size()) {
        const u32 n = z.Read(out.data() + pos, piece(rng));
        // Every read must return something until all 3000000 bytes have arrived.
        ASSERT_GT(n, 0u) << pos;
        pos += n;
    }
    EXPECT_EQ(out, plain);
    EXPECT_FALSE(z.IsFailed());
}

TEST(InflatingStream, CorruptOrShortDataFailsWithoutHanging) {
    const std::vector<u8> plain = Pattern(600000, 11);  // random: barely compressible
    std::vector<u8> text(600000);
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<u8>("pack of text "[i % 13]);
    struct Case {
        const char* name;
        std::vector<u8> source;
        i64 total;
    };
    // Each case claims a total larger than its data can deliver, by damage, truncation or a wrong
    // total.
    std::vector<Case> cases;
    auto packed = Deflate(plain);
    cases.push_back({"truncated", std::vector<u8>(packed.begin(), packed.begin() + packed.size() / 2), 600000});
    auto flipped = packed;
    flipped[flipped.size() / 3] ^= 0x55;
    cases.push_back({"flipped", flipped, 600000});
    auto flippedText = Deflate(text);
    flippedText[flippedText.size() / 2] ^= 0xFF;
    cases.push_back({"flipped text", flippedText, 600000});
    cases.push_back({"not zlib", std::vector<u8>(5000, 0xAB), 600000});
    cases.push_back({"empty source", {}, 600000});
    cases.push_back({"total beyond the data", Deflate(text), 900000});

    for (const Case& c : cases) {
        // Each case is read with 1 MiB and with 4096-byte requests.
        for (u32 step : {1u << 20, 4096u}) {
            ZLibCompressedStream_c z(OwnedMemStream(c.source), c.total, 0x40000);
            std::vector<u8> out(static_cast<size_t>(c.total));
            i64 pos = 0;
            while (pos < c.total) {
                const u32 n = z.Read(out.data() + pos, step);
                if (n == 0) break;
                pos += n;
            }
            EXPECT_LT(pos, c.total) << c.name;
            EXPECT_TRUE(z.IsFailed()) << c.name;
            // Once failed, the stream delivers nothing more.
            EXPECT_EQ(z.Read(out.data(), 10), 0u) << c.name;
            // What was delivered are the whole buffers before the fault.
            if (c.total == 900000) {
                // The text inflates to 600000 bytes, so buffers 0 and 1 (524288 bytes) are whole;
                // the third would end at 786432, past the data, fails, and none of it is
                // delivered.
                EXPECT_EQ(pos, 2 * 0x40000) << c.name;
                EXPECT_EQ(std::memcmp(out.data(), text.data(), static_cast<size_t>(pos)), 0);
            }
        }
    }
}

TEST(ZlibUncompress, ResultsAsUncompressGivesThem) {
    const auto plain = Pattern(5000, 2);
    const auto packed = Deflate(plain);
    std::vector<u8> out(5000);
    u32 len = 5000;
    // An output buffer of exactly 5000 bytes succeeds and reports the length.
    EXPECT_EQ(ZlibUncompress(out.data(), &len, packed.data(), static_cast<u32>(packed.size())), Z_OK);
    EXPECT_EQ(len, 5000u);
    EXPECT_EQ(out, plain);
    len = 4999;
    // One byte too little space gives zlib's Z_BUF_ERROR.
    EXPECT_EQ(ZlibUncompress(out.data(), &len, packed.data(), static_cast<u32>(packed.size())), Z_BUF_ERROR);
    len = 5000;
    // Input cut by 10 bytes gives Z_DATA_ERROR.
    EXPECT_EQ(ZlibUncompress(out.data(), &len, packed.data(), static_cast<u32>(packed.size() - 10)), Z_DATA_ERROR);
    auto bad = packed;
    bad[0] ^= 0xFF;
    // A damaged first header byte only has to fail with some error code.
    EXPECT_NE(ZlibUncompress(out.data(), &len, bad.data(), static_cast<u32>(bad.size())), Z_OK);
}

TEST(EndianStreamReader, ByteOrdersAndTheGoodFlag) {
    const u8 bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xAA};
    struct Case {
        u32 order;
        u32 u32v;
        u16 u16v;
    } cases[] = {{0, 0x01020304u, 0x0506}, {1, 0x04030201u, 0x0605}, {2, 0x04030201u, 0x0605}, {3, 0x01020304u, 0x0506}};
    for (const Case& c : cases) {
        MemStream_c s(bytes, sizeof(bytes), false);
        EndianStreamReader r(&s, c.order);
        EXPECT_EQ(r.ReadU32(), c.u32v) << c.order;
        EXPECT_EQ(r.ReadU16(), c.u16v) << c.order;
        EXPECT_TRUE(r.IsGood());
        EXPECT_EQ(r.ReadU8(), 0x07);
        // After 4 + 2 + 1 bytes only 2 remain, so the 4-byte read is short, returns 0 and clears
        // the good flag.
        EXPECT_EQ(r.ReadU32(), 0u);  // short read
        EXPECT_FALSE(r.IsGood());
        EXPECT_EQ(r.ReadU16(), 0u);
        // Seek is refused as well while the flag is clear.
        EXPECT_FALSE(r.Seek(0));  // no seeking once a read failed
        s.Seek(0, Stream_c::kSeekStart);
        EXPECT_EQ(r.ReadU32(), 0u);  // the flag stays clear even with data there
        EXPECT_FALSE(r.IsGood());
    }
    MemStream_c s(bytes, sizeof(bytes), false);
    EndianStreamReader be(&s, 0);
    EXPECT_EQ(be.ReadU64(), 0x0102030405060708ull);
    EXPECT_EQ(be.Tell(), 8);
    // A stream that is not readable is not attached.
    MemStream_c none(nullptr, 0, false);
    // The stream has no data and is not readable, so the reader reports not good, refuses Seek and
    // reports Tell 0.
    EndianStreamReader nr(&none, 1);
    EXPECT_FALSE(nr.IsGood());
    EXPECT_FALSE(nr.Seek(0));
    EXPECT_EQ(nr.Tell(), 0);
}

TEST(EndianStreamReader, SwappedArraysMatchValueByValue) {
    // 8 * 37 bytes are enough for 37 u64 values.
    const auto raw = Pattern(8 * 37, 4);
    // The counts fall on both sides of 8 and 16.
    for (u32 count : {1u, 3u, 7u, 8u, 15u, 16u, 17u, 37u}) {
        MemStream_c s(raw.data(), static_cast<i32>(raw.size()), false);
        EndianStreamReader r(&s, 0);
        std::vector<u16> a16(count);
        std::vector<u32> a32(count);
        std::vector<u64> a64(count);
        ASSERT_TRUE(r.ReadU16Array(a16.data(), count));
        // Seek(0) rewinds so each array width reads the same bytes.
        r.Seek(0);
        ASSERT_TRUE(r.ReadU32Array(a32.data(), count));
        r.Seek(0);
        ASSERT_TRUE(r.ReadU64Array(a64.data(), count));
        for (u32 i = 0; i < count; ++i) {
            const u8* p = raw.data();
            // Each element is compared with the value assembled big-endian from the raw bytes.
            EXPECT_EQ(a16[i], static_cast<u16>(p[2 * i] << 8 | p[2 * i + 1])) << count;
            u32 v32 = 0;
            for (int b = 0; b < 4; ++b) v32 = v32 << 8 | p[4 * i + b];
            EXPECT_EQ(a32[i], v32) << count;
            u64 v64 = 0;
            for (int b = 0; b < 8; ++b) v64 = v64 << 8 | p[8 * i + b];
            EXPECT_EQ(a64[i], v64) << count;
        }
    }
    MemStream_c s(raw.data(), 10, false);
    EndianStreamReader r(&s, 1);
    u32 out[4];
    // Four u32 need 16 bytes but only 10 exist, so the read fails and clears the flag.
    EXPECT_FALSE(r.ReadU32Array(out, 4));
    EXPECT_FALSE(r.IsGood());
    MemStream_c s2(raw.data(), 10, false);
    EndianStreamReader r2(&s2, 1);
    // A null destination for 2 bytes fails and clears the flag as well.
    EXPECT_FALSE(r2.ReadBytes(nullptr, 2));
    EXPECT_FALSE(r2.IsGood());
}

}  // namespace
